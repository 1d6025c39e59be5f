#pragma once

#include "ZedarIdev/cells/CanvasPoint.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/MetadataSourceIdentity.h"
#include "ZedarIdev/cells/XLSXCellMetadata.h"
#include "ZedarIdev/cells/detail/CellStore.h"
#include "ZedarIdev/cells/detail/MergeList.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/styles/ColumnDimension.h"
#include "ZedarIdev/styles/RowDimension.h"
#include "ZedarIdev/support/Cow.h"
#include "ZedarIdev/workbook/CellDetective.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zedaridev {

class RangeView;

/// The cell grid of a sheet: stored cells keyed by address, with the row and column settings,
/// merges, array formulas, XLSX cell-metadata references and detective data that belong to the
/// grid, and the row at which the next appended row goes.
///
/// A table is a value. Copying one costs a few reference counts: the cells live in a persistent
/// B+-tree and every other growing part behind `Cow`, so an edit of a copy clones only the part
/// it touches and the original never changes. Reads write nothing (no cache is filled), so any
/// number of threads may read one table at once; writes need the table to themselves.
///
/// Sparse by one rule: every write path except the readers' `insertCell` and the raw
/// `storeCell` removes a cell that is empty (no value, no annotations, default style) instead of
/// storing it. Rows and columns are 1-based; addresses outside rows 1 to 2^39 - 1 and columns 1
/// to 2^24 - 1 read as empty and are ignored by writes (callers keep the sheet limits).
class Table {
public:
    /// A caller's change to a style.
    using StyleEdit = std::function<void(CellStyle &)>;

    explicit Table(std::optional<std::string> name = std::nullopt);

    // ---- Plain fields ----

    std::optional<std::string> name;
    CellRef anchor{1, 1};
    std::optional<CanvasPoint> position;

    // ---- Raw storage ----

    /// Stores the cell as given, or removes the stored one for none; keeps the used range.
    /// No emptiness test, `nextAppendRow` unchanged.
    void storeCell(std::optional<Cell> cell, std::int64_t row, std::int64_t column);
    /// A cell to store at an address, or none to remove the stored one (see `storeCells`).
    using CellWrite = detail::CellStore::Write;
    /// `storeCell` of each write in turn, moving its cell out. Writes in address order that
    /// replace stored cells reach each part of the storage once rather than once per cell, so
    /// an edit of a large range copies a part shared with an earlier version of the table once.
    void storeCells(std::span<CellWrite> writes);
    /// Where a writer's last `storedCellToRestyle` ended.
    using CellWriteFinger = detail::CellStore::WriteFinger;
    /// The stored cell, or null, for a writer that changes the styles of cells in place: the
    /// parts of the storage on the way to it are made this table's own first, so copies of the
    /// table keep their cells. Only the cell's style and annotations may change through the
    /// pointer, and the cell must not be left empty (`storeCell` removes such a cell). The
    /// finger serves while the table is neither changed otherwise nor copied; cells asked for
    /// in address order are found by a short step from the last one.
    Cell *storedCellToRestyle(std::int64_t row, std::int64_t column, CellWriteFinger &finger) {
        return m_cells.findToRestyle(row, column, finger);
    }
    /// The readers' fast path: stores the cell unchanged (no emptiness test, no temporal
    /// format, `nextAppendRow` unchanged). Cheapest when cells arrive in row-major order.
    void insertCell(Cell cell, std::int64_t row, std::int64_t column);
    /// The parallel readers' splice: moves every stored cell of `later` behind this table's
    /// cells, at a cost of about the height of their trees. Cells of `later` that do not all come
    /// after this table's last stored cell in row-major order are inserted one by one instead.
    /// Only the cells and the used range change; `later` keeps nothing else of interest.
    void appendCells(Table &&later);
    /// Replaces every stored cell by the given ones, stored as given (as `insertCell` does);
    /// the used range is found again from them on the next read.
    void setCells(const std::map<CellRef, Cell> &cells);
    /// Kept for readers that know their cell count; the tree needs no reservation.
    void reserveCapacity(std::size_t count) noexcept { (void)count; }
    /// Number of stored cells.
    std::size_t storedCellCount() const noexcept { return m_cells.size(); }
    /// Number of stored cells holding a formula, so that formula upkeep can skip tables
    /// without any.
    std::size_t storedFormulaCount() const noexcept { return m_cells.formulaCount(); }
    /// Number of stored cells holding a formula that may stand for several values (see
    /// `CellValue::formulaMayStandForSeveralValues`), so that a calculation knows at once that
    /// a table has no dynamic-array anchors.
    std::size_t storedSeveralValueFormulaCount() const noexcept {
        return m_cells.severalValueFormulaCount();
    }

