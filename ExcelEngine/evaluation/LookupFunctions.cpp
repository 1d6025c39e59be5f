// VLOOKUP, HLOOKUP, MATCH, XMATCH and XLOOKUP.
//
// A lookup into cells does not turn its ranges into arrays: the searched vector is read once
// per session into an index (see detail::LookupIndex), and only the cells of the answer are
// evaluated. Literal arrays and computed vectors are scanned. Either way the answer is the one
// `lookupPosition` gives for the vector's values.

#include "ExcelEngine/evaluation/Criterion.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/detail/AreaValues.h"
#include "ExcelEngine/evaluation/detail/ErrorValues.h"
#include "ExcelEngine/evaluation/detail/LookupIndex.h"
#include "ExcelEngine/evaluation/detail/SignificantDigits.h"
#include "ExcelEngine/evaluation/detail/TextValues.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>

namespace excelengine {

using detail::ErrorValues;
using detail::LookupIndex;
using detail::LookupKey;
using detail::LookupMode;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;
using zedaridev::FormulaExpr;
using Value = FormulaEvaluator::Value;
using VKind = CellValue::Kind;
using F = FunctionId;

namespace {

using detail::foldedText;
using detail::isText;
using detail::textOf;

// A text lookup value of the wildcard mode that is a pattern rather than a plain text.
bool isPattern(const Value &lookup, LookupMode mode) {
    return mode == LookupMode::wildcard && lookup && isText(*lookup)
           && textOf(*lookup).find_first_of("*?~") != std::string::npos;
}

const CellValue &lookupZero() {
    static const CellValue zero = CellValue::number(zedaridev::Decimal());
    return zero;
}

// A found value as a lookup returns it: a blank becomes the number 0.
Value returned(Value value) {
    if (!value)
        return lookupZero();
    return value;
}

} // namespace

// ---- Search ----------------------------------------------------------------------------------

/// The state of one lookup call: its arguments, evaluated on demand.
struct FormulaEvaluator::Context::LookupCall {
    Context &context;
    FunctionId id;
    std::span<const FormulaExpr> arguments;
    std::int64_t sheet;
    std::vector<FormulaArray> arrays; // the small arguments, filled as they are read
    // Where XLOOKUP asked for the reference it gives puts the cells found, when its returned
    // vector is a reference; it then gives no array.
    std::optional<ReferenceArea> *foundArea = nullptr;

    // A searched or returned vector: cells of a sheet, or the values of an array.
    struct Source {
        std::optional<ReferenceArea> area;
        FormulaArray array;
        std::int64_t rows() const noexcept { return area ? area->rowCount() : array.rows; }
        std::int64_t columns() const noexcept { return area ? area->columnCount() : array.columns; }
    };

    bool given(std::size_t i) const noexcept {
        return i < arguments.size() && arguments[i].kind() != FormulaExpr::Kind::missing;
    }

    // Evaluates argument `i` as an array once; false when the query unwinds. The list of
    // arrays is made on the first such argument.
    bool load(std::size_t i) {
        if (arrays.empty())
            arrays.resize(arguments.size());
        if (i < arguments.size() && arrays[i].values.empty())
            arrays[i] = context.evaluateMatrix(arguments[i], sheet);
        return !context.unwinding();
    }

    // The first value of given argument `i`: an argument that can give only one value (a
    // column number, a flag) is evaluated as that value, through the steps its array would
    // take, without the array. None when the query unwinds.
    Value firstValue(std::size_t i) {
        if (isOneValueInMatrix(arguments[i]))
            return context.oneValueOfMatrix(arguments[i], sheet);
        return load(i) ? arrays[i].first() : std::nullopt;
    }

    // The lookup value: the first value of the first argument. An expression that cannot
    // stand for several values is that value, without building an array.
    Value lookupValue() {
        const FormulaExpr &expression = arguments[0];
        if (FormulaEvaluator::mayReturnArray(expression))
            return load(0) ? arrays[0].first() : std::nullopt;
        return context.evaluateScalar(expression, sheet);
    }

    std::optional<std::int64_t> integer(std::size_t i, std::int64_t fallback, bool required) {
        if (!given(i))
            return required ? std::nullopt : std::optional<std::int64_t>(fallback);
        const Value value = firstValue(i);
        if (context.unwinding())
            return std::nullopt;
        return context.integerOfValue(value);
    }

