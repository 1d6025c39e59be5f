#pragma once

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "Tavelle/state/SelectionSets.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavelle {

/// What the grid copies, cuts and moves: a block of cells as a small workbook in XLSX bytes
/// (the cells, and the values they showed), with the text each cell showed, the source rows
/// and columns, the whole-row or whole-column axis of the selection and the positions of copied
/// dynamic-array spill cells. It is what two windows, or two running copies of the program,
/// exchange through the clipboard.
///
/// A record read from the clipboard may come from any program, so `fromJSON` refuses anything
/// that does not hold together (see there) and `paste` opens the workbook with tight limits.
/// A plain value; main thread only where a document or session is involved.
struct GridTransfer {
    /// Whether a copied or moved block is whole rows or whole columns.
    enum class Axis {
        rows,
        columns,
    };
    /// The record's JSON text of an axis: "rows" or "columns".
    static std::string_view toString(Axis axis) noexcept;
    [[nodiscard]] static std::optional<Axis> axisFromString(std::string_view text) noexcept;
    /// The axis of a selection: `rows` for a range over all 16,384 columns but not all rows,
    /// `columns` for one over all 1,048,576 rows but not all columns; none for no range, the
    /// whole sheet and every other range.
    [[nodiscard]] static std::optional<Axis>
    axisOf(const std::optional<zedaridev::CellRange> &range);

    /// The most cells one copy or paste carries.
    static constexpr std::int64_t cellLimit = 100'000;

    /// The XLSX bytes of the clipboard workbook: the copied cells on its first sheet,
    /// "Clipboard", and what each of them showed, as constants at the same positions, on its
    /// second, "Clipboard values".
    std::vector<std::uint8_t> workbookData;
    /// One row per copied row, one text per copied column: what the source cell showed.
    std::vector<std::vector<std::string>> displayed;
    /// The 1-based source rows, ascending; entry i belongs to clipboard row i + 1.
    std::vector<std::int64_t> sourceRows;
    /// The 1-based source columns, ascending; entry j belongs to clipboard column j + 1.
    std::vector<std::int64_t> sourceColumns;
    std::optional<Axis> axis;
    /// Positions i × m + j (m copied columns) of copied cells covered by a spill whose anchor
    /// was copied too; always written by this program, possibly absent in a record read back.
    std::optional<std::vector<std::int64_t>> spillChildren;

    friend bool operator==(const GridTransfer &, const GridTransfer &) = default;

    /// The record as one compact JSON object with the keys "workbookData" (standard Base64),
    /// "displayed", "sourceRows", "sourceColumns" and, when they have a value, "axis" and
    /// "spillChildren".
    std::string jsonData() const;
    /// Reads a record written by `jsonData`, ignoring unknown keys. Throws `EditorError`
    /// `clipboardMalformed` for anything else: text that is no JSON object, a missing or
    /// mistyped required key, an unknown axis, Base64 that is not strict or longer than 64 MiB,
    /// rows outside 1...1,048,576 or columns outside 1...16,384 or either list not strictly
    /// ascending or not exact integers, spill positions outside 0...n × m − 1.
    static GridTransfer fromJSON(std::string_view json);

    /// Copies `range` of the sheet at `sheetIndex`: a whole-line selection (`axis`) is first
    /// clipped to the used and spilled area, then restricted to the flagged rows and columns
    /// when sets are given. Throws `EditorError` `selectionTooLarge` for more than 100,000
    /// cells or none; errors of the save pass through. `session` must be the workbook's.
    static GridTransfer fromSelection(const zedaridev::Workbook &workbook, std::int64_t sheetIndex,
                                      zedaridev::CellRange range, std::optional<Axis> axis,
                                      const FlagSet *flaggedRows, const FlagSet *flaggedColumns,
                                      excelengine::FormulaEvaluator::Session &session);

    /// Writes the record into the sheet at `sheetIndex` of `document` with its top-left cell at
    /// (`targetRow`, `targetColumn`), or onto the first flagged rows and columns from there:
    /// styles once per rectangle of equal style, values as the cell editor reads typed text
    /// (formulas with their relative references moved by the distance pasted), sizes when whole
    /// lines go onto whole lines of the same axis. `valuesOnly` writes what each cell showed as
    /// a value (a number with every digit, a date as its serial number, a Boolean, an error, a
    /// text; a record without the workbook's sheet of values, its displayed texts as literal
    /// text) and keeps the target's formatting; `insert` first inserts as many blank
    /// rows or columns. Returns the pasted range. Throws `EditorError` `clipboardMalformed` for
    /// a record whose counts do not fit, `clipboardAxisMismatch` for an insert without matching
    /// axes or with flags, and passes through the flag fit's and the document's refusals; the
    /// caller works on a copy, which a failure leaves half-written.
    zedaridev::CellRange paste(excelengine::ExcelDocument &document, std::int64_t sheetIndex,
                               std::int64_t targetRow, std::int64_t targetColumn,
                               const FlagSet *flaggedRows, const FlagSet *flaggedColumns,
                               bool valuesOnly, bool insert, std::optional<Axis> targetAxis) const;
};

/// Writes each text literally (an apostrophe before every non-empty text, an empty text clears
/// the cell) in one batch, then gives back its former style (its own, else its row's, column's
/// or the Normal style) to every cell whose style the write changed. The document's refusals
/// pass through.
void pasteTextValues(excelengine::ExcelDocument &document, std::int64_t sheetIndex,
                     const std::vector<excelengine::ExcelDocument::CellEntry> &texts);

} // namespace tavelle
