#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace tavelle {

/// The row and column insertions and deletions the menus, the window's Cut and the structure
/// edit pass around. Stored as its case number.
enum class GridStructureCommand : std::uint8_t {
    /// "Insert Rows Above": as many blank rows as are selected, at the first selected row.
    insertRows,
    /// "Insert Rows Below": after the last selected row.
    insertRowsBelow,
    /// "Insert Columns Before": at the first selected column.
    insertColumns,
    /// "Insert Columns After": after the last selected column.
    insertColumnsAfter,
    /// "Delete Rows": the selected rows.
    deleteRows,
    /// "Delete Columns": the selected columns.
    deleteColumns,
};

/// The title of the menu item that issues `command`, "Insert Rows Above" to "Delete Columns".
constexpr std::string_view menuTitle(GridStructureCommand command) noexcept {
    switch (command) {
    case GridStructureCommand::insertRows:
        return "Insert Rows Above";
    case GridStructureCommand::insertRowsBelow:
        return "Insert Rows Below";
    case GridStructureCommand::insertColumns:
        return "Insert Columns Before";
    case GridStructureCommand::insertColumnsAfter:
        return "Insert Columns After";
    case GridStructureCommand::deleteRows:
        return "Delete Rows";
    case GridStructureCommand::deleteColumns:
        return "Delete Columns";
    }
    return {};
}

/// What a workbook window offers the menus: its commands, bound to the window, and flags taken
/// when the record was built. The window builds a new record whenever a field it reads changes,
/// so the flags are current whenever the menus are drawn. No command returns an error: refusals
/// reach the user through the window's error alert.
struct EditorActions {
    /// A focused text field's own undo and redo; otherwise the document's.
    std::function<void()> undo;
    std::function<void()> redo;
    /// A focused text field's copy; nothing while a cell is edited; otherwise the selection.
    std::function<void()> copy;
    /// A focused text field's cut; otherwise whole rows or columns are copied, then deleted, and
    /// any other selection copied, then cleared.
    std::function<void()> cut;
    /// Move Cells: copies the selection and records a pending move the next paste completes.
    std::function<void()> move;
    /// Whole rows or columns wait to be moved.
    bool hasPendingAxisMove = false;
    /// Paste with the modifier keys held now: values only with Alt, insert with Shift.
    std::function<void()> paste;
    std::function<void(bool valuesOnly, bool insert)> pasteSpecial;
    std::function<void()> selectAll;
    std::function<void()> find;
    std::function<void()> goTo;
    std::function<void()> palette;
    std::function<void()> help;
    /// Commits the draft of in-cell editing; false when the cell is still being edited, and the
    /// save must then not go ahead.
    std::function<bool()> prepareSave;
    bool isEditMode = false;
    /// Moves the focused row (`column` false) or column by `delta`, -1 or +1, as one edit.
    std::function<void(bool column, std::int64_t delta)> moveAxis;
    /// A cell is being edited, or editing mode is on and the stack is not empty.
    bool canUndo = false;
    bool canRedo = false;
    std::function<void(GridStructureCommand)> structure;
    /// Editing mode is on, no cell is being edited and flag focus is off.
    bool canChangeStructure = false;
    /// Commits the draft, then inserts cells at the selection, shifting down or right.
    std::function<void(bool down)> insertCells;
    /// Opens the picture import panel (PNG, JPEG, GIF, SVG).
    std::function<void()> insertImage;
    /// Opens the Insert Shape dialog.
    std::function<void()> insertShape;
    /// Open the sheet list, the data map, the function guide, the row editor, the temporary
    /// filter panel and Workbook Details.
    std::function<void()> allSheets;
    std::function<void()> dataMap;
    std::function<void()> functions;
    std::function<void()> editRow;
    std::function<void()> filter;
    std::function<void()> details;
    /// Shows the format inspector.
    std::function<void()> showFormatInspector;
};

/// The key under which the window in front publishes its `EditorActions` to the menus.
struct EditorActionsKey {
    using Value = EditorActions;
};

} // namespace tavelle
