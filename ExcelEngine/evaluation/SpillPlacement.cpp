#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ExcelEngine/evaluation/detail/ErrorValues.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <algorithm>

namespace excelengine {

using detail::CellMemo;
using detail::ErrorValues;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;
using zedaridev::Decimal;
using Value = FormulaEvaluator::Value;

namespace {

bool intersects(const CellRange &a, const CellRange &b) noexcept {
    return a.minRow <= b.maxRow && b.minRow <= a.maxRow && a.minColumn <= b.maxColumn
           && b.minColumn <= a.maxColumn;
}

} // namespace

void FormulaEvaluator::Context::prepareDynamicOrigins(std::int64_t sheet) {
    if (sheet < 0 || sheet >= sheetCount() || m_dynamicOrigins[static_cast<std::size_t>(sheet)])
        return;
    std::vector<CellRef> anchors;
    const zedaridev::Table &table = sheetAt(sheet).primaryTable();
    // Only formulas that may stand for several values can be anchors: without any, the cells
    // need not be walked.
    if (table.storedSeveralValueFormulaCount() > 0) {
        table.forEachStoredFormula(
            [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
                // Formulas of one value are passed over on the cell alone, without reading
                // their payload or tree.
                const CellValue *value = cell.value();
                if (!value || !value->formulaMayStandForSeveralValues())
                    return;
                const CellRef at(row, column);
                const zedaridev::FormulaExpr &expression = *value->formulaExpression();
                // The legacy test reads the cell's own payload; the tree is walked only for
                // the formulas it leaves (files saved with values are nearly all legacy).
                if (!isLegacyFormula(sheet, at, *value) && mayReturnArray(expression)
                    && isSupported(expression, sheet))
                    anchors.push_back(at);
            });
    }
    // A legacy array formula fills its range whatever its formula gives: one of a single value
    // over several cells is an anchor too.
    bool added = false;
    for (const auto &[anchor, range] : table.arrayFormulas()) {
        if (range.minRow == range.maxRow && range.minColumn == range.maxColumn)
            continue;
        const zedaridev::Cell *cell = table.storedCell(anchor.row, anchor.column);
        const CellValue *value = cell ? cell->value() : nullptr;
        if (!value || value->kind() != CellValue::Kind::formula)
            continue;
        const zedaridev::FormulaExpr &expression = *value->formulaExpression();
        // Those the walk above looked at are listed already.
        if ((value->formulaMayStandForSeveralValues() && mayReturnArray(expression))
            || !isLegacyArrayFormula(sheet, anchor, *value) || !isSupported(expression, sheet))
            continue;
        anchors.push_back(anchor);
        added = true;
    }
    // The store walks row by row, left to right: the list is in anchor order but for those just
    // added. Each anchor's slot says it is listed, so a cell's first lookup tells an anchor apart.
    if (added)
        std::sort(anchors.begin(), anchors.end());
    for (const CellRef &anchor : anchors)
        memoSlot(CellMemo::key(sheet, anchor.row, anchor.column))
            .set(CellMemo::dynamicOrigin);
    m_dynamicOrigins[static_cast<std::size_t>(sheet)] = std::move(anchors);
}

const std::vector<CellRef> &FormulaEvaluator::Context::dynamicOrigins(std::int64_t sheet) {
    static const std::vector<CellRef> none;
    if (sheet < 0 || sheet >= sheetCount())
        return none;
    const auto &listed = m_dynamicOrigins[static_cast<std::size_t>(sheet)];
    if (listed)
        return *listed;
    prepareDynamicOrigins(sheet);
    return listed ? *listed : none;
}

const std::map<CellRef, CellRange> &
FormulaEvaluator::Context::spillRanges(std::int64_t sheet) const {
    static const std::map<CellRef, CellRange> none;
    const auto found = m_spillRanges.find(sheet);
    return found == m_spillRanges.end() ? none : found->second;
}

FormulaEvaluator::Context::Placement
FormulaEvaluator::Context::storedPlacement(std::uint64_t key, const Slot *slot) const {
    if (slot && slot->has(CellMemo::placedSingle))
        return Placement{FormulaArray::single(slot->value()), std::nullopt};
    return m_arrayMemo.at(key);
}

bool FormulaEvaluator::Context::rectangleIsFree(std::int64_t sheet, CellRef anchor,
                                                const CellRange &rectangle) {
    const zedaridev::Sheet &grid = sheetAt(sheet);
    for (const CellRange &merge : grid.merges())
        if (intersects(merge, rectangle))
            return false;
    for (const auto &table : *grid.structuredTables)
        if (intersects(table.ref, rectangle))
            return false;
    // The first anchor to claim a cell keeps it.
    if (const auto placed = m_spillRanges.find(sheet); placed != m_spillRanges.end())
        for (const auto &[other, range] : placed->second)
            if (intersects(range, rectangle))
                return false;
    // Stored values block the spill, except the anchor's own and those the file saved inside
    // the anchor's recorded array range; so does another legacy array formula's range, which
    // it fills whether its cells are stored or not.
    const auto &recorded = grid.primaryTable().arrayFormulas();
    const auto own = recorded.find(anchor);
    for (const auto &[other, range] : recorded)
        if (other != anchor && intersects(range, rectangle)
            && holdsLegacyArrayFormula(sheet, other))
            return false;
    bool free = true;
    grid.primaryTable().forEachStoredCell(
        rectangle, [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
            if (!free || (row == anchor.row && column == anchor.column) || !cell.value())
                return;
            if (own == recorded.end() || !own->second.contains(row, column))
                free = false;
        });
    return free;
}

FormulaEvaluator::Context::Placement FormulaEvaluator::Context::spillPlacement(std::int64_t row,
                                                                               std::int64_t column,
                                                                               std::int64_t sheet) {
    if (m_stop != Stop::none)
        return {};
    if (sheet < 0 || sheet >= sheetCount() || row < 1 || row > CellRef::rowLimit || column < 1
        || column > CellRef::columnLimit)
        return Placement{FormulaArray::single(ErrorValues::ref()), std::nullopt};
    const std::uint64_t key = CellMemo::key(sheet, row, column);
    const Slot *known = m_memo.find(key);
    if ((known && known->has(CellMemo::placedSingle)) || m_arrayMemo.contains(key))
        return storedPlacement(key, known);
    if (known && known->has(CellMemo::visiting))
        return Placement{FormulaArray::single(ErrorValues::circ()), std::nullopt};

    const zedaridev::Cell *cell = storedCell(sheet, row, column);
    const CellValue *stored = cell ? cell->value() : nullptr;
    // Listed anchors were checked when they were listed.
    if (!stored || stored->kind() != CellValue::Kind::formula
        || ((!known || !known->has(CellMemo::dynamicOrigin))
            && !isSupported(*stored->formulaExpression(), sheet)))
        return Placement{FormulaArray::single(ErrorValues::name()), std::nullopt};
    if (mustPutOff()) {
        putOff(key);
        return {};
    }

    const CellRef anchor(row, column);
    m_visitStack.push_back(key);
    m_positions.push_back(anchor);
    memoSlot(key).set(CellMemo::visiting);
    ++m_evaluatedCells;
    ++m_cellDepth;
    const IntersectionFrame wholeArrays(*this, false);
    FormulaArray result = evaluateMatrix(*stored->formulaExpression(), sheet);
    --m_cellDepth;
    m_positions.pop_back();
    m_visitStack.pop_back();
    m_memo.find(key)->clear(CellMemo::visiting);
    if (m_stop != Stop::none)
        return {};
    for (Value &element : result.values)
        detail::keepInDoubleRange(element);
    if (isLegacyArrayFormula(sheet, anchor, *stored))
        return legacyArrayPlacement(
            key, sheet, anchor, sheetAt(sheet).primaryTable().arrayFormulas().find(anchor)->second,
            result);

    const std::int64_t count = result.rows * result.columns;
    if (count < 2) {
        // A present single value is kept in the cell's own slot; the rare blank or empty
        // result keeps its array.
        if (result.rows == 1 && result.columns == 1 && result.values.front()) {
            // As for any formula, "#NAME?" (a name or function it cannot calculate) shows the
            // file's value.
            const CellValue *cached = trustedResult(sheet, anchor, *stored);
            if (cached && result.values.front()->kind() == CellValue::Kind::error
                && result.values.front()->textView() == "#NAME?")
                result.values.front() = *cached;
            Slot &slot = *m_memo.find(key);
            slot.assign(*result.values.front());
            slot.set(CellMemo::placedSingle);
        } else {
            m_arrayMemo.emplace(key, Placement{result, std::nullopt});
        }
        return Placement{std::move(result), std::nullopt};
    }

    const CellRange rectangle(row, column, row + result.rows - 1, column + result.columns - 1);
    const bool fits =
        rectangle.maxRow <= CellRef::rowLimit && rectangle.maxColumn <= CellRef::columnLimit;
    const bool withinBudget = m_spilledValues + count <= maxSpilledValues;
    if (!fits || !withinBudget || !rectangleIsFree(sheet, anchor, rectangle)) {
        // A refused rectangle: the anchor shows "#SPILL!"; past the session's budget of spilled
        // values it shows what the file saved, when it saved something.
        const CellValue *cached = trustedResult(sheet, anchor, *stored);
        const CellValue refusal = !withinBudget && cached ? *cached : ErrorValues::spill();
        Slot &slot = *m_memo.find(key);
        slot.assign(refusal);
        slot.set(CellMemo::placedSingle);
        return Placement{FormulaArray::single(refusal), std::nullopt};
    }

    m_arrayMemo.emplace(key, Placement{result, rectangle});
    m_spillRanges[sheet].emplace(anchor, rectangle);
    m_spilledValues += count;
    static const CellValue zero = CellValue::number(Decimal());
    for (std::int64_t i = 0; i < result.rows; ++i) {
        for (std::int64_t j = 0; j < result.columns; ++j) {
            const Value &element = result.values[static_cast<std::size_t>(i * result.columns + j)];
            Slot &slot = memoSlot(CellMemo::key(sheet, row + i, column + j));
            slot.assign(element ? *element : zero);
            slot.set(CellMemo::covered);
        }
    }
    return Placement{std::move(result), rectangle};
}

FormulaEvaluator::Context::Placement
FormulaEvaluator::Context::legacyArrayPlacement(std::uint64_t key, std::int64_t sheet,
                                                CellRef anchor, const CellRange &range,
                                                const FormulaArray &result) {
    const std::int64_t rows = range.maxRow - range.minRow + 1;
    const std::int64_t columns = range.maxColumn - range.minColumn + 1;
    // The value at (row, column) of the range: a single row of the result repeats down the
    // range, a single column across it, and past a larger result the cell shows "#N/A".
    const auto laidValue = [&](std::int64_t row, std::int64_t column) -> CellValue {
        static const CellValue zero = CellValue::number(Decimal());
        const std::int64_t r = result.rows == 1 ? 0 : row;
        const std::int64_t c = result.columns == 1 ? 0 : column;
        if (r >= result.rows || c >= result.columns)
            return ErrorValues::na();
        const Value &element = result.values[static_cast<std::size_t>(r * result.columns + c)];
        return element ? *element : zero;
    };
    // A one-cell range, or one past the session's budget of laid values, shows the first value
    // at the anchor alone; the other cells of the latter keep what the file stored.
    const std::int64_t count = rows * columns;
    if (count == 1 || m_spilledValues + count > maxSpilledValues) {
        const CellValue first = laidValue(0, 0);
        Slot &slot = *m_memo.find(key);
        slot.assign(first);
        slot.set(CellMemo::placedSingle);
        return Placement{FormulaArray::single(first), std::nullopt};
    }
    FormulaArray laid{rows, columns, {}};
    laid.values.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < rows; ++i)
        for (std::int64_t j = 0; j < columns; ++j)
            laid.values.emplace_back(laidValue(i, j));
    m_arrayMemo.emplace(key, Placement{laid, range});
    m_spillRanges[sheet].emplace(anchor, range);
    m_spilledValues += count;
    for (std::int64_t i = 0; i < rows; ++i) {
        for (std::int64_t j = 0; j < columns; ++j) {
            // A cell another result covers already (only a malformed file overlaps them) keeps
            // that value.
            Slot &slot = memoSlot(CellMemo::key(sheet, range.minRow + i, range.minColumn + j));
            if (slot.has(CellMemo::covered) && (i != 0 || j != 0))
                continue;
            slot.assign(*laid.values[static_cast<std::size_t>(i * columns + j)]);
            slot.set(CellMemo::covered);
        }
    }
    return Placement{std::move(laid), range};
}

