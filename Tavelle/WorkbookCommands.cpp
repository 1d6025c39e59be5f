/*
 * Turns the front window's record, the Cut and Move Cells preference and the application's
 * standard actions into the contents of the menu bar, and runs a command by its identifier. menus
 * copies the record once into a shared constant snapshot: visibility and enabled state are read
 * from it during the build, while the items' closures hold on to it and call its entries later. A
 * built menu therefore does not follow later changes of the window and has to be built again.
 * choose makes such a build itself, so it obeys the same visibility and enabled rules as the menu
 * bar.
 */
#include "Tavelle/WorkbookCommands.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace tavelle {

namespace {

/// The record every item of one build calls, shared rather than copied per item.
using SharedActions = std::shared_ptr<const EditorActions>;

/// Calls `entry` of the record with `arguments`; nothing without a record or when the window
/// left the entry unbound.
template <typename Entry, typename... Arguments>
std::function<void()> callEntry(const SharedActions &record, Entry EditorActions::*entry,
                                Arguments... arguments) {
    // Without a window the result is still a callable that does nothing. An empty std::function
    // would throw std::bad_function_call when choose runs the item.
    if (!record)
        return [] {};
    // The closure owns a share of the record and copies of the arguments, so it stays usable after
    // the menus and the WorkbookCommands that built it are gone.
    return [record, entry, arguments...] {
        if (const Entry &function = (*record).*entry)
            function(arguments...);
    };
}

/// Save, Save Copy and Close: the window commits its draft first, and a draft it could not
/// apply stops the standard action.
std::function<void()> afterPrepareSave(const SharedActions &record,
                                       const std::function<void()> &standardAction) {
    // Without a window not even the standard action runs, unlike callStandard, which needs no
    // record.
    if (!record)
        return [] {};
    // The order matters: the draft has to be committed before the standard action saves or closes.
    // A window that binds no prepareSave has nothing to veto with, so the action goes ahead; only
    // a false result stops it.
    return [record, standardAction] {
        if (record->prepareSave && !record->prepareSave())
            return;
        if (standardAction)
            standardAction();
    };
}

// For actions that belong to the application and not to a window, such as New or Quit: they take
// no record and work with no window in front. An unbound action does nothing.
std::function<void()> callStandard(const std::function<void()> &standardAction) {
    return [standardAction] {
        if (standardAction)
            standardAction();
    };
}

// Leaving command empty is what makes the item a separator. Its choose stays empty too, so callers
// have to test isSeparator before calling it.
WorkbookMenuItem separator(bool visible) {
    WorkbookMenuItem item;
    item.visible = visible;
    return item;
}

} // namespace

