#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zedaridev {
class Sheet;
}

/// The computed parts of the row editor, the panel that edits one row of a sheet as a column of
/// text fields: which columns it lists, which page of them it shows, how each is titled, and the
/// changes "Save Row" sends. Pure functions of the sheet and the panel's inputs and state.
namespace tavelle::RowEditorFields {

/// An inclusive range of column numbers.
struct ColumnSpan {
    std::int64_t first = 1;
    std::int64_t last = 1;
    friend bool operator==(const ColumnSpan &, const ColumnSpan &) = default;
};

/// The columns of the first structured table holding `row` and the selection's first column;
/// otherwise the used range's columns widened to the selection's (columns 1 to the selection's
/// last on an empty sheet). The used range's rows play no part.
ColumnSpan span(const zedaridev::Sheet &sheet, std::int64_t row,
                const zedaridev::CellRange &selection);

/// The columns of the span, or only the focused (flagged) ones inside it, ascending.
std::vector<std::int64_t> listedColumns(ColumnSpan span,
                                        const std::set<std::int64_t> *focusedColumns);

/// The listed columns of page `page` (0-based), at most `pageSize` of them; none past the end.
std::vector<std::int64_t> pageColumns(const std::vector<std::int64_t> &listed, std::int64_t page,
                                      std::int64_t pageSize);

/// Whether there is a page after `page`.
bool hasNextPage(std::size_t listedCount, std::int64_t page, std::int64_t pageSize);

/// The page holding the first listed column at or after `firstSelectedColumn`; 0 when none is.
std::int64_t firstPage(const std::vector<std::int64_t> &listed, std::int64_t firstSelectedColumn,
                       std::int64_t pageSize);

/// The page's first and last column numbers with an en dash, as in 21–40; 1 for a missing one.
std::string pageRangeText(const std::vector<std::int64_t> &page);

/// The header cell's text when a header row other than `row` holds a non-empty value that is no
/// formula; otherwise "Column" and the column's letters (Column AB).
std::string title(const zedaridev::Sheet &sheet, std::int64_t row, std::int64_t column);

/// The display text of the stored value, "=" and the formula for a formula; empty for no value.
std::string storedText(const zedaridev::Sheet &sheet, std::int64_t row, std::int64_t column);

/// Drafted text of a column by column number.
using Drafts = std::map<std::int64_t, std::string>;

/// What a field shows: its draft when it has one, otherwise the stored text.
std::string fieldText(const zedaridev::Sheet &sheet, std::int64_t row, std::int64_t column,
                      const Drafts &drafts);

/// One cell and the input text written to it.
using Change = std::pair<zedaridev::CellRef, std::string>;

/// Every drafted column whose text differs from its stored text, in ascending column order; a
/// cleared field gives the empty text, which removes the cell's value.
std::vector<Change> changes(const zedaridev::Sheet &sheet, std::int64_t row, const Drafts &drafts);

/// The cell of the first change, in batch order, whose formula is refused with `refusal` (the
/// sentence of a refused Save Row) when it is read on its own; none when no formula gives that
/// refusal, so the refusal is about something else. A cell formatted as text reads "=..." as
/// text and is passed over.
std::optional<zedaridev::CellRef> refusedFormulaCell(const zedaridev::Sheet &sheet,
                                                     const std::vector<Change> &changes,
                                                     std::string_view refusal);

/// The sentence of a Save Row refused for the formula of one field: names the field by its
/// title, then gives the refusal, itself a sentence of the message table.
std::string formulaRefusal(std::string_view field, std::string_view refusal);

} // namespace tavelle::RowEditorFields
