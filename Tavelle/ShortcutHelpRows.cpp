/*
 * Builds the content of the keyboard shortcut help as plain values: sections made of rows and
 * notes. Rows for menu commands get their keys from menuShortcuts on each call, so they follow the
 * key map and the preference that exchanges Cut and Move Cells; rows for the grid's own keys are
 * written out by hand. shortcutHelpSections lays out the sections and uses menuShortcutText for
 * the keys of each command. Nothing is kept between calls, so a changed preference shows only once
 * the sections are built again.
 */
#include "Tavelle/ShortcutHelpRows.h"

namespace tavelle {

// Joins the bindings in the order menuShortcuts gives them. One binding yields just its own text,
// two yield "first / second", and a command without bindings yields an empty string.
std::string menuShortcutText(MenuCommand command, bool swapsCutAndMove) {
    std::string text;
    for (const KeyShortcut &shortcut : menuShortcuts(command, swapsCutAndMove)) {
        // The separator waits until something has been written, so the first binding gets none in
        // front of it.
        if (!text.empty())
            text += " / ";
        text += shortcut.text();
    }
    return text;
}

std::vector<ShortcutSection> shortcutHelpSections(bool swapsCutAndMove) {
    // Keeps the command beside its text. The rows for inserting copied and moved rows carry the
    // same command, so a command does not identify a single row.
    const auto menu = [swapsCutAndMove](const char *action, MenuCommand command) {
        return ShortcutRow{action, menuShortcutText(command, swapsCutAndMove), command};
    };
    // The grid's own keys (WorkbookView and the cell editor), which no menu command carries.
    const auto grid = [](const char *action, const char *keys) {
        // These keys are fixed text that the preference does not touch, so a change to the grid's
        // key handling has to be repeated here by hand.
        return ShortcutRow{action, keys, std::nullopt};
    };
    // Headers, actions and notes are stored as bare pointers, which works because string literals
    // live as long as the program; text built at run time would dangle. "Undo / Redo" joins the
    // keys of two commands in one row and so names neither.
    return {
        {"Navigation",
         {
             grid("Move", "Left / Up / Down / Right"),
             grid("Extend Selection", "Shift+Arrow"),
             grid("Jump to Data Edge", "Ctrl+Arrow"),
             menu("Go to Cell", MenuCommand::goToCell),
             menu("Find", MenuCommand::find),
             grid("Row Start / End", "Home / End"),
             grid("Sheet Start / End", "Ctrl+Home / Ctrl+End"),
             grid("Page Up / Down", "PgUp / PgDown"),
             grid("Previous / Next Sheet", "Alt+PgUp / Alt+PgDown"),
             grid("Select Row", "Shift+Space"),
             grid("Select Column", "Ctrl+Space"),
         },
         {}},
        {"Editing",
         {
             grid("Edit Cell", "F2"),
             grid("Next Cell", "Tab / Shift+Tab"),
             grid("New Line in Cell", "Alt+Return"),
             grid("Cancel Edit", "Esc"),
             menu("Copy", MenuCommand::copy),
             menu("Cut", MenuCommand::cut),
             menu("Paste", MenuCommand::paste),
             menu("Move Cells", MenuCommand::moveCells),
             menu("Paste Values Only", MenuCommand::pasteValuesOnly),
             menu("Insert Copied Rows or Columns", MenuCommand::insertCopiedRowsOrColumns),
             // Inserting moved rows is the same command once a move is pending.
             menu("Insert Moved Rows or Columns", MenuCommand::insertCopiedRowsOrColumns),
             menu("Insert Copied Values Only", MenuCommand::insertCopiedValuesOnly),
             menu("Select All", MenuCommand::selectAll),
             ShortcutRow{"Undo / Redo",
                         menuShortcutText(MenuCommand::undo, swapsCutAndMove) + " / "
                             + menuShortcutText(MenuCommand::redo, swapsCutAndMove),
                         std::nullopt},
             menu("Save", MenuCommand::save),
             menu("Command Palette", MenuCommand::commandPalette),
         },
         {}},
        {"Rows and Columns",
         {
             menu("Insert Rows Above", MenuCommand::insertRowsAbove),
             menu("Insert Rows Below", MenuCommand::insertRowsBelow),
             menu("Insert Columns Before", MenuCommand::insertColumnsBefore),
             menu("Insert Columns After", MenuCommand::insertColumnsAfter),
             menu("Move Row Up", MenuCommand::moveRowUp),
             menu("Move Row Down", MenuCommand::moveRowDown),
             menu("Move Column Left", MenuCommand::moveColumnLeft),
             menu("Move Column Right", MenuCommand::moveColumnRight),
             menu("Delete Rows", MenuCommand::deleteRows),
             menu("Delete Columns", MenuCommand::deleteColumns),
         },
         {
             "Drag a column header’s right edge or a row header’s bottom edge to resize. "
             "Double-click an edge to fit its contents.",
             "Double-click a cell or start typing to edit in place. Click the formula bar to "
             "edit there.",
         }},
        {"Workbook Preservation",
         {},
         {
             "XLSX and XLSM keep charts, macros, and unsupported parts when safe edits are saved. "
             "Macros are never executed.",
             "Edits that cannot preserve a workbook safely are refused with a reason. Unsupported "
             "formulas keep their last Excel result.",
         }},
    };
}

} // namespace tavelle
