/*
 * Puts together the content of the shortcut help: sections in a fixed order, each with a title,
 * rows for commands and free notes. Row titles and key texts come from the command functions, so
 * they follow the commands themselves, while the section titles, the order and the notes are
 * written out here. The cut and move setting goes into each key lookup, so after it changes the
 * sections have to be built again.
 */
#include "Tavelle/commands/ShortcutHelpRows.h"

namespace tavelle {

std::vector<ShortcutSection> shortcutHelpSections(bool swapsCutAndMove) {
    // The state affects only the title; the keys depend on the command and the setting. One
    // command can therefore fill two rows with different titles and the same keys.
    const auto row = [swapsCutAndMove](CommandId id, const CommandSnapshot &state = {}) {
        return ShortcutRow{
            std::string(commandTitle(id, state)), commandKeyText(id, swapsCutAndMove), {id}};
    };
    // Titles, keys and IDs keep the same order, so the first key text belongs to the first title.
    const auto pair = [swapsCutAndMove](CommandId first, CommandId second) {
        return ShortcutRow{std::string(commandTitle(first)) + " / "
                               + std::string(commandTitle(second)),
                           commandKeyText(first, swapsCutAndMove) + " / "
                               + commandKeyText(second, swapsCutAndMove),
                           {first, second}};
    };
    // The same keys insert copied rows and, once a move waits, the moved ones.
    const CommandSnapshot pendingMove{.pendingAxisMove = true};
    using C = CommandId;
    // Each section lists its title, its rows and its notes, and either list may be empty.
    // Neighbouring string literals without a comma between them form one note, so the space before
    // a closing quote keeps the words apart, and a comma starts the next note.
    return {
        {"Navigation",
         {row(C::moveFocus), row(C::extendSelection), row(C::jumpToDataEdge), row(C::goToCell),
          row(C::find), row(C::rowStartEnd), row(C::sheetStartEnd), row(C::pageUpDown),
          row(C::previousNextSheet), row(C::selectRow), row(C::selectColumn)},
         {}},
        {"Editing",
         {row(C::editCell),
          row(C::nextCell),
          row(C::newLineInCell),
          row(C::cancelEdit),
          row(C::copy),
          row(C::cut),
          row(C::paste),
          row(C::moveCells),
          row(C::pasteValuesOnly),
          row(C::insertCopiedRowsOrColumns),
          row(C::insertCopiedRowsOrColumns, pendingMove),
          row(C::insertCopiedValuesOnly),
          row(C::selectAll),
          row(C::fillDown),
          row(C::bold),
          row(C::italic),
          row(C::underline),
          pair(C::undo, C::redo),
          row(C::save),
          row(C::commandPalette)},
         {}},
        {"Rows and Columns",
         {row(C::insertRowsAbove), row(C::insertRowsBelow), row(C::insertColumnsBefore),
          row(C::insertColumnsAfter), row(C::moveRowUp), row(C::moveRowDown),
          row(C::moveColumnLeft), row(C::moveColumnRight), row(C::deleteRows),
          row(C::deleteColumns)},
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
