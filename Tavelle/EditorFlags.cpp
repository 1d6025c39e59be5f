/*
 * Flags rows, columns and sheets, and derives what a view shows of a sheet without touching the
 * document. Temporary filters are worked out ahead of drawing by applyTemporaryFilter, which keeps
 * a ready sheet per name; shownSheet then picks that sheet and, in viewing mode, lays the
 * view-only sizes over a copy of it. displayedText and the filter share shownCellText, so a filter
 * compares its kept texts with the very text a cell displays. Changes to flags, sizes or filters
 * raise displayRevision.
 */
#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "Tavelle/EditorState.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <vector>

namespace tavelle {

namespace {

/// The index of the first sheet of that name.
std::optional<std::int64_t> sheetNamed(const zedaridev::Workbook &workbook,
                                       const std::string &name) {
    const auto &sheets = workbook.sheets;
    const auto found =
        std::find_if(sheets.begin(), sheets.end(),
                     [&](const zedaridev::Sheet &sheet) { return sheet.name == name; });
    if (found == sheets.end())
        return std::nullopt;
    return found - sheets.begin();
}

/// The text a cell shows: its calculated value at `sheetIndex` under the number format of its
/// style in `cells`. The finger serves a caller that walks down a column.
std::string shownCellText(excelengine::FormulaEvaluator::Session &session, std::int64_t sheetIndex,
                          const zedaridev::Table &cells, zedaridev::Table::CellFinger &finger,
                          zedaridev::CellRef cell, const zedaridev::DateEpoch &epoch) {
    const zedaridev::Cell *stored = cells.storedCell(cell.row, cell.column, finger);
    // A cell with nothing stored can still have a value, such as one spilled from a neighbour, so
    // it is shown under the default style instead of being taken as blank.
    const zedaridev::CellStyle &style =
        stored ? stored->style() : zedaridev::CellStyle::defaultStyle();
    return excelengine::ExcelFormulaTextFormatter::displayText(
        session.value(cell.row, cell.column, sheetIndex), style.numberFormat, epoch);
}

} // namespace

void EditorState::toggleAxisFlags(const std::string &sheetName, std::int64_t index, bool columns) {
    bool inserted = false;
    (columns ? columnFlags : rowFlags).modify([&](ByName<FlagSet> &sets) {
        FlagSet &flags = sets[sheetName];
        // insert reports false when the index was already there, which turns the same call into a
        // removal: toggling row 5 twice leaves no flag on it. The emptied set stays in the map
        // under the sheet's name.
        inserted = flags.insert(index).second;
        if (!inserted)
            flags.erase(index);
    });
    if (inserted)
        noteFlagAdded();
    // Runs after the change, since adding a first flag or removing the one under the focus can
    // leave the focus on an unflagged line.
    keepFocusOnFlags(sheetName);
    displayRevision.set(displayRevision.peek() + 1);
}

void EditorState::toggleSheetFlag(const std::string &sheetName) {
    bool inserted = false;
    sheetFlags.modify([&](std::unordered_set<std::string> &flagged) {
        inserted = flagged.insert(sheetName).second;
        if (!inserted)
            flagged.erase(sheetName);
    });
    if (inserted)
        noteFlagAdded();
    displayRevision.set(displayRevision.peek() + 1);
}

void EditorState::noteFlagAdded() {
    if (flagHintShown)
        return;
    flagHintShown = true;
    showFlagHint.set(true);
}

void EditorState::toggleFlagFocus(const std::string &sheetName,
                                  const zedaridev::Workbook *workbook) {
    // Switched first, because keepFocusOnFlags acts on the new value and does nothing once flag
    // focus is off.
    focusFlags.set(!focusFlags.peek());
    keepFocusOnFlags(sheetName);
    viewport.x = 0;
    viewport.y = 0;
    const auto &flagged = sheetFlags.peek();
    // A flagged sheet stays shown. Otherwise the first sheet in list order that is both visible
    // and flagged is chosen; when there is none, the shown sheet stays.
    if (focusFlags.peek() && workbook && !flagged.contains(sheetName)) {
        const auto &sheets = workbook->sheets;
        for (std::size_t index = 0; index < sheets.size(); ++index) {
            if (sheets[index].state == zedaridev::SheetState::visible
                && flagged.contains(sheets[index].name)) {
                selectSheet(static_cast<std::int64_t>(index), *workbook);
                break;
            }
        }
    }
    displayRevision.set(displayRevision.peek() + 1);
}

void EditorState::setViewingSize(const std::string &sheetName, std::int64_t index, bool columns,
                                 double size) {
    if (isEditMode.peek())
        return;
    (columns ? viewingColumnWidths : viewingRowHeights)
        .modify([&](ByName<std::unordered_map<std::int64_t, double>> &sizes) {
            sizes[sheetName][index] = size;
        });
    displayRevision.set(displayRevision.peek() + 1);
}

std::string EditorState::displayedText(zedaridev::CellRef cell, const zedaridev::Sheet &sheet,
                                       const zedaridev::Workbook &workbook) {
    // The value is looked up by position in the workbook while the number format comes from the
    // given sheet, which may therefore be a display copy of the same name.
    const std::int64_t index = sheetNamed(workbook, sheet.name).value_or(sheetIndex.peek());
    zedaridev::Table::CellFinger finger;
    return shownCellText(calculationSession(workbook), index, sheet.primaryTable(), finger, cell,
                         workbook.epoch);
}

void EditorState::applyTemporaryFilter(const zedaridev::Workbook &workbook) {
    if (temporaryFilters.peek().empty())
        return;
    auto &session = calculationSession(workbook);
    temporaryFilters.modify([&](ByName<TemporaryFilter> &filters) {
        for (auto &entry : filters) {
            const auto index = sheetNamed(workbook, entry.first);
            if (!index)
                continue;
            TemporaryFilter &filter = entry.second;
            const zedaridev::Sheet &sheet = workbook.sheets[static_cast<std::size_t>(*index)];
            const zedaridev::Table &cells = sheet.primaryTable();
            // The header row is never hidden. Each filtered column is walked down with its own
            // finger, so the stored cells of neighbouring rows are found where the last one was.
            const std::int64_t firstRow = filter.range.minRow + 1;
            const std::int64_t lastRow = filter.range.maxRow;
            // One finger per filtered column, indexed by the order in which the map is iterated.
            // That order holds from row to row because the loop does not change the map.
            std::vector<zedaridev::Table::CellFinger> fingers(filter.columns.size());
            filter.hiddenRows.clear();
            for (std::int64_t row = firstRow; row <= lastRow; ++row) {
                std::size_t column = 0;
                for (const auto &condition : filter.columns) {
                    const auto &kept = condition.second;
                    // A row must pass every column. An empty set keeps no text, so it hides each
                    // row below the header without calculating anything. With only "Yes" kept in
                    // column 2, a row showing "No" there is hidden at once and its remaining
                    // columns are not read.
                    if (kept.empty()
                        || !kept.contains(shownCellText(session, *index, cells, fingers[column],
                                                        zedaridev::CellRef(row, condition.first),
                                                        workbook.epoch))) {
                        filter.hiddenRows.insert(row);
                        break;
                    }
                    ++column;
                }
            }
            // The copy shares the cells; only its row map is written, and only where a row's
            // hidden state differs from the file's, so rows the file hides but the filter keeps
            // show again.
            zedaridev::Sheet shown = sheet;
            // The copy starts from the document's sheet, not from the previous displaySheet, so
            // rows hidden by an earlier run do not linger.
            for (std::int64_t row = firstRow; row <= lastRow; ++row) {
                const bool hidden = filter.hiddenRows.contains(row);
                if (sheet.rowDimension(row).hidden != hidden)
                    shown.updateRowDimension(row, [&](zedaridev::RowDimension &dimension) {
                        dimension.hidden = hidden;
                    });
            }
            filter.displaySheet = std::move(shown);
        }
    });
    displayRevision.set(displayRevision.peek() + 1);
}

void EditorState::keepFocusOnFlags(const std::string &sheetName) {
    if (!focusFlags.peek())
        return;
    const auto [rows, columns] = focusedFlagSets(sheetName);
    const zedaridev::CellRef focused = focus.peek();
    // Row and column are corrected independently, and an absent set leaves its coordinate alone.
    // With rows 3 and 8 flagged and no column flags, a focus at row 5, column 2 moves to row 3,
    // column 2. Calling begin() relies on focusedFlagSets giving none for an empty set.
    const zedaridev::CellRef kept(
        rows && !rows->contains(focused.row) ? *rows->begin() : focused.row,
        columns && !columns->contains(focused.column) ? *columns->begin() : focused.column);
    // Called even when the focus already sits on flagged lines, which is what collapses a larger
    // selection.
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

// The result refers to the argument, to a filter's stored sheet or to `copy`, so it is valid only
// while that object lives and is not replaced.
const zedaridev::Sheet &EditorState::shownSheet(const zedaridev::Sheet &sheet,
                                                std::optional<zedaridev::Sheet> &copy) const {
    const zedaridev::Sheet *shown = &sheet;
    const auto &filters = temporaryFilters.peek();
    if (const auto filter = filters.find(sheet.name);
        filter != filters.end() && filter->second.displaySheet)
        shown = &*filter->second.displaySheet;
    // A filter still shows in editing mode; the view-only sizes below do not.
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
                // Giving a row a size also reveals it: a row with a viewing height of 30 shows
                // even if the filter has just hidden it.
                dimension.hidden = false;
            });
    return *copy;
}

} // namespace tavelle
