#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/detail/ErrorValues.h"

namespace excelengine {

using detail::ErrorValues;
using zedaridev::FormulaExpr;
using Value = FormulaEvaluator::Value;

// No function is calculated yet: the arguments are evaluated, an error among them is the
// result, and otherwise the name is unknown.
FormulaArray FormulaEvaluator::Context::callFunction(FunctionId,
                                                     const std::vector<FormulaExpr> &arguments,
                                                     std::int64_t sheet) {
    for (const FormulaExpr &argument : arguments) {
        const FormulaArray array = evaluateMatrix(argument, sheet);
        if (unwinding())
            return {};
        for (const Value &value : array.values)
            if (detail::isErrorValue(value))
                return FormulaArray::single(value);
    }
    return FormulaArray::single(ErrorValues::name());
}

Value FormulaEvaluator::Context::callBasicFunction(std::optional<FunctionId>,
                                                   const std::vector<FormulaExpr> &arguments,
                                                   std::int64_t sheet) {
    for (const FormulaExpr &argument : arguments) {
        const std::vector<Value> values = rangeValues(argument, sheet);
        if (unwinding())
            return std::nullopt;
        for (const Value &value : values)
            if (detail::isErrorValue(value))
                return value;
    }
    return ErrorValues::name();
}

} // namespace excelengine
