/*
 * Computes the worksheet functions that reduce arguments to a count, sum, extreme, position, shape
 * or statistic. `callAggregate` takes argument expressions and walks referenced cells directly,
 * while the shape and statistics functions take arguments already evaluated to arrays.
 * `callAggregate` and `argumentNumbers` both ask `isTypedValue` how to read an argument: cells and
 * array elements give just the numbers they hold, while a single value of the formula is
 * converted, and text that cannot be converted is an error. ROW and COLUMN need no more than the
 * bounds of a reference.
 */
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/detail/AreaValues.h"
#include "ExcelEngine/evaluation/detail/DecimalSum.h"
#include "ExcelEngine/evaluation/detail/ErrorValues.h"
#include "ExcelEngine/evaluation/detail/SignificantDigits.h"
#include "ExcelEngine/evaluation/detail/TextValues.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace excelengine {

using detail::DecimalSum;
using detail::ErrorValues;
using zedaridev::CellValue;
using zedaridev::Decimal;
using zedaridev::FormulaExpr;
using Kind = FormulaExpr::Kind;
using Value = FormulaEvaluator::Value;
using VKind = CellValue::Kind;
using F = FunctionId;

namespace {

using detail::isText;

// Where a value was met: argument, then row and column (or position) within it, so that the
// first error in argument order and row-major order wins whatever order cells are visited in.
struct Position {
    std::size_t argument = 0;
    std::int64_t row = 0;
    std::int64_t column = 0;
    // Members are compared in the order they are declared, so that order decides which error wins:
    // {0, 9, 2} comes before {1, 0, 0}.
    friend auto operator<=>(const Position &, const Position &) = default;
};

} // namespace

// Says whether the argument stands for cells. A plain reference is accepted by its kind alone and
// may still fail to resolve later; a name or call is accepted only if it resolves to an area now.
bool FormulaEvaluator::Context::isCellArgument(const FormulaExpr &argument, std::int64_t sheet) {
    switch (argument.kind()) {
    case Kind::ref:
    case Kind::range:
        return true;
    case Kind::name:
    case Kind::call: {
        if (!mayGiveReference(argument))
            return false;
        std::vector<std::string> visited;
        return resolveReferenceArea(argument, sheet, visited).has_value();
    }
    default:
        return false;
    }
}

// True means one value, to be converted; false means cells or array elements, which give numbers
// only. So the text "x" as an argument of SUM ends in `#VALUE!`, while the array {"x"} adds
// nothing. With `intersecting` set, operators and elementwise calls count as one value even over
// ranges.
bool FormulaEvaluator::Context::isTypedValue(const FormulaExpr &argument, std::int64_t sheet,
                                             bool intersecting, std::size_t depth) {
    switch (argument.kind()) {
    case Kind::array:
    case Kind::ref:
    case Kind::range:
        return false;
    case Kind::name: {
        // A name of no cells is what its formula is; one that is not known is an error.
        const NameResolution *resolved = resolveName(argument.textValue(), argument.sheet(), sheet);
        if (!resolved)
            return true;
        // Names may lead to further names, so the recursion is bounded; at `maxNameDepth` the
        // answer is false, the reading for array elements. The expression is judged on the sheet
        // its name was resolved to.
        return depth < maxNameDepth
               && isTypedValue(resolved->expression, resolved->sheet, intersecting, depth + 1);
    }
    case Kind::call: {
        const auto id = functionOfCall(argument);
        if (!id)
            return true;
        switch (*id) {
        case F::if_:
        case F::iferror:
        case F::ifna:
        case F::ifs:
        case F::switch_:
        case F::choose:
            // They hand on what they choose: one value unless an array can reach them.
            return intersecting || !mayReturnArray(argument);
        default:
            break;
        }
        // Tested before `intersecting`, because a function flagged `arrayResult` is no single
        // value even then.
        if (hasFunctionFlag(*id, FunctionFlag::arrayResult))
            return false;
        return intersecting || !hasFunctionFlag(*id, FunctionFlag::elementwise)
               || !mayReturnArray(argument);
    }
    case Kind::unary:
    case Kind::binary:
        // A formula of one value per cell reads the ranges of an operator at its own cell.
        return intersecting || !mayReturnArray(argument);
    default:
        return true;
    }
}

// ---- SUM, AVERAGE, MIN, MAX, COUNT, COUNTA ---------------------------------------------------

