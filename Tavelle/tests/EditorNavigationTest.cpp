/*
 * Tests how the selection moves in response to keys, header clicks, Go to Cell, region selection,
 * and Home and End. Most tests build a small workbook, put the focus on a start cell with select,
 * make one call and compare the focus, anchor or selected range held in the editor state. The
 * workbook is passed in const, so the results lie in the state alone. Tables of cases mostly use a
 * fresh state for each row; where one state serves several calls, each call starts from what the
 * previous one left, and the order matters.
 */
#include "Tavelle/state/EditorNavigation.h"

#include "ExcelEngine/ExcelError.h"
#include "Tavelle/document/EditorError.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorFlags.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/preservation/ForeignSheet.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

namespace {

using tavelle::EditorState;
using zedaridev::CellRange;
using zedaridev::CellRef;

/// Values in A1:A5, A9 and C2; rows 5 to 7 hidden and every row from 1,048,570 on; merge
/// B2:D3; values in row 20 at columns 2, 3 and 40; long runs in F100:F249 and F251:F400 around
/// a cell with a style and no value, and in G1048400:G1048576.
zedaridev::Workbook navigationWorkbook() {
    zedaridev::Sheet sheet("Data");
    // A6:A8 stay empty between two groups of values, giving edge moves a gap to cross. Row 5 is
    // hidden but holds a value, which tells single steps from edge moves.
    for (const std::int64_t row : {1, 2, 3, 4, 5, 9})
        sheet.setValue(zedaridev::CellValue::integer(row), row, 1);
    for (std::int64_t row = 100; row <= 400; ++row)
        if (row != 250)
            sheet.setValue(zedaridev::CellValue::integer(row), row, 6);
    // A style without a value must not join the two runs: an edge move from row 100 stops at 249,
    // and one from row 400 stops at 251.
    sheet.setStyle(250, 6, [](zedaridev::CellStyle &style) { style.font.bold = true; });
    for (std::int64_t row = 1048400; row <= 1048576; ++row)
        sheet.setValue(zedaridev::CellValue::integer(row), row, 7);
    for (const std::int64_t column : {2, 3, 40})
        sheet.setValue(zedaridev::CellValue::integer(column), 20, column);
    // Both hidden bands are collected in one map and handed over in a single call. The second band
    // reaches the last row, so no visible row lies below 1048569.
    std::map<std::int64_t, zedaridev::RowDimension> rows;
    for (std::int64_t row = 5; row <= 7; ++row)
        rows[row].hidden = true;
    for (std::int64_t row = 1048570; row <= 1048576; ++row)
        rows[row].hidden = true;
    sheet.setRowDimensions(std::move(rows));
    // The merge gives different targets by direction: leaving it to the right from B2 lands in
    // column 5, leaving it downwards lands in row 4, and entering it from A3 lands on its top left
    // cell B2.
    sheet.merge(CellRange(2, 2, 3, 4));
    return zedaridev::Workbook({std::move(sheet)});
}

TEST(EditorNavigation, MovesTheFocus) {
    const auto workbook = navigationWorkbook();
    // Single steps skip hidden rows, so row 4 leads to row 8, and they stay put when nothing
    // visible lies ahead. Edge moves may end on hidden rows: from A1 the target is A5, and from A9
    // it is row 1048576, though both rows are hidden.
    const struct {
        const char *name;
        CellRef from;
        std::int64_t rows, columns;
        // With edge set, a move goes to the end of the current run if the next cell has a value,
        // otherwise to the next value, otherwise to the sheet's limit. In column A this gives 1 to
        // 5, 5 to 9 and 9 to 1048576.
        bool edge;
        CellRef expected;
    } cases[] = {
        {"down on the last row", CellRef(1048576, 1), 1, 0, false, CellRef(1048576, 1)},
        {"up on row 1", CellRef(1, 5), -1, 0, false, CellRef(1, 5)},
        {"left on column 1", CellRef(3, 1), 0, -1, false, CellRef(3, 1)},
        {"down over hidden rows 5-7", CellRef(4, 1), 1, 0, false, CellRef(8, 1)},
        {"up over hidden rows 5-7", CellRef(8, 1), -1, 0, false, CellRef(4, 1)},
        {"down with only hidden rows below", CellRef(1048569, 2), 1, 0, false, CellRef(1048569, 2)},
        {"right out of a merge", CellRef(2, 2), 0, 1, false, CellRef(2, 5)},
        {"down out of a merge", CellRef(2, 2), 1, 0, false, CellRef(4, 2)},
        {"right into a merge", CellRef(3, 1), 0, 1, false, CellRef(2, 2)},
        {"diagonally", CellRef(8, 8), 1, 1, false, CellRef(9, 9)},
        {"edge along a run", CellRef(1, 1), 1, 0, true, CellRef(5, 1)},
        {"edge to the next value", CellRef(5, 1), 1, 0, true, CellRef(9, 1)},
        {"edge past the last value", CellRef(9, 1), 1, 0, true, CellRef(1048576, 1)},
        {"edge up to the run's end", CellRef(1048576, 1), -1, 0, true, CellRef(9, 1)},
        {"edge up along a run", CellRef(4, 1), -1, 0, true, CellRef(1, 1)},
        {"edge up on row 1", CellRef(1, 1), -1, 0, true, CellRef(1, 1)},
        {"edge right along a row", CellRef(20, 1), 0, 1, true, CellRef(20, 2)},
        {"edge right along a run", CellRef(20, 2), 0, 1, true, CellRef(20, 3)},
        {"edge right to a far value", CellRef(20, 3), 0, 1, true, CellRef(20, 40)},
        {"edge left to column 1", CellRef(20, 2), 0, -1, true, CellRef(20, 1)},
        {"edge right on an empty row", CellRef(30, 5), 0, 1, true, CellRef(30, 16384)},
        {"edge left along a run", CellRef(20, 3), 0, -1, true, CellRef(20, 2)},
        {"edge down a long run to a styled cell", CellRef(100, 6), 1, 0, true, CellRef(249, 6)},
        {"edge up a long run to a styled cell", CellRef(400, 6), -1, 0, true, CellRef(251, 6)},
        {"edge up a long run to its start", CellRef(249, 6), -1, 0, true, CellRef(100, 6)},
        {"edge down a run to the last row", CellRef(1048400, 7), 1, 0, true, CellRef(1048576, 7)},
        {"edge up a run from the last row", CellRef(1048576, 7), -1, 0, true, CellRef(1048400, 7)},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EditorState state;
        select(state, testCase.from, false);
        moveFocus(state, testCase.rows, testCase.columns, false, testCase.edge, workbook);
        EXPECT_EQ(state.sheetSelection().focus().get(), testCase.expected);
        // The move does not extend the selection, so the anchor must follow the focus.
        EXPECT_EQ(state.sheetSelection().anchor().get(), testCase.expected);
    }
}

TEST(EditorNavigation, MovesOnlyOntoFlaggedLines) {
    const auto workbook = navigationWorkbook();
    EditorState state;
    state.display().setFocusFlags(true);
    // Flags are kept by sheet name, so the key has to match the workbook's sheet for them to take
    // effect.
    state.display().setRowFlags({{"Data", {3, 8}}});
    select(state, CellRef(3, 6), false);
    // The fourth argument extends the selection: the focus jumps from flagged row 3 to flagged row
    // 8 while the anchor stays on row 3.
    moveFocus(state, 1, 0, true, false, workbook);
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(8, 6));
    EXPECT_EQ(state.sheetSelection().anchor().get(), CellRef(3, 6));
    // No flagged row follows 8, so the focus stays there and does not fall back to an unflagged
    // row.
    moveFocus(state, 1, 0, true, false, workbook);
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(8, 6));
    moveFocus(state, -1, 0, false, false, workbook);
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(3, 6));
    // Columns are free while only rows are flagged.
    moveFocus(state, 0, 1, false, false, workbook);
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(3, 7));

    // A zero move and a missing sheet change nothing.
    state.sheetSelection().setSheetIndex(1);
    moveFocus(state, 1, 0, false, false, workbook);
    state.sheetSelection().setSheetIndex(0);
    moveFocus(state, 0, 0, false, false, workbook);
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(3, 7));
}

