#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/detail/ErrorValues.h"
#include "ExcelEngine/evaluation/detail/TextValues.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace excelengine {

using detail::ErrorValues;
using zedaridev::CellValue;
using zedaridev::FormulaExpr;
using Kind = FormulaExpr::Kind;
using Value = FormulaEvaluator::Value;
using VKind = CellValue::Kind;
using F = FunctionId;

namespace {

// The answer of a function whose family the library does not calculate yet: a formula that
// uses it shows the value cached in the file.
FormulaArray notCalculated() {
    return FormulaArray::single(ErrorValues::name());
}

bool isReferenceArgument(const FormulaExpr &argument) noexcept {
    return argument.kind() == Kind::ref || argument.kind() == Kind::range;
}

// Whether a call of an element-wise function meets an array at an argument it applies element
// by element over, so that it gives an array where arrays are evaluated. Inline: every call
// argument of every basic call asks it.
inline bool isElementwiseOverArrays(FunctionId id, const FormulaExpr &call) {
    return hasFunctionFlag(id, FunctionFlag::elementwise) && call.mayStandForSeveralValues()
           && FormulaEvaluator::mayReturnArray(call);
}

// Whether `rangeValues` reads the argument as the single value of `evaluateScalar`. Inline:
// every argument of every basic call asks it.
inline bool givesOneValue(const FormulaExpr &argument) {
    switch (argument.kind()) {
    case Kind::array:
    case Kind::name:
    case Kind::range:
        return false;
    case Kind::call: {
        const auto id = functionOfCall(argument);
        return !id
               || (!hasFunctionFlag(*id, FunctionFlag::arrayResult)
                   && !isElementwiseOverArrays(*id, argument));
    }
    case Kind::unary:
    case Kind::binary:
        return !FormulaEvaluator::mayReturnArray(argument);
    default:
        return true;
    }
}

using detail::isTextValue;

} // namespace

// Inline into the calls' loops over their arguments; the leaves are handled as
// `evaluateScalar` handles them. Every way into a call checks the depth of the names under way,
// which its arguments do not change, so a leaf takes only the step: a literal does not read the
// sheet, and the cell step checks it itself, with the same answer as the node's check.
[[gnu::always_inline]] inline Value
FormulaEvaluator::Context::evaluateArgument(const FormulaExpr &argument, std::int64_t sheet) {
    const Kind kind = argument.kind();
    const bool leaf = kind == Kind::number || kind == Kind::string
                      || (kind == Kind::ref && !argument.mayNameSheet());
    if (!leaf)
        return evaluateScalar(argument, sheet);
    if (!enterStep())
        return std::nullopt;
    if (kind == Kind::number)
        return argument.numberCellValue();
    if (kind == Kind::string)
        return argument.textCellValue();
    const NativeFrame frame(m_nativeDepth);
    const zedaridev::CellRef &cell = argument.cell();
    return evaluateCell(cell.row, cell.column, sheet);
}

// `evaluateScalar` of an argument that calls `callee` for one value, inline into the calls'
// loops as well: a nested call is evaluated without a frame of the general evaluation between.
// The names need no check, as for a leaf; the sheet does, as the call reads it and not every way
// into the call around it has checked it.
[[gnu::always_inline]] inline Value
FormulaEvaluator::Context::evaluateCallArgument(std::optional<FunctionId> callee,
                                                const FormulaExpr &argument, std::int64_t sheet) {
    if (!enterStep())
        return std::nullopt;
    if (sheet < 0 || sheet >= sheetCount()) [[unlikely]]
        return ErrorValues::ref();
    const NativeFrame frame(m_nativeDepth);
    if (!callee || !hasFunctionFlag(*callee, FunctionFlag::extended))
        return callBasicFunction(callee, argument.arguments(), sheet);
    return evaluateCall(argument, sheet);
}

Value FormulaEvaluator::argumentValue(std::size_t index, const std::vector<FormulaArray> &arrays) {
    if (index >= arrays.size())
        return std::nullopt;
    return arrays[index].first();
}

