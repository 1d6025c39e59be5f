/*
 * Computes the functions that return or reshape arrays: INDEX, CHOOSE, SEQUENCE, TRANSPOSE,
 * FILTER, UNIQUE, SORT, SORTBY, TAKE, DROP, HSTACK and VSTACK. callArrayFunction works on
 * arguments already evaluated to arrays stored row by row, and the functions that select or
 * reorder rows and columns build lists of zero-based indexes that submatrix then copies out. INDEX
 * on a reference has its own path: indexArea works out the selected range from the argument
 * expressions, and indexOfReference evaluates only the cells in it. A call that fails as a whole
 * returns a one-value array holding the error, while an error that concerns one element stays in
 * that element.
 */
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/detail/ErrorValues.h"
#include "ExcelEngine/evaluation/detail/SignificantDigits.h"
#include "ExcelEngine/evaluation/detail/TextValues.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <span>
#include <unordered_map>

namespace excelengine {

using detail::ErrorValues;
using zedaridev::CellValue;
using zedaridev::Decimal;
using zedaridev::FormulaExpr;
using Kind = FormulaExpr::Kind;
using Value = FormulaEvaluator::Value;
using Context = FormulaEvaluator::Context;
using F = FunctionId;
using Indexes = std::vector<std::int64_t>;

namespace {

// Upper limit on the number of values in a result. The size checks compare rows with maxValues /
// columns, because the product rows * columns could overflow before it was compared; columns must
// be at least 1 by then.
constexpr std::int64_t maxValues = FormulaEvaluator::maxArrayElements;

FormulaArray failure(const CellValue &error) {
    return FormulaArray::single(error);
}

using detail::zeroNumber;

bool omitted(std::span<const FormulaExpr> arguments, std::size_t index) noexcept {
    return index >= arguments.size() || arguments[index].kind() == Kind::missing;
}

// The value at row r, column c; an entry past the stored values is a blank.
const Value &valueAt(const FormulaArray &array, std::int64_t r, std::int64_t c) {
    // Static because the function returns a reference: a local blank would be gone by the time the
    // caller read it.
    static const Value blank;
    // Values lie row by row, so row 1, column 2 of a three-column array is entry 1 * 3 + 2 = 5. A
    // column beyond the width would land in the next row instead of on a blank, so callers keep c
    // below array.columns themselves.
    const auto i = static_cast<std::size_t>(r * array.columns + c);
    return i < array.values.size() ? array.values[i] : blank;
}

Indexes allIndexes(std::int64_t count) {
    // A negative count gives an empty list; cast straight to size_t it would ask for an enormous
    // one.
    Indexes indexes(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    std::iota(indexes.begin(), indexes.end(), std::int64_t{0});
    return indexes;
}

// The chosen rows by the chosen columns, in the order given.
FormulaArray submatrix(const FormulaArray &array, std::span<const std::int64_t> rows,
                       std::span<const std::int64_t> columns, bool blankAsZero = false) {
    FormulaArray result{static_cast<std::int64_t>(rows.size()),
                        static_cast<std::int64_t>(columns.size()),
                        {}};
    result.values.reserve(rows.size() * columns.size());
    for (const std::int64_t r : rows)
        for (const std::int64_t c : columns) {
            const Value &value = valueAt(array, r, c);
            // INDEX asks for blanks as the number 0; the other callers leave the flag off, so
            // blanks stay blank in their results.
            result.values.push_back(blankAsZero && !value ? Value(zeroNumber()) : value);
        }
    return result;
}

// The integer part of a number below 2^63 in magnitude; none for no number or a larger one.
std::optional<std::int64_t> integerPart(const std::optional<Decimal> &number) {
    if (!number)
        return std::nullopt;
    const double x = number->toDouble();
    // Converting a double outside the int64 range is undefined, so the bound is tested before the
    // cast. The test also turns away -2^63, so a result can be negated without overflow.
    if (!std::isfinite(x) || std::fabs(x) >= 9'223'372'036'854'775'808.0)
        return std::nullopt;
    // Truncation is toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<std::int64_t>(std::trunc(x));
}

// A flag argument: `fallback` when absent or left empty, else the truth of its first value.
std::optional<bool> booleanArgument(const Context &context, std::size_t index, bool fallback,
                                    const std::vector<FormulaArray> &arrays,
                                    std::span<const FormulaExpr> arguments) {
    if (omitted(arguments, index))
        return fallback;
    // An empty optional here means the value has no reading as a flag, which is different from an
    // absent argument; callers answer it with #VALUE!.
    return context.booleanValue(FormulaEvaluator::argumentValue(index, arrays));
}

// A count, index, order or flag argument whose first value is an error stands for that error:
// the first such argument, in the order given, is the call's result. A value further inside an
// array argument is data and travels as a value.
std::optional<CellValue> scalarArgumentError(const std::vector<FormulaArray> &arrays,
                                             std::span<const FormulaExpr> arguments,
                                             std::initializer_list<std::size_t> indexes) {
    // Callers run this before they convert the arguments, so that an error passed in is returned
    // as itself and not replaced by the general error for a failed conversion. The order of the
    // list decides which error wins when several arguments hold one.
    for (const std::size_t index : indexes) {
        if (omitted(arguments, index))
            continue;
        const Value value = FormulaEvaluator::argumentValue(index, arrays);
        if (detail::isErrorValue(value))
            return *value;
    }
    return std::nullopt;
}

// An item of FILTER, UNIQUE, SORT and SORTBY is a row, or a column when working by columns.
struct Items {
    // Held by reference, so an Items must not outlive the array it views.
    const FormulaArray &array;
    bool byColumns;

    std::int64_t count() const noexcept { return byColumns ? array.columns : array.rows; }
    std::int64_t length() const noexcept { return byColumns ? array.rows : array.columns; }
    // Hides the orientation from the callers: item 2, position 0 is row 2, column 0 when working
    // by rows, and row 0, column 2 when working by columns.
    const Value &at(std::int64_t item, std::int64_t position) const {
        return byColumns ? valueAt(array, position, item) : valueAt(array, item, position);
    }
    // The array with only the given items, in the given order.
    FormulaArray select(std::span<const std::int64_t> items) const {
        // Every position of a kept item is copied, so only the number and order of the items
        // change, never their length.
        const Indexes across = allIndexes(length());
        return byColumns ? submatrix(array, across, items) : submatrix(array, items, across);
    }
};

// Appends one value's key with its length in front, so that joined keys cannot run together.
void appendKey(std::string &out, const std::string &key) {
    // The keys "t:a" and "n:1" join as "3:t:a3:n:1". Without the lengths, a text that happens to
    // contain "n:1" could make two different rows produce the same joined key.
    out += std::to_string(key.size());
    out += ':';
    out += key;
}

} // namespace

// Returns the zero-based indexes that TAKE or DROP keeps along one dimension, as a run from first
// up to but not including last. Without a count the whole dimension is kept. A positive count
// works from the start and a negative one from the end: for length 5 and count -2, TAKE gives 3, 4
// and DROP gives 0, 1, 2.
std::vector<std::int64_t> FormulaEvaluator::takeDropIndexes(std::optional<std::int64_t> count,
                                                            std::int64_t length,
                                                            FunctionId function) {
    std::int64_t first = 0, last = std::max<std::int64_t>(length, 0);
    if (count) {
        const std::int64_t k = *count;
        // -k cannot overflow for an argument, but a caller's minimum would.
        const std::int64_t magnitude =
            k >= 0 ? k : (k == std::numeric_limits<std::int64_t>::min() ? last : -k);
        // Capping at the length keeps first and last in range. TAKE of 7 from 5 keeps all five,
        // and DROP of 7 from 5 leaves first equal to last and so an empty list, which the caller
        // reports as an error.
        const std::int64_t n = std::min(magnitude, last);
        if (function == FunctionId::take) {
            if (k >= 0)
                last = n;
            else
                first = last - n;
        } else if (k >= 0) {
            first = n;
        } else {
            last -= n;
        }
    }
    Indexes indexes;
    indexes.reserve(static_cast<std::size_t>(last - first));
    for (std::int64_t i = first; i < last; ++i)
        indexes.push_back(i);
    return indexes;
}

// Two values are the same to UNIQUE exactly when their keys are equal. The letter in front keeps
// the kinds apart: the boolean true gives "b:true", while the text "true" gives "t:true".
std::string FormulaEvaluator::Context::uniquenessKey(const Value &value) const {
    if (!value)
        return "n:0"; // a blank is the number 0
    // The key uses what comparedNumber returns, not the stored number, so numbers it maps to the
    // same text count as one value. This test precedes the switch, which has no case of its own
    // for numbers.
    if (const auto number = decimalValue(value))
        return "n:" + detail::comparedNumber(*number).text();
    switch (value->kind()) {
    case CellValue::Kind::boolean:
        return *value->boolValue() ? "b:true" : "b:false";
    case CellValue::Kind::error:
        return "e:" + std::string(value->textView());
    default:
        // Case folding makes "ABC" and "abc" share one key, so UNIQUE ignores case in text.
        return "t:" + zedaridev::caseFolded(textValue(value));
    }
}

// Finds the range that INDEX selects, without evaluating its cells. No value means the call is not
// of this form: a wrong number of arguments, or a first argument that does not resolve to an area.
// Otherwise the result holds an area or an error, except while unwinding, when it may hold
// neither.
std::optional<FormulaEvaluator::Context::IndexedArea>
FormulaEvaluator::Context::indexArea(std::span<const FormulaExpr> arguments, std::int64_t sheet) {
    if (arguments.size() != 2 && arguments.size() != 3)
        return std::nullopt;
    std::vector<std::string> visited;
    const auto area = resolveReferenceArea(arguments.front(), sheet, visited);
    if (!area)
        return std::nullopt;
    const auto failed = [](const CellValue &error) { return IndexedArea{{}, error}; };

    // A row or column number: an error value is the result, a value without an integer reading
    // is "#VALUE!".
    Value error;
    // Reports failure through the shared variable error, but leaves it empty when evaluation is
    // unwinding. Callers must therefore check unwinding() before they dereference error.
    const auto position = [&](const FormulaExpr &expression) -> std::optional<std::int64_t> {
        const Value value = evaluateScalar(expression, sheet);
        if (unwinding())
            return std::nullopt;
        if (detail::isErrorValue(value)) {
            error = value;
            return std::nullopt;
        }
        const auto number = integerPart(numberValue(value));
        if (!number)
            error = ErrorValues::value();
        return number;
    };
    // The row comes first, so if both numbers are errors the row's error is the result and the
    // column is not evaluated at all.
    auto row = position(arguments[1]);
    if (!row)
        return unwinding() ? IndexedArea{} : failed(*error);
    // Decides how a lone number is read: along the row for a one-row area, down the rows for a
    // taller one.
    const bool oneRow = area->rowCount() == 1;
    std::optional<std::int64_t> column;
    if (!omitted(arguments, 2)) {
        column = position(arguments[2]);
        if (!column)
            return unwinding() ? IndexedArea{} : failed(*error);
    } else if (arguments.size() == 2 && oneRow) {
        // INDEX(A1:C1, 2) counts along the row.
        column = row;
        // Must follow the copy into column. INDEX(A1:C1, 2) ends up as row 1, column 2, where
        // leaving row at 2 would fail the range check.
        row = 1;
    } else {
        column = oneRow ? *row : 1;
    }
    // Positions count from 1, and 0 passes this check because it selects a whole row or column.
    if (*row < 0 || *column < 0 || *row > area->rowCount() || *column > area->columnCount())
        return failed(ErrorValues::ref());
    // Zero stands for every row or every column.
    const std::int64_t rows = *row == 0 ? area->rowCount() : 1;
    const std::int64_t columns = *column == 0 ? area->columnCount() : 1;
    if (rows > maxValues / columns)
        return failed(ErrorValues::num());
    // Positions become offsets from the area's corner, with 0 starting at its edge. In an area
    // whose minRow is 2, row 3 gives firstRow 2 + 2 = 4; column 0 keeps minColumn and the full
    // width.
    const std::int64_t firstRow = area->range.minRow + (*row == 0 ? 0 : *row - 1);
    const std::int64_t firstColumn = area->range.minColumn + (*column == 0 ? 0 : *column - 1);
    return IndexedArea{
        ReferenceArea{area->sheet, zedaridev::CellRange(firstRow, firstColumn, firstRow + rows - 1,
                                                        firstColumn + columns - 1)},
        std::nullopt};
}

// Evaluates INDEX on a reference. An empty optional passes on indexArea's answer that the call is
// not of this form, which is distinct from a one-value array holding an error.
std::optional<FormulaArray>
FormulaEvaluator::Context::indexOfReference(std::span<const FormulaExpr> arguments,
                                            std::int64_t sheet) {
    const auto indexed = indexArea(arguments, sheet);
    if (!indexed)
        return std::nullopt;
    // Has to come before the error is read: while unwinding, the result may carry neither an area
    // nor an error, and dereferencing the error would be undefined.
    if (unwinding())
        return FormulaArray{};
    if (!indexed->area)
        return failure(*indexed->error);
    const ReferenceArea &area = *indexed->area;
    const std::int64_t rows = area.rowCount(), columns = area.columnCount();
    if (m_intersecting && rows * columns > 1) {
        // A legacy formula reads the row or column INDEX gives as one of its cells.
        Value value = intersectedValue(area);
        // A blank cell is returned as the number 0, the same as in the loop below and in the array
        // form of INDEX.
        return FormulaArray::single(value ? std::move(value) : Value(zeroNumber()));
    }
    FormulaArray result{rows, columns, {}};
    result.values.reserve(static_cast<std::size_t>(rows * columns));
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < columns; ++c) {
            // Evaluating a cell may run its formula and start an unwind, so the state is checked
            // after each one and the partly filled result is dropped.
            Value value = evaluateCell(area.range.minRow + r, area.range.minColumn + c, area.sheet);
            if (unwinding())
                return FormulaArray{};
            result.values.push_back(value ? std::move(value) : Value(zeroNumber()));
        }
    return result;
}

// CHOOSE with several indexes. A first pass over the indexes finds which arguments are named and
// how large the result is; a second fills the result, which cannot begin until the full size is
// known. An index row {1,2} with two 3x1 arguments gives rows 1 to 3 and columns 2, so a 3x2
// result with one argument per column.
FormulaArray
FormulaEvaluator::Context::chooseByIndexes(const std::vector<FormulaArray> &arrays) const {
    const FormulaArray &indexes = arrays.front();
    // The index array is entry 0, so index k names arrays[k] with no shift, and 0 is free to mark
    // an index that names nothing.
    const auto choices = static_cast<std::int64_t>(arrays.size()) - 1;
    // The argument each index names, row by row; 0 for an error or a number out of range.
    std::vector<std::int64_t> chosen;
    chosen.reserve(static_cast<std::size_t>(indexes.rows * indexes.columns));
    std::int64_t rows = indexes.rows, columns = indexes.columns;
    bool fits = true;
    // Merges one dimension: a size of 1 stretches to the other, equal sizes agree, and 2 against 3
    // clears fits. Nothing sets fits back, so one conflict fails the whole call.
    const auto broadcast = [&fits](std::int64_t &size, std::int64_t other) {
        if (size == 1)
            size = other;
        else if (other != 1 && other != size)
            fits = false;
    };
    for (std::int64_t r = 0; r < indexes.rows; ++r)
        for (std::int64_t c = 0; c < indexes.columns; ++c) {
            const Value &index = valueAt(indexes, r, c);
            const auto position =
                detail::isErrorValue(index) ? std::nullopt : integerOfValue(index);
            chosen.push_back(position && *position >= 1 && *position <= choices ? *position : 0);
            if (chosen.back() == 0)
                continue;
            const FormulaArray &choice = arrays[static_cast<std::size_t>(chosen.back())];
            broadcast(rows, choice.rows);
            broadcast(columns, choice.columns);
        }
    // The indexes and the arguments they name broadcast together, as the arguments of an
    // element-wise function do; an argument no index names plays no part.
    if (!fits || rows < 1 || columns < 1 || rows > maxValues / columns)
        return failure(ErrorValues::value());
    // An argument with one row or one column repeats along that dimension, so a single value fills
    // each place that names it.
    const auto at = [](const FormulaArray &array, std::int64_t r, std::int64_t c) -> const Value & {
        return valueAt(array, array.rows == 1 ? 0 : r, array.columns == 1 ? 0 : c);
    };
    FormulaArray result{rows, columns, {}};
    result.values.reserve(static_cast<std::size_t>(rows * columns));
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < columns; ++c) {
            const std::int64_t i = indexes.rows == 1 ? 0 : r;
            const std::int64_t j = indexes.columns == 1 ? 0 : c;
            // The chosen list has the shape of the index array, not of the result, so its own
            // column count is used to find the entry.
            const std::int64_t argument = chosen[static_cast<std::size_t>(i * indexes.columns + j)];
            // A bad index spoils only its own elements. With two choices, the indexes {1,#N/A,9}
            // give the first choice, then #N/A, then #VALUE!.
            if (argument != 0)
                result.values.push_back(at(arrays[static_cast<std::size_t>(argument)], r, c));
            else if (const Value &index = valueAt(indexes, i, j); detail::isErrorValue(index))
                result.values.push_back(index);
            else
                result.values.push_back(ErrorValues::value());
        }
    return result;
}