// Keys move over the sheet as shown: rows a filter hides are skipped, and in viewing mode a
// view-only height shows a row the file hides; the document's sheet is not changed.
TEST(EditorNavigation, MovesOverTheSheetAsShown) {
    const auto workbook = navigationWorkbook();
    const zedaridev::Sheet &stored = workbook.sheets[0];
    EditorState state;
    tavelle::TemporaryFilter filter;
    filter.range = CellRange(9, 1, 14, 1);
    filter.hiddenRows = {10, 11, 12};
    // The filter holds its own copy of the sheet, and rows 10 to 12 are hidden in that copy alone.
    // This is why the stored sheet still shows row 11 below.
    filter.displaySheet = stored;
    for (const std::int64_t row : filter.hiddenRows)
        filter.displaySheet->updateRowDimension(row,
                                                [](auto &dimension) { dimension.hidden = true; });
    state.display().setTemporaryFilters({{"Data", filter}});
    // Row 6 is hidden in the file and gets a view-only height, while its neighbours 5 and 7 get
    // none and stay hidden. The width belongs to another sheet name and has no bearing on this
    // sheet.
    state.display().setViewingRowHeights({{"Data", {{6, 30.0}}}});
    state.display().setViewingColumnWidths({{"Other", {{1, 20.0}}}});

    const auto shown = displaySheet(state, stored);
    EXPECT_TRUE(shown.rowDimension(11).hidden);
    EXPECT_FALSE(shown.rowDimension(6).hidden);
    EXPECT_EQ(shown.rowDimension(6).height, 30.0);
    EXPECT_TRUE(shown.rowDimension(5).hidden);
    EXPECT_TRUE(stored.rowDimension(6).hidden);
    EXPECT_FALSE(stored.rowDimension(11).hidden);

    // Going down from row 4 ends on row 6 when viewing, because of its view-only height, and on
    // row 8 when editing, where that height does not count. The filter applies in both modes: 9
    // leads down to 13, and 13 leads up to 9.
    const struct {
        const char *name;
        bool editMode;
        CellRef from;
        std::int64_t rows;
        CellRef expected;
    } cases[] = {
        {"over filtered rows", false, CellRef(9, 1), 1, CellRef(13, 1)},
        {"onto a row shown by its view-only height", false, CellRef(4, 1), 1, CellRef(6, 1)},
        {"over filtered rows while editing", true, CellRef(13, 1), -1, CellRef(9, 1)},
        {"past the file's hidden rows while editing", true, CellRef(4, 1), 1, CellRef(8, 1)},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        state.display().setIsEditMode(testCase.editMode);
        select(state, testCase.from, false);
        moveFocus(state, testCase.rows, 0, false, false, workbook);
        EXPECT_EQ(state.sheetSelection().focus().get(), testCase.expected);
    }

    // A view deriving the shown sheet hears of a new view-only size; a key move reads unheard.
    int viewTold = 0, keyTold = 0;
    const auto view = tavelle::Observation::make({}, [&] { ++viewTold; });
    const auto key = tavelle::Observation::make({}, [&] { ++keyTold; });
    {
        const tavelle::ObservationScope scope(view);
        (void)displaySheet(state, stored);
    }
    {
        const tavelle::ObservationScope scope(key);
        moveFocus(state, 1, 0, false, false, workbook);
    }
    // One change is made after both scopes have ended. The view's callback must run once, and the
    // key's not at all, since a key press would otherwise subscribe its caller to the display
    // state.
    state.display().setViewingColumnWidths({{"Data", {{2, 9.0}}}});
    EXPECT_EQ(viewTold, 1);
    EXPECT_EQ(keyTold, 0);
}

} // namespace

