/*
 * Checks a set of cell ranges kept as a list: parsing it from blank-separated text, adding,
 * removing, looking up cells and describing it in sorted order. Sheet names count when members are
 * compared or removed, but containment ignores them and the description leaves them out.
 */
#include "ZedarIdev/cells/MultiCellRange.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using namespace zedaridev;

namespace {

// value() throws on text that does not parse, so a mistyped literal fails the test at once.
CellRange multiRange(std::string_view text) {
    return CellRange::parse(text).value();
}

} // namespace

TEST(MultiCellRangeParse, SplitsAtBlanksAndFailsAsAWhole) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> description; // none: no result
        std::size_t count = 0;
    };
    // Blank text is a valid empty set, not a failure. One bad part, such as the reversed B2:A1,
    // rejects the whole text. A quoted sheet name gets no special care, so 'My Sheet'!A1 is cut at
    // its blank, and a tab does not separate.
    const Case cases[] = {
        {"", "", 0},
        {"   ", "", 0},
        {"A1  B2", "A1 B2", 2},
        {" C3:D4 A1 ", "A1 C3:D4", 2},
        {"A1 A1", "A1", 1},
        {"Sheet1!A1 A1", "A1 A1", 2}, // same bounds, different sheets
        {"A1 B2:A1", std::nullopt},
        {"'My Sheet'!A1", std::nullopt},
        {"A1\tB2", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = MultiCellRange::parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.description.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->description(), *c.description);
            EXPECT_EQ(parsed->ranges.size(), c.count);
        }
    }
    // Parsing keeps contained ranges; only add() tests containment.
    EXPECT_EQ(MultiCellRange::parse("A1:D4 B2")->ranges.size(), 2u);
}

TEST(MultiCellRange, DescribesInListOrder) {
    EXPECT_EQ(
        MultiCellRange({multiRange("C1"), multiRange("A2:B3"), multiRange("A1")}).description(),
        "A1 C1 A2:B3");
    // With the same first cell, the order is that of the text, so A1:B10 comes before A1:B2. First
    // cells themselves compare by number, row before column: A2 precedes A10, and C1 precedes
    // A2:B3.
    EXPECT_EQ(
        MultiCellRange({multiRange("A1:B10"), multiRange("A1:B2"), multiRange("A1")}).description(),
        "A1 A1:B10 A1:B2");
    EXPECT_EQ(MultiCellRange({multiRange("A10"), multiRange("A2")}).description(), "A2 A10");
    EXPECT_EQ(MultiCellRange().description(), "");
    const auto sorted =
        MultiCellRange({multiRange("S!A1"), multiRange("A1"), multiRange("B1")}).sortedRanges();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0], multiRange("A1"));
    EXPECT_EQ(sorted[1], multiRange("S!A1"));
    EXPECT_EQ(sorted[2], multiRange("B1"));
}

TEST(MultiCellRange, AddSkipsContainedRangesButKeepsContainedMembers) {
    MultiCellRange outerFirst{multiRange("A1:D4")};
    outerFirst.add(multiRange("B2:C3"));
    EXPECT_EQ(outerFirst.description(), "A1:D4");
    outerFirst.add(multiRange("S!B2")); // sheets are ignored by the containment test
    EXPECT_EQ(outerFirst.ranges.size(), 1u);

    MultiCellRange innerFirst{multiRange("B2:C3")};
    innerFirst.add(multiRange("A1:D4"));
    EXPECT_EQ(innerFirst.description(), "A1:D4 B2:C3");

    innerFirst.add(std::string_view("E5"));
    // Text that does not parse is ignored without an error, leaving the set as it was.
    innerFirst.add(std::string_view("not a range"));
    EXPECT_EQ(innerFirst.description(), "A1:D4 B2:C3 E5");
}

TEST(MultiCellRange, RemovesEqualMembersOnly) {
    MultiCellRange set{multiRange("A1:B2"), multiRange("S!C3")};
    EXPECT_FALSE(set.remove(multiRange("C3"))); // sheet differs
    // A1 lies inside A1:B2 but equals no member, so nothing is cut out of the larger range and the
    // result is false.
    EXPECT_FALSE(set.remove(std::string_view("A1")));
    EXPECT_FALSE(set.remove(std::string_view("B2:A1")));
    EXPECT_TRUE(set.remove(std::string_view("a1:b2")));
    EXPECT_TRUE(set.remove(multiRange("S!C3")));
    EXPECT_TRUE(set.ranges.empty());
}

TEST(MultiCellRange, ContainsCellsOfAnyMember) {
    const MultiCellRange set = MultiCellRange::parse("A1:B2 Other!D4").value();
    EXPECT_TRUE(set.contains(2, 2));
    EXPECT_TRUE(set.contains(std::string_view("$D$4")));
    EXPECT_FALSE(set.contains(3, 3));
    // The text must name a single cell; a range gives false even when it is itself a member.
    EXPECT_FALSE(set.contains(std::string_view("A1:B2")));
}

TEST(MultiCellRange, EqualityAndHashIgnoreOrder) {
    const MultiCellRange a{multiRange("A1"), multiRange("B2:C3"), multiRange("S!D4")};
    const MultiCellRange b = MultiCellRange::parse("S!D4 B2:C3 A1").value();
    EXPECT_EQ(a, b);
    // The lists hold the same members in opposite order, so the hash must not depend on position.
    EXPECT_EQ(std::hash<MultiCellRange>{}(a), std::hash<MultiCellRange>{}(b));
    EXPECT_NE(a, MultiCellRange::parse("D4 B2:C3 A1").value());
}
