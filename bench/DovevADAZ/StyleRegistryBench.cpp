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

constexpr std::size_t styledCellCount = 1'000'000;

constexpr std::size_t styleCount = 100;

// `objects` style objects over 100 distinct styles (object k has style k mod 100), and the cells
// in sheet order: row by row across 100 columns, cell i using object i mod `objects`. With 100
// objects each column has its own object, so consecutive cells never share one and every
// lookup goes past the previous-cell shortcut; with a million objects every lookup misses the
// cache and hashes the style.
std::vector<RcPtr<const SharedStyle>> makeCells(std::size_t objects) {
    std::vector<RcPtr<const SharedStyle>> styles;
    for (std::size_t i = 0; i < objects; ++i) {
        CellStyle style;
        style.alignment.indent = static_cast<std::int64_t>(i % styleCount) + 1;
        styles.push_back(SharedStyle::make(style));
    }
    if (objects == styledCellCount)
        return styles;
    std::vector<RcPtr<const SharedStyle>> cells;
    cells.reserve(styledCellCount);
    for (std::size_t i = 0; i < styledCellCount; ++i)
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
    // Style k gets index k + 1 (0 is the default); cell i has style i mod 100.
    std::int64_t expected = 0;
    for (std::size_t i = 0; i < styledCellCount; ++i)
        expected += static_cast<std::int64_t>(i % styleCount) + 1;
    if (sum != expected)
        state.SkipWithError("cells received wrong indexes");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(styledCellCount));
}
// 100 objects shared by a million cells; one object per cell (every lookup a miss).
BENCHMARK(BM_SharedXfID)->Arg(100)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace
