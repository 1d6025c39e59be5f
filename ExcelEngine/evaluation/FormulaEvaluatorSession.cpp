/*
 * Answers queries about calculated cells by passing them to one `Context`, which holds the
 * workbook and the results. What this layer adds is preparation: a sheet's dynamic-array anchors
 * are placed before spill lookups or a free expression read it, with one flag per sheet recording
 * that this was done. Sheets count from 0, rows and columns from 1. Whole-array queries go
 * straight to the formula's own cell and fall back to the single-value path.
 */
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"

#include "ExcelEngine/evaluation/detail/ErrorValues.h"
#include "ZedarIdev/sheet/Sheet.h"

namespace excelengine {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;

FormulaEvaluator::Session::Session(zedaridev::Workbook workbook,
                                   zedaridev::AbsoluteTime calculationDate,
                                   zedaridev::TimeZone timeZone,
                                   std::function<Context::StaleResults()> staleResults)
    : m_context(std::move(workbook), calculationDate, std::move(timeZone)) {
    // One flag per sheet, all unset. The size comes from the context, as `workbook` has already
    // been moved from.
    m_prepared.resize(static_cast<std::size_t>(m_context.sheetCount()), false);
    if (staleResults)
        m_context.setStaleResults(std::move(staleResults));
}

void FormulaEvaluator::Session::prepareSheet(std::int64_t sheet) noexcept {
    // The range tests must come before the flag is indexed: with three sheets, 0 to 2 pass, while
    // -1 and 3 return here.
    if (sheet < 0 || sheet >= m_context.sheetCount() || m_prepared[static_cast<std::size_t>(sheet)])
        return;
    try {
        // Placing anchors may list other sheets' anchors; a sheet's list, once made, stays
        // where it is and never changes.
        const std::vector<CellRef> &anchors = m_context.dynamicOrigins(sheet);
        // Set after listing, so a listing that throws leaves the sheet unprepared and a later
        // query tries again; set before the loop, so a throw while placing does not start the list
        // over.
        m_prepared[static_cast<std::size_t>(sheet)] = true;
        for (const CellRef &anchor : anchors)
            (void)m_context.queryPlacement(anchor.row, anchor.column, sheet);
    } catch (...) {
        // Out of memory while listing: anchors are then placed when their cells are asked.
    }
}

std::optional<CellRef> FormulaEvaluator::Session::spillOwner(std::int64_t row, std::int64_t column,
                                                             std::int64_t sheet) noexcept {
    prepareSheet(sheet);
    if (const auto anchor = m_context.coveringAnchor(row, column, sheet))
        return anchor;
    // An anchor with a one-value result owns only itself: asked at row 2, column 3, it gives (2,
    // 3).
    if (m_context.isPlacedSingleValueAnchor(row, column, sheet))
        return CellRef(row, column);
    return std::nullopt;
}

const std::map<CellRef, CellRange> &
FormulaEvaluator::Session::spillRanges(std::int64_t sheet) noexcept {
    // Without this, the map could lack anchors nobody has asked for yet.
    prepareSheet(sheet);
    return m_context.spillRanges(sheet);
}

FormulaArray FormulaEvaluator::Session::evaluateArray(std::int64_t row, std::int64_t column,
                                                      std::int64_t sheet) noexcept {
    try {
        // Guards the `sheets` index below; both limits are inclusive. Anything failing a test here
        // or further in drops to `value`, which also prepares the sheet.
        if (sheet >= 0 && sheet < m_context.sheetCount() && row >= 1 && row <= CellRef::rowLimit
            && column >= 1 && column <= CellRef::columnLimit) {
            const auto &table =
                m_context.workbook().sheets[static_cast<std::size_t>(sheet)].primaryTable();
            const zedaridev::Cell *cell = table.storedCell(row, column);
            const CellValue *stored = cell ? cell->value() : nullptr;
            if (stored && stored->kind() == CellValue::Kind::formula) {
                const zedaridev::FormulaExpr &expression = *stored->formulaExpression();
                if (m_context.isSupported(expression, sheet)
                    && !m_context.isLegacyFormula(sheet, CellRef(row, column), *stored)) {
                    // A formula that may spill takes its array from its placement, the same one
                    // `prepareSheet` asks for.
                    if (mayReturnArray(expression))
                        return m_context.queryPlacement(row, column, sheet).array;
                    const CellValue *cached =
                        m_context.trustedResult(sheet, CellRef(row, column), *stored);
                    // The last argument is the fallback result: the cached value if the context
                    // accepts it, else "#NUM!".
                    return m_context.queryMatrix(expression, sheet, CellRef(row, column),
                                                 cached ? Value(*cached)
                                                        : Value(detail::ErrorValues::num()));
                }
            }
        }
        return FormulaArray::single(value(row, column, sheet));
    } catch (...) {
        return FormulaArray{};
    }
}

bool FormulaEvaluator::Session::isLegacyFormula(std::int64_t row, std::int64_t column,
                                                std::int64_t sheet) const noexcept {
    if (sheet < 0 || sheet >= m_context.sheetCount())
        return false;
    // Looks only at the stored cell, so nothing is prepared or calculated and the method can be
    // const.
    const zedaridev::Cell *cell =
        m_context.workbook().sheets[static_cast<std::size_t>(sheet)].primaryTable().storedCell(
            row, column);
    const CellValue *stored = cell ? cell->value() : nullptr;
    return stored && stored->kind() == CellValue::Kind::formula
           && m_context.isLegacyFormula(sheet, CellRef(row, column), *stored);
}

FormulaEvaluator::Value
FormulaEvaluator::Session::evaluate(const zedaridev::FormulaExpr &expression, std::int64_t sheet,
                                    std::optional<CellRef> at) noexcept {
    // Places spills first, so the expression can see the cells they cover on this sheet. Other
    // sheets are not prepared here.
    prepareSheet(sheet);
    return m_context.queryScalar(expression, sheet, at);
}

} // namespace excelengine
