#pragma once

#include "Tavelle/commands/GridActionsMenu.h"

#include <vector>

class QMenu;

namespace tavelle {

/// Adds the items to `menu` as actions, separators and submenus, in order: titles translated,
/// a theme icon for each symbol image that has one (flag items get a flag drawn in the flag
/// colour), hidden items left out and disabled ones greyed, headings as sections and checked
/// choices checkable. Each action keeps its symbol name as its data and its identifier as its
/// name (a submenu's menu too), and calls the item's action when chosen.
void populateGridMenu(QMenu &menu, const std::vector<GridMenuItem> &items);

} // namespace tavelle
