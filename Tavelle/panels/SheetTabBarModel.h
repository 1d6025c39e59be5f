#pragma once

#include "ExcelModel/ExcelColor.h"
#include "Tavelle/commands/GridActionsMenu.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavelle {

/// One tab of the sheet tab bar.
struct SheetTab {
    /// The sheet's workbook index, which also names the tab: "sheet-tab-" and the index.
    std::int64_t index = 0;
    std::string identifier;
    /// The sheet's name as it stands, never translated.
    std::string name;
    /// A dot before the name when the sheet has a tab colour, in that colour; `dotColor` is
    /// none (the accent colour) for one that cannot be read as a colour.
    bool dot = false;
    std::optional<excelmodel::ExcelColor> dotColor;
    bool flagged = false;
    bool selected = false;
    friend bool operator==(const SheetTab &, const SheetTab &) = default;
};

/// The tab bar: the tabs of the listed sheets in workbook order and whether Add Sheet shows.
struct SheetTabBarModel {
    std::vector<SheetTab> tabs;
    /// In editing mode with Show Only Flagged off.
    bool addSheet = false;
    friend bool operator==(const SheetTabBarModel &, const SheetTabBarModel &) = default;
};
SheetTabBarModel sheetTabBarModel(const EditorState &state, const zedaridev::Workbook &workbook);

/// "Sheet" and the first n from 1 on whose name no sheet of the workbook has, hidden ones
/// included, ignoring case.
std::string newSheetName(const zedaridev::Workbook &workbook);
/// Add Sheet: a sheet of that name after the last one, as an undoable edit.
void addSheet(WorkbookViewState &view);

/// What the tab menu's items do, bound by the window.
struct SheetTabMenuContext {
    bool editMode = false;
    bool flagged = false;
    /// Fewer than two visible sheets disable "Delete Sheets".
    std::int64_t visibleSheets = 0;
    std::function<void()> toggleFlag;
    std::function<void()> rename;
    std::function<void()> remove;
};
/// The context menu of a tab: "Flag Sheet" (or "Unflag Sheet") in every mode, then "Rename
/// Sheet" and "Delete Sheets" in editing mode.
std::vector<GridMenuItem> sheetTabMenu(const SheetTabMenuContext &context);
/// Asks the window to rename the sheet at `index`: the rename alert opens on the sheet's current
/// name. Only in editing mode, like the tab menu's "Rename Sheet"; a double click on a tab.
void requestTabRename(WorkbookViewState &view, std::int64_t index);
/// The menu of the sheet at `index` in the window: flagging it, and asking the window to rename
/// or delete it.
std::vector<GridMenuItem> sheetTabMenu(WorkbookViewState &view, std::int64_t index,
                                       std::function<void(const std::string &)> toggleFlag);

} // namespace tavelle
