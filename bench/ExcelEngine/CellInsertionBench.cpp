// Measures inserting cells and moving a row on the benchmark workbook (BenchmarkWorkbook.h: one
// sheet of 100,000 rows by 10 columns, 35 MB of XML, a formula in every tenth row), each with
// the model read again from the edited package, as the user waits for either. Targets: B2:B3
// inserted down, which readdresses the 100,000 cells of column B, in at most 1 s; row 5 moved
// down one place (Alt+Shift+Down) in at most 1 s.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include "BenchmarkWorkbook.h"

namespace {

using excelengine::ExcelDocument;

// The workbook with its worksheet tree in the parsed-part cache, as after any earlier edit.
const ExcelDocument &cachedWorkbook() {
    static const ExcelDocument opened = [] {
        ExcelDocument document =
            ExcelDocument::initFromPackage(excelengine::benchsupport::workbookPackage());
        benchmark::DoNotOptimize(excelengine::detail::DocumentInternals::parsedPart(
                                     document, excelengine::benchsupport::worksheetPartName)
                                     .root.childCount());
        return document;
    }();
    return opened;
}

void BM_InsertCellsDown1M(benchmark::State &state) {
    const ExcelDocument &opened = cachedWorkbook();
    ExcelDocument document = opened;
    for (auto _ : state) {
        document = opened;
        document.insertCells(0, zedaridev::CellRange(2, 2, 3, 2), true);
        benchmark::DoNotOptimize(document.workbook());
    }
    const zedaridev::Sheet &before = opened.workbook().sheets[0];
    const zedaridev::Sheet &after = document.workbook().sheets[0];
    if (after.value(100'002, 2) != before.value(100'000, 2)
        || after.value(4, 2) != before.value(2, 2) || after.value(2, 2).has_value()
        || after.value(2, 3) != before.value(2, 3))
        state.SkipWithError("column B did not move down by two rows alone");
}
BENCHMARK(BM_InsertCellsDown1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MoveRow1M(benchmark::State &state) {
    const ExcelDocument &opened = cachedWorkbook();
    ExcelDocument document = opened;
    for (auto _ : state) {
        document = opened;
        document.moveAxis(0, 5, false, 1);
        benchmark::DoNotOptimize(document.workbook());
    }
    const zedaridev::Sheet &before = opened.workbook().sheets[0];
    const zedaridev::Sheet &after = document.workbook().sheets[0];
    if (after.value(6, 1) != before.value(5, 1) || after.value(5, 1) != before.value(6, 1)
        || after.value(7, 1) != before.value(7, 1))
        state.SkipWithError("rows 5 and 6 were not exchanged");
}
BENCHMARK(BM_MoveRow1M)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