FormulaArray FormulaEvaluator::numberResult(double x) {
    if (!std::isfinite(x))
        return FormulaArray::single(ErrorValues::num());
    return FormulaArray::single(CellValue::fromDouble(x));
}

std::optional<std::int64_t>
FormulaEvaluator::Context::integerArgument(std::size_t index, std::int64_t fallback, bool required,
                                           const std::vector<FormulaArray> &arrays,
                                           std::span<const FormulaExpr> arguments) const {
    if (index >= arguments.size() || arguments[index].kind() == Kind::missing) {
        if (required)
            return std::nullopt;
        return fallback;
    }
    return integerOfValue(argumentValue(index, arrays));
}

std::optional<std::int64_t> FormulaEvaluator::Context::integerOfValue(const Value &value) const {
    // A whole number below 2^53, a column number or a count, is its double exactly.
    constexpr std::int64_t exactBound = std::int64_t{1} << 53;
    if (const auto x = value ? value->exactInteger() : std::nullopt;
        x && *x > -exactBound && *x < exactBound)
        return *x;
    const auto number = numberValue(value);
    if (!number)
        return std::nullopt;
    const double x = number->toDouble();
    if (!std::isfinite(x) || std::fabs(x) >= 9'223'372'036'854'775'808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(x));
}

std::string FormulaEvaluator::Context::textArgument(std::size_t index,
                                                    const std::vector<FormulaArray> &arrays) const {
    return textValue(argumentValue(index, arrays));
}

// ---- The two entries -------------------------------------------------------------------------

FormulaArray FormulaEvaluator::Context::callFunction(FunctionId id,
                                                     std::span<const FormulaExpr> arguments,
                                                     std::int64_t sheet) {
    // Functions that read their arguments as they please come first, unevaluated.
    if (hasFunctionFlag(id, FunctionFlag::secondary))
        return callSecondaryFunction(id, arguments, sheet);
    switch (id) {
    case F::if_:
    case F::iferror:
    case F::ifna:
        return evaluateConditionalMatrix(id, arguments, sheet);
    case F::ifs:
    case F::switch_: {
        const Choice choice =
            id == F::ifs ? chooseIfs(arguments, sheet) : chooseSwitch(arguments, sheet);
        if (unwinding())
            return {};
        return matrixOfChoice(choice, arguments, sheet);
    }
    case F::sumifs:
    case F::countifs:
    case F::averageif:
    case F::averageifs:
    case F::minifs:
    case F::maxifs:
        return callConditionalAggregate(id, arguments, sheet);
    case F::row:
    case F::column:
        return callRowColumn(id, arguments, sheet);
    case F::vlookup:
    case F::hlookup:
    case F::match:
    case F::xmatch:
    case F::xlookup:
        return callLookupFunction(id, arguments, sheet);
    case F::choose:
        // A formula of one value per cell reads the reference CHOOSE gives as it reads INDEX's:
        // a range chosen stands for its cell in the formula's row or column.
        if (m_intersecting) {
            const Choice choice = chooseByIndex(arguments, sheet);
            if (unwinding())
                return {};
            return matrixOfChoice(choice, arguments, sheet);
        }
        break;
    default:
        break;
    }
    if ((id == F::countblank || id == F::rows || id == F::columns) && arguments.size() == 1) {
        std::vector<std::string> visited;
        if (const auto area = resolveReferenceArea(arguments.front(), sheet, visited)) {
            // ROWS and COLUMNS of a reference count its bounds without reading a cell.
            if (id == F::rows)
                return FormulaArray::single(CellValue::integer(area->rowCount()));
            if (id == F::columns)
                return FormulaArray::single(CellValue::integer(area->columnCount()));
            // COUNTBLANK of a reference counts the cells equal to the empty text.
            const std::array<FormulaExpr, 2> countIf{arguments.front(), FormulaExpr::string("")};
            return callConditionalAggregate(F::countif, countIf, sheet);
        }
    }
    if (id == F::index)
        if (auto result = indexOfReference(arguments, sheet))
            return std::move(*result);

    std::vector<FormulaArray> arrays;
    arrays.reserve(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const IntersectionFrame frame = argumentFrame(id, i, arguments[i]);
        arrays.push_back(evaluateMatrix(arguments[i], sheet));
        if (unwinding())
            return {};
    }
    switch (id) {
    // These see error values as ordinary values.
    case F::isblank:
    case F::isnumber:
    case F::istext:
    case F::islogical:
    case F::isna:
    case F::iserr:
    case F::iserror:
    case F::n:
        return callInformation(id, arrays, arguments);
    case F::na:
    case F::true_:
    case F::false_:
        if (!arguments.empty())
            return FormulaArray::single(ErrorValues::value());
        if (id == F::na)
            return FormulaArray::single(ErrorValues::na());
        return FormulaArray::single(CellValue::boolean(id == F::true_));
    case F::countblank:
    case F::rows:
    case F::columns:
        return callShapeOfValues(id, arrays);
    case F::index:
    case F::choose:
    case F::sequence:
    case F::transpose:
    case F::filter:
    case F::unique:
    case F::sort:
    case F::sortby:
    case F::take:
    case F::drop:
    case F::hstack:
    case F::vstack:
        return callArrayFunction(id, arguments, arrays);
    default:
        if (hasFunctionFlag(id, FunctionFlag::arrayResult))
            return notCalculated();
        break;
    }
    // Every other function fails with the first error among its arguments' values.
    for (const FormulaArray &array : arrays)
        for (const Value &value : array.values)
            if (detail::isErrorValue(value))
                return FormulaArray::single(value);
    if (id == F::xor_)
        return FormulaArray::single(callXor(arrays, arguments));
    if (auto result = callStatistics(id, arrays, arguments, sheet))
        return std::move(*result);
    if (auto result = callMathText(id, arrays, arguments))
        return std::move(*result);
    switch (id) {
    case F::date:
    case F::year:
    case F::month:
    case F::day:
    case F::days:
    case F::edate:
    case F::eomonth:
    case F::weekday:
    case F::today:
    case F::now:
    case F::time:
    case F::hour:
    case F::minute:
    case F::second:
        return callDateFunction(id, arguments, arrays);
    default:
        return notCalculated();
    }
}

