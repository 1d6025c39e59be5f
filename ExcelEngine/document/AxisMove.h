#pragma once

#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/formula/FormulaExpr.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The rules of moving one row or column by one place (`ExcelDocument::moveAxis`): the row or
/// column at `index` and its neighbour at `target` exchange places, and so does every
/// coordinate that names one of them on the moved sheet. A range that holds exactly one of the
/// two cannot follow and is refused; one that holds both is left as written, the exchange
/// happening inside it.
namespace excelengine {

class ExcelDocument;

/// One move as the rewrites read it.
struct AxisMove {
    std::string movedSheet;
    /// True moves a column, false a row.
    bool columns = false;
    std::int64_t index = 1;
    std::int64_t target = 2;

    /// `index` becomes `target`, `target` becomes `index`, any other number stays.
    std::int64_t exchanged(std::int64_t number) const noexcept {
        return number == index ? target : number == target ? index : number;
    }
};

/// The number on the moved axis a reference node gives when it lies on the moved sheet (its own
/// sheet, else `defaultSheet`, compared ignoring case): a cell's row or column, a whole row's
/// number on a row move, a whole column's on a column move; none otherwise.
std::optional<std::int64_t> axisIndexOnMovedSheet(const zedaridev::FormulaExpr &node,
                                                  const std::optional<std::string> &defaultSheet,
                                                  const AxisMove &move);

/// The formula with every reference on the moved sheet exchanged. A range whose two ends hold
/// exactly one of the two numbers between them is refused with "This move would split a
/// referenced range. Move the range together in Excel first."; one holding both is kept. A
/// name with "[" or "!" in it is refused with "An opaque formula reference cannot be moved
/// safely." (`unsafeEdit` both).
zedaridev::FormulaExpr moveAxisReferences(const zedaridev::FormulaExpr &formula,
                                          const std::optional<std::string> &defaultSheet,
                                          const AxisMove &move);

/// Exchanges the rows (their "r" and their cells' "r") or the cells of the two columns of a
/// `sheetData`, drops every row's "spans", writes every cell's "r" in its plain form, and sorts
/// the cells of each row by column and the rows by number (what has no number first, in
/// order). Rows in their written form are rewritten from their text.
void moveSheetDataRowOrColumn(XMLPiece &sheetData, const AxisMove &move);

/// Splits every `col` of `cols` into one per column, with the exchanged number as its "min" and
/// "max", sorted by column; other children go. Refuses a `col` whose "min" and "max" are not
/// integers with 1 <= min <= max <= `limit` with "Invalid column dimensions."
/// (`invalidPackage`).
void moveColumnDefinitions(XMLPiece &cols, std::int64_t limit, const AxisMove &move);

/// On the moved sheet: the `dimension` becomes A1 to the sheet's used corner (`maxRow`,
/// `maxColumn` of the model before the move) stretched over both numbers, and the "ref",
/// "sqref" and "activeCell" of `mergeCell`, `hyperlink` and `selection` are moved reference by
/// reference and written without "$".
void moveRangeAttributesForAxisMove(XMLPiece &element, const AxisMove &move, std::int64_t maxRow,
                                    std::int64_t maxColumn);

} // namespace excelengine
