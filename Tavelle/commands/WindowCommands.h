#pragma once

#include "ExcelEngine/document/ExcelDocument.h"
#include "Tavelle/commands/FillCells.h"
#include "Tavelle/commands/GridStructureCommand.h"
#include "Tavelle/commands/Pasteboard.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tavelle {

/// The commands a workbook window runs for its menus, the grid's context menu and its keys:
/// clipboard and structure commands, Select All, Clear Values, Fill, flags, outline grouping and
/// selection commands, each over the window's `WorkbookViewState`. Refusals go to the editor
/// state's `error`, which the window shows in its alert; a refused command changes nothing else.
///
/// What the platform owns is reached through `Platform`: a focused text field, which takes the
/// text commands before the grid does, the keys held now, and the clipboard. Main thread only;
/// the view state must outlive the commands.
class WindowCommands {
public:
    /// The standard text commands a focused text field receives.
    enum class TextCommand { cut, paste, pasteAsPlainText, selectAll };

    /// The modifier keys held at the moment a command is chosen.
    struct HeldKeys {
        bool shift = false;
        /// Alt asks a paste for values only, as Shift asks it to insert.
        bool alt = false;
    };

    struct Platform {
        /// Sends the command to a text field with keyboard focus in the window; false when no
        /// text field has it.
        std::function<bool(TextCommand)> textCommand;
        /// The keys held now, read from the platform rather than from an event.
        std::function<HeldKeys()> heldKeys;
        /// The clipboard the grid's copy, cut, move and paste use; without one they do
        /// nothing.
        Pasteboard *pasteboard = nullptr;
    };

    WindowCommands(WorkbookViewState &view, Platform platform);

    // ---- Clipboard ----

    /// A focused text field cuts its text. Otherwise, in editing mode and with no cell being
    /// edited, whole rows or columns are copied and then deleted (refused under flag focus),
    /// and any other selection is copied and then cleared.
    void cut();
    /// Move Cells: commits the draft, copies the selection and records the pending move that the
    /// next full paste completes; whole rows or columns span the whole sheet. Refused under flag
    /// focus with "Leave flag focus before moving cells.".
    void moveCells();
    /// A focused text field pastes (as plain text with `valuesOnly`). Otherwise, in editing
    /// mode, a full paste completes a pending move whose clipboard was not written since; any
    /// other paste drops the pending move and pastes the clipboard.
    void pasteSpecial(bool valuesOnly, bool insert);
    /// Paste with Alt held as values only and Shift held as insert.
    void paste();
    /// The selection to the clipboard; nothing while a cell is being edited.
    void copy();
    /// A focused text field selects its text; otherwise the selection runs from A1 to the last
    /// used row and column, spilled results included (A1 alone on an empty sheet). Works in
    /// viewing mode too.
    void selectAll();

    // ---- Panels, saving and dialogs ----

    /// Commits the draft; false while the cell is still being edited, and the save must then
    /// not go ahead.
    bool prepareSave();
    void presentImageImporter();
    void presentShapePicker();

    // ---- Structure ----

    /// Moves the focus cell's row (`columns` false) or column by `delta`, -1 or +1, then gives
    /// the grid the keys.
    void moveAxis(bool columns, std::int64_t delta);
    /// Inserts or deletes rows or columns at the selection, then gives the grid the keys.
    void changeStructure(GridStructureCommand command);
    /// Commits the draft, then inserts cells at the selection, shifting down or right.
    void insertCells(bool down);

    // ---- Cells and selection ----

    /// In editing mode, empties every selected cell (within the flags under flag focus) in one
    /// edit; more than 100,000 cells are refused with "Select up to 100,000 cells for this
    /// operation.".
    void clearValues();
    /// Fill Down or Fill Right over the selection (within the flags under flag focus), from its
    /// first (flagged) row or column; the same limit as Clear Values.
    void fillSelection(FillDirection direction);
    /// Flags or unflags a row (a column with `columns`) of the shown sheet.
    void toggleAxisFlag(std::int64_t index, bool columns);
    void toggleSheetFlag(const std::string &sheetName);
    /// Selects the populated region around the focus.
    void selectDataRegion();
    /// Extends the selection to the cell one row below and one column right of the focus,
    /// stopping at the sheet's last row and column.
    void extendSelection();
    /// Selects a whole row or column, extending while Shift is held, then gives the grid the
    /// keys.
    void selectWholeAxis(std::int64_t index, bool columns);
    /// One outline edit of the rows (columns) `first` to `last`, or with `useSelection` of the
    /// selection's rows (columns), on the shown sheet.
    void toggleAxisGroup(excelengine::ExcelDocument::OutlineAction action, bool columns,
                         std::int64_t first, std::int64_t last, bool useSelection);

private:
    bool sendToText(TextCommand command) const;
    /// The grid's Copy; false when nothing was written.
    bool copySelection();
    /// Commits the draft; false while the cell is still being edited.
    bool commit();
    /// The selection within the flags under flag focus: its cell count, or a refusal in
    /// `error` above 100,000 cells. None when refused.
    std::optional<std::vector<zedaridev::CellRef>> selectedCellsWithinLimit();
    std::string shownSheetName() const;

    WorkbookViewState &m_view;
    EditorState &m_state;
    Platform m_platform;
};

} // namespace tavelle
