#pragma once

#include <cstdint>

namespace tavelle {

/// The row and column insertions and deletions the menus, the window's Cut and the structure
/// edit pass around. Stored as its case number.
enum class GridStructureCommand : std::uint8_t {
    /// As many blank rows as are selected, at the first selected row.
    insertRows,
    /// After the last selected row.
    insertRowsBelow,
    /// At the first selected column.
    insertColumns,
    /// After the last selected column.
    insertColumnsAfter,
    /// The selected rows.
    deleteRows,
    /// The selected columns.
    deleteColumns,
};

} // namespace tavelle
