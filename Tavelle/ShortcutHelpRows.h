#pragma once

#include "Tavelle/KeyTable.h"

#include <optional>
#include <string>
#include <vector>

namespace tavelle {

/// One row of the keyboard shortcut help: what the keys do (English, translated where shown)
/// and the keys as Linux names them, never translated. `command` names the menu command whose
/// keys the row shows; rows of the grid's own keys have none.
struct ShortcutRow {
    const char *action = "";
    std::string keys;
    std::optional<MenuCommand> command;
};

/// A section of the help: a header, its shortcut rows, then plain notes.
struct ShortcutSection {
    const char *header = "";
    std::vector<ShortcutRow> rows;
    std::vector<const char *> notes;
};

/// The keys of a menu command as the help writes them: each binding in Qt's text ("Ctrl+Alt+X"),
/// alternatives joined with " / ", so a command that also answers a second combination where a
/// desktop may keep the first shows both.
std::string menuShortcutText(MenuCommand command, bool swapsCutAndMove);

/// The help's four sections, "Navigation", "Editing", "Rows and Columns" and "Workbook
/// Preservation", with the keys of every menu command taken from the application's key map
/// under `swapsCutAndMove`, which exchanges the keys of Cut and Move Cells.
std::vector<ShortcutSection> shortcutHelpSections(bool swapsCutAndMove);

} // namespace tavelle
