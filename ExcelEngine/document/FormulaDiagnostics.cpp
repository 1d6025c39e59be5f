#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/FormulaReaders.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ZedarIdev/cells/TimeZone.h"

#include <algorithm>

namespace excelengine {

namespace {

constexpr std::string_view notePrefix = "Formula evaluation:";

} // namespace

std::string ExcelDocument::formulaNote(std::int64_t count) {
    return std::string(notePrefix) + " " + std::to_string(count)
           + " formula(s) use unsupported functions or references, or read the result of one "
             "that does. Each shows the value stored in the file until an edit affects it, then "
             "an error; a save then stores no value for it, and Excel calculates it on opening.";
}

void ExcelDocument::refreshFormulaDiagnostics(Clock clock) {
    std::erase_if(m_diagnostics,
                  [](const std::string &entry) { return entry.starts_with(notePrefix); });
    if (m_workbook.sheets.size() == 0)
        return;
    const zedaridev::TimeZone zone = zedaridev::TimeZone::utc();
    std::vector<std::pair<std::int64_t, zedaridev::CellRef>> unsupported;
    for (std::size_t s = 0; s < m_workbook.sheets.size(); ++s) {
        // Only the formula cells are visited, not every cell of the sheet.
        const zedaridev::Table &table = m_workbook.sheets[s].primaryTable();
        table.forEachStoredFormula([&](std::int64_t row, std::int64_t column,
                                       const zedaridev::Cell &cell) {
            const zedaridev::FormulaExpr *expression = cell.value()->formulaExpression();
            if (expression == nullptr)
                return;
            // Most formulas are judged by their syntax alone. The others get a fresh context
            // each, so nothing one formula memoises decides the next; the contexts read the
            // document's workbook where it is rather than copying it.
            std::optional<bool> supported = FormulaEvaluator::supportFromSyntax(*expression);
            if (!supported) {
                FormulaEvaluator::Context context =
                    FormulaEvaluator::Context::sharing(m_workbook, clock(), zone);
                std::vector<std::string> visited;
                supported = context.isSupported(*expression, static_cast<std::int64_t>(s), visited);
            }
            if (!*supported)
                unsupported.emplace_back(static_cast<std::int64_t>(s),
                                         zedaridev::CellRef(row, column));
        });
    }
    if (unsupported.empty())
        return;
    // The formulas that read these lose their results with them, so they count too.
    FormulaEvaluator::Context context =
        FormulaEvaluator::Context::sharing(m_workbook, clock(), zone);
    m_diagnostics.push_back(
        formulaNote(static_cast<std::int64_t>(unsupported.size())
                    + detail::countFormulaReaders(m_workbook, context, unsupported)));
}

} // namespace excelengine
