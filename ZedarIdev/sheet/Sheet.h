#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/MultiCellRange.h"
#include "ZedarIdev/cells/RangeView.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/codec/ConversionWarning.h"
#include "ZedarIdev/drawing/Chart.h"
#include "ZedarIdev/drawing/DrawingInfo.h"
#include "ZedarIdev/drawing/ImagePlacement.h"
#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/features/ConditionalFormatting.h"
#include "ZedarIdev/features/DataValidation.h"
#include "ZedarIdev/features/PivotTable.h"
#include "ZedarIdev/features/ProtectedRange.h"
#include "ZedarIdev/features/Scenario.h"
#include "ZedarIdev/features/SheetProtection.h"
#include "ZedarIdev/features/SparklineGroup.h"
#include "ZedarIdev/features/StructuredTable.h"
#include "ZedarIdev/preservation/SheetPreservation.h"
#include "ZedarIdev/sheet/FilterColumn.h"
#include "ZedarIdev/sheet/HeaderFooter.h"
#include "ZedarIdev/sheet/PageMargins.h"
#include "ZedarIdev/sheet/PageSetup.h"
#include "ZedarIdev/sheet/PrintOptions.h"
#include "ZedarIdev/sheet/SheetFormatProperties.h"
#include "ZedarIdev/sheet/SheetProperties.h"
#include "ZedarIdev/sheet/SheetState.h"
#include "ZedarIdev/sheet/SheetView.h"
#include "ZedarIdev/sheet/SortState.h"
#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/support/Cow.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zedaridev {

/// What a sheet's content is: a grid of cells, content left unread, or a sheet that is not a
/// worksheet grid (kept whole).
enum class SheetContentState : std::uint8_t { grid, unread, nonGrid };

/// One worksheet: its name and visibility, its cell grids, every sheet-level setting and feature,
/// and its drawing objects.
///
/// A sheet is a value. Every list it holds (the tables included) sits behind `Cow`, so copying
/// a sheet costs a few handle copies and an edit clones only the list it changes; a cell write
/// through a forwarder clones the table list's handles and the cell tree's path, nothing more.
///
/// Cell-level operations work on the primary table, `tables[0]`. A read of a sheet without
/// tables answers as an empty table would and stores nothing; a write first appends one empty
/// table, even when it then changes nothing. Other tables are reached only through `tables`.
///
/// Writes given text that does not parse (addresses, ranges, letters) return false and change
/// nothing beyond that first append. Rows and columns are 1-based; the table ignores writes
/// outside its grid.
class Sheet {
public:
    /// A closed run of row or column numbers, first <= last.
    struct IndexRange {
        std::int64_t first = 1;
        std::int64_t last = 1;
        friend bool operator==(const IndexRange &, const IndexRange &) = default;
    };

    using StyleEdit = Table::StyleEdit;
    using ValueGrid = Table::ValueGrid;

    /// A new sheet: one empty table, settings at their defaults, protection off, no features.
    explicit Sheet(std::string name);

    // ---- Title rules ----

    /// Why `title` cannot name a sheet, or none when it can: it must have at least one character
    /// and none of \ * ? : / [ ] (each checked as a code point, so a combining mark after one
    /// does not hide it). Spaces, apostrophes and any length are fine.
    static std::optional<std::string> validateTitle(std::string_view title);
    /// `candidate` when no existing name equals it ignoring case; otherwise the candidate
    /// followed by one more than the largest number that follows it in an existing name
    /// ('Sheet' among Sheet, sheet3 gives 'Sheet4'). Only ASCII digit runs that fit 64 bits
    /// count.
    static std::string uniqueName(std::string_view candidate,
                                  const std::vector<std::string> &existing);

    // ---- Stored fields, in declaration order ----

