/*
 * Builds the grid's command menu as a list of plain entries from a state captured beforehand.
 * GridMenuState::of copies the command snapshot, the focus cell and its two flags out of the view;
 * gridActionsMenu then reads that copy alone to choose titles, images and availability, and
 * touches the host only when an item is chosen. Command items take their title and rules from the
 * command table, while the flag items call the window's commands directly. Submenus are built from
 * finished items, because their own enabled state is derived from them.
 */
#include "Tavelle/commands/GridActionsMenu.h"

#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/WindowCommands.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <algorithm>
#include <utility>

namespace tavelle {

namespace {

GridMenuItem menuItem(std::string title, std::string image, std::function<void()> action,
                      bool shown = true) {
    GridMenuItem entry;
    entry.title = std::move(title);
    entry.image = std::move(image);
    entry.action = std::move(action);
    entry.shown = shown;
    return entry;
}

/// A submenu opens while one of its items can be chosen, so the commands' own rules decide it:
/// Rows, Columns, Insert and Grouping are off as a whole under flag focus.
GridMenuItem submenu(std::string title, std::string image, std::vector<GridMenuItem> items,
                     bool shown) {
    GridMenuItem entry;
    entry.title = std::move(title);
    entry.image = std::move(image);
    // Must run before the items are moved into the entry below; on the moved-from vector no item
    // would be found and the submenu would stay disabled. An item counts by its enabled state
    // alone, whether or not it is shown.
    entry.enabled = std::any_of(items.begin(), items.end(),
                                [](const GridMenuItem &item) { return item.enabled; });
    entry.submenu = std::move(items);
    entry.shown = shown;
    return entry;
}

// The title stays empty, which is what makes isSeparator() true.
GridMenuItem separator(bool shown) {
    GridMenuItem entry;
    entry.shown = shown;
    return entry;
}

// Title and image name what choosing the item will do, not the present state: a flagged row gives
// "Unflag Row" with "flag.slash".
GridMenuItem flagItem(const char *flagTitle, const char *unflagTitle, bool flagged,
                      std::function<void()> toggle) {
    GridMenuItem entry = menuItem(flagged ? unflagTitle : flagTitle,
                                  flagged ? "flag.slash" : "flag.fill", std::move(toggle));
    entry.flag = true;
    return entry;
}

} // namespace

GridMenuItem axisFlagItem(bool columns, bool flagged, std::function<void()> toggle) {
    return columns ? flagItem("Flag Column", "Unflag Column", flagged, std::move(toggle))
                   : flagItem("Flag Row", "Unflag Row", flagged, std::move(toggle));
}

GridMenuItem sheetFlagItem(bool flagged, std::function<void()> toggle) {
    return flagItem("Flag Sheet", "Unflag Sheet", flagged, std::move(toggle));
}

GridMenuState GridMenuState::of(const WorkbookViewState &view) {
    const EditorState &state = view.state();
    GridMenuState menu;
    menu.snapshot = CommandSnapshot::of(state);
    menu.focus = state.sheetSelection().focus().peek();
    const std::string sheet = view.sheet().name;
    // A sheet without an entry in the map has no flags, so both results are then false.
    const auto flagged = [&](const ByName<FlagSet> &sets, std::int64_t index) {
        const auto found = sets.find(sheet);
        return found != sets.end() && found->second.contains(index);
    };
    menu.rowFlagged = flagged(state.display().rowFlags().peek(), menu.focus.row);
    menu.columnFlagged = flagged(state.display().columnFlags().peek(), menu.focus.column);
    return menu;
}

std::vector<GridMenuItem> gridActionsMenu(const GridMenuState &state, CommandHost &host) {
    const CommandSnapshot &snapshot = state.snapshot;
    // Gates the submenus and the separator above them; the single command items follow their own
    // availability instead.
    const bool editing = snapshot.window && snapshot.editMode;
    const auto entry = [&](CommandId id, bool withImage = true) {
        const Command &row = command(id);
        const CommandAvailability availability =
            commandAvailability(id, snapshot, CommandPlace::gridMenu);
        // The action keeps the host by reference and the id by value, so the command runs against
        // the host's state at the time of choosing, not against this snapshot.
        GridMenuItem item = menuItem(
            std::string(commandTitle(id, snapshot)),
            withImage ? std::string(row.image) : std::string(),
            [&host, id] { runCommand(id, host); }, availability.shown);
        item.enabled = availability.enabled;
        item.role = row.destructive ? GridMenuItem::Role::destructive : GridMenuItem::Role::normal;
        item.command = id;
        return item;
    };
    const auto titles = [&](std::initializer_list<CommandId> ids) {
        std::vector<GridMenuItem> items;
        for (const CommandId id : ids)
            items.push_back(entry(id, /*withImage=*/false));
        return items;
    };
    // The index is copied when the menu is built, so the item toggles the row or column it was
    // built for even if the focus has moved since. The window's commands are looked up only on
    // choosing; when there are none, nothing happens.
    const auto toggleFlag = [&host](std::int64_t index, bool columns) {
        return [&host, index, columns] {
            if (WindowCommands *commands = host.commands())
                commands->toggleAxisFlag(index, columns);
        };
    };
    using C = CommandId;

    // The separator before the submenus is shown only with them. Outside editing mode all six
    // submenus are hidden, and a visible separator there would stand directly beside the one that
    // follows them.
    return {
        axisFlagItem(/*columns=*/false, state.rowFlagged, toggleFlag(state.focus.row, false)),
        axisFlagItem(/*columns=*/true, state.columnFlagged, toggleFlag(state.focus.column, true)),
        separator(true),

        entry(C::copy),
        entry(C::cut),
        entry(C::moveCells),
        entry(C::paste),
        submenu(
            "Paste Special", "clipboard",
            titles({C::pasteValuesOnly, C::insertCopiedRowsOrColumns, C::insertCopiedValuesOnly}),
            editing),
        entry(C::clearValues),
        separator(editing),

        submenu("Rows", "rectangle.split.1x2",
                {entry(C::insertRowsAbove), entry(C::insertRowsBelow), entry(C::moveRowUp),
                 entry(C::moveRowDown), entry(C::deleteRows)},
                editing),
        submenu("Columns", "rectangle.split.2x1",
                {entry(C::insertColumnsBefore), entry(C::insertColumnsAfter),
                 entry(C::moveColumnLeft), entry(C::moveColumnRight), entry(C::deleteColumns)},
                editing),
        submenu("Insert", "plus.square",
                {entry(C::insertCellsDown), entry(C::insertCellsRight), entry(C::insertShape),
                 entry(C::insertImage)},
                editing),
        submenu("Grouping", "rectangle.3.group",
                titles({C::groupRows, C::groupColumns, C::ungroupRows, C::ungroupColumns}),
                editing),
        submenu("Fill", "arrow.down.to.line", titles({C::fillDown, C::fillRight}), editing),
        submenu("Auto-fit", "arrow.left.and.right",
                titles({C::autofitColumnWidth, C::autofitRowHeight}), editing),
        separator(true),

        entry(C::selectDataRegion),
        entry(C::extendSelection),
    };
}

} // namespace tavelle
