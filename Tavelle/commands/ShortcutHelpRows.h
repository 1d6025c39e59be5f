#pragma once

#include "Tavelle/commands/CommandTable.h"

#include <string>
#include <vector>

namespace tavelle {

/// One row of the keyboard shortcut help: what the keys do (English, translated where shown)
/// and the keys as Linux names them, never translated, both from the command table. A row
/// shows one command, or two whose titles and keys it joins with " / " (Undo / Redo).
struct ShortcutRow {
    std::string action;
    std::string keys;
    std::vector<CommandId> commands;
};

/// A section of the help: a header, its shortcut rows, then plain notes.
struct ShortcutSection {
    const char *header = "";
    std::vector<ShortcutRow> rows;
    std::vector<const char *> notes;
};

/// The help's four sections, "Navigation", "Editing", "Rows and Columns" and "Workbook
/// Preservation": every command of the table that the help lists, with its keys under
/// `swapsCutAndMove`, which exchanges the keys of Cut and Move Cells.
std::vector<ShortcutSection> shortcutHelpSections(bool swapsCutAndMove);

} // namespace tavelle