Value FormulaEvaluator::Context::callAggregate(FunctionId id,
                                               std::span<const FormulaExpr> arguments,
                                               std::int64_t sheet) {
    const bool wantsSum = id == F::sum || id == F::average;
    const bool wantsOrder = id == F::min || id == F::max;
    DecimalSum sum;
    bool sumOverflowed = false;
    std::optional<Decimal> least, greatest;
    std::int64_t numbers = 0, nonBlank = 0;
    std::optional<Position> errorAt;
    Value firstError;

    const auto takeNumber = [&](const Decimal &number) {
        ++numbers;
        // After the first overflow nothing more is added, but the walk goes on: an error value met
        // later still takes precedence over the `#NUM!` of the overflow.
        if (wantsSum && !sumOverflowed && !sum.add(number))
            sumOverflowed = true;
        if (wantsOrder) {
            if (!least || number < *least)
                least = number;
            if (!greatest || number > *greatest)
                greatest = number;
        }
    };
    // A whole number needs no decimal to be counted or summed.
    const auto takeInteger = [&](std::int64_t value) {
        // `least` and `greatest` are not updated here, so this may be called only when
        // `wantsOrder` is false.
        ++numbers;
        if (wantsSum && !sumOverflowed && !sum.addInteger(value))
            sumOverflowed = true;
    };
    const auto noteError = [&](const CellValue &value, const Position &at) {
        // A later call can replace the error already held: one noted at row 7 gives way to one at
        // row 3 of the same argument.
        if (!errorAt || at < *errorAt) {
            errorAt = at;
            firstError = value;
        }
    };
    // A cell of a reference gives only its numbers (dates, times and durations as serials);
    // Booleans, text and errors are not numbers there.
    // Kept out of line so that the walk's per-cell step below, which takes whole numbers itself,
    // stays small enough to be inlined into the walk.
    const auto takeCell = [&](const CellValue &value, const Position &at)
        __attribute__((noinline)) {
        ++nonBlank;
        switch (value.kind()) {
        case VKind::integer:
            if (!wantsOrder) {
                takeInteger(*value.exactInteger());
                break;
            }
            takeNumber(*value.decimalValue());
            break;
        case VKind::number:
            takeNumber(*value.decimalValue());
            break;
        case VKind::date:
        case VKind::time:
        case VKind::duration:
            if (const auto serial = decimalValue(value))
                takeNumber(*serial);
            break;
        case VKind::error:
            noteError(value, at);
            break;
        default:
            break;
        }
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const FormulaExpr &argument = arguments[i];
        const Kind kind = argument.kind();
        // An argument of these kinds that resolves to no area falls through to the reading of
        // values below.
        if (kind == Kind::ref || kind == Kind::range || kind == Kind::name
            || (kind == Kind::call && mayGiveReference(argument))) {
            std::vector<std::string> visited;
            const auto area = [&] {
                if (kind != Kind::call)
                    return resolveReferenceArea(argument, sheet, visited);
                // The conditions and indexes of a call are read as the argument would be.
                const IntersectionFrame frame = argumentFrame(id, i, argument);
                return resolveReferenceArea(argument, sheet, visited);
            }();
            if (unwinding())
                return std::nullopt;
            if (area) {
                const bool finished =
                    visitAreaValues(*area, [&](std::int64_t r, std::int64_t c, const CellValue &v) {
                        // Whole numbers, what summed and counted cells mostly hold, are taken
                        // here, without the general steps.
                        if (v.kind() == VKind::integer && !wantsOrder) {
                            // Repeats what `takeCell` does for an integer when no order is wanted;
                            // the two must stay alike, or a count would depend on the path taken.
                            ++nonBlank;
                            takeInteger(*v.exactInteger());
                            return;
                        }
                        takeCell(v, Position{i, r, c});
                    });
                if (!finished)
                    return std::nullopt;
                continue;
            }
        }
        // Any other argument. One value typed or computed in the formula counts as a number
        // where it reads as one, a blank as 0, and a text that reads as no number is
        // "#VALUE!". The elements of an array give their numbers only, as cells do.
        bool typed = false;
        const std::vector<Value> values = [&] {
            const IntersectionFrame frame = argumentFrame(id, i, argument);
            // Settled while the frame is alive, so that the classification and the evaluation in
            // `rangeValues` see the same `m_intersecting`.
            typed = isTypedValue(argument, sheet, m_intersecting);
            return rangeValues(argument, sheet);
        }();
        if (unwinding())
            return std::nullopt;
        for (std::size_t k = 0; k < values.size(); ++k) {
            const Value &value = values[k];
            // A typed blank is counted as well as added, so a typed 4 and a typed blank average 2.
            // A blank array element leaves the count alone.
            if (!value) {
                if (typed)
                    takeNumber(Decimal());
                continue;
            }
            const Position at{i, 0, static_cast<std::int64_t>(k)};
            if (!typed) {
                takeCell(*value, at);
                continue;
            }
            ++nonBlank;
            if (value->kind() == VKind::error) {
                noteError(*value, at);
                continue;
            }
            if (const auto number = numberValue(value))
                takeNumber(*number);
            else if (isText(*value))
                noteError(ErrorValues::value(), at);
        }
    }

    // The counts are returned before errors are looked at, so errors do not spoil them: over cells
    // holding 1, `#N/A` and 3, COUNT gives 2 and COUNTA 3, while SUM gives `#N/A`.
    if (id == F::count)
        return CellValue::integer(numbers);
    if (id == F::counta)
        return CellValue::integer(nonBlank);
    if (errorAt)
        return firstError;
    if (wantsOrder) {
        // Without numbers MIN and MAX are 0. Past this test `least` and `greatest` both hold a
        // value, since for these two functions numbers are counted only in `takeNumber`, which
        // sets them.
        if (numbers == 0)
            return CellValue::number(Decimal());
        return detail::numberOrNum(id == F::min ? *least : *greatest);
    }
    if (id == F::average && numbers == 0)
        return ErrorValues::div0();
    const auto total = sumOverflowed ? std::nullopt : sum.total();
    if (!total)
        return ErrorValues::num();
    if (id == F::sum)
        return detail::numberOrNum(total);
    return detail::numberOrNum(Decimal::divide(*total, Decimal(numbers)));
}

