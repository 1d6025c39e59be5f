/*
 * Pins down how a Sheet behaves as a value: what a new one holds, how cell, merge and dimension
 * calls reach its first table, and how copies and equality work. Several tests start from a sheet
 * without tables, where reads must leave the list empty and cell writes must first append a table.
 * List members are read through * or ->, replaced with assign and edited through write() or a
 * modifying method, and the last test shows that copies share them until one side changes. Each
 * test builds its own sheets.
 */
#include "ZedarIdev/sheet/Sheet.h"

#include "ZedarIdev/codec/SheetFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

using namespace zedaridev;

// std::vector moves its elements when it grows only if the move cannot throw, and otherwise copies
// copyable ones. The assertion turns the loss of that property into a compile error.
static_assert(std::is_nothrow_move_constructible_v<Sheet>);

namespace {

// A sheet whose table list is empty, as a reader may leave it.
Sheet tablelessSheet() {
    Sheet sheet("Empty");
    // A new sheet already has one table, so the list has to be emptied explicitly.
    sheet.tables.assign({});
    return sheet;
}

} // namespace

// Builds the expected sheet by writing its members one by one, so a changed default shows up as an
// inequality. A member added to Sheet needs a line here as well: left out, it would carry its own
// default on both sides and the comparison could not notice a wrong one.
TEST(SheetNew, HoldsTheDocumentedValuesFieldByField) {
    const Sheet fresh("Budget");

    Sheet expected("placeholder");
    expected.name = "Budget";
    expected.state = SheetState::visible;
    expected.tables.assign({Table(std::nullopt)});
    expected.setFreezePanes(std::nullopt);
    expected.autoFilter = std::nullopt;
    expected.filterColumns.assign({});
    expected.sortState = std::nullopt;
    expected.hasUnmodelledFilters = false;
    expected.dataValidations.assign({});
    expected.hasUnmodelledValidations = false;
    expected.conditionalFormatting.assign({});
    expected.hasUnmodelledConditionalFormats = false;
    expected.structuredTables.assign({});
    expected.pivotTables.assign({});
    // Protection is off, yet the flags are not uniform: selecting cells and editing objects and
    // scenarios are allowed, while the remaining permissions are false. The same state must equal
    // SheetProtection::unprotected(), which is checked at the end.
    SheetProtection off;
    off.enabled = false;
    off.allowsSelectingLockedCells = off.allowsSelectingUnlockedCells = true;
    off.allowsEditingObjects = off.allowsEditingScenarios = true;
    // Looping over member pointers clears each listed flag in the object itself; a list of plain
    // bools would only change copies.
    for (bool *flag :
         {&off.allowsFormattingCells, &off.allowsFormattingColumns, &off.allowsFormattingRows,
          &off.allowsInsertingColumns, &off.allowsInsertingRows, &off.allowsInsertingHyperlinks,
          &off.allowsDeletingColumns, &off.allowsDeletingRows, &off.allowsSorting,
          &off.allowsFiltering, &off.allowsPivotTables})
        *flag = false;
    expected.protection = off;
    expected.protectedRanges.assign({});
    ScenarioList scenarios;
    scenarios.scenarios.clear();
    scenarios.current = scenarios.shown = std::nullopt;
    scenarios.ranges = std::nullopt;
    expected.scenarios.assign(scenarios);
    // Designated initializers must follow the order in which the members are declared, so
    // reordering the struct means reordering these. An unset optional here is a different value
    // from false.
    expected.properties = SheetProperties{.tabColor = std::nullopt,
                                          .summaryBelow = true,
                                          .summaryRight = true,
                                          .fitsToPage = std::nullopt,
                                          .codeName = std::nullopt,
                                          .filterMode = std::nullopt};
    SheetView view;
    view.showsGridLines = true;
    view.zoomScale = 100;
    view.tabSelected = false;
    view.activeCell = "A1";
    view.selectedRanges = "A1";
    view.showsRowColumnHeaders = true;
    view.showsZeros = true;
    view.rightToLeft = false;
    view.topLeftCell = std::nullopt;
    view.kind = SheetView::Kind::normal;
    expected.view = view;
    expected.sheetFormat = SheetFormatProperties{.baseColumnWidth = 8,
                                                 .defaultColumnWidth = std::nullopt,
                                                 .defaultRowHeight = 15.0,
                                                 .customHeight = false,
                                                 .zeroHeight = false};
    expected.pageMargins = PageMargins{
        .left = 0.75, .right = 0.75, .top = 1.0, .bottom = 1.0, .header = 0.5, .footer = 0.5};
    PageSetup setup;
    setup.orientation = std::nullopt;
    setup.paperSize = setup.fitToWidth = setup.fitToHeight = std::nullopt;
    setup.scale = setup.firstPageNumber = std::nullopt;
    setup.usesFirstPageNumber = std::nullopt;
    expected.pageSetup = setup;
    expected.printOptions = PrintOptions{.horizontalCentered = false,
                                         .verticalCentered = false,
                                         .headings = false,
                                         .gridLines = false};
    HeaderFooter headerFooter;
    headerFooter.differentOddEven = headerFooter.differentFirst = false;
    headerFooter.scaleWithDoc = headerFooter.alignWithMargins = true;
    expected.headerFooter = headerFooter;
    expected.rowBreaks.assign({});
    expected.columnBreaks.assign({});
    expected.printTitleRows = expected.printTitleColumns = std::nullopt;
    expected.printArea.assign({});
    expected.definedNames.assign({});
    expected.declaredDimension = std::nullopt;
    expected.images.assign({});
    expected.charts.assign({});
    expected.shapes.assign({});
    expected.drawingInfo.assign(std::nullopt);
    expected.sparklines.assign({});
    expected.preserved.assign(SheetPreservation());

    EXPECT_EQ(fresh, expected);
    EXPECT_EQ(fresh.protection, SheetProtection::unprotected());
    ASSERT_EQ(fresh.tables->size(), 1U);
    EXPECT_FALSE(fresh.usedRange());
    EXPECT_EQ(fresh.maxRow(), 0);
    EXPECT_EQ(fresh.maxColumn(), 0);
    // An empty sheet has no used range and zero as its last row and column, but its dimension
    // reference still names a cell, so callers always get a usable range text.
    EXPECT_EQ(fresh.dimensionReference(), "A1:A1");
    EXPECT_EQ(fresh.contentState(), SheetContentState::grid);
}

