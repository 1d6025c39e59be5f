// The formula case of CellValue: its box holds the expression and the cached result. Kept apart
// from CellValue.cpp so that only this file depends on the formula language.
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/detail/CellPayload.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/support/Hash.h"

namespace zedaridev {

namespace detail {

struct FormulaPayload final : CellPayload {
    FormulaPayload(FormulaExpr expression, std::optional<CellValue> cached)
        : expression(std::move(expression))
        , cached(std::move(cached)) {}
    FormulaExpr expression;
    std::optional<CellValue> cached;
};

namespace {
const FormulaPayload &asFormula(const CellPayload &payload) noexcept {
    return static_cast<const FormulaPayload &>(payload);
}
} // namespace

bool formulaPayloadEquals(const CellPayload &a, const CellPayload &b) noexcept {
    const FormulaPayload &x = asFormula(a);
    const FormulaPayload &y = asFormula(b);
    return x.expression == y.expression && x.cached == y.cached;
}

std::size_t formulaPayloadHash(const CellPayload &payload) noexcept {
    const FormulaPayload &formula = asFormula(payload);
    Hasher hasher;
    hasher.add(formula.expression).add(formula.cached.has_value());
    if (formula.cached)
        hasher.add(*formula.cached);
    return hasher.value();
}

const FormulaExpr &formulaPayloadExpression(const CellPayload &payload) noexcept {
    return asFormula(payload).expression;
}

const std::optional<CellValue> &formulaPayloadCached(const CellPayload &payload) noexcept {
    return asFormula(payload).cached;
}

} // namespace detail

CellValue CellValue::formula(FormulaExpr expression, std::optional<CellValue> cached,
                             FormulaOrigin origin) {
    const bool several = expression.mayStandForSeveralValues();
    CellValue value = detail::CellValueAccess::makeBoxed(
        Kind::formula, RcPtr<const detail::CellPayload>(
                           new detail::FormulaPayload(std::move(expression), std::move(cached)))
                           .detach());
    // Unused by the boxed cases otherwise, and left out of equality and hashing, which read the
    // payload.
    value.m_small1 = several ? 1 : 0;
    value.m_small2 = origin == FormulaOrigin::file ? 1 : 0;
    return value;
}

} // namespace zedaridev
