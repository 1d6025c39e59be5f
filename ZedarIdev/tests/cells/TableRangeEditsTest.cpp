/*
 * Checks the table edits that act on whole ranges: moving cells, merging and unmerging, and
 * inserting or deleting rows and columns. Each test fills a small table, applies an edit and then
 * looks at values, stored cells and the records kept beside them, such as merges, row heights and
 * array formulas. The count of stored cells matters throughout, since a cell left without value,
 * style or other content should usually vanish from storage. Copies of a table serve as the
 * untouched state to compare with or as fresh starting points.
 */
#include "ZedarIdev/cells/Table.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace zedaridev;

namespace {

CellValue integer(std::int64_t value) {
    return CellValue::integer(value);
}

// Dereferences the parse result unchecked, so the text must be a valid range.
CellRange editedRange(std::string_view text) {
    return *CellRange::parse(text);
}

std::optional<CellValue> at(const Table &table, std::string_view a1) {
    return table.valueAtAddress(a1);
}

Side thick() {
    Side side;
    side.style = Side::Style::thick;
    return side;
}

Side thin() {
    Side side;
    side.style = Side::Style::thin;
    return side;
}

} // namespace

TEST(TableMoveCells, DestinationHoldsExactlyTheSource) {
    Table table;
    ASSERT_TRUE(table.setValueAtAddress(integer(1), "A1"));
    ASSERT_TRUE(table.setValueAtAddress(integer(2), "A2"));
    ASSERT_TRUE(table.setValueAtAddress(integer(4), "B2"));
    ASSERT_TRUE(table.setValueAtAddress(integer(9), "B3"));
    // The bold font and the note show that a move carries the whole cell and not just its value.
    table.setStyle(1, 1, [](CellStyle &style) { style.font.bold = true; });
    table.modifyCell(1, 1, [](Cell &cell) { cell.setNote(CellNote("n", "a")); });
    // Source and destination overlap in row 2: A2 must be read before the 1 from A1 lands on it,
    // or the 2 would be lost.
    EXPECT_EQ(table.moveCells(editedRange("A1:B2"), 1, 0), editedRange("A2:B3"));
    EXPECT_FALSE(at(table, "A1").has_value());
    EXPECT_EQ(at(table, "A2"), integer(1));
    EXPECT_EQ(at(table, "A3"), integer(2));
    // B2 receives the empty B1, so its old 4 goes and no cell stays stored there.
    EXPECT_EQ(table.storedCellAtAddress("B2"), nullptr);
    EXPECT_EQ(at(table, "B3"), integer(4)); // the 9 was overwritten
    EXPECT_TRUE(table.style(2, 1).font.bold);
    EXPECT_TRUE(table.storedCell(2, 1)->note().has_value());
    EXPECT_EQ(table.usedRange(), editedRange("A2:B3"));

    Table empty;
    ASSERT_TRUE(empty.setValueAtAddress(integer(9), "A2"));
    // Moving a blank range still clears the destination, here the 9 in A2.
    EXPECT_EQ(empty.moveCells(editedRange("A1"), 1, 0), editedRange("A2"));
    EXPECT_EQ(empty.storedCellCount(), 0u);

    Table column;
    ASSERT_TRUE(column.setValueAtAddress(integer(5), "B2"));
    const Table before = column;
    // Row 1 moved up by one would be row 0. The range itself decides, not its content: A1:A3 holds
    // no cell here, and the move is still refused.
    EXPECT_FALSE(column.moveCells(editedRange("A1:A3"), -1, 0).has_value());
    EXPECT_EQ(column, before);
    // A move by nothing succeeds and must not clear the source as if it had been vacated.
    EXPECT_EQ(column.moveCells(editedRange("B1:B3"), 0, 0), editedRange("B1:B3"));
    EXPECT_EQ(column.moveCells(editedRange("B1:B3"), 0, -1), editedRange("A1:A3"));
    EXPECT_EQ(at(column, "A2"), integer(5));
    EXPECT_EQ(column.moveCellsFromText("A1:A3", 0, 2), editedRange("C1:C3"));
    EXPECT_EQ(at(column, "C2"), integer(5));
}

