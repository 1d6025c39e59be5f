// Measures hashing and deduplication of cell styles, which style registries and shared styles do
// for every cell format read or written, and the tint computation used when colours resolve.
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/styles/Theme.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using namespace zedaridev;

// `distinct` different styles, each repeated `copies` times, shuffled with a fixed seed.
std::vector<CellStyle> makeStyles(std::size_t distinct, std::size_t copies) {
    std::mt19937_64 random(7);
    std::vector<CellStyle> styles;
    for (std::size_t i = 0; i < distinct; ++i) {
        CellStyle style;
        // Sizes run from 8 to 24 and then repeat.
        style.font.size = 8.0 + static_cast<double>(i % 17);
        style.font.bold = i % 2 == 0;
        // Theme indexes 0 to 11 combine with tints from 0 to 0.4.
        style.font.color = Color::theme(static_cast<std::int64_t>(i % 12), 0.1 * (i % 5));
        if (i % 3 == 0)
            style.fill = Fill::solid(Color::indexed(static_cast<std::int64_t>(i % 64)));
        if (i % 4 == 0)
            style.border = Border::allSides(Side::Style::thin, Color::black());
        style.numberFormat = i % 7 == 0 ? "0.00%" : "#,##0.00";
        // The indent is what makes every style distinct, since the other fields cycle through a
        // few values. Without it the number of distinct styles could fall below `distinct`, and
        // both checks below would fail.
        style.alignment.indent = static_cast<std::int64_t>(i);
        for (std::size_t copy = 0; copy < copies; ++copy)
            styles.push_back(style);
    }
    // Spreads the copies of a style apart, so a lookup seldom repeats the one before it.
    std::shuffle(styles.begin(), styles.end(), random);
    return styles;
}

void BM_CellStyleHash(benchmark::State &state) {
    const auto styles = makeStyles(static_cast<std::size_t>(state.range(0)), 1);
    const std::hash<CellStyle> hash;
    // Holds hash values and not styles, so two styles with the same hash leave it one short and
    // the check after the loop notices.
    std::unordered_set<std::size_t> hashes;
    for (auto _ : state) {
        // Emptied on each pass, so every pass does the same insertions. Their cost is part of the
        // measured time.
        hashes.clear();
        for (const CellStyle &style : styles)
            hashes.insert(hash(style));
        benchmark::DoNotOptimize(hashes.size());
    }
    if (hashes.size() != styles.size())
        state.SkipWithError("distinct styles share a hash");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(styles.size()));
}
BENCHMARK(BM_CellStyleHash)->Arg(1000);

// A registry numbering each distinct style once, as a writer does for cell formats.
void BM_CellStyleRegistry(benchmark::State &state) {
    const std::size_t distinct = static_cast<std::size_t>(state.range(0));
    // Ten copies of each: for 1,000 distinct styles a pass makes 10,000 lookups, of which 1,000
    // insert and 9,000 find an existing entry.
    const auto styles = makeStyles(distinct, 10);
    std::size_t registered = 0;
    for (auto _ : state) {
        std::unordered_map<CellStyle, std::size_t> registry;
        // The size is read before the insertion, so new styles are numbered 0, 1, 2 and so on. A
        // style already present keeps its first number.
        for (const CellStyle &style : styles)
            registry.try_emplace(style, registry.size());
        registered = registry.size();
        benchmark::DoNotOptimize(registered);
    }
    if (registered != distinct)
        state.SkipWithError("registry size differs from the number of distinct styles");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(styles.size()));
}
BENCHMARK(BM_CellStyleRegistry)->Arg(1000);

void BM_ColorApplyingTint(benchmark::State &state) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> tints(-1.0, 1.0);
    std::vector<double> values(1000);
    // The tints are drawn before the timed loop, so random number generation is not measured.
    for (double &tint : values)
        tint = tints(random);
    std::size_t totalLength = 0;
    for (auto _ : state) {
        for (double tint : values) {
            auto text = colorApplyingTint("FF4472C4", tint);
            totalLength += text.size();
            benchmark::DoNotOptimize(text);
        }
    }
    // The length adds up over all iterations, unlike the counts above, so the expected total does
    // too: 1,000 tints of 8 digits make 8,000 per iteration.
    if (totalLength != static_cast<std::size_t>(state.iterations()) * values.size() * 8)
        state.SkipWithError("a tinted colour is not eight digits");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_ColorApplyingTint);

} // namespace
