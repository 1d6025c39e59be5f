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
    const bool withFormulas = state.range(0) != 0;
    const Sheets original = makeSheets(withFormulas);
    bool flip = false;
    Sheets sheets;
    for (auto _ : state) {
        sheets = original;
        sheets.modify(0, [&](Sheet &sheet) { sheet.name = flip ? "Renamed" : "Other"; });
        flip = !flip;
        benchmark::DoNotOptimize(sheets);
    }
    // The last rename must have renamed the sheet and, with formulas, rewritten them all.
    const std::string expected = flip ? "Other" : "Renamed";
    if (sheets[0].name != expected)
        state.SkipWithError("rename did not happen");
    const Table &referring = sheets[1].primaryTable();
    const Cell *last = referring.storedCell(10'000, 1);
    const bool rewritten =
        last && last->value()->formulaExpression()
        && last->value()->formulaExpression()->referencedSheetNames().contains(expected);
    if (withFormulas != rewritten)
        state.SkipWithError("formulas naming the renamed sheet were not rewritten");
}
BENCHMARK(BM_SheetRename)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
