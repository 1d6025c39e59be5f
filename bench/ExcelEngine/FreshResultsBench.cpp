// Measures the save of an edited workbook whose formulas must store fresh results: the
// recalculation workload of bench/support/RecalcWorkload.h (100,000 formulas) with its shared
// input, written with every result stored and opened again.
// - BM_EditSaveFreshResults100k: Lookup!D1, which all 100,000 formulas read, set to 1 and the
//   document saved: every formula is reached and calculated, and those whose result changed
//   are rewritten. Target: at most 2 s.
// - BM_EditSavePlain100k: the reference, a cell no formula reads edited and the document
//   saved.
// - BM_EditSaveTableTotals100k: the table of `benchsupport::tableWorkbook` (100,000 rows with a
//   row formula and totals over them), one quantity edited and the document saved: the walk
//   reads every row formula's references, and the totals calculate every row. Target: at most
//   2 s.
// - BM_EditSaveFullCalcOnLoad100k: the workload without the shared input, written as XlsxWriter
//   writes workbooks (every formula storing 0, a full calculation asked for on load), Sheet1!A1
//   edited and the document saved: every formula is calculated and rewritten, though the edit
//   reaches 21. Target: at most 2 s.
// The other workbooks do not ask for a full calculation on load, as most programs' files.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/RecalcWorkload.h"

namespace {

using excelengine::ExcelDocument;
using zedaridev::CellRef;
using zedaridev::CellValue;

// The workbook as a package whose formulas store their results, or 0 each with
// `placeholders`, when the package asks for a full calculation on load as the writer's do;
// without `placeholders` it does not.
ExcelDocument withStoredResults(zedaridev::Workbook workbook, bool placeholders = false) {
    excelengine::FormulaEvaluator::Session session(workbook);
    for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
        std::vector<std::pair<CellRef, CellValue>> results;
        workbook.sheets[s].primaryTable().forEachStoredFormula(
            [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
                const auto value = placeholders
                                       ? CellValue::integer(0)
                                       : session.value(row, column, static_cast<std::int64_t>(s));
                results.emplace_back(CellRef(row, column),
                                     CellValue::formula(*cell.value()->formulaExpression(), value));
            });
        workbook.modifySheet(s, [&](zedaridev::Sheet &sheet) {
            for (const auto &[at, value] : results)
                sheet.setValue(value, at.row, at.column);
        });
    }
    excelengine::PreservingZIP package(ExcelDocument::initFromWorkbook(std::move(workbook)).save());
    if (!placeholders) {
        std::string part(package.read("xl/workbook.xml").view());
        const std::string request = " fullCalcOnLoad=\"1\"";
        if (const std::size_t at = part.find(request); at != std::string::npos)
            part.erase(at, request.size());
        package.replace("xl/workbook.xml", zedaridev::ByteBuffer::copyOf(part));
    }
    return ExcelDocument::initFromPackage(package.write());
}

const ExcelDocument &recalcDocument() {
    static const ExcelDocument document =
        withStoredResults(::benchsupport::recalcWorkbook(/*sharedInput=*/true));
    return document;
}

// The number a cell of Sheet1 stores in the document.
std::optional<double> storedNumber(const ExcelDocument &document, CellRef at) {
    const std::optional<CellValue> cell = document.workbook().sheets[0].value(at.row, at.column);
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
    const std::optional<double> stored =
        storedNumber(ExcelDocument::initFromPackage(saved), CellRef(100, 4));
    const std::optional<double> before = storedNumber(recalcDocument(), CellRef(100, 4));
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

void BM_EditSaveTableTotals100k(benchmark::State &state) {
    static const ExcelDocument document = withStoredResults(::benchsupport::tableWorkbook());
    // Row 50,001's quantity, 50,001 mod 7 + 1 = 1, becomes 16 at its price of 4.
    const CellRef quantity(50'001, 1);
    ExcelDocument edited = document;
    edited.editCell(0, quantity, "16");
    zedaridev::ByteBuffer saved;
    for (auto _ : state) {
        saved = edited.save();
        benchmark::DoNotOptimize(saved.data());
    }
    const ExcelDocument reopened = ExcelDocument::initFromPackage(saved);
    const std::optional<double> before = storedNumber(document, CellRef(1, 5));
    const std::optional<double> row = storedNumber(reopened, CellRef(quantity.row, 3));
    const std::optional<double> sum = storedNumber(reopened, CellRef(1, 5));
    const std::optional<double> totals =
        storedNumber(reopened, CellRef(::benchsupport::tableRows + 2, 3));
    if (!before || row != 64 || sum != *before + 60 || totals != sum)
        state.SkipWithError("the saved results of the table are wrong");
}
BENCHMARK(BM_EditSaveTableTotals100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EditSaveFullCalcOnLoad100k(benchmark::State &state) {
    static const ExcelDocument document =
        withStoredResults(::benchsupport::recalcWorkbook(), /*placeholders=*/true);
    ExcelDocument edited = document;
    edited.editCell(0, CellRef(1, 1), "1");
    zedaridev::ByteBuffer saved;
    for (auto _ : state) {
        saved = edited.save();
        benchmark::DoNotOptimize(saved.data());
    }
    // D100 = SUM(A91:B100), which the edit does not reach.
    double sum = 0;
    for (std::int64_t r = 91; r <= 100; ++r)
        sum += static_cast<double>(17 * r % 1000 + r % 97);
    if (storedNumber(ExcelDocument::initFromPackage(saved), CellRef(100, 4)) != sum)
        state.SkipWithError("the saved result of Sheet1!D100 is wrong");
}
BENCHMARK(BM_EditSaveFullCalcOnLoad100k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
