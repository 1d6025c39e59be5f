/*
 * Answers which functions and formulas the evaluator supports, and rewrites a workbook's formulas
 * so that newer function names carry the prefixes files store. The rewrite goes sheet by sheet:
 * each stored formula is transformed node by node through `prefixedCall`, which hands LET and
 * LAMBDA on to `prefixingParameters` because their parameter names need a prefix too. Changed
 * cells are put into a copy of the workbook, which is returned; the workbook passed in is left as
 * it was.
 */
#include "ExcelEngine/evaluation/FormulaEvaluator.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/detail/NodeStack.h"
#include "ZedarIdev/formula/FormulaFunctionNames.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace excelengine {

using zedaridev::CellValue;
using zedaridev::FormulaExpr;
using zedaridev::FormulaOp;
using Kind = FormulaExpr::Kind;

std::span<const FunctionEntry> FormulaEvaluator::supportedFunctions() noexcept {
    return functionEntries();
}

bool FormulaEvaluator::isSupportedFormula(const FormulaExpr &expression, std::int64_t sheet,
                                          const zedaridev::Workbook &workbook) {
    // The test is whether the syntax alone settles the question, not whether the answer is yes: a
    // settled false returns here as well. A context is built only when the syntax leaves it open.
    if (const std::optional<bool> answer = supportFromSyntax(expression))
        return *answer;
    Context context =
        Context::sharing(workbook, zedaridev::AbsoluteTime::now(), zedaridev::TimeZone::utc());
    return context.isSupported(expression, sheet);
}

namespace {

constexpr std::string_view parameterPrefix = "_xlpm.";

// Whether `argument` is a parameter slot of LET (every other argument before the body) or of
// LAMBDA (every argument before the body) holding a bare name.
bool isParameterSlot(std::string_view function, std::size_t index, std::size_t count,
                     const FormulaExpr &argument) {
    // The last argument is the body and never a slot. In LET(x, 1, y, 2, x+y) the count is 5, so
    // indexes 0 and 2 are slots, 1 and 3 hold values and 4 is the body. A name qualified by a
    // sheet cannot be a parameter.
    if (index + 1 >= count || argument.kind() != Kind::name || argument.sheet())
        return false;
    return function == "LAMBDA" || index % 2 == 0;
}

// The arguments of a LET or LAMBDA with its parameter names, and every use of them inside the
// call, written with the "_xlpm." prefix files store. Inner LETs and LAMBDAs are rewritten first
// (the rewrite runs bottom-up), so a shadowing inner parameter is already prefixed and left alone.
std::vector<FormulaExpr> prefixingParameters(std::string_view function,
                                             std::span<const FormulaExpr> arguments) {
    std::vector<std::string> parameters;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (isParameterSlot(function, i, arguments.size(), arguments[i]))
            parameters.push_back(zedaridev::upperCased(arguments[i].textValue()));
    if (parameters.empty())
        return {arguments.begin(), arguments.end()};
    const auto prefixName = [&](const FormulaExpr &node) {
        if (node.kind() != Kind::name || node.sheet())
            return node;
        // Names are compared in upper case but written back in their own spelling, so with
        // parameter "Rate" a use "rate" becomes "_xlpm.rate".
        const std::string folded = zedaridev::upperCased(node.textValue());
        if (std::find(parameters.begin(), parameters.end(), folded) == parameters.end())
            return node;
        return FormulaExpr::name(std::string(parameterPrefix) + node.textValue());
    };
    std::vector<FormulaExpr> prefixed;
    prefixed.reserve(arguments.size());
    for (const FormulaExpr &argument : arguments)
        prefixed.push_back(argument.transform(prefixName));
    return prefixed;
}

} // namespace

FormulaExpr FormulaEvaluator::prefixedCall(const FormulaExpr &node) {
    // Any name with an underscore is left alone, so a call that already has its prefix does not
    // get a second one and running the rewrite again leaves it unchanged.
    if (node.kind() != Kind::call || node.textValue().find('_') != std::string::npos)
        return node;
    const std::string upper = zedaridev::upperCased(node.textValue());
    auto stored = zedaridev::FormulaFunctionNames::prefixedName(upper);
    if (!stored)
        return node;
    if (upper == "LET" || upper == "LAMBDA")
        return FormulaExpr::call(std::move(*stored), prefixingParameters(upper, node.arguments()));
    const auto arguments = node.arguments();
    return FormulaExpr::call(std::move(*stored), {arguments.begin(), arguments.end()});
}

zedaridev::Workbook
FormulaEvaluator::prefixingFutureFunctions(const zedaridev::Workbook &workbook) {
    zedaridev::Workbook copy = workbook;
    for (std::size_t s = 0; s < copy.sheets.size(); ++s) {
        const zedaridev::Table &table = copy.sheets[s].primaryTable();
        if (table.storedFormulaCount() == 0)
            continue;
        // Changes are gathered during the walk and applied after it, since setting cells while the
        // table is being visited would alter what is iterated.
        std::vector<std::pair<zedaridev::CellRef, zedaridev::Cell>> rewritten;
        table.forEachStoredCell([&](std::int64_t row, std::int64_t column,
                                    const zedaridev::Cell &cell) {
            const CellValue *value = cell.value();
            const FormulaExpr *expression = value ? value->formulaExpression() : nullptr;
            if (!expression)
                return;
            FormulaExpr prefixed =
                expression->transform([](const FormulaExpr &node) { return prefixedCall(node); });
            // An expression that comes back as the same node had nothing to prefix, so its cell is
            // not rewritten.
            if (prefixed.isSameNode(*expression))
                return;
            // Starting from a copy of the cell keeps whatever it holds besides its value. The
            // cached result and the formula's origin belong to the value being replaced, so they
            // are passed on explicitly; without a cached result the new formula has none either.
            zedaridev::Cell changed = cell;
            const CellValue *cached = value->cachedValue();
            changed.setValue(CellValue::formula(
                std::move(prefixed), cached ? std::optional<CellValue>(*cached) : std::nullopt,
                value->formulaOrigin()));
            rewritten.emplace_back(zedaridev::CellRef(row, column), std::move(changed));
        });
        if (rewritten.empty())
            continue;
        copy.modifySheet(s, [&](zedaridev::Sheet &sheet) {
            for (auto &[at, cell] : rewritten)
                sheet.setCell(std::move(cell), at.row, at.column);
        });
    }
    return copy;
}

} // namespace excelengine
