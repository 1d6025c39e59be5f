#pragma once

#include "Tavelle/commands/CommandTable.h"
#include "Tavelle/commands/KeyTable.h"

#include <optional>
#include <string>
#include <vector>

namespace tavelle {

class CommandHost;

/// One entry of a menu: an item, or a separator when `command` is absent.
struct WorkbookMenuItem {
    std::optional<CommandId> command;
    std::string title;
    /// The keys that choose it, the one the menu shows first.
    std::vector<KeyShortcut> shortcuts;
    /// An item of editing mode exists only while a window in editing mode is in front.
    bool visible = true;
    bool enabled = true;

    bool isSeparator() const noexcept { return !command; }
};

struct WorkbookMenu {
    std::string title;
    std::vector<WorkbookMenuItem> items;
};

/// The menu bar as plain values: every menu, item, key, visibility and enabled state follows
/// from the command table, the preference and the snapshot of the window in front. It holds no
/// editing logic: choosing an item runs its command of the table.
struct WorkbookCommands {
    /// The preference "swap-cut-and-move": Ctrl+X moves cells and Ctrl+Alt+X cuts.
    bool swapsCutAndMove = false;
    /// The state of the workbook window in front; absent when there is none (the settings
    /// window), and every window command is then unavailable.
    std::optional<CommandSnapshot> snapshot;

    /// File, Edit, Insert, Cells, Tools and Help, in this order. Items of editing mode are
    /// listed in every state, invisible outside it, so the menus keep one shape.
    std::vector<WorkbookMenu> menus() const;

    /// Chooses the item of `command` as the menus of this state show it: nothing happens when
    /// the item is hidden or disabled now. The menu bar calls it with a snapshot taken anew
    /// when an item is chosen.
    void choose(CommandId command, CommandHost &host) const;
};

} // namespace tavelle
