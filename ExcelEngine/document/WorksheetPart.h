#pragma once

#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/formula/FormulaExpr.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

/// A worksheet part's XML as the editor sees it: the rows of `sheetData` and the cells of a row,
/// found by the number and the column their "r" gives, and the edits that find or create the
/// elements an edit writes into (rows in `sheetData`, cells in a row, the `dimension` and the
/// `col` ranges in `cols`), and the scans of the style indexes its cells, rows and columns
/// carry.
///
/// The tree keeps rows and cells as the keys of its child lists (`ChildKeying`); this file
/// says how a worksheet element is keyed. A row element's key is the number its "r" spells in
/// one to nine digits; a c element's is the column that the one to three ASCII letters (either
/// case) leading its "r" spell. A row or c with an "r" in any other form (a sign, an entity, a
/// "$", a fourth letter, a row number outside 1 to 1,048,576 after the letters) is keyed as
/// inexact: it may read as a number or an address that its key does not say, so a search by
/// key cannot be trusted to find it.
///
/// Each edit works on the part's verbatim tree in place, changes only what it must and puts new
/// elements where the schema expects them (rows by number, cells by column, `cols` before
/// `sheetData`, `col` by its first column). New elements carry the prefix of the element they
/// are placed in. Where a list's row or c children all have a plain "r" and come in ascending
/// order, a search costs O(log n) and an edit of k rows O(k log n); any other list is walked
/// once, child by child, which gives the same result. Attribute values are read with entities
/// decoded; an "integer" is decimal with an optional sign and nothing else.
namespace excelengine {

class ExcelDocument;

// ---- Keys: rows and cells found by their numbers ----

/// The largest row number and column a key holds (nine digits; three letters).
inline constexpr std::int64_t largestRowKey = 999'999'999;
inline constexpr std::int64_t largestColumnKey = zedaridev::CellRef::maxLetterColumn;

/// The worksheet's keying of rows and cells. The document parses its parts with it, so that
/// the edits below find rows and cells through the keys the parse stores; a tree parsed
/// without it is walked child by child, with the same result.
const ChildKeying &worksheetKeying() noexcept;

/// What the child list of a sheetData or a row knows of its row and c children, in the
/// worksheet's terms.
class WorksheetKeys {
public:
    explicit WorksheetKeys(const XMLPiece &parent) noexcept
        : m_keys(parent.keyedChildren()) {}

    /// Some child is a row element with an "r".
    bool rows() const noexcept { return m_keys.firstKind; }
    /// Some child is a c element with an "r".
    bool cells() const noexcept { return m_keys.secondKind; }
    /// Some row or c child has an "r" outside the plain forms, so its key may not say what
    /// the "r" reads as.
    bool irregular() const noexcept { return m_keys.inexact; }
    /// Some row or c child has no "r".
    bool unnumbered() const noexcept { return m_keys.missing; }
    /// The non-zero keys never decrease in child order.
    bool ascending() const noexcept { return m_keys.ascending; }

private:
    XMLPiece::KeyedChildren m_keys;
};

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

/// Row number to the cells of that row; the order inside a list carries no meaning.
using RowGrouping = std::map<std::int64_t, std::vector<zedaridev::CellRef>>;

/// Writes one cell into its `c` element, held in place, given its row and column. May throw,
/// which stops the operation that called it.
using CellWriter = std::function<void(XMLPiece &cell, std::int64_t row, std::int64_t column)>;

/// Writes the whole text of a new `c` element for a cell the part lacks, as the CellWriter
/// would leave `<c r="A1"></c>` (tag `prefix` + "c"): replaces `text` with it, sets
/// `openingSize` to the length of its start tag and returns true. False leaves the cell to the
/// CellWriter. May throw, as the writer may.
using NewCellText =
    std::function<bool(std::string &text, std::size_t &openingSize, std::int64_t row,
                       std::int64_t column, std::string_view prefix)>;

/// Attribute name to value, set in the map's order.
using AttributeMap = std::map<std::string, std::string>;

/// Each cell appended to the list of its row; rows without cells do not appear.
RowGrouping groupCellRefsByRow(const std::unordered_set<zedaridev::CellRef> &cells);

// ---- Edit targets: the rows and cells an edit finds are those the reader shows ----

/// The refusal of an edit of a sheet that stores a row or cell without its reference.
inline constexpr std::string_view unnumberedRowsSentence =
    "The sheet stores rows or cells without their reference, so an edit cannot find them "
    "safely. Open and save the workbook in Excel before editing it.";

/// Whether an edit writes the cell at a row and column.
using EditedCell = std::function<bool(std::int64_t row, std::int64_t column)>;

/// Makes the rows `rows` (ascending) of `sheetData` safe to find by their numbers before an
/// edit writes the cells `edited` says of them (none for an edit of rows alone), as the reader
/// numbers them: a row without "r" takes the number after the one before it and a c without a
/// readable "r" the column after the one before it, so a search by number may miss them and
/// add a second element for the same place. Refuses (`unsafeEdit`) with
/// `unnumberedRowsSentence` when any row of sheetData, or a c of an edited row, is so placed,
/// and with "The sheet stores row N more than once, so an edit cannot find it safely. Open and
/// save the workbook in Excel before editing it." when an edited row has several row elements.
/// Of several c of one edited row that read as one edited cell, all but the last are removed:
/// the reader keeps the last one's value, and the edit then writes into it.
void prepareEditedRows(XMLPiece &sheetData, std::span<const std::int64_t> rows,
                       const EditedCell &edited);

// ---- Batch family: rows and cells matched by their numbers ----

/// `prepareEditedRows` for the cells of a grouping. Every edit that writes cells runs it on the
/// tree first; the writers below take the tree as it is.
void prepareEditedRows(XMLPiece &sheetData, const RowGrouping &grouping);

/// Writes the grouped cells into `sheetData`: a row element whose "r" is an integer of the
/// grouping gets `writeCellsIntoRow` (only the first element of a repeated number); the other
/// rows of the grouping become new row elements, filled the same way in ascending order, each
/// placed before the first existing row with a larger integer "r" (rows without one are passed
/// over) or at the end. A self-closing sheetData gains an end tag. The writer's error stops
/// the operation with the tree partly changed; callers work on a copy. With `newCellText`,
/// new cells are written whole by it where it can, instead of being made and then written.
void writeEditedCellsIntoRows(XMLPiece &sheetData, const CellWriter &writer,
                              const RowGrouping &grouping,
                              const NewCellText *newCellText = nullptr);

/// Sets the cell's "s" to the cell format index: an existing "s" is replaced where it stands, a
/// missing one goes last in the start tag; nothing else of the element changes.
void writeCellStyleIndex(XMLPiece &cell, std::int64_t index);

/// The cell format index each cell of a range gets; -1 leaves the cell alone.
using CellStyleIndexes = std::function<std::int64_t(std::int64_t row, std::int64_t column)>;

/// `prepareEditedRows` for the cells of a range that `styleIndex` gives an index.
void prepareEditedRows(XMLPiece &sheetData, const zedaridev::CellRange &range,
                       const CellStyleIndexes &styleIndex);

/// Where `writeCellStyleIndexes` puts the "s" of a range's cells in the rows it rewrites from
/// their text, noted by a reading of those rows that comes first (`RangeStyleIndexes::scan`),
/// so that the write reads none of their start tags again. For each row element of the range
/// that the write takes (the first of its number) whose content is still written, it holds the
/// content read and, for each column of the range, the place of "s" in the first c child whose
/// "r" reads as the cell of that row and column. The places are good while the sheetData they
/// were read from is unchanged; the write checks each row's content is still the one read.
class CellStylePlaces {
public:
    explicit CellStylePlaces(const zedaridev::CellRange &range);

