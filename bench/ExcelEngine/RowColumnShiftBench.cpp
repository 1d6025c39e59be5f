// Measures row and column insertion and deletion on the benchmark workbook (BenchmarkWorkbook.h:
// one sheet of 100,000 rows by 10 columns, 1,000,000 cells, 35 MB of XML). Targets: ten rows
// inserted at row 1, the model read back, in at most 1 s, a menu command the user waits on;
// saving the edited document afterwards in at most 0.5 s; the heap the edited document adds to
// the one it came from within that document's own heap, since undo keeps every earlier
// document; column B deleted in at most 1 s.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>

#include "BenchmarkWorkbook.h"
#include "bench/support/AllocationCounter.h"

namespace {

using excelengine::ExcelDocument;
using zedaridev::CellValue;

// The opened workbook and the heap it holds (its model and kept package).
struct OpenedForShifts {
    ExcelDocument document;
    std::int64_t heapBytes = 0;
};

const OpenedForShifts &openedForShifts() {
    static const OpenedForShifts opened = [] {
        const benchsupport::AllocationCounting counting;
        const std::int64_t before = benchsupport::countedHeapBytes();
        ExcelDocument document =
            ExcelDocument::initFromPackage(excelengine::benchsupport::workbookPackage());
        const std::int64_t heap = benchsupport::countedHeapBytes() - before;
        return OpenedForShifts{std::move(document), heap};
    }();
    return opened;
}

// Each iteration starts from the opened document, as a first structural edit after opening does;
// the worksheet is parsed in the iteration when the shared cache does not hold it yet, which
// only the first iteration pays.
void BM_InsertRowsTop1M(benchmark::State &state) {
    const OpenedForShifts &opened = openedForShifts();
    const benchsupport::AllocationCounting counting;
    std::optional<ExcelDocument> edited;
    std::int64_t addedBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        edited.reset();
        const std::int64_t before = benchsupport::countedHeapBytes();
        state.ResumeTiming();
        edited = opened.document;
        edited->insertRows(0, 1, 10);
        benchmark::DoNotOptimize(edited->workbook());
        state.PauseTiming();
        addedBytes = benchsupport::countedHeapBytes() - before;
        state.ResumeTiming();
    }
    const zedaridev::Sheet &before = opened.document.workbook().sheets[0];
    const zedaridev::Sheet &after = edited->workbook().sheets[0];
    if (after.value(1, 1) || after.value(11, 1) != before.value(1, 1)
        || after.value(100'010, 9) != before.value(100'000, 9))
        state.SkipWithError("the rows did not move down by ten");
    state.counters["document_MB"] = static_cast<double>(opened.heapBytes) / 1e6;
    state.counters["added_MB"] = static_cast<double>(addedBytes) / 1e6;
}
BENCHMARK(BM_InsertRowsTop1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveAfterInsertRows1M(benchmark::State &state) {
    ExcelDocument edited = openedForShifts().document;
    edited.insertRows(0, 1, 10);
    zedaridev::ByteBuffer saved;
    for (auto _ : state) {
        saved = edited.save();
        benchmark::DoNotOptimize(saved.data());
    }
    const ExcelDocument reopened = ExcelDocument::initFromPackage(saved);
    if (reopened.workbook().sheets[0].value(11, 1) != edited.workbook().sheets[0].value(11, 1)
        || reopened.workbook().sheets[0].value(1, 1))
        state.SkipWithError("the saved package lacks the inserted rows");
}
BENCHMARK(BM_SaveAfterInsertRows1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeleteColumn1M(benchmark::State &state) {
    const OpenedForShifts &opened = openedForShifts();
    std::optional<ExcelDocument> edited;
    for (auto _ : state) {
        state.PauseTiming();
        edited.reset();
        state.ResumeTiming();
        edited = opened.document;
        edited->deleteColumns(0, 2, 1);
        benchmark::DoNotOptimize(edited->workbook());
    }
    const zedaridev::Sheet &before = opened.document.workbook().sheets[0];
    const zedaridev::Sheet &after = edited->workbook().sheets[0];
    if (after.value(7, 2) != before.value(7, 3)
        || after.value(100'000, 6) != before.value(100'000, 7) || after.value(100'000, 10))
        state.SkipWithError("column B was not deleted");
}
BENCHMARK(BM_DeleteColumn1M)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