    std::string name;
    SheetState state = SheetState::visible;
    Cow<std::vector<Table>> tables;
    // freezePanes: private, see below.
    std::optional<CellRange> autoFilter;
    Cow<std::vector<FilterColumn>> filterColumns;
    std::optional<SortState> sortState;
    bool hasUnmodelledFilters = false;
    Cow<std::vector<DataValidation>> dataValidations;
    DataValidationSettings validationSettings;
    bool hasUnmodelledValidations = false;
    Cow<std::vector<ConditionalFormatting>> conditionalFormatting;
    bool hasUnmodelledConditionalFormats = false;
    Cow<std::vector<StructuredTable>> structuredTables;
    Cow<std::vector<PivotTable>> pivotTables;
    SheetProtection protection = SheetProtection::unprotected();
    Cow<std::vector<ProtectedRange>> protectedRanges;
    Cow<ScenarioList> scenarios;
    SheetProperties properties;
    SheetView view;
    SheetFormatProperties sheetFormat;
    PageMargins pageMargins;
    PageSetup pageSetup;
    PrintOptions printOptions;
    HeaderFooter headerFooter;
    Cow<std::vector<std::int64_t>> rowBreaks;
    Cow<std::vector<std::int64_t>> columnBreaks;
    std::optional<IndexRange> printTitleRows;
    std::optional<IndexRange> printTitleColumns;
    Cow<std::vector<CellRange>> printArea;
    /// Names scoped to this sheet: name -> formula text. Print titles and area live in their
    /// own fields.
    Cow<std::map<std::string, std::string>> definedNames;
    /// The used range the source declared, kept as read.
    std::optional<CellRange> declaredDimension;
    Cow<std::vector<SheetImage>> images;
    Cow<std::vector<Chart>> charts;
    Cow<std::vector<Shape>> shapes;
    Cow<std::optional<DrawingInfo>> drawingInfo;
    Cow<std::vector<SparklineGroup>> sparklines;
    /// What is kept for a faithful rewrite of this sheet.
    Cow<SheetPreservation> preserved;

    // ---- Freeze point ----

    /// The first cell of the unfrozen area. A1 freezes nothing, so it is never stored: setting
    /// it, or changing the point in place to it, stores none.
    const std::optional<CellRef> &freezePanes() const noexcept { return m_freezePanes; }
    void setFreezePanes(std::optional<CellRef> cell) noexcept;
    template <typename F>
    void modifyFreezePanes(F &&change) {
        std::optional<CellRef> cell = m_freezePanes;
        std::forward<F>(change)(cell);
        setFreezePanes(cell);
    }

    // ---- Derived views ----

    /// `unread` when the content was left unread, else `nonGrid` when a foreign sheet part is
    /// kept, else `grid`.
    SheetContentState contentState() const noexcept;

    /// True for `hidden` and `veryHidden`. Setting it stores `hidden` or `visible`, never
    /// `veryHidden`.
    bool isHidden() const noexcept { return state != SheetState::visible; }
    void setHidden(bool hidden) noexcept {
        state = hidden ? SheetState::hidden : SheetState::visible;
    }
    const std::optional<Color> &tabColor() const noexcept { return properties.tabColor; }
    void setTabColor(std::optional<Color> color) { properties.tabColor = std::move(color); }

    // ---- Tables ----

    /// `tables[0]`, or a shared empty table when the sheet has none (the reference stays valid
    /// until this sheet is next changed).
    const Table &primaryTable() const noexcept;
    /// `tables[0]` for changing, appending an empty table first when there is none.
    Table &primaryTableForWriting();
    void setPrimaryTable(Table table);
    template <typename F>
    void modifyPrimaryTable(F &&change) {
        std::forward<F>(change)(primaryTableForWriting());
    }
    /// Appends an empty table with the name and anchor (not checked); returns its index.
    std::int64_t addTable(std::optional<std::string> tableName, std::int64_t anchorRow,
                          std::int64_t anchorColumn);
    /// Appends an empty table placed at the canvas point, anchored at row trunc(y / 20) + 1 and
    /// column trunc(x / 98) + 1; returns its index. None, with nothing added, for a coordinate
    /// that is not finite or whose anchor does not fit a 64-bit integer.
    [[nodiscard]] std::optional<std::int64_t>
    addTableAtPosition(std::optional<std::string> tableName, double x, double y);

    // ---- Reads of the primary table ----