Value FormulaEvaluator::Context::callBasicFunction(std::optional<FunctionId> id,
                                                   std::span<const FormulaExpr> arguments,
                                                   std::int64_t sheet) {
    // One switch rather than a test of the optional id per function: every call passes here.
    if (id) {
        switch (*id) {
        case F::sumif:
        case F::countif:
            return callConditionalAggregate(*id, arguments, sheet).first();
        case F::and_:
        case F::or_:
            return callAndOr(*id == F::and_, arguments, sheet);
        case F::sum:
        case F::average:
        case F::min:
        case F::max:
        case F::count:
        case F::counta:
            return callAggregate(*id, arguments, sheet);
        default:
            break;
        }
    }
    // Every other name, an unknown one included, has its arguments collected first, on the
    // context's argument stack above those of the calls that are collecting around it: a call
    // allocates no list of its own. An argument that stands for one value is collected without
    // a list of its own either.
    const ArgumentFrame frame(m_arguments);
    // Each argument is read only after the whole of the one before it; where the tree was not
    // read lately, fetching all of their nodes now overlaps those cache misses.
    for (const FormulaExpr &argument : arguments)
        argument.prefetch();
    bool anyError = false;
    const auto collect = [&](Value &&value) {
        anyError = anyError || detail::isErrorValue(value);
        m_arguments.push(std::move(value));
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const FormulaExpr &argument = arguments[i];
        // The next argument's node has had time to arrive; what it points to is fetched while
        // this one is evaluated.
        if (i + 1 < arguments.size())
            arguments[i + 1].prefetchOperands();
        // Once the query unwinds, every later argument gives nothing at its first step, so the
        // single values are let run to the end of the list. A call gives one value unless it
        // calls an array function, or applies one element by element over arrays where the
        // function takes several values; its id is read once for that and for its evaluation.
        if (argument.kind() == Kind::call) {
            const auto callee = functionOfCall(argument);
            if (!callee
                || (!hasFunctionFlag(*callee, FunctionFlag::arrayResult)
                    && (!id || argumentKind(*id, i) == ArgumentKind::value
                        || !isElementwiseOverArrays(*callee, argument)))) {
                collect(evaluateCallArgument(callee, argument, sheet));
                continue;
            }
        } else if (givesOneValue(argument)) {
            collect(evaluateArgument(argument, sheet));
            continue;
        }
        // In a legacy formula a range where the function takes one value is intersected; an
        // unknown function's arguments are collected as they are, its result being "#NAME?".
        if (m_intersecting && id && argumentKind(*id, i) == ArgumentKind::value) {
            collect(evaluateScalar(argument, sheet));
            continue;
        }
        std::vector<Value> values = [&] {
            const IntersectionFrame frame(*this,
                                          m_intersecting && !(id && readsWhole(*id, i, argument)));
            return rangeValues(argument, sheet);
        }();
        if (unwinding())
            return std::nullopt;
        for (Value &value : values)
            collect(std::move(value));
    }
    if (unwinding())
        return std::nullopt;
    const std::span<Value> collected = frame.values();
    if (anyError)
        return *std::find_if(collected.begin(), collected.end(), detail::isErrorValue);
    if (id == F::not_) {
        if (collected.size() != 1)
            return ErrorValues::value();
        const auto truth = booleanValue(collected.front());
        if (!truth)
            return ErrorValues::value();
        return CellValue::boolean(!*truth);
    }
    if (id)
        return callBasicMathText(*id, collected);
    return ErrorValues::name();
}

