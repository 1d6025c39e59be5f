// Measures the save of an edited workbook whose formulas must store fresh results: the
// recalculation workload of bench/support/RecalcWorkload.h (100,000 formulas) with its shared
// input, written with every result stored and opened again.
// - BM_EditSaveFreshResults100k: Lookup!D1, which all 100,000 formulas read, set to 1 and the
//   document saved: every formula is reached and calculated, and those whose result changed
//   are rewritten. Target: at most 2 s.
// - BM_EditSavePlain100k: the reference, a cell no formula reads edited and the document
//   saved.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/RecalcWorkload.h"

namespace {

using excelengine::ExcelDocument;
using zedaridev::CellRef;
using zedaridev::CellValue;

// The workload as a package whose formulas store their results.
const ExcelDocument &recalcDocument() {
    static const ExcelDocument document = [] {
        zedaridev::Workbook workbook = ::benchsupport::recalcWorkbook(true);
        excelengine::FormulaEvaluator::Session session(workbook);
        for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
            std::vector<std::pair<CellRef, CellValue>> results;
            workbook.sheets[s].primaryTable().forEachStoredFormula(
                [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
                    const auto value = session.value(row, column, static_cast<std::int64_t>(s));
                    results.emplace_back(
                        CellRef(row, column),
                        CellValue::formula(*cell.value()->formulaExpression(), value));
                });
            workbook.modifySheet(s, [&](zedaridev::Sheet &sheet) {
                for (const auto &[at, value] : results)
                    sheet.setValue(value, at.row, at.column);
            });
        }
        return ExcelDocument::initFromPackage(
            ExcelDocument::initFromWorkbook(std::move(workbook)).save());
    }();
    return document;
}

// The number Sheet1!D100 stores in the document.
std::optional<double> storedD100(const ExcelDocument &document) {
    const std::optional<CellValue> cell = document.workbook().sheets[0].value(100, 4);
    const CellValue *cached = cell ? cell->cachedValue() : nullptr;
    if (!cached || !cached->decimalValue())
        return std::nullopt;
    return cached->decimalValue()->toDouble();
}

void editAndSave(benchmark::State &state, CellRef cell) {
    ExcelDocument edited = recalcDocument();
    edited.editCell(1, cell, "1");
    zedaridev::ByteBuffer saved;
    for (auto _ : state) {
        saved = edited.save();
        benchmark::DoNotOptimize(saved.data());
    }
    // D reads the input once, so the edit of Lookup!D1 adds 1 to it.
    const std::optional<double> stored = storedD100(ExcelDocument::initFromPackage(saved));
    const std::optional<double> before = storedD100(recalcDocument());
    if (!stored || !before || *stored != *before + (cell == CellRef(1, 4) ? 1 : 0))
        state.SkipWithError("the saved result of Sheet1!D100 is wrong");
}

void BM_EditSaveFreshResults100k(benchmark::State &state) {
    editAndSave(state, CellRef(1, 4));
}
BENCHMARK(BM_EditSaveFreshResults100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EditSavePlain100k(benchmark::State &state) {
    editAndSave(state, CellRef(1, 6));
}
BENCHMARK(BM_EditSavePlain100k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
