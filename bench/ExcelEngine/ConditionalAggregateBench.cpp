// Measures the conditional aggregates, each iteration through a new session on one core:
// - BM_CountIfDuplicates: B2:B100001 hold =COUNTIF($A$2:$A$100001,A{r}) over 100,000 values
//   with many duplicates (numbers and texts), every B cell asked once. Target: at most 0.1 s.
// - BM_CountIfWholeColumn: COUNTIF(A:A,">5") (argument 1) and COUNTIF(A1:A1000,">5")
//   (argument 0) over 1,000 stored values. Target: the whole column within 10% of the range.
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

using zedaridev::CellValue;

constexpr std::int64_t duplicateRows = 100'000;

// Row r (from 2) holds the number r mod 1000 when r is even, else the text "key-(r mod 700)"
// in one of two letter cases, which COUNTIF does not tell apart.
CellValue duplicateValue(std::int64_t r) {
    if (r % 2 == 0)
        return CellValue::integer(r % 1000);
    return CellValue::text((r % 3 == 0 ? "KEY-" : "key-") + std::to_string(r % 700));
}

const zedaridev::Workbook &duplicatesWorkbook() {
    static const zedaridev::Workbook workbook = [] {
        zedaridev::Sheet sheet("Data");
        for (std::int64_t r = 2; r <= duplicateRows + 1; ++r) {
            sheet.setValue(duplicateValue(r), r, 1);
            sheet.setValue(CellValue::formula("=COUNTIF($A$2:$A$100001,A" + std::to_string(r) + ")",
                                              zedaridev::SheetFormat::xlsx),
                           r, 2);
        }
        return zedaridev::Workbook({std::move(sheet)});
    }();
    return workbook;
}

void BM_CountIfDuplicates(benchmark::State &state) {
    const zedaridev::Workbook &workbook = duplicatesWorkbook();
    std::int64_t total = 0;
    for (auto _ : state) {
        excelengine::FormulaEvaluator::Session session(workbook);
        total = 0;
        for (std::int64_t r = 2; r <= duplicateRows + 1; ++r) {
            const auto value = session.value(r, 2, 0);
            total += value && value->decimalValue() ? *value->decimalValue()->toInteger() : -1;
        }
    }
    // Every row counts the rows of its key: the sum of the squares of the key counts.
    std::map<std::string, std::int64_t> counts;
    for (std::int64_t r = 2; r <= duplicateRows + 1; ++r) {
        std::string key = duplicateValue(r).displayText();
        for (char &c : key)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        ++counts[key];
    }
    std::int64_t expected = 0;
    for (const auto &[key, count] : counts)
        expected += count * count;
    if (total != expected)
        state.SkipWithError("the counts are wrong");
    state.SetItemsProcessed(state.iterations() * duplicateRows);
}
BENCHMARK(BM_CountIfDuplicates)->Unit(benchmark::kMillisecond);

void BM_CountIfWholeColumn(benchmark::State &state) {
    static const zedaridev::Workbook workbook = [] {
        zedaridev::Sheet sheet("Data");
        for (std::int64_t r = 1; r <= 1000; ++r)
            sheet.setValue(CellValue::integer(r % 10), r, 1);
        return zedaridev::Workbook({std::move(sheet)});
    }();
    const bool wholeColumn = state.range(0) == 1;
    const zedaridev::FormulaExpr countIf = zedaridev::FormulaParser::parse(
        wholeColumn ? "COUNTIF(A:A,\">5\")" : "COUNTIF(A1:A1000,\">5\")",
        zedaridev::SheetFormat::xlsx);
    state.SetLabel(wholeColumn ? "A:A" : "A1:A1000");
    std::optional<CellValue> result;
    for (auto _ : state) {
        excelengine::FormulaEvaluator::Session session(workbook);
        benchmark::DoNotOptimize(result = session.evaluate(countIf, 0));
    }
    if (!result || result->decimalValue() != zedaridev::Decimal(400))
        state.SkipWithError("the count is wrong");
}
BENCHMARK(BM_CountIfWholeColumn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
