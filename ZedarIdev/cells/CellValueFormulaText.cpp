// The parts of the formula case that read or print formula text.
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/detail/CellPayload.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/formula/FormulaParser.h"

namespace zedaridev {

namespace detail {

std::string formulaPayloadDisplayText(const CellPayload &payload) {
    return "=" + formulaPayloadExpression(payload).text(SheetFormat::xlsx);
}

std::string formulaPayloadEditText(const CellPayload &payload) {
    return formulaPayloadExpression(payload).editText();
}

} // namespace detail

CellValue CellValue::formula(std::string_view text, SheetFormat dialect,
                             std::optional<CellValue> cached) {
    return formula(FormulaParser::parseOrKeep(text, dialect), std::move(cached));
}

} // namespace zedaridev
