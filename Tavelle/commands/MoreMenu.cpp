/*
 * Builds the More menu as a list of item values and carries out the pane freezing that some of its
 * items ask for. Titles, enabled states and check marks are worked out once, from the state at the
 * time of the call, while the actions keep references to the view or the host and run later, when
 * an item is chosen. Items for commands are filled from the command table through one local
 * helper; the view's own items are put together by hand. A menu that should show a changed state
 * has to be built again.
 */
#include "Tavelle/commands/MoreMenu.h"

#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/WindowCommands.h"
#include "Tavelle/panels/WindowChrome.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"

#include <utility>

namespace tavelle {

namespace {

// Makes an item that acts when chosen. Fields not set here keep their defaults, and callers adjust
// the enabled state, the command or the check mark on the returned value.
GridMenuItem moreEntry(std::string title, std::string image, std::function<void()> action,
                       std::string identifier = {}) {
    GridMenuItem item;
    item.title = std::move(title);
    item.image = std::move(image);
    item.action = std::move(action);
    item.identifier = std::move(identifier);
    return item;
}

// Makes an item that opens further items; it gets a submenu where a plain entry gets an action.
GridMenuItem moreSubmenu(std::string title, std::string image, std::vector<GridMenuItem> items,
                         std::string identifier = {}) {
    GridMenuItem item;
    item.title = std::move(title);
    item.image = std::move(image);
    item.submenu = std::move(items);
    item.identifier = std::move(identifier);
    return item;
}

// An item left entirely at its defaults serves as the separator.
GridMenuItem moreSeparator() {
    return GridMenuItem{};
}

} // namespace

std::vector<GridMenuItem> moreMenu(WorkbookViewState &view, CommandHost &host,
                                   std::vector<GridMenuItem> gridActions) {
    EditorState &state = view.state();
    // One reading of the state supplies the mode, the command titles, their availability and the
    // row and column flags, so these agree with one another within a menu.
    const GridMenuState shown = GridMenuState::of(view);
    const bool edit = shown.snapshot.editMode;
    // This helper captures locals by reference and is used only during the call. The action it
    // stores outlives the call, so it captures the command's ID by value and only the host by
    // reference.
    const auto entry = [&](CommandId id) {
        const Command &row = command(id);
        GridMenuItem item = moreEntry(
            std::string(commandTitle(id, shown.snapshot)), std::string(row.image),
            [&host, id] { runCommand(id, host); }, std::string(row.identifier));
        item.enabled = commandAvailability(id, shown.snapshot, CommandPlace::moreMenu).enabled;
        item.command = id;
        return item;
    };
    // The index is fixed when the menu is built, so the item acts on the row or column whose flag
    // it showed, even if the focus has moved. The window's commands are looked up when the item is
    // chosen, and without them nothing happens.
    const auto toggleFlag = [&host](std::int64_t index, bool columns) {
        return [&host, index, columns] {
            if (WindowCommands *commands = host.commands())
                commands->toggleAxisFlag(index, columns);
        };
    };
    using C = CommandId;

    std::vector<GridMenuItem> items;
    const auto toggleMode = [&view] { toggleEditMode(view); };
    // A document that cannot be edited offers no Edit.
    if (edit || !view.editingRefused()) {
        // While editing, this item is offered even if the view refuses editing, so the mode can
        // still be left.
        items.push_back(edit ? moreEntry("Viewing Mode", "eye", toggleMode, "enter-viewing-mode")
                             : moreEntry("Edit", "pencil", toggleMode, "enter-edit-mode-menu"));
        items.push_back(moreSeparator());
    }

    if (edit) {
        GridMenuItem heading;
        heading.title = "Edit";
        heading.header = true;
        items.push_back(std::move(heading));
        // The caller's grid actions are used in editing mode only; in viewing mode they are
        // dropped.
        items.push_back(moreSubmenu("Edit Rows and Columns", "tablecells.badge.ellipsis",
                                    std::move(gridActions), "grid-actions"));
        items.push_back(entry(C::formatInspector));
        items.push_back(entry(C::editRow));
        items.push_back(entry(C::functions));
        items.push_back(entry(C::redo));
    } else {
        items.push_back(entry(C::copy));
        items.push_back(axisFlagItem(false, shown.rowFlagged, toggleFlag(shown.focus.row, false)));
        items.push_back(
            axisFlagItem(true, shown.columnFlagged, toggleFlag(shown.focus.column, true)));
    }
    items.push_back(moreSeparator());

    items.push_back(moreSubmenu(
        "Navigate", "location",
        {entry(C::find), entry(C::goToCell), entry(C::dataMap), entry(C::commandPalette)}));

    // Row and column name the first ones that keep scrolling, counted from 1. So (2, 1) freezes
    // row 1 and no column, and (1, 2) freezes column 1 and no row.
    const auto freeze = [&view](std::int64_t row, std::int64_t column, bool unfreeze) {
        return [&view, row, column, unfreeze] { freezePanes(view, row, column, unfreeze); };
    };
    // The selection is read when the item is chosen.
    GridMenuItem atSelection = moreEntry("Freeze at Selection", "", [&view] {
        // The top left corner of the selection decides: with C3:D5 selected this passes (3, 3),
        // which freezes rows 1 and 2 and columns A and B.
        const zedaridev::CellRange selection = view.state().sheetSelection().selection();
        freezePanes(view, selection.minRow, selection.minColumn, false);
    });
    GridMenuItem panes =
        moreSubmenu("Freeze Panes", "pin",
                    {std::move(atSelection), moreEntry("Freeze Top Row", "", freeze(2, 1, false)),
                     moreEntry("Freeze First Column", "", freeze(1, 2, false)),
                     moreEntry("Unfreeze Panes", "", freeze(0, 0, true))});
    // Outside editing mode the submenu stays in the list but is marked as not shown.
    panes.shown = edit;

    // The value is captured, so choosing the item sets the opposite of what its check mark showed
    // rather than of the state at that later moment.
    const bool formulasShown = state.panels().showFormulas().peek();
    GridMenuItem formulas = moreEntry("Show Formulas", "", [&state, formulasShown] {
        state.panels().setShowFormulas(!formulasShown);
    });
    formulas.checked = formulasShown;
    std::vector<GridMenuItem> choices;
    for (const auto &[title, value] : {std::pair{"System", WorkbookAppearance::system},
                                       std::pair{"Light", WorkbookAppearance::light},
                                       std::pair{"Dark", WorkbookAppearance::dark}}) {
        GridMenuItem choice =
            moreEntry(title, "", [&view, value] { view.preferences().appearance.set(value); });
        choice.checked = view.preferences().appearance() == value;
        choices.push_back(std::move(choice));
    }
    items.push_back(
        moreSubmenu("View", "eye",
                    {std::move(formulas), std::move(panes),
                     moreEntry("Reset Zoom", "1.magnifyingglass", [&view] { setZoom(view, 1.0); }),
                     moreSubmenu("Appearance", "", std::move(choices))},
                    "view-options"));
    items.push_back(moreSubmenu("Sheets", "tablecells", {entry(C::allSheets)}));
    items.push_back(moreSeparator());

    items.push_back(entry(C::windowSettings));
    items.push_back(entry(C::keyboardShortcuts));
    items.push_back(entry(C::details));
    return items;
}

void freezePanes(WorkbookViewState &view, std::int64_t row, std::int64_t column, bool unfreeze) {
    EditorState &state = view.state();
    commitDraft(state, view.file());
    // A cell still being edited here means the commit did not go through, so the freeze is given
    // up rather than applied beneath the open editor.
    if (state.cellDraft().editing().peek())
        return;
    setFrozenPanes(state, view.file(), state.sheetSelection().sheetIndex().peek(), row, column,
                   unfreeze);
}

} // namespace tavelle
