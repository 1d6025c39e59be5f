#include "Tavelle/EditorState.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

namespace {

using tavelle::EditorState;
using zedaridev::CellRange;
using zedaridev::CellRef;

/// Values in A1:A5, A9 and C2; rows 5 to 7 hidden and every row from 1,048,570 on; merge
/// B2:D3; values in row 20 at columns 2, 3 and 40.
zedaridev::Workbook navigationWorkbook() {
    zedaridev::Sheet sheet("Data");
    for (const std::int64_t row : {1, 2, 3, 4, 5, 9})
        sheet.setValue(zedaridev::CellValue::integer(row), row, 1);
    for (const std::int64_t column : {2, 3, 40})
        sheet.setValue(zedaridev::CellValue::integer(column), 20, column);
    std::map<std::int64_t, zedaridev::RowDimension> rows;
    for (std::int64_t row = 5; row <= 7; ++row)
        rows[row].hidden = true;
    for (std::int64_t row = 1048570; row <= 1048576; ++row)
        rows[row].hidden = true;
    sheet.setRowDimensions(std::move(rows));
    sheet.merge(CellRange(2, 2, 3, 4));
    return zedaridev::Workbook({std::move(sheet)});
}

TEST(EditorNavigation, MovesTheFocus) {
    const auto workbook = navigationWorkbook();
    const struct {
        const char *name;
        CellRef from;
        std::int64_t rows, columns;
        bool edge;
        CellRef expected;
    } cases[] = {
        {"down on the last row", CellRef(1048576, 1), 1, 0, false, CellRef(1048576, 1)},
        {"up on row 1", CellRef(1, 5), -1, 0, false, CellRef(1, 5)},
        {"left on column 1", CellRef(3, 1), 0, -1, false, CellRef(3, 1)},
        {"down over hidden rows 5-7", CellRef(4, 1), 1, 0, false, CellRef(8, 1)},
        {"up over hidden rows 5-7", CellRef(8, 1), -1, 0, false, CellRef(4, 1)},
        {"down with only hidden rows below", CellRef(1048569, 2), 1, 0, false,
         CellRef(1048569, 2)},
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
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EditorState state;
        state.select(testCase.from, false);
        state.moveFocus(testCase.rows, testCase.columns, false, testCase.edge, workbook);
        EXPECT_EQ(state.focus(), testCase.expected);
        EXPECT_EQ(state.anchor(), testCase.expected);
    }
}

TEST(EditorNavigation, MovesOnlyOntoFlaggedLines) {
    const auto workbook = navigationWorkbook();
    EditorState state;
    state.focusFlags.set(true);
    state.rowFlags.set({{"Data", {3, 8}}});
    state.select(CellRef(3, 6), false);
    state.moveFocus(1, 0, true, false, workbook);
    EXPECT_EQ(state.focus(), CellRef(8, 6));
    EXPECT_EQ(state.anchor(), CellRef(3, 6));
    state.moveFocus(1, 0, true, false, workbook);
    EXPECT_EQ(state.focus(), CellRef(8, 6));
    state.moveFocus(-1, 0, false, false, workbook);
    EXPECT_EQ(state.focus(), CellRef(3, 6));
    // Columns are free while only rows are flagged.
    state.moveFocus(0, 1, false, false, workbook);
    EXPECT_EQ(state.focus(), CellRef(3, 7));

    // A zero move and a missing sheet change nothing.
    state.sheetIndex.set(1);
    state.moveFocus(1, 0, false, false, workbook);
    state.sheetIndex.set(0);
    state.moveFocus(0, 0, false, false, workbook);
    EXPECT_EQ(state.focus(), CellRef(3, 7));
}

} // namespace