    // ---- Reading cells ----

    /// The stored cell, or null: the non-copying accessor for hot readers. The pointer is valid
    /// until this table is next changed.
    const Cell *storedCell(std::int64_t row, std::int64_t column) const noexcept {
        return m_cells.find(row, column);
    }
    /// Where a reader's last lookup ended; see `storedCell` with a finger.
    using CellFinger = detail::CellStore::Finger;
    /// `storedCell` for a reader that asks for cells near one another: a cell in the part of
    /// the storage the finger holds is found there, without a search from the top. The finger
    /// serves this table (and its copies) while it is unchanged.
    const Cell *storedCell(std::int64_t row, std::int64_t column,
                           CellFinger &finger) const noexcept {
        return m_cells.find(row, column, finger);
    }
    /// Calls f(distance, cell) for the first `count` formula cells stored after `cell`, the one
    /// a lookup through `finger` just found, that the finger's part of the storage holds (see
    /// `CellStore::forFormulasAfter`).
    template <typename F>
    void forFormulasAfter(const Cell &cell, const CellFinger &finger, std::size_t count,
                          F &&f) const {
        m_cells.forFormulasAfter(cell, finger, count, std::forward<F>(f));
    }
    const Cell *storedCellAtAddress(std::string_view a1) const;
    /// The stored cell, or an empty cell.
    Cell cell(std::int64_t row, std::int64_t column) const;
    Cell cellAtAddress(std::string_view a1) const;
    /// The stored cell's value, or none.
    std::optional<CellValue> value(std::int64_t row, std::int64_t column) const;
    std::optional<CellValue> valueAtAddress(std::string_view a1) const;
    /// The stored cell's style, or the default style.
    const CellStyle &style(std::int64_t row, std::int64_t column) const noexcept;
    const CellStyle &styleAtAddress(std::string_view a1) const;

    // ---- Writing cells ----

    /// Changes the cell at the address (an empty one when none is stored) through `change`, then
    /// stores it as `setCell` does.
    template <typename F>
    void modifyCell(std::int64_t row, std::int64_t column, F &&change) {
        Cell edited = cell(row, column);
        change(edited);
        setCell(std::move(edited), row, column);
    }
    /// Sets one cell's value, keeping its style and annotations; a date, time or duration gets
    /// a temporal format. None on an absent cell changes nothing; a cell left empty is removed.
    /// Raises `nextAppendRow` past the row whenever something was written.
    void setValue(std::optional<CellValue> value, std::int64_t row, std::int64_t column);
    /// As `setValue`; text that does not parse changes nothing and gives false.
    [[nodiscard]] bool setValueAtAddress(std::optional<CellValue> value, std::string_view a1);
    /// Stores the cell, or removes the stored one when the cell is empty; raises
    /// `nextAppendRow`. No temporal format is applied.
    void setCell(Cell cell, std::int64_t row, std::int64_t column);
    [[nodiscard]] bool setCellAtAddress(Cell cell, std::string_view a1);
    void removeCell(std::int64_t row, std::int64_t column) { storeCell(std::nullopt, row, column); }
    [[nodiscard]] bool removeCellAtAddress(std::string_view a1);
    /// Edits one cell's style; an absent cell gains one when the result is not the default,
    /// a cell left empty is removed.
    void setStyle(std::int64_t row, std::int64_t column, const StyleEdit &edit);
    /// Edits the style of every address of the range, absent cells included. Cells whose
    /// results are equal share one new style object.
    void updateStyles(const CellRange &range, const StyleEdit &edit);
    [[nodiscard]] bool updateStylesInRangeText(std::string_view rangeText, const StyleEdit &edit);

    /// Writes the values into row `nextAppendRow`, columns 1, 2, ... (none skips a column),
    /// then moves `nextAppendRow` down one row.
    void appendRow(const std::vector<std::optional<CellValue>> &values);
    void appendRowByColumn(const std::map<std::int64_t, std::optional<CellValue>> &values);
    /// Entries whose keys are not column letters are skipped.
    void appendRowByLetters(const std::map<std::string, std::optional<CellValue>> &values);

    std::int64_t nextAppendRow() const noexcept { return m_nextAppendRow; }
    void setNextAppendRow(std::int64_t row) noexcept { m_nextAppendRow = row; }

    // ---- Extent and bulk reads ----