// ---- Logical functions -----------------------------------------------------------------------

FormulaArray FormulaEvaluator::Context::matrixOfChoice(const Choice &choice,
                                                       std::span<const FormulaExpr> arguments,
                                                       std::int64_t sheet) {
    if (choice.argument == Choice::noArgument)
        return FormulaArray::single(choice.value);
    return evaluateMatrix(arguments[choice.argument], sheet);
}

Value FormulaEvaluator::Context::valueOfChoice(const Choice &choice,
                                               std::span<const FormulaExpr> arguments,
                                               std::int64_t sheet) {
    if (choice.argument == Choice::noArgument)
        return choice.value;
    return firstOfMatrix(arguments[choice.argument], sheet);
}

FormulaEvaluator::Context::Choice
FormulaEvaluator::Context::chooseIfs(std::span<const FormulaExpr> arguments, std::int64_t sheet) {
    if (arguments.size() < 2 || arguments.size() % 2 != 0)
        return {Choice::noArgument, ErrorValues::value()};
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const Value condition = evaluateScalar(arguments[i], sheet);
        if (unwinding())
            return {};
        if (auto decided = choiceOfTruth(condition, i + 1))
            return *std::move(decided);
    }
    return {Choice::noArgument, ErrorValues::na()};
}

FormulaEvaluator::Context::Choice
FormulaEvaluator::Context::chooseByIndex(std::span<const FormulaExpr> arguments,
                                         std::int64_t sheet) {
    if (arguments.size() < 2 || arguments.front().kind() == Kind::missing)
        return {Choice::noArgument, ErrorValues::value()};
    const Value index = evaluateScalar(arguments.front(), sheet);
    if (unwinding())
        return {};
    if (detail::isErrorValue(index))
        return {Choice::noArgument, index};
    const std::optional<std::int64_t> chosen = integerOfValue(index);
    if (!chosen || *chosen < 1 || *chosen >= static_cast<std::int64_t>(arguments.size()))
        return {Choice::noArgument, ErrorValues::value()};
    return {static_cast<std::size_t>(*chosen), {}};
}

std::optional<FormulaEvaluator::Context::Choice>
FormulaEvaluator::Context::choiceOfTruth(const Value &condition, std::size_t whenTrue) const {
    if (detail::isErrorValue(condition))
        return Choice{Choice::noArgument, condition};
    const auto truth = booleanValue(condition);
    if (!truth)
        return Choice{Choice::noArgument, ErrorValues::value()};
    if (*truth)
        return Choice{whenTrue, {}};
    return std::nullopt;
}

