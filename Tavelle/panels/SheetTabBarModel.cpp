/*
 * Derives the sheet tab bar and the tab context menu from the editor state and the workbook. The
 * menu is built in two steps: the overload taking a view gathers flags, counts and callbacks into
 * a context, and the overload taking a context lays out the items. Rename and delete callbacks
 * merely record a request in the view's dialogs, whereas `addSheet` applies its edit at once.
 */
#include "Tavelle/panels/SheetTabBarModel.h"

#include "ExcelEngine/document/SheetEdit.h"
#include "Tavelle/panels/SheetListOrders.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "ZedarIdev/support/Unicode.h"

#include <unordered_set>

namespace tavelle {

SheetTabBarModel sheetTabBarModel(const EditorState &state, const zedaridev::Workbook &workbook) {
    SheetTabBarModel model;
    const auto &flags = state.display().sheetFlags().get();
    const std::int64_t shown = state.sheetSelection().sheetIndex().get();
    for (std::size_t position = 0; position < workbook.sheets.size(); ++position) {
        const zedaridev::Sheet &sheet = workbook.sheets[position];
        if (!state.display().isSheetListed(sheet))
            continue;
        // The index is the workbook position, not the count of tabs so far. If the second of three
        // sheets is not listed, the tabs carry 0 and 2.
        const auto index = static_cast<std::int64_t>(position);
        SheetTab tab;
        tab.index = index;
        tab.identifier = "sheet-tab-" + std::to_string(index);
        tab.name = sheet.name;
        tab.dot = sheet.tabColor().has_value();
        if (tab.dot)
            tab.dotColor = sheetTabColor(sheet);
        tab.flagged = flags.contains(sheet.name);
        // When the shown sheet is not listed, no tab is selected.
        tab.selected = index == shown;
        model.tabs.push_back(std::move(tab));
    }
    model.addSheet = state.display().isEditMode().get() && !state.display().focusFlags().get();
    return model;
}

std::string newSheetName(const zedaridev::Workbook &workbook) {
    std::unordered_set<std::string> taken;
    // Names are compared case-folded on both sides. With "sheet1" and "Sheet3" present, "Sheet1"
    // counts as taken and "Sheet2" is returned.
    for (const zedaridev::Sheet &sheet : workbook.sheets)
        taken.insert(zedaridev::caseFolded(sheet.name));
    // n sheets take at most n names, so one of the first n + 1 is free.
    for (std::size_t number = 1;; ++number) {
        std::string candidate = "Sheet" + std::to_string(number);
        if (!taken.contains(zedaridev::caseFolded(candidate)))
            return candidate;
    }
}

void addSheet(WorkbookViewState &view) {
    const zedaridev::Workbook &workbook = view.workbook();
    applySheetEdit(view.state(), view.file(),
                   excelengine::SheetEdit::add(newSheetName(workbook),
                                               static_cast<std::int64_t>(workbook.sheets.size())));
}

std::vector<GridMenuItem> sheetTabMenu(const SheetTabMenuContext &context) {
    std::vector<GridMenuItem> items;
    items.push_back(sheetFlagItem(context.flagged, context.toggleFlag));
    items.back().identifier = "flag-sheet";

    GridMenuItem rename;
    rename.title = "Rename Sheet";
    rename.image = "pencil";
    // Outside editing mode the item stays in the list but is marked as not shown, so the result
    // has the same three entries in either mode.
    rename.shown = context.editMode;
    rename.action = context.rename;
    items.push_back(std::move(rename));

    GridMenuItem remove;
    remove.title = "Delete Sheets";
    remove.image = "trash";
    remove.role = GridMenuItem::Role::destructive;
    remove.shown = context.editMode;
    remove.enabled = context.visibleSheets >= 2;
    remove.action = context.remove;
    items.push_back(std::move(remove));
    return items;
}

void requestTabRename(WorkbookViewState &view, std::int64_t index) {
    const zedaridev::Workbook &workbook = view.workbook();
    if (!view.state().display().isEditMode().peek() || index < 0
        || index >= static_cast<std::int64_t>(workbook.sheets.size()))
        return;
    // The draft name is stored before the index, so the text is in place once the rename request
    // is set.
    view.dialogs().setSheetNameDraft(workbook.sheets[static_cast<std::size_t>(index)].name);
    view.dialogs().setRenameSheetIndex(index);
}

std::vector<GridMenuItem> sheetTabMenu(WorkbookViewState &view, std::int64_t index,
                                       std::function<void(const std::string &)> toggleFlag) {
    const zedaridev::Workbook &workbook = view.workbook();
    if (index < 0 || index >= static_cast<std::int64_t>(workbook.sheets.size()))
        return {};
    // Copied because the flag callback outlives this call. Flagging works on this name, while
    // rename and delete keep the index.
    const std::string name = workbook.sheets[static_cast<std::size_t>(index)].name;
    SheetTabMenuContext context;
    context.editMode = view.state().display().isEditMode().peek();
    context.flagged = view.state().display().sheetFlags().peek().contains(name);
    // Hidden sheets add nothing: three sheets with two hidden give 1, which disables deletion.
    for (const zedaridev::Sheet &sheet : workbook.sheets)
        context.visibleSheets += sheet.isHidden() ? 0 : 1;
    context.toggleFlag = [toggleFlag = std::move(toggleFlag), name] {
        if (toggleFlag)
            toggleFlag(name);
    };
    // The callbacks hold `view` by reference, so it must outlive the returned items. The index is
    // checked again when the rename runs, since the workbook may have changed while the menu was
    // open.
    context.rename = [&view, index] { requestTabRename(view, index); };
    context.remove = [&view, index] { view.dialogs().setDeleteSheetIndex(index); };
    return sheetTabMenu(context);
}

} // namespace tavelle