// ---- ROW, COLUMN, ROWS, COLUMNS, COUNTBLANK --------------------------------------------------

FormulaArray FormulaEvaluator::Context::callRowColumn(FunctionId id,
                                                      std::span<const FormulaExpr> arguments,
                                                      std::int64_t sheet) {
    // Without an argument the last entry of `m_positions` gives the answer; when there is none,
    // the result is `#VALUE!`.
    const bool isRow = id == F::row;
    if (arguments.empty()) {
        if (m_positions.empty())
            return FormulaArray::single(ErrorValues::value());
        const zedaridev::CellRef &current = m_positions.back();
        return FormulaArray::single(CellValue::integer(isRow ? current.row : current.column));
    }
    if (arguments.size() != 1 || !isCellArgument(arguments.front(), sheet))
        return FormulaArray::single(ErrorValues::value());
    // A reference's numbers come from its bounds; no cell is read. A range gives them all, as a
    // column of row numbers or a row of column numbers; a single value takes the first.
    std::vector<std::string> visited;
    const auto area = resolveReferenceArea(arguments.front(), sheet, visited);
    // `isCellArgument` accepts a plain reference by its kind, so one that does not resolve gets
    // here and becomes `#REF!`.
    if (!area)
        return FormulaArray::single(ErrorValues::ref());
    const std::int64_t first = isRow ? area->range.minRow : area->range.minColumn;
    const std::int64_t count = isRow ? area->rowCount() : area->columnCount();
    if (count > maxArrayElements)
        return FormulaArray::single(ErrorValues::num());
    // For B3:D5, ROW gives three rows of one column holding 3, 4, 5, and COLUMN one row of three
    // columns holding 2, 3, 4.
    FormulaArray result{isRow ? count : 1, isRow ? 1 : count, {}};
    result.values.reserve(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k)
        result.values.emplace_back(CellValue::integer(first + k));
    return result;
}

// Works on values alone, whether they came from cells or were computed. An id other than `rows`
// and `columns` is answered as COUNTBLANK, so callers must not pass anything else.
FormulaArray
FormulaEvaluator::Context::callShapeOfValues(FunctionId id,
                                             const std::vector<FormulaArray> &arrays) const {
    if (arrays.size() != 1)
        return FormulaArray::single(ErrorValues::value());
    const FormulaArray &array = arrays.front();
    if (id == F::rows)
        return FormulaArray::single(CellValue::integer(array.rows));
    if (id == F::columns)
        return FormulaArray::single(CellValue::integer(array.columns));
    // Empty text counts as blank here, though COUNTA counts it as filled: 5, a blank and "" give
    // 2.
    const auto blank = std::count_if(array.values.begin(), array.values.end(), [](const Value &v) {
        return !v || (v->kind() == VKind::text && v->textView().empty());
    });
    return FormulaArray::single(CellValue::integer(blank));
}

