/*
 * Builds the grid's command menu as plain data, a nested list of entries whose actions are
 * closures over the callbacks found in the context. Small helpers make one kind of entry each, and
 * the menu function puts them together in display order. Titles, visibility and enabled state are
 * settled while the list is built, so a change of mode, focus or flag needs a new list. Nothing
 * runs until an entry's action is called, and by then the closure relies only on its own copies.
 */
#include "Tavelle/GridActionsMenu.h"

#include <utility>

namespace tavelle {

namespace {

using OutlineAction = excelengine::ExcelDocument::OutlineAction;

/// Calls `function` with `arguments` when the window bound it; nothing otherwise.
template <typename Function, typename... Arguments>
std::function<void()> calling(const Function &function, Arguments... arguments) {
    // Function and arguments are captured by value because the result outlives the call: it is
    // stored in a menu entry and may run after the context is gone. An argument such as the focus
    // row is therefore fixed when the menu is built.
    return [function, arguments...] {
        // Calling an empty std::function throws std::bad_function_call, so the test turns an
        // unbound command into a no-op. The wrapper itself is never empty, so a set `action` does
        // not tell whether the command behind it is bound.
        if (function)
            function(arguments...);
    };
}

// `title` must not be empty, or isSeparator() would take the entry for a separator. Role and flag
// keep their defaults here; callers that need others set them on the returned entry.
GridMenuItem item(std::string title, std::string image, std::function<void()> action,
                  bool shown = true) {
    GridMenuItem entry;
    entry.title = std::move(title);
    entry.image = std::move(image);
    entry.action = std::move(action);
    entry.shown = shown;
    return entry;
}

// `items` must hold at least one entry, since isSubmenu() tests only for that; with none, the
// result would read as a plain item without an action. `shown` and `enabled` are set on the parent
// alone and the children keep their own values, so hiding or disabling the group depends on the
// parent being honoured.
GridMenuItem submenu(std::string title, std::string image, std::vector<GridMenuItem> items,
                     bool shown, bool enabled) {
    GridMenuItem entry;
    entry.title = std::move(title);
    entry.image = std::move(image);
    entry.submenu = std::move(items);
    entry.shown = shown;
    entry.enabled = enabled;
    return entry;
}

// The title stays empty, which is what makes isSeparator() true.
GridMenuItem separator(bool shown) {
    GridMenuItem entry;
    entry.shown = shown;
    return entry;
}

// `flagged` is the present state and selects only the wording and image: true gives `unflagTitle`
// with "flag.slash". The same `toggle` serves both directions, so it has to work out for itself
// which way to switch.
GridMenuItem flagItem(const char *flagTitle, const char *unflagTitle, bool flagged,
                      std::function<void()> toggle) {
    GridMenuItem entry = item(flagged ? unflagTitle : flagTitle,
                              flagged ? "flag.slash" : "flag.fill", std::move(toggle));
    entry.flag = true;
    return entry;
}

} // namespace

GridMenuItem axisFlagItem(bool columns, bool flagged, std::function<void()> toggle) {
    // Only the chosen branch of the conditional is evaluated, so `toggle` is moved from once.
    return columns ? flagItem("Flag Column", "Unflag Column", flagged, std::move(toggle))
                   : flagItem("Flag Row", "Unflag Row", flagged, std::move(toggle));
}

GridMenuItem sheetFlagItem(bool flagged, std::function<void()> toggle) {
    return flagItem("Flag Sheet", "Unflag Sheet", flagged, std::move(toggle));
}

std::vector<GridMenuItem> gridActionsMenu(const GridMenuContext &context) {
    const EditorActions &actions = context.actions;
    const bool editing = actions.isEditMode;
    // With focusFlags true, the Rows, Columns, Insert and Grouping submenus are disabled but stay
    // in place. Fill and Auto-fit pass a plain true instead and do not depend on it.
    const bool structure = !context.focusFlags;

    // Built ahead of the list because item() has no parameter for the role, which must be set on a
    // named entry before that entry is copied into its submenu.
    GridMenuItem destroyRows =
        item("Delete Rows", "trash", calling(actions.structure, GridStructureCommand::deleteRows));
    destroyRows.role = GridMenuItem::Role::destructive;
    GridMenuItem destroyColumns = item(
        "Delete Columns", "trash", calling(actions.structure, GridStructureCommand::deleteColumns));
    destroyColumns.role = GridMenuItem::Role::destructive;

    // The list has 19 top-level entries in either mode. Outside editing mode 12 of them are
    // hidden, leaving the two flag items, a separator, Copy, a separator and the two selection
    // items; the middle separator follows `editing` so that two lines do not meet after Copy. With
    // the focus at row 7, column 3, the flag items call toggleAxisFlag(7, false) and
    // toggleAxisFlag(3, true). For moveAxis, -1 means up or left and 1 means down or right,
    // written as std::int64_t so that the closure stores that type rather than int.
    return {
        axisFlagItem(/*columns=*/false, context.rowFlagged,
                     calling(context.toggleAxisFlag, context.focus.row, false)),
        axisFlagItem(/*columns=*/true, context.columnFlagged,
                     calling(context.toggleAxisFlag, context.focus.column, true)),
        separator(true),

        item("Copy", "doc.on.doc", calling(actions.copy)),
        item("Cut", "scissors", calling(actions.cut), editing),
        item("Move Cells", "arrow.up.and.down.and.arrow.left.and.right", calling(actions.move),
             editing),
        item("Paste", "doc.on.clipboard", calling(actions.paste), editing),
        submenu("Paste Special", "clipboard",
                {
                    item("Paste Values Only", "",
                         calling(actions.pasteSpecial, /*valuesOnly=*/true, /*insert=*/false)),
                    item(actions.hasPendingAxisMove ? "Insert Moved Rows or Columns"
                                                    : "Insert Copied Rows or Columns",
                         "", calling(actions.pasteSpecial, /*valuesOnly=*/false, /*insert=*/true)),
                    item("Insert Copied Values Only", "",
                         calling(actions.pasteSpecial, /*valuesOnly=*/true, /*insert=*/true)),
                },
                editing, true),
        item("Clear Values", "eraser", calling(context.clearValues), editing),
        separator(editing),

        submenu("Rows", "rectangle.split.1x2",
                {
                    item("Insert Rows Above", "plus",
                         calling(actions.structure, GridStructureCommand::insertRows)),
                    item("Insert Rows Below", "plus",
                         calling(actions.structure, GridStructureCommand::insertRowsBelow)),
                    item("Move Row Up", "arrow.up",
                         calling(actions.moveAxis, /*column=*/false, std::int64_t{-1})),
                    item("Move Row Down", "arrow.down",
                         calling(actions.moveAxis, /*column=*/false, std::int64_t{1})),
                    destroyRows,
                },
                editing, structure),
        submenu("Columns", "rectangle.split.2x1",
                {
                    item("Insert Columns Before", "plus",
                         calling(actions.structure, GridStructureCommand::insertColumns)),
                    item("Insert Columns After", "plus",
                         calling(actions.structure, GridStructureCommand::insertColumnsAfter)),
                    item("Move Column Left", "arrow.left",
                         calling(actions.moveAxis, /*column=*/true, std::int64_t{-1})),
                    item("Move Column Right", "arrow.right",
                         calling(actions.moveAxis, /*column=*/true, std::int64_t{1})),
                    destroyColumns,
                },
                editing, structure),
        submenu("Insert", "plus.square",
                {
                    item("Insert Cells Down", "", calling(actions.insertCells, /*down=*/true)),
                    item("Insert Cells Right", "", calling(actions.insertCells, /*down=*/false)),
                    item("Insert Shape", "square.on.circle", calling(actions.insertShape)),
                    item("Insert Image", "photo", calling(actions.insertImage)),
                },
                editing, structure),
        submenu("Grouping", "rectangle.3.group",
                {
                    item("Group Rows", "",
                         calling(context.outline, OutlineAction::group, /*columns=*/false)),
                    item("Group Columns", "",
                         calling(context.outline, OutlineAction::group, /*columns=*/true)),
                    item("Ungroup Rows", "",
                         calling(context.outline, OutlineAction::ungroup, /*columns=*/false)),
                    item("Ungroup Columns", "",
                         calling(context.outline, OutlineAction::ungroup, /*columns=*/true)),
                },
                editing, structure),
        submenu("Fill", "arrow.down.to.line",
                {
                    item("Fill Down", "", calling(context.fill, FillDirection::down)),
                    item("Fill Right", "", calling(context.fill, FillDirection::right)),
                },
                editing, true),
        submenu("Auto-fit", "arrow.left.and.right",
                {
                    item("Auto-fit Column Width", "", calling(context.autofitColumn)),
                    item("Auto-fit Row Height", "", calling(context.autofitRow)),
                },
                editing, true),
        separator(true),

        item("Select Data Region", "selection.pin.in.out", calling(context.selectDataRegion)),
        item("Extend Selection", "arrow.up.left.and.arrow.down.right",
             calling(context.extendSelection)),
    };
}

} // namespace tavelle
