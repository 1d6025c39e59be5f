#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/document/WorkbookFind.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include "bench/ExcelEngine/BenchmarkWorkbook.h"

namespace {

// Find Next over the million-cell workbook for a text no cell holds, so every stored cell is
// compared: its stored text, and for each of the 10,000 formulas its calculated value too. With
// argument 0 the session is the window's, kept across searches of one document revision; with
// 1 each search gets a fresh session and so also evaluates every formula, as the first Find
// after an edit does.
void BM_FindNext1M(benchmark::State &state) {
    const bool freshSession = state.range(0) != 0;
    static const tavelle::WorkbookFile file =
        tavelle::WorkbookFile::read(excelengine::benchsupport::workbookPackage(), "cells.xlsx",
                                    tavelle::WorkbookContentType::xlsx);
    const zedaridev::Workbook &workbook = file.document.workbook();
    const zedaridev::Sheet &sheet = workbook.sheets[0];
    std::optional<excelengine::FormulaEvaluator::Session> session;
    session.emplace(workbook);
    std::int64_t asked = 0;
    const tavelle::CalculatedValue calculated = [&](zedaridev::CellRef cell) {
        ++asked;
        return session->value(cell.row, cell.column, 0);
    };
    const tavelle::FindQuery query("no such text");
    std::optional<zedaridev::CellRef> found;
    for (auto _ : state) {
        if (freshSession)
            session.emplace(workbook);
        asked = 0;
        found = tavelle::findNextMatch(sheet, zedaridev::CellRef(1, 1), query, calculated);
        benchmark::DoNotOptimize(found);
    }
    if (found || asked != 10'000)
        state.SkipWithError("Find did not visit every cell and every formula's value");
    state.counters["formulas"] = static_cast<double>(asked);
}
BENCHMARK(BM_FindNext1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
