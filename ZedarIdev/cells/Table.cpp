/*
 * Implements a table of sparsely stored cells, with row and column settings, merges and array
 * formulas held beside them. Edits of values and styles change a copy of the stored cell and put
 * it back through storeCell, which stores or erases it and keeps the cached bounding box in step.
 * Bulk reads take their limits from the caller or from usedRange, then walk only stored cells and
 * leave the gaps blank. A separate counter holds the row the next append writes. Code that changes
 * the cell storage directly must also update the box or mark it unknown.
 */
#include "ZedarIdev/cells/Table.h"

#include "ZedarIdev/cells/RangeView.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace zedaridev {

using detail::CellStore;

namespace {

// Callers test this before they turn heights and widths into unsigned sizes: rows 5 to 3 would
// give a height of -1, which as a size is enormous.
bool isReversed(const CellRange &range) noexcept {
    return range.maxRow < range.minRow || range.maxColumn < range.minColumn;
}

// Keeps default settings out of the maps, so a missing key and a default setting are the same
// thing and have one representation.
template <typename Map>
void storeOrDrop(Map &map, std::int64_t key, typename Map::mapped_type dimension) {
    if (dimension.isDefault())
        map.erase(key);
    else
        map.insert_or_assign(key, std::move(dimension));
}

} // namespace

Table::Table(std::optional<std::string> name)
    : name(std::move(name)) {}

// ---- Raw storage and the used range ------------------------------------------------------------

void Table::noteStored(std::int64_t row, std::int64_t column) noexcept {
    // Grows the box around an address just stored. An unknown box stays unknown, since one address
    // says nothing about the cells already there. With a box of rows 2 to 5, storing in row 9
    // makes it 2 to 9.
    switch (m_extentState) {
    case ExtentState::unknown:
        return;
    case ExtentState::empty:
        m_extentState = ExtentState::range;
        m_extentMinRow = m_extentMaxRow = row;
        m_extentMinColumn = m_extentMaxColumn = column;
        return;
    case ExtentState::range:
        m_extentMinRow = std::min(m_extentMinRow, row);
        m_extentMaxRow = std::max(m_extentMaxRow, row);
        m_extentMinColumn = std::min(m_extentMinColumn, column);
        m_extentMaxColumn = std::max(m_extentMaxColumn, column);
        return;
    }
}

void Table::noteRemoved(std::int64_t row, std::int64_t column) noexcept {
    // Must run after the erase: empty storage then means the last cell has gone, which settles the
    // box even if it was unknown before.
    if (m_cells.empty()) {
        m_extentState = ExtentState::empty;
        return;
    }
    // Only a removal on the border can shrink the box; it is recomputed when asked for.
    if (m_extentState == ExtentState::range
        && (row == m_extentMinRow || row == m_extentMaxRow || column == m_extentMinColumn
            || column == m_extentMaxColumn))
        m_extentState = ExtentState::unknown;
}

// An absent cell erases the address, while a present one is stored even if it is empty, so callers
// that want empty cells dropped pass nullopt for them. An address the storage refuses is ignored
// without telling the caller.
void Table::storeCell(std::optional<Cell> cell, std::int64_t row, std::int64_t column) {
    if (!CellStore::accepts(row, column))
        return;
    if (!cell) {
        if (m_cells.erase(row, column))
            noteRemoved(row, column);
        return;
    }
    m_cells.assign(row, column, std::move(*cell));
    noteStored(row, column);
}

void Table::storeCells(std::span<CellWrite> writes) {
    // Runs of cells to store go to the storage together; a removal, or an address outside it,
    // ends a run and is done as storeCell does it.
    std::size_t runStart = 0;
    const auto storeRun = [&](std::size_t end) {
        if (end == runStart)
            return;
        try {
            m_cells.assignAll(writes.subspan(runStart, end - runStart));
        } catch (...) {
            // Part of the run may be stored: the used range is worked out again when asked.
            m_extentState = ExtentState::unknown;
            throw;
        }
        for (std::size_t i = runStart; i < end; ++i)
            noteStored(writes[i].row, writes[i].column);
    };
    for (std::size_t i = 0; i < writes.size(); ++i) {
        CellWrite &write = writes[i];
        if (write.cell && CellStore::accepts(write.row, write.column))
            continue;
        // The pending run goes in first, so a removal also finds a cell written earlier in the
        // same list. For store, store, remove, store, the removal at index 2 stores 0 and 1,
        // erases, and starts a new run at 3, which the call after the loop stores.
        storeRun(i);
        runStart = i + 1;
        storeCell(std::move(write.cell), write.row, write.column);
    }
    storeRun(writes.size());
}

void Table::insertCell(Cell cell, std::int64_t row, std::int64_t column) {
    if (!CellStore::accepts(row, column))
        return;
    m_cells.assign(row, column, std::move(cell));
    noteStored(row, column);
}

// Moves the cells of a table that normally lies wholly after this one. If the key ranges touch or
// overlap, the cells are inserted one at a time instead, and a cell of `later` replaces one at the
// same address.
void Table::appendCells(Table &&later) {
    if (later.m_cells.empty())
        return;
    if (!m_cells.empty() && m_cells.lastKey() >= later.m_cells.firstKey()) {
        later.m_cells.forEach([&](std::int64_t row, std::int64_t column, const Cell &cell) {
            insertCell(cell, row, column);
        });
        later.m_cells.clear();
        return;
    }
    // The box of `later` is taken over whole when this table had no cells, or when that box is
    // unknown, which makes the joined box unknown too. If only this table's box is unknown,
    // neither branch runs and it stays so.
    if (m_extentState == ExtentState::empty || later.m_extentState == ExtentState::unknown) {
        m_extentState = later.m_extentState;
        m_extentMinRow = later.m_extentMinRow;
        m_extentMaxRow = later.m_extentMaxRow;
        m_extentMinColumn = later.m_extentMinColumn;
        m_extentMaxColumn = later.m_extentMaxColumn;
    } else if (m_extentState == ExtentState::range) {
        // Two opposite corners are enough to stretch the box over the whole of the other one.
        noteStored(later.m_extentMinRow, later.m_extentMinColumn);
        noteStored(later.m_extentMaxRow, later.m_extentMaxColumn);
    }
    m_cells.append(std::move(later.m_cells));
    later.m_extentState = ExtentState::empty;
}

void Table::setCells(const std::map<CellRef, Cell> &cells) {
    m_cells = CellStore();
    for (const auto &[address, cell] : cells)
        if (CellStore::accepts(address.row, address.column))
            m_cells.assign(address.row, address.column, cell);
    // The cells were assigned without noteStored, so the old box no longer describes them. The
    // next append row is left as it was.
    m_extentState = ExtentState::unknown;
}

// The row after `row`; the last row of the integer range has none, so the next append stays there
// (and, like every write outside the table's rows, stores nothing).
void Table::stepNextAppendRow(std::int64_t row) noexcept {
    m_nextAppendRow = row < std::numeric_limits<std::int64_t>::max() ? row + 1 : row;
}

// Moves the append row forward only: with 10 as the next row, a write to row 3 changes nothing and
// one to row 12 makes it 13. The test against the largest integer keeps row + 1 from overflowing.
void Table::raiseNextAppendRow(std::int64_t row) noexcept {
    if (row < std::numeric_limits<std::int64_t>::max() && m_nextAppendRow < row + 1)
        m_nextAppendRow = row + 1;
}

// ---- Reading cells ---------------------------------------------------------------------------

const Cell *Table::storedCellAtAddress(std::string_view a1) const {
    const auto ref = CellRef::parse(a1);
    return ref ? storedCell(ref->row, ref->column) : nullptr;
}

Cell Table::cell(std::int64_t row, std::int64_t column) const {
    const Cell *stored = storedCell(row, column);
    return stored ? *stored : Cell();
}

Cell Table::cellAtAddress(std::string_view a1) const {
    const Cell *stored = storedCellAtAddress(a1);
    return stored ? *stored : Cell();
}

std::optional<CellValue> Table::value(std::int64_t row, std::int64_t column) const {
    const Cell *stored = storedCell(row, column);
    // A cell stored only for its formatting has no value and reads just like a missing one.
    if (!stored || !stored->value())
        return std::nullopt;
    return *stored->value();
}

std::optional<CellValue> Table::valueAtAddress(std::string_view a1) const {
    const auto ref = CellRef::parse(a1);
    return ref ? value(ref->row, ref->column) : std::nullopt;
}

// Returns a reference, to the stored cell's style or to the shared default, so code that goes on
// to change the cell takes a copy first, as setStyle does.
const CellStyle &Table::style(std::int64_t row, std::int64_t column) const noexcept {
    const Cell *stored = storedCell(row, column);
    return stored ? stored->style() : CellStyle::defaultStyle();
}

const CellStyle &Table::styleAtAddress(std::string_view a1) const {
    const auto ref = CellRef::parse(a1);
    return ref ? style(ref->row, ref->column) : CellStyle::defaultStyle();
}

// ---- Writing cells ---------------------------------------------------------------------------

void Table::setValue(std::optional<CellValue> value, std::int64_t row, std::int64_t column) {
    if (!CellStore::accepts(row, column))
        return;
    const Cell *stored = m_cells.find(row, column);
    // Clearing an address with nothing stored ends here, before the append row is raised.
    if (!value && !stored)
        return;
    // Starting from the stored cell keeps its formatting. Clearing the value of a styled cell
    // therefore leaves a cell that holds only the style, and the address is erased only when
    // nothing remains.
    Cell cell = stored ? *stored : Cell();
    cell.setValue(std::move(value));
    storeCell(cell.isEmpty() ? std::nullopt : std::optional<Cell>(std::move(cell)), row, column);
    raiseNextAppendRow(row);
}

// The result tells only whether the text was read as an address. It is true as well when setValue
// then ignores an address outside the table.
bool Table::setValueAtAddress(std::optional<CellValue> value, std::string_view a1) {
    const auto ref = CellRef::parse(a1);
    if (!ref)
        return false;
    setValue(std::move(value), ref->row, ref->column);
    return true;
}

void Table::setCell(Cell cell, std::int64_t row, std::int64_t column) {
    if (!CellStore::accepts(row, column))
        return;
    // An empty cell erases whatever is stored at the address, and the append row is still raised
    // for it.
    storeCell(cell.isEmpty() ? std::nullopt : std::optional<Cell>(std::move(cell)), row, column);
    raiseNextAppendRow(row);
}

bool Table::setCellAtAddress(Cell cell, std::string_view a1) {
    const auto ref = CellRef::parse(a1);
    if (!ref)
        return false;
    setCell(std::move(cell), ref->row, ref->column);
    return true;
}

bool Table::removeCellAtAddress(std::string_view a1) {
    const auto ref = CellRef::parse(a1);
    if (!ref)
        return false;
    removeCell(ref->row, ref->column);
    return true;
}

void Table::setStyle(std::int64_t row, std::int64_t column, const StyleEdit &edit) {
    if (!CellStore::accepts(row, column))
        return;
    // The edit works on a copy, so an edit that throws leaves the table as it was, and other cells
    // sharing the old style object don't see the change.
    CellStyle style = this->style(row, column);
    edit(style);
    Cell cell = this->cell(row, column);
    // The default style is held as a null reference, so a cell without a value whose style is
    // edited back to the default can count as empty and be erased. Style edits don't move the
    // append row.
    if (style == CellStyle::defaultStyle())
        cell.setStyleRef(nullptr);
    else
        cell.setStyleRef(SharedStyle::make(std::move(style)));
    storeCell(cell.isEmpty() ? std::nullopt : std::optional<Cell>(std::move(cell)), row, column);
}

void Table::updateStyles(const CellRange &range, const StyleEdit &edit) {
    // Only addresses the table can hold are edited; clipping first also keeps the loops clear of
    // the ends of the integer range.
    const std::int64_t minRow = std::max<std::int64_t>(range.minRow, 1);
    const std::int64_t maxRow = std::min(range.maxRow, CellStore::maxRow);
    const std::int64_t minColumn = std::max<std::int64_t>(range.minColumn, 1);
    const std::int64_t maxColumn = std::min(range.maxColumn, CellStore::maxColumn);
    if (minRow > maxRow || minColumn > maxColumn)
        return;
    // One shared object per distinct resulting style, for this call only.
    std::unordered_map<CellStyle, RcPtr<const SharedStyle>> made;
    // Visits every address of the clipped range, not only stored cells, because a blank address
    // can gain a style and then needs a cell of its own. A range of whole columns therefore runs
    // through all the rows the storage allows.
    for (std::int64_t row = minRow; row <= maxRow; ++row) {
        for (std::int64_t column = minColumn; column <= maxColumn; ++column) {
            CellStyle style = this->style(row, column);
            edit(style);
            Cell cell = this->cell(row, column);
            if (style == CellStyle::defaultStyle()) {
                cell.setStyleRef(nullptr);
            } else {
                // The map key is a copy, which leaves `style` free to be moved into the shared
                // object. If 1,000 cells end up with two distinct styles, two objects are made and
                // the cells point at them.
                auto [it, added] = made.try_emplace(style);
                if (added)
                    it->second = SharedStyle::make(std::move(style));
                cell.setStyleRef(it->second);
            }
            storeCell(cell.isEmpty() ? std::nullopt : std::optional<Cell>(std::move(cell)), row,
                      column);
        }
    }
}

bool Table::updateStylesInRangeText(std::string_view rangeText, const StyleEdit &edit) {
    const auto range = CellRange::parse(rangeText);
    if (!range)
        return false;
    updateStyles(*range, edit);
    return true;
}

void Table::writeValueInPlace(const std::optional<CellValue> &value, std::int64_t row,
                              std::int64_t column) {
    // An absent value skips the address rather than clearing it, so anything already stored there
    // stays. The append row is left to the caller.
    if (!value || !CellStore::accepts(row, column))
        return;
    Cell cell = this->cell(row, column);
    cell.setValue(*value);
    storeCell(std::move(cell), row, column);
}

void Table::appendRow(const std::vector<std::optional<CellValue>> &values) {
    // The list index gives the column: {5, none, 7} writes columns 1 and 3 and leaves column 2
    // alone. The counter steps once even for an empty list, which then leaves a blank row.
    const std::int64_t row = m_nextAppendRow;
    for (std::size_t i = 0; i < values.size(); ++i)
        writeValueInPlace(values[i], row, static_cast<std::int64_t>(i) + 1);
    stepNextAppendRow(row);
}

void Table::appendRowByColumn(const std::map<std::int64_t, std::optional<CellValue>> &values) {
    const std::int64_t row = m_nextAppendRow;
    for (const auto &[column, value] : values)
        writeValueInPlace(value, row, column);
    stepNextAppendRow(row);
}

void Table::appendRowByLetters(const std::map<std::string, std::optional<CellValue>> &values) {
    // The row is read once before the loop, because setValue raises m_nextAppendRow with the first
    // value stored. Reading the member again for each value would spread them over several rows.
    const std::int64_t row = m_nextAppendRow;
    for (const auto &[letters, value] : values) {
        // Letters that name no column are skipped, and the rest of the row is still written.
        const auto column = CellRef::columnNumber(letters);
        if (value && column)
            setValue(*value, row, *column);
    }
    stepNextAppendRow(row);
}

// ---- Extent and bulk reads -------------------------------------------------------------------

std::optional<CellRange> Table::computeExtent() const {
    if (m_cells.empty())
        return std::nullopt;
    // The limits start the wrong way round, each minimum at its largest value and each maximum at
    // 0, so the first cell visited sets all four.
    std::int64_t minRow = CellStore::maxRow, maxRow = 0;
    std::int64_t minColumn = CellStore::maxColumn, maxColumn = 0;
    m_cells.forEach([&](std::int64_t row, std::int64_t column, const Cell &) {
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
        minColumn = std::min(minColumn, column);
        maxColumn = std::max(maxColumn, column);
    });
    return CellRange(minRow, minColumn, maxRow, maxColumn);
}

std::optional<CellRange> Table::usedRange() const {
    switch (m_extentState) {
    case ExtentState::range:
        return CellRange(m_extentMinRow, m_extentMinColumn, m_extentMaxRow, m_extentMaxColumn);
    case ExtentState::empty:
        // The empty state is checked against the storage, and a walk gives the answer if there are
        // cells after all.
        return m_cells.empty() ? std::nullopt : computeExtent();
    case ExtentState::unknown:
        // The result of the walk is not kept, so while the box is unknown each call goes through
        // all the stored cells. Code that needs the range repeatedly should hold on to the answer.
        return computeExtent();
    }
    return std::nullopt;
}

std::int64_t Table::maxRow() const {
    const auto range = usedRange();
    return range ? range->maxRow : 0;
}

std::int64_t Table::maxColumn() const {
    const auto range = usedRange();
    return range ? range->maxColumn : 0;
}

// An empty table gives A1:A1, and a table with the single cell B2 gives B2:B2, since both corners
// are written even when they are equal.
std::string Table::dimensionReference() const {
    const auto range = usedRange();
    if (!range)
        return "A1:A1";
    return CellRef(range->minRow, range->minColumn).description() + ":"
           + CellRef(range->maxRow, range->maxColumn).description();
}

// The addresses are collected into a list of their own, which lets setArrayFormulas change or
// erase cells while it goes through them.
std::vector<CellRef> Table::occupiedAddresses(const CellRange &range) const {
    // The window walk costs the stored cells of the rows it meets plus one seek per row with
    // cells outside the columns, so small dense ranges and whole columns both stay cheap; its
    // answer is row by row, which both orders the callers accept.
    std::vector<CellRef> addresses;
    if (isReversed(range))
        return addresses;
    m_cells.forEachInWindow(range.minRow, range.minColumn, range.maxRow, range.maxColumn,
                            [&](std::int64_t row, std::int64_t column, const Cell &) {
                                addresses.emplace_back(row, column);
                            });
    return addresses;
}

Table::ValueGrid Table::valuesOf(const std::optional<CellRange> &requested, bool byColumn) const {
    CellRange range;
    if (requested) {
        range = *requested;
    } else {
        const auto used = usedRange();
        if (!used)
            return {};
        // Without a requested range the grid starts at A1, not at the first used cell, so that
        // positions match addresses: cells in C3:D5 give 5 rows of 4 columns.
        range = CellRange(1, 1, used->maxRow, used->maxColumn);
    }
    if (isReversed(range))
        return {};
    const auto height = static_cast<std::size_t>(range.maxRow - range.minRow + 1);
    const auto width = static_cast<std::size_t>(range.maxColumn - range.minColumn + 1);
    // The grid takes memory for the whole area of the range, however few cells are stored. For
    // rows 2 to 4 of columns 3 and 4, by column, it is two lists of three, and the cell in row 4,
    // column 3 lands in grid[0][2].
    ValueGrid grid(byColumn ? width : height,
                   std::vector<std::optional<CellValue>>(byColumn ? height : width));
    m_cells.forEachInWindow(range.minRow, range.minColumn, range.maxRow, range.maxColumn,
                            [&](std::int64_t row, std::int64_t column, const Cell &cell) {
                                if (!cell.value())
                                    return;
                                const auto r = static_cast<std::size_t>(row - range.minRow);
                                const auto c = static_cast<std::size_t>(column - range.minColumn);
                                (byColumn ? grid[c][r] : grid[r][c]) = *cell.value();
                            });
    return grid;
}

Table::ValueGrid Table::rowsOfValues(const std::optional<CellRange> &range) const {
    return valuesOf(range, /*byColumn=*/false);
}

Table::ValueGrid Table::columnsOfValues(const std::optional<CellRange> &range) const {
    return valuesOf(range, /*byColumn=*/true);
}

Table::ValueGrid Table::rowsOfValuesInRangeText(std::string_view rangeText) const {
    const auto range = CellRange::parse(rangeText);
    return range ? rowsOfValues(*range) : ValueGrid();
}

Table::ValueGrid Table::columnsOfValuesInRangeText(std::string_view rangeText) const {
    const auto range = CellRange::parse(rangeText);
    return range ? columnsOfValues(*range) : ValueGrid();
}

// Gives full copies of the cells, formatting included, with a default Cell wherever nothing is
// stored. Index [0][0] is the first row and column of the range, not A1.
std::vector<std::vector<Cell>> Table::cellGrid(const CellRange &range) const {
    if (isReversed(range))
        return {};
    std::vector<std::vector<Cell>> grid(
        static_cast<std::size_t>(range.maxRow - range.minRow + 1),
        std::vector<Cell>(static_cast<std::size_t>(range.maxColumn - range.minColumn + 1)));
    m_cells.forEachInWindow(range.minRow, range.minColumn, range.maxRow, range.maxColumn,
                            [&](std::int64_t row, std::int64_t column, const Cell &cell) {
                                grid[static_cast<std::size_t>(row - range.minRow)]
                                    [static_cast<std::size_t>(column - range.minColumn)] = cell;
                            });
    return grid;
}

std::vector<std::optional<CellValue>> Table::columnValues(std::string_view letters) const {
    const auto column = CellRef::columnNumber(letters);
    const std::int64_t rows = maxRow();
    // An empty table has to leave here: rows 1 to 0 would be a reversed range, whose grid has no
    // first list to take below.
    if (!column || rows == 0)
        return {};
    // The list runs from row 1 to the last used row of the whole table, so index 0 is row 1, and a
    // column with no cells gives a list of blanks rather than an empty one.
    auto grid = columnsOfValues(CellRange(1, *column, rows, *column));
    return std::move(grid.front());
}

std::vector<std::optional<CellValue>> Table::rowValues(std::int64_t row) const {
    const std::int64_t columns = maxColumn();
    if (columns == 0)
        return {};
    // One row is requested, so the grid has exactly one list, as wide as the last used column. A
    // row without cells gives blanks.
    auto grid = rowsOfValues(CellRange(row, 1, row, columns));
    return std::move(grid.front());
}

RangeView Table::view(const CellRange &range) const {
    return RangeView(range, *this);
}

std::optional<RangeView> Table::viewOfRangeText(std::string_view rangeText) const {
    const auto range = CellRange::parse(rangeText);
    if (!range)
        return std::nullopt;
    return view(*range);
}

// ---- Merges ----------------------------------------------------------------------------------

void Table::setMerges(std::vector<CellRange> merges) {
    m_merges.assign(detail::MergeList(std::move(merges)));
}

std::optional<CellRange> Table::mergedRange(std::int64_t row, std::int64_t column) const {
    return m_merges->find(row, column);
}

bool Table::isMergedAtAddress(std::string_view a1) const {
    const auto ref = CellRef::parse(a1);
    return ref && isMerged(ref->row, ref->column);
}

// ---- Row and column settings -----------------------------------------------------------------

void Table::setRowDimensions(std::map<std::int64_t, RowDimension> dimensions) {
    // Default entries are dropped because equality compares the maps directly: a table with an
    // explicit default row would otherwise differ from one that never mentioned it.
    std::erase_if(dimensions, [](const auto &entry) { return entry.second.isDefault(); });
    m_rowDimensions.assign(std::move(dimensions));
}

void Table::setColumnDimensions(std::map<std::int64_t, ColumnDimension> dimensions) {
    std::erase_if(dimensions, [](const auto &entry) { return entry.second.isDefault(); });
    m_columnDimensions.assign(std::move(dimensions));
}

// The reference is either into the map or to a static default, so it should be copied before the
// settings are changed, as updateRowDimension does.
const RowDimension &Table::rowDimension(std::int64_t row) const {
    static const RowDimension defaultDimension;
    const auto it = m_rowDimensions->find(row);
    return it == m_rowDimensions->end() ? defaultDimension : it->second;
}

const ColumnDimension &Table::columnDimension(std::int64_t column) const {
    static const ColumnDimension defaultDimension;
    const auto it = m_columnDimensions->find(column);
    return it == m_columnDimensions->end() ? defaultDimension : it->second;
}

const ColumnDimension &Table::columnDimensionForLetters(std::string_view letters) const {
    static const ColumnDimension defaultDimension;
    const auto column = CellRef::columnNumber(letters);
    return column ? columnDimension(*column) : defaultDimension;
}

void Table::updateRowDimension(std::int64_t row, const std::function<void(RowDimension &)> &edit) {
    // The edit gets a copy that is written back only afterwards, so the map is untouched if the
    // edit throws. An entry edited back to default is erased by storeOrDrop.
    RowDimension dimension = rowDimension(row);
    edit(dimension);
    if (dimension.isDefault() && !m_rowDimensions->contains(row))
        return; // nothing to drop: keep the map shared
    storeOrDrop(m_rowDimensions.write(), row, std::move(dimension));
}

void Table::updateColumnDimension(std::int64_t column,
                                  const std::function<void(ColumnDimension &)> &edit) {
    ColumnDimension dimension = columnDimension(column);
    edit(dimension);
    if (dimension.isDefault() && !m_columnDimensions->contains(column))
        return;
    storeOrDrop(m_columnDimensions.write(), column, std::move(dimension));
}

bool Table::updateColumnDimensionForLetters(std::string_view letters,
                                            const std::function<void(ColumnDimension &)> &edit) {
    const auto column = CellRef::columnNumber(letters);
    if (!column)
        return false;
    updateColumnDimension(*column, edit);
    return true;
}

// No height clears the setting while the row's other settings stay. The entry goes altogether if
// nothing but defaults is left.
void Table::setRowHeight(std::optional<double> height, std::int64_t row) {
    updateRowDimension(row, [&](RowDimension &dimension) { dimension.height = height; });
}

void Table::setColumnWidth(std::optional<double> width, std::int64_t column) {
    updateColumnDimension(column, [&](ColumnDimension &dimension) { dimension.width = width; });
}

bool Table::setColumnWidthForLetters(std::optional<double> width, std::string_view letters) {
    const auto column = CellRef::columnNumber(letters);
    if (!column)
        return false;
    setColumnWidth(width, *column);
    return true;
}

namespace {

// Calls f(i) for i from first through last; the loop stops at `last` rather than stepping past
// it, so a last line at the end of the integer range ends the loop too.
template <typename F>
void forEachLine(std::int64_t first, std::int64_t last, F &&f) {
    // The loop ends only when i equals `last`, so a first line beyond the last must be turned away
    // here or it would run on past it.
    if (first > last)
        return;
    for (std::int64_t i = first;; ++i) {
        f(i);
        if (i == last)
            break;
    }
}

} // namespace

// Sets both the level and the hidden flag on each row, replacing what was there, and leaves other
// settings such as the height alone. A first row beyond the last changes nothing.
void Table::setRowOutline(std::int64_t first, std::int64_t last, std::int64_t level, bool hidden) {
    forEachLine(first, last, [&](std::int64_t row) {
        updateRowDimension(row, [&](RowDimension &dimension) {
            dimension.outlineLevel = level;
            dimension.hidden = hidden;
        });
    });
}

void Table::setColumnOutline(std::int64_t first, std::int64_t last, std::int64_t level,
                             bool hidden) {
    forEachLine(first, last, [&](std::int64_t column) {
        updateColumnDimension(column, [&](ColumnDimension &dimension) {
            dimension.outlineLevel = level;
            dimension.hidden = hidden;
        });
    });
}

bool Table::setColumnOutlineForLetters(std::string_view first, std::string_view last,
                                       std::int64_t level, bool hidden) {
    // Both names are read before anything changes, so one bad name leaves all the columns as they
    // were.
    const auto from = CellRef::columnNumber(first);
    const auto to = CellRef::columnNumber(last);
    if (!from || !to)
        return false;
    setColumnOutline(*from, *to, level, hidden);
    return true;
}

std::vector<std::string> Table::outlinedColumnRanges() const {
    std::vector<std::string> runs;
    std::optional<std::int64_t> runStart;
    std::int64_t previous = 0;
    const auto close = [&] {
        if (runStart)
            runs.push_back(CellRef::columnLetters(*runStart) + ":"
                           + CellRef::columnLetters(previous));
    };
    for (const auto &[column, dimension] : *m_columnDimensions) { // ascending
        if (dimension.outlineLevel < 1)
            continue;
        // A skipped column leaves `previous` behind, so the next outlined one starts a new run.
        // Levels don't split runs: columns 2, 3 and 5 with levels 1, 2 and 1 give B:C and E:E.
        if (!runStart || column != previous + 1) {
            close();
            runStart = column;
        }
        previous = column;
    }
    // The last run has no later column to end it, so it is closed here. Without any outlined
    // column this adds nothing.
    close();
    return runs;
}

// ---- Array formulas --------------------------------------------------------------------------

void Table::setArrayFormulas(std::map<CellRef, CellRange> formulas) {
    // Holds on to the old formulas, since the ranges they had spilled over are needed after the
    // assignment below to find the leftover cells.
    const Cow<std::map<CellRef, CellRange>> previous = m_arrayFormulas;
    m_arrayFormulas.assign(std::move(formulas));
    const auto &now = *m_arrayFormulas;

    for (const CellRef &origin : *m_dynamicArrayOrigins) {
        const auto before = previous->find(origin);
        if (before == previous->end())
            continue;
        const auto after = now.find(origin);
        // A formula that keeps its range has nothing left over. If A1 shrinks from A1:A5 to A1:A3,
        // A4 and A5 are cleared below; if it is gone, every cell of its old range except A1 is.
        if (after != now.end() && after->second == before->second)
            continue;
        // Clear what the formula had spilled outside its new range, keeping formatting.
        for (const CellRef &address : occupiedAddresses(before->second)) {
            if (address == origin
                || (after != now.end() && after->second.contains(address.row, address.column)))
                continue;
            // The lookup can't fail: the address was listed as occupied, and each address comes up
            // once, so no earlier step of this loop has erased it.
            Cell cell = *m_cells.find(address.row, address.column);
            cell.setValueUnformatted(std::nullopt);
            storeCell(cell.isEmpty() ? std::nullopt : std::optional<Cell>(std::move(cell)),
                      address.row, address.column);
        }
    }
    // Origins are pruned only after the clearing above, which still needs those whose formula has
    // gone.
    std::set<CellRef> kept;
    for (const CellRef &origin : *m_dynamicArrayOrigins)
        if (now.contains(origin))
            kept.insert(origin);
    // `kept` is a subset of the current origins, so equal sizes mean equal sets and the assignment
    // can be skipped.
    if (kept.size() != m_dynamicArrayOrigins->size())
        m_dynamicArrayOrigins.assign(std::move(kept));
}

// ---- Equality --------------------------------------------------------------------------------

bool operator==(const Table &a, const Table &b) {
    // The cached box is left out, because tables with the same cells can differ in it, one known
    // and the other still unknown. The next append row does count, so tables with equal cells can
    // still be unequal.
    return a.name == b.name && a.anchor == b.anchor && a.position == b.position
           && a.m_cells == b.m_cells && a.m_rowDimensions == b.m_rowDimensions
           && a.m_columnDimensions == b.m_columnDimensions && a.m_merges == b.m_merges
           && a.m_nextAppendRow == b.m_nextAppendRow && a.m_arrayFormulas == b.m_arrayFormulas
           && a.m_dynamicArrayOrigins == b.m_dynamicArrayOrigins;
}

} // namespace zedaridev