    /// Every stored cell; builds a map, so hot readers iterate `primaryTable()` instead.
    std::map<CellRef, Cell> cells() const;
    std::optional<CellRange> usedRange() const { return primaryTable().usedRange(); }
    std::int64_t maxRow() const { return primaryTable().maxRow(); }
    std::int64_t maxColumn() const { return primaryTable().maxColumn(); }
    std::string dimensionReference() const { return primaryTable().dimensionReference(); }
    const std::map<std::int64_t, RowDimension> &rowDimensions() const noexcept {
        return primaryTable().rowDimensions();
    }
    const std::map<std::int64_t, ColumnDimension> &columnDimensions() const noexcept {
        return primaryTable().columnDimensions();
    }
    const std::vector<CellRange> &merges() const noexcept { return primaryTable().merges(); }
    Cell cell(std::int64_t row, std::int64_t column) const {
        return primaryTable().cell(row, column);
    }
    std::optional<Cell> storedCell(std::int64_t row, std::int64_t column) const;
    Cell cellAtAddress(std::string_view a1) const { return primaryTable().cellAtAddress(a1); }
    std::optional<Cell> storedCellAtAddress(std::string_view a1) const;
    std::optional<CellValue> value(std::int64_t row, std::int64_t column) const {
        return primaryTable().value(row, column);
    }
    std::optional<CellValue> valueAtAddress(std::string_view a1) const {
        return primaryTable().valueAtAddress(a1);
    }
    const CellStyle &style(std::int64_t row, std::int64_t column) const noexcept {
        return primaryTable().style(row, column);
    }
    const CellStyle &styleAtAddress(std::string_view a1) const {
        return primaryTable().styleAtAddress(a1);
    }
    std::optional<CellRange> mergedRange(std::int64_t row, std::int64_t column) const {
        return primaryTable().mergedRange(row, column);
    }
    bool isMerged(std::int64_t row, std::int64_t column) const {
        return primaryTable().isMerged(row, column);
    }
    bool isMergedAtAddress(std::string_view a1) const {
        return primaryTable().isMergedAtAddress(a1);
    }
    const RowDimension &rowDimension(std::int64_t row) const {
        return primaryTable().rowDimension(row);
    }
    const ColumnDimension &columnDimension(std::int64_t column) const {
        return primaryTable().columnDimension(column);
    }
    const ColumnDimension &columnDimensionForLetters(std::string_view letters) const {
        return primaryTable().columnDimensionForLetters(letters);
    }
    std::vector<std::string> outlinedColumnRanges() const {
        return primaryTable().outlinedColumnRanges();
    }
    ValueGrid valuesByRows(const std::optional<CellRange> &range = std::nullopt) const {
        return primaryTable().rowsOfValues(range);
    }
    ValueGrid valuesByRowsFromText(std::string_view rangeText) const {
        return primaryTable().rowsOfValuesInRangeText(rangeText);
    }
    ValueGrid valuesByColumns(const std::optional<CellRange> &range = std::nullopt) const {
        return primaryTable().columnsOfValues(range);
    }
    ValueGrid valuesByColumnsFromText(std::string_view rangeText) const {
        return primaryTable().columnsOfValuesInRangeText(rangeText);
    }
    std::vector<std::vector<Cell>> cellsByRows(const CellRange &range) const {
        return primaryTable().cellGrid(range);
    }
    RangeView rangeView(const CellRange &range) const;
    /// None when the text does not parse.
    [[nodiscard]] std::optional<RangeView> rangeViewFromText(std::string_view rangeText) const;
    std::vector<std::optional<CellValue>> columnValues(std::string_view letters) const {
        return primaryTable().columnValues(letters);
    }
    std::vector<std::optional<CellValue>> rowValues(std::int64_t row) const {
        return primaryTable().rowValues(row);
    }
    std::int64_t nextAppendRow() const noexcept { return primaryTable().nextAppendRow(); }
    /// Every legacy note, by row, then column.
    std::vector<std::pair<CellRef, CellNote>> notes() const;
    /// Every threaded comment, by row, then column.
    std::vector<std::pair<CellRef, CommentThread>> commentThreads() const;

    // ---- Writes to the primary table ----