    /// The bounding rectangle of the stored cells (no sheet); none for an empty table.
    std::optional<CellRange> usedRange() const;
    /// The same, always by scanning the stored addresses.
    std::optional<CellRange> computeExtent() const;
    std::int64_t maxRow() const;
    std::int64_t maxColumn() const;
    /// The used range for a worksheet's dimension element: "A1:A1" when empty, always two
    /// corners ("B2:B2").
    std::string dimensionReference() const;
    /// The stored addresses inside the range: row by row when the range is small against the
    /// number of stored cells, else in storage order (which is row-major here too).
    std::vector<CellRef> occupiedAddresses(const CellRange &range) const;
    /// Calls f(row, column, cell) for each stored cell of the range, row by row, without
    /// copying anything: the viewport and row-major readers' path.
    template <typename F>
    void forEachStoredCell(const CellRange &range, F &&f) const {
        m_cells.forEachInWindow(
            range.minRow, range.minColumn, range.maxRow, range.maxColumn,
            [&](std::int64_t row, std::int64_t column, const Cell &cell) { f(row, column, cell); });
    }
    /// The same, starting from the finger's leaf when the range's first cell lies in it (see
    /// `storedCell` with a finger): the path of a reader that walks ranges near one another.
    template <typename F>
    void forEachStoredCell(const CellRange &range, CellFinger &finger, F &&f) const {
        m_cells.forEachInWindow(
            range.minRow, range.minColumn, range.maxRow, range.maxColumn, finger,
            [&](std::int64_t row, std::int64_t column, const Cell &cell) { f(row, column, cell); });
    }
    /// Calls f(row, column, cell) for every stored cell in row-major order.
    template <typename F>
    void forEachStoredCell(F &&f) const {
        m_cells.forEach(std::forward<F>(f));
    }
    /// Calls f(row, column, cell) for every stored cell holding a formula, in row-major order;
    /// the other cells are not read, so a pass costs about the number of formulas.
    template <typename F>
    void forEachStoredFormula(F &&f) const {
        m_cells.forEachFormula(std::forward<F>(f));
    }

    using ValueGrid = std::vector<std::vector<std::optional<CellValue>>>;
    /// One list per row of the range (default: the rows and columns 1 to max), none for absent
    /// cells; empty for an empty table.
    ValueGrid rowsOfValues(const std::optional<CellRange> &range = std::nullopt) const;
    ValueGrid columnsOfValues(const std::optional<CellRange> &range = std::nullopt) const;
    ValueGrid rowsOfValuesInRangeText(std::string_view rangeText) const;
    ValueGrid columnsOfValuesInRangeText(std::string_view rangeText) const;
    /// One list of cells per row of the range, empty cells where none is stored.
    std::vector<std::vector<Cell>> cellGrid(const CellRange &range) const;
    std::vector<std::optional<CellValue>> columnValues(std::string_view letters) const;
    std::vector<std::optional<CellValue>> rowValues(std::int64_t row) const;

    /// A read-only view of the range over a copy of this table.
    RangeView view(const CellRange &range) const;
    /// None when the text does not parse.
    [[nodiscard]] std::optional<RangeView> viewOfRangeText(std::string_view rangeText) const;

    // ---- Merges ----

    const std::vector<CellRange> &merges() const noexcept { return m_merges->ranges(); }
    void setMerges(std::vector<CellRange> merges);
    /// The first merge (in list order) that covers the address. Indexed on first use, so
    /// sheets with thousands of merges answer without scanning them.
    std::optional<CellRange> mergedRange(std::int64_t row, std::int64_t column) const;
    bool isMerged(std::int64_t row, std::int64_t column) const {
        return mergedRange(row, column).has_value();
    }
    bool isMergedAtAddress(std::string_view a1) const;

    // ---- Range edits ----
    // None of these refuses anything: limits, protection and file safety are the callers'.

    /// Edges and protection ranges with more addresses than this are visited through their
    /// stored cells only, so merging whole rows or columns creates no millions of cells.
    static constexpr std::int64_t denseScanCellLimit = 65'536;