TEST(TableMerge, ClearsCoveredCellsButKeepsTheirFormatting) {
    Table table;
    ASSERT_TRUE(table.setValueAtAddress(CellValue::text("x"), "A1"));
    ASSERT_TRUE(table.setValueAtAddress(CellValue::text("y"), "B1"));
    // B1 has a link but no style. The link goes with the value, so the merge removes the cell
    // altogether, while the comment thread and italic font keep C1 stored.
    table.modifyCell(1, 2, [](Cell &cell) {
        cell.setHyperlink(Hyperlink{"https://example.com", std::nullopt, std::nullopt, false});
    });
    ASSERT_TRUE(table.setValueAtAddress(integer(5), "C1"));
    table.modifyCell(
        1, 3, [](Cell &cell) { cell.setThread(CommentThread("Check", "Ann", std::nullopt)); });
    table.setStyle(1, 3, [](CellStyle &style) { style.font.italic = true; });
    // The sheet prefix is accepted and then dropped: the stored merge names no sheet.
    ASSERT_TRUE(table.appendMergeFromText("Sheet1!A1:C1"));
    EXPECT_EQ(table.merges(), std::vector<CellRange>{editedRange("A1:C1")});
    EXPECT_FALSE(table.merges()[0].sheet.has_value());
    EXPECT_EQ(at(table, "A1"), CellValue::text("x"));
    EXPECT_EQ(table.storedCellAtAddress("B1"), nullptr);
    const Cell *c1 = table.storedCellAtAddress("C1");
    ASSERT_NE(c1, nullptr);
    EXPECT_TRUE(c1->hasNoValue());
    EXPECT_TRUE(c1->thread().has_value());
    EXPECT_TRUE(c1->font().italic);
}

TEST(TableMerge, SpreadsBordersFromTheCorners) {
    Table table;
    // Only the bottom right corner has borders. The merge must take its right and bottom sides
    // over to A1 and along the matching edges.
    table.setStyle(2, 2, [](CellStyle &style) {
        style.border.right = thick();
        style.border.bottom = thin();
    });
    table.appendMerge(editedRange("A1:B2"));
    const Border &corner = table.style(1, 1).border;
    EXPECT_EQ(corner.right, thick());
    EXPECT_EQ(corner.bottom, thin());
    EXPECT_FALSE(corner.top.style.has_value());
    EXPECT_TRUE(corner.outline);
    EXPECT_EQ(table.style(1, 2).border.right, thick()); // B1, right edge
    EXPECT_EQ(table.style(2, 1).border.bottom, thin()); // A2, bottom edge
    // A2 lies on the left and bottom edges, so it must not take the right side.
    EXPECT_FALSE(table.style(2, 1).border.right.style.has_value());
    EXPECT_EQ(table.storedCellCount(), 4u);

    Table blank;
    blank.appendMerge(editedRange("A1:B2"));
    EXPECT_EQ(blank.storedCellCount(), 1u); // an empty cell at A1
    EXPECT_TRUE(blank.storedCell(1, 1)->isEmpty());

    // A whole column: only the stored cells of the long edge take the side.
    Table tall;
    tall.setStyle(1, 1, [](CellStyle &style) { style.border.left = thin(); });
    tall.setStyle(500, 1, [](CellStyle &style) { style.font.italic = true; });
    // Giving the side to every row of the edge would store 1,048,576 cells for one merge.
    tall.appendMerge(editedRange("A1:A1048576"));
    EXPECT_EQ(tall.storedCellCount(), 2u);
    EXPECT_EQ(tall.style(500, 1).border.left, thin());
}