    void setCell(Cell cell, std::int64_t row, std::int64_t column) {
        primaryTableForWriting().setCell(std::move(cell), row, column);
    }
    [[nodiscard]] bool setCellAtAddress(Cell cell, std::string_view a1) {
        return primaryTableForWriting().setCellAtAddress(std::move(cell), a1);
    }
    void setValue(std::optional<CellValue> value, std::int64_t row, std::int64_t column) {
        primaryTableForWriting().setValue(std::move(value), row, column);
    }
    [[nodiscard]] bool setValueAtAddress(std::optional<CellValue> value, std::string_view a1) {
        return primaryTableForWriting().setValueAtAddress(std::move(value), a1);
    }
    void removeCell(std::int64_t row, std::int64_t column) {
        primaryTableForWriting().storeCell(std::nullopt, row, column);
    }
    [[nodiscard]] bool removeCellAtAddress(std::string_view a1) {
        return primaryTableForWriting().removeCellAtAddress(a1);
    }
    void setStyle(std::int64_t row, std::int64_t column, const StyleEdit &edit) {
        primaryTableForWriting().setStyle(row, column, edit);
    }
    void updateStyles(const CellRange &range, const StyleEdit &edit) {
        primaryTableForWriting().updateStyles(range, edit);
    }
    [[nodiscard]] bool updateStylesFromText(std::string_view rangeText, const StyleEdit &edit) {
        return primaryTableForWriting().updateStylesInRangeText(rangeText, edit);
    }
    /// Replaces every stored cell; the used range is found again from them on the next read.
    void setCells(const std::map<CellRef, Cell> &cells) {
        primaryTableForWriting().setCells(cells);
    }
    /// Changes a copy of the stored cells and writes it back as `setCells` does.
    template <typename F>
    void modifyCells(F &&change) {
        std::map<CellRef, Cell> all = cells();
        std::forward<F>(change)(all);
        setCells(all);
    }
    void setRowDimensions(std::map<std::int64_t, RowDimension> dimensions) {
        primaryTableForWriting().setRowDimensions(std::move(dimensions));
    }
    void setColumnDimensions(std::map<std::int64_t, ColumnDimension> dimensions) {
        primaryTableForWriting().setColumnDimensions(std::move(dimensions));
    }
    void setMerges(std::vector<CellRange> ranges) {
        primaryTableForWriting().setMerges(std::move(ranges));
    }
    void setNextAppendRow(std::int64_t row) { primaryTableForWriting().setNextAppendRow(row); }
    void appendRow(const std::vector<std::optional<CellValue>> &values) {
        primaryTableForWriting().appendRow(values);
    }
    void appendRowByColumn(const std::map<std::int64_t, std::optional<CellValue>> &values) {
        primaryTableForWriting().appendRowByColumn(values);
    }
    void appendRowByLetters(const std::map<std::string, std::optional<CellValue>> &values) {
        primaryTableForWriting().appendRowByLetters(values);
    }
    /// Row and column shifts rewrite this sheet's own formulas under its current name.
    void insertRows(std::int64_t index, std::int64_t count) {
        primaryTableForWriting().insertRows(index, count, name);
    }
    void insertColumns(std::int64_t index, std::int64_t count) {
        primaryTableForWriting().insertColumns(index, count, name);
    }
    void deleteRows(std::int64_t index, std::int64_t count) {
        primaryTableForWriting().deleteRows(index, count, name);
    }
    void deleteColumns(std::int64_t index, std::int64_t count) {
        primaryTableForWriting().deleteColumns(index, count, name);
    }
    std::optional<CellRange> moveCells(const CellRange &range, std::int64_t rowOffset,
                                       std::int64_t columnOffset) {
        return primaryTableForWriting().moveCells(range, rowOffset, columnOffset);
    }
    std::optional<CellRange> moveCellsFromText(std::string_view rangeText, std::int64_t rowOffset,
                                               std::int64_t columnOffset) {
        return primaryTableForWriting().moveCellsFromText(rangeText, rowOffset, columnOffset);
    }
    /// Appends the range (without its sheet) to the merges, then clears the covered cells. No
    /// duplicate or overlap test: merging one range twice lists it twice.
    void merge(const CellRange &range) { primaryTableForWriting().appendMerge(range); }
    [[nodiscard]] bool mergeFromText(std::string_view rangeText) {
        return primaryTableForWriting().appendMergeFromText(rangeText);
    }
    bool unmerge(const CellRange &range) { return primaryTableForWriting().unmerge(range); }
    [[nodiscard]] bool unmergeFromText(std::string_view rangeText) {
        return primaryTableForWriting().unmergeFromText(rangeText);
    }
    /// The dimension updates never leave a default entry in the maps.
    void updateRowDimension(std::int64_t row, const std::function<void(RowDimension &)> &edit) {
        primaryTableForWriting().updateRowDimension(row, edit);
    }
    void updateColumnDimension(std::int64_t column,
                               const std::function<void(ColumnDimension &)> &edit) {
        primaryTableForWriting().updateColumnDimension(column, edit);
    }
    [[nodiscard]] bool
    updateColumnDimensionForLetters(std::string_view letters,
                                    const std::function<void(ColumnDimension &)> &edit) {
        return primaryTableForWriting().updateColumnDimensionForLetters(letters, edit);
    }
    void setColumnWidth(std::optional<double> width, std::int64_t column) {
        primaryTableForWriting().setColumnWidth(width, column);
    }
    [[nodiscard]] bool setColumnWidthForLetters(std::optional<double> width,
                                                std::string_view letters) {
        return primaryTableForWriting().setColumnWidthForLetters(width, letters);
    }
    void setRowHeight(std::optional<double> height, std::int64_t row) {
        primaryTableForWriting().setRowHeight(height, row);
    }
    void setRowOutline(std::int64_t first, std::int64_t last, std::int64_t level, bool hidden) {
        primaryTableForWriting().setRowOutline(first, last, level, hidden);
    }
    void setColumnOutline(std::int64_t first, std::int64_t last, std::int64_t level, bool hidden) {
        primaryTableForWriting().setColumnOutline(first, last, level, hidden);
    }
    /// False when either letters do not parse; a last column before the first changes nothing.
    [[nodiscard]] bool setColumnOutlineForLetters(std::string_view first, std::string_view last,
                                                  std::int64_t level, bool hidden) {
        return primaryTableForWriting().setColumnOutlineForLetters(first, last, level, hidden);
    }

