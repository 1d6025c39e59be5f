// Measures a cold calculation session: 175,000 formulas on 25,000 rows (a running total, a
// comparison joined with "&", a decimal division, a defined name, IFS, SWITCH and AND) asked
// once each through a new session. Targets: at most 0.07 s per iteration on one core and at most 64
// bytes of session state per evaluated cell (the "bytes_per_cell" counter).
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

using zedaridev::CellValue;

constexpr std::int64_t rows = 25'000;

const zedaridev::Workbook &sessionWorkbook() {
    static const zedaridev::Workbook workbook = [] {
        std::mt19937 random(7);
        zedaridev::Sheet sheet("Data");
        for (std::int64_t r = 1; r <= rows; ++r) {
            const std::string row = std::to_string(r);
            const std::string above = std::to_string(r - 1);
            sheet.setValue(CellValue::integer(static_cast<std::int64_t>(random() % 1000)), r, 1);
            const auto formula = [](const std::string &text) {
                return CellValue::formula(text, zedaridev::SheetFormat::xlsx);
            };
            sheet.setValue(formula(r == 1 ? "A1" : "B" + above + "+A" + row), r, 2);
            sheet.setValue(formula("(A" + row + ">500)&\"/\"&A" + row), r, 3);
            sheet.setValue(formula("B" + row + "/7"), r, 4);
            sheet.setValue(formula("A" + row + "*Rate"), r, 5);
            sheet.setValue(formula("IFS(A" + row + ">500,\"high\",TRUE,\"low\")"), r, 6);
            sheet.setValue(formula("SWITCH(A" + row + ",1,\"one\",2,\"two\",\"many\")"), r, 7);
            sheet.setValue(formula("AND(A" + row + ">100,B" + row + ">0)"), r, 8);
        }
        zedaridev::Workbook built({std::move(sheet)});
        built.definedNames.write()["Rate"] = "0.175";
        return built;
    }();
    return workbook;
}

void BM_SessionCold(benchmark::State &state) {
    const zedaridev::Workbook &workbook = sessionWorkbook();
    std::size_t bytes = 0;
    std::int64_t evaluated = 0;
    std::optional<CellValue> last;
    for (auto _ : state) {
        excelengine::FormulaEvaluator::Session session(workbook);
        for (std::int64_t r = 1; r <= rows; ++r)
            for (std::int64_t c = 2; c <= 8; ++c)
                benchmark::DoNotOptimize(last = session.value(r, c, 0));
        last = session.value(rows, 2, 0);
        bytes = session.memoryBytes();
        evaluated = session.evaluatedCells();
    }
    // The running total at the bottom is the sum of column A.
    std::int64_t sum = 0;
    for (std::int64_t r = 1; r <= rows; ++r)
        sum += *workbook.sheets[0].value(r, 1)->integerValue();
    if (!last || last->integerValue() != sum)
        state.SkipWithError("the running total is wrong");
    state.counters["bytes_per_cell"] =
        static_cast<double>(bytes) / static_cast<double>(evaluated ? evaluated : 1);
    state.counters["evaluated_cells"] = static_cast<double>(evaluated);
    state.SetItemsProcessed(state.iterations() * rows * 7);
}
BENCHMARK(BM_SessionCold)->Unit(benchmark::kMillisecond);

} // namespace