    /// Moves every cell of the range (value, style and annotations) by the offsets: the
    /// destination ends up holding exactly the source's contents, empty addresses included, and
    /// the rest of the source ends up empty. Returns the moved range; none, with nothing
    /// changed, when it would reach outside the table's rows or columns. Merges, array formulas,
    /// metadata, dimensions and formulas are left as they are.
    std::optional<CellRange> moveCells(const CellRange &range, std::int64_t rowOffset,
                                       std::int64_t columnOffset);
    std::optional<CellRange> moveCellsFromText(std::string_view rangeText, std::int64_t rowOffset,
                                               std::int64_t columnOffset);
    /// Adds the range (without its sheet) to the end of the merges, then `merge`.
    void appendMerge(const CellRange &range);
    [[nodiscard]] bool appendMergeFromText(std::string_view rangeText);
    /// Clears the covered cells (value, hyperlink and note; style and other annotations stay),
    /// then `spreadMergeFormatting`. Does not change the merge list.
    void merge(const CellRange &range);
    /// Completes the top-left cell's border from the bottom-right cell, spreads its outer sides
    /// to the edge cells and its protection over the range.
    void spreadMergeFormatting(const CellRange &range);
    /// Every address of a range of at most `denseScanCellLimit` cells, else its stored cells.
    std::vector<CellRef> mergeScanAddresses(const CellRange &range) const;
    /// Removes the first merge with the same bounds (its sheet plays no part) and every stored
    /// cell of the range but the top-left one; false, with nothing changed, when none matches.
    bool unmerge(const CellRange &range);
    [[nodiscard]] bool unmergeFromText(std::string_view rangeText);

    /// Inserts `count` rows or columns before `index` (count > 0) or deletes -count of them from
    /// `index` on (count < 0). Cells, dimensions, merges, array formulas, dynamic origins, cell
    /// metadata and detective data follow; formulas referring to this sheet (unqualified or
    /// naming `sheetName`) are rewritten, and only those whose expression changes are written
    /// back. Deleting a spill's origin dissolves the spill. Linear in the table's size.
    void shiftRowsOrColumns(FormulaExpr::Axis axis, std::int64_t index, std::int64_t count,
                            std::string_view sheetName);
    void insertRows(std::int64_t index, std::int64_t count, std::string_view sheetName) {
        shiftRowsOrColumns(FormulaExpr::Axis::rows, index, count, sheetName);
    }
    void insertColumns(std::int64_t index, std::int64_t count, std::string_view sheetName) {
        shiftRowsOrColumns(FormulaExpr::Axis::columns, index, count, sheetName);
    }
    void deleteRows(std::int64_t index, std::int64_t count, std::string_view sheetName) {
        shiftRowsOrColumns(FormulaExpr::Axis::rows, index, -count, sheetName);
    }
    void deleteColumns(std::int64_t index, std::int64_t count, std::string_view sheetName) {
        shiftRowsOrColumns(FormulaExpr::Axis::columns, index, -count, sheetName);
    }

    // ---- Row and column settings ----

    const std::map<std::int64_t, RowDimension> &rowDimensions() const noexcept {
        return *m_rowDimensions;
    }
    const std::map<std::int64_t, ColumnDimension> &columnDimensions() const noexcept {
        return *m_columnDimensions;
    }
    /// Replaces the maps; entries equal to the default are dropped.
    void setRowDimensions(std::map<std::int64_t, RowDimension> dimensions);
    void setColumnDimensions(std::map<std::int64_t, ColumnDimension> dimensions);
    const RowDimension &rowDimension(std::int64_t row) const;
    const ColumnDimension &columnDimension(std::int64_t column) const;
    const ColumnDimension &columnDimensionForLetters(std::string_view letters) const;
    /// Changes a copy of the row's settings; stores it, or drops the entry when it is default.
    void updateRowDimension(std::int64_t row, const std::function<void(RowDimension &)> &edit);
    void updateColumnDimension(std::int64_t column,
                               const std::function<void(ColumnDimension &)> &edit);
    [[nodiscard]] bool
    updateColumnDimensionForLetters(std::string_view letters,
                                    const std::function<void(ColumnDimension &)> &edit);
    void setRowHeight(std::optional<double> height, std::int64_t row);
    void setColumnWidth(std::optional<double> width, std::int64_t column);
    [[nodiscard]] bool setColumnWidthForLetters(std::optional<double> width,
                                                std::string_view letters);
    /// Level and hidden flag for every row from first through last; nothing when last < first.
    void setRowOutline(std::int64_t first, std::int64_t last, std::int64_t level, bool hidden);
    void setColumnOutline(std::int64_t first, std::int64_t last, std::int64_t level, bool hidden);
    [[nodiscard]] bool setColumnOutlineForLetters(std::string_view first, std::string_view last,
                                                  std::int64_t level, bool hidden);
    /// Runs of consecutive outlined columns as "B:D", "F:F", ascending.
    std::vector<std::string> outlinedColumnRanges() const;

    // ---- Array formulas ----