FormulaEvaluator::Context::Choice
FormulaEvaluator::Context::chooseSwitch(std::span<const FormulaExpr> arguments,
                                        std::int64_t sheet) {
    if (arguments.size() < 3)
        return {Choice::noArgument, ErrorValues::value()};
    const Value subject = evaluateScalar(arguments.front(), sheet);
    if (unwinding())
        return {};
    if (detail::isErrorValue(subject))
        return {Choice::noArgument, subject};
    for (std::size_t i = 1; i + 1 < arguments.size(); i += 2) {
        const Value candidate = evaluateScalar(arguments[i], sheet);
        if (unwinding())
            return {};
        if (compareValues(candidate, subject) == 0)
            return {i + 1, {}};
    }
    if (arguments.size() % 2 != 0)
        return {Choice::noArgument, ErrorValues::na()};
    return {arguments.size() - 1, {}};
}

Value FormulaEvaluator::Context::callAndOr(bool isAnd, std::span<const FormulaExpr> arguments,
                                           std::int64_t sheet) {
    bool any = false, all = true, some = false;
    // Takes one value into the result; false, with the result in `failure`, when it decides it.
    Value failure;
    const auto take = [&](const Value &value, bool reference) {
        if (detail::isErrorValue(value)) {
            failure = value;
            return false;
        }
        const Truth truth = logicalTruth(value, reference);
        if (truth == Truth::skipped)
            return true;
        if (truth == Truth::invalid) {
            failure = ErrorValues::value();
            return false;
        }
        any = true;
        all = all && truth == Truth::yes;
        some = some || truth == Truth::yes;
        return true;
    };
    for (const FormulaExpr &argument : arguments) {
        const bool reference = isReferenceArgument(argument);
        if (givesOneValue(argument)) {
            // One value needs no list.
            const Value value = evaluateScalar(argument, sheet);
            if (unwinding())
                return std::nullopt;
            if (!take(value, reference))
                return failure;
            continue;
        }
        const std::vector<Value> values = [&] {
            // Every argument of AND and OR is a reference argument.
            const IntersectionFrame frame = argumentFrame(isAnd ? F::and_ : F::or_, 0, argument);
            return rangeValues(argument, sheet);
        }();
        if (unwinding())
            return std::nullopt;
        for (const Value &value : values)
            if (!take(value, reference))
                return failure;
    }
    if (!any)
        return ErrorValues::value();
    return CellValue::boolean(isAnd ? all : some);
}

FormulaEvaluator::Context::Truth FormulaEvaluator::Context::logicalTruth(const Value &value,
                                                                         bool reference) const {
    // Cells that hold nothing or text do not take part.
    if (reference && (!value || isTextValue(value)))
        return Truth::skipped;
    if (!value)
        return Truth::no;
    if (value->kind() != VKind::boolean && !value->isNumeric() && !value->isTemporal()
        && !isTextValue(value))
        return Truth::invalid;
    const std::optional<bool> truth = booleanValue(value);
    if (!truth)
        return Truth::invalid;
    return *truth ? Truth::yes : Truth::no;
}

Value FormulaEvaluator::Context::callXor(const std::vector<FormulaArray> &arrays,
                                         std::span<const FormulaExpr> arguments) const {
    std::size_t counted = 0, trues = 0;
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        const bool reference = i < arguments.size() && isReferenceArgument(arguments[i]);
        for (const Value &value : arrays[i].values) {
            const Truth truth = logicalTruth(value, reference);
            if (truth == Truth::skipped)
                continue;
            if (truth == Truth::invalid)
                return ErrorValues::value();
            ++counted;
            trues += truth == Truth::yes ? 1 : 0;
        }
    }
    if (counted == 0)
        return ErrorValues::value();
    return CellValue::boolean(trues % 2 == 1);
}

} // namespace excelengine