TEST(TableMerge, ProtectionCoversSmallRangesInFull) {
    struct Case {
        std::string_view name;
        std::int64_t rows;
        std::int64_t columns;
        std::size_t expectedCells; // stored afterwards: the corner and the styled B2, or all
    };
    // 256 x 256 is 65,536 addresses and is still covered in full; one more row makes 65,792, and
    // only the stored cells are visited.
    const Case cases[] = {
        {"256 x 256 in full", 256, 256, 256 * 256},
        {"257 x 256 stored cells only", 257, 256, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Table table;
        // An unlocked corner differs from the default protection, which is what makes the merge
        // spread it.
        table.setStyle(1, 1, [](CellStyle &style) { style.protection.locked = false; });
        table.setValue(integer(1), 2, 2);
        table.setStyle(2, 2, [](CellStyle &style) { style.font.italic = true; });
        // Asked before the merge, while only A1 and B2 are stored; the number of addresses scanned
        // then equals the number of cells stored afterwards.
        EXPECT_EQ(table.mergeScanAddresses(CellRange(1, 1, c.rows, c.columns)).size(),
                  c.expectedCells);
        table.appendMerge(CellRange(1, 1, c.rows, c.columns));
        EXPECT_EQ(table.storedCellCount(), c.expectedCells);
        EXPECT_FALSE(table.style(2, 2).protection.locked);
    }
    Table locked;
    locked.setValue(integer(1), 2, 2);
    locked.appendMerge(CellRange(1, 1, 10, 10));
    // The one cell left is the corner A1. B2 has no style to keep it once its value is gone.
    EXPECT_EQ(locked.storedCellCount(), 1u); // default protection spreads nothing; B2 cleared
}

TEST(TableUnmerge, RemovesOneDuplicatePerCall) {
    Table table;
    table.appendMerge(editedRange("A1:B2"));
    // The list takes the same range twice, and one unmerge removes only one of the two entries.
    table.appendMerge(editedRange("A1:B2"));
    ASSERT_TRUE(table.setValueAtAddress(integer(3), "B2"));
    ASSERT_TRUE(table.setValueAtAddress(integer(4), "A1"));
    // Only an exact match counts; a failed unmerge must leave the covered values alone.
    EXPECT_FALSE(table.unmergeFromText("A1:B3"));
    EXPECT_EQ(at(table, "B2"), integer(3));
    // The sheet name is ignored, even a foreign one. Covered values written after the merge are
    // cleared although the second entry still covers them; the corner keeps its 4.
    EXPECT_TRUE(table.unmergeFromText("Other!A1:B2"));
    EXPECT_EQ(table.merges().size(), 1u);
    EXPECT_EQ(table.storedCellAtAddress("B2"), nullptr);
    EXPECT_EQ(at(table, "A1"), integer(4));
    EXPECT_TRUE(table.unmerge(editedRange("A1:B2")));
    EXPECT_FALSE(table.unmerge(editedRange("A1:B2")));
}

TEST(TableShift, InsertAndDeleteRowsMoveEverything) {
    Table table;
    ASSERT_TRUE(table.setValueAtAddress(integer(4), "A4"));
    ASSERT_TRUE(table.setValueAtAddress(integer(5), "A5"));
    ASSERT_TRUE(table.setValueAtAddress(integer(6), "A6"));
    ASSERT_TRUE(table.setValueAtAddress(integer(7), "A7"));
    table.setRowHeight(30, 5);
    // One merge for each position relative to rows 5 and 6: across their upper edge, exactly on
    // them, starting inside, wholly below and wholly above.
    table.setMerges({editedRange("A4:B6"), editedRange("A5:B6"), editedRange("A6:B9"),
                     editedRange("A7:A8"), editedRange("C1")});
    table.xlsxCellMetadataForWriting()[CellRef(7, 1)] = {"1", std::nullopt};

    Table inserted = table;
    // Rows from 5 on move down by two. A merge that starts above row 5 and reaches past it grows,
    // so A4:B6 becomes A4:B8.
    inserted.insertRows(5, 2, "Sheet1");
    EXPECT_EQ(at(inserted, "A4"), integer(4));
    EXPECT_EQ(at(inserted, "A7"), integer(5));
    EXPECT_FALSE(at(inserted, "A5").has_value());
    EXPECT_EQ(
        inserted.merges(),
        (std::vector<CellRange>{editedRange("A4:B8"), editedRange("A7:B8"), editedRange("A8:B11"),
                                editedRange("A9:A10"), editedRange("C1")}));
    EXPECT_EQ(inserted.rowDimension(7).height, 30);
    EXPECT_TRUE(inserted.rowDimensions().size() == 1);
    EXPECT_EQ(inserted.nextAppendRow(), 10);
    EXPECT_TRUE(inserted.xlsxCellMetadata().contains(CellRef(9, 1)));

    Table deleted = table;
    // Rows 5 and 6 go. A5:B6 vanishes with them, and A6:B9 keeps its former rows 7 to 9 as A5:B7.
    // The single-cell merge C1 is dropped too, though the insert above kept it.
    deleted.deleteRows(5, 2, "Sheet1");
    EXPECT_EQ(at(deleted, "A4"), integer(4));
    EXPECT_EQ(at(deleted, "A5"), integer(7));
    EXPECT_EQ(deleted.storedCellCount(), 2u);
    EXPECT_EQ(deleted.merges(), (std::vector<CellRange>{editedRange("A4:B4"), editedRange("A5:B7"),
                                                        editedRange("A5:A6")}));
    // The only stored height belonged to row 5 and is deleted with it.
    EXPECT_TRUE(deleted.rowDimensions().empty());
    EXPECT_EQ(deleted.nextAppendRow(), 6);
    EXPECT_EQ(deleted.usedRange(), editedRange("A4:A5"));

    Table columns = table;
    columns.insertColumns(1, 1, "Sheet1");
    EXPECT_EQ(at(columns, "B5"), integer(5));
    EXPECT_EQ(columns.rowDimension(5).height, 30);
    EXPECT_EQ(columns.nextAppendRow(), table.nextAppendRow());

    Table unchanged = table;
    // Row 0 and a count of zero both make the edit do nothing.
    unchanged.insertRows(0, 3, "Sheet1");
    unchanged.deleteRows(3, 0, "Sheet1");
    EXPECT_EQ(unchanged, table);
}

TEST(TableShift, RewritesFormulasOfThisSheetOnly) {
    Table table;
    table.setValue(CellValue::fromInputText("=SUM(A1:A10)"), 12, 1);
    table.setValue(CellValue::fromInputText("=Other!A5+Sheet1!A5"), 13, 1);
    table.setValue(CellValue::fromInputText("=A4"), 14, 1);
    table.setValue(CellValue::fromInputText("=B1"), 15, 1);

    Table inserted = table;
    // The name tells the shift which sheet it edits: plain references and those to Sheet1 move,
    // those to Other stay. The formula cells move as well, from row 12 to 14.
    inserted.insertRows(3, 2, "Sheet1");
    EXPECT_EQ(inserted.value(14, 1)->displayText(), "=SUM(A1:A12)");
    EXPECT_EQ(inserted.value(15, 1)->displayText(), "=Other!A5+Sheet1!A7");
    // A formula the shift does not change keeps its very expression.
    EXPECT_TRUE(inserted.value(17, 1)->formulaExpression()->isSameNode(
        *table.value(15, 1)->formulaExpression()));

    Table deleted = table;
    deleted.deleteRows(3, 2, "Sheet1");
    EXPECT_EQ(deleted.value(10, 1)->displayText(), "=SUM(A1:A8)");
    // A4 was one of the deleted rows 3 and 4, so the reference to it has no target left.
    EXPECT_EQ(deleted.value(12, 1)->displayText(), "=#REF!");
}

TEST(TableShift, DeletingASpillOriginDissolvesTheSpill) {
    Table table;
    for (int row = 5; row <= 9; ++row)
        table.setValue(integer(row), row, 1);
    table.setStyle(7, 1, [](CellStyle &style) { style.font.italic = true; });
    // A second dissolving spill beside the first, and a value between them that no spill covers.
    table.setValue(integer(5), 5, 3);
    table.setValue(integer(6), 6, 3);
    table.setValue(integer(7), 7, 2);
    // Each entry maps an origin to the range it fills. C1:C2 lies above the deleted row and must
    // survive.
    table.setArrayFormulas({{CellRef(5, 1), editedRange("A5:A9")},
                            {CellRef(1, 3), editedRange("C1:C2")},
                            {CellRef(5, 3), editedRange("C5:C6")}});
    table.setDynamicArrayOrigins({CellRef(5, 1), CellRef(1, 3), CellRef(5, 3)});
    // Deleting row 5 takes the origins A5 and C5 away. The values they left in the rows below must
    // go too, or they would stay behind as ordinary input.
    table.deleteRows(5, 1, "Sheet1");
    // The styled former A7, now A6, without value, and the former B7, now B6, with its value.
    EXPECT_EQ(table.storedCellCount(), 2u);
    ASSERT_NE(table.storedCell(6, 1), nullptr);
    EXPECT_TRUE(table.storedCell(6, 1)->hasNoValue());
    EXPECT_EQ(table.value(6, 2), integer(7));
    EXPECT_EQ(table.arrayFormulas(),
              (std::map<CellRef, CellRange>{{CellRef(1, 3), editedRange("C1:C2")}}));
    EXPECT_EQ(table.dynamicArrayOrigins(), std::set<CellRef>{CellRef(1, 3)});
}

// Edits that reach the ends of the table's rows and columns, or of the integer range, end and
// keep every stored cell: a move that would drop cells outside the table is refused whole.
TEST(TableLimits, EditsAtTheEndsOfTheRangeEndAndLoseNothing) {
    constexpr std::int64_t last = std::numeric_limits<std::int64_t>::max();
    Table table;
    for (std::int64_t row = 1; row <= 20; ++row)
        table.setValue(integer(row), row, 2);
    const Table before = table;
    // The first and second offsets fit the integer type but leave the table; with the other two,
    // adding the range's end overflows: 20 + (last - 5) is past the maximum.
    for (const auto &[rows, columns] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {std::int64_t{1} << 40, 0}, {0, std::int64_t{1} << 30}, {last - 5, 0}, {0, last}}) {
        SCOPED_TRACE(std::to_string(rows) + " " + std::to_string(columns));
        EXPECT_FALSE(table.moveCells(editedRange("A1:C20"), rows, columns).has_value());
        EXPECT_EQ(table, before);
    }
    EXPECT_EQ(table.moveCells(editedRange("A1:C20"), 5, 1), editedRange("B6:D25"));
    EXPECT_EQ(table.value(25, 3), integer(20));

    // The span ends on the largest integer, where a plain loop up to and including the end would
    // overflow on its final increment.
    table.setRowOutline(last - 2, last, 1, true);
    table.setColumnOutline(last - 1, last, 2, false);
    EXPECT_EQ(table.rowDimensions().size(), 3u);
    EXPECT_EQ(table.rowDimension(last).outlineLevel, 1);
    EXPECT_EQ(table.columnDimensions().size(), 2u);
    EXPECT_EQ(table.columnDimension(last).outlineLevel, 2);

    // Styles reach only addresses the table holds, however far the range goes.
    const auto bold = [](CellStyle &style) { style.font.bold = true; };
    table.updateStyles(CellRange(last - 1, last - 1, last, last), bold);
    table.updateStyles(CellRange(last - 1, 1, last, 3), bold);
    // Rows -3 to 0 are skipped and D1 to D6 gain a styled cell, so the 20 moved values and these
    // six make 26.
    table.updateStyles(CellRange(-3, 4, 6, 4), bold);
    EXPECT_EQ(table.storedCellCount(), 26u);
    EXPECT_TRUE(table.style(6, 4).font.bold);
    EXPECT_FALSE(table.style(6, 5).font.bold);

    // With no row after this one, the counter must stay at the maximum instead of wrapping, and
    // the count shows that neither append stores a cell.
    table.setNextAppendRow(last);
    table.appendRow({integer(1)});
    table.appendRow({integer(2)});
    EXPECT_EQ(table.nextAppendRow(), last);
    EXPECT_EQ(table.storedCellCount(), 26u);
}