    // ---- Column auto-fit ----

    /// Widens the column to fit its widest stored value (estimated by `TextWidth`), plus room
    /// for a filter button when the autofilter spans the column, capped at `maximumWidth`.
    /// Never narrows a column; nothing changes for a column without values. Visits the
    /// column's stored cells only.
    void autoFitColumn(std::int64_t column, double maximumWidth);
    /// False, with nothing changed, when the letters do not parse.
    [[nodiscard]] bool autoFitColumnFromLetters(std::string_view letters, double maximumWidth);
    /// `autoFitColumn` for every column of the used range, in one pass over the stored cells.
    void autoFitColumns(double maximumWidth);

    // ---- Print titles and print area as defined-name text ----

    /// 'Name'!$1:$3,'Name'!$A:$B (rows first); none when neither is set. The name is always
    /// quoted, with "'" doubled.
    std::optional<std::string> printTitlesText() const;
    /// Reads whole-row and whole-column areas into the title fields (a later area of one kind
    /// replaces an earlier one); other areas are ignored. Areas split at commas outside quoted
    /// sheet names; sheet names are not compared with this sheet's.
    void setPrintTitlesText(std::optional<std::string_view> text);
    template <typename F>
    void modifyPrintTitlesText(F &&change) {
        std::optional<std::string> text = printTitlesText();
        std::forward<F>(change)(text);
        setPrintTitlesText(text ? std::optional<std::string_view>(*text) : std::nullopt);
    }
    /// One absolute range per area ('Name'!$A$1:$D$20,'Name'!$B$2); none when empty.
    std::optional<std::string> printAreaText() const;
    /// Keeps the areas that are complete ranges (whole rows and columns are dropped), without
    /// their sheet.
    void setPrintAreaText(std::optional<std::string_view> text);
    template <typename F>
    void modifyPrintAreaText(F &&change) {
        std::optional<std::string> text = printAreaText();
        std::forward<F>(change)(text);
        setPrintAreaText(text ? std::optional<std::string_view>(*text) : std::nullopt);
    }

    // ---- Features ----

