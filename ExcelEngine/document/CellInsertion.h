#pragma once

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/formula/FormulaExpr.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The rules of "Insert Cells Down" and "Insert Cells Right" (`ExcelDocument::insertCells`):
/// the cells of the block and every cell after it in the same columns (down) or rows (right)
/// move by the block's height or width, and the formulas and defined names that point at a
/// moved cell follow it. The shift is partial, so every formula that reads a range the shift
/// would tear, a whole row or column across the shift, or a name is refused: the user is told
/// to insert entire rows or columns instead.
namespace excelengine {

/// Applies `edit` to `piece` and, in pre-order, to every element below it that is or holds an
/// element whose local name `wanted` accepts; children whose text holds none are passed over
/// unread. The walk of the edits that rewrite a few kinds of element all over a part (the edit
/// tells them apart by name, and sees the parents of what it looks for).
void editWantedElements(XMLPiece &piece, const std::function<bool(std::string_view)> &wanted,
                        const XMLPiece::Edit &edit);

/// Whether a worksheet element of that local name holds a formula a structural edit rewrites: a
/// cell's `f`, a conditional format's `formula`, a validation's `formula1` or `formula2`.
bool isWorksheetFormulaElement(std::string_view name);

/// One cell insertion as the rewrites read it.
struct CellInsertion {
    std::string editedSheet;
    zedaridev::CellRange block;
    /// True shifts cells down, false right.
    bool down = true;

    /// The block's height when shifting down, its width when shifting right.
    std::int64_t count() const noexcept {
        return down ? block.maxRow - block.minRow + 1 : block.maxColumn - block.minColumn + 1;
    }
    /// Whether a cell of the edited sheet lies in the shifted region: down, the block's columns
    /// from its first row on; right, the block's rows from its first column on.
    bool shifts(std::int64_t row, std::int64_t column) const noexcept {
        return down ? column >= block.minColumn && column <= block.maxColumn && row >= block.minRow
                    : row >= block.minRow && row <= block.maxRow && column >= block.minColumn;
    }
};

/// The step cell insertion runs over every formula: a range of two cell references on the
/// edited sheet (its sheet is the first end's, else the formula's own `formulaSheet`, else the
/// second end's) that overlaps the inserted band [`bandFirst`, `bandLast`] on `axis` without
/// lying wholly inside it stores "Cell insertion with range formulas requires inserting entire
/// rows or columns instead." in `error` (replacing an earlier one). The expression always comes
/// back unchanged. Sheet names compare ignoring case, as sheet names are unique that way.
zedaridev::FormulaExpr refuseCellInsertionWithRangeFormulas(
    const zedaridev::FormulaExpr &expression, std::string_view editedSheet,
    const std::optional<std::string> &formulaSheet, zedaridev::FormulaExpr::Axis axis,
    std::int64_t bandFirst, std::int64_t bandLast, std::optional<ExcelError> &error);

/// The second pass over a formula (the first is `refuseCellInsertionWithRangeFormulas`): a cell
/// reference on the edited sheet in the shifted region moves by the count, keeping its "$" and
/// its sheet; one pushed past row 1,048,576 or column 16,384 stores "Inserting cells would
/// exceed Excel's limits." (`invalidInput`) and stays. A whole row read while shifting down, or
/// a whole column read while shifting right, stores the range sentence; a name (defined or
/// structured) stores "Cell insertion with named or structured references requires inserting
/// entire rows or columns instead.". A later refusal replaces an earlier one in `error`.
zedaridev::FormulaExpr checkInsertedCellReferences(const zedaridev::FormulaExpr &node,
                                                   const CellInsertion &insertion,
                                                   const std::optional<std::string> &ownSheet,
                                                   std::optional<ExcelError> &error);

/// The formula text after the insertion, for a formula whose unqualified references mean
/// `ownSheet`: parsed in the XLSX dialect (the parser's error passes through), refused by either
/// pass, and the new stored text when a reference moved, else `text` itself.
std::string textAfterCellInsertion(std::string_view text, const CellInsertion &insertion,
                                   const std::optional<std::string> &ownSheet);

/// Rewrites a formula element of a worksheet (`f`, a conditional format's `formula`, a
/// validation's `formula1` or `formula2`) whose formula means `ownSheet`: its children become one
/// escaped text of `textAfterCellInsertion`, even when nothing moved. An empty element, or one
/// with element children (whose own `f` a walk reaches), is left alone.
void shiftFormulasForInsertedCells(XMLPiece &element, const CellInsertion &insertion,
                                   const std::string &ownSheet);

/// The same for a `definedName` of the workbook part, whose unqualified references mean the
/// sheet its `localSheetId` names among `sheetNames` (none for a workbook-wide name). Other
/// elements are left alone.
void shiftDefinedNamesForInsertedCells(XMLPiece &element, const CellInsertion &insertion,
                                       const std::vector<std::string> &sheetNames);

/// Moves the cells of the edited sheet's `sheetData` by the insertion: every `c` child of a row
/// gets its "r" written as its new (or unchanged) address, and the cells are merged back into
/// their rows in row order, each row holding its other children first and then its cells by
/// column (a second cell of one address replaces the first). Rows that lose their cells stay
/// empty; rows a moved cell needs are made, in row order. Rows whose cells neither move nor
/// change are left as written. Refuses a row without a readable number, or a `c` whose "r" is
/// no address, with "A cell address is missing." (`invalidPackage`), and a cell pushed past the
/// limits with "Inserting cells would exceed Excel's limits.". Returns the smallest range that
/// holds every cell, none when there is no cell.
std::optional<zedaridev::CellRange> moveInsertedCells(XMLPiece &sheetData,
                                                      const CellInsertion &insertion);

} // namespace excelengine