    /// Notes the row element `row` of the range, whose written content is `content`; its cells
    /// follow with `noteCell`.
    void noteRow(std::int64_t row, std::string_view content);
    /// Notes the first c of the last row noted in `column` of the range: its start tag lies at
    /// `tagOffset` in the content and gets "s" at `place` (`XMLPiece::attributePlace`), or
    /// nowhere for a tag that `setAttribute` leaves alone. A later c of the column is not
    /// noted.
    void noteCell(std::int64_t column, std::size_t tagOffset, std::optional<ByteRange> place);

    /// The row's content as noted; none for a row not noted.
    std::optional<std::string_view> rowContent(std::int64_t row) const;
    /// Whether the noted row has a c for the column.
    bool hasCell(std::int64_t row, std::int64_t column) const {
        return m_cells[position(row, column)].begin != notFound;
    }
    /// Where the noted cell gets its "s", as a range of the row's content; none for a tag left
    /// alone.
    std::optional<ByteRange> place(std::int64_t row, std::int64_t column) const;

private:
    static constexpr std::uint32_t notFound = UINT32_MAX;
    static constexpr std::uint32_t noPlace = UINT32_MAX - 1;
    struct Place {
        std::uint32_t begin = notFound;
        std::uint32_t end = 0;
    };
    std::size_t position(std::int64_t row, std::int64_t column) const {
        return static_cast<std::size_t>((row - m_range.minRow) * m_columns + column
                                        - m_range.minColumn);
    }

