#pragma once

#include "Tavelle/commands/GridActionsMenu.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <cstdint>
#include <vector>

namespace tavelle {

class CommandHost;

/// The More menu, top to bottom: the mode switch; in editing mode the "Edit" section (Edit
/// Rows and Columns, which is `gridActions`, Format, Edit This Row, Functions, Redo), in
/// viewing mode Copy and the flag items of the focus cell's row and column; the Navigate, View
/// and Sheets submenus; Settings, Keyboard Shortcuts and Details. Read from the window's state
/// now. The commands of the table run on `host`; the view's own items (the mode switch, Show
/// Formulas, Freeze Panes, Reset Zoom, Appearance) change `view`. Both must outlive the items.
std::vector<GridMenuItem> moreMenu(WorkbookViewState &view, CommandHost &host,
                                   std::vector<GridMenuItem> gridActions);

/// Freezes the rows above `row` and the columns left of `column`, or unfreezes, after
/// committing the draft; nothing while the cell is still edited.
void freezePanes(WorkbookViewState &view, std::int64_t row, std::int64_t column, bool unfreeze);

} // namespace tavelle
