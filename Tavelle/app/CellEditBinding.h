#pragma once

#include "ExcelEngine/evaluation/ShownFormula.h"
#include "Tavelle/app/CellTextInput.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/cells/CellRange.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavelle {

/// How a window's cell editors meet its editor state: the in-cell editor's input and its
/// callbacks, and starting an edit in the cell or in the formula bar. Every function works on
/// the window's record and its `EditorState`; main thread only.
namespace CellEditBinding {

/// The in-cell editor for the focus cell in `style`: bound to the draft and the window's queued
/// keys, showing the edit's runs, rich revision and caret request, reporting to the functions
/// below.
CellTextInput cellInput(WorkbookViewState &view, std::optional<excelmodel::ExcelCellStyle> style);

/// The formula bar's editor: the draft and queued keys without style or runs (revision 0), the
/// same caret request, commit and cancel.
CellTextInput formulaBarInput(WorkbookViewState &view);

/// Commits the draft; when the edit closed, moves the focus one row down (`step` 0) or `step`
/// columns across and gives the grid the keys. A refused commit keeps the editor open.
void commitAndMove(WorkbookViewState &view, std::int64_t step);

/// Ends the edit without applying the draft and gives the grid the keys.
void cancelEditing(WorkbookViewState &view);

/// Apply Edit: commits without moving, then gives the grid the keys even when refused.
void applyEdit(WorkbookViewState &view);

/// Stores the editor's selection (only when it differs, so nothing is notified otherwise).
void setTextSelection(WorkbookViewState &view, TextRange range);

/// Stores the editor's runs; a focus cell holding rich text then counts as changed (except in a
/// replacement edit), and the draft goes into the document's pending edit.
void updateInputRuns(WorkbookViewState &view, std::vector<zedaridev::TextRun> runs);

/// Starts editing the focus cell in the formula bar (`inBar`) or in the cell, from the cell's
/// text, after scrolling it into view and dropping queued keys. Nothing in viewing mode.
void beginEditing(WorkbookViewState &view, bool inBar);

/// Whose formula the bar shows; the focus cell can be edited on its own only for `cell`.
using FormulaOwner = excelengine::FormulaOwner;

/// What the formula bar shows while its editor is closed.
struct FormulaDisplay {
    std::string text;
    /// Whether the focus cell stores a value; the text is secondary when not.
    bool hasValue = false;
    /// Whether `text` is the placeholder.
    bool isPlaceholder = false;
    /// Whose formula `text` is, when the focus cell cannot be edited on its own; the text is
    /// then secondary too.
    FormulaOwner owner = FormulaOwner::cell;
    /// The owner's range (an array formula's), or the cell that holds the formula.
    zedaridev::CellRange ownerRange;
};

/// The draft while editing; else the formula the focus cell's value comes from
/// (`excelengine::shownFormula`: "{=" and the formula as typed and "}" in every cell of a
/// file's array formula, the anchor's formula as typed in the other cells a dynamic array's
/// result covers, the cell's own formula as typed); else the focus cell's stored value as a
/// person edits it (no number format), else the placeholder "Enter a value or formula" in
/// editing mode and nothing in viewing mode. The placeholder is the untranslated key. The grid,
/// the status bar and the bar thus agree: the value shown comes from the formula shown.
FormulaDisplay formulaDisplay(WorkbookViewState &view);

} // namespace CellEditBinding

} // namespace tavelle
