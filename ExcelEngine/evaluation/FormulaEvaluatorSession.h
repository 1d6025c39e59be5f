#pragma once

#include "ExcelEngine/evaluation/FormulaEvaluator.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ZedarIdev/cells/AbsoluteTime.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/TimeZone.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace excelengine {

/// Calculated values of one workbook snapshot at one calculation date: the evaluator's public
/// face for the grid, the editor and the writers.
///
/// The session holds its own copy of the workbook and computes lazily: the first query that
/// names a sheet places that sheet's dynamic-array results (so cells covered by a spill know
/// their values), and every other cell is computed when first asked, at most once per session.
/// Nothing is ever invalidated: a changed workbook needs a new session.
///
/// Every call is `noexcept` and bounded: a query that trips a limit, is stopped through its
/// task's token or runs out of memory shows the asked cell's cached value ("#NUM!" without
/// one) and leaves nothing half-computed behind. Not thread-safe: one caller at a time.
class FormulaEvaluator::Session {
public:
    /// A session over a copy of `workbook`. TODAY and NOW read `calculationDate` in `timeZone`.
    /// `staleResults`, when given, names the stored results edits may have put out of date
    /// (`Context::setStaleResults`).
    explicit Session(zedaridev::Workbook workbook,
                     zedaridev::AbsoluteTime calculationDate = zedaridev::AbsoluteTime::now(),
                     zedaridev::TimeZone timeZone = zedaridev::TimeZone::current(),
                     std::function<Context::StaleResults()> staleResults = {});

    /// The calculated value of a cell, none for a blank one; "#REF!" outside the workbook.
    Value value(std::int64_t row, std::int64_t column, std::int64_t sheet) noexcept {
        // Inline, as a grid asks cell by cell: all but a sheet's first query find it prepared.
        if (!isPrepared(sheet))
            prepareSheet(sheet);
        return m_context.queryCell(row, column, sheet);
    }
    /// The anchor of the dynamic-array result that covers the cell, if any (an anchor whose
    /// result is one value covers itself).
    std::optional<zedaridev::CellRef> spillOwner(std::int64_t row, std::int64_t column,
                                                 std::int64_t sheet) noexcept;
    /// The rectangles dynamic-array results cover on the sheet, by anchor; empty for a sheet
    /// that does not exist (which is not marked prepared). The reference lives as long as the
    /// session.
    const std::map<zedaridev::CellRef, zedaridev::CellRange> &
    spillRanges(std::int64_t sheet) noexcept;
    /// The whole result of the cell's formula; a 1 x 1 array of the cell's value for a cell
    /// without one, a legacy formula or a formula the evaluator does not calculate. An
    /// allocation failure gives an empty array.
    FormulaArray evaluateArray(std::int64_t row, std::int64_t column, std::int64_t sheet) noexcept;
    /// An expression's value as if it stood on the sheet: at cell `at` when given, as a formula
    /// of one value in that cell (ROW() and COLUMN() read it, ranges are intersected at it);
    /// else free-standing with no current cell. Nothing is remembered of the expression.
    Value evaluate(const zedaridev::FormulaExpr &expression, std::int64_t sheet,
                   std::optional<zedaridev::CellRef> at = std::nullopt) noexcept;
    /// Whether the cell holds a legacy formula, calculated one value per cell (see
    /// `Context::isLegacyFormula`); false for any other cell.
    bool isLegacyFormula(std::int64_t row, std::int64_t column, std::int64_t sheet) const noexcept;
    /// Places the sheet's dynamic-array results once; queries do this themselves.
    void prepareSheet(std::int64_t sheet) noexcept;

    /// Cell evaluations so far.
    std::int64_t evaluatedCells() const noexcept { return m_context.evaluatedCells(); }
    /// Bytes the session holds beyond the workbook it shares; for measurements.
    std::size_t memoryBytes() const noexcept {
        return m_context.memoryBytes() + m_prepared.capacity() / 8;
    }
    Context &context() noexcept { return m_context; }

private:
    bool isPrepared(std::int64_t sheet) const noexcept {
        return sheet >= 0 && static_cast<std::uint64_t>(sheet) < m_prepared.size()
               && m_prepared[static_cast<std::size_t>(sheet)];
    }

    Context m_context;
    std::vector<bool> m_prepared;
};

} // namespace excelengine
