#pragma once

#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavelle {

// Flag focus, temporary filters and the view-only sizes: how the shown sheet differs from the
// document's.

/// Flags or unflags a row (a column with `columns`) of the named sheet, keeps the focus on
/// the flags and raises `displayRevision`.
void toggleAxisFlags(EditorState &state, const std::string &sheetName, std::int64_t index,
                     bool columns);
/// Flags or unflags a sheet by name and raises `displayRevision`.
void toggleSheetFlag(EditorState &state, const std::string &sheetName);
/// Show Only Flagged on or off for the shown sheet: keeps the focus on its flags, scrolls
/// to the top left and, turning on with `workbook` while the shown sheet is not flagged,
/// shows the first visible flagged sheet.
void toggleFlagFocus(EditorState &state, const std::string &sheetName,
                     const zedaridev::Workbook *workbook);
/// A column width (characters) or row height (points) for the view only, in viewing mode;
/// editing mode changes sizes through the document instead, so nothing happens then.
void setViewingSize(EditorState &state, const std::string &sheetName, std::int64_t index,
                    bool columns, double size);
/// The text a cell shows: its calculated value under its number format. The sheet is found
/// in the workbook by name, else the shown one is used.
std::string displayedText(EditorState &state, zedaridev::CellRef cell,
                          const zedaridev::Sheet &sheet, const zedaridev::Workbook &workbook);
/// Recomputes every temporary filter over the current document: the rows of its block
/// below the header whose text in some filtered column is not kept, and its shown sheet
/// with exactly those rows of the block hidden. Raises `displayRevision` when any filter
/// exists. A filter whose sheet name is gone is left as it is.
void applyTemporaryFilter(EditorState &state, const zedaridev::Workbook &workbook);
/// Under flag focus, moves the focus onto the sheet's flagged row and column (the first
/// flagged one when the focused one is not), collapsing the selection to that cell.
void keepFocusOnFlags(EditorState &state, const std::string &sheetName);
/// The sheet as shown: its temporary filter's computed sheet when there is one, and in
/// viewing mode with the view-only sizes of its name, which also show hidden lines. Records
/// the fields it reads.
zedaridev::Sheet displaySheet(const EditorState &state, const zedaridev::Sheet &sheet);
/// `displaySheet` without a copy when nothing view-only applies: the sheet itself or its
/// filter's sheet, else `copy`, which then holds the shown sheet.
const zedaridev::Sheet &shownSheet(const EditorState &state, const zedaridev::Sheet &sheet,
                                   std::optional<zedaridev::Sheet> &copy);

} // namespace tavelle
