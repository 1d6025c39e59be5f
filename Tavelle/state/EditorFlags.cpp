#include "Tavelle/state/EditorFlags.h"

#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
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

/// Whether the cells of one column show a kept text, walked down the column. The answer is
/// remembered per value while the cells share a number format, since one value under one format
/// always shows one text and a filtered column mostly repeats a few values; the memory is
/// bounded, so a column of distinct values costs one displayed text per cell as before.
class KeptTextColumn {
public:
    bool keeps(excelengine::FormulaEvaluator::Session &session, std::int64_t sheetIndex,
               const zedaridev::Table &cells, zedaridev::CellRef cell,
               const zedaridev::DateEpoch &epoch, const std::unordered_set<std::string> &kept) {
        const zedaridev::Cell *stored = cells.storedCell(cell.row, cell.column, m_finger);
        const std::string &format =
            (stored ? stored->style() : zedaridev::CellStyle::defaultStyle()).numberFormat;
        if (&format != m_format) {
            m_format = &format;
            m_known.clear();
            m_empty.reset();
        }
        auto value = session.value(cell.row, cell.column, sheetIndex);
        if (!value) {
            if (!m_empty)
                m_empty = kept.contains(
                    excelengine::ExcelFormulaTextFormatter::displayText(value, format, epoch));
            return *m_empty;
        }
        if (const auto known = m_known.find(*value); known != m_known.end())
            return known->second;
        const bool keeps = kept.contains(
            excelengine::ExcelFormulaTextFormatter::displayText(value, format, epoch));
        if (m_known.size() >= knownLimit)
            m_known.clear();
        m_known.emplace(std::move(*value), keeps);
        return keeps;
    }

private:
    static constexpr std::size_t knownLimit = 4096;
    zedaridev::Table::CellFinger m_finger;
    /// The format the answers hold for, compared by identity: cells sharing a style share it.
    const std::string *m_format = nullptr;
    std::unordered_map<zedaridev::CellValue, bool> m_known;
    std::optional<bool> m_empty;
};

/// Computes a filter's hidden rows over the sheet at `sheetIndex` and its shown sheet.
void filterSheet(TemporaryFilter &filter, const zedaridev::Sheet &sheet, std::int64_t sheetIndex,
                 excelengine::FormulaEvaluator::Session &session,
                 const zedaridev::DateEpoch &epoch) {
    // The header row is never hidden. A row is hidden at the first filtered column whose text
    // is not kept; the rest of its columns are not examined.
    const std::int64_t firstRow = filter.range.minRow + 1;
    const std::int64_t span = std::max<std::int64_t>(filter.range.maxRow - firstRow + 1, 0);
    const zedaridev::Table &cells = sheet.primaryTable();
    std::vector<KeptTextColumn> walks(filter.columns.size());
    std::vector<bool> hides(static_cast<std::size_t>(span));
    std::size_t hiddenCount = 0;
    for (std::int64_t offset = 0; offset < span; ++offset) {
        std::size_t column = 0;
        for (const auto &condition : filter.columns) {
            const auto &kept = condition.second;
            if (kept.empty()
                || !walks[column].keeps(session, sheetIndex, cells,
                                        zedaridev::CellRef(firstRow + offset, condition.first),
                                        epoch, kept)) {
                hides[static_cast<std::size_t>(offset)] = true;
                ++hiddenCount;
                break;
            }
            ++column;
        }
    }
    filter.hiddenRows.clear();
    filter.hiddenRows.reserve(hiddenCount);
    for (std::int64_t offset = 0; offset < span; ++offset)
        if (hides[static_cast<std::size_t>(offset)])
            filter.hiddenRows.insert(firstRow + offset);

    // Every row of the span gets the filter's hidden state, so rows the file hides but the
    // filter keeps show again. The row map is built in row order with hints rather than row by
    // row through the sheet, and the last shown sheet is released first so that its nodes are
    // reused: a filter hiding most of 100,000 rows writes as many entries each time. The copy
    // shares the cells and every other map with the document's sheet.
    filter.displaySheet.reset();
    std::map<std::int64_t, zedaridev::RowDimension> rows = sheet.rowDimensions();
    zedaridev::RowDimension hiddenRow;
    hiddenRow.hidden = true;
    auto next = rows.lower_bound(firstRow);
    for (std::int64_t offset = 0; offset < span; ++offset) {
        const std::int64_t row = firstRow + offset;
        const bool hidden = hides[static_cast<std::size_t>(offset)];
        if (next != rows.end() && next->first == row) {
            next->second.hidden = hidden;
            ++next;
        } else if (hidden) {
            rows.emplace_hint(next, row, hiddenRow);
        }
    }
    zedaridev::Sheet shown = sheet;
    shown.setRowDimensions(std::move(rows));
    filter.displaySheet = std::move(shown);
}

void noteFlagAdded(EditorState &state) {
    if (DisplayState::flagHintShown())
        return;
    DisplayState::setFlagHintShown(true);
    state.display().setShowFlagHint(true);
}

} // namespace