    std::optional<bool> boolean(std::size_t i, bool fallback) {
        if (!given(i))
            return fallback;
        const Value value = firstValue(i);
        if (context.unwinding())
            return std::nullopt;
        return context.booleanValue(value);
    }

    // The argument as cells (whole columns and rows cut at the sheet's used range, as their
    // arrays are) or, for anything that is not a reference, as an array.
    std::optional<Source> source(std::size_t i) {
        std::vector<std::string> visited;
        if (auto area = context.resolveReferenceArea(arguments[i], sheet, visited)) {
            const auto &used = context.usedRange(area->sheet);
            CellRange &range = area->range;
            if (range.minRow == 1 && range.maxRow == CellRef::rowLimit)
                range.maxRow = used && used->maxRow > 0 ? used->maxRow : 1;
            if (range.minColumn == 1 && range.maxColumn == CellRef::columnLimit)
                range.maxColumn = used && used->maxColumn > 0 ? used->maxColumn : 1;
            return Source{area, {}};
        }
        if (context.unwinding())
            return std::nullopt;
        const IntersectionFrame frame = context.argumentFrame(id, i, arguments[i]);
        Source result{std::nullopt, context.evaluateMatrix(arguments[i], sheet)};
        if (context.unwinding())
            return std::nullopt;
        return result;
    }

    // The value at row r, column c (from 0) of a source; a blank becomes 0. A cell that holds
    // a plain value no spill can reach is read as it stands, without a memo entry, as the
    // index was made; an area returned from often enough has those values read once, in one
    // walk, instead of a search of the sheet's cells for each.
    Value valueAt(const Source &s, std::int64_t r, std::int64_t c) {
        if (!s.area)
            return returned(s.array.values[static_cast<std::size_t>(r * s.array.columns + c)]);
        const CellRange &range = s.area->range;
        const std::int64_t row = range.minRow + r;
        const std::int64_t column = range.minColumn + c;
        const std::int64_t width = range.maxColumn - range.minColumn + 1;
        auto &kept = context.m_lookupIndexes.returnArea({s.area->sheet, range});
        const auto cells = static_cast<std::size_t>((range.maxRow - range.minRow + 1) * width);
        if (detail::LookupIndexes::worthKeeping(kept, cells))
            keepReturnArea(kept, *s.area, cells);
        if (!kept.values.empty()) {
            if (const Value &value = kept.values[static_cast<std::size_t>(r * width + c)])
                return value;
        } else if (context.m_stop == Stop::none) {
            const zedaridev::Table &table = context.sheetAt(s.area->sheet).primaryTable();
            if (const zedaridev::Cell *cell = table.storedCell(row, column))
                if (const CellValue *plain = plainValue(*cell, table.arrayFormulas(), row, column))
                    return *plain;
        }
        return returned(context.evaluateCell(row, column, s.area->sheet));
    }

    // The cell's value when it is a plain one that no spill can reach: not a formula, and
    // outside every recorded array range (a spill may cover a stored value only there).
    template <typename Ranges>
    static const CellValue *plainValue(const zedaridev::Cell &cell, const Ranges &recorded,
                                       std::int64_t row, std::int64_t column) {
        const CellValue *stored = cell.value();
        if (!stored || stored->kind() == VKind::formula)
            return nullptr;
        for (const auto &entry : recorded) {
            const CellRange &range = entry.second;
            if (range.contains(row, column))
                return nullptr;
        }
        return stored;
    }

    // Reads the plain values of an area whole, as `valueAt` reads them one by one. A stop
    // asked for during the walk leaves the area unkept.
    void keepReturnArea(detail::LookupIndexes::ReturnArea &kept, const ReferenceArea &area,
                        std::size_t cells) {
        if (!context.m_lookupIndexes.fitsValues(kept, cells))
            return;
        const CellRange &range = area.range;
        const std::int64_t width = range.maxColumn - range.minColumn + 1;
        const zedaridev::Table &table = context.sheetAt(area.sheet).primaryTable();
        std::vector<std::pair<CellRef, CellRange>> recorded;
        for (const auto &[anchor, rectangle] : table.arrayFormulas())
            if (rectangle.minRow <= range.maxRow && rectangle.maxRow >= range.minRow
                && rectangle.minColumn <= range.maxColumn && rectangle.maxColumn >= range.minColumn)
                recorded.emplace_back(anchor, rectangle);
        std::vector<Value> values(cells);
        std::int64_t visited = 0;
        bool stopped = false;
        table.forEachStoredCell(range, [&](std::int64_t r, std::int64_t c,
                                           const zedaridev::Cell &cell) {
            if (stopped)
                return;
            if (++visited % (64 * cancellationInterval) == 0 && context.m_token.stop_requested()) {
                context.trip();
                stopped = true;
                return;
            }
            if (const CellValue *plain = plainValue(cell, recorded, r, c))
                values[static_cast<std::size_t>((r - range.minRow) * width + c - range.minColumn)] =
                    *plain;
        });
        if (!stopped)
            context.m_lookupIndexes.keepValues(kept, std::move(values));
    }