namespace {

/// Sheets "Data", "Sheet2", a hidden "Secret" and "Foreign" without a cell grid.
zedaridev::Workbook goToWorkbook() {
    zedaridev::Sheet secret("Secret");
    secret.state = zedaridev::SheetState::hidden;
    zedaridev::Sheet foreign("Foreign");
    // Setting the foreign sheet is what makes this sheet count as having no cell grid; its name
    // plays no part.
    foreign.preserved.write().foreignSheet = zedaridev::ForeignSheet();
    return zedaridev::Workbook({zedaridev::Sheet("Data"), zedaridev::Sheet("Sheet2"),
                                std::move(secret), std::move(foreign)});
}

TEST(EditorNavigation, GoesToACell) {
    const auto workbook = goToWorkbook();
    // Accepted text may have surrounding white space, lower case letters, dollar signs and a sheet
    // name, quoted or not, in any case. XFD is column 16384 and 1048576 the last row, so two of
    // the ranges touch the sheet's limits.
    const struct {
        const char *text;
        std::int64_t sheet;
        CellRange selection;
    } accepted[] = {
        {" b4 \n", 0, CellRange(4, 2, 4, 2)},
        {"A1:XFD1", 0, CellRange(1, 1, 1, 16384)},
        {"$C$3:D1048576", 0, CellRange(3, 3, 1048576, 4)},
        {"sheet2!A1", 1, CellRange(1, 1, 1, 1)},
        {"'SHEET2'!B2:C3", 1, CellRange(2, 2, 3, 3)},
    };
    for (const auto &testCase : accepted) {
        SCOPED_TRACE(testCase.text);
        EditorState state;
        select(state, CellRef(7, 7), false);
        // A vertical scroll offset of 90 reveals whether the view was reset: it must survive a
        // jump within the sheet and become 0 on a change of sheet.
        state.viewportState().setOrigin({state.viewportState().viewport().x, 90});
        goToCell(state, testCase.text, workbook);
        EXPECT_EQ(state.sheetSelection().sheetIndex().get(), testCase.sheet);
        EXPECT_EQ(state.sheetSelection().selection(), testCase.selection);
        EXPECT_EQ(state.sheetSelection().anchor().get(),
                  CellRef(testCase.selection.minRow, testCase.selection.minColumn));
        EXPECT_EQ(state.viewportState().viewport().y, testCase.sheet == 0 ? 90 : 0);
        if (testCase.sheet != 0) {
            // The sheet that was left keeps its own position, stored under its index 0, so the
            // focus G7 is not lost by the jump.
            EXPECT_EQ(state.sheetSelection().sheetPositions().at(0).focus, CellRef(7, 7));
        }
    }

    const std::string address = "Enter an Excel cell or range, such as B4 or A1:D10.";
    // The refused addresses include one column past the limit (XFE is 16385), one row past it, row
    // 0, a range without columns, a reversed range and empty text. A good address is also refused
    // when the current sheet index, here 9, names no sheet.
    const struct {
        const char *text;
        std::int64_t shown;
        // An empty sentence stands for a SheetError, whose wording is not compared. The other
        // cases must match the text exactly, whichever of the two described error types carries
        // it.
        std::string sentence;
    } refused[] = {
        {"A1:XFE1", 0, address},
        {"A0", 0, address},
        {"1:3", 0, address},
        {"B2:A1", 0, address},
        {"A1048577", 0, address},
        {"", 0, address},
        {"A1", 9, address},
        {"Secret!A1", 0, "Hidden worksheets cannot be selected with Go to Cell."},
        {"foreign!A1", 0, "The requested sheet has no cell grid."},
        {"Nowhere!A1", 0, ""},
    };
    for (const auto &testCase : refused) {
        SCOPED_TRACE(testCase.text);
        EditorState state;
        // The index is set first because select works on the current sheet.
        state.sheetSelection().setSheetIndex(testCase.shown);
        select(state, CellRef(7, 7), false);
        try {
            goToCell(state, testCase.text, workbook);
            // Reached only if nothing was thrown. It records the failure without leaving the test,
            // so the checks on the state still run.
            ADD_FAILURE() << "accepted";
        } catch (const tavelle::EditorError &error) {
            EXPECT_EQ(error.description(), testCase.sentence);
        } catch (const excelengine::ExcelError &error) {
            EXPECT_EQ(error.description(), testCase.sentence);
        } catch (const zedaridev::SheetError &) {
            EXPECT_EQ(testCase.sentence, "");
        }
        // A refusal must come before any change to the state: the sheet index and the selection
        // are those set up above.
        EXPECT_EQ(state.sheetSelection().sheetIndex().get(), testCase.shown);
        EXPECT_EQ(state.sheetSelection().selection(), CellRange(7, 7, 7, 7));
    }
}

TEST(EditorNavigation, GoToCellLeavesFlagFocusForAnUnflaggedCell) {
    const auto workbook = goToWorkbook();
    EditorState state;
    state.display().setFocusFlags(true);
    state.display().setRowFlags({{"Data", {2, 4}}});
    // Row 4 is flagged, so the flag focus stays on and the display revision does not move. No
    // column is flagged, and column C is accepted regardless.
    goToCell(state, "C4", workbook);
    EXPECT_TRUE(state.display().focusFlags().get());
    EXPECT_EQ(state.display().displayRevision().get(), 0);
    // Row 3 is not flagged, so the flag focus is switched off to let the cell be reached, and the
    // display revision rises by exactly one.
    goToCell(state, "C3", workbook);
    EXPECT_FALSE(state.display().focusFlags().get());
    EXPECT_EQ(state.display().displayRevision().get(), 1);
}

} // namespace