bool FormulaEvaluator::Context::holdsLegacyArrayFormula(std::int64_t sheet, CellRef cell) const {
    const zedaridev::Cell *stored = sheetAt(sheet).primaryTable().storedCell(cell.row, cell.column);
    const CellValue *value = stored ? stored->value() : nullptr;
    return value && value->kind() == CellValue::Kind::formula
           && isLegacyArrayFormula(sheet, cell, *value);
}

Value FormulaEvaluator::Context::spilledValue(std::int64_t row, std::int64_t column,
                                              std::int64_t sheet) {
    const std::uint64_t key = CellMemo::key(sheet, row, column);
    const Slot *known = m_memo.find(key);
    if (known && known->has(CellMemo::covered))
        return known->value();
    const zedaridev::Cell *cell = sheetAt(sheet).primaryTable().storedCell(row, column);
    return spilledValueOfUncovered(key, row, column, sheet, cell ? cell->value() : nullptr, known);
}

Value FormulaEvaluator::Context::spilledValueOfUncovered(std::uint64_t key, std::int64_t row,
                                                         std::int64_t column, std::int64_t sheet,
                                                         const CellValue *stored,
                                                         const Slot *known) {
    // Listing the anchors marks their slots and may move hashed ones: the slot found before
    // still answers only when the list was made already.
    const bool listedBefore = m_dynamicOrigins[static_cast<std::size_t>(sheet)].has_value();
    const auto &anchors = dynamicOrigins(sheet);
    if (anchors.empty())
        return std::nullopt;
    if (const Slot *slot = listedBefore ? known : m_memo.find(key);
        slot && slot->has(CellMemo::dynamicOrigin)) {
        Placement placement = spillPlacement(row, column, sheet);
        return m_stop != Stop::none ? std::nullopt : placement.array.first();
    }
    const auto &recorded = sheetAt(sheet).primaryTable().arrayFormulas();
    if (stored && std::none_of(recorded.begin(), recorded.end(), [&](const auto &entry) {
            return entry.second.contains(row, column);
        }))
        return std::nullopt;
    // A value the file saved inside an anchor's recorded range is that anchor's result: once
    // the result no longer reaches the cell (it shrank or is blocked), the cell is blank.
    bool leftBehind = false;
    for (const CellRef &anchor : anchors) {
        if (anchor.row > row)
            break;
        if (anchor.column > column)
            continue;
        const Placement placement = spillPlacement(anchor.row, anchor.column, sheet);
        if (m_stop != Stop::none)
            return std::nullopt;
        if (placement.range && placement.range->contains(row, column))
            return m_memo.find(key)->value();
        // A legacy array formula's cells keep what the file stored when its result was not laid
        // (past the session's budget).
        if (const auto own = recorded.find(anchor); own != recorded.end())
            leftBehind = leftBehind
                         || (own->second.contains(row, column) && anchor != CellRef(row, column)
                             && !holdsLegacyArrayFormula(sheet, anchor));
    }
    if (leftBehind && stored && stored->kind() != CellValue::Kind::formula)
        memoSlot(key).set(CellMemo::isBlank);
    return std::nullopt;
}

std::optional<CellRef> FormulaEvaluator::Context::coveringAnchor(std::int64_t row,
                                                                 std::int64_t column,
                                                                 std::int64_t sheet) {
    if (sheet < 0 || sheet >= sheetCount() || row < 1 || row > CellRef::rowLimit || column < 1
        || column > CellRef::columnLimit)
        return std::nullopt;
    const Slot *slot = m_memo.find(CellMemo::key(sheet, row, column));
    if (!slot || !slot->has(CellMemo::covered))
        return std::nullopt;
    for (const auto &[anchor, range] : spillRanges(sheet))
        if (range.contains(row, column))
            return anchor;
    return std::nullopt;
}

bool FormulaEvaluator::Context::isPlacedSingleValueAnchor(std::int64_t row, std::int64_t column,
                                                          std::int64_t sheet) {
    if (sheet < 0 || sheet >= sheetCount() || row < 1 || row > CellRef::rowLimit || column < 1
        || column > CellRef::columnLimit)
        return false;
    const Slot *slot = m_memo.find(CellMemo::key(sheet, row, column));
    return slot && slot->has(CellMemo::placedSingle) && slot->has(CellMemo::hasValue);
}

} // namespace excelengine