// Walks through the combinations: a foreign sheet alone gives nonGrid, both marks together give
// unread, and unread stays once the foreign sheet is removed. The unread mark therefore has to be
// tested first when the state is worked out.
TEST(SheetContentState, UnreadWinsOverAForeignSheet) {
    Sheet sheet("S");
    sheet.preserved.write().foreignSheet = ForeignSheet();
    EXPECT_EQ(sheet.contentState(), SheetContentState::nonGrid);
    sheet.preserved.write().isUnread = true;
    EXPECT_EQ(sheet.contentState(), SheetContentState::unread);
    sheet.preserved.write().foreignSheet.reset();
    EXPECT_EQ(sheet.contentState(), SheetContentState::unread);
}

TEST(SheetEquality, AnEmptyTableListDiffersFromOneEmptyTable) {
    // Neither sheet has any cells, but one has zero tables and the other one, and equality must
    // see that.
    EXPECT_NE(tablelessSheet(), Sheet("Empty"));
    Sheet a("A");
    Sheet b = a;
    EXPECT_EQ(a, b);
    b.setValue(CellValue::integer(1), 2, 2);
    EXPECT_NE(a, b);
    Sheet c = a;
    // Equality also reaches beyond the tables: a single defined name makes the sheets differ.
    c.definedNames.write().emplace("Rate", "0.5");
    EXPECT_NE(a, c);
}

// Reads with no table to look in answer with empty results or defaults. The malformed address "1A"
// and range "A1:" give no value, and the style falls back to the default one. cell() hands back a
// blank Cell where storedCell() reports that nothing is stored.
TEST(SheetPrimaryTable, ReadsOfATablelessSheetStoreNothing) {
    const Sheet sheet = tablelessSheet();
    EXPECT_FALSE(sheet.valueAtAddress("1A"));
    EXPECT_EQ(sheet.styleAtAddress("1A"), CellStyle::defaultStyle());
    EXPECT_EQ(sheet.cell(3, 3), Cell());
    EXPECT_FALSE(sheet.storedCell(3, 3));
    EXPECT_FALSE(sheet.usedRange());
    EXPECT_EQ(sheet.dimensionReference(), "A1:A1");
    EXPECT_TRUE(sheet.valuesByRows().empty());
    EXPECT_FALSE(sheet.rangeViewFromText("A1:"));
    // Checked last, so it covers the reads above: none of them may create a table as a side
    // effect.
    EXPECT_TRUE(sheet.tables->empty());
}

