// Measures number rendering without the display cache: General and "#,##0.00" must each render
// 2,000,000 values per second or more (items_per_second).
#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <string_view>
#include <vector>

namespace {

// The benchmark's argument is an index into this array, so a further code also needs its own `Arg`
// at the registration.
constexpr std::array<std::string_view, 2> codes = {"General", "#,##0.00"};

// Cached cell values as a sheet holds them: doubles' shortest texts over many magnitudes.
std::vector<zedaridev::Decimal> sampleValues() {
    // The fixed seed gives both format codes the same 1,000 values, so their rates can be
    // compared.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-6, 12);
    std::vector<zedaridev::Decimal> values;
    values.reserve(1000);
    while (values.size() < 1000) {
        // The factor runs from 10^-6 to 10^12 and the mantissa may be negative, so small
        // fractions, large numbers and both signs occur.
        const double x = mantissa(random) * std::pow(10.0, exponent(random));
        values.push_back(*zedaridev::Decimal::fromDouble(x));
    }
    return values;
}

void BM_FormatNumber(benchmark::State &state) {
    const std::string_view code = codes[static_cast<std::size_t>(state.range(0))];
    const std::vector<zedaridev::Decimal> values = sampleValues();
    std::size_t totalLength = 0;
    for (auto _ : state) {
        for (const zedaridev::Decimal &value : values) {
            std::string text = excelengine::ExcelFormulaTextFormatter::formatNumber(value, code);
            totalLength += text.size();
            benchmark::DoNotOptimize(text);
        }
    }
    // This rendering happens after the loop and is not timed. General gives -1234567, and the
    // grouped code gives -1,234,567.00.
    const std::string check =
        excelengine::ExcelFormulaTextFormatter::formatNumber(zedaridev::Decimal(-1234567), code);
    if (totalLength == 0 || (check != "-1234567" && check != "-1,234,567.00"))
        state.SkipWithError("the rendering is wrong");
    state.SetLabel(std::string(code));
    // One item is one rendered value. An iteration renders 1,000, so 2,000,000 per second means at
    // most 0.5 ms per iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_FormatNumber)->Arg(0)->Arg(1);

} // namespace
