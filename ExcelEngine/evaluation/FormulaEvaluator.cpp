#include "ExcelEngine/evaluation/FormulaEvaluator.h"

#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/FunctionTable.h"
#include "ExcelEngine/evaluation/detail/ErrorValues.h"
#include "ExcelEngine/evaluation/detail/NodeStack.h"
#include "ZedarIdev/workbook/Workbook.h"

namespace excelengine {

using zedaridev::FormulaExpr;
using Kind = FormulaExpr::Kind;

namespace {

// A call whose value has the shape of any of its arguments: the conditionals and choices give
// one of them, ROW and COLUMN of a range one number per row or column. An element-wise function
// has the shape of its arguments that take one value (`appliesElementwise`).
bool passesEveryShape(FunctionId id) noexcept {
    return id == FunctionId::if_ || id == FunctionId::iferror || id == FunctionId::ifna
           || id == FunctionId::choose || id == FunctionId::ifs || id == FunctionId::switch_
           || id == FunctionId::row || id == FunctionId::column;
}

// A range from a cell to itself ("A2:A2"), which one value per cell reads as an array does.
bool isOneCellRange(const FormulaExpr &node) {
    const FormulaExpr &start = node.left();
    const FormulaExpr &end = node.right();
    return start.kind() == Kind::ref && end.kind() == Kind::ref && start.cell() == end.cell()
           && start.sheet() == end.sheet();
}

// The walk of both tests below: whether a node that can stand for several values is reached
// through operators and the arguments that pass their shape on to their call's value.
// `throughArguments` also enters every argument that a program calculating one value per cell
// does not read whole (`portableArgumentKind`): arguments of one value, and expressions other
// than references where a reference is read. A reference given by a call there (INDEX, OFFSET,
// INDIRECT, CHOOSE among references) is read whole, but that call's own arguments are entered
// as any call's are, so an array inside INDEX at SUM's argument counts. It also enters the
// sub-trees the parser found to hold nothing of the sort, which the shape test passes over, and
// takes a range of one cell for one value. `standsForSeveral` answers for a defined name.
template <bool throughArguments, typename NameTest>
bool reachesSeveralValues(const FormulaExpr &expression, NameTest &&standsForSeveral) {
    detail::NodeStack stack(&expression);
    detail::NodeStack givenReferences; // calls whose reference is read whole
    // Pushes the arguments of a call that does not pass the shape of all of them.
    const auto enterArguments = [&](const FormulaExpr &call, std::optional<FunctionId> id) {
        const auto &arguments = call.arguments();
        for (std::size_t i = arguments.size(); i-- > 0;) {
            const FormulaExpr &argument = arguments[i];
            if (id && appliesElementwise(*id, i, arguments.size())) {
                stack.push(&argument);
                continue;
            }
            if (!throughArguments)
                continue;
            const ArgumentKind kind = id ? portableArgumentKind(*id, i) : ArgumentKind::value;
            if (kind == ArgumentKind::array)
                continue;
            if (kind == ArgumentKind::reference && givesReference(argument)) {
                if (argument.kind() == Kind::call)
                    givenReferences.push(&argument);
                continue;
            }
            stack.push(&argument);
        }
    };
    while (!stack.empty() || !givenReferences.empty()) {
        if (stack.empty()) {
            const FormulaExpr &call = givenReferences.pop();
            enterArguments(call, functionOfCall(call));
            continue;
        }
        const FormulaExpr &node = stack.pop();
        if (!throughArguments && !node.mayStandForSeveralValues())
            continue;
        switch (node.kind()) {
        case Kind::range:
            if (throughArguments && isOneCellRange(node))
                break;
            return true;
        case Kind::name:
            if (standsForSeveral(node))
                return true;
            break;
        case Kind::array:
            return true;
        case Kind::unary:
            stack.push(&node.operand());
            break;
        case Kind::binary:
            stack.push(&node.right());
            stack.push(&node.left());
            break;
        case Kind::call: {
            const auto id = functionOfCall(node);
            if (id && passesEveryShape(*id)) {
                const auto &arguments = node.arguments();
                for (std::size_t i = arguments.size(); i-- > 0;)
                    stack.push(&arguments[i]);
                break;
            }
            if (id && hasFunctionFlag(*id, FunctionFlag::arrayResult))
                return true;
            enterArguments(node, id);
            break;
        }
        default:
            break;
        }
    }
    return false;
}

// Without a workbook to look in, any name may stand for a range.
bool anyName(const FormulaExpr &) noexcept {
    return true;
}

} // namespace

bool FormulaEvaluator::mayReturnArray(const FormulaExpr &expression) {
    return expression.mayStandForSeveralValues()
           && reachesSeveralValues<false>(expression, anyName);
}

bool FormulaEvaluator::needsArrayEvaluation(const FormulaExpr &expression) {
    // Every node the walk reaches stands where one value is read: the root, the operands of
    // operators, the arguments that `readsWhole` leaves. A node that can stand for several
    // values there is intersected by a formula of one value per cell, and kept whole by an
    // array formula. The parser's `mayStandForSeveralValues` cannot cut the walk short: it
    // counts SUM(A1:A5*2) as one value, as an array formula reads it.
    return reachesSeveralValues<true>(expression, anyName);
}

bool FormulaEvaluator::Context::needsArrayEvaluation(const FormulaExpr &expression,
                                                     std::int64_t sheet, zedaridev::CellRef at,
                                                     std::size_t depth) {
    return reachesSeveralValues<true>(expression, [&](const FormulaExpr &name) {
        if (depth >= maxNameDepth)
            return true;
        const NameResolution *resolved = resolveName(name.textValue(), name.sheet(), sheet, at);
        return resolved
               && needsArrayEvaluation(resolved->expression, resolved->sheet, at, depth + 1);
    });
}

FormulaEvaluator::Value
FormulaEvaluator::evaluateCell(std::int64_t row, std::int64_t column, std::int64_t sheet,
                               const zedaridev::Workbook &workbook) noexcept {
    try {
        Context context(workbook, zedaridev::AbsoluteTime::now(), zedaridev::TimeZone::current());
        return context.queryCell(row, column, sheet);
    } catch (...) {
        return detail::ErrorValues::num();
    }
}

FormulaEvaluator::Value FormulaEvaluator::evaluate(const FormulaExpr &expression,
                                                   std::int64_t sheet,
                                                   const zedaridev::Workbook &workbook) noexcept {
    try {
        Context context(workbook, zedaridev::AbsoluteTime::now(), zedaridev::TimeZone::current());
        return context.queryScalar(expression, sheet);
    } catch (...) {
        return detail::ErrorValues::num();
    }
}

} // namespace excelengine