    std::optional<LookupKey> keyOf(const Value &value) const {
        if (!value)
            return std::nullopt;
        LookupKey key;
        if (const auto number = context.decimalValue(value)) {
            // As the order of values compares numbers.
            key.number = detail::comparedNumber(*number);
        } else if (value->kind() == VKind::boolean) {
            key.kind = LookupKey::Kind::boolean;
            key.truth = *value->boolValue();
        } else if (value->kind() == VKind::error) {
            key.kind = LookupKey::Kind::error;
            key.text = foldedText(value->textView());
        } else {
            key.kind = LookupKey::Kind::text;
            key.text = foldedText(context.textValue(value));
        }
        return key;
    }

    // The position of `lookup` in row or column `line` of `s` (the first one for a vector),
    // along its rows (`down`) or its columns. Unwinding gives none too: callers check.
    std::optional<std::int64_t> search(const Source &s, bool down, const Value &lookup,
                                       LookupMode mode, bool fromLast) {
        if (!lookup)
            return std::nullopt;
        if (!s.area) {
            if (!down && s.array.rows == 1)
                return context.lookupPosition(lookup, s.array.values, mode, fromLast);
            if (down && s.array.columns == 1)
                return context.lookupPosition(lookup, s.array.values, mode, fromLast);
            std::vector<Value> line;
            const std::int64_t n = down ? s.array.rows : s.array.columns;
            line.reserve(static_cast<std::size_t>(n));
            for (std::int64_t k = 0; k < n; ++k)
                line.push_back(
                    s.array.values[static_cast<std::size_t>(down ? k * s.array.columns : k)]);
            return context.lookupPosition(lookup, line, mode, fromLast);
        }
        const CellRange &all = s.area->range;
        const detail::LookupIndexes::VectorKey vector{
            s.area->sheet, down ? CellRange(all.minRow, all.minColumn, all.maxRow, all.minColumn)
                                : CellRange(all.minRow, all.minColumn, all.minRow, all.maxColumn)};
        LookupIndex *index = nullptr;
        if (!isPattern(lookup, mode))
            index = context.m_lookupIndexes.find(vector);
        if (index)
            return index->find(*keyOf(lookup), mode, fromLast);

        if (!isPattern(lookup, mode) && !context.m_lookupIndexes.refused(vector)) {
            // The index is made from the vector's stored values as they stand, without
            // copying the vector or remembering each plain value as an evaluated cell. The
            // number table starts with room for every stored cell the walk can meet (its
            // untouched pages cost nothing), so that it is not regrown, and is cut to the
            // numbers found afterwards.
            LookupIndex built;
            bool cyclic = false;
            const CellRange &range = vector.range;
            const std::int64_t width = range.maxColumn - range.minColumn + 1;
            const auto cells = static_cast<std::size_t>((range.maxRow - range.minRow + 1) * width);
            built.reserve(
                std::min(cells, context.sheetAt(vector.sheet).primaryTable().storedCellCount()));
            const bool walked = context.visitAreaValues(
                ReferenceArea{vector.sheet, range},
                [&](std::int64_t r, std::int64_t c, const CellValue &value) {
                    // A cell met while its own formula is being evaluated reads "#CIRC!" only
                    // from here; such an index is not kept, and this search scans.
                    cyclic = cyclic
                             || (value.kind() == VKind::error
                                 && value.textView() == ErrorValues::circ().textView());
                    const std::int64_t position = (r - range.minRow) * width + c - range.minColumn;
                    built.add(position, *keyOf(value));
                });
            if (!walked)
                return std::nullopt;
            built.fitNumbers();
            if (!cyclic && (index = context.m_lookupIndexes.keep(vector, std::move(built))))
                return index->find(*keyOf(lookup), mode, fromLast);
        }
        // Patterns, vectors too large to index and vectors in a cycle are scanned.
        const std::vector<Value> values = context.areaValues(vector.sheet, vector.range);
        if (context.unwinding())
            return std::nullopt;
        return context.lookupPosition(lookup, values, mode, fromLast);
    }