void toggleAxisFlags(EditorState &state, const std::string &sheetName, std::int64_t index,
                     bool columns) {
    bool inserted = false;
    const auto toggle = [&](std::unordered_map<std::string, FlagSet> &sets) {
        FlagSet &flags = sets[sheetName];
        inserted = flags.insert(index).second;
        if (!inserted)
            flags.erase(index);
    };
    if (columns)
        state.display().modifyColumnFlags(toggle);
    else
        state.display().modifyRowFlags(toggle);
    if (inserted)
        noteFlagAdded(state);
    keepFocusOnFlags(state, sheetName);
    state.display().setDisplayRevision(state.display().displayRevision().peek() + 1);
}

void toggleSheetFlag(EditorState &state, const std::string &sheetName) {
    bool inserted = false;
    state.display().modifySheetFlags([&](std::unordered_set<std::string> &flagged) {
        inserted = flagged.insert(sheetName).second;
        if (!inserted)
            flagged.erase(sheetName);
    });
    if (inserted)
        noteFlagAdded(state);
    state.display().setDisplayRevision(state.display().displayRevision().peek() + 1);
}

void toggleFlagFocus(EditorState &state, const std::string &sheetName,
                     const zedaridev::Workbook *workbook) {
    state.display().setFocusFlags(!state.display().focusFlags().peek());
    keepFocusOnFlags(state, sheetName);
    state.viewportState().setOrigin(zedaridev::Point{0, 0});
    const auto &flagged = state.display().sheetFlags().peek();
    if (state.display().focusFlags().peek() && workbook && !flagged.contains(sheetName)) {
        const auto &sheets = workbook->sheets;
        for (std::size_t index = 0; index < sheets.size(); ++index) {
            if (sheets[index].state == zedaridev::SheetState::visible
                && flagged.contains(sheets[index].name)) {
                selectSheet(state, static_cast<std::int64_t>(index), *workbook);
                break;
            }
        }
    }
    state.display().setDisplayRevision(state.display().displayRevision().peek() + 1);
}

void setViewingSize(EditorState &state, const std::string &sheetName, std::int64_t index,
                    bool columns, double size) {
    if (state.display().isEditMode().peek())
        return;
    const auto store =
        [&](std::unordered_map<std::string, std::unordered_map<std::int64_t, double>> &sizes) {
            sizes[sheetName][index] = size;
        };
    if (columns)
        state.display().modifyViewingColumnWidths(store);
    else
        state.display().modifyViewingRowHeights(store);
    state.display().setDisplayRevision(state.display().displayRevision().peek() + 1);
}

std::string displayedText(EditorState &state, zedaridev::CellRef cell,
                          const zedaridev::Sheet &sheet, const zedaridev::Workbook &workbook) {
    const std::int64_t index =
        sheetNamed(workbook, sheet.name).value_or(state.sheetSelection().sheetIndex().peek());
    return excelengine::ExcelFormulaTextFormatter::displayText(
        calculationSession(state, workbook).value(cell.row, cell.column, index),
        sheet.style(cell.row, cell.column).numberFormat, workbook.epoch);
}

void applyTemporaryFilter(EditorState &state, const zedaridev::Workbook &workbook) {
    if (state.display().temporaryFilters().peek().empty())
        return;
    auto &session = calculationSession(state, workbook);
    state.display().modifyTemporaryFilters([&](ByName<TemporaryFilter> &filters) {
        for (auto &entry : filters) {
            const auto index = sheetNamed(workbook, entry.first);
            if (!index)
                continue;
            filterSheet(entry.second, workbook.sheets[static_cast<std::size_t>(*index)], *index,
                        session, workbook.epoch);
        }
    });
    state.display().setDisplayRevision(state.display().displayRevision().peek() + 1);
}

void keepFocusOnFlags(EditorState &state, const std::string &sheetName) {
    if (!state.display().focusFlags().peek())
        return;
    const auto [rows, columns] = focusedFlagSets(state, sheetName);
    const zedaridev::CellRef focused = state.sheetSelection().focus().peek();
    const zedaridev::CellRef kept(
        rows && !rows->contains(focused.row) ? *rows->begin() : focused.row,
        columns && !columns->contains(focused.column) ? *columns->begin() : focused.column);
    select(state, kept, false);
}

zedaridev::Sheet displaySheet(const EditorState &state, const zedaridev::Sheet &sheet) {
    // A view that derives its sheet from here reads these fields; keys read them unrecorded.
    (void)state.display().temporaryFilters().get();
    (void)state.display().isEditMode().get();
    (void)state.display().viewingColumnWidths().get();
    (void)state.display().viewingRowHeights().get();
    std::optional<zedaridev::Sheet> copy;
    return shownSheet(state, sheet, copy);
}

const zedaridev::Sheet &shownSheet(const EditorState &state, const zedaridev::Sheet &sheet,
                                   std::optional<zedaridev::Sheet> &copy) {
    const zedaridev::Sheet *shown = &sheet;
    const auto &filters = state.display().temporaryFilters().peek();
    if (const auto filter = filters.find(sheet.name);
        filter != filters.end() && filter->second.displaySheet)
        shown = &*filter->second.displaySheet;
    if (state.display().isEditMode().peek())
        return *shown;
    const auto &widths = state.display().viewingColumnWidths().peek();
    const auto &heights = state.display().viewingRowHeights().peek();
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
