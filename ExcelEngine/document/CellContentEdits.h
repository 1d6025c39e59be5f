#pragma once

#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/styles/CellStyle.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

/// The pieces of `ExcelDocument::editCells`: what typed text means, which cells may take it,
/// and how one edited `c` element of a worksheet part is rewritten.
namespace excelengine {

class ExcelDocument;

/// The most UTF-16 units a cell's text may hold.
inline constexpr std::size_t longestCellText = 32'767;

/// The cells of one edit and their new values (none clears the cell), in cell order, each cell
/// once. A sorted list rather than a tree: an edit is made once, then walked in cell order, and
/// a tree of a pasted block's cells costs a node each.
class CellEditList {
public:
    using value_type = std::pair<zedaridev::CellRef, std::optional<zedaridev::CellValue>>;
    using const_iterator = std::vector<value_type>::const_iterator;

    CellEditList() = default;
    /// `entries` must be in cell order with each cell once.
    explicit CellEditList(std::vector<value_type> entries);

    const_iterator begin() const noexcept { return m_entries.begin(); }
    const_iterator end() const noexcept { return m_entries.end(); }
    std::size_t size() const noexcept { return m_entries.size(); }
    /// The entry of the cell, or `end()`; a binary search.
    const_iterator find(const zedaridev::CellRef &cell) const;
    bool contains(const zedaridev::CellRef &cell) const { return find(cell) != end(); }

private:
    std::vector<value_type> m_entries;
};

/// What entered text means, first rule that applies: text with a control character (below
/// U+0020 other than tab, line feed and carriage return, or U+FFFE / U+FFFF, which XML cannot
/// hold), ill-formed UTF-8 or more than 32,767 UTF-16 units is refused (`invalidInput` "Cell
/// text contains invalid characters or exceeds Excel's 32,767-character limit."); empty text
/// clears the cell; a leading apostrophe makes the rest text; with `treatAsText` the whole text
/// is text; "=..." is a formula (refused with `invalidInput` "Enter one equals sign and a
/// formula of at most 8,192 characters." for "==..." or more than 8,192 units; one that lacks
/// only the ")" of brackets open at its end is read with them closed; otherwise the parser's
/// `SheetError` passes through); TRUE and FALSE in any case are Booleans; ISO 8601 dates and
/// date-times are dates; plain decimal numbers are integers when they fit 64 bits, decimal
/// numbers otherwise; anything else, error codes included, is text as typed.
std::optional<zedaridev::CellValue> classifyCellInput(std::string_view text, bool treatAsText);

/// Refuses an edit of the cell when its sheet is protected and its starting style is locked
/// (`protectedSheet` "A1 is locked on a protected sheet."), when it lies in a merged range other
/// than at its top-left cell (`unsafeEdit` "Edit the top-left cell A1 of the merged range."), or,
/// unless it is a dynamic-array cell, when an array formula of the sheet covers it (`unsafeEdit`
/// "A1 belongs to an array formula; edit the complete array in Excel."). The sheet must exist.
void checkCellEditable(std::int64_t sheetIndex, std::int64_t row, std::int64_t column,
                       const zedaridev::CellStyle &startingStyle, bool isDynamicArrayCell,
                       const ExcelDocument &document);

/// The decoded "si" of the cell's first `f` when that `f` is shared ("t" exactly "shared") and
/// the cell's "r" names a cell of the edit; otherwise none.
std::optional<std::string> editedSharedFormulaIndex(const XMLPiece &cell,
                                                    const CellEditList &edits);

/// What `writeCellContent` reads besides the element.
struct CellContentState {
    const CellEditList &edits;
    const std::unordered_set<zedaridev::CellRef> &dynamicArrayCells;
    /// The cell format index written as "s", by cell.
    const std::unordered_map<zedaridev::CellRef, std::int64_t> &styleIndexes;
    /// Of the workbook, for date serial numbers.
    const zedaridev::DateEpoch &epoch;
    /// The values the evaluator gives the entered formulas it calculates, by cell, written as
    /// their cached values; none for no such values.
    const std::unordered_map<zedaridev::CellRef, zedaridev::CellValue> *formulaValues = nullptr;
    /// The entry of `edits` the last cell written was found at: cells written in cell order,
    /// as a row's are, are each found one step after it instead of by a search of the list.
    mutable std::optional<CellEditList::const_iterator> lastFound = std::nullopt;
};

/// Rewrites the `c` element of an edited cell: the old `f`, `v` and `is` children and "t" go,
/// "s" is set from the index map, and the new value is written before the remaining children
/// (inline string with "xml:space", "b" Booleans, plain decimal numbers, dates as serial numbers,
/// formulas with the stored prefixes of newer functions and, where `formulaValues` holds one,
/// their value as a cached `v`: "str" text, "b" Booleans, "e" errors, numbers). Refuses cells
/// with rich-value metadata ("cm" other than a dynamic-array anchor's, "vm"), legacy array and
/// data-table formulas, and values of kinds that cannot be written.
void writeCellContent(XMLPiece &cell, std::int64_t row, std::int64_t column,
                      const CellContentState &state);

/// The text `writeCellContent` gives a new cell, `<c r="A1"></c>` with the tag's prefix, written
/// whole into `text` (replacing it) with the length of its start tag in `openingSize`: a new
/// cell is then made from its text once instead of being made and rewritten. Fails as
/// `writeCellContent` does for a value that cannot be written; true otherwise.
bool writeNewCellText(std::string &text, std::size_t &openingSize, std::int64_t row,
                      std::int64_t column, std::string_view prefix, const CellContentState &state);

/// True when the entry's new value is a formula or the cell held one in `before`.
bool touchesFormula(const CellEditList::value_type &entry, const ExcelDocument &before,
                    std::size_t sheetIndex);

} // namespace excelengine
