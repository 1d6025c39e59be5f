#pragma once

#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/styles/CellStyle.h"

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zedaridev {
class Cell;
class Sheet;
class Workbook;
} // namespace zedaridev

/// What the formatting and content edits share to find, for a cell about to get a new style,
/// the style it starts from and the cell format (an index into the styles part's `cellXfs`)
/// that a new cell format is derived from. Attribute values are entity-decoded and read as
/// decimal integers with an optional sign; anything else counts as absent.
namespace excelengine {

class CellStylePlaces;

/// Fails with `ExcelError::invalidInput` when the style cannot be written: a font size that is
/// not finite or outside (0, 409], a number format of more than 255 UTF-16 units or with a
/// control character other than tab, line feed and carriage return ("Font size must be between
/// 0 and 409 points; number formats must be valid text of at most 255 characters."), or a text
/// rotation outside 0...180 other than 255 ("Cell text rotation must be between 0 and 180, or
/// 255 for vertical text.").
void validateCellStyle(const zedaridev::CellStyle &style);

/// The style of the workbook's first named style with built-in id 0 or named exactly "Normal";
/// the default cell style when there is none.
zedaridev::CellStyle normalStyle(const zedaridev::Workbook &workbook);

/// Column number (1...16,384) to the "style" of the `col` element that covers it.
using ColumnStyleMap = std::map<std::int64_t, std::int64_t>;

/// The style indexes ("s" of cells and rows, "style" of columns) a worksheet part holds.
struct StyleIndexScan {
    /// The "s" of every `c` read, by the address its "r" reads as.
    std::unordered_map<zedaridev::CellRef, std::int64_t> cellStyles;
    /// The "s" of `row` elements by row number: every row's, or with a row set the rows read so
    /// far (see `rowStyle`).
    std::map<std::int64_t, std::int64_t> rowStyles;
    ColumnStyleMap columnStyles;

    /// The row's index: from `rowStyles`, or for a row outside the scanned set read from the
    /// part now (a later `row` element of the same number wins, as in the scan).
    std::optional<std::int64_t> rowStyle(std::int64_t row) const;

    /// The part's sheetData, kept when only some rows were scanned.
    std::optional<XMLPiece> sheetData;
    /// The scanned rows; none when `rowStyles` holds every row (or `scannedRowSpan` says
    /// which).
    std::optional<std::unordered_set<std::int64_t>> scannedRows;
    /// The first and last row of the scanned rows, when they are one span.
    std::optional<std::pair<std::int64_t, std::int64_t>> scannedRowSpan;
};

/// Reads the style indexes of a worksheet tree. Without `rows`, every `c`, `row` and `col`
/// element of the tree feeds the scan. With `rows`, only the first sheetData's rows whose
/// number is in the set (and rows without an integer "r") give their cells, and the columns
/// come from the `cols` children of the root's worksheet element; row indexes of other rows
/// are answered on demand by `rowStyle`. A later element overwrites an earlier entry.
StyleIndexScan scanStyleIndexes(const XMLPiece &root,
                                const std::optional<std::unordered_set<std::int64_t>> &rows);

/// The scan a rectangle of cells needs, as `scanStyleIndexes` gives it for the rectangle's rows
/// but recording only the cells in its columns, and those only among the row elements'
/// children (where the cell edits write them; a `c` nested deeper is no cell of the row).
/// Costs O(rows of the range × cells of a row) where the rows carry plain ascending "r" keys,
/// without reading any other row.
StyleIndexScan scanStyleIndexesForRange(const XMLPiece &root, const zedaridev::CellRange &range);

/// What `scanStyleIndexesForRange` reads for a rectangle, kept by position in the rectangle
/// instead of hashed by address: an operation on each cell of a large rectangle then looks
/// every cell up at the cost of an index. Rows and cells outside the rectangle are not kept.
class RangeStyleIndexes {
public:
    /// The indexes `scanStyleIndexesForRange` gives for the rectangle's cells and rows, and
    /// the column styles. With `places`, where the rows can be found by key, the places where
    /// `writeCellStyleIndexes` is to put the cells' new "s" are noted there as the rows are read.
    static RangeStyleIndexes scan(const XMLPiece &root, const zedaridev::CellRange &range,
                                  CellStylePlaces *places = nullptr);

    /// The "s" the part gives the cell, which must lie in the rectangle.
    const std::optional<std::int64_t> &cellStyle(std::int64_t row, std::int64_t column) const {
        return m_cells[position(row, column)];
    }
    /// `baseStyleIndex` of a cell of the rectangle.
    std::int64_t baseIndex(std::int64_t row, std::int64_t column) const;

private:
    explicit RangeStyleIndexes(const zedaridev::CellRange &range);
    std::size_t position(std::int64_t row, std::int64_t column) const {
        return static_cast<std::size_t>((row - m_range.minRow) * m_columns + column
                                        - m_range.minColumn);
    }

    zedaridev::CellRange m_range;
    std::int64_t m_columns;
    /// Row by row, then column by column.
    std::vector<std::optional<std::int64_t>> m_cells;
    std::vector<std::optional<std::int64_t>> m_rows;
    ColumnStyleMap m_columnStyles;
};

/// Maps every column of each `col` among `children` to its "style"; a `col` without integer
/// "min", "max" and "style", with "min" below 1, "max" below "min" or "max" past 16,384 is
/// skipped. A later `col` replaces an earlier one for the same column.
void collectColumnStyles(const std::vector<XMLPiece> &children, ColumnStyleMap &columnStyles);

/// The style a cell starts from: the model cell's when the part gives the cell an "s"; else the
/// row's style; else the column's; else the model cell's own custom style; else `normal`.
zedaridev::CellStyle
startingStyle(std::int64_t row, std::int64_t column, const zedaridev::Sheet &sheet,
              const zedaridev::CellStyle &normal,
              const std::unordered_map<zedaridev::CellRef, std::int64_t> &cellStyles);
/// The same, told whether the part gives the cell an "s"; the style returned is the sheet's or
/// `normal` itself, valid while they are unchanged.
const zedaridev::CellStyle &startingStyle(std::int64_t row, std::int64_t column,
                                          const zedaridev::Sheet &sheet,
                                          const zedaridev::CellStyle &normal, bool hasOwnIndex);
/// The same, given the cell the sheet's primary table stores at the address (null for none),
/// for a caller that has already looked it up.
const zedaridev::CellStyle &startingStyle(std::int64_t row, std::int64_t column,
                                          const zedaridev::Sheet &sheet,
                                          const zedaridev::CellStyle &normal, bool hasOwnIndex,
                                          const zedaridev::Cell *stored);

/// The cell format a new one for the cell derives from: the cell's own "s", else its row's,
/// else its column's, else 0.
std::int64_t baseStyleIndex(std::int64_t row, std::int64_t column, const StyleIndexScan &scan);

} // namespace excelengine
