#pragma once

#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/CellRef.h"

#include <cstddef>
#include <cstdint>
#include <optional>

/// A worksheet part's XML as the editor sees it: the rows of `sheetData` and the cells of a row,
/// found by the number and the column their "r" gives. The tree keeps these as the keys of its
/// child lists (`ChildKeying`): this file says how a worksheet element is keyed, and reads the
/// keys back in the worksheet's terms. The edits that write rows and cells are in
/// WorksheetCells.h, the scans of cell styles in StyleBookkeeping.h; both find rows and cells
/// through what is here.
///
/// A row element's key is the number its "r" spells in one to nine digits; a c element's is
/// the column that the one to three ASCII letters (either case) leading its "r" spell. A row or
/// c with an "r" in any other form (a sign, an entity, a "$", a fourth letter, a row number
/// outside 1 to 1,048,576 after the letters) is keyed as inexact: it may read as a number or an
/// address that its key does not say, so a search by key cannot be trusted to find it.
namespace excelengine {

/// The largest row number and column a key holds (nine digits; three letters).
inline constexpr std::int64_t largestRowKey = 999'999'999;
inline constexpr std::int64_t largestColumnKey = zedaridev::CellRef::maxLetterColumn;

/// The worksheet's keying of rows and cells, which every tree uses (see `useChildKeying`).
const ChildKeying &worksheetKeying() noexcept;

/// What the child list of a sheetData or a row knows of its row and c children.
struct WorksheetKeys {
    /// Some child is a row element with an "r".
    bool rows = false;
    /// Some child is a c element with an "r".
    bool cells = false;
    /// Some row or c child has an "r" outside the plain forms, so its key may not say what the
    /// "r" reads as.
    bool irregular = false;
    /// Some row or c child has no "r".
    bool unnumbered = false;
    /// The non-zero keys never decrease in child order.
    bool ascending = true;
};
WorksheetKeys worksheetKeys(const XMLPiece &parent) noexcept;

/// True when the c children of the row that `row` shows are known to come in column order: of
/// those whose "r" reads as an address, none lies in a column before an earlier one's, so a walk
/// for the cells of some columns may stop at the first cell past them. False when not known,
/// which is always safe.
inline bool cellsInOrder(const XMLPiece::ChildView &row) noexcept {
    return row.keysInOrder();
}
/// `cellsInOrder` with no two of those c children in one column, so that a walk for the cells
/// of some columns may stop right after the cell of the last of them.
inline bool cellsInStrictOrder(const XMLPiece::ChildView &row) noexcept {
    return row.keysInStrictOrder();
}

/// Calls `visit(index)` with each child of `parent` keyed `key` (a row number or a column), in
/// child order, until it returns false. Found by key, so the keyed children must ascend: those
/// of one key are then adjacent, with only unkeyed children between them.
template <typename Visit>
void forEachChildKeyed(const XMLPiece &parent, std::uint32_t key, Visit &&visit) {
    const std::optional<std::size_t> first = parent.indexOfKeyedChild(key);
    if (!first)
        return;
    for (std::size_t i = *first; i < parent.childCount(); ++i) {
        const std::uint32_t found = parent.childKey(i);
        if (found == 0)
            continue;
        if (found != key || !visit(i))
            return;
    }
}

} // namespace excelengine
