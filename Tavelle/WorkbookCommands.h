#pragma once

#include "Tavelle/EditorActions.h"
#include "Tavelle/KeyTable.h"
#include "Tavelle/StandardActions.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavelle {

/// One entry of a menu: an item, or a separator when `command` is absent.
struct WorkbookMenuItem {
    std::optional<MenuCommand> command;
    std::string title;
    /// The keys that choose it, the one the menu shows first.
    std::vector<KeyShortcut> shortcuts;
    /// An item of editing mode exists only while a window in editing mode is in front.
    bool visible = true;
    bool enabled = true;
    /// Calls the entry of the record the menus were built from; does nothing without a window.
    std::function<void()> choose;

    bool isSeparator() const noexcept { return !command; }
};

struct WorkbookMenu {
    std::string title;
    std::vector<WorkbookMenuItem> items;
};

/// The menu bar as plain values: every menu, item, key, visibility and enabled state follows
/// from the preference and the record of the window in front, and choosing an item calls one
/// entry of that record (or of the application's standard actions). It holds no editing logic.
struct WorkbookCommands {
    /// The preference "swap-cut-and-move": Ctrl+X moves cells and Ctrl+Alt+X cuts.
    bool swapsCutAndMove = false;
    /// The record of the workbook window in front; absent when there is none (the settings
    /// window), and every window command is then unavailable.
    std::optional<EditorActions> actions;

    /// File, Edit, Insert, Cells and Help, in this order. Items of editing mode are listed in
    /// every state, invisible outside it, so the menus keep one shape. Save, Save Copy and Close
    /// first call `prepareSave` and go no further when it gives false.
    std::vector<WorkbookMenu> menus(const StandardActions &standard) const;

    /// Chooses the item of `command` as the menus of this state show it: nothing happens when
    /// the item is hidden or disabled now. The menu bar calls it with a record read anew when an
    /// item is chosen.
    void choose(MenuCommand command, const StandardActions &standard) const;
};

} // namespace tavelle
