// Measures the per-cell style lookup of the XLSX writer: every written cell asks the registry for
// the cell format index of its shared style object.
#include "DovevADAZ/writer/StyleRegistry.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using dovevadaz::StyleRegistry;
using zedaridev::CellStyle;
using zedaridev::RcPtr;
using zedaridev::SharedStyle;

constexpr std::size_t cellCount = 1'000'000;

// `objects` distinct style objects. `cells` of them in sheet order: with 100 objects the cells
// run row by row across 100 columns, each column styled by its own object, so consecutive
// cells never share an object and every lookup goes past the previous-cell shortcut.
std::vector<RcPtr<const SharedStyle>> makeCells(std::size_t objects) {
    std::vector<RcPtr<const SharedStyle>> styles;
    for (std::size_t i = 0; i < objects; ++i) {
        CellStyle style;
        style.alignment.indent = static_cast<std::int64_t>(i % 250);
        style.font.size = 8.0 + static_cast<double>(i / 250);
        styles.push_back(SharedStyle::make(style));
    }
    std::vector<RcPtr<const SharedStyle>> cells;
    cells.reserve(cellCount);
    for (std::size_t i = 0; i < cellCount; ++i)
        cells.push_back(styles[i % objects]);
    return cells;
}

void BM_SharedXfID(benchmark::State &state) {
    const auto objects = static_cast<std::size_t>(state.range(0));
    const auto cells = makeCells(objects);
    std::int64_t sum = 0;
    for (auto _ : state) {
        StyleRegistry registry;
        sum = 0;
        for (const auto &cell : cells)
            sum += registry.sharedXfID(cell);
        benchmark::DoNotOptimize(sum);
    }
    // Each object gets its own index 1..objects; cell i uses object i mod objects.
    std::int64_t expected = 0;
    for (std::size_t i = 0; i < cellCount; ++i)
        expected += static_cast<std::int64_t>(i % objects) + 1;
    if (sum != expected)
        state.SkipWithError("cells received wrong indexes");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cellCount));
}
// 100 objects shared by a million cells; one object per cell (every lookup a miss).
BENCHMARK(BM_SharedXfID)->Arg(100)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace
