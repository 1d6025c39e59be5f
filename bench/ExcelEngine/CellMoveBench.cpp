// Measures cell moves on the benchmark workbook (BenchmarkWorkbook.h: one sheet of 100,000 rows
// by 10 columns, 1,000,000 cells, 35 MB of XML), each with the model read again from the edited
// package, as the user waits for a paste or a menu command. Targets: a 1,000 x 10 block moved
// 5,000 rows down in at most 1 s; rows 5 to 7 moved before row 2 (an insertion, a cell move and
// a deletion) in at most 1.5 s; columns B:C moved before column F on the same sheet given one
// column definition for every column in at most 1.5 s.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "BenchmarkWorkbook.h"
#include "bench/support/WorksheetCellsPackage.h"

namespace {

using excelengine::ExcelDocument;

// Opened once with the worksheet tree in the parsed-part cache, as after any earlier edit.
ExcelDocument openedWithCachedSheet(const zedaridev::ByteBuffer &package) {
    ExcelDocument document = ExcelDocument::initFromPackage(package);
    benchmark::DoNotOptimize(excelengine::detail::DocumentInternals::parsedPart(
                                 document, excelengine::benchsupport::worksheetPartName)
                                 .root.childCount());
    return document;
}

const ExcelDocument &movableWorkbook() {
    static const ExcelDocument opened =
        openedWithCachedSheet(excelengine::benchsupport::workbookPackage());
    return opened;
}

// The same workbook whose sheet gives every column one width through a single `col`.
const ExcelDocument &widthsWorkbook() {
    static const ExcelDocument opened = [] {
        std::vector<std::pair<std::string, std::string>> parts =
            benchsupport::worksheetCellsPackageParts();
        for (auto &[name, text] : parts)
            if (name == benchsupport::worksheetCellsSheetPath)
                text.insert(
                    text.find("<sheetData>"),
                    R"(<cols><col min="1" max="16384" width="12" customWidth="1"/></cols>)");
        return openedWithCachedSheet(benchsupport::packageOf(parts));
    }();
    return opened;
}

void BM_MoveBlock1M(benchmark::State &state) {
    const ExcelDocument &opened = movableWorkbook();
    ExcelDocument document = opened;
    for (auto _ : state) {
        document = opened;
        document.moveCells(0, zedaridev::CellRange(1'001, 1, 2'000, 10), 0, 6'001, 1);
        benchmark::DoNotOptimize(document.workbook());
    }
    const zedaridev::Sheet &before = opened.workbook().sheets[0];
    const zedaridev::Sheet &after = document.workbook().sheets[0];
    if (after.value(6'001, 1) != before.value(1'001, 1) || after.value(1'001, 1).has_value()
        || after.value(7'000, 9) != before.value(2'000, 9)
        || after.value(7'001, 1) != before.value(7'001, 1))
        state.SkipWithError("the block did not land 5,000 rows down");
}
BENCHMARK(BM_MoveBlock1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MoveRowsBefore1M(benchmark::State &state) {
    const ExcelDocument &opened = movableWorkbook();
    ExcelDocument document = opened;
    for (auto _ : state) {
        document = opened;
        document.moveRowsOrColumns(0, 5, 7, false, 2);
        benchmark::DoNotOptimize(document.workbook());
    }
    const zedaridev::Sheet &before = opened.workbook().sheets[0];
    const zedaridev::Sheet &after = document.workbook().sheets[0];
    if (after.value(2, 1) != before.value(5, 1) || after.value(4, 3) != before.value(7, 3)
        || after.value(5, 1) != before.value(2, 1)
        || after.value(100'000, 1) != before.value(100'000, 1))
        state.SkipWithError("rows 5 to 7 did not land at row 2");
}
BENCHMARK(BM_MoveRowsBefore1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MoveColumnsBefore1M(benchmark::State &state) {
    const ExcelDocument &opened = widthsWorkbook();
    ExcelDocument document = opened;
    for (auto _ : state) {
        document = opened;
        document.moveRowsOrColumns(0, 2, 3, true, 6);
        benchmark::DoNotOptimize(document.workbook());
    }
    const zedaridev::Sheet &before = opened.workbook().sheets[0];
    const zedaridev::Sheet &after = document.workbook().sheets[0];
    if (after.value(9, 4) != before.value(9, 2) || after.value(9, 5) != before.value(9, 3)
        || after.value(9, 2) != before.value(9, 4) || after.value(9, 6) != before.value(9, 6))
        state.SkipWithError("columns B:C did not land before column F");
}
BENCHMARK(BM_MoveColumnsBefore1M)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