// ---- Statistics ------------------------------------------------------------------------------

std::optional<std::vector<double>>
FormulaEvaluator::Context::argumentNumbers(FunctionId id, const std::vector<FormulaArray> &arrays,
                                           std::span<const FormulaExpr> arguments,
                                           std::int64_t sheet) {
    // None and an empty list differ. None means a typed text that reads as no number, which
    // callers turn into `#VALUE!`; an empty list is left to each function: 0 for PRODUCT, `#NUM!`
    // for MEDIAN, `#DIV/0!` for variances and deviations.
    std::vector<double> numbers;
    // A call can count as one value in `isTypedValue` and still resolve to cells, so
    // `isCellArgument` is asked too; its texts and blanks are then skipped, as for a plain
    // reference.
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        // Cells and the elements of arrays give their numbers only; one value typed or
        // computed in the formula is read as a number, a blank as 0.
        const bool typed =
            i < arguments.size()
            && isTypedValue(arguments[i], sheet, m_intersecting && !readsWhole(id, i, arguments[i]))
            && !isCellArgument(arguments[i], sheet);
        if (unwinding())
            return numbers;
        for (const Value &value : arrays[i].values) {
            if (!value) {
                if (typed)
                    numbers.push_back(0);
                continue;
            }
            if (value->kind() == VKind::error)
                continue;
            if (!typed) {
                if (const auto number = decimalValue(value))
                    numbers.push_back(number->toDouble());
                continue;
            }
            if (const auto number = numberValue(value))
                numbers.push_back(number->toDouble());
            else if (isText(*value))
                return std::nullopt;
        }
    }
    return numbers;
}

