/*
 * Builds a window's menu of further commands and carries out some of its choices.
 * `moreMenuContext` reads the state of the view once and adds closures for the actions; `moreMenu`
 * turns that context into items without touching the view. Choosing an item runs its closure,
 * which may lead to `openPanel` or `freezePanes`. Titles, checks and enabled states are fixed when
 * the context is made, so a fresh context is needed after a change. The closures refer to the view
 * and its state, which must outlive the menu.
 */
#include "Tavelle/MoreMenu.h"

#include "Tavelle/WindowChrome.h"

#include <utility>

namespace tavelle {

namespace {

using Panel = MoreMenuContext::Panel;

GridMenuItem moreEntry(std::string title, std::string image, std::function<void()> action,
                       std::string identifier = {}) {
    GridMenuItem item;
    item.title = std::move(title);
    item.image = std::move(image);
    item.action = std::move(action);
    item.identifier = std::move(identifier);
    return item;
}

GridMenuItem moreSubmenu(std::string title, std::string image, std::vector<GridMenuItem> items,
                         std::string identifier = {}) {
    GridMenuItem item;
    item.title = std::move(title);
    item.image = std::move(image);
    item.submenu = std::move(items);
    item.identifier = std::move(identifier);
    return item;
}

// An item with nothing set stands for a separator.
GridMenuItem moreSeparator() {
    return GridMenuItem{};
}

// Copies `context.open` into the closure, because the context may be gone when the item is chosen.
// If no function was supplied, the item does nothing.
std::function<void()> openingPanel(const MoreMenuContext &context, Panel panel) {
    return [open = context.open, panel] {
        if (open)
            open(panel);
    };
}

} // namespace

// The context is only read during this call. What the items need later is copied into them, so the
// caller may discard it afterwards.
std::vector<GridMenuItem> moreMenu(const MoreMenuContext &context) {
    const bool edit = context.editMode;
    std::vector<GridMenuItem> items;
    // Both titles run the same toggle; only the current mode decides which one is shown.
    items.push_back(
        edit ? moreEntry("Viewing Mode", "eye", context.toggleEditMode, "enter-viewing-mode")
             : moreEntry("Edit", "pencil", context.toggleEditMode, "enter-edit-mode-menu"));
    items.push_back(moreSeparator());

    // In edit mode the middle section holds the editing commands; otherwise it offers Copy and the
    // two flag toggles instead.
    if (edit) {
        GridMenuItem heading;
        heading.title = "Edit";
        heading.header = true;
        items.push_back(std::move(heading));
        items.push_back(moreSubmenu("Edit Rows and Columns", "tablecells.badge.ellipsis",
                                    context.gridActions, "grid-actions"));
        items.push_back(moreEntry("Format", "paintbrush", openingPanel(context, Panel::inspector)));
        items.push_back(moreEntry("Edit This Row", "rectangle.and.pencil.and.ellipsis",
                                  openingPanel(context, Panel::rowEditor), "edit-row"));
        items.push_back(
            moreEntry("Functions", "function", openingPanel(context, Panel::functions)));
        GridMenuItem redo = moreEntry("Redo", "arrow.uturn.forward", context.redo);
        // The item stays in the menu when there is nothing to redo, but disabled.
        redo.enabled = context.canRedo;
        items.push_back(std::move(redo));
    } else {
        items.push_back(moreEntry("Copy", "doc.on.doc", context.copy));
        // The first argument tells the axis: false for the row, true for the column.
        items.push_back(axisFlagItem(false, context.rowFlagged, context.toggleRowFlag));
        items.push_back(axisFlagItem(true, context.columnFlagged, context.toggleColumnFlag));
    }
    items.push_back(moreSeparator());

    items.push_back(moreSubmenu(
        "Navigate", "location",
        {moreEntry("Find", "magnifyingglass", openingPanel(context, Panel::find)),
         moreEntry("Go to Cell", "arrow.up.left.and.arrow.down.right",
                   openingPanel(context, Panel::goTo)),
         moreEntry("Data Map", "map", openingPanel(context, Panel::dataMap)),
         moreEntry("Command Palette", "command", openingPanel(context, Panel::palette))}));

    // Only the outer lambda refers to `context`, and it is called just within this function. The
    // closure it returns holds its own copy of the function and numbers, so it can run after the
    // context is gone.
    const auto freeze = [&context](std::int64_t row, std::int64_t column, bool unfreeze) {
        return [freezePanes = context.freezePanes, row, column, unfreeze] {
            if (freezePanes)
                freezePanes(row, column, unfreeze);
        };
    };
    GridMenuItem atSelection;
    atSelection.title = "Freeze at Selection";
    // The selection is asked for when the item is chosen, not when the menu is built. A selection
    // of B3:D5 gives row 3 and column 2, which keeps rows 1 and 2 and column A in place.
    atSelection.action = [freezePanes = context.freezePanes, start = context.selectionStart] {
        if (freezePanes && start) {
            const zedaridev::CellRef first = start();
            freezePanes(first.row, first.column, false);
        }
    };
    // The numbers name the first row and column that still scroll: (2, 1) freezes row 1 alone and
    // (1, 2) freezes column A alone. Unfreezing passes zeros together with the flag.
    GridMenuItem panes =
        moreSubmenu("Freeze Panes", "pin",
                    {std::move(atSelection), moreEntry("Freeze Top Row", "", freeze(2, 1, false)),
                     moreEntry("Freeze First Column", "", freeze(1, 2, false)),
                     moreEntry("Unfreeze Panes", "", freeze(0, 0, true))});
    // Outside edit mode the submenu is still in the list but hidden.
    panes.shown = edit;

    // Sets the opposite of the value read when the context was made, rather than toggling the
    // current one, so the result matches the check mark the user saw.
    GridMenuItem formulas =
        moreEntry("Show Formulas", "", [set = context.setShowFormulas, on = context.showFormulas] {
            if (set)
                set(!on);
        });
    formulas.checked = context.showFormulas;
    std::vector<GridMenuItem> choices;
    for (const auto &[title, value] : {std::pair{"System", WorkbookAppearance::system},
                                       std::pair{"Light", WorkbookAppearance::light},
                                       std::pair{"Dark", WorkbookAppearance::dark}}) {
        GridMenuItem choice = moreEntry(title, "", [set = context.setAppearance, value] {
            if (set)
                set(value);
        });
        // The check marks the appearance the context was made with, so at most one choice carries
        // it.
        choice.checked = context.appearance == value;
        choices.push_back(std::move(choice));
    }
    items.push_back(moreSubmenu("View", "eye",
                                {std::move(formulas), std::move(panes),
                                 moreEntry("Reset Zoom", "1.magnifyingglass", context.resetZoom),
                                 moreSubmenu("Appearance", "", std::move(choices))},
                                "view-options"));
    items.push_back(moreSubmenu(
        "Sheets", "tablecells",
        {moreEntry("All Sheets", "square.grid.2x2", openingPanel(context, Panel::sheets))}));
    items.push_back(moreSeparator());

    items.push_back(moreEntry("Settings", "gearshape", openingPanel(context, Panel::settings),
                              "workbook-settings"));
    items.push_back(
        moreEntry("Keyboard Shortcuts", "keyboard", openingPanel(context, Panel::help)));
    items.push_back(moreEntry("Details", "info.circle", openingPanel(context, Panel::details)));
    return items;
}

// Opens one panel. Most are flags of the panel state, while Settings and Details are fields of the
// view itself. The switch has no default, so a new panel needs its own case or choosing it does
// nothing.
void openPanel(WorkbookViewState &view, MoreMenuContext::Panel panel) {
    EditorState &state = view.state();
    PanelState &panels = state.panels();
    // Ends a cell edit and tells whether it is really over. Only the row editor and the data map
    // ask for this; the other panels open without touching the draft.
    const auto committed = [&] {
        state.commitDraft(view.file());
        return !state.cellDraft().editing().peek();
    };
    switch (panel) {
    case Panel::inspector:
        return panels.setShowInspector(true);
    case Panel::rowEditor:
        // The mode is tested first, so outside edit mode the draft is not committed and nothing
        // opens.
        if (state.display().isEditMode().peek() && committed())
            panels.setShowRowEditor(true);
        return;
    case Panel::functions:
        return panels.setShowFunctions(true);
    case Panel::find:
        return panels.setShowFind(true);
    case Panel::goTo:
        return panels.setShowGoTo(true);
    case Panel::dataMap:
        if (committed())
            panels.setShowDataMap(true);
        return;
    case Panel::palette:
        return panels.setShowPalette(true);
    case Panel::sheets:
        return panels.setShowSheets(true);
    case Panel::help:
        return panels.setShowHelp(true);
    case Panel::settings:
        view.showSettings = true;
        return;
    case Panel::details:
        view.showDetails = true;
        return;
    }
}

// Commits the draft first and gives up if the edit stays open, leaving the panes as they were. The
// sheet is the one selected at the time of the call, not when the menu was built.
void freezePanes(WorkbookViewState &view, std::int64_t row, std::int64_t column, bool unfreeze) {
    EditorState &state = view.state();
    state.commitDraft(view.file());
    if (state.cellDraft().editing().peek())
        return;
    state.setFrozenPanes(view.file(), state.sheetSelection().sheetIndex().peek(), row, column,
                         unfreeze);
}

// The passed functions may be empty: the flag toggles check before calling, and `gridActions`,
// `redo` and `copy` are handed on as they come.
MoreMenuContext moreMenuContext(WorkbookViewState &view, std::vector<GridMenuItem> gridActions,
                                std::function<void()> redo, std::function<void()> copy,
                                std::function<void(std::int64_t, bool)> toggleAxisFlag) {
    EditorState &state = view.state();
    MoreMenuContext context;
    context.editMode = state.display().isEditMode().peek();
    context.canRedo = !state.history().redoStack().peek().empty();
    context.showFormulas = state.panels().showFormulas().peek();
    context.appearance = view.appearance();
    // Copied, because the flag states and the flag toggles below must speak of the same cell.
    const zedaridev::CellRef focus = state.sheetSelection().focus().peek();
    const std::string sheet = view.sheet().name;
    // A sheet without an entry has no flagged rows or columns.
    const auto flagged = [&](const auto &flags, std::int64_t index) {
        const auto found = flags.find(sheet);
        return found != flags.end() && found->second.contains(index);
    };
    context.rowFlagged = flagged(state.display().rowFlags().peek(), focus.row);
    context.columnFlagged = flagged(state.display().columnFlags().peek(), focus.column);

    context.toggleEditMode = [&view] { toggleEditMode(view); };
    context.gridActions = std::move(gridActions);
    context.redo = std::move(redo);
    context.copy = std::move(copy);
    // Keeps the row number from when the menu was built, so the toggle acts on the row whose flag
    // the item shows even if the focus has moved. The second argument is false for a row and true
    // for a column.
    context.toggleRowFlag = [toggleAxisFlag, row = focus.row] {
        if (toggleAxisFlag)
            toggleAxisFlag(row, false);
    };
    context.toggleColumnFlag = [toggleAxisFlag, column = focus.column] {
        if (toggleAxisFlag)
            toggleAxisFlag(column, true);
    };
    context.open = [&view](MoreMenuContext::Panel panel) { openPanel(view, panel); };
    // `state` is a reference to the object the view gave out, not a local copy, so the closure
    // stays valid after this function returns.
    context.setShowFormulas = [&state](bool on) { state.panels().setShowFormulas(on); };
    context.freezePanes = [&view](std::int64_t row, std::int64_t column, bool unfreeze) {
        freezePanes(view, row, column, unfreeze);
    };
    // Gives the top left cell of the selection whichever way it was dragged, read afresh at each
    // call.
    context.selectionStart = [&state] {
        const zedaridev::CellRange selection = state.selection();
        return zedaridev::CellRef(selection.minRow, selection.minColumn);
    };
    context.resetZoom = [&view] { setZoom(view, 1.0); };
    // Writes the choice to the preferences, while the check mark comes from `view.appearance()`.
    context.setAppearance = [&view](WorkbookAppearance appearance) {
        view.preferences().appearance.set(appearance);
    };
    return context;
}

} // namespace tavelle