namespace {

TEST(EditorNavigation, SelectsFromHeaders) {
    const std::int64_t rows = 1048576, columns = 16384;
    EditorState state;
    select(state, CellRef(5, 5), false);
    // The third argument chooses columns over rows and the fourth extends from the earlier header.
    // Clicking 3 and extending to 6 selects columns 3 to 6, with the focus still in row 5.
    selectHeader(state, 3, true, false);
    selectHeader(state, 6, true, true);
    EXPECT_EQ(state.sheetSelection().selection(), CellRange(1, 3, rows, 6));
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(5, 6));
    // Extension is measured from the first header clicked, not from the last range: going from 3
    // to 1 gives columns 1 to 3 and drops 4 to 6.
    selectHeader(state, 1, true, true);
    EXPECT_EQ(state.sheetSelection().selection(), CellRange(1, 1, rows, 3));

    // A plain row click starts a new selection in place of the columns. Extending upwards from 4
    // to 2 gives rows 2 to 4, with the lower number first whatever the direction.
    selectHeader(state, 4, false, false);
    selectHeader(state, 2, false, true);
    EXPECT_EQ(state.sheetSelection().selection(), CellRange(2, 1, 4, columns));
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(2, 1));

    // A column Shift-click during a row selection starts at the clicked column.
    selectHeader(state, 8, true, true);
    EXPECT_EQ(state.sheetSelection().selection(), CellRange(1, 8, rows, 8));

    // A cell click replaces the header selection.
    select(state, CellRef(3, 3), false);
    EXPECT_EQ(state.sheetSelection().selection(), CellRange(3, 3, 3, 3));
}