    /// For each array formula, keyed by the cell that holds it, the range it fills.
    const std::map<CellRef, CellRange> &arrayFormulas() const noexcept { return *m_arrayFormulas; }
    /// Replaces the array formulas, then clears the values that dynamic arrays had spilled into
    /// cells their new ranges no longer cover (formatting and annotations stay), and drops
    /// dynamic origins that lost their formula.
    void setArrayFormulas(std::map<CellRef, CellRange> formulas);
    template <typename F>
    void modifyArrayFormulas(F &&change) {
        auto formulas = *m_arrayFormulas;
        change(formulas);
        setArrayFormulas(std::move(formulas));
    }
    /// Origins of dynamic (spilling) array formulas.
    const std::set<CellRef> &dynamicArrayOrigins() const noexcept { return *m_dynamicArrayOrigins; }
    void setDynamicArrayOrigins(std::set<CellRef> origins) {
        m_dynamicArrayOrigins.assign(std::move(origins));
    }

    // ---- XLSX cell metadata and detective data (not part of equality) ----

    const std::map<CellRef, XLSXCellMetadata> &xlsxCellMetadata() const noexcept {
        return *m_xlsxCellMetadata;
    }
    std::map<CellRef, XLSXCellMetadata> &xlsxCellMetadataForWriting() {
        return m_xlsxCellMetadata.write();
    }
    MetadataSourceIdentity xlsxCellMetadataSourceID;
    const std::set<std::int64_t> &xlsxPureDynamicMetadataIndices() const noexcept {
        return *m_xlsxPureDynamicMetadataIndices;
    }
    std::set<std::int64_t> &xlsxPureDynamicMetadataIndicesForWriting() {
        return m_xlsxPureDynamicMetadataIndices.write();
    }
    const std::map<CellRef, CellDetective> &detective() const noexcept { return *m_detective; }
    std::map<CellRef, CellDetective> &detectiveForWriting() { return m_detective.write(); }

    /// Compares name, anchor, position, cells, dimensions, merges (in order), `nextAppendRow`,
    /// array formulas and dynamic origins; the used-range cache, metadata and detective data are
    /// not compared. Shared parts compare by identity first.
    friend bool operator==(const Table &a, const Table &b);

    /// True when both share their cell storage (neither wrote a cell since the copy).
    bool sharesCellsWith(const Table &other) const noexcept {
        return m_cells.identity(other.m_cells);
    }
    /// Calls f(row, column, cell here or null, cell of `other` or null) for every address either
    /// table stores a cell at, row by row, except where both tables still share the storage
    /// (parts neither wrote since one was copied from the other), which is passed over unread.
    template <typename F>
    void forEachUnsharedCell(const Table &other, F &&f) const {
        m_cells.forEachUnsharedKey(
            other.m_cells, [&](std::uint64_t key, const Cell *mine, const Cell *theirs) {
                f(detail::CellStore::rowOf(key), detail::CellStore::columnOf(key), mine, theirs);
            });
    }
    /// Bytes held by the cell storage, counting shared nodes fully; for measurements.
    std::size_t cellStorageMemory() const { return m_cells.memoryUsage(); }

private:
    enum class ExtentState : std::uint8_t { range, empty, unknown };

    void noteStored(std::int64_t row, std::int64_t column) noexcept;
    void noteRemoved(std::int64_t row, std::int64_t column) noexcept;
    void raiseNextAppendRow(std::int64_t row) noexcept;
    void stepNextAppendRow(std::int64_t row) noexcept;
    void writeValueInPlace(const std::optional<CellValue> &value, std::int64_t row,
                           std::int64_t column);
    ValueGrid valuesOf(const std::optional<CellRange> &range, bool byColumn) const;

    detail::CellStore m_cells;
    ExtentState m_extentState = ExtentState::empty;
    std::int64_t m_extentMinRow = 0;
    std::int64_t m_extentMinColumn = 0;
    std::int64_t m_extentMaxRow = 0;
    std::int64_t m_extentMaxColumn = 0;
    Cow<std::map<std::int64_t, RowDimension>> m_rowDimensions;
    Cow<std::map<std::int64_t, ColumnDimension>> m_columnDimensions;
    Cow<detail::MergeList> m_merges;
    Cow<std::map<CellRef, CellRange>> m_arrayFormulas;
    Cow<std::set<CellRef>> m_dynamicArrayOrigins;
    Cow<std::map<CellRef, XLSXCellMetadata>> m_xlsxCellMetadata;
    Cow<std::set<std::int64_t>> m_xlsxPureDynamicMetadataIndices;
    Cow<std::map<CellRef, CellDetective>> m_detective;
    std::int64_t m_nextAppendRow = 1;
};

} // namespace zedaridev
