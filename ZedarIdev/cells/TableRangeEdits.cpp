// Table edits over blocks of cells and whole rows or columns: moves, merges and shifts.
#include "ZedarIdev/cells/Table.h"

#include <algorithm>
#include <limits>

namespace zedaridev {

using detail::CellStore;

namespace {

// Where a coordinate goes when `count` lines are inserted before `index` (count > 0) or -count
// lines are deleted from `index` on; none for a coordinate in the deleted band or one pushed out
// of 64 bits.
struct CoordinateMap {
    std::int64_t index;
    std::int64_t count;
    std::int64_t end = 0; // first line after a deleted band
    bool toEnd = false;   // the band runs to the end of the integer range (`end` is unused)

    CoordinateMap(std::int64_t index, std::int64_t count) noexcept
        : index(index)
        , count(count) {
        if (count < 0)
            toEnd = __builtin_sub_overflow(index, count, &end);
    }
    bool isDeletion() const noexcept { return count < 0; }
    bool drops(std::int64_t x) const noexcept {
        return isDeletion() && x >= index && (toEnd || x < end);
    }
    std::optional<std::int64_t> operator()(std::int64_t x) const noexcept {
        if (count > 0) {
            std::int64_t moved = x;
            if (x >= index && __builtin_add_overflow(x, count, &moved))
                return std::nullopt;
            return moved;
        }
        if (x < index)
            return x;
        if (drops(x))
            return std::nullopt;
        return x + count;
    }
};

Border borderWithSide(Side Border::*side, const Side &value) {
    Border border;
    border.*side = value;
    return border;
}

} // namespace

// ---- Moving cells ----------------------------------------------------------------------------

std::optional<CellRange> Table::moveCells(const CellRange &range, std::int64_t rowOffset,
                                          std::int64_t columnOffset) {
    if (rowOffset == 0 && columnOffset == 0)
        return range;
    CellRange moved = range;
    if (__builtin_add_overflow(range.minRow, rowOffset, &moved.minRow)
        || __builtin_add_overflow(range.maxRow, rowOffset, &moved.maxRow)
        || __builtin_add_overflow(range.minColumn, columnOffset, &moved.minColumn)
        || __builtin_add_overflow(range.maxColumn, columnOffset, &moved.maxColumn))
        return std::nullopt;
    if (!CellStore::accepts(moved.minRow, moved.minColumn)
        || !CellStore::accepts(moved.maxRow, moved.maxColumn))
        return std::nullopt;

    // Take the source's cells out, clear the destination, then put them down: the same result
    // as moving address by address in a non-overlapping order, at the cost of the stored cells
    // instead of the range's area.
    std::vector<std::pair<CellRef, Cell>> taken;
    for (const CellRef &address : occupiedAddresses(range)) {
        taken.emplace_back(address, *storedCell(address.row, address.column));
        storeCell(std::nullopt, address.row, address.column);
    }
    for (const CellRef &address : occupiedAddresses(moved))
        storeCell(std::nullopt, address.row, address.column);
    for (auto &[address, cell] : taken)
        storeCell(std::move(cell), address.row + rowOffset, address.column + columnOffset);
    return moved;
}

std::optional<CellRange> Table::moveCellsFromText(std::string_view rangeText,
                                                  std::int64_t rowOffset,
                                                  std::int64_t columnOffset) {
    const auto range = CellRange::parse(rangeText);
    if (!range)
        return std::nullopt;
    return moveCells(*range, rowOffset, columnOffset);
}

// ---- Merging ---------------------------------------------------------------------------------

void Table::appendMerge(const CellRange &range) {
    CellRange merge(range.minRow, range.minColumn, range.maxRow, range.maxColumn);
    auto merges = m_merges->ranges();
    merges.push_back(merge);
    setMerges(std::move(merges));
    this->merge(merge);
}

bool Table::appendMergeFromText(std::string_view rangeText) {
    const auto range = CellRange::parse(rangeText);
    if (!range)
        return false;
    appendMerge(*range);
    return true;
}

void Table::merge(const CellRange &range) {
    for (const CellRef &address : occupiedAddresses(range)) {
        if (address.row == range.minRow && address.column == range.minColumn)
            continue;
        Cell cell = *storedCell(address.row, address.column);
        cell.setValueUnformatted(std::nullopt);
        cell.setHyperlink(std::nullopt);
        cell.setNote(std::nullopt);
        storeCell(cell.isEmpty() ? std::nullopt : std::optional<Cell>(std::move(cell)), address.row,
                  address.column);
    }
    spreadMergeFormatting(range);
}

std::vector<CellRef> Table::mergeScanAddresses(const CellRange &range) const {
    const std::int64_t height = range.maxRow - range.minRow + 1;
    const std::int64_t width = range.maxColumn - range.minColumn + 1;
    if (height >= 1 && width >= 1 && denseScanCellLimit / width >= height)
        return range.cells();
    return occupiedAddresses(range);
}

void Table::spreadMergeFormatting(const CellRange &range) {
    const std::int64_t top = range.minRow;
    const std::int64_t left = range.minColumn;

    // 1. The top-left cell takes the bottom-right cell's right and bottom sides where it has none.
    Cell corner = cell(top, left);
    if (!range.isSingleCell()) {
        if (const Cell *last = storedCell(range.maxRow, range.maxColumn)) {
            Border outer;
            outer.right = last->border().right;
            outer.bottom = last->border().bottom;
            corner.setBorder(corner.border().mergedOver(outer));
        }
    }
    const Border spread = corner.border();
    const Protection protection = corner.protection();
    storeCell(std::move(corner), top, left);

    // 2. Each outer side of the top-left cell goes to the cells of its edge that lack it.
    const struct {
        std::vector<CellRef> (CellRange::*addresses)() const;
        Side Border::*side;
        std::int64_t length;
    } edges[] = {
        {&CellRange::topEdgeCells, &Border::top, range.maxColumn - range.minColumn + 1},
        {&CellRange::leftEdgeCells, &Border::left, range.maxRow - range.minRow + 1},
        {&CellRange::rightEdgeCells, &Border::right, range.maxRow - range.minRow + 1},
        {&CellRange::bottomEdgeCells, &Border::bottom, range.maxColumn - range.minColumn + 1},
    };
    for (const auto &edge : edges) {
        const Side &side = spread.*edge.side;
        if (!side.style)
            continue;
        const Border only = borderWithSide(edge.side, side);
        std::vector<CellRef> visit;
        if (edge.length <= denseScanCellLimit) {
            visit = (range.*edge.addresses)();
        } else {
            // Too long to visit in full: only the edge's stored cells.
            CellRange line = range;
            if (edge.side == &Border::top)
                line.maxRow = range.minRow;
            else if (edge.side == &Border::bottom)
                line.minRow = range.maxRow;
            else if (edge.side == &Border::left)
                line.maxColumn = range.minColumn;
            else
                line.minColumn = range.maxColumn;
            visit = occupiedAddresses(line);
        }
        for (const CellRef &address : visit) {
            Cell target = cell(address.row, address.column);
            target.setBorder(target.border().mergedOver(only));
            if (!target.isEmpty())
                storeCell(std::move(target), address.row, address.column);
        }
    }

    // 3. A non-default protection covers the range.
    if (protection == Protection{})
        return;
    for (const CellRef &address : mergeScanAddresses(range)) {
        Cell target = cell(address.row, address.column);
        if (target.protection() == protection)
            continue;
        target.setProtection(protection);
        storeCell(std::move(target), address.row, address.column);
    }
}

bool Table::unmerge(const CellRange &range) {
    const auto &merges = m_merges->ranges();
    const std::string wanted = range.description();
    const auto match = std::find_if(merges.begin(), merges.end(), [&](const CellRange &merge) {
        return merge.description() == wanted;
    });
    if (match == merges.end())
        return false;
    auto remaining = merges;
    remaining.erase(remaining.begin() + (match - merges.begin()));
    setMerges(std::move(remaining));
    for (const CellRef &address : occupiedAddresses(range))
        if (address.row != range.minRow || address.column != range.minColumn)
            storeCell(std::nullopt, address.row, address.column);
    return true;
}

bool Table::unmergeFromText(std::string_view rangeText) {
    const auto range = CellRange::parse(rangeText);
    return range && unmerge(*range);
}

// ---- Inserting and deleting rows or columns ----------------------------------------------------

void Table::shiftRowsOrColumns(FormulaExpr::Axis axis, std::int64_t index, std::int64_t count,
                               std::string_view sheetName) {
    if (count == 0 || index < 1 || count == std::numeric_limits<std::int64_t>::min())
        return;
    const bool rows = axis == FormulaExpr::Axis::rows;
    const CoordinateMap map(index, count);
    const auto coordinate = [rows](const CellRef &ref) { return rows ? ref.row : ref.column; };
    const auto mapped = [&](const CellRef &ref) -> std::optional<CellRef> {
        const auto moved = map(coordinate(ref));
        if (!moved)
            return std::nullopt;
        return rows ? CellRef(*moved, ref.column) : CellRef(ref.row, *moved);
    };

    // Spills whose origin is deleted dissolve: their cells lose the values they were given. The
    // stored cells they cover are listed once, in key order, and met in step with the walk below.
    std::vector<std::uint64_t> dissolvedKeys;
    for (const CellRef &origin : *m_dynamicArrayOrigins) {
        if (!map.drops(coordinate(origin)))
            continue;
        const auto it = m_arrayFormulas->find(origin);
        if (it == m_arrayFormulas->end())
            continue;
        const CellRange &spill = it->second;
        m_cells.forEachInWindow(spill.minRow, spill.minColumn, spill.maxRow, spill.maxColumn,
                                [&](std::int64_t row, std::int64_t column, const Cell &) {
                                    dissolvedKeys.push_back(CellStore::key(row, column));
                                });
    }
    std::sort(dissolvedKeys.begin(), dissolvedKeys.end());
    auto nextDissolved = dissolvedKeys.cbegin();

    // Cells: the map keeps the order of the kept coordinates, so the new store is built by
    // appending in key order, once. Formulas are rewritten on the way, and only replaced when
    // the shift changed them.
    const FormulaExpr::SheetPredicate sameSheet = FormulaExpr::sameSheet(std::string(sheetName));
    CellStore rebuilt;
    std::int64_t lastRow = 0;
    m_cells.forEach([&](std::int64_t row, std::int64_t column, const Cell &stored) {
        const auto to = mapped(CellRef(row, column));
        if (!to || !CellStore::accepts(to->row, to->column))
            return;
        Cell cell = stored;
        const std::uint64_t key = CellStore::key(row, column);
        while (nextDissolved != dissolvedKeys.cend() && *nextDissolved < key)
            ++nextDissolved;
        if (nextDissolved != dissolvedKeys.cend() && *nextDissolved == key) {
            cell.setValueUnformatted(std::nullopt);
            if (cell.isEmpty())
                return;
        }
        if (const CellValue *value = cell.value()) {
            if (const FormulaExpr *expression = value->formulaExpression()) {
                FormulaExpr shifted = expression->shiftingReferences(axis, index, count, sameSheet);
                if (!(shifted == *expression)) {
                    const CellValue *cached = value->cachedValue();
                    cell.setValueUnformatted(CellValue::formula(
                        std::move(shifted),
                        cached ? std::optional<CellValue>(*cached) : std::nullopt,
                        value->formulaOrigin()));
                }
            }
        }
        rebuilt.assign(to->row, to->column, std::move(cell));
        lastRow = to->row; // key order: the last one is the largest row
    });
    m_cells = std::move(rebuilt);
    m_extentState = m_cells.empty() ? ExtentState::empty : ExtentState::unknown;

    // Array formulas move and resize like a formula's range of two references.
    std::map<CellRef, CellRange> formulas;
    for (const auto &[origin, area] : *m_arrayFormulas) {
        const auto newOrigin = mapped(origin);
        if (!newOrigin)
            continue;
        const FormulaExpr shifted =
            FormulaExpr::range(FormulaExpr::ref(CellRef(area.minRow, area.minColumn)),
                               FormulaExpr::ref(CellRef(area.maxRow, area.maxColumn)))
                .shiftingAllReferences(count, axis, index);
        if (shifted.kind() != FormulaExpr::Kind::range
            || shifted.left().kind() != FormulaExpr::Kind::ref
            || shifted.right().kind() != FormulaExpr::Kind::ref)
            continue;
        const CellRef a = shifted.left().cell();
        const CellRef b = shifted.right().cell();
        formulas.emplace(*newOrigin, CellRange(std::min(a.row, b.row), std::min(a.column, b.column),
                                               std::max(a.row, b.row), std::max(a.column, b.column),
                                               area.sheet));
    }
    std::set<CellRef> origins;
    for (const CellRef &origin : *m_dynamicArrayOrigins)
        if (const auto moved = mapped(origin); moved && formulas.contains(*moved))
            origins.insert(*moved);
    m_arrayFormulas.assign(std::move(formulas));
    m_dynamicArrayOrigins.assign(std::move(origins));

    // Address-keyed side tables are re-keyed. Detective data follows its cells too: left at the
    // old addresses it would describe whichever cell moved there.
    const auto rekey = [&](auto &cow) {
        if (cow->empty())
            return;
        std::remove_cvref_t<decltype(*cow)> moved;
        for (const auto &[ref, value] : *cow)
            if (const auto to = mapped(ref))
                moved.emplace(*to, value);
        cow.assign(std::move(moved));
    };
    rekey(m_xlsxCellMetadata);
    rekey(m_detective);

    const auto rekeyLines = [&](auto &cow) {
        if (cow->empty())
            return;
        std::remove_cvref_t<decltype(*cow)> moved;
        for (const auto &[line, dimension] : *cow)
            if (const auto to = map(line))
                moved.emplace(*to, dimension);
        cow.assign(std::move(moved));
    };
    if (rows)
        rekeyLines(m_rowDimensions);
    else
        rekeyLines(m_columnDimensions);

    // Merges keep their order; on a deletion they are clipped to what survives, and single
    // cells left over are dropped.
    std::vector<CellRange> merges;
    for (CellRange merge : m_merges->ranges()) {
        std::int64_t &lo = rows ? merge.minRow : merge.minColumn;
        std::int64_t &hi = rows ? merge.maxRow : merge.maxColumn;
        if (count > 0) {
            if (lo >= index && __builtin_add_overflow(lo, count, &lo))
                continue;
            if (hi >= index && __builtin_add_overflow(hi, count, &hi))
                continue;
            merges.push_back(std::move(merge));
            continue;
        }
        if (hi < index) {
            // before the band: unchanged
        } else if (lo >= index && !map.drops(lo)) {
            lo += count;
            hi += count;
        } else {
            lo = std::min(lo, index);
            hi = map.drops(hi) ? index - 1 : hi + count;
        }
        if (lo > hi || merge.isSingleCell())
            continue;
        merges.push_back(std::move(merge));
    }
    setMerges(std::move(merges));

    if (rows)
        m_nextAppendRow = lastRow + 1;
}

} // namespace zedaridev
