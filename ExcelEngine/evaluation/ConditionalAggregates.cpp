/*
 * Evaluates the conditional aggregates, from COUNTIF and SUMIF to MINIFS and MAXIFS.
 * callConditionalAggregate turns the function and its argument count into a Layout, resolves the
 * ranges, compiles the criteria and then takes one of two paths. A count over a single range goes
 * to countMatching, which answers equality criteria from a per-area table kept in m_countIndex and
 * otherwise tests the area's values one by one. The other calls collect the positions worth
 * visiting through candidatePositions, test each against the criteria, and settle the remaining
 * blank positions by arithmetic. Evaluating a cell can start an unwinding, so results are used
 * only after unwinding() has been checked.
 */
#include "ExcelEngine/evaluation/Criterion.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/detail/AreaValues.h"
#include "ExcelEngine/evaluation/detail/DecimalSum.h"
#include "ExcelEngine/evaluation/detail/ErrorValues.h"
#include "ExcelEngine/evaluation/detail/SignificantDigits.h"
#include "ExcelEngine/evaluation/detail/TextValues.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>

namespace excelengine {

using detail::AreaCounts;
using detail::CountIndex;
using detail::EqualityKey;
using detail::ErrorValues;
using zedaridev::CellRange;
using zedaridev::CellValue;
using zedaridev::Decimal;
using zedaridev::FormulaExpr;
using Value = FormulaEvaluator::Value;
using VKind = CellValue::Kind;
using F = FunctionId;

namespace {

enum class Aggregate : std::uint8_t { count, sum, average, minimum, maximum };

// Where a name's arguments stand: the first range of the (range, criterion) pairs, the range
// aggregated (none for the counts), and whether that range is re-cut to the criteria's shape
// from its top-left cell.
struct Layout {
    // The defaults describe the counts, with pairs from argument 0 and no aggregated range, which
    // is why layoutOf can return a plain Layout{} for them.
    Aggregate aggregate = Aggregate::count;
    std::size_t firstPair = 0;
    std::optional<std::size_t> aggregateArgument;
    bool recut = false;
};

// Gives nullopt when the argument count does not fit the function, which the caller turns into a
// value error. SUMIFS and its relatives put the aggregated range first and so need an odd count: 5
// arguments are one range and two pairs, the pairs starting at argument 1.
std::optional<Layout> layoutOf(FunctionId id, std::size_t count) {
    const bool pairs = count >= 2 && count % 2 == 0;     // range, criterion, ...
    const bool withRange = count >= 3 && count % 2 == 1; // range, then pairs
    switch (id) {
    case F::countif:
        return count == 2 ? std::optional(Layout{}) : std::nullopt;
    case F::countifs:
        return pairs ? std::optional(Layout{}) : std::nullopt;
    case F::sumif:
    case F::averageif:
        if (count != 2 && count != 3)
            return std::nullopt;
        // With two arguments the tested range is also the aggregated one (argument 0); with three
        // it is argument 2.
        return Layout{id == F::sumif ? Aggregate::sum : Aggregate::average, 0, count == 3 ? 2 : 0,
                      true};
    case F::sumifs:
        return withRange ? std::optional(Layout{Aggregate::sum, 1, 0, false}) : std::nullopt;
    case F::averageifs:
        return withRange ? std::optional(Layout{Aggregate::average, 1, 0, false}) : std::nullopt;
    case F::minifs:
        return withRange ? std::optional(Layout{Aggregate::minimum, 1, 0, false}) : std::nullopt;
    case F::maxifs:
        return withRange ? std::optional(Layout{Aggregate::maximum, 1, 0, false}) : std::nullopt;
    default:
        return std::nullopt;
    }
}

// Compares extents, not places: A1:A3 and C5:C7 agree, both spanning a difference of 2 rows and 0
// columns.
bool sameShape(const CellRange &a, const CellRange &b) noexcept {
    return a.maxRow - a.minRow == b.maxRow - b.minRow
           && a.maxColumn - a.minColumn == b.maxColumn - b.minColumn;
}

using detail::foldedText;

// Numbers count under the key the order of values compares them by.
EqualityKey numberKey(const Decimal &number) {
    return EqualityKey{EqualityKey::Kind::number, detail::comparedNumber(number), {}};
}

// Calls take(key) for each key a non-blank value counts under; false for a value that has no
// key (a date without a serial), which the tables cannot hold.
template <typename Take>
bool forEachKey(const FormulaEvaluator::Context &context, const CellValue &value, Take &&take) {
    switch (value.kind()) {
    case VKind::integer:
    case VKind::number:
    case VKind::date:
    case VKind::time:
    case VKind::duration: {
        // Dates, times and durations share the number key of their decimal value, so a date is
        // counted together with a plain number equal to its serial.
        const auto number = context.decimalValue(value);
        if (!number)
            return false;
        take(numberKey(*number));
        return true;
    }
    case VKind::boolean:
        // Booleans have a kind of their own, so TRUE is not counted together with the number 1.
        take(EqualityKey{EqualityKey::Kind::boolean, Decimal(*value.boolValue() ? 1 : 0), {}});
        return true;
    case VKind::text:
    case VKind::richText: {
        // Declared outside the expression below because `plain` views into it for rich text, and
        // that view is still read when the text key is made.
        std::string joined;
        const std::string_view plain = value.kind() == VKind::text
                                           ? value.textView()
                                           : std::string_view(joined = *value.plainText());
        // A text that reads as a number is filed twice: " 12 " goes under numericText 12 from its
        // trimmed form, and under a text key made from the untrimmed string.
        if (const auto number = Decimal::parse(zedaridev::trimmedWhiteSpace(plain)))
            take(EqualityKey{EqualityKey::Kind::numericText, detail::comparedNumber(*number), {}});
        take(EqualityKey{EqualityKey::Kind::text, {}, foldedText(plain)});
        return true;
    }
    case VKind::error:
        take(EqualityKey{EqualityKey::Kind::error, {}, foldedText(value.textView())});
        return true;
    default:
        // A refusal makes criterionKeys give up on the table for this criterion, or makes
        // countMatching drop the table it is filling and test values directly.
        return false;
    }
}

// The keys whose values an equality criterion matches, blanks aside; none when the criterion
// cannot be answered from a table.
std::optional<std::vector<EqualityKey>> criterionKeys(const FormulaEvaluator::Context &context,
                                                      const CompiledCriterion::Equality &equality) {
    std::vector<EqualityKey> keys;
    if (!equality.value) {
        // A blank equals 0, the empty text and FALSE.
        keys.push_back(numberKey(Decimal()));
        keys.push_back(EqualityKey{EqualityKey::Kind::text, {}, {}});
        keys.push_back(EqualityKey{EqualityKey::Kind::boolean, Decimal(), {}});
        return keys;
    }
    if (!forEachKey(context, *equality.value, [&](EqualityKey key) {
            // A text criterion equals texts of its folded form; its reading as a number is
            // not a key of its own (the `numericText` flag says when it counts).
            if (key.kind != EqualityKey::Kind::numericText)
                keys.push_back(std::move(key));
        }))
        return std::nullopt;
    // keys.front() exists here, because each successful forEachKey call passes on at least one key
    // that is not numericText. For a criterion value of 5 with the flag set, the keys are number 5
    // and numericText 5.
    if (equality.numericText)
        keys.push_back(EqualityKey{EqualityKey::Kind::numericText, keys.front().number, {}});
    if (!equality.text.empty())
        keys.push_back(EqualityKey{EqualityKey::Kind::text, {}, foldedText(equality.text)});
    return keys;
}

} // namespace

// Empty input gives nullopt, not a number. callConditionalAggregate turns that into 0, so MINIFS
// without a matching number yields 0; decimalMaximum works the same way for MAXIFS.
std::optional<Decimal> FormulaEvaluator::decimalMinimum(std::span<const Decimal> values) {
    if (values.empty())
        return std::nullopt;
    return *std::min_element(values.begin(), values.end());
}

std::optional<Decimal> FormulaEvaluator::decimalMaximum(std::span<const Decimal> values) {
    if (values.empty())
        return std::nullopt;
    return *std::max_element(values.begin(), values.end());
}

// The order of the checks decides which error a call with several faults returns: argument count,
// then each pair from left to right, then the shapes of the criteria ranges, then the aggregated
// range, and last the errors held in matching cells. An empty array is returned only where
// evaluation was abandoned, so it must not be read as a result.
FormulaArray FormulaEvaluator::Context::callConditionalAggregate(
    FunctionId id, std::span<const FormulaExpr> arguments, std::int64_t sheet) {
    const auto layout = layoutOf(id, arguments.size());
    if (!layout)
        return FormulaArray::single(ErrorValues::value());

    // The pairs, in order: a range that is no reference is "#NAME?", a criterion that is an
    // error is the result.
    std::vector<ReferenceArea> areas;
    std::vector<CompiledCriterion> criteria;
    std::vector<std::string> visited;
    areas.reserve((arguments.size() - layout->firstPair) / 2);
    criteria.reserve((arguments.size() - layout->firstPair) / 2);
    for (std::size_t i = layout->firstPair; i + 1 < arguments.size(); i += 2) {
        // Each argument is resolved with an empty list, so entries left by one argument do not
        // affect the next.
        visited.clear();
        const auto area = resolveReferenceArea(arguments[i], sheet, visited);
        if (unwinding())
            return {};
        if (!area)
            return FormulaArray::single(ErrorValues::name());
        // Evaluated in step with the ranges, so an error in the first criterion wins over an
        // unresolvable second range.
        const Value criterion = evaluateScalar(arguments[i + 1], sheet);
        if (unwinding())
            return {};
        if (detail::isErrorValue(criterion))
            return FormulaArray::single(criterion);
        areas.push_back(*area);
        criteria.emplace_back(*this, criterion);
    }
    // One position index is later applied to each range, which works only if they all have the
    // same number of rows and columns.
    for (const ReferenceArea &area : areas)
        if (!sameShape(area.range, areas.front().range))
            return FormulaArray::single(ErrorValues::value());

    std::optional<ReferenceArea> target;
    if (layout->aggregateArgument) {
        visited.clear();
        target = resolveReferenceArea(arguments[*layout->aggregateArgument], sheet, visited);
        if (unwinding())
            return {};
        if (!target)
            return FormulaArray::single(ErrorValues::name());
        // For SUMIF(A1:A10, ">1", C5) the target C5 becomes C5:C14, since 5 + 10 - 1 = 14.
        if (layout->recut) {
            // Only the top-left corner of SUMIF's and AVERAGEIF's range counts.
            target->range.maxRow = target->range.minRow + areas.front().rowCount() - 1;
            target->range.maxColumn = target->range.minColumn + areas.front().columnCount() - 1;
        }
        // The sheet limits are tested after the re-cut, because a corner near the last row or
        // column can push the new range over the edge.
        if (!sameShape(target->range, areas.front().range)
            || target->range.maxRow > zedaridev::CellRef::rowLimit
            || target->range.maxColumn > zedaridev::CellRef::columnLimit)
            return FormulaArray::single(ErrorValues::value());
    }

    const Aggregate aggregate = layout->aggregate;
    // A single range needs no positions lined up between areas, so the stored count tables can
    // serve it.
    if (aggregate == Aggregate::count && areas.size() == 1) {
        const auto count = countMatching(areas.front(), criteria.front());
        if (!count)
            return {};
        return FormulaArray::single(CellValue::integer(*count));
    }

    // The candidate positions, area by area (the criteria areas, then the aggregated one),
    // each area's new positions row by row. That order decides which error is returned first.
    std::vector<std::int64_t> order, seen, positions;
    // `order` keeps positions as first met, while `seen` holds the same positions sorted for the
    // binary search. If the first area gives 0, 4 and the second 1, 4, only 1 is new: `order`
    // becomes 0, 4, 1 and `seen` becomes 0, 1, 4. The extra last pass is for the aggregated range,
    // when there is one.
    for (std::size_t k = 0; k <= areas.size(); ++k) {
        if (k == areas.size() && !target)
            break;
        positions.clear();
        if (!candidatePositions(k < areas.size() ? areas[k] : *target, positions))
            return {};
        if (k == 0) {
            order = positions;
            seen = positions;
            continue;
        }
        const auto before = static_cast<std::ptrdiff_t>(order.size());
        for (const std::int64_t p : positions)
            if (!std::binary_search(seen.begin(), seen.end(), p))
                order.push_back(p);
        const auto middle = static_cast<std::ptrdiff_t>(seen.size());
        // The new positions are themselves ascending, because `positions` is, so merging two
        // sorted runs is enough and no full sort is needed.
        seen.insert(seen.end(), order.begin() + before, order.end());
        std::inplace_merge(seen.begin(), seen.begin() + middle, seen.end());
    }

    // Every other position is blank in every area: settled by one test per criterion.
    const std::int64_t columns = areas.front().columnCount();
    // An area of 10 rows and 2 columns with 3 candidate positions leaves 17 blanks.
    const std::int64_t blanks =
        areas.front().rowCount() * columns - static_cast<std::int64_t>(order.size());
    const bool blankMatches = std::all_of(criteria.begin(), criteria.end(),
                                          [](const CompiledCriterion &c) { return c.matches({}); });
    // Only counts need these blanks, as an empty target cell adds nothing to a sum or an extreme.
    // A position filled only in the aggregated range is already in `order`, so it is still tested
    // against criteria that blanks match.
    std::int64_t count = aggregate == Aggregate::count && blankMatches ? blanks : 0;
    std::vector<Decimal> extremes;
    detail::DecimalSum sum;
    bool overflowed = false;

    // Positions run row by row through the common shape: with 3 columns, p = 7 means 2 rows down
    // and 1 column across. The cell is evaluated here, so each use is followed by an unwinding()
    // check.
    const auto valueAt = [&](const ReferenceArea &area, std::int64_t p) {
        return evaluateCell(area.range.minRow + p / columns, area.range.minColumn + p % columns,
                            area.sheet);
    };
    std::int64_t steps = 0;
    for (const std::int64_t p : order) {
        // Long walks of plain values take no evaluation steps, so they look for a stop here.
        if (++steps % (64 * cancellationInterval) == 0 && m_token.stop_requested())
            trip();
        bool matched = true;
        // Stops at the first criterion that fails, so the cells of later ranges are not evaluated
        // for that position.
        for (std::size_t k = 0; k < areas.size() && matched; ++k) {
            const Value value = valueAt(areas[k], p);
            if (unwinding())
                return {};
            matched = criteria[k].matches(value);
        }
        if (!matched)
            continue;
        if (aggregate == Aggregate::count) {
            ++count;
            continue;
        }
        const Value value = valueAt(*target, p);
        if (unwinding())
            return {};
        if (!value)
            continue;
        // An error in the aggregated range matters only where all criteria match; elsewhere it is
        // never read.
        if (value->kind() == VKind::error)
            return FormulaArray::single(value);
        // Only numbers and serials are aggregated; texts and Booleans are passed over.
        const auto number = decimalValue(value);
        if (!number)
            continue;
        // For the averages this is the divisor and counts numbers only: matching cells 2, "x" and
        // 4 give 6 / 2 = 3.
        ++count;
        // The walk goes on after an overflow, because an error value in a later matching cell
        // still takes precedence over the number error.
        if (aggregate == Aggregate::minimum || aggregate == Aggregate::maximum)
            extremes.push_back(*number);
        else if (!overflowed && !sum.add(*number))
            overflowed = true;
    }
    if (unwinding())
        return {};

    switch (aggregate) {
    case Aggregate::count:
        return FormulaArray::single(CellValue::integer(count));
    case Aggregate::minimum:
        return FormulaArray::single(
            detail::numberOrNum(decimalMinimum(extremes).value_or(Decimal())));
    case Aggregate::maximum:
        return FormulaArray::single(
            detail::numberOrNum(decimalMaximum(extremes).value_or(Decimal())));
    case Aggregate::sum:
    case Aggregate::average:
        break;
    }
    const auto total = overflowed ? std::nullopt : sum.total();
    // Must come before the division below. The count is 0 both when nothing matched and when no
    // matching cell held a number.
    if (aggregate == Aggregate::average && count == 0)
        return FormulaArray::single(ErrorValues::div0());
    if (!total)
        return FormulaArray::single(ErrorValues::num());
    if (aggregate == Aggregate::sum)
        return FormulaArray::single(detail::numberOrNum(total));
    return FormulaArray::single(detail::numberOrNum(Decimal::divide(*total, Decimal(count))));
}

// Tries three ways in turn: a table already stored, a table built now, and a plain walk that tests
// each value. Blanks are not visited but inferred as the area's size less the values seen, so 100
// cells with 30 values have 70 blanks. The result is nullopt when a walk over the area was cut
// short.
std::optional<std::int64_t>
FormulaEvaluator::Context::countMatching(const ReferenceArea &area,
                                         const CompiledCriterion &criterion) {
    const std::int64_t size = area.rowCount() * area.columnCount();
    const bool blankMatches = criterion.matches({});
    const CountIndex::Area indexed{area.sheet, area.range};

    // An equality criterion is answered from the area's count table, made on first use.
    std::optional<std::vector<EqualityKey>> keys;
    if (const auto equality = criterion.equality())
        keys = criterionKeys(*this, *equality);
    // A stored table evaluates no cell, so it is consulted even while a cell of the area is itself
    // being evaluated.
    if (keys) {
        if (const AreaCounts *table = m_countIndex.find(indexed))
            return table->count(*keys) + (blankMatches ? table->blanks : 0);
    }
    // A table is not made while a cell of the area is being evaluated: that cell reads as a
    // circular reference only for this call.
    const bool inCycle = std::any_of(m_visitStack.begin(), m_visitStack.end(), [&](auto key) {
        return detail::CellMemo::sheetOf(key) == area.sheet
               && area.range.contains(detail::CellMemo::rowOf(key),
                                      detail::CellMemo::columnOf(key));
    });
    if (keys && !inCycle && !m_countIndex.refused(indexed)) {
        AreaCounts table;
        std::size_t bytes = 0;
        std::int64_t nonBlank = 0;
        bool fits = true;
        // The table may grow to the space left in the index. Only distinct keys cost bytes, so a
        // column repeating one number needs a single entry.
        const std::size_t room = m_countIndex.remaining();
        const bool walked =
            visitAreaValues(area, [&](std::int64_t, std::int64_t, const CellValue &value) {
                ++nonBlank;
                // Once a value has no key or the limit is passed, `fits` stays false and the rest
                // of the walk leaves the table alone.
                if (fits)
                    fits = forEachKey(*this, value,
                                      [&](EqualityKey key) {
                                          const auto [entry, added] =
                                              table.counts.try_emplace(std::move(key), 0);
                                          ++entry->second;
                                          // The key may have been moved away by now, so its size
                                          // is taken from the stored entry.
                                          if (added)
                                              bytes += CountIndex::entryBytes(entry->first);
                                      })
                           && bytes <= room;
            });
        // A walk cut short leaves partial counts, so the table is dropped, and the area is not
        // marked as refused either.
        if (!walked)
            return std::nullopt;
        if (fits) {
            table.blanks = size - nonBlank;
            // Has to be read before the table is moved into the index.
            const std::int64_t count = table.count(*keys) + (blankMatches ? table.blanks : 0);
            m_countIndex.add(indexed, std::move(table), bytes);
            return count;
        }
        // Remembered so that later calls for this area go straight to the plain walk instead of
        // filling another table in vain.
        m_countIndex.refuse(indexed);
    }

    std::int64_t nonBlank = 0, count = 0;
    if (!visitAreaValues(area, [&](std::int64_t, std::int64_t, const CellValue &value) {
            ++nonBlank;
            count += criterion.matches(value) ? 1 : 0;
        }))
        return std::nullopt;
    return count + (blankMatches ? size - nonBlank : 0);
}

// Appends the row-by-row index of each cell that may hold a value, either stored or covered by a
// spill; a listed cell can still turn out blank. In B2:D4 the cell C3 has index (3 - 2) * 3 + (3 -
// 2) = 4. The vector should come in empty, since the final sort covers all of it. False means that
// evaluation is unwinding.
bool FormulaEvaluator::Context::candidatePositions(const ReferenceArea &area,
                                                   std::vector<std::int64_t> &positions) {
    const CellRange &range = area.range;
    const std::int64_t columns = area.columnCount();
    // Anchors above-left of the area's bottom-right corner may spill into it: place them first.
    for (const zedaridev::CellRef &anchor : dynamicOrigins(area.sheet)) {
        // Stopping here relies on the anchors being listed by ascending row. The column test below
        // only skips an anchor, since a later one may lie further left.
        if (anchor.row > range.maxRow)
            break;
        if (anchor.column <= range.maxColumn)
            spillPlacement(anchor.row, anchor.column, area.sheet);
        if (unwinding())
            return false;
    }
    sheetAt(area.sheet)
        .primaryTable()
        .forEachStoredCell(range, [&](std::int64_t r, std::int64_t c, const zedaridev::Cell &cell) {
            if (cell.value())
                positions.push_back((r - range.minRow) * columns + (c - range.minColumn));
        });
    const std::size_t stored = positions.size();
    // Each spill is clipped to the area: one covering rows 1 to 5 adds only rows 3 to 5 to an area
    // that starts at row 3.
    if (const auto placed = m_spillRanges.find(area.sheet); placed != m_spillRanges.end())
        for (const auto &[anchor, rectangle] : placed->second)
            for (std::int64_t r = std::max(rectangle.minRow, range.minRow);
                 r <= std::min(rectangle.maxRow, range.maxRow); ++r)
                for (std::int64_t c = std::max(rectangle.minColumn, range.minColumn);
                     c <= std::min(rectangle.maxColumn, range.maxColumn); ++c)
                    positions.push_back((r - range.minRow) * columns + (c - range.minColumn));
    // Spilled positions are appended after the stored ones and can repeat them or each other.
    // Callers need an ascending list without duplicates, or a cell would be counted twice and the
    // binary search would fail.
    if (positions.size() > stored) {
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    }
    return true;
}

} // namespace excelengine
