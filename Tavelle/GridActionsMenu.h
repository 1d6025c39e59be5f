#pragma once

#include "ExcelEngine/document/ExcelDocument.h"
#include "Tavelle/EditorActions.h"
#include "Tavelle/FillCells.h"
#include "ZedarIdev/cells/CellRef.h"

#include <cstdint>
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

    bool isSeparator() const noexcept { return title.empty(); }
    bool isSubmenu() const noexcept { return !submenu.empty(); }
};

/// What the grid's command menu is built from: the window's published record (the clipboard,
/// structure, cell insertion and picture commands, editing mode and the pending move) and the
/// state and commands only this menu reads. Taken when the menu opens.
struct GridMenuContext {
    EditorActions actions;
    bool focusFlags = false;
    /// The focus cell, whose row and column the flag items name.
    zedaridev::CellRef focus{1, 1};
    bool rowFlagged = false;
    bool columnFlagged = false;

    /// Flags or unflags a row, or a column with `columns`.
    std::function<void(std::int64_t index, bool columns)> toggleAxisFlag;
    std::function<void()> clearValues;
    std::function<void(FillDirection)> fill;
    /// Groups or ungroups the selection's rows, or its columns with `columns`.
    std::function<void(excelengine::ExcelDocument::OutlineAction, bool columns)> outline;
    /// Sizes the focus cell's column (row) to its content.
    std::function<void()> autofitColumn;
    std::function<void()> autofitRow;
    std::function<void()> selectDataRegion;
    std::function<void()> extendSelection;
};

/// The grid's command menu, top to bottom: the flag items of the focus cell's row and column;
/// Copy, and in editing mode Cut, Move Cells, Paste, the Paste Special submenu and Clear
/// Values; in editing mode the Rows, Columns, Insert, Grouping, Fill and Auto-fit submenus (the
/// first four disabled under flag focus); Select Data Region and Extend Selection. Serves as the
/// grid's context menu in both modes and as the More menu's "Edit Rows and Columns".
std::vector<GridMenuItem> gridActionsMenu(const GridMenuContext &context);

/// "Flag Row" / "Unflag Row", or the column's pair with `columns`, calling `toggle`.
GridMenuItem axisFlagItem(bool columns, bool flagged, std::function<void()> toggle);
/// "Flag Sheet" / "Unflag Sheet", for the sheet tabs' menu.
GridMenuItem sheetFlagItem(bool flagged, std::function<void()> toggle);

} // namespace tavelle