    zedaridev::CellRange m_range;
    std::int64_t m_columns;
    std::int64_t m_lastRow = 0;
    /// Row by row: the content noted, empty with a null pointer for a row not noted.
    std::vector<std::string_view> m_rows;
    /// Row by row, then column by column.
    std::vector<Place> m_cells;
};

/// Sets the "s" of the cells of `range` that `styleIndex` gives an index, as
/// `writeEditedCellsIntoRows` does with `writeCellStyleIndex` as the writer (rows and cells made
/// where they are missing). Where the rows can be found by key, a row that holds all of its cells
/// and is still in its written form is rewritten from that text, with no piece made for it or its
/// cells, at the places `places` noted for it when it has them; the others go the way of
/// `writeEditedCellsIntoRows`.
void writeCellStyleIndexes(XMLPiece &sheetData, const zedaridev::CellRange &range,
                           const CellStyleIndexes &styleIndex,
                           const CellStylePlaces *places = nullptr);

/// Writes `cells` into one row element: a `c` whose "r" reads as one of the cells gets the
/// writer (a second `c` of that address is left alone); the cells left become new `c`
/// elements ("r" is the A1 text, tag `prefix` + "c") in cell order, each given the writer and
/// placed before the first existing cell with a readable "r" in a larger column, or last
/// (written whole by `newCellText` where it gives the text).
void writeCellsIntoRow(XMLPiece &row, const std::vector<zedaridev::CellRef> &cells,
                       const CellWriter &writer, std::string_view prefix,
                       const NewCellText *newCellText = nullptr);

/// Sets the dimension's "ref" to the used range of the sheet at `sheetIndex` of `document` (the
/// edited copy, whose model already holds the edit), so it may also shrink; leaves it alone
/// when the sheet has no cells.
void updateDimensionRef(XMLPiece &dimension, const ExcelDocument &document, std::size_t sheetIndex);

// ---- Style indexes: the "s" and "style" the part gives ----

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

// ---- Single-element family: an existing element matched by the exact text of its "r" ----

/// Applies `edit` to the first row element whose decoded "r" is exactly the decimal text of
/// `row` ("05" is not row 5), or to a new row element, which is inserted (only when the edit
/// succeeded) before the first row with a larger integer "r", or at the end.
void ensureRowElement(XMLPiece &sheetData, std::int64_t row, const XMLPiece::Edit &edit);

/// The same one level down: the first `c` whose decoded "r" is exactly the cell's A1 text
/// ("b2" and "$B$2" are not B2), or a new one placed before the first cell whose "r" reads as
/// an address in a larger column, or last.
void ensureCellElement(XMLPiece &row, std::int64_t rowNumber, std::int64_t column,
                       const XMLPiece::Edit &edit);

/// `ensureRowElement` and `ensureCellElement` for one cell of a worksheet tree, then the
/// dimension widened to the cell (a part without dimension is left so). Fails with
/// `ExcelError::invalidPackage` "The worksheet has no sheetData element.".
void editOneCellElement(XMLPiece &root, std::int64_t row, std::int64_t column,
                        const XMLPiece::Edit &edit);

/// Widens the dimension's "ref" to hold the cell: B2:C3 with D9 becomes B2:D9; a missing or
/// unreadable ref becomes the cell alone.
void widenDimensionRef(XMLPiece &dimension, std::int64_t row, std::int64_t column);

// ---- Attributes and columns ----

/// Sets each attribute of the map on the element's start tag: an existing one is replaced
/// where it stands, a new one goes last (before "/>" in a self-closing tag).
void setElementAttributes(XMLPiece &element, const AttributeMap &attributes);

/// Gives the worksheet element an end tag and, when no `cols` lies anywhere in it, a new empty
/// `cols` directly before its `sheetData` child (or last).
void ensureColsElement(XMLPiece &worksheet);

/// Sets the attributes on column `column` of the worksheet's `cols`, creating the `cols`
/// element directly before `sheetData` (or last) when there is none. True when a `cols` was
/// found and rewritten.
bool ensureColsAndWriteColumn(XMLPiece &worksheet, std::int64_t column,
                              const AttributeMap &attributes);

/// Splits every `col` that covers `column` into the part before it, the column alone (which
/// gets the attributes) and the part after it, each keeping its other attributes; appends a
/// new `col` for the column when none covered it; then sorts the children stably by their
/// integer "min" (0 when it has none). A `col` without integer bounds, or whose "max" is below
/// its "min", covers no column and stays as written.
void writeColumnElements(XMLPiece &cols, std::int64_t column, const AttributeMap &attributes);

// ---- Row and column shifts ----

/// Moves the rows and cells of `sheetData` for the insertion (`count` > 0) or deletion
/// (`count` < 0) of rows or columns at `index` (`shiftedIndex`), in their order: on the rows
/// axis every row whose "r" is an integer gets its new number (always written) and one whose
/// number was deleted or passes row 1,048,576 goes with its cells; in every row kept, each c
/// whose "r" reads as an address gets its new address (without "$"), or goes when its row or
/// column was deleted or pushed past the sheet's limit. Every row kept loses "spans". Rows,
/// cells and other children without a usable "r" stay as written; nothing is re-sorted. Where
/// every child is still in its source text, the whole sheetData is written anew as one buffer;
/// otherwise each row in its written form is, so no piece is made for any of their cells.
void shiftSheetDataRows(XMLPiece &sheetData, zedaridev::FormulaExpr::Axis axis, std::int64_t count,
                        std::int64_t index);

/// Moves the `col` ranges of `cols` for the insertion or deletion of columns at `index`: on a
/// deletion the range loses the deleted columns (dropped when none is left), on an insertion
/// the columns at or after `index` move, so a range spanning `index` widens and the new
/// columns take its format; "max" is clipped to 16,384 and a range starting past it is
/// dropped. A `col` without integer "min" and "max", and other children, stay as written.
void shiftColumnDefinitions(XMLPiece &cols, std::int64_t count, std::int64_t index);

} // namespace excelengine
