// Measures lookups from a cold session on one core:
// - BM_XLookupExact: 100,000 cells of =XLOOKUP(A{r},B:B,C:C) over 100,000 rows of distinct keys.
//   Target: at most 0.1 s (a scan per lookup would compare 5 * 10^9 times).
// - BM_RecalcPeerWorkload: a recalculation workload other spreadsheet programs are timed on
//   (bench/support/RecalcWorkload.h); all 100,000 formulas asked once.
//   Target: at most 0.07 s.
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/support/RecalcWorkload.h"

namespace {

using zedaridev::CellValue;

zedaridev::CellValue formula(const std::string &text) {
    return CellValue::formula(text, zedaridev::SheetFormat::xlsx);
}

constexpr std::int64_t xlookupRows = 100'000;

// B holds the keys r * 7 mod 100,003 (all distinct), C the numbers r, A the key of row
// (r * 13 mod 100,000) + 1 and D the lookup; so D{r} is that row's number.
const zedaridev::Workbook &xlookupWorkbook() {
    static const zedaridev::Workbook workbook = [] {
        zedaridev::Sheet sheet("Data");
        const auto key = [](std::int64_t r) { return r * 7 % 100'003; };
        for (std::int64_t r = 1; r <= xlookupRows; ++r) {
            sheet.setValue(CellValue::integer(key(r * 13 % xlookupRows + 1)), r, 1);
            sheet.setValue(CellValue::integer(key(r)), r, 2);
            sheet.setValue(CellValue::integer(r), r, 3);
            const std::string row = std::to_string(r);
            sheet.setValue(formula("=XLOOKUP(A" + row + ",B:B,C:C)"), r, 4);
        }
        return zedaridev::Workbook({std::move(sheet)});
    }();
    return workbook;
}

void BM_XLookupExact(benchmark::State &state) {
    const zedaridev::Workbook &workbook = xlookupWorkbook();
    std::int64_t total = 0;
    for (auto _ : state) {
        excelengine::FormulaEvaluator::Session session(workbook);
        total = 0;
        for (std::int64_t r = 1; r <= xlookupRows; ++r) {
            const auto value = session.value(r, 4, 0);
            total += value && value->decimalValue() ? value->decimalValue()->toDouble() : 0;
        }
        benchmark::DoNotOptimize(total);
    }
    // Every row of C is found once.
    if (total != xlookupRows * (xlookupRows + 1) / 2)
        state.SkipWithError("the lookups are wrong");
    state.SetItemsProcessed(state.iterations() * xlookupRows);
}
BENCHMARK(BM_XLookupExact)->Unit(benchmark::kMillisecond);

constexpr std::int64_t peerRows = ::benchsupport::recalcRows;

const zedaridev::Workbook &peerWorkbook() {
    static const zedaridev::Workbook workbook = ::benchsupport::recalcWorkbook();
    return workbook;
}

void BM_RecalcPeerWorkload(benchmark::State &state) {
    const zedaridev::Workbook &workbook = peerWorkbook();
    double sumD = 0, sumE = 0;
    std::int64_t his = 0, texts = 0;
    for (auto _ : state) {
        excelengine::FormulaEvaluator::Session session(workbook);
        sumD = sumE = 0;
        his = texts = 0;
        for (std::int64_t r = 1; r <= peerRows; ++r) {
            const auto d = session.value(r, 4, 0);
            const auto e = session.value(r, 5, 0);
            const auto f = session.value(r, 6, 0);
            const auto g = session.value(r, 7, 0);
            sumD += d && d->decimalValue() ? d->decimalValue()->toDouble() : 0;
            sumE += e && e->decimalValue() ? e->decimalValue()->toDouble() : 0;
            his += f && f->kind() == CellValue::Kind::text && f->textView() == "hi" ? 1 : 0;
            texts += g && g->kind() == CellValue::Kind::text ? 1 : 0;
        }
        benchmark::DoNotOptimize(sumD);
    }
    if (sumD != 136'829'445 || sumE != 12'512'500 || his != 24'996 || texts != peerRows)
        state.SkipWithError("the workload's results are wrong");
    state.SetItemsProcessed(state.iterations() * peerRows * 4);
}
BENCHMARK(BM_RecalcPeerWorkload)->Unit(benchmark::kMillisecond);

} // namespace
