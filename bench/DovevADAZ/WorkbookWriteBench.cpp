// The whole-workbook save of the cells benchmark layout built in memory: one sheet of 100,000
// rows of ten columns (1M cells), and ten such sheets (10M cells). Records the package size.
#include "DovevADAZ/writer/WorkbookWriter.h"

#include <benchmark/benchmark.h>

#include "bench/support/WorksheetCellsModel.h"

namespace {

void writeWorkbook(benchmark::State &state, int sheets) {
    const zedaridev::Workbook workbook = benchsupport::worksheetCellsModel(100'000, sheets);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const zedaridev::WriteResult result =
            dovevadaz::WorkbookWriter::write(workbook, zedaridev::WriteOptions(), false);
        bytes = result.data.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["packageBytes"] = static_cast<double>(bytes);
}

void BM_WriteWorkbook1M(benchmark::State &state) {
    writeWorkbook(state, 1);
}
void BM_WriteWorkbook10M(benchmark::State &state) {
    writeWorkbook(state, 10);
}

} // namespace

BENCHMARK(BM_WriteWorkbook1M)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteWorkbook10M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
