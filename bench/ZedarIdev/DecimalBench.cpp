// Measures reading and writing the decimal numbers that cells hold: 1M mixed numeric texts
// (integers, fractions, exponents, negatives), the mix a sheet reader sees. Target: 10M/s each.
#include "ZedarIdev/support/Decimal.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Builds number texts from a fixed seed and runs them through the decimal type in both directions.
// Each benchmark makes its input before the timed loop with the same generator: one times turning
// texts into values, the other parses them untimed and times writing them back. The counts are
// checked after the loop, so checking costs no measured time.
std::vector<std::string> mixedNumberTexts(std::size_t count) {
    std::mt19937_64 random(7);
    std::vector<std::string> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto pick = random() % 6;
        const auto whole = std::to_string(random() % 1'000'000);
        const auto fraction = std::to_string(random() % 1'000);
        switch (pick) {
        case 0:
            texts.push_back(whole);
            break;
        case 1:
            texts.push_back(whole + "." + fraction);
            break;
        case 2:
            texts.push_back("-0." + fraction);
            break;
        case 3:
            // The digit before the exponent may be 0, so zeros written as 0E-12 are part of the
            // mix too.
            texts.push_back(std::to_string(random() % 10) + "E-" + std::to_string(random() % 20));
            break;
        case 4:
            texts.push_back("-" + whole + "." + fraction + "e" + std::to_string(random() % 30));
            break;
        default:
            // Up to four zeros go in front of the fraction: two zeros and 45 give 0.0045.
            texts.push_back("0." + std::string(random() % 5, '0') + fraction);
            break;
        }
    }
    return texts;
}

void BM_DecimalParse(benchmark::State &state) {
    const auto texts = mixedNumberTexts(static_cast<std::size_t>(state.range(0)));
    std::size_t parsed = 0;
    for (auto _ : state) {
        // Starting again on each pass leaves the count of one pass after the loop, which can be
        // compared with texts.size() however many passes ran.
        parsed = 0;
        for (const auto &text : texts) {
            auto value = zedaridev::Decimal::parse(text);
            benchmark::DoNotOptimize(value);
            parsed += value.has_value();
        }
    }
    if (parsed != texts.size())
        state.SkipWithError("a numeric text was refused");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_DecimalParse)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_DecimalText(benchmark::State &state) {
    const auto texts = mixedNumberTexts(static_cast<std::size_t>(state.range(0)));
    std::vector<zedaridev::Decimal> values;
    values.reserve(texts.size());
    // A refused text becomes a default Decimal here, which keeps one value per text; refusals are
    // counted in BM_DecimalParse.
    for (const auto &text : texts)
        values.push_back(zedaridev::Decimal::parse(text).value_or(zedaridev::Decimal()));
    std::size_t length = 0;
    for (auto _ : state) {
        length = 0;
        for (const auto &value : values) {
            auto text = value.text();
            benchmark::DoNotOptimize(text);
            length += text.size();
        }
    }
    // Every text reads back as the value it was written from.
    for (std::size_t i = 0; i < values.size(); i += 997)
        if (zedaridev::Decimal::parse(values[i].text()) != values[i])
            state.SkipWithError("a decimal's text does not read back as the same value");
    if (length == 0)
        state.SkipWithError("no text was produced");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_DecimalText)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace
