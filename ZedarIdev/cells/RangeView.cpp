/*
 * Reads a table through a rectangular window, by absolute position, by A1 text, or by offset from
 * the window's top left corner. Each lookup checks the window before it asks the table, so a cell
 * outside gives no result even if the table holds one there.
 */
#include "ZedarIdev/cells/RangeView.h"

namespace zedaridev {

// The position counts from the row's first column, starting at 0.
std::optional<CellValue> RangeView::Row::operator[](std::int64_t position) const {
    if (position < 0 || position >= width())
        return std::nullopt;
    return m_view->m_table.value(m_row, firstColumn() + position);
}

const Cell *RangeView::Row::cell(std::int64_t position) const noexcept {
    if (position < 0 || position >= width())
        return nullptr;
    return m_view->m_table.storedCell(m_row, firstColumn() + position);
}

std::optional<CellValue> RangeView::value(std::int64_t row, std::int64_t column) const {
    if (!m_range.contains(row, column))
        return std::nullopt;
    return m_table.value(row, column);
}

std::optional<CellValue> RangeView::valueAtAddress(std::string_view a1) const {
    const auto ref = CellRef::parse(a1);
    return ref ? value(ref->row, ref->column) : std::nullopt;
}

std::optional<CellValue> RangeView::valueAtOffset(std::int64_t rowOffset,
                                                  std::int64_t columnOffset) const {
    // Offsets are compared with the window's extent before being added to its corner, so a huge
    // offset cannot overflow the sum. For B2:D4 both may run from 0 to 2.
    if (rowOffset < 0 || columnOffset < 0 || rowOffset > m_range.maxRow - m_range.minRow
        || columnOffset > m_range.maxColumn - m_range.minColumn)
        return std::nullopt;
    return m_table.value(m_range.minRow + rowOffset, m_range.minColumn + columnOffset);
}

std::vector<std::pair<CellRef, Cell>> RangeView::occupiedCells() const {
    std::vector<std::pair<CellRef, Cell>> cells;
    m_table.forEachStoredCell(m_range,
                              [&](std::int64_t row, std::int64_t column, const Cell &cell) {
                                  // Stores a copy of each cell along with its absolute position in
                                  // the table.
                                  cells.emplace_back(CellRef(row, column), cell);
                              });
    return cells;
}

} // namespace zedaridev
