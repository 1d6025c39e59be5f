/*
 * Pins down how a cell range is read, written, compared, moved and listed. Bounds are 64-bit and
 * given as top row, left column, bottom row, right column, counted from 1, with an optional sheet.
 * The two helpers turn short texts into ranges for the tests, while ranges with extreme or
 * reversed bounds come straight from the constructor, which accepts them unchecked. Much of the
 * coverage concerns the sheet, which counts in some operations and is ignored in others, and
 * arithmetic at the ends of the 64-bit range.
 */
#include "ZedarIdev/cells/CellRange.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

using namespace zedaridev;

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

// A text that does not parse is reported with EXPECT_TRUE, which lets the test go on with a
// default range instead of reading an empty optional.
CellRange range(std::string_view text) {
    auto parsed = CellRange::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(CellRange());
}

// Sets the sheet directly, so tests can use any name, even an empty one, without quoting it in the
// text.
CellRange onSheet(std::string_view text, std::string sheet) {
    CellRange result = range(text);
    result.sheet = std::move(sheet);
    return result;
}

} // namespace

TEST(CellRangeParse, ReadsOrderedCompleteRangesWithOptionalSheet) {
    struct Case {
        std::string_view text;
        std::optional<CellRange> expected;
    };
    // Reversed corners are refused, not swapped, and whole columns or rows such as A:C and 1:3 are
    // not ranges here. A quoted sheet name may hold spaces and "!", with an apostrophe written
    // twice; an unquoted one may hold an apostrophe but no space. An empty name is accepted only
    // in quotes. Rows may go past 1048576, the limit that CellRef::parse keeps.
    const Case cases[] = {
        {"B2", CellRange(2, 2, 2, 2)},
        {"A1:A1", CellRange(1, 1, 1, 1)},
        {"$a$1:$d$9", CellRange(1, 1, 9, 4)},
        {"Sheet1!A1:B2", CellRange(1, 1, 2, 2, "Sheet1")},
        {"'My ''Q'' data'!C3", CellRange(3, 3, 3, 3, "My 'Q' data")},
        {"''!A1", CellRange(1, 1, 1, 1, "")},
        {"It's!A1", CellRange(1, 1, 1, 1, "It's")},
        {"'a!b'!A1", CellRange(1, 1, 1, 1, "a!b")},
        {"\u00dcbersicht!B2", CellRange(2, 2, 2, 2, "\u00dcbersicht")},
        {"A1:A9999999999", CellRange(1, 1, 9'999'999'999, 1)},
        {"B2:A1", std::nullopt},
        {"A2:B1", std::nullopt},
        {"A:C", std::nullopt},
        {"1:3", std::nullopt},
        {"A1:B2:C3", std::nullopt},
        {"A1:", std::nullopt},
        {"A1:B", std::nullopt},
        {"My Sheet!A1", std::nullopt},
        {"!A1", std::nullopt},
        {"'Open!A1", std::nullopt},
        {"'Closed'A1", std::nullopt},
        {"Sheet1!", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CellRange::parse(c.text), c.expected);
    }
}

TEST(CellRange, WritesDescriptionAbsoluteAndQualifiedText) {
    EXPECT_EQ(range("A1:A1").description(), "A1");
    EXPECT_EQ(range("B2:D9").description(), "B2:D9");
    // The description leaves the sheet out; qualifiedText is the form that carries it.
    EXPECT_EQ(range("Sheet1!B2:D9").description(), "B2:D9");
    EXPECT_EQ(range("B2").absoluteText(), "$B$2");
    EXPECT_EQ(range("B2:D9").absoluteText(), "$B$2:$D$9");
    // The name is quoted even where it needs no quotes, and apostrophes are doubled again so that
    // the text can be parsed back.
    EXPECT_EQ(range("Sheet1!A1:B2").qualifiedText(), "'Sheet1'!A1:B2");
    EXPECT_EQ(range("'It''s'!A1").qualifiedText(), "'It''s'!A1");
    EXPECT_EQ(range("A1:B2").qualifiedText(), "A1:B2");
}

TEST(CellRange, BuildsFromOppositeCorners) {
    // The constructor sorts each axis separately: rows 9 and 2 give 2 to 9, columns 1 and 4 stay.
    // The corners given need not be top left and bottom right.
    EXPECT_EQ(CellRange(CellRef(9, 1), CellRef(2, 4), "S"), CellRange(2, 1, 9, 4, "S"));
    EXPECT_EQ(CellRange(CellRef(3, 5)), CellRange(3, 5, 3, 5));
    EXPECT_TRUE(CellRange(CellRef(3, 5)).isSingleCell());
    EXPECT_EQ(range("B2:D9").bottomRight(), CellRef(9, 4));
    // Both ends count: 9 - 2 + 1 = 8 rows and 4 - 2 + 1 = 3 columns.
    EXPECT_EQ(range("B2:D9").size(), (CellRange::Size{8, 3}));
}

TEST(CellRange, ComparesSheetsOnlyWhereItShould) {
    EXPECT_NE(range("A1"), onSheet("A1", "S"));
    EXPECT_NE(onSheet("A1", "S"), onSheet("A1", "s"));
    // No sheet and a sheet with an empty name are distinct values, and their hashes are expected
    // to differ as well.
    EXPECT_NE(std::hash<CellRange>{}(range("A1")), std::hash<CellRange>{}(onSheet("A1", "")));

    const CellRange outer = onSheet("A1:D4", "S"), inner = range("B2:C3");
    // Containment looks at bounds alone: outer has a sheet and inner has none, yet inner lies
    // inside.
    EXPECT_TRUE(outer.contains(inner));
    EXPECT_TRUE(inner.isInside(outer));
    EXPECT_FALSE(outer.isInside(inner));
    EXPECT_TRUE(outer.contains(std::string_view("d4")));
    EXPECT_FALSE(outer.contains(std::string_view("E4")));
    EXPECT_FALSE(outer.contains(std::string_view("not a cell")));
    EXPECT_TRUE(CellRange::isStrictlyInside(inner, outer));
    EXPECT_TRUE(CellRange::strictlyContains(outer, inner));
    // Same bounds on different sheets are different ranges, so strictly inside.
    EXPECT_TRUE(CellRange::isStrictlyInside(range("A1:D4"), outer));
    EXPECT_FALSE(CellRange::isStrictlyInside(outer, outer));
    EXPECT_FALSE(CellRange::strictlyContains(outer, outer));

    EXPECT_TRUE(range("A1:B2").isDisjoint(range("C1:D2")));
    EXPECT_FALSE(range("A1:B2").isDisjoint(range("B2:D2")));

    // The check is not symmetric. A receiver without a sheet conflicts with an argument that names
    // one, but a receiver with a sheet accepts an argument without. Swapping the two sides changes
    // the answer.
    EXPECT_TRUE(range("A1").sheetConflicts(onSheet("A1", "S")));
    EXPECT_TRUE(onSheet("A1", "T").sheetConflicts(onSheet("A1", "S")));
    EXPECT_FALSE(onSheet("A1", "S").sheetConflicts(range("A1")));
    EXPECT_FALSE(onSheet("A1", "S").sheetConflicts(onSheet("A1", "S")));
}

TEST(CellRangeGeometry, IntersectsAndUnitesOnTheReceiversSheet) {
    EXPECT_EQ(onSheet("A1:C3", "S").intersection(range("B2:D4")), onSheet("B2:C3", "S"));
    EXPECT_EQ(range("A1:C3").intersection(range("D4:E5")), std::nullopt);
    // The receiver has no sheet and the argument does, so they conflict and there is no result
    // although the bounds overlap.
    EXPECT_EQ(range("A1:C3").intersection(onSheet("B2:D4", "S")), std::nullopt);
    EXPECT_EQ(range("A1:C3").intersection(range("C3:D4")), range("C3"));

    EXPECT_EQ(onSheet("A1:B2", "S").unionWith(range("D4:E5")), onSheet("A1:E5", "S"));
    EXPECT_EQ(range("A1").unionWith(onSheet("B2", "S")), std::nullopt);
    // The union is the smallest box around both, so it takes in cells that neither had: rows 3 to
    // 5 and columns A to C.
    EXPECT_EQ(onSheet("C3", "S").unionWith(onSheet("A5", "S")), onSheet("A3:C5", "S"));
}

TEST(CellRangeGeometry, MovesGrowsAndShrinks) {
    // A move that would put the top row at 0 gives no result rather than a clipped range.
    EXPECT_EQ(range("A1:B2").offset(-1, 0), std::nullopt);
    EXPECT_EQ(range("A1:B2").offset(0, -1), std::nullopt);
    EXPECT_EQ(onSheet("A1:B2", "S").offset(2, 3), onSheet("D3:E4", "S"));

    CellRange shifted = range("C3:D4");
    shifted.shift(-2, 1);
    EXPECT_EQ(shifted, range("D1:E2"));

    // The amounts go right, bottom, left, top. Here the right and bottom edges grow by 1, while
    // the left and top would pass the sheet's edge and stop at 1.
    EXPECT_EQ(range("B2:C3").expanded(1, 1, 5, 5), range("A1:D4"));
    EXPECT_EQ(onSheet("B2:C3", "S").expanded(2, 0, 0, 1), onSheet("B1:E3", "S"));
    EXPECT_EQ(range("B2:D4").inset(1, 1, 1, 1), range("C3"));
    // Insetting by one on each side would put the top at 2 and the bottom at 1, so nothing is
    // left. The amounts follow the same order as in expanded.
    EXPECT_EQ(range("A1:B2").inset(1, 1, 1, 1), std::nullopt);
    EXPECT_EQ(range("A1:C5").inset(0, 1, 2, 0), range("C1:C4"));
}

TEST(CellRangeGeometry, ExtremeBoundsNeverOverflow) {
    const CellRange huge(1, 1, int64Max, int64Max);
    EXPECT_EQ(huge.offset(1, 0), std::nullopt);
    EXPECT_EQ(huge.offset(int64Min, 0), std::nullopt);
    // Growth stops at 1 on the top and left and at the 64-bit maximum on the bottom and right, so
    // the range stays as it was.
    EXPECT_EQ(huge.expanded(int64Max, int64Max, int64Max, int64Max), huge);
    // Subtracting the smallest integer would overflow; the right edge stays at the maximum.
    EXPECT_EQ(huge.inset(int64Min, 0, 0, 0), huge);
    EXPECT_EQ(huge.inset(0, 0, int64Max, 0), CellRange(1, int64Max, int64Max, int64Max));
    EXPECT_EQ(huge.size(), (CellRange::Size{int64Max, int64Max}));
    // The true count of rows would not fit in 64 bits, so the size stops at the maximum.
    EXPECT_EQ(CellRange(int64Min, int64Min, int64Max, int64Max).size(),
              (CellRange::Size{int64Max, int64Max}));
    CellRange shifted = huge;
    shifted.shift(int64Min, int64Max);
    // Unlike offset, shift always leaves a range, even a reversed one. The top row is raised to 1,
    // the bottom row becomes int64Max + int64Min = -1, and the columns stop at the maximum.
    EXPECT_EQ(shifted, CellRange(1, int64Max, -1, int64Max));
    EXPECT_FALSE(huge.isDisjoint(CellRange(int64Max, int64Max, int64Max, int64Max)));
}

TEST(CellRangeEnumeration, ListsCellsRowsColumnsAndEdges) {
    const CellRange r = range("B2:C4");
    // Cells come row by row, left to right within a row.
    const std::vector<CellRef> cells{{2, 2}, {2, 3}, {3, 2}, {3, 3}, {4, 2}, {4, 3}};
    EXPECT_EQ(r.cells(), cells);
    ASSERT_EQ(r.rows().size(), 3u);
    EXPECT_EQ(r.rows()[1], (std::vector<CellRef>{{3, 2}, {3, 3}}));
    ASSERT_EQ(r.columns().size(), 2u);
    EXPECT_EQ(r.columns()[1], (std::vector<CellRef>{{2, 3}, {3, 3}, {4, 3}}));
    EXPECT_EQ(r.topEdgeCells(), (std::vector<CellRef>{{2, 2}, {2, 3}}));
    EXPECT_EQ(r.bottomEdgeCells(), (std::vector<CellRef>{{4, 2}, {4, 3}}));
    EXPECT_EQ(r.leftEdgeCells(), (std::vector<CellRef>{{2, 2}, {3, 2}, {4, 2}}));
    EXPECT_EQ(r.rightEdgeCells(), (std::vector<CellRef>{{2, 3}, {3, 3}, {4, 3}}));
    EXPECT_EQ(range("A1").cells(), std::vector<CellRef>{CellRef(1, 1)});
}

TEST(CellRangeEnumeration, ReversedBoundsGiveEmptyListsAndHugeRangesThrow) {
    // The top row 3 lies below the bottom row 1, which only the constructor lets through; parse
    // refuses such text.
    const CellRange reversed(3, 1, 1, 2);
    EXPECT_TRUE(reversed.cells().empty());
    EXPECT_TRUE(reversed.rows().empty());
    EXPECT_TRUE(reversed.leftEdgeCells().empty());
    EXPECT_FALSE(reversed.contains(2, 1));

    // A range read from a file may reach ten-digit rows; listing it must not exhaust memory.
    const CellRange tall = range("A1:B9999999999");
    EXPECT_THROW((void)tall.cells(), std::length_error);
    EXPECT_THROW((void)tall.rows(), std::length_error);
    EXPECT_THROW((void)tall.leftEdgeCells(), std::length_error);
    // The limit applies to the list asked for, not to the whole range: the top edge has just two
    // cells.
    EXPECT_EQ(tall.topEdgeCells().size(), 2u);
    const CellRange whole(1, 1, int64Max, int64Max);
    EXPECT_THROW((void)whole.columns(), std::length_error);
    // EXPECT_THROW checks only the type, so the message needs a call of its own.
    try {
        (void)tall.cells();
    } catch (const std::length_error &error) {
        EXPECT_STREQ(error.what(), "A list of more than 33554432 cells cannot be built.");
    }
    // At the end of the 64-bit range the loop must stop without passing the maximum.
    EXPECT_EQ(CellRange(int64Max - 1, 1, int64Max, 1).cells(),
              (std::vector<CellRef>{{int64Max - 1, 1}, {int64Max, 1}}));
}

TEST(CellRange, SortsByTopRowLeftColumnThenText) {
    EXPECT_TRUE(CellRange::sortsBefore(range("C1"), range("A2:B3")));
    EXPECT_TRUE(CellRange::sortsBefore(range("A1"), range("C1")));
    EXPECT_TRUE(CellRange::sortsBefore(range("A1"), range("A1:B2")));
    // With the same top left corner the texts are compared as characters, so "A1:B10" comes before
    // "A1:B2" because "1" is less than "2".
    EXPECT_TRUE(CellRange::sortsBefore(range("A1:B10"), range("A1:B2")));
    EXPECT_FALSE(CellRange::sortsBefore(range("A1:B2"), range("A1:B10")));
    // The sheet takes no part in the order: neither range comes before the other, though they are
    // not equal.
    EXPECT_FALSE(CellRange::sortsBefore(range("A1"), onSheet("A1", "S")));
    EXPECT_FALSE(CellRange::sortsBefore(onSheet("A1", "S"), range("A1")));
}
