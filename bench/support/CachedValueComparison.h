#pragma once

// Recalculation of a read workbook against the values its file caches: every formula cell of
// every sheet is asked from one cold session and its value compared with the cached one. The
// xlsx_recalc driver prints the totals; the corpus test checks the differing cells against its
// committed list.

#include "ExcelEngine/evaluation/FormulaEvaluator.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/evaluation/FunctionTable.h"
#include "ZedarIdev/cells/AbsoluteTime.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/cells/TimeZone.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/EscapedField.h"

namespace benchsupport {

using Value = excelengine::FormulaEvaluator::Value;

/// The calculation date of every recalculation here (2026-01-01 00:00 UTC), fixed so that
/// TODAY, NOW and their dependants give the same differences on every run.
inline constexpr zedaridev::AbsoluteTime recalcCalculationDate{1'767'225'600.0};

/// Whether a calculated value agrees with a cached one: numbers (dates, times and durations
/// as serials of the epoch) within 1e-12 relative, texts exactly, Booleans exactly, errors by
/// code. A blank agrees only with a blank.
inline bool agreesWithCachedValue(const Value &ours, const Value &cached,
                                  const zedaridev::DateEpoch &epoch) {
    using Kind = zedaridev::CellValue::Kind;
    if (!ours || !cached)
        return !ours && !cached;
    const auto ourNumber = excelengine::FormulaEvaluator::doubleValue(ours, epoch);
    const auto cachedNumber = excelengine::FormulaEvaluator::doubleValue(cached, epoch);
    if (ourNumber || cachedNumber) {
        if (!ourNumber || !cachedNumber)
            return false;
        const double scale = std::max(std::fabs(*ourNumber), std::fabs(*cachedNumber));
        return std::fabs(*ourNumber - *cachedNumber) <= 1e-12 * scale;
    }
    if (ours->kind() == Kind::boolean || cached->kind() == Kind::boolean)
        return ours->boolValue() == cached->boolValue();
    if (ours->kind() == Kind::error || cached->kind() == Kind::error)
        return ours->kind() == cached->kind() && ours->textView() == cached->textView();
    return ours->plainText() == cached->plainText();
}

/// A value as the difference list writes it: a number as the shortest text of its double, a
/// text in double quotes with "\", tab and line breaks escaped, TRUE or FALSE, an error's
/// code, "(blank)" for none.
inline std::string recalcValueText(const Value &value, const zedaridev::DateEpoch &epoch) {
    using Kind = zedaridev::CellValue::Kind;
    if (!value)
        return "(blank)";
    if (const auto number = excelengine::FormulaEvaluator::doubleValue(value, epoch)) {
        char digits[32];
        const auto written = std::to_chars(digits, digits + sizeof digits, *number);
        return std::string(digits, written.ptr);
    }
    switch (value->kind()) {
    case Kind::boolean:
        return *value->boolValue() ? "TRUE" : "FALSE";
    case Kind::error:
        return std::string(value->textView());
    default:
        break;
    }
    return "\"" + escapedField(value->plainText().value_or("")) + "\"";
}

/// A formula cell whose calculated value differs from its cached value.
struct RecalcDifference {
    std::string sheet;
    std::string cell; ///< A1 text
    std::string ours;
    std::string cached;
};

/// What one recalculation of a workbook found.
struct RecalcOutcome {
    std::int64_t formulas = 0;  ///< formula cells of all sheets
    std::int64_t supported = 0; ///< those the evaluator calculates
    std::int64_t uncached = 0;  ///< supported ones without a cached value, not compared
    std::vector<RecalcDifference> differences;
    /// Formula cells that call each function the evaluator lacks, by upper-case name without
    /// file prefixes.
    std::map<std::string, std::int64_t> unsupportedFunctions;
};

/// The function names of the calls in the expression that the evaluator does not calculate.
inline void collectUnsupportedFunctions(const zedaridev::FormulaExpr &expression,
                                        std::vector<std::string> &names) {
    using Kind = zedaridev::FormulaExpr::Kind;
    std::vector<const zedaridev::FormulaExpr *> stack{&expression};
    while (!stack.empty()) {
        const zedaridev::FormulaExpr &node = *stack.back();
        stack.pop_back();
        switch (node.kind()) {
        case Kind::call:
            if (!excelengine::functionNamed(node.textValue()))
                names.push_back(excelengine::normalizedFunctionName(node.textValue()));
            for (const auto &argument : node.arguments())
                stack.push_back(&argument);
            break;
        case Kind::range:
        case Kind::binary:
            stack.push_back(&node.left());
            stack.push_back(&node.right());
            break;
        case Kind::unary:
            stack.push_back(&node.operand());
            break;
        case Kind::array:
            for (const auto &row : node.rows())
                for (const auto &element : row)
                    stack.push_back(&element);
            break;
        default:
            break;
        }
    }
}

/// Asks every formula cell of every sheet, row by row, from one cold session at
/// `recalcCalculationDate` in UTC, then compares each supported one that has a cached value with
/// it. Unsupported formulas show their cached values, so only supported ones can differ. The
/// wall time of the queries alone goes to `querySeconds` when given.
inline RecalcOutcome recalculate(const zedaridev::Workbook &workbook,
                                 double *querySeconds = nullptr) {
    struct FormulaCell {
        std::int64_t sheet;
        std::int64_t row;
        std::int64_t column;
        const zedaridev::CellValue *stored;
        Value ours;
    };
    std::vector<FormulaCell> cells;
    for (std::size_t position = 0; position < workbook.sheets.size(); ++position)
        workbook.sheets[position].primaryTable().forEachStoredCell(
            [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
                const zedaridev::CellValue *stored = cell.value();
                if (stored && stored->formulaExpression())
                    cells.push_back({static_cast<std::int64_t>(position), row, column, stored, {}});
            });

    const auto start = std::chrono::steady_clock::now();
    excelengine::FormulaEvaluator::Session session(workbook, recalcCalculationDate,
                                                   zedaridev::TimeZone::utc());
    for (FormulaCell &cell : cells)
        cell.ours = session.value(cell.row, cell.column, cell.sheet);
    if (querySeconds)
        *querySeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    RecalcOutcome outcome;
    outcome.formulas = static_cast<std::int64_t>(cells.size());
    std::vector<std::string> names;
    for (const FormulaCell &cell : cells) {
        if (!session.context().isSupported(*cell.stored->formulaExpression(), cell.sheet)) {
            names.clear();
            collectUnsupportedFunctions(*cell.stored->formulaExpression(), names);
            std::sort(names.begin(), names.end());
            names.erase(std::unique(names.begin(), names.end()), names.end());
            for (const std::string &name : names)
                ++outcome.unsupportedFunctions[name];
            continue;
        }
        ++outcome.supported;
        const zedaridev::CellValue *cachedValue = cell.stored->cachedValue();
        if (!cachedValue) {
            ++outcome.uncached;
            continue;
        }
        const Value cached = *cachedValue;
        if (agreesWithCachedValue(cell.ours, cached, workbook.epoch))
            continue;
        outcome.differences.push_back({workbook.sheets[static_cast<std::size_t>(cell.sheet)].name,
                                       zedaridev::CellRef(cell.row, cell.column).description(),
                                       recalcValueText(cell.ours, workbook.epoch),
                                       recalcValueText(cached, workbook.epoch)});
    }
    return outcome;
}

} // namespace benchsupport
