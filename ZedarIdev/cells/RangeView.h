#pragma once

#include "ZedarIdev/cells/Table.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zedaridev {

/// A read-only window on a rectangle of a table. It holds its own copy of the table (a few
/// reference counts), so later changes to the table it came from never show through it.
class RangeView {
public:
    RangeView(CellRange range, Table table)
        : m_range(std::move(range))
        , m_table(std::move(table)) {}

    const CellRange &range() const noexcept { return m_range; }
    const Table &table() const noexcept { return m_table; }

    /// One row of the view: positions 0 to width - 1 are the columns from the range's first.
    /// A row refers to its view, which must outlive it.
    class Row {
    public:
        Row(const RangeView &view, std::int64_t row) noexcept
            : m_view(&view)
            , m_row(row) {}
        std::int64_t row() const noexcept { return m_row; }
        std::int64_t firstColumn() const noexcept { return m_view->m_range.minColumn; }
        std::int64_t width() const noexcept {
            return m_view->m_range.maxColumn - m_view->m_range.minColumn + 1;
        }
        bool empty() const noexcept { return width() <= 0; }
        /// The value at a position (none for an empty cell); positions outside the row give none.
        std::optional<CellValue> operator[](std::int64_t position) const;
        CellRef cellRef(std::int64_t position) const noexcept {
            return {m_row, firstColumn() + position};
        }
        /// The stored cell at a position, or null.
        const Cell *cell(std::int64_t position) const noexcept;

    private:
        const RangeView *m_view;
        std::int64_t m_row;
    };

    class Iterator {
    public:
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        Iterator(const RangeView &view, std::int64_t row) noexcept
            : m_view(&view)
            , m_row(row) {}
        Row operator*() const noexcept { return Row(*m_view, m_row); }
        Iterator &operator++() noexcept {
            ++m_row;
            return *this;
        }
        friend bool operator==(const Iterator &a, const Iterator &b) noexcept {
            return a.m_row == b.m_row;
        }

    private:
        const RangeView *m_view;
        std::int64_t m_row;
    };

    Iterator begin() const noexcept { return Iterator(*this, m_range.minRow); }
    Iterator end() const noexcept {
        return Iterator(*this,
                        m_range.maxRow < m_range.minRow ? m_range.minRow : m_range.maxRow + 1);
    }
    std::int64_t rowCount() const noexcept {
        return m_range.maxRow < m_range.minRow ? 0 : m_range.maxRow - m_range.minRow + 1;
    }
    /// The row with an absolute row number inside the range.
    Row row(std::int64_t row) const noexcept { return Row(*this, row); }

    /// None outside the range.
    std::optional<CellValue> value(std::int64_t row, std::int64_t column) const;
    std::optional<CellValue> valueAtAddress(std::string_view a1) const;
    /// 0-based offsets from the range's first row and column.
    std::optional<CellValue> valueAtOffset(std::int64_t rowOffset, std::int64_t columnOffset) const;
    /// One list per row, none for empty cells.
    Table::ValueGrid values() const { return m_table.rowsOfValues(m_range); }
    /// Every stored cell inside the range, sorted by row, then column.
    std::vector<std::pair<CellRef, Cell>> occupiedCells() const;

private:
    CellRange m_range;
    Table m_table;
};

} // namespace zedaridev
