// Measures reading the rows of the cells benchmark workbook (one sheet, 100,000 rows by 10
// columns, 1,000,000 cells of integers, decimals, shared strings, dates and 10,000 formulas)
// from its deflated package in memory, without building a workbook: opening the streaming
// reader (shared strings and styles) and walking every row, pushed (BM_StreamingReadPush,
// target: at most 0.35 s) or pulled (BM_StreamingReadPull, target: at most 0.4 s). Each reports
// cells per second and fails unless every cell and formula arrived.
#include "DovevADAZ/streaming/XLSXStreamingReader.h"
#include "ZedarIdev/streaming/StreamedRow.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <optional>

#include "bench/support/WorksheetCellsPackage.h"

namespace {

struct Counts {
    std::size_t cells = 0;
    std::size_t formulas = 0;

    void add(const zedaridev::StreamedRow &row) {
        cells += row.cells.size();
        for (const zedaridev::StreamedCell &cell : row.cells)
            if (cell.value && cell.value->formulaExpression())
                ++formulas;
    }
};

void report(benchmark::State &state, const Counts &counts) {
    if (counts.cells != 1'000'000 || counts.formulas != 10'000)
        state.SkipWithError("the walk did not give 1,000,000 cells and 10,000 formulas");
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(counts.cells)
                                                       * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void BM_StreamingReadPush(benchmark::State &state) {
    const zedaridev::ByteBuffer &bytes = benchsupport::worksheetCellsPackage();
    Counts counts;
    for (auto _ : state) {
        counts = {};
        const auto reader = dovevadaz::XLSXStreamingReader::openData(bytes, {});
        reader->forEachRow(reader->sheetNames()[0], 0, {},
                           [&](const zedaridev::StreamedRow &row) { counts.add(row); });
    }
    report(state, counts);
}
BENCHMARK(BM_StreamingReadPush)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamingReadPull(benchmark::State &state) {
    const zedaridev::ByteBuffer &bytes = benchsupport::worksheetCellsPackage();
    Counts counts;
    for (auto _ : state) {
        counts = {};
        const auto reader = dovevadaz::XLSXStreamingReader::openData(bytes, {});
        const auto walk = reader->rowWalk(reader->sheetNames()[0], 0, {});
        while (const std::optional<zedaridev::StreamedRow> row = walk->next())
            counts.add(*row);
    }
    report(state, counts);
}
BENCHMARK(BM_StreamingReadPull)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
