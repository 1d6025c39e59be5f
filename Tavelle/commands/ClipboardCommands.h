#pragma once

#include "ExcelEngine/document/ExcelDocument.h"
#include "Tavelle/commands/GridTransfer.h"
#include "Tavelle/commands/Pasteboard.h"
#include "Tavelle/commands/TabSeparatedText.h"
#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/panels/FormatChanges.h"
#include "Tavelle/panels/FormatInspectorState.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/SelectionSets.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavelle {

class WorkbookViewState;

/// The window's copy and paste of cells, the completion of a pending Move, and the edit bodies
/// that the editor state's undoable edit runs for pastes, Clear Values and style changes.
/// Everything runs on the main thread; refusals are shown through `EditHistory::error` and
/// leave the document as it was.
namespace ClipboardCommands {

/// The flag sets of a sheet as the clipboard operations take them: present only under flag
/// focus and when not empty.
struct FocusedFlags {
    std::optional<FlagSet> rows;
    std::optional<FlagSet> columns;
    const FlagSet *rowSet() const { return rows ? &*rows : nullptr; }
    const FlagSet *columnSet() const { return columns ? &*columns : nullptr; }
};
FocusedFlags focusedFlags(const DisplayState &display, const std::string &sheetName);

/// Copy: forgets a pending move, builds the record of the selection and writes it, then its
/// tab-separated text, to the clipboard. False, with the error shown and the clipboard
/// untouched, when the record cannot be made; false too when the clipboard refused a write.
bool copySelection(EditorState &state, const WorkbookBinding &file, Pasteboard &pasteboard);

/// Paste outside a focused text view: completes a pending move while the clipboard is
/// unchanged and `valuesOnly` is not asked, else pastes the clipboard's record, or its plain
/// text, at the selection. Nothing outside editing mode.
void paste(EditorState &state, const WorkbookBinding &file, Pasteboard &pasteboard, bool valuesOnly,
           bool insert);

/// Moves the pending block to the selection (with `insert`, inserts the moved rows or columns
/// before the selected one), or refuses with the move's sentence. On success the clipboard is
/// cleared when nothing was copied since the Move, and the moved block becomes the selection.
void completeMove(EditorState &state, const WorkbookBinding &file, Pasteboard &pasteboard,
                  const PendingMove &move, bool insert);

/// The edit body of the record's paste: `GridTransfer::paste`, its range stored in `pasted`.
void pasteTransfer(excelengine::ExcelDocument &document, const GridTransfer &record,
                   std::int64_t sheetIndex, std::int64_t targetRow, std::int64_t targetColumn,
                   const FlagSet *flaggedRows, const FlagSet *flaggedColumns, bool valuesOnly,
                   bool insert, std::optional<GridTransfer::Axis> selectionAxis,
                   std::optional<zedaridev::CellRange> &pasted);

/// The edit body of a plain-text paste: row i of `rows` goes to `targets.rows[i]`, cell j to
/// `targets.columns[j]`; a short row leaves the cells right of it alone. With `valuesOnly`
/// the texts are written literally by `pasteTextValues`, else read as typed input.
void pasteTextGrid(excelengine::ExcelDocument &document, const TextGrid &rows,
                   const PasteTargets &targets, bool valuesOnly, std::int64_t sheetIndex);

/// The edit body of Clear Values: the empty text into every cell, in one batch.
void applyCellTexts(excelengine::ExcelDocument &document, std::int64_t sheetIndex,
                    const std::vector<zedaridev::CellRef> &cells);

/// The edit body of a quick format control: the selection's blocks cell by cell without an
/// axis; whole rows or columns with one, which flag focus refuses (`clipboardAxisMismatch`).
void applyQuickStyle(excelengine::ExcelDocument &document,
                     std::optional<GridTransfer::Axis> selectionAxis, std::int64_t sheetIndex,
                     const zedaridev::CellRange &selection, bool flagFocus,
                     const FocusedFlags &flags, const StyleChange &change);

/// The edit body of the format inspector: the Normal style's font for the workbook scope,
/// else each block of the selection (the flagged blocks under flag focus) at the scope. The
/// text and page scopes do not come here and change nothing.
void applyInspectorStyle(excelengine::ExcelDocument &document, InspectorScope scope,
                         std::int64_t sheetIndex, const zedaridev::CellRange &selection,
                         bool flagFocus, const FocusedFlags &flags, const StyleChange &change);

/// A style change of the format inspector, or of a key, outside the edited text: in editing
/// mode, commits the draft (stopping if it stays), refuses more than 100,000 cells at the
/// cells scope, then runs `applyInspectorStyle` on the selection as one undoable edit.
void applyStyle(WorkbookViewState &view, InspectorScope scope, const StyleChange &change);

/// Format… on a row or column header: the inspector at the rows or columns scope, shown.
void formatFromHeader(WorkbookViewState &view, bool isColumn);

} // namespace ClipboardCommands

} // namespace tavelle
