// Measures A1 address reading (CellRef::parse), the first step of every cell a sheet reader
// sees, over a fixed mix of plain, absolute, lower-case and invalid texts.
#include "ZedarIdev/cells/CellRef.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Inputs {
    std::vector<std::string> texts;
    std::int64_t validCount = 0;
    std::int64_t rowSum = 0; // of the valid texts, to check the parse after the loop
};

/// One million texts: 60% plain (B12), 15% absolute ($B$12 / B$12), 15% lower-case, 10% invalid
/// (row 0, row past the last, four letters, a blank, a digit before the letters).
Inputs makeInputs() {
    std::mt19937_64 random(20261212);
    std::uniform_int_distribution<std::int64_t> rowDistribution(1, zedaridev::CellRef::rowLimit);
    std::uniform_int_distribution<std::int64_t> columnDistribution(1,
                                                                   zedaridev::CellRef::columnLimit);
    std::uniform_int_distribution<int> kindDistribution(0, 99);
    Inputs inputs;
    inputs.texts.reserve(1'000'000);
    for (int i = 0; i < 1'000'000; ++i) {
        const std::int64_t row = rowDistribution(random);
        const std::string letters = zedaridev::CellRef::columnLetters(columnDistribution(random));
        const std::string digits = std::to_string(row);
        const int kind = kindDistribution(random);
        std::string text;
        bool valid = true;
        if (kind < 60) {
            text = letters + digits;
        } else if (kind < 68) {
            text = "$" + letters + "$" + digits;
        } else if (kind < 75) {
            text = letters + "$" + digits;
        } else if (kind < 90) {
            text = letters + digits;
            for (char &c : text)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
        } else {
            valid = false;
            switch (kind % 5) {
            case 0:
                text = letters + "0";
                break;
            case 1:
                text = letters + "1048577";
                break;
            case 2:
                text = "ABCD" + digits;
                break;
            case 3:
                text = letters + " " + digits;
                break;
            default:
                text = digits + letters;
                break;
            }
        }
        if (valid) {
            ++inputs.validCount;
            inputs.rowSum += row;
        }
        inputs.texts.push_back(std::move(text));
    }
    return inputs;
}

void BM_CellRefParse(benchmark::State &state) {
    static const Inputs inputs = makeInputs();
    std::int64_t validCount = 0, rowSum = 0;
    for (auto _ : state) {
        validCount = 0;
        rowSum = 0;
        for (const std::string &text : inputs.texts) {
            const auto cell = zedaridev::CellRef::parse(text);
            benchmark::DoNotOptimize(cell);
            if (cell) {
                ++validCount;
                rowSum += cell->row;
            }
        }
    }
    if (validCount != inputs.validCount || rowSum != inputs.rowSum)
        state.SkipWithError("CellRef::parse accepted or read the wrong texts");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.texts.size()));
}
BENCHMARK(BM_CellRefParse)->Unit(benchmark::kMillisecond);

} // namespace
