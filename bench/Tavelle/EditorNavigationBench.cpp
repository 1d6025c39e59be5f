#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorNavigation.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <benchmark/benchmark.h>

#include "bench/ExcelEngine/BenchmarkWorkbook.h"

namespace {

using tavelle::EditorState;
using zedaridev::CellRef;

/// The rows of the million-cell workbook's block A1:J100000.
constexpr std::int64_t benchmarkRows = 100'000;

const tavelle::WorkbookFile &navigatedWorkbook() {
    static const tavelle::WorkbookFile file =
        tavelle::WorkbookFile::read(excelengine::benchsupport::workbookPackage(), "cells.xlsx",
                                    tavelle::WorkbookContentType::xlsx);
    return file;
}

struct DataEdgeMove {
    CellRef from;
    std::int64_t rowDelta;
    std::int64_t columnDelta;
    CellRef expected;
};

/// A Ctrl+arrow on the million-cell workbook: down from A1 along the column's run of 100,000
/// values, right from A1 along the row's ten, and down from the column's last value into the
/// empty rows below, which ends on the sheet's last row.
void BM_MoveToDataEdge1M(benchmark::State &state) {
    static const DataEdgeMove moves[] = {
        {CellRef(1, 1), 1, 0, CellRef(benchmarkRows, 1)},
        {CellRef(1, 1), 0, 1, CellRef(1, 10)},
        {CellRef(benchmarkRows, 1), 1, 0, CellRef(CellRef::rowLimit, 1)},
    };
    const DataEdgeMove &move = moves[state.range(0)];
    const zedaridev::Workbook &workbook = navigatedWorkbook().document.workbook();
    EditorState editor;
    // Whatever the first read of the sheet costs is paid before the timing starts.
    moveFocus(editor, move.rowDelta, move.columnDelta, false, true, workbook);
    bool correct = true;
    for (auto _ : state) {
        select(editor, move.from, false);
        moveFocus(editor, move.rowDelta, move.columnDelta, false, true, workbook);
        correct = correct && editor.sheetSelection().focus().get() == move.expected;
    }
    if (!correct)
        state.SkipWithError("the focus ended elsewhere");
}
BENCHMARK(BM_MoveToDataEdge1M)
    ->ArgName("move")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

/// Select Data Region from the middle of a block of 100,000 numbers (1,000 rows by 100
/// columns), which the walk visits whole.
void BM_SelectDataRegion(benchmark::State &state) {
    zedaridev::Sheet sheet("Block");
    for (std::int64_t row = 1; row <= 1000; ++row)
        for (std::int64_t column = 1; column <= 100; ++column)
            sheet.setValue(zedaridev::CellValue::integer(row * column), row + 1, column + 1);
    const zedaridev::Workbook workbook({std::move(sheet)});
    EditorState editor;
    bool correct = true;
    for (auto _ : state) {
        select(editor, CellRef(500, 50), false);
        selectDataRegion(editor, workbook);
        correct = correct && editor.sheetSelection().anchor().get() == CellRef(2, 2)
                  && editor.sheetSelection().focus().get() == CellRef(1001, 101);
    }
    if (!correct)
        state.SkipWithError("the region is not the block");
}
BENCHMARK(BM_SelectDataRegion)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
