// The whole-workbook save of the cells benchmark layout built in memory: one sheet of 100,000
// rows of ten columns (1M cells), and ten such sheets (10M cells). Records the package size and
// the peak memory of a save above the model, against its budget: the package plus 32 MiB for one
// sheet, plus 64 MiB for ten.
#include "DovevADAZ/writer/WorkbookWriter.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include "bench/support/PeakResident.h"
#include "bench/support/WorksheetCellsModel.h"

namespace {

// One untimed save; its peak resident set above the resident set before it, in bytes, or -1 when
// the peak cannot be reset. Freed heap goes back to the system first, so that the save cannot
// hide its working set in pages that building the model left free.
long long savePeakAboveModel(const zedaridev::Workbook &workbook) {
    malloc_trim(0);
    const long long startKiB = benchsupport::residentKiB();
    if (!benchsupport::resetPeakResident() || startKiB < 0)
        return -1;
    {
        const zedaridev::WriteResult result =
            dovevadaz::WorkbookWriter::write(workbook, zedaridev::WriteOptions(), false);
        benchmark::DoNotOptimize(result.data.data());
    }
    return (benchsupport::peakResidentKiB() - startKiB) * 1024;
}

void writeWorkbook(benchmark::State &state, int sheets, long long budgetAbovePackage) {
    const zedaridev::Workbook workbook = benchsupport::worksheetCellsModel(100'000, sheets);
    const long long peak = savePeakAboveModel(workbook);
    if (peak < 0) {
        state.SkipWithError("the peak resident set cannot be reset");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const zedaridev::WriteResult result =
            dovevadaz::WorkbookWriter::write(workbook, zedaridev::WriteOptions(), false);
        bytes = result.data.size();
        benchmark::DoNotOptimize(bytes);
    }
    const auto mebibytes = [](double value) {
        return benchmark::Counter(value, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    };
    state.counters["packageBytes"] = mebibytes(static_cast<double>(bytes));
    state.counters["peakAboveModel"] = mebibytes(static_cast<double>(peak));
    state.counters["peakBudget"] =
        mebibytes(static_cast<double>(bytes) + static_cast<double>(budgetAbovePackage));
}

constexpr long long mebibyte = 1024 * 1024;

void BM_WriteWorkbook1M(benchmark::State &state) {
    writeWorkbook(state, 1, 32 * mebibyte);
}
void BM_WriteWorkbook10M(benchmark::State &state) {
    writeWorkbook(state, 10, 64 * mebibyte);
}

} // namespace

BENCHMARK(BM_WriteWorkbook1M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteWorkbook10M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
