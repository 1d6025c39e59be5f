#pragma once

#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tavelle {

// Selecting cells and sheets, the two modes, and editing a cell in place: the draft, formula
// pointing and the pending edit the draft leaves in the file.

/// Selects a cell, or extends the selection to it; drops any picture selection.
void select(EditorState &state, zedaridev::CellRef cell, bool extend);
/// Shows another visible sheet, keeping where each sheet was left.
void selectSheet(EditorState &state, std::int64_t index, const zedaridev::Workbook &workbook);

/// Shows the first visible sheet, or sheet 0 when none is.
void chooseInitialSheet(EditorState &state, const zedaridev::Workbook &workbook);
/// Drops the view-only sizes and turns editing mode on.
void enterEditMode(EditorState &state);
/// Commits the draft and returns to viewing mode, unless the commit left the cell editing.
void leaveEditMode(EditorState &state, const WorkbookBinding &file);
/// Starts editing the focused cell (a spill result's origin instead), from the cell's text or
/// from `initialText`, which replaces the content. Only in editing mode.
void beginEditing(EditorState &state, const zedaridev::Workbook &workbook,
                  const std::optional<std::string> &initialText = std::nullopt);
/// Writes the draft into the cell it was started in, or into the whole selection it was
/// started over, whatever is selected now; an unchanged draft ends editing without an edit.
/// A refused edit leaves the cell editing. Every command that moves the selection or the
/// shown sheet while a cell is edited calls this first and stops while editing goes on.
void commitDraft(EditorState &state, const WorkbookBinding &file);
/// Formula pointing, for a click (or with `extend`, a Shift-click or drag) on a cell of the
/// shown sheet while a formula is typed: writes the cell's reference at the draft's
/// insertion point, or widens the reference pointed last on this sheet into a range up to
/// the cell, keeping the "$" markers of a reference it replaces and naming the shown sheet
/// when it is not the edited cell's. False when the click is no pointing and selects.
bool insertReference(EditorState &state, std::int64_t row, std::int64_t column, bool extend,
                     const zedaridev::Workbook &workbook);
/// Shows a visible grid sheet for pointing while a formula takes a reference at its caret,
/// and asks the cell editor to keep its caret. False when the sheet cannot be pointed at.
bool pointToSheet(EditorState &state, std::int64_t index, const zedaridev::Workbook &workbook);
/// Whether the edited cell, if any, is on the shown sheet.
bool editIsOnCurrentSheet(const EditorState &state);
/// Replaces `length` UTF-16 units at `location` of the draft, both clamped to the draft and
/// moved out of a surrogate pair, and asks the editor to put the caret after the new text.
void replaceDraftText(EditorState &state, std::int64_t location, std::int64_t length,
                      const std::string &replacement);
/// Mirrors the draft into the file's pending edit, writing the file only when it changes.
void syncPendingEdit(EditorState &state, const WorkbookBinding &file);
/// Shows a sheet while a cell is edited, keeping each sheet's scroll position: the edit
/// sheet's in `editedViewport`, another sheet's in `sheetPositions`.
void showSheetWhileEditing(EditorState &state, std::int64_t index);
/// The flag sets of a sheet under flag focus, each none when empty or without flag focus.
std::pair<std::optional<FlagSet>, std::optional<FlagSet>>
focusedFlagSets(const EditorState &state, const std::string &sheetName);

} // namespace tavelle
