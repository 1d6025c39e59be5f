// Measures a running total down one column (A1 is 1, each cell below is the one above plus 1),
// every cell asked through a new session from the bottom up, so that the first query meets the
// whole chain. Targets: BM_RunningTotal1M (1,000,000 rows) at most 0.5 s per iteration,
// BM_RunningTotal100k (100,000 rows) at most 0.05 s: the time is linear in the cells.
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using zedaridev::CellValue;

zedaridev::Workbook runningTotal(std::int64_t rows) {
    zedaridev::Sheet sheet("Totals");
    sheet.setValue(CellValue::integer(1), 1, 1);
    for (std::int64_t r = 2; r <= rows; ++r)
        sheet.setValue(
            CellValue::formula("A" + std::to_string(r - 1) + "+1", zedaridev::SheetFormat::xlsx), r,
            1);
    return zedaridev::Workbook({std::move(sheet)});
}

void runRunningTotal(benchmark::State &state, std::int64_t rows) {
    const zedaridev::Workbook workbook = runningTotal(rows);
    bool right = true;
    for (auto _ : state) {
        excelengine::FormulaEvaluator::Session session(workbook);
        for (std::int64_t r = rows; r >= 1; --r) {
            const auto value = session.value(r, 1, 0);
            if (r == rows || r == 1)
                right = right && value && value->integerValue() == r;
        }
    }
    if (!right)
        state.SkipWithError("the running total is wrong");
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_RunningTotal1M(benchmark::State &state) {
    runRunningTotal(state, 1'000'000);
}
BENCHMARK(BM_RunningTotal1M)->Unit(benchmark::kMillisecond);

void BM_RunningTotal100k(benchmark::State &state) {
    runRunningTotal(state, 100'000);
}
BENCHMARK(BM_RunningTotal100k)->Unit(benchmark::kMillisecond);

} // namespace