// None means that the id is not handled here; failures come back as a single error value instead.
// The numbers come from `arrays`, while `arguments` tells which values were typed or left out.
std::optional<FormulaArray>
FormulaEvaluator::Context::callStatistics(FunctionId id, const std::vector<FormulaArray> &arrays,
                                          std::span<const FormulaExpr> arguments,
                                          std::int64_t sheet) {
    const zedaridev::DateEpoch &epoch = workbook().epoch;
    switch (id) {
    case F::product: {
        const auto read = argumentNumbers(id, arrays, arguments, sheet);
        if (!read)
            return FormulaArray::single(ErrorValues::value());
        const std::vector<double> &numbers = *read;
        // No numbers give 0, not the 1 that the loop's starting value would leave.
        if (numbers.empty())
            return numberResult(0);
        double product = 1;
        for (const double x : numbers)
            product *= x;
        return numberResult(product);
    }
    case F::sumproduct: {
        if (arrays.empty())
            return FormulaArray::single(ErrorValues::value());
        // Elements are paired by their flat index, so the shapes must be equal: a 1 by 3 and a 3
        // by 1 array are refused though both hold three values. {1,2} with {3,4} gives 1*3 + 2*4 =
        // 11.
        for (const FormulaArray &array : arrays)
            if (array.rows != arrays.front().rows || array.columns != arrays.front().columns)
                return FormulaArray::single(ErrorValues::value());
        detail::DoubleSum sum;
        for (std::size_t j = 0; j < arrays.front().values.size(); ++j)
            sum.add(productAt(1.0, arrays, j, epoch));
        return numberResult(sum.cancelled());
    }
    case F::median: {
        auto read = argumentNumbers(id, arrays, arguments, sheet);
        if (!read)
            return FormulaArray::single(ErrorValues::value());
        std::vector<double> &numbers = *read;
        // The middle of no numbers does not exist.
        if (numbers.empty())
            return FormulaArray::single(ErrorValues::num());
        const std::size_t n = numbers.size();
        // Afterwards the element at n / 2 is in its sorted place and nothing before it is larger,
        // so no full sort is needed. For 7, 1, 5, 3 the upper middle is 5, the largest of the
        // front half is 3, and the median is 4.
        std::nth_element(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(n / 2),
                         numbers.end());
        const double upper = numbers[n / 2];
        if (n % 2 == 1)
            return numberResult(upper);
        const double lower = *std::max_element(
            numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(n / 2));
        return numberResult((lower + upper) * 0.5);
    }
    case F::large:
    case F::small: {
        if (arrays.size() != 2)
            return FormulaArray::single(ErrorValues::num());
        // A rank between two whole ones is the next one up: LARGE(x,1.5) is the second
        // largest. Below 1 there is none.
        const auto rank = arguments[1].kind() == Kind::missing
                              ? std::nullopt
                              : numberValue(argumentValue(1, arrays));
        // The rank goes through `fifteenDigits` first because `ceil` would otherwise lift a whole
        // rank with a trace of excess to the next one. A missing or unreadable rank becomes 0 and
        // is refused below.
        const double k = rank ? detail::fifteenDigits(*rank).toDouble() : 0;
        if (!(k >= 1))
            return FormulaArray::single(ErrorValues::num());
        std::vector<double> values = doubleValues(arrays.front().values, epoch);
        // Compared as doubles before the cast, so a huge rank is refused here and `values.size() -
        // whole` cannot wrap below zero.
        if (static_cast<double>(values.size()) < std::ceil(k))
            return FormulaArray::single(ErrorValues::num());
        const auto whole = static_cast<std::size_t>(std::ceil(k));
        // The index is into ascending order: of 10, 20, 30, 40, LARGE with 2 takes index 2, which
        // is 30, and SMALL with 1.5 rounds up to 2 and takes index 1, which is 20.
        const auto index =
            static_cast<std::ptrdiff_t>(id == F::large ? values.size() - whole : whole - 1);
        std::nth_element(values.begin(), values.begin() + index, values.end());
        return numberResult(values[static_cast<std::size_t>(index)]);
    }
    case F::rank:
    case F::rankEq: {
        if (arrays.size() < 2 || arrays.size() > 3 || arguments.front().kind() == Kind::missing)
            return FormulaArray::single(ErrorValues::value());
        const auto number = numberValue(argumentValue(0, arrays));
        if (!number)
            return FormulaArray::single(ErrorValues::value());
        const double x = number->toDouble();
        const std::vector<double> list = doubleValues(arrays[1].values, epoch);
        if (std::find(list.begin(), list.end(), x) == list.end())
            return FormulaArray::single(ErrorValues::na());
        bool ascending = false;
        if (arrays.size() == 3 && arguments[2].kind() != Kind::missing) {
            const auto order = numberValue(argumentValue(2, arrays));
            // Zero means descending, as does an order left out; a value that reads as no number
            // counts as ascending.
            ascending = !order || !order->isZero();
        }
        // Counting the entries ahead gives equal entries one rank and skips the next: descending
        // over 9, 7, 7, 5, both 7s rank 2 and 5 ranks 4.
        const auto ahead = std::count_if(list.begin(), list.end(), [&](double entry) {
            return ascending ? entry < x : entry > x;
        });
        return FormulaArray::single(CellValue::integer(1 + ahead));
    }
    case F::stdev:
    case F::stdevS:
    case F::stdevP:
    case F::stdevp:
    case F::var:
    case F::varS:
    case F::varP:
    case F::varp: {
        const bool sample = id == F::stdev || id == F::stdevS || id == F::var || id == F::varS;
        const auto read = argumentNumbers(id, arrays, arguments, sheet);
        if (!read)
            return FormulaArray::single(ErrorValues::value());
        const std::vector<double> &numbers = *read;
        const std::size_t n = numbers.size();
        // The sample forms divide by n - 1 and so need two numbers; the others need one.
        if (n < (sample ? 2u : 1u))
            return FormulaArray::single(ErrorValues::div0());
        double sum = 0;
        for (const double x : numbers)
            sum += x;
        const double mean = sum / static_cast<double>(n);
        // For 2, 4, 6 the mean is 4 and the squares add up to 8: the sample variance is 8 / 2 = 4
        // with a deviation of 2, and the population variance is 8 / 3.
        double squares = 0;
        for (const double x : numbers)
            squares += (x - mean) * (x - mean);
        const double variance = squares / static_cast<double>(sample ? n - 1 : n);
        const bool deviation =
            id == F::stdev || id == F::stdevS || id == F::stdevP || id == F::stdevp;
        return numberResult(deviation ? std::sqrt(variance) : variance);
    }
    default:
        return std::nullopt;
    }
}

} // namespace excelengine