// The table is appended before the arguments are looked at, so even a write that fails or changes
// nothing leaves one behind.
TEST(SheetPrimaryTable, EveryWriteAppendsOneTableFirst) {
    struct Case {
        std::string_view name;
        std::function<void(Sheet &)> write;
    };
    const std::vector<Case> cases = {
        {"removeCell", [](Sheet &s) { s.removeCell(1, 1); }},
        {"unmerge", [](Sheet &s) { EXPECT_FALSE(s.unmerge(CellRange(1, 1, 2, 2))); }},
        {"bad address",
         [](Sheet &s) { EXPECT_FALSE(s.setValueAtAddress(CellValue::integer(1), "1A")); }},
        {"bad range", [](Sheet &s) { EXPECT_FALSE(s.mergeFromText("A1:")); }},
        {"bad letters", [](Sheet &s) { EXPECT_FALSE(s.setColumnWidthForLetters(3.0, "A1")); }},
        {"outline D to B",
         [](Sheet &s) {
             // A reversed span such as D to B is accepted and returns true, but it covers no
             // column, so no dimension is stored.
             EXPECT_TRUE(s.setColumnOutlineForLetters("D", "B", 1, false));
             EXPECT_TRUE(s.columnDimensions().empty());
         }},
        {"dimension edit that changes nothing",
         [](Sheet &s) { s.updateRowDimension(4, [](RowDimension &) {}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet = tablelessSheet();
        c.write(sheet);
        ASSERT_EQ(sheet.tables->size(), 1U);
        // Comparing with a default table shows that the call left no cell, merge or dimension in
        // it.
        EXPECT_EQ(sheet.tables->front(), Table());
    }
}

TEST(SheetPrimaryTable, ForwardersTouchOnlyTheFirstTable) {
    Sheet sheet("S");
    // The result is the index of the new table. A new sheet already has a table at 0, so this one
    // gets 1.
    EXPECT_EQ(sheet.addTable("Second", 5, 2), 1);
    sheet.setValue(CellValue::text("x"), 1, 1);
    ASSERT_TRUE(sheet.setCellAtAddress(Cell::withValue(CellValue::integer(4)), "B3"));
    EXPECT_EQ(sheet.value(1, 1), CellValue::text("x"));
    EXPECT_EQ(sheet.valueAtAddress("B3"), CellValue::integer(4));
    // The value and the cell written above went to table 0, so the second table must still be
    // empty.
    EXPECT_EQ((*sheet.tables)[1].storedCellCount(), 0U);
    EXPECT_EQ((*sheet.tables)[1].name, "Second");
    EXPECT_EQ((*sheet.tables)[1].anchor, CellRef(5, 2));
    // A table placed by row and column has an anchor but no canvas position.
    EXPECT_FALSE((*sheet.tables)[1].position);
}

TEST(SheetPrimaryTable, AddTableAtPositionAnchorsByCanvasGrid) {
    Sheet sheet("S");
    // The expected anchors fit cells 98 wide and 20 high: 196 / 98 + 1 is column 3 and 40 / 20 + 1
    // is row 3. The exact point is kept next to the anchor. Further down, 97.9 and 19.9 are just
    // short of the next cell and stay in A1.
    EXPECT_EQ(sheet.addTableAtPosition("T", 196, 40), 1);
    EXPECT_EQ((*sheet.tables)[1].anchor, CellRef(3, 3));
    EXPECT_EQ((*sheet.tables)[1].position, (CanvasPoint{196, 40}));
    EXPECT_EQ(sheet.addTableAtPosition(std::nullopt, 0, 0), 2);
    EXPECT_EQ((*sheet.tables)[2].anchor, CellRef(1, 1));
    EXPECT_EQ(sheet.addTableAtPosition(std::nullopt, 97.9, 19.9), 3);
    EXPECT_EQ((*sheet.tables)[3].anchor, CellRef(1, 1));
    // NaN and 1e300 have no matching row or column, and converting such a double to an integer is
    // undefined in C++. The call returns no index and adds nothing, so the count stays at the
    // first table plus three.
    EXPECT_FALSE(sheet.addTableAtPosition(std::nullopt, std::nan(""), 0));
    EXPECT_FALSE(sheet.addTableAtPosition(std::nullopt, 0, 1e300));
    EXPECT_EQ(sheet.tables->size(), 4U);

    Sheet none = tablelessSheet();
    // Here the new table itself becomes the first one, at index 0. Unlike a cell write, addTable
    // puts no blank table in front of it, and the next setValue goes into "First".
    EXPECT_EQ(none.addTable("First", 1, 1), 0);
    none.setValue(CellValue::integer(1), 1, 1);
    EXPECT_EQ(none.tables->front().name, "First");
    EXPECT_EQ(none.tables->size(), 1U);
}

// Freezing at A1 would hold no row or column in place, so it is stored as no freeze at all.
TEST(SheetFreezePanes, A1IsNeverStored) {
    Sheet sheet("S");
    sheet.setFreezePanes(CellRef(1, 1));
    EXPECT_FALSE(sheet.freezePanes());
    sheet.setFreezePanes(CellRef(2, 2));
    EXPECT_EQ(sheet.freezePanes(), CellRef(2, 2));
    // The in-place edit must apply the same rule as the setter. The callback dereferences the
    // optional, which is fine only because B2 was set just before.
    sheet.modifyFreezePanes([](std::optional<CellRef> &cell) { *cell = CellRef(1, 1); });
    EXPECT_FALSE(sheet.freezePanes());
}

// isHidden() is true for both hidden states, but the flag can only express two. Setting it to true
// on a veryHidden sheet therefore turns the state into plain hidden, and setting it to false makes
// the sheet visible from either.
TEST(SheetViews, HiddenFlagNeverStoresVeryHidden) {
    Sheet sheet("S");
    sheet.state = SheetState::veryHidden;
    EXPECT_TRUE(sheet.isHidden());
    sheet.setHidden(true);
    EXPECT_EQ(sheet.state, SheetState::hidden);
    sheet.state = SheetState::veryHidden;
    sheet.setHidden(false);
    EXPECT_EQ(sheet.state, SheetState::visible);
    sheet.setTabColor(Color::rgb("FF0000"));
    EXPECT_EQ(sheet.properties.tabColor, Color::rgb("FF0000"));
}

// A dimension whose fields are all at their defaults is not kept, so the maps list only rows and
// columns that carry a setting.
TEST(SheetDimensions, UpdatesNeverLeaveDefaultEntries) {
    Sheet sheet("S");
    sheet.setColumnWidth(12.5, 3);
    ColumnDimension onlyWidth;
    onlyWidth.width = 12.5;
    // Comparing the whole map proves both that column 3 is the only entry and that nothing but its
    // width was set.
    EXPECT_EQ(sheet.columnDimensions(), (std::map<std::int64_t, ColumnDimension>{{3, onlyWidth}}));
    // Clearing the width leaves nothing but defaults in the entry, so the entry itself has to go.
    sheet.setColumnWidth(std::nullopt, 3);
    EXPECT_TRUE(sheet.columnDimensions().empty());
    sheet.updateRowDimension(7, [](RowDimension &) {});
    EXPECT_TRUE(sheet.rowDimensions().empty());
    sheet.setRowHeight(30, 7);
    EXPECT_EQ(sheet.rowDimension(7).height, 30.0);
}

TEST(SheetCells, SetCellsRecomputesTheUsedRange) {
    Sheet sheet("S");
    sheet.setValue(CellValue::integer(1), 1, 1);
    // Replaces all cells instead of merging into them: A1 disappears, and the used range shrinks
    // to C7 alone rather than stretching from A1.
    sheet.setCells({{CellRef(7, 3), Cell::withValue(CellValue::integer(9))}});
    EXPECT_EQ(sheet.usedRange(), CellRange(7, 3, 7, 3));
    EXPECT_EQ(sheet.maxRow(), 7);
    EXPECT_EQ(sheet.maxColumn(), 3);
    EXPECT_FALSE(sheet.value(1, 1));
    sheet.modifyCells([](std::map<CellRef, Cell> &cells) {
        cells.emplace(CellRef(10, 1), Cell::withValue(CellValue::integer(2)));
    });
    // The range is the bounding box of C7 and A10, so it runs from A7 to C10 although neither of
    // those corners holds a cell.
    EXPECT_EQ(sheet.usedRange(), CellRange(7, 1, 10, 3));
    EXPECT_EQ(sheet.cells().size(), 2U);
}

TEST(SheetCells, MergeDropsTheSheetNameAndKeepsDuplicates) {
    Sheet sheet("S");
    // The prefix names another sheet, yet the merge lands on this one because only the range part
    // is used. Merging the same range again stores a second entry, so callers cannot rely on the
    // list being unique.
    ASSERT_TRUE(sheet.mergeFromText("Other!A1:B2"));
    sheet.merge(CellRange(1, 1, 2, 2));
    EXPECT_EQ(sheet.merges(),
              (std::vector<CellRange>{CellRange(1, 1, 2, 2), CellRange(1, 1, 2, 2)}));
    EXPECT_TRUE(sheet.isMergedAtAddress("B2"));
}

TEST(SheetCells, RowShiftsRewriteFormulasNamingThisSheet) {
    Sheet sheet("Data");
    sheet.setValue(CellValue::integer(5), 2, 1);
    sheet.setValue(CellValue::formula("Data!A2*2+Other!A2", SheetFormat::xlsx), 1, 2);
    // Three rows go in before row 1, so row 2 becomes 5 and row 1 becomes 4. The formula moves
    // with its cell, and its Data!A2 turns into Data!A5 because it names this sheet, while
    // Other!A2 points elsewhere and must stay.
    sheet.insertRows(1, 3);
    EXPECT_EQ(sheet.value(5, 1), CellValue::integer(5));
    EXPECT_EQ(sheet.value(4, 2), CellValue::formula("Data!A5*2+Other!A2", SheetFormat::xlsx));
}

TEST(SheetAnnotations, NotesAndThreadsComeByRowThenColumn) {
    Sheet sheet("S");
    Cell b1;
    b1.setNote(CellNote("first", "ann"));
    Cell a2;
    a2.setNote(CellNote("second", "bob"));
    a2.setThread(CommentThread("talk", "cy", std::nullopt));
    // Stored in the opposite of the expected order. The positions also tell the two sortings
    // apart: B1 comes first by row, whereas A2 would come first by column.
    sheet.setCell(a2, 2, 1);
    sheet.setCell(b1, 1, 2);
    const auto notes = sheet.notes();
    ASSERT_EQ(notes.size(), 2U);
    EXPECT_EQ(notes[0].first, CellRef(1, 2));
    EXPECT_EQ(notes[0].second.text, "first");
    EXPECT_EQ(notes[1].first, CellRef(2, 1));
    const auto threads = sheet.commentThreads();
    // Only A2 has a thread, so a cell with just a note must not appear here.
    ASSERT_EQ(threads.size(), 1U);
    EXPECT_EQ(threads[0].first, CellRef(2, 1));
}

TEST(SheetCopy, AnEditOfACopyLeavesTheOriginal) {
    Sheet original("S");
    original.setValue(CellValue::integer(1), 1, 1);
    original.addSparkline(SparklineGroup::Kind::line(), "S!A1:A3", CellRef(1, 2));
    Sheet copy = original;
    // Right after copying, both sheets refer to the same table storage, which keeps copies cheap.
    // The write below has to give the copy its own tables before changing them, or the original
    // would change too.
    EXPECT_TRUE(copy.tables.identity(original.tables));
    copy.setValue(CellValue::integer(2), 1, 1);
    copy.addSparkline(SparklineGroup::Kind::line(), "S!A1:A3", CellRef(1, 2));
    EXPECT_EQ(original.value(1, 1), CellValue::integer(1));
    EXPECT_EQ(original.sparklines->size(), 1U);
    EXPECT_EQ(copy.sparklines->size(), 2U);
    // Sharing is tracked per member: editing the tables and sparklines leaves the untouched images
    // shared.
    EXPECT_TRUE(copy.images.identity(original.images));
}
