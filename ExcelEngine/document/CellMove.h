#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/formula/FormulaExpr.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// A cell move: a rectangular block that leaves one sheet and lands, cut-and-paste fashion, on
/// the same or another sheet, and the rule that makes formulas follow it. References into the
/// block follow the cells, references into the cells the block overwrites become "#REF!", and a
/// range with one end in the block stretches on a same-sheet move along one axis.
namespace excelengine {

/// Where an area stands relative to a move.
enum class CellMovePlacement : std::uint8_t {
    /// Inside the block on the sheet it leaves.
    moved,
    /// Inside the area the block lands on (on a same-sheet move, clear of the block itself).
    overwritten,
    /// Anywhere else, and any area on no sheet at all.
    untouched,
};

/// Whether two sheet names name the same sheet: sheet names are unique ignoring letter case,
/// so sheet1 and SHEET1 both mean Sheet1.
bool isSameSheetName(std::string_view a, std::string_view b);

/// What every step of a cell move receives. Sheet names are the workbook's own spellings; the
/// sheet field of `source` is carried but not read. Callers keep the landing area inside the
/// sheet limits; nothing here checks it.
struct CellMove {
    std::string sourceSheet;
    zedaridev::CellRange source;
    std::string targetSheet;
    /// Target row minus the block's first row.
    std::int64_t rows = 0;
    /// Target column minus the block's first column.
    std::int64_t columns = 0;

    /// The area the block lands on: the block shifted by (`rows`, `columns`), with no sheet.
    zedaridev::CellRange target() const;
    bool isSameSheet() const { return isSameSheetName(sourceSheet, targetSheet); }
    /// The block spans every column (1 to 16,384) of its rows.
    bool isWholeRows() const noexcept;
    /// The block spans every row (1 to 1,048,576) of its columns.
    bool isWholeColumns() const noexcept;

    /// Places the rectangle `area` (its sheet field is not read) lying on `sheet`. Borders
    /// count as inside; overlapping means sharing a cell. With no sheet the answer is
    /// `untouched`.
    CellMovePlacement classify(const zedaridev::CellRange &area,
                               std::optional<std::string_view> sheet) const;
};

/// The formula after the move, for a formula evaluated on `host` before the move and on
/// `newHost` after it (none for chart and table formulas and workbook-wide names; `newHost`
/// differs from `host` only for the formula of a cell that moves to another sheet).
/// Unqualified references mean the host sheet. `$` markers are kept and play no part.
///
/// A reference (or a range taken as one area) inside the block is shifted; one inside the
/// overwritten area becomes "#REF!" (a whole range at once); others keep their place. A moved
/// reference is qualified with the target sheet unless the formula now lives there; an
/// unqualified reference left behind gains its sheet's name when the formula leaves that sheet.
/// On a same-sheet move along one axis, a range across the block's rows (or columns) with one
/// end inside the block moves that end. Only the paths to changed nodes are rebuilt, so a
/// formula the move does not touch comes back as the very same tree. Never fails.
zedaridev::FormulaExpr moveFormulaReferences(const zedaridev::FormulaExpr &formula,
                                             std::optional<std::string_view> host,
                                             const CellMove &move,
                                             std::optional<std::string_view> newHost);

/// A `ref`, `row` or `column` node given `qualifier` as its sheet and, with `shift`, moved by
/// the move's offsets (a row node keeps its row on a column offset and the reverse). `$`
/// markers are copied. Any other node comes back unchanged.
zedaridev::FormulaExpr moveReferenceNode(const zedaridev::FormulaExpr &node,
                                         const zedaridev::FormulaExpr::Sheet &qualifier, bool shift,
                                         const CellMove &move);

/// A range end given `qualifier` and `coordinate` on the axis the move runs along: the row of a
/// `ref` or `row` node on a move without a column offset, otherwise the column of a `ref` or
/// `column` node. A `column` node keeps its column on a row move and a `row` node its row on a
/// column move; any other node comes back unchanged.
zedaridev::FormulaExpr setMovedAxisCoordinate(const zedaridev::FormulaExpr &endpoint,
                                              std::int64_t coordinate,
                                              const zedaridev::FormulaExpr::Sheet &qualifier,
                                              const CellMove &move);

} // namespace excelengine
