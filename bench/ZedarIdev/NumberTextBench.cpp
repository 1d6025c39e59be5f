// Measures the shortest round-trip double text used by every writer of numbers.
#include "ZedarIdev/support/NumberText.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Draws 1,000 doubles between -1,000,000 and 1,000,000 from a fixed seed before the timed loop,
// then times writing each as text.
void BM_ShortestDoubleText(benchmark::State &state) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> distribution(-1e6, 1e6);
    std::vector<double> values(1000);
    for (double &value : values)
        value = distribution(random);
    std::size_t totalLength = 0;
    for (auto _ : state) {
        for (double value : values) {
            auto text = zedaridev::shortestDoubleText(value);
            totalLength += text.size();
            benchmark::DoNotOptimize(text);
        }
    }
    // The lengths add up over all passes; this only shows that text came out, not that it reads
    // back as the same double.
    if (totalLength == 0)
        state.SkipWithError("no text was produced");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_ShortestDoubleText);

} // namespace
