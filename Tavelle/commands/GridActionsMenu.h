#pragma once

#include "Tavelle/commands/CommandTable.h"
#include "ZedarIdev/cells/CellRef.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavelle {

/// One entry of the grid's command menu: an item, a submenu (`submenu` not empty) or a separator
/// (no title). Plain data: a thin builder turns a list of them into a platform menu.
struct GridMenuItem {
    enum class Role { normal, destructive };

    /// The English title, translated by the builder.
    std::string title;
    /// The name of the symbol image shown beside the title; empty for none.
    std::string image;
    bool enabled = true;
    /// Hidden items keep their place, so the menu has one shape in every mode.
    bool shown = true;
    Role role = Role::normal;
    /// A flag item, drawn in the flag colour.
    bool flag = false;
    /// What choosing the item does; none for a submenu or a separator.
    std::function<void()> action;
    std::vector<GridMenuItem> submenu;
    /// The accessibility identifier, given to the platform item as its name; empty for none.
    std::string identifier;
    /// A choice that shows a check mark while set; none for a plain item.
    std::optional<bool> checked;
    /// A section heading: the title shown above the items that follow, not chosen.
    bool header = false;
    /// The command of the table the item runs; none for the other items.
    std::optional<CommandId> command = std::nullopt;

    bool isSeparator() const noexcept { return title.empty(); }
    bool isSubmenu() const noexcept { return !submenu.empty(); }
};

class CommandHost;
class WorkbookViewState;

/// What the grid's command menu is drawn from, taken when it opens: the commands' snapshot and
/// the focus cell, whose row and column the flag items name, with their flags.
struct GridMenuState {
    CommandSnapshot snapshot;
    zedaridev::CellRef focus{1, 1};
    bool rowFlagged = false;
    bool columnFlagged = false;

    /// The window's state now.
    static GridMenuState of(const WorkbookViewState &view);
};

/// The grid's command menu, top to bottom: the flag items of the focus cell's row and column;
/// Copy, and in editing mode Cut, Move Cells, Paste, the Paste Special submenu and Clear
/// Values; in editing mode the Rows, Columns, Insert, Grouping, Fill and Auto-fit submenus (the
/// first four disabled under flag focus); Select Data Region and Extend Selection. Serves as the
/// grid's context menu in both modes and as the More menu's "Edit Rows and Columns".
/// Every command item runs its command of the table on `host`, which must outlive the items.
std::vector<GridMenuItem> gridActionsMenu(const GridMenuState &state, CommandHost &host);

/// "Flag Row" / "Unflag Row", or the column's pair with `columns`, calling `toggle`.
GridMenuItem axisFlagItem(bool columns, bool flagged, std::function<void()> toggle);
/// "Flag Sheet" / "Unflag Sheet", for the sheet tabs' menu.
GridMenuItem sheetFlagItem(bool flagged, std::function<void()> toggle);

} // namespace tavelle
