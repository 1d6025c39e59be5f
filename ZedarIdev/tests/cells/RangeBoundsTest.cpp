/*
 * Checks the parsing of range text into four optional bounds, where a missing bound means that the
 * axis is open. parseCorner collects the letters and digits of one corner, and parse gives them
 * their numeric meaning and refuses corners that do not match.
 */
#include "ZedarIdev/cells/RangeBounds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using namespace zedaridev;

namespace {

std::optional<std::int64_t> none = std::nullopt;

RangeBounds bounds(std::optional<std::int64_t> minColumn, std::optional<std::int64_t> minRow,
                   std::optional<std::int64_t> maxColumn, std::optional<std::int64_t> maxRow) {
    return RangeBounds{minColumn, minRow, maxColumn, maxRow};
}

} // namespace

TEST(RangeBoundsParse, KeepsCornersAsWrittenAndOpensMissingAxes) {
    struct Case {
        std::string_view text;
        std::optional<RangeBounds> expected;
    };
    // A single corner serves as both ends, so C means C:C. Both corners must name the same axes,
    // which rules out A1:C and A:3. Up to three letters and ten digits are taken without a sheet
    // size limit: ZZZ is 26 * 676 + 26 * 26 + 26 = 18,278.
    const Case cases[] = {
        {"A1:B2", bounds(1, 1, 2, 2)},
        {"C3:A1", bounds(3, 3, 1, 1)}, // unswapped
        {"$a$1:$b$2", bounds(1, 1, 2, 2)},
        {"A:C", bounds(1, none, 3, none)},
        {"1:3", bounds(none, 1, none, 3)},
        {"C", bounds(3, none, 3, none)},
        {"7", bounds(none, 7, none, 7)},
        {"B5", bounds(2, 5, 2, 5)},
        {"A1:A9999999999", bounds(1, 1, 1, 9'999'999'999)},
        {"ZZZ1", bounds(18'278, 1, 18'278, 1)},
        {"A0", std::nullopt},
        {"0:3", std::nullopt},
        {"A1:B0", std::nullopt},
        {"A1$", std::nullopt},
        {"A1:C", std::nullopt},
        {"A:3", std::nullopt},
        {":", std::nullopt},
        {"A1:", std::nullopt},
        {":A1", std::nullopt},
        {"", std::nullopt},
        {"A1:B2:C3", std::nullopt},
        {"A12345678901", std::nullopt}, // eleven digits
        {"AAAA1", std::nullopt},
        {"A1B", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RangeBounds::parse(c.text), c.expected);
    }
}

TEST(RangeBoundsParseCorner, CollectsLettersAndDigits) {
    using Corner = RangeBounds::Corner;
    struct Case {
        std::string_view text;
        std::optional<Corner> expected;
    };
    // Empty text is an empty corner here, and a row of 0 is still accepted, although parse refuses
    // both. Digits stay text, so 07 keeps its zero. Letters are upper-cased, which can lengthen
    // them: the sharp s becomes SS.
    const Case cases[] = {
        {"", Corner{}},
        {"$x$07", Corner{"X", "07"}},
        {"a$b", Corner{"AB", std::nullopt}},
        {"0", Corner{std::nullopt, "0"}},
        {"A0123456789", Corner{"A", "0123456789"}},
        {"A01234567890", std::nullopt},
        {"A1$", std::nullopt},
        {"ABCD", std::nullopt},
        {"1A", std::nullopt},
        {"A-1", std::nullopt},
        {"\u00df", Corner{"SS", std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RangeBounds::parseCorner(c.text), c.expected);
    }
}

TEST(RangeBounds, MissingBoundDiffersFromEveryPresentOne) {
    const std::hash<RangeBounds> hash;
    EXPECT_NE(bounds(1, none, 1, none), bounds(1, 0, 1, 0));
    // An absent bound must not hash like a 0, or open and zero bounds would collide.
    EXPECT_NE(hash(bounds(none, 1, none, 3)), hash(bounds(0, 1, 0, 3)));
    EXPECT_EQ(hash(*RangeBounds::parse("a:c")), hash(bounds(1, none, 3, none)));
}
