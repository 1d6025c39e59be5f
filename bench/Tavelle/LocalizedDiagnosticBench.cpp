// Measures localizedDiagnostic on long texts: the window passes every line of its details list
// through it, and those lines carry file text (formula texts, part names) of any length. Each
// text is 1 MiB and no translation is installed, so the whole table is tried at every level.
//
// BM_LocalizedDiagnostic/0: "formula syntax error at" nested eight levels deep around 1 MiB of
// text full of ": ", which every level scans for its separator.
// BM_LocalizedDiagnostic/1: the start of that template and 1 MiB with no ": " in it: the scan
// runs to the end and no template matches.
// BM_LocalizedDiagnostic/2: the three-part totals-row note with 1 MiB of quotes between its
// first and last pieces and no middle piece.
// Target: at most 50 ms each (a matcher that backtracks takes seconds on these).
#include "Tavelle/document/LocalizedDiagnostic.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::size_t mebibyte = 1 << 20;

std::string benchmarkText(std::int64_t shape) {
    std::string text;
    switch (shape) {
    case 0: {
        std::string payload;
        while (payload.size() < mebibyte)
            payload += "A1: B2 ";
        text = payload;
        for (int level = 0; level < 8; ++level)
            text = "formula syntax error at " + std::to_string(level) + ": " + text;
        break;
    }
    case 1:
        text = "formula syntax error at ";
        while (text.size() < mebibyte)
            text += "1:2 :x ";
        break;
    default:
        text = "table \"";
        while (text.size() < mebibyte)
            text += "\" \"function\" ";
        text += "\" is not one the schema names and was dropped";
        break;
    }
    return text;
}

void BM_LocalizedDiagnostic(benchmark::State &state) {
    const std::string text = benchmarkText(state.range(0));
    (void)tavelle::diagnosticTemplates();
    std::string result;
    for (auto _ : state) {
        result = tavelle::localizedDiagnostic(text);
        benchmark::DoNotOptimize(result.data());
    }
    // Without translations every text comes back as it stands.
    if (result != text)
        state.SkipWithError("the text changed without a translation");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LocalizedDiagnostic)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