TEST(EditorNavigation, SelectsTheDataRegion) {
    zedaridev::Sheet sheet("Data");
    // A block B2:D4 with a tail E4:E6, a diagonal neighbour F7 left out, and a table G10:H12
    // holding one value.
    for (std::int64_t row = 2; row <= 4; ++row)
        for (std::int64_t column = 2; column <= 4; ++column)
            sheet.setValue(zedaridev::CellValue::integer(row * column), row, column);
    for (std::int64_t row = 4; row <= 6; ++row)
        sheet.setValue(zedaridev::CellValue::text("x"), row, 5);
    sheet.setValue(zedaridev::CellValue::text("corner"), 7, 6);
    sheet.setValue(zedaridev::CellValue::text("Head"), 10, 7);
    // A table counts as a region by its range, not its values: H12 is empty, yet it selects all of
    // G10:H12.
    ASSERT_TRUE(sheet.addStructuredTable("Sales", CellRange(10, 7, 12, 8), std::nullopt));
    const zedaridev::Workbook workbook({std::move(sheet)});

    // The region is the rectangle around values joined side by side: D4 touches E4, so block and
    // tail together give B2:E6. F7 meets E6 only at a corner and stands alone. D5 is empty and
    // lies inside that rectangle, but starting from it selects just D5.
    const struct {
        CellRef focus;
        CellRange expected;
    } cases[] = {
        {CellRef(3, 3), CellRange(2, 2, 6, 5)}, {CellRef(6, 5), CellRange(2, 2, 6, 5)},
        {CellRef(7, 6), CellRange(7, 6, 7, 6)}, {CellRef(12, 8), CellRange(10, 7, 12, 8)},
        {CellRef(5, 4), CellRange(5, 4, 5, 4)},
    };
    for (const auto &testCase : cases) {
        EditorState state;
        select(state, testCase.focus, false);
        selectDataRegion(state, workbook);
        EXPECT_EQ(state.sheetSelection().selection(), testCase.expected);
    }
}

