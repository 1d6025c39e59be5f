// Measures the sheet-level read paths. BM_ReadWorkbook10Sheets reads a workbook of ten sheets,
// each 10,000 rows by 10 columns in the layout of the cell-reading benchmark (1,000,000 cells
// in all, about 35 MB of sheet XML), from its deflated package with ReadOptions.concurrency 1
// and 2 (target: 2 workers at least 1.6 times as fast as 1). CPU time of the calling thread
// hides the workers, so the wall time is what compares. BM_InspectCountCells inspects the
// one-sheet cells workbook (100,000 rows, 1,000,000 cells) with cell counting (target: at
// most 0.1 s).
#include "DovevADAZ/XLSXCodec.h"
#include "ZedarIdev/codec/ReadOptions.h"
#include "ZedarIdev/codec/ReadResult.h"
#include "ZedarIdev/codec/WorkbookSummary.h"

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/support/WorksheetCellsPackage.h"

namespace {

void BM_ReadWorkbook10Sheets(benchmark::State &state) {
    const zedaridev::ByteBuffer &bytes = benchsupport::tenSheetsPackage();
    zedaridev::ReadOptions options;
    options.concurrency = state.range(0);
    std::size_t cells = 0;
    for (auto _ : state) {
        zedaridev::ReadResult result = dovevadaz::XLSXCodec::read(bytes, options);
        cells = 0;
        for (const zedaridev::Sheet &sheet : result.workbook.sheets)
            cells += sheet.primaryTable().storedCellCount();
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        {
            // The workbook is freed outside the measured read.
            zedaridev::ReadResult dropped = std::move(result);
        }
        state.ResumeTiming();
    }
    if (cells != 1'000'000)
        state.SkipWithError("the read did not give 1,000,000 cells");
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadWorkbook10Sheets)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InspectCountCells(benchmark::State &state) {
    const zedaridev::ByteBuffer &bytes = benchsupport::worksheetCellsPackage();
    zedaridev::InspectOptions options;
    options.countsCells = true;
    std::int64_t cells = 0;
    std::int64_t rows = 0;
    for (auto _ : state) {
        const zedaridev::WorkbookSummary summary = dovevadaz::XLSXCodec::inspect(bytes, options);
        cells = summary.sheets.at(0).countedCellCount.value_or(-1);
        rows = summary.sheets.at(0).rowCount.value_or(-1);
        benchmark::DoNotOptimize(summary);
    }
    if (cells != 1'000'000 || rows != 100'000)
        state.SkipWithError("the inspection did not count 1,000,000 cells in 100,000 rows");
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InspectCountCells)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
