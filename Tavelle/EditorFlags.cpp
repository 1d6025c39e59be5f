#include "Tavelle/EditorState.h"
#include "ZedarIdev/sheet/Sheet.h"

namespace tavelle {

void EditorState::keepFocusOnFlags(const std::string &sheetName) {
    if (!focusFlags.peek())
        return;
    const auto [rows, columns] = focusedFlagSets(sheetName);
    const zedaridev::CellRef focused = focus.peek();
    const zedaridev::CellRef kept(
        rows && !rows->contains(focused.row) ? *rows->begin() : focused.row,
        columns && !columns->contains(focused.column) ? *columns->begin() : focused.column);
    select(kept, false);
}

zedaridev::Sheet EditorState::displaySheet(const zedaridev::Sheet &sheet) const {
    // A view that derives its sheet from here reads these fields; keys read them unrecorded.
    (void)temporaryFilters();
    (void)isEditMode();
    (void)viewingColumnWidths();
    (void)viewingRowHeights();
    std::optional<zedaridev::Sheet> copy;
    return shownSheet(sheet, copy);
}

const zedaridev::Sheet &EditorState::shownSheet(const zedaridev::Sheet &sheet,
                                                std::optional<zedaridev::Sheet> &copy) const {
    const zedaridev::Sheet *shown = &sheet;
    const auto &filters = temporaryFilters.peek();
    if (const auto filter = filters.find(sheet.name);
        filter != filters.end() && filter->second.displaySheet)
        shown = &*filter->second.displaySheet;
    if (isEditMode.peek())
        return *shown;
    const auto &widths = viewingColumnWidths.peek();
    const auto &heights = viewingRowHeights.peek();
    const auto columnSizes = widths.find(sheet.name);
    const auto rowSizes = heights.find(sheet.name);
    const bool sizedColumns = columnSizes != widths.end() && !columnSizes->second.empty();
    const bool sizedRows = rowSizes != heights.end() && !rowSizes->second.empty();
    if (!sizedColumns && !sizedRows)
        return *shown;
    // A copy of a sheet shares its cells until one is written, so only the sized lines cost.
    copy.emplace(*shown);
    // Pairs rather than structured bindings, which clang does not let a lambda capture.
    if (sizedColumns)
        for (const auto &sized : columnSizes->second)
            copy->updateColumnDimension(sized.first, [&](zedaridev::ColumnDimension &dimension) {
                dimension.width = sized.second;
                dimension.hidden = false;
            });
    if (sizedRows)
        for (const auto &sized : rowSizes->second)
            copy->updateRowDimension(sized.first, [&](zedaridev::RowDimension &dimension) {
                dimension.height = sized.second;
                dimension.hidden = false;
            });
    return *copy;
}

} // namespace tavelle
