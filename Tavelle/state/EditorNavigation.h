#pragma once

#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstdint>
#include <string_view>

namespace tavelle {

// Moving the focus and the selection over the shown sheet and to other sheets: header
// clicks, Select Data Region, Home and End, Go to Cell and the arrow keys.

/// Selects whole columns (or rows) from a header click, extending from where the last header
/// selection began when `extend` continues one of the same kind.
void selectHeader(EditorState &state, std::int64_t index, bool columns, bool extend);
/// Selects the structured table around the focus, else the block of values touching it.
void selectDataRegion(EditorState &state, const zedaridev::Workbook &workbook);
/// Home and End: to the first or last used (or flagged) column, and row with `wholeSheet`.
void moveFocusWithinFlags(EditorState &state, bool toEnd, bool wholeSheet, bool extend,
                          const zedaridev::Workbook &workbook);
/// The most cells Select Data Region visits.
inline constexpr std::int64_t dataRegionLimit = 100000;

/// Selects the cell or range a text names, on the sheet it names or the shown one. Throws
/// `EditorError` for an address outside the grid, `SheetError` for an unknown sheet name and
/// `ExcelError` for a hidden sheet or one without a cell grid; nothing changes then.
void goToCell(EditorState &state, std::string_view text, const zedaridev::Workbook &workbook);

/// Moves the focus by one step past hidden lines and out of merges, or to the edge of a run
/// of values; under flag focus only onto flagged lines.
void moveFocus(EditorState &state, std::int64_t rowDelta, std::int64_t columnDelta, bool extend,
               bool toDataEdge, const zedaridev::Workbook &workbook);

} // namespace tavelle
