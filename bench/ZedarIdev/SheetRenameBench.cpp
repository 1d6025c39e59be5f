// Measures renaming one of ten sheets of 100,000 cells each: with 10,000 formulas (in the
// renamed sheet's neighbour) that name it, and in the same workbook without any formula,
// where every table is skipped by its formula count.
#include "ZedarIdev/workbook/Sheets.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace zedaridev;

namespace {

Sheets makeSheets(bool withFormulas) {
    std::vector<Sheet> sheets;
    for (int index = 0; index < 10; ++index) {
        Sheet sheet("Data" + std::to_string(index));
        Table &table = sheet.primaryTableForWriting();
        for (std::int64_t row = 1; row <= 10'000; ++row)
            for (std::int64_t column = 1; column <= 10; ++column) {
                const bool formula = withFormulas && index == 1 && column == 1;
                table.insertCell(Cell::withValue(formula ? CellValue::fromInputText(
                                                               "=Data0!B" + std::to_string(row) + "*2")
                                                         : CellValue::integer(row * column)),
                                 row, column);
            }
        sheets.push_back(std::move(sheet));
    }
    return Sheets(std::move(sheets));
}

void BM_SheetRename(benchmark::State &state) {
    const Sheets original = makeSheets(state.range(0) != 0);
    bool flip = false;
    for (auto _ : state) {
        Sheets sheets = original;
        sheets.modify(0, [&](Sheet &sheet) { sheet.name = flip ? "Renamed" : "Other"; });
        flip = !flip;
        benchmark::DoNotOptimize(sheets);
        if (sheets[0].name == "Data0")
            state.SkipWithError("rename did not happen");
    }
}
BENCHMARK(BM_SheetRename)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