    FormulaArray run();
    FormulaArray runTableLookup();
    FormulaArray runMatch();
};

std::optional<std::int64_t> FormulaEvaluator::Context::lookupPosition(const Value &lookup,
                                                                      std::span<const Value> values,
                                                                      LookupMode mode,
                                                                      bool fromLast) const {
    // Blanks are never found, and a blank lookup value finds nothing.
    if (!lookup)
        return std::nullopt;
    std::optional<CompiledCriterion> pattern;
    if (isPattern(lookup, mode))
        // The leading "=" makes the criterion read no operator of the lookup text's own.
        pattern.emplace(*this, CellValue::text("=" + textOf(*lookup)));
    const auto kindOf = [this](const CellValue &v) {
        if (decimalValue(v))
            return 0;
        if (v.kind() == VKind::boolean)
            return 1;
        if (v.kind() == VKind::error)
            return 2;
        return 3;
    };
    const bool approximate =
        mode == LookupMode::exactOrNextSmaller || mode == LookupMode::exactOrNextLarger;
    const int kind = kindOf(*lookup);
    const std::size_t n = values.size();
    std::optional<std::size_t> best;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = fromLast ? n - 1 - k : k;
        const Value &value = values[i];
        if (!value)
            continue;
        if (pattern ? pattern->matches(value) : compareValues(value, lookup) == 0)
            return static_cast<std::int64_t>(i);
        // Approximate searches weigh only values of the lookup value's kind; the first met
        // of equal candidates stays.
        if (!approximate || kindOf(*value) != kind)
            continue;
        const int sign = mode == LookupMode::exactOrNextSmaller ? -1 : 1;
        if (compareValues(value, lookup) == sign
            && (!best || compareValues(value, values[*best]) == -sign))
            best = i;
    }
    if (!best)
        return std::nullopt;
    return static_cast<std::int64_t>(*best);
}

// ---- The functions ---------------------------------------------------------------------------

FormulaArray FormulaEvaluator::Context::LookupCall::runTableLookup() {
    const bool vertical = id == F::vlookup;
    if (arguments.size() < 3 || arguments.size() > 4)
        return FormulaArray::single(ErrorValues::value());
    const Value lookup = lookupValue();
    if (context.unwinding())
        return {};
    // An error looked up is the answer; it is never searched for.
    if (detail::isErrorValue(lookup))
        return FormulaArray::single(lookup);
    auto table = source(1);
    if (!table)
        return {};
    const auto index = integer(2, 0, /*required=*/true);
    if (context.unwinding())
        return {};
    const auto approximate = boolean(3, true);
    if (context.unwinding())
        return {};
    if (!index || *index < 1 || !approximate)
        return FormulaArray::single(ErrorValues::value());
    if (*index > (vertical ? table->columns() : table->rows()))
        return FormulaArray::single(ErrorValues::ref());
    if ((vertical ? table->rows() : table->columns()) > maxArrayElements)
        return FormulaArray::single(ErrorValues::num());
    const auto mode = *approximate ? LookupMode::exactOrNextSmaller : LookupMode::wildcard;
    const auto found = search(*table, vertical, lookup, mode, /*fromLast=*/*approximate);
    if (context.unwinding())
        return {};
    if (!found)
        return FormulaArray::single(ErrorValues::na());
    const Value value =
        vertical ? valueAt(*table, *found, *index - 1) : valueAt(*table, *index - 1, *found);
    if (context.unwinding())
        return {};
    return FormulaArray::single(value);
}