    /// Adds a structured table over the range, named after `tableName` made valid and, when a
    /// table of that name exists (ignoring case), numbered from 2 on; its column names come from
    /// the primary table's cells in the range's first row. Returns the name it got; none, with
    /// nothing added, for a range that starts before row or column 1, whose last column is
    /// before its first, or that reaches past the last column.
    std::optional<std::string> addStructuredTable(std::string_view tableName,
                                                  const CellRange &range,
                                                  std::optional<TableStyleInfo> styleInfo);
    /// As `addStructuredTable`; none when the range text does not parse.
    [[nodiscard]] std::optional<std::string>
    addStructuredTableFromText(std::string_view tableName, std::string_view rangeText,
                               std::optional<TableStyleInfo> styleInfo);
    /// The first structured table whose range holds the cell.
    std::optional<StructuredTable> structuredTableContaining(std::int64_t row,
                                                             std::int64_t column) const;
    /// Builds a pivot table from the source's header values and the chosen fields and appends
    /// it; false, with nothing added, when it cannot be built or does not validate (the
    /// validation sentence is dropped).
    bool addPivotTable(const std::string &pivotName, const CellRange &sourceRange,
                       const std::string &sourceSheet,
                       const std::vector<std::optional<CellValue>> &headers, std::int64_t targetRow,
                       std::int64_t targetColumn, const std::vector<std::string> &rowFieldNames,
                       const std::vector<std::string> &columnFieldNames,
                       const std::vector<std::string> &pageFieldNames,
                       const std::vector<PivotTable::DataFieldSpec> &dataFieldSpecs);

    /// Gives a text rule its formula for the first cell of the ranges, numbers a rule of
    /// priority 1 after every rule of the sheet, and adds it to the block with the same ranges
    /// (as a set) or to a new block.
    void addConditionalFormatting(ConditionalFormattingRule rule, const MultiCellRange &ranges);
    /// False, with nothing added, when the blank-separated ranges do not parse.
    [[nodiscard]] bool addConditionalFormattingFromText(ConditionalFormattingRule rule,
                                                        std::string_view rangesText);
    /// The rules of every block covering the cell, lowest priority first (stable).
    std::vector<ConditionalFormattingRule> conditionalFormattingRules(std::int64_t row,
                                                                      std::int64_t column) const;

    /// Appends the picture anchored at the cell. `resizeCellToFit` first sets the column width
    /// to (pixelWidth - 5) / 7 (0 when not positive) and the row height to pixelHeight * 0.75,
    /// then places the picture to fit the cell.
    void addImage(const SheetImage &image, std::int64_t row, std::int64_t column,
                  const ImagePlacement &placement);
    [[nodiscard]] bool addImageAtAddress(const SheetImage &image, std::string_view a1,
                                         const ImagePlacement &placement);
    /// Appends the picture spanning the range (kept as given, sheet included).
    void addImageSpanning(const SheetImage &image, const CellRange &range);
    [[nodiscard]] bool addImageSpanningText(const SheetImage &image, std::string_view rangeText);

    /// Appends a new group of one sparkline; existing groups are not searched.
    void addSparkline(SparklineGroup::Kind kind, std::string dataRange, CellRef location);
    /// False, with nothing added, when the location is not a cell address.
    [[nodiscard]] bool addSparklineAtAddress(SparklineGroup::Kind kind, std::string dataRange,
                                             std::string_view location);

    /// Appends a copy of the shape spanning the range, without its drawing anchor.
    void addShape(Shape shape, const CellRange &range);
    [[nodiscard]] bool addShapeFromText(Shape shape, std::string_view rangeText);
    /// Appends a text box holding the text and font, spanning the range.
    void addTextBox(std::string text, const CellRange &range, std::optional<Font> font);
    [[nodiscard]] bool addTextBoxFromText(std::string text, std::string_view rangeText,
                                          std::optional<Font> font);
    /// Appends a copy of the chart anchored at the range, without its drawing anchor.
    void addChart(Chart chart, const CellRange &range);
    [[nodiscard]] bool addChartFromText(Chart chart, std::string_view rangeText);

    /// One warning when rebuilding the drawing from the editable objects would approximate
    /// it: a picture or shape whose drawing anchor cannot be kept exactly, a chart whose
    /// drawing anchor is anything but a plain two-cell anchor, or a drawing description with
    /// unmodelled properties. None otherwise.
    std::optional<ConversionWarning> drawingSimplificationWarning() const;

    /// Compares every stored field in declaration order; shared lists compare by identity first.
    friend bool operator==(const Sheet &, const Sheet &) = default;

private:
    std::optional<CellRef> m_freezePanes;
};

} // namespace zedaridev