std::vector<WorkbookMenu> WorkbookCommands::menus(const StandardActions &standard) const {
    // One copy serves every closure of this build. Later changes to actions do not reach menus
    // already built.
    const SharedActions record =
        actions ? std::make_shared<const EditorActions>(*actions) : nullptr;
    // Each state below tests this first, so the null record is never dereferenced when there is no
    // window.
    const bool window = record != nullptr;
    const bool editing = window && record->isEditMode;
    const bool structure = window && record->canChangeStructure;
    // Captures by reference, which is fine only because the helper is used within this call; the
    // choose closures it receives hold their own copies. The preference changes the shortcuts
    // alone: a command keeps its title and its action whichever keys it has.
    const auto item = [&](MenuCommand command, std::string title, bool visible, bool enabled,
                          std::function<void()> choose) {
        return WorkbookMenuItem{.command = command,
                                .title = std::move(title),
                                .shortcuts = menuShortcuts(command, swapsCutAndMove),
                                .visible = visible,
                                .enabled = enabled,
                                .choose = std::move(choose)};
    };
    // Editing mode decides whether the item shows, and canChangeStructure whether it can be
    // chosen. In editing mode with structure locked the item is therefore visible but disabled.
    // The title comes from menuTitle, keyed by the same edit that is passed to the record.
    const auto structureItem = [&](MenuCommand command, GridStructureCommand edit) {
        return item(command, std::string(menuTitle(edit)), editing, structure,
                    callEntry(record, &EditorActions::structure, edit));
    };
    // column picks the axis and delta the direction: Move Row Up calls moveAxis(false, -1), Move
    // Column Right calls moveAxis(true, 1).
    const auto moveItem = [&](MenuCommand command, std::string title, bool column,
                              std::int64_t delta) {
        return item(command, std::move(title), editing, structure,
                    callEntry(record, &EditorActions::moveAxis, column, delta));
    };
    // Changes only the title of the insert item below; command, keys and call stay the same.
    const bool pendingAxisMove = window && record->hasPendingAxisMove;

    std::vector<WorkbookMenu> menus;
    menus.push_back(
        {"File",
         {
             item(MenuCommand::newDocument, "New", true, true, callStandard(standard.newDocument)),
             item(MenuCommand::openDocument, "Open…", true, true,
                  callStandard(standard.openDocument)),
             separator(true),
             item(MenuCommand::save, "Save", true, window,
                  afterPrepareSave(record, standard.saveDocument)),
             item(MenuCommand::saveCopy, "Save Copy", true, window,
                  afterPrepareSave(record, standard.saveDocumentTo)),
             item(MenuCommand::close, "Close", true, window,
                  afterPrepareSave(record, standard.performClose)),
             separator(true),
             item(MenuCommand::quit, "Quit", true, true, callStandard(standard.quit)),
         }});
    // Cut and the other changing items show in editing mode only, and their separator hides with
    // them so that no stray line is left. The pasteSpecial flags are valuesOnly, then insert:
    // (true, false) pastes values in place, (false, true) inserts the copied cells, and (true,
    // true) inserts values only. Plain Paste has an entry of its own.
    menus.push_back(
        {"Edit",
         {
             item(MenuCommand::undo, "Undo", editing, window && record->canUndo,
                  callEntry(record, &EditorActions::undo)),
             item(MenuCommand::redo, "Redo", editing, window && record->canRedo,
                  callEntry(record, &EditorActions::redo)),
             separator(editing),
             item(MenuCommand::cut, "Cut", editing, window, callEntry(record, &EditorActions::cut)),
             item(MenuCommand::moveCells, "Move Cells", editing, structure,
                  callEntry(record, &EditorActions::move)),
             item(MenuCommand::paste, "Paste", editing, window,
                  callEntry(record, &EditorActions::paste)),
             item(MenuCommand::pasteValuesOnly, "Paste Values Only", editing, window,
                  callEntry(record, &EditorActions::pasteSpecial, /*valuesOnly=*/true,
                            /*insert=*/false)),
             item(MenuCommand::insertCopiedRowsOrColumns,
                  pendingAxisMove ? "Insert Moved Rows or Columns"
                                  : "Insert Copied Rows or Columns",
                  editing, window,
                  callEntry(record, &EditorActions::pasteSpecial, /*valuesOnly=*/false,
                            /*insert=*/true)),
             item(MenuCommand::insertCopiedValuesOnly, "Insert Copied Values Only", editing, window,
                  callEntry(record, &EditorActions::pasteSpecial, /*valuesOnly=*/true,
                            /*insert=*/true)),
             item(MenuCommand::copy, "Copy", true, window, callEntry(record, &EditorActions::copy)),
             item(MenuCommand::selectAll, "Select All", true, window,
                  callEntry(record, &EditorActions::selectAll)),
             separator(true),
             item(MenuCommand::find, "Find", true, true, callEntry(record, &EditorActions::find)),
             item(MenuCommand::goToCell, "Go to Cell", true, true,
                  callEntry(record, &EditorActions::goTo)),
             item(MenuCommand::commandPalette, "Command Palette", true, true,
                  callEntry(record, &EditorActions::palette)),
             separator(true),
             item(MenuCommand::settings, "Settings…", true, true,
                  callStandard(standard.showSettings)),
         }});
    // Every entry here, separators included, depends on editing mode, so outside it the menu is
    // still returned but has nothing visible.
    menus.push_back(
        {"Insert",
         {
             structureItem(MenuCommand::insertRowsAbove, GridStructureCommand::insertRows),
             structureItem(MenuCommand::insertRowsBelow, GridStructureCommand::insertRowsBelow),
             structureItem(MenuCommand::insertColumnsBefore, GridStructureCommand::insertColumns),
             structureItem(MenuCommand::insertColumnsAfter,
                           GridStructureCommand::insertColumnsAfter),
             separator(editing),
             item(MenuCommand::insertCellsDown, "Insert Cells Down", editing, structure,
                  callEntry(record, &EditorActions::insertCells, /*down=*/true)),
             item(MenuCommand::insertCellsRight, "Insert Cells Right", editing, structure,
                  callEntry(record, &EditorActions::insertCells, /*down=*/false)),
             separator(editing),
             item(MenuCommand::insertShape, "Insert Shape", editing, structure,
                  callEntry(record, &EditorActions::insertShape)),
             item(MenuCommand::insertImage, "Insert Image", editing, structure,
                  callEntry(record, &EditorActions::insertImage)),
         }});
    menus.push_back(
        {"Cells",
         {
             moveItem(MenuCommand::moveRowUp, "Move Row Up", /*column=*/false, -1),
             moveItem(MenuCommand::moveRowDown, "Move Row Down", /*column=*/false, +1),
             moveItem(MenuCommand::moveColumnLeft, "Move Column Left", /*column=*/true, -1),
             moveItem(MenuCommand::moveColumnRight, "Move Column Right", /*column=*/true, +1),
             separator(editing),
             structureItem(MenuCommand::deleteRows, GridStructureCommand::deleteRows),
             structureItem(MenuCommand::deleteColumns, GridStructureCommand::deleteColumns),
         }});
    // Needs a window but, apart from Edit This Row, not editing mode.
    menus.push_back({"Tools",
                     {
                         item(MenuCommand::allSheets, "All Sheets", true, window,
                              callEntry(record, &EditorActions::allSheets)),
                         item(MenuCommand::filter, "Filter", true, window,
                              callEntry(record, &EditorActions::filter)),
                         item(MenuCommand::dataMap, "Data Map", true, window,
                              callEntry(record, &EditorActions::dataMap)),
                         item(MenuCommand::functions, "Functions", true, window,
                              callEntry(record, &EditorActions::functions)),
                         item(MenuCommand::editRow, "Edit This Row", editing, window,
                              callEntry(record, &EditorActions::editRow)),
                         item(MenuCommand::formatInspector, "Format Inspector", true, window,
                              callEntry(record, &EditorActions::showFormatInspector)),
                         separator(true),
                         item(MenuCommand::details, "Details", true, window,
                              callEntry(record, &EditorActions::details)),
                     }});
    // Keyboard Shortcuts goes through the window's record, while About is a standard action and
    // needs no window.
    menus.push_back(
        {"Help",
         {
             item(MenuCommand::keyboardShortcuts, "Keyboard Shortcuts", true, true,
                  callEntry(record, &EditorActions::help)),
             separator(true),
             item(MenuCommand::about, "About Ombrel", true, true, callStandard(standard.showAbout)),
         }});
    return menus;
}

// Builds the menus afresh from the current fields, so the check uses the state of this object and
// not that of a menu shown earlier. A command that no menu lists does nothing.
void WorkbookCommands::choose(MenuCommand command, const StandardActions &standard) const {
    for (const WorkbookMenu &menu : menus(standard)) {
        for (const WorkbookMenuItem &item : menu.items) {
            // A separator has no command, and an empty optional differs from every value, so
            // separators are skipped here and their empty choose is never called.
            if (item.command != command)
                continue;
            // Undo outside editing mode, for example, is hidden and does nothing here even when
            // canUndo is true.
            if (item.visible && item.enabled)
                item.choose();
            // Each command appears in one item only, so the search ends at the match whether or
            // not it ran.
            return;
        }
    }
}

} // namespace tavelle