FormulaArray FormulaEvaluator::Context::LookupCall::runMatch() {
    const std::size_t count = arguments.size();
    const bool isXLookup = id == F::xlookup;
    const std::size_t least = isXLookup ? 3 : 2;
    const std::size_t most = id == F::match ? 3 : (id == F::xmatch ? 4 : 6);
    if (count < least || count > most)
        return FormulaArray::single(ErrorValues::value());
    const Value lookup = lookupValue();
    if (context.unwinding())
        return {};
    if (detail::isErrorValue(lookup))
        return FormulaArray::single(lookup);
    auto vector = source(1);
    if (!vector)
        return {};
    const bool column = vector->columns() == 1;
    if (!column && vector->rows() != 1)
        return FormulaArray::single(ErrorValues::value());
    if ((column ? vector->rows() : vector->columns()) > maxArrayElements)
        return FormulaArray::single(ErrorValues::num());

    LookupMode mode = LookupMode::exact;
    bool fromLast = false;
    if (id == F::match) {
        const auto type = integer(2, 1, /*required=*/false);
        if (context.unwinding())
            return {};
        if (!type || *type < -1 || *type > 1)
            return FormulaArray::single(ErrorValues::value());
        mode = *type == 0
                   ? LookupMode::wildcard
                   : (*type == 1 ? LookupMode::exactOrNextSmaller : LookupMode::exactOrNextLarger);
        fromLast = *type != 0;
    } else {
        const std::size_t first = isXLookup ? 4 : 2;
        const auto matchMode = integer(first, 0, /*required=*/false);
        if (context.unwinding())
            return {};
        const auto searchMode = integer(first + 1, 1, /*required=*/false);
        if (context.unwinding())
            return {};
        if (!matchMode || *matchMode < -1 || *matchMode > 2 || !searchMode
            || (*searchMode != 1 && *searchMode != 2 && *searchMode != -1 && *searchMode != -2))
            return FormulaArray::single(ErrorValues::value());
        static constexpr LookupMode modes[] = {LookupMode::exactOrNextSmaller, LookupMode::exact,
                                               LookupMode::exactOrNextLarger, LookupMode::wildcard};
        mode = modes[*matchMode + 1];
        fromLast = *searchMode < 0;
    }

    std::optional<Source> result;
    if (isXLookup) {
        result = source(2);
        if (!result)
            return {};
        if (column ? result->rows() != vector->rows() : result->columns() != vector->columns())
            return FormulaArray::single(ErrorValues::value());
    }
    const auto found = search(*vector, column, lookup, mode, fromLast);
    if (context.unwinding())
        return {};
    if (!isXLookup) {
        if (!found)
            return FormulaArray::single(ErrorValues::na());
        return FormulaArray::single(CellValue::integer(*found + 1));
    }
    if (!found) {
        if (!given(3))
            return FormulaArray::single(ErrorValues::na());
        return context.evaluateMatrix(arguments[3], sheet);
    }
    // The whole row (or column) of the return array at the position found.
    if (foundArea) {
        if (result->area) {
            CellRange &range = result->area->range;
            if (column)
                range.minRow = range.maxRow = range.minRow + *found;
            else
                range.minColumn = range.maxColumn = range.minColumn + *found;
            *foundArea = result->area;
        }
        return {};
    }
    FormulaArray out;
    const std::int64_t n = column ? result->columns() : result->rows();
    if (n > maxArrayElements)
        return FormulaArray::single(ErrorValues::num());
    out.rows = column ? 1 : n;
    out.columns = column ? n : 1;
    out.values.reserve(static_cast<std::size_t>(n));
    for (std::int64_t k = 0; k < n; ++k) {
        out.values.push_back(column ? valueAt(*result, *found, k) : valueAt(*result, k, *found));
        if (context.unwinding())
            return {};
    }
    return out;
}

FormulaArray FormulaEvaluator::Context::LookupCall::run() {
    if (id == F::vlookup || id == F::hlookup)
        return runTableLookup();
    return runMatch();
}

std::optional<FormulaEvaluator::Context::ReferenceArea>
FormulaEvaluator::Context::lookupReference(std::span<const FormulaExpr> arguments,
                                           std::int64_t sheet, Value &error) {
    std::optional<ReferenceArea> area;
    LookupCall call{*this, F::xlookup, arguments, sheet, {}};
    call.foundArea = &area;
    const FormulaArray failed = call.run();
    if (!area && failed.count() == 1 && detail::isErrorValue(failed.values.front()))
        error = failed.values.front();
    return area;
}

FormulaArray FormulaEvaluator::Context::callLookupFunction(
    FunctionId id, std::span<const FormulaExpr> arguments, std::int64_t sheet) {
    return LookupCall{*this, id, arguments, sheet, {}}.run();
}

} // namespace excelengine
