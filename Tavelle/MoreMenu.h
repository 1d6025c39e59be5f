#pragma once

#include "Tavelle/GridActionsMenu.h"
#include "Tavelle/Preferences.h"
#include "Tavelle/WorkbookViewState.h"

#include <functional>
#include <vector>

namespace tavelle {

/// What the toolbar's More menu is built from: the window's state when the menu opens and the
/// commands it hands on.
struct MoreMenuContext {
    bool editMode = false;
    bool canRedo = false;
    bool showFormulas = false;
    WorkbookAppearance appearance = WorkbookAppearance::system;
    bool rowFlagged = false;
    bool columnFlagged = false;

    std::function<void()> toggleEditMode;
    /// The "Edit Rows and Columns" submenu: the grid's command menu.
    std::vector<GridMenuItem> gridActions;
    std::function<void()> redo;
    std::function<void()> copy;
    std::function<void()> toggleRowFlag;
    std::function<void()> toggleColumnFlag;
    /// Opens a panel: its flag is set (never cleared) by the window.
    enum class Panel {
        inspector,
        rowEditor,
        functions,
        find,
        goTo,
        dataMap,
        palette,
        sheets,
        settings,
        help,
        details
    };
    std::function<void(Panel)> open;
    std::function<void(bool)> setShowFormulas;
    /// The first row and column not frozen, or unfreeze.
    std::function<void(std::int64_t row, std::int64_t column, bool unfreeze)> freezePanes;
    /// The selection's first row and column, read when "Freeze at Selection" is chosen.
    std::function<zedaridev::CellRef()> selectionStart;
    std::function<void()> resetZoom;
    std::function<void(WorkbookAppearance)> setAppearance;
};

/// The More menu, top to bottom: the mode switch; in editing mode the "Edit" section (Edit
/// Rows and Columns, Format, Edit This Row, Functions, Redo), in viewing mode Copy and the flag
/// items of the focus cell's row and column; the Navigate, View and Sheets submenus; Settings,
/// Keyboard Shortcuts and Details.
std::vector<GridMenuItem> moreMenu(const MoreMenuContext &context);

/// The context of the window's More menu now, its commands bound to the window.
MoreMenuContext moreMenuContext(WorkbookViewState &view, std::vector<GridMenuItem> gridActions,
                                std::function<void()> redo, std::function<void()> copy,
                                std::function<void(std::int64_t, bool)> toggleAxisFlag);

/// Opens a panel of the window: sets its flag unless it is on already. The data map and the
/// row editor commit the draft first and stay closed while the cell is still edited; the row
/// editor opens in editing mode only.
void openPanel(WorkbookViewState &view, MoreMenuContext::Panel panel);

/// Freezes the rows above `row` and the columns left of `column`, or unfreezes, after
/// committing the draft; nothing while the cell is still edited.
void freezePanes(WorkbookViewState &view, std::int64_t row, std::int64_t column, bool unfreeze);

} // namespace tavelle
