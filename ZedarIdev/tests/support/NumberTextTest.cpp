/*
 * Pins the exact results of converting between numbers and text. Doubles are written in shortest
 * form and parsed back to the same bits, while the parsers are held to what they accept, refuse or
 * turn into zero. A refusal is an empty optional, not an exception.
 */
#include "ZedarIdev/support/NumberText.h"

#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace zedaridev;

TEST(ShortestDoubleText, MatchesCommittedReferenceTable) {
    const auto rows = testsupport::readTable(testsupport::testdataPath("support/shortest-doubles.tsv"));
    // readTable returns no rows for a file it cannot open, and the loop would then pass without
    // checking anything.
    ASSERT_GT(rows.size(), 3000u);
    for (const auto &row : rows) {
        ASSERT_EQ(row.size(), 2u);
        // The first field is the double's bit pattern in hexadecimal, for example 3ff0000000000000
        // for 1.0.
        const double value = std::bit_cast<double>(std::stoull(row[0], nullptr, 16));
        SCOPED_TRACE(row[1]);
        const std::string text = shortestDoubleText(value);
        EXPECT_EQ(text, row[1]);
        const auto back = parseDouble(text);
        ASSERT_TRUE(back.has_value());
        // Comparing bits tells -0.0 from 0.0, which == on doubles would not.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(value));
    }
}

TEST(ShortestDoubleText, NonFiniteValues) {
    EXPECT_EQ(shortestDoubleText(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(shortestDoubleText(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(shortestDoubleText(std::nan("")), "nan");
}

TEST(ParseDouble, AcceptsOnlyPlainDecimalText) {
    struct Case {
        std::string_view text;
        std::optional<double> expected;
    };
    // Out-of-range text is treated differently at each end: "1e-400" becomes 0, "1e400" is
    // refused.
    const Case cases[] = {
        {"1.5", 1.5},      {"-0.25", -0.25}, {"+3", 3.0},        {".5", 0.5},
        {"1e3", 1000.0},   {"1E-7", 1e-7},   {"5.", 5.0},        {"1e-400", 0.0},
        {"", {}},          {" 1", {}},       {"1 ", {}},         {"inf", {}},
        {"nan", {}},       {"0x10", {}},     {"1e400", {}},      {"--1", {}},
        {"+-1", {}},       {"1e", {}},       {"1,5", {}},        {"-", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseDouble(c.text), c.expected);
    }
}

// Around both ends of the double range: past the largest finite double no number, below the
// smallest normal one zero; in between the text's exact value.
TEST(ParseCellNumber, KeepsOnlyWhatADoubleHolds) {
    struct Case {
        std::string_view text;
        std::optional<std::string> expected; // the kept value's plain text
    };
    const std::string largest = "17976931348623157" + std::string(292, '0');
    // This text lies above the largest double but less than halfway to the next step, so it is
    // accepted. The kept value has the text's own digits, ending in 58, not the 57 of the double
    // it rounds to.
    const std::string belowHalfway = "17976931348623158" + std::string(292, '0');
    // A double could hold 1e-308 and 5e-324 as subnormals, yet both are expected to become zero;
    // 2.2250738585072014e-308 is the smallest value kept.
    const Case cases[] = {
        {"1e300", "1" + std::string(300, '0')},
        {"-1.7976931348623157e308", "-" + largest},
        // Rounds to the largest double, not past it.
        {"1.7976931348623158e308", belowHalfway},
        {"1.7976931348623159e308", std::nullopt},
        {"-1e309", std::nullopt},
        {"1e400", std::nullopt},
        {"1e401", std::nullopt},
        {"2.2250738585072014e-308", "0." + std::string(307, '0') + "22250738585072014"},
        {"1e-308", "0"},
        {"-5e-324", "0"},
        {"1e-400", "0"},
        {"0.0", "0"},
        {"12.50", "12.5"},
        {"1,5", std::nullopt},
        {"inf", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Decimal> value = parseCellNumber(c.text);
        // Stopping here on a mismatch also makes it valid to dereference the expected text below.
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_EQ(value->text(), *c.expected);
        }
    }
}

TEST(ParseInteger, RefusesOverflowAndJunk) {
    // The same digits are refused without the minus sign, because the largest long long is one
    // less.
    EXPECT_EQ(parseInteger("-9223372036854775808"), std::numeric_limits<long long>::min());
    EXPECT_EQ(parseInteger("9223372036854775808"), std::nullopt);
    EXPECT_EQ(parseInteger("12a"), std::nullopt);
    EXPECT_EQ(parseInteger(""), std::nullopt);
    EXPECT_EQ(parseInteger("+7"), 7);
    EXPECT_EQ(parseInteger("+-7"), std::nullopt);
}

TEST(FixedDoubleText, RoundsTheBinaryValue) {
    // 0.125 and -2.5 are exact in binary and so true ties, which go to the even digit: 0.12 and
    // -2, not 0.13 and -3.
    EXPECT_EQ(fixedDoubleText(0.125, 2), "0.12");
    EXPECT_EQ(fixedDoubleText(1.0, 3), "1.000");
    EXPECT_EQ(fixedDoubleText(-2.5, 0), "-2");
}
