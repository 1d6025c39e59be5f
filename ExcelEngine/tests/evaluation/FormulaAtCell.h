#pragma once

#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ZedarIdev/cells/AbsoluteTime.h"
#include "ZedarIdev/cells/TimeZone.h"

#include <cmath>
#include <string>
#include <string_view>

namespace excelengine::testing {

/// The value of `formulaText` ("=..." or without "=") written into `cell` of the first sheet of
/// a copy of `workbook`, calculated by a fresh session at `when` in UTC, as `shown` text.
inline std::string resultAt(const zedaridev::Workbook &workbook, std::string_view cell,
                            std::string_view formulaText,
                            zedaridev::AbsoluteTime when = zedaridev::AbsoluteTime{1.7e9}) {
    zedaridev::Workbook copy = workbook;
    const std::string text =
        formulaText.starts_with('=') ? std::string(formulaText) : "=" + std::string(formulaText);
    const zedaridev::CellRef position = at(cell);
    copy.modifySheet(std::size_t{0}, [&](zedaridev::Sheet &sheet) {
        sheet.setValue(cellContent(text, std::nullopt), position.row, position.column);
    });
    FormulaEvaluator::Session session(copy, when, zedaridev::TimeZone::utc());
    return shown(session.value(position.row, position.column, 0));
}

/// A formula and the `shown` text of its value.
struct FormulaCase {
    std::string_view formula;
    std::string_view expected;
};

/// Checks every case with `resultAt`, each written into `cell`.
template <typename Cases>
void expectResults(const zedaridev::Workbook &workbook, std::string_view cell, const Cases &cases) {
    for (const FormulaCase &c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(resultAt(workbook, cell, c.formula), c.expected);
    }
}

/// Checks every case through one session's `evaluate` on the first sheet, with no current cell.
template <typename Cases>
void expectEvaluated(FormulaEvaluator::Session &session, const Cases &cases) {
    for (const FormulaCase &c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(shown(session.evaluate(formula(c.formula), 0)), c.expected);
    }
}

/// The whole array of an expression evaluated on the first sheet with no current cell, as
/// `shown` text.
inline std::string arrayShown(FormulaEvaluator::Session &session, std::string_view formulaText) {
    return shown(
        session.context().queryMatrix(formula(formulaText), 0, std::nullopt, std::nullopt));
}

/// Checks every case with `arrayShown` through one session.
template <typename Cases>
void expectArrays(FormulaEvaluator::Session &session, const Cases &cases) {
    for (const FormulaCase &c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(arrayShown(session, c.formula), c.expected);
    }
}

/// The number `resultAt` gives, or NaN when the result is no number.
inline double numberAt(const zedaridev::Workbook &workbook, std::string_view formulaText) {
    const std::string text = resultAt(workbook, "Z1000", formulaText);
    const auto number = zedaridev::Decimal::parse(text);
    return number ? number->toDouble() : std::nan("");
}

} // namespace excelengine::testing
