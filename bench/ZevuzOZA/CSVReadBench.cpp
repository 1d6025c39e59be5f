// Measures the CSV reader on a generated workload with type inference on and neither encoding
// nor dialect given, so the byte-order-mark test, UTF-8 validation, the "sep=" test and
// delimiter detection all run: BM_CSVRead100MB reads 1,000,000 rows of ten columns (about
// 102 MB; target at most 1.0 s on 8 cores and at most 40 bytes of model per cell),
// BM_CSVRead10MB its first 100,000 rows (target at most 0.12 s). The "/threads:1" variants give
// the one-core times. Each run checks the cell count and a few typed values.
#include "ZedarIdev/sheet/Sheet.h"
#include "ZevuzOZA/CSVCodec.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>

#include "bench/support/AllocationCounter.h"
#include "bench/support/CSVReadWorkload.h"

namespace {

using zedaridev::CellValue;

constexpr int columns = 10;

const std::string &workloadText(std::int64_t rows) {
    static const std::string big = benchsupport::csvWorkload(1'000'000);
    static const std::string small = big.substr(0, [] {
        // The first 100,000 rows and the header: cut after the 100,001st line break.
        std::size_t at = 0;
        for (int line = 0; line < 100'001; ++line)
            at = big.find('\n', at) + 1;
        return at;
    }());
    return rows == 1'000'000 ? big : small;
}

void readWorkload(benchmark::State &state, std::int64_t rows) {
    const std::string &text = workloadText(rows);
    zedaridev::ReadOptions options;
    options.csv.inferTypes = true;
    const zevuzoza::CSVReadPlan plan{static_cast<unsigned>(state.range(0)), 0};
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(text.data()),
                                              text.size());
    std::size_t cells = 0;
    std::optional<zevuzoza::CSVCodec::WorkbookAndWarnings> outcome;
    for (auto _ : state) {
        state.PauseTiming();
        outcome.reset(); // the previous workbook is freed outside the timing
        state.ResumeTiming();
        outcome.emplace(zevuzoza::CSVCodec::readWorkbook(bytes, options, plan));
        const zedaridev::Sheet &sheet = outcome->workbook.sheets[0];
        cells = sheet.primaryTable().storedCellCount();
        benchmark::DoNotOptimize(cells);
        if (sheet.value(2, 1) != CellValue::integer(1)
            || sheet.value(rows + 1, 8) != CellValue::integer(-rows)
            || sheet.value(2, 4)->kind() != CellValue::Kind::date)
            state.SkipWithError("wrong values");
    }
    outcome.reset();
    // What the workbook of one more read holds: the bytes allocated during the read and still
    // live after it (memory freed during the read is subtracted only when it was counted).
    double bytesPerCell = 0;
    {
        const benchsupport::AllocationCounting counting;
        const std::int64_t before = benchsupport::countedHeapBytes();
        outcome.emplace(zevuzoza::CSVCodec::readWorkbook(bytes, options, plan));
        bytesPerCell = static_cast<double>(benchsupport::countedHeapBytes() - before);
    }
    if (cells != static_cast<std::size_t>((rows + 1) * columns))
        state.SkipWithError("wrong cell count");
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["modelBytesPerCell"] = bytesPerCell / static_cast<double>(cells);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_CSVRead100MB(benchmark::State &state) {
    readWorkload(state, 1'000'000);
}
void BM_CSVRead10MB(benchmark::State &state) {
    readWorkload(state, 100'000);
}

BENCHMARK(BM_CSVRead100MB)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CSVRead10MB)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