// An index means the same argument in arguments and in arrays: the first tells whether it was
// written or left empty, the second holds its evaluated value. Each case checks the argument count
// before it reads arrays by position, since those reads have no bounds check.
FormulaArray FormulaEvaluator::Context::callArrayFunction(
    FunctionId id, std::span<const FormulaExpr> arguments,
    const std::vector<FormulaArray> &arrays) const {
    const std::size_t count = arguments.size();
    const auto integer = [&](std::size_t index, std::int64_t fallback, bool required) {
        return integerArgument(index, fallback, required, arrays, arguments);
    };
    const auto flag = [&](std::size_t index) {
        return booleanArgument(*this, index, false, arrays, arguments);
    };

    switch (id) {
    case F::index: {
        if (count < 2 || count > 3)
            return failure(ErrorValues::value());
        if (const auto error = scalarArgumentError(arrays, arguments, {1, 2}))
            return failure(*error);
        const FormulaArray &array = arrays[0];
        // An empty row number selects every row, as it does in the reference form.
        const auto row = integer(1, 0, false);
        if (!row)
            return failure(ErrorValues::value());
        const auto column = integer(2, array.rows == 1 ? *row : 1, false);
        if (!column)
            return failure(ErrorValues::value());
        // With only one number, a one-row array is indexed by column, which matches what indexArea
        // does for a one-row area.
        if (count == 2 && array.rows == 1) {
            // A row of values is indexed by position along it.
            if (*row < 0 || *row > array.columns)
                return failure(ErrorValues::ref());
            // The braces make a list holding the single index; parentheses would make a list of
            // that many zeros. INDEX({5,6,7}, 2) gives the list {1} and so the value 6.
            const Indexes columns = *row == 0 ? allIndexes(array.columns) : Indexes{*row - 1};
            return submatrix(array, allIndexes(1), columns, /*blankAsZero=*/true);
        }
        // Checked before the subtraction below, so the zero-based indexes handed to submatrix lie
        // inside the array.
        if (*row < 0 || *row > array.rows || *column < 0 || *column > array.columns)
            return failure(ErrorValues::ref());
        const Indexes rows = *row == 0 ? allIndexes(array.rows) : Indexes{*row - 1};
        const Indexes columns = *column == 0 ? allIndexes(array.columns) : Indexes{*column - 1};
        return submatrix(array, rows, columns, /*blankAsZero=*/true);
    }

    case F::choose: {
        if (count < 2 || omitted(arguments, 0))
            return failure(ErrorValues::value());
        // Only an index with several values broadcasts. A single index returns the argument it
        // names whole, whatever its shape.
        if (arrays[0].rows * arrays[0].columns > 1)
            return chooseByIndexes(arrays);
        if (const auto error = scalarArgumentError(arrays, arguments, {0}))
            return failure(*error);
        const auto index = integer(0, 0, true);
        // The count includes the index argument itself, so with three arguments the valid indexes
        // are 1 and 2.
        if (!index || *index < 1 || *index >= static_cast<std::int64_t>(count))
            return failure(ErrorValues::value());
        return arrays[static_cast<std::size_t>(*index)];
    }

    case F::sequence: {
        if (count < 1 || count > 4)
            return failure(ErrorValues::num());
        if (const auto error = scalarArgumentError(arrays, arguments, {0, 1, 2, 3}))
            return failure(*error);
        const auto rows = integer(0, 1, true);
        const auto columns = integer(1, 1, false);
        // Both sizes are known to be at least 1 before the division, so it cannot divide by zero,
        // and the product taken later stays within maxValues.
        if (!rows || !columns || *rows < 1 || *columns < 1 || *rows > maxValues / *columns)
            return failure(ErrorValues::num());
        const auto number = [&](std::size_t index) -> std::optional<Decimal> {
            if (omitted(arguments, index))
                return Decimal(1);
            return numberValue(FormulaEvaluator::argumentValue(index, arrays));
        };
        const auto start = number(2);
        const auto step = number(3);
        if (!start || !step)
            return failure(ErrorValues::value());
        FormulaArray result{*rows, *columns, {}};
        const std::int64_t size = *rows * *columns;
        result.values.reserve(static_cast<std::size_t>(size));
        for (std::int64_t i = 0; i < size; ++i) {
            // Each value is start + i * step, worked out afresh and not added to the one before,
            // so rounding does not build up along the sequence. SEQUENCE(2,3,10,5) gives 10, 15,
            // 20 and then 25, 30, 35. If the decimal arithmetic has no result, only that element
            // becomes #NUM!.
            const auto offset = Decimal::multiply(*step, Decimal(i));
            const auto value = offset ? Decimal::add(*start, *offset) : std::nullopt;
            result.values.push_back(value ? CellValue::number(*value) : ErrorValues::num());
        }
        return result;
    }

    case F::transpose: {
        if (count != 1)
            return failure(ErrorValues::value());
        const FormulaArray &array = arrays[0];
        FormulaArray result{array.columns, array.rows, {}};
        result.values.reserve(static_cast<std::size_t>(array.rows * array.columns));
        // The loops run over the result's rows and columns and read the source with the two
        // swapped, so the values are appended in the result's own row order.
        for (std::int64_t r = 0; r < array.columns; ++r)
            for (std::int64_t c = 0; c < array.rows; ++c)
                result.values.push_back(valueAt(array, c, r));
        return result;
    }

    case F::filter: {
        if (count < 2 || count > 3)
            return failure(ErrorValues::value());
        const FormulaArray &array = arrays[0];
        const FormulaArray &include = arrays[1];
        // A separate pass, so that an error anywhere in the include array is the result even when
        // a value without a truth reading comes before it.
        for (const Value &value : include.values)
            if (detail::isErrorValue(value))
                return failure(*value);
        std::vector<bool> keep;
        keep.reserve(include.values.size());
        for (const Value &value : include.values) {
            const auto truth = booleanValue(value);
            if (!truth)
                return failure(ErrorValues::value());
            keep.push_back(*truth);
        }
        // One include value per row, or per column; a single one also selects the only column
        // of a one-column array.
        const bool byRows = include.columns == 1 && include.rows == array.rows;
        const bool byColumns = include.rows == 1
                               && (include.columns == array.columns
                                   || (include.columns == 1 && array.columns == 1));
        if (!byRows && !byColumns)
            return failure(ErrorValues::value());
        // Rows win when both readings fit, as with one include value for a single cell.
        const Items items{array, !byRows};
        Indexes kept;
        // The size test covers an include array that stores fewer values than its shape states;
        // items past the stored ones are not kept.
        for (std::int64_t i = 0; i < items.count(); ++i)
            if (static_cast<std::size_t>(i) < keep.size() && keep[static_cast<std::size_t>(i)])
                kept.push_back(i);
        // The third argument is returned as a whole array when nothing matches; without it the
        // result is #CALC!.
        if (kept.empty())
            return count == 3 ? arrays[2] : failure(ErrorValues::calc());
        return items.select(kept);
    }

    case F::unique: {
        if (count < 1 || count > 3)
            return failure(ErrorValues::value());
        if (const auto error = scalarArgumentError(arrays, arguments, {1, 2}))
            return failure(*error);
        const auto byColumns = flag(1);
        const auto exactlyOnce = flag(2);
        if (!byColumns || !exactlyOnce)
            return failure(ErrorValues::value());
        const Items items{arrays[0], *byColumns};
        std::vector<std::string> keys;
        keys.reserve(static_cast<std::size_t>(items.count()));
        // Counted over all items first, because whether an item occurs exactly once is not known
        // until the last item has been seen.
        std::unordered_map<std::string, std::int64_t> occurrences;
        for (std::int64_t i = 0; i < items.count(); ++i) {
            std::string key;
            for (std::int64_t p = 0; p < items.length(); ++p)
                appendKey(key, uniquenessKey(items.at(i, p)));
            ++occurrences[key];
            keys.push_back(std::move(key));
        }
        Indexes kept;
        std::unordered_map<std::string, bool> seen;
        for (std::int64_t i = 0; i < items.count(); ++i) {
            const std::string &key = keys[static_cast<std::size_t>(i)];
            // By default emplace succeeds only for the first item with a key, so first occurrences
            // stay in their original order. For the items a, b, a the default keeps a, b, and the
            // exactly-once flag keeps only b.
            const bool keepIt = *exactlyOnce ? occurrences[key] == 1 : seen.emplace(key, true).second;
            if (keepIt)
                kept.push_back(i);
        }
        if (kept.empty())
            return failure(ErrorValues::calc());
        return items.select(kept);
    }

    case F::sort: {
        if (count < 1 || count > 4)
            return failure(ErrorValues::value());
        if (const auto error = scalarArgumentError(arrays, arguments, {1, 2, 3}))
            return failure(*error);
        const auto byColumns = booleanArgument(*this, 3, false, arrays, arguments);
        const auto sortIndex = integer(1, 1, false);
        const auto order = integer(2, 1, false);
        if (!byColumns || !sortIndex || !order)
            return failure(ErrorValues::value());
        const Items items{arrays[0], *byColumns};
        // The sort index counts from 1 along an item: a column number when sorting rows, a row
        // number when sorting columns.
        if (*sortIndex < 1 || *sortIndex > items.length() || (*order != 1 && *order != -1))
            return failure(ErrorValues::value());
        Indexes sorted = allIndexes(items.count());
        // Stable, so items with equal keys keep their order whichever the direction.
        std::stable_sort(sorted.begin(), sorted.end(), [&](std::int64_t a, std::int64_t b) {
            // Multiplying by -1 reverses the comparison but leaves 0 as 0, so equal items are
            // never ordered before each other, as stable_sort requires.
            return compareValues(items.at(a, *sortIndex - 1), items.at(b, *sortIndex - 1))
                       * *order
                   < 0;
        });
        return items.select(sorted);
    }

    case F::sortby: {
        if (count < 2)
            return failure(ErrorValues::value());
        const FormulaArray &array = arrays[0];
        const FormulaArray &firstKeys = arrays[1];
        // The first by-array sets the direction for the whole call, and later ones must match it
        // or the call fails with #VALUE!.
        const bool byColumns =
            firstKeys.rows == 1 && firstKeys.columns == array.columns && array.columns > 1;
        const Items items{array, byColumns};
        struct Key {
            const FormulaArray *values;
            int order;
        };
        std::vector<Key> keys;
        // Arguments after the array come in pairs of by-array and order. The last order may be
        // absent: i + 1 then lies past the arguments, which counts as omitted.
        for (std::size_t i = 1; i < count; i += 2) {
            if (const auto error = scalarArgumentError(arrays, arguments, {i + 1}))
                return failure(*error);
            const FormulaArray &by = arrays[i];
            const bool across = byColumns ? by.rows == 1 && by.columns == items.count()
                                          : by.columns == 1 && by.rows == items.count();
            const auto order = integer(i + 1, 1, false);
            if (!across || !order || (*order != 1 && *order != -1))
                return failure(ErrorValues::value());
            // Stores a pointer to avoid copying the by-array; arrays outlives the sort, so the
            // pointer stays valid.
            keys.push_back({&by, static_cast<int>(*order)});
        }
        Indexes sorted = allIndexes(items.count());
        std::stable_sort(sorted.begin(), sorted.end(), [&](std::int64_t a, std::int64_t b) {
            // The first key that differs decides, and later keys only break ties. Items equal on
            // every key return false and keep their original order.
            for (const Key &key : keys) {
                // A by-array is one row or one column, so its values are in item order.
                const int compared =
                    compareValues(valueAt(*key.values, byColumns ? 0 : a, byColumns ? a : 0),
                                  valueAt(*key.values, byColumns ? 0 : b, byColumns ? b : 0));
                if (compared != 0)
                    return compared * key.order < 0;
            }
            return false;
        });
        return items.select(sorted);
    }

    case F::take:
    case F::drop: {
        if (count < 2 || count > 3)
            return failure(ErrorValues::value());
        if (const auto error = scalarArgumentError(arrays, arguments, {1, 2}))
            return failure(*error);
        const FormulaArray &array = arrays[0];
        const auto rows = integer(1, 0, true);
        // Stays empty when the columns argument is omitted, and takeDropIndexes reads an empty
        // count as keeping every column.
        std::optional<std::int64_t> columns;
        if (!omitted(arguments, 2)) {
            columns = integer(2, 0, true);
            if (!columns)
                return failure(ErrorValues::value());
        }
        if (!rows)
            return failure(ErrorValues::value());
        const Indexes keptRows = FormulaEvaluator::takeDropIndexes(rows, array.rows, id);
        const Indexes keptColumns = FormulaEvaluator::takeDropIndexes(columns, array.columns, id);
        // Taking 0 rows or dropping all of them leaves nothing to return, and the result is #CALC!
        // in place of an empty array.
        if (keptRows.empty() || keptColumns.empty())
            return failure(ErrorValues::calc());
        return submatrix(array, keptRows, keptColumns);
    }

    case F::hstack:
    case F::vstack: {
        if (count < 1)
            return failure(ErrorValues::value());
        const bool horizontal = id == F::hstack;
        std::int64_t rows = 0, columns = 0;
        for (const FormulaArray &array : arrays) {
            if (horizontal) {
                // Sizes add up along the stacking direction, and the largest is used across it. A
                // 2x1 beside a 3x2 gives 3x3, with #N/A filling the third row of the first.
                rows = std::max(rows, array.rows);
                columns += array.columns;
            } else {
                rows += array.rows;
                columns = std::max(columns, array.columns);
            }
        }
        if (columns < 1 || rows > maxValues / columns)
            return failure(ErrorValues::num());
        FormulaArray result{rows, columns, {}};
        result.values.reserve(static_cast<std::size_t>(rows * columns));
        // Values must be appended row by row. Side by side, each result row therefore takes a
        // slice from every array in turn; stacked downward, each array can be written out
        // completely before the next.
        if (horizontal) {
            for (std::int64_t r = 0; r < rows; ++r)
                for (const FormulaArray &array : arrays)
                    for (std::int64_t c = 0; c < array.columns; ++c)
                        result.values.push_back(r < array.rows ? valueAt(array, r, c)
                                                               : Value(ErrorValues::na()));
        } else {
            for (const FormulaArray &array : arrays)
                for (std::int64_t r = 0; r < array.rows; ++r)
                    for (std::int64_t c = 0; c < columns; ++c)
                        result.values.push_back(c < array.columns ? valueAt(array, r, c)
                                                                  : Value(ErrorValues::na()));
        }
        return result;
    }

    default:
        // An id without a case here yields #NAME?.
        return failure(ErrorValues::name());
    }
}

} // namespace excelengine
