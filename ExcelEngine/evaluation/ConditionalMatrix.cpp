/*
 * Evaluates IF, IFERROR and IFNA for single values and for arrays. A single condition goes through
 * chooseConditional, whose Choice names the argument to evaluate or already carries the result, so
 * the branch not chosen is not evaluated. An array condition makes evaluateConditionalMatrix
 * evaluate its branches whole and pick from them element by element. conditionalValue is the entry
 * for one value and falls back on the first element of the array path.
 */
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/detail/ArrayShape.h"
#include "ExcelEngine/evaluation/detail/ErrorValues.h"

namespace excelengine {

using detail::ErrorValues;
using zedaridev::CellValue;
using zedaridev::FormulaExpr;
using Value = FormulaEvaluator::Value;
using F = FunctionId;

namespace {

// The element of `array` at (row, column) of the result: a single row repeats down, a single
// column across.
const Value &broadcastAt(const FormulaArray &array, std::int64_t row, std::int64_t column) {
    const std::int64_t r = array.rows == 1 ? 0 : row;
    const std::int64_t c = array.columns == 1 ? 0 : column;
    // Values lie row by row: in an array of 2 rows and 3 columns, (1, 2) is index 1 * 3 + 2 = 5.
    // The reference is valid only as long as the array is.
    return array.values[static_cast<std::size_t>(r * array.columns + c)];
}

// The error test comes first, so an ordinary text reading "#N/A" does not trigger IFNA.
bool isNotAvailable(const Value &value) {
    return detail::isErrorValue(value) && value->textView() == "#N/A";
}

// Checked before arguments[0] is touched, so an empty argument list is never indexed.
bool hasConditionalArity(FunctionId id, std::size_t count) noexcept {
    return id == F::if_ ? count >= 2 && count <= 3 : count == 2;
}

} // namespace

// Evaluates nothing itself. An error condition in IFERROR gives {1, {}}, the fallback argument
// still to be evaluated; any other condition is handed back as the result, so it is not computed
// twice.
FormulaEvaluator::Context::Choice
FormulaEvaluator::Context::chooseConditional(FunctionId id, const Value &condition,
                                             std::size_t argumentCount) const {
    if (id == F::iferror)
        return detail::isErrorValue(condition) ? Choice{1, {}}
                                               : Choice{Choice::noArgument, condition};
    if (id == F::ifna)
        return isNotAvailable(condition) ? Choice{1, {}} : Choice{Choice::noArgument, condition};
    if (auto decided = choiceOfTruth(condition, 1))
        return *std::move(decided);
    // Reached when choiceOfTruth leaves the matter open: IF then takes its third argument, or
    // FALSE if it has only two.
    if (argumentCount == 3)
        return {2, {}};
    return {Choice::noArgument, CellValue::boolean(false)};
}

Value FormulaEvaluator::Context::conditionalValue(FunctionId id,
                                                  std::span<const FormulaExpr> arguments,
                                                  std::int64_t sheet) {
    // A wrong argument count skips this shortcut and gets its value error from
    // evaluateConditionalMatrix.
    if (hasConditionalArity(id, arguments.size()) && isOneValueInMatrix(arguments[0])) {
        const Value condition = oneValueOfMatrix(arguments[0], sheet);
        if (unwinding())
            return std::nullopt;
        return valueOfChoice(chooseConditional(id, condition, arguments.size()), arguments, sheet);
    }
    return evaluateConditionalMatrix(id, arguments, sheet).first();
}

FormulaArray FormulaEvaluator::Context::evaluateConditionalMatrix(
    FunctionId id, std::span<const FormulaExpr> arguments, std::int64_t sheet) {
    if (!hasConditionalArity(id, arguments.size()))
        return FormulaArray::single(ErrorValues::value());
    const bool isIf = id == F::if_;
    // One condition value chooses a branch; only that branch is evaluated.
    if (isOneValueInMatrix(arguments[0])) {
        const Value condition = oneValueOfMatrix(arguments[0], sheet);
        if (unwinding())
            return {};
        return matrixOfChoice(chooseConditional(id, condition, arguments.size()), arguments,
                              sheet);
    }
    FormulaArray condition = evaluateMatrix(arguments[0], sheet);
    if (unwinding())
        return {};
    // An expression that could have produced an array may still yield one element; the branches
    // are then chosen as lazily as for a single value.
    if (condition.count() == 1)
        return matrixOfChoice(chooseConditional(id, condition.values.front(), arguments.size()),
                              arguments, sheet);

    // An array condition: both branches, whole, then element by element.
    FormulaArray chosen = evaluateMatrix(arguments[1], sheet);
    if (unwinding())
        return {};
    // Stands in for the missing third argument of IF; as a single element it repeats over the
    // whole result.
    FormulaArray otherwise = FormulaArray::single(CellValue::boolean(false));
    if (isIf && arguments.size() == 3) {
        otherwise = evaluateMatrix(arguments[2], sheet);
        if (unwinding())
            return {};
    }
    // IFERROR and IFNA have no second branch, so they pass null in its place.
    const FormulaArray *const operands[] = {&condition, &chosen, isIf ? &otherwise : nullptr};
    const auto shape = detail::broadcastShape(operands, maxArrayElements);
    if (!shape)
        return FormulaArray::single(ErrorValues::value());

    const std::int64_t rows = shape->rows, columns = shape->columns;
    // In a result of 3 rows and 4 columns, a condition of 3 rows and 1 column is read with its
    // column repeated four times.
    FormulaArray result{rows, columns, {}};
    result.values.reserve(static_cast<std::size_t>(rows * columns));
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < columns; ++c) {
            const Value &v = broadcastAt(condition, r, c);
            if (id == F::iferror) {
                result.values.push_back(detail::isErrorValue(v) ? broadcastAt(chosen, r, c) : v);
                continue;
            }
            if (id == F::ifna) {
                result.values.push_back(isNotAvailable(v) ? broadcastAt(chosen, r, c) : v);
                continue;
            }
            // For IF, an error in the condition fills only its own element; the others are still
            // chosen normally.
            if (detail::isErrorValue(v)) {
                result.values.push_back(v);
                continue;
            }
            // Blanks choose the second branch; dates, times and durations count by their serial.
            const auto truth = booleanValue(v);
            // A condition element without a truth value likewise gives a value error in its own
            // place only.
            if (!truth)
                result.values.emplace_back(ErrorValues::value());
            else
                result.values.push_back(broadcastAt(*truth ? chosen : otherwise, r, c));
        }
    return result;
}

} // namespace excelengine