TEST(EditorNavigation, MovesHomeAndEnd) {
    zedaridev::Sheet sheet("Data");
    // This single value sets the used extent to row 30 and column 12. End on row 5 therefore goes
    // to column 12, although row 5 itself is empty.
    sheet.setValue(zedaridev::CellValue::integer(1), 30, 12);
    const zedaridev::Workbook workbook({std::move(sheet), zedaridev::Sheet("Empty")});
    // With flags on, the outermost flagged lines replace the sheet's limits. Within the row the
    // targets are columns 3 and 9, and row 5 is kept although it is unflagged. Over the whole
    // sheet they are (4, 3) and (40, 9), the latter beyond the used extent.
    const struct {
        bool toEnd, wholeSheet, flags;
        CellRef expected;
    } cases[] = {
        {false, false, false, CellRef(5, 1)}, {true, false, false, CellRef(5, 12)},
        {false, true, false, CellRef(1, 1)},  {true, true, false, CellRef(30, 12)},
        {false, false, true, CellRef(5, 3)},  {true, false, true, CellRef(5, 9)},
        {false, true, true, CellRef(4, 3)},   {true, true, true, CellRef(40, 9)},
    };
    for (const auto &testCase : cases) {
        EditorState state;
        select(state, CellRef(5, 5), false);
        state.display().setFocusFlags(testCase.flags);
        // Flags are set in every case but have an effect only when the flag focus is on, so the
        // first four cases also show that they are ignored otherwise.
        state.display().setRowFlags({{"Data", {4, 40}}});
        state.display().setColumnFlags({{"Data", {3, 9}}});
        moveFocusWithinFlags(state, testCase.toEnd, testCase.wholeSheet, true, workbook);
        EXPECT_EQ(state.sheetSelection().focus().get(), testCase.expected);
        // The fourth argument extends, so the anchor stays at the start cell while the focus
        // moves.
        EXPECT_EQ(state.sheetSelection().anchor().get(), CellRef(5, 5));
    }
    // A sheet without values has no used extent, and End over the whole sheet then falls back to
    // the first cell.
    EditorState empty;
    empty.sheetSelection().setSheetIndex(1);
    select(empty, CellRef(9, 9), false);
    moveFocusWithinFlags(empty, true, true, false, workbook);
    EXPECT_EQ(empty.sheetSelection().focus().get(), CellRef(1, 1));
}

} // namespace
