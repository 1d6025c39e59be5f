// Measures the function library on large inputs, each through a new session per iteration:
// - BM_SumWholeColumn: SUM(A:A) over 1,000,000 stored numbers (integers and decimals alternating).
//   Target: at most 20 ms on one core.
// - BM_TextFunctions: 100,000 cells of =CONCATENATE(UPPER(LEFT(Cn,3)),"-",LEN(Cn)) asked once
//   each. Target: at most 30 ms on one core.
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

using zedaridev::CellValue;
using zedaridev::Decimal;

constexpr std::int64_t sumRows = 1'000'000;
constexpr std::int64_t textRows = 100'000;

// Odd rows hold the integer r, even rows the decimal r + 0.25, so the sum is exactly
// sumRows * (sumRows + 1) / 2 + 0.25 * sumRows / 2.
const zedaridev::Workbook &sumWorkbook() {
    static const zedaridev::Workbook workbook = [] {
        zedaridev::Sheet sheet("Data");
        const Decimal quarter = *Decimal::parse("0.25");
        for (std::int64_t r = 1; r <= sumRows; ++r) {
            if (r % 2 == 1)
                sheet.setValue(CellValue::integer(r), r, 1);
            else
                sheet.setValue(CellValue::number(Decimal(r) + quarter), r, 1);
        }
        return zedaridev::Workbook({std::move(sheet)});
    }();
    return workbook;
}

void BM_SumWholeColumn(benchmark::State &state) {
    const zedaridev::Workbook &workbook = sumWorkbook();
    const zedaridev::FormulaExpr sum =
        zedaridev::FormulaParser::parse("SUM(A:A)", zedaridev::SheetFormat::xlsx);
    std::optional<CellValue> result;
    for (auto _ : state) {
        excelengine::FormulaEvaluator::Session session(workbook);
        benchmark::DoNotOptimize(result = session.evaluate(sum, 0));
    }
    const Decimal expected =
        Decimal(sumRows * (sumRows + 1) / 2) + *Decimal::parse("0.25") * Decimal(sumRows / 2);
    if (!result || result->decimalValue() != expected)
        state.SkipWithError("the sum is wrong");
    state.SetItemsProcessed(state.iterations() * sumRows);
}
BENCHMARK(BM_SumWholeColumn)->Unit(benchmark::kMillisecond);

const zedaridev::Workbook &textWorkbook() {
    static const zedaridev::Workbook workbook = [] {
        std::mt19937 random(11);
        zedaridev::Sheet sheet("Data");
        for (std::int64_t r = 1; r <= textRows; ++r) {
            std::string text;
            const auto length = 3 + random() % 12;
            for (std::uint32_t i = 0; i < length; ++i)
                text += static_cast<char>('a' + random() % 26);
            sheet.setValue(CellValue::text(std::move(text)), r, 3);
            const std::string row = std::to_string(r);
            sheet.setValue(CellValue::formula("=CONCATENATE(UPPER(LEFT(C" + row + ",3)),\"-\",LEN(C"
                                                  + row + "))",
                                              zedaridev::SheetFormat::xlsx),
                           r, 4);
        }
        return zedaridev::Workbook({std::move(sheet)});
    }();
    return workbook;
}

void BM_TextFunctions(benchmark::State &state) {
    const zedaridev::Workbook &workbook = textWorkbook();
    std::optional<CellValue> last;
    for (auto _ : state) {
        excelengine::FormulaEvaluator::Session session(workbook);
        for (std::int64_t r = 1; r <= textRows; ++r)
            benchmark::DoNotOptimize(last = session.value(r, 4, 0));
    }
    // The last row's text, worked out here without the evaluator.
    const std::string source(workbook.sheets[0].value(textRows, 3)->textView());
    std::string expected;
    for (std::size_t i = 0; i < 3; ++i)
        expected += static_cast<char>(source[i] - 'a' + 'A');
    expected += "-" + std::to_string(source.size());
    if (!last || last->textView() != expected)
        state.SkipWithError("the text is wrong");
    state.SetItemsProcessed(state.iterations() * textRows);
}
BENCHMARK(BM_TextFunctions)->Unit(benchmark::kMillisecond);

} // namespace
