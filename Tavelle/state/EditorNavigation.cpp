/*
 * Turns header clicks, Home and End, typed addresses, arrow keys and data-region requests into a
 * new anchor, focus and, for whole rows or columns, axis selection. The workbook is only read; the
 * results go into the records of `EditorState`. The stepping helpers work on one axis at a time
 * with plain indices, so rows and columns share the same code. An arrow move passes through fixed
 * stages: a raw target from hidden lines or runs of values, then the flagged lines, then the merge
 * at the target, and last `select`. The selection is read with `peek()`, so navigating makes no
 * caller a reader of those fields.
 */
#include "ExcelEngine/ExcelError.h"
#include "Tavelle/document/EditorError.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorFlags.h"
#include "Tavelle/state/EditorNavigation.h"
#include "Tavelle/document/LocalizedDiagnostic.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace tavelle {

namespace {

// Tries the merges in order and returns the first that covers the cell, or null when none does;
// the cost grows with the number of merges on the sheet.
const zedaridev::CellRange *mergeContaining(const zedaridev::Sheet &sheet,
                                            zedaridev::CellRef cell) {
    for (const auto &merge : sheet.merges())
        if (merge.contains(cell.row, cell.column))
            return &merge;
    return nullptr;
}

/// One step along an axis past hidden lines; the focused index when only hidden lines follow.
std::int64_t stepPastHidden(std::int64_t focused, std::int64_t start, std::int64_t delta,
                            std::int64_t limit, const auto &isHidden) {
    // `start` may differ from `focused`: leaving a merge over rows 3 to 5 downward begins at 5,
    // giving 6. The clamp keeps a step off the grid on its first or last line.
    std::int64_t index = std::clamp<std::int64_t>(start + delta, 1, limit);
    if (delta == 0)
        return index;
    const std::int64_t direction = delta > 0 ? 1 : -1;
    while (isHidden(index) && index >= 2 && index <= limit - 1)
        index += direction;
    return isHidden(index) ? focused : index;
}

/// The flagged line at or beyond `index` in the direction, or `focused` when none is.
std::int64_t onFlaggedLine(const FlagSet &flags, std::int64_t index, std::int64_t delta,
                           std::int64_t focused) {
    // An empty set restricts nothing, and an axis that is not moving keeps its index even when
    // that line is unflagged.
    if (delta == 0 || flags.empty())
        return index;
    if (delta > 0) {
        // With flags 2, 5 and 9, a step down from 5 asks for 6 and lands on 9; from 9 it asks for
        // 10, finds none and stays on 9.
        const auto found = flags.lower_bound(index);
        return found == flags.end() ? focused : *found;
    }
    // `upper_bound` gives the first flag past `index`, so the one before it is the last flag at or
    // below `index`. With flags 2, 5 and 9, index 4 gives 2, while index 1 has nothing before it
    // and keeps the focus.
    auto found = flags.upper_bound(index);
    return found == flags.begin() ? focused : *std::prev(found);
}

/// The last index of the run of values through `start` (which holds one) in the direction, along
/// one row (`rows` false) or one column. The stored cells beyond are read window by window, each
/// twice as long as the last, so a short run reads a few cells and a long one costs one pass over
/// its stored cells rather than a lookup per index.
std::int64_t runEnd(const zedaridev::Table &table, bool rows, std::int64_t line, std::int64_t start,
                    std::int64_t direction, std::int64_t limit) {
    // `end` is the farthest index known to belong to the run, and each window starts right beside
    // it. Forward from 10 the windows are 11 to 74, then 75 to 202.
    std::int64_t end = start;
    for (std::int64_t span = 64;; span *= 2) {
        const std::int64_t first = direction > 0 ? end + 1 : std::max<std::int64_t>(end - span, 1);
        const std::int64_t last = direction > 0 ? std::min(end + span, limit) : end - 1;
        // An empty window means the run has reached the edge of the grid.
        if (first > last)
            return end;
        // Forward, the run goes on while each cell is the next index and holds a value. Backward
        // the window is still read upward: `runStart` is where the values that reach the end of
        // the window begin, and `expected` the index after the last one read.
        bool broken = false;
        // Backward example: with `end` 10, a window of 4 to 9 and values at 4, 5, 7, 8 and 9, the
        // gap at 6 moves `runStart` to 7. `expected` finishes at 10, so the run joins `end` and 7
        // is returned.
        std::int64_t runStart = first, expected = first;
        const auto visit = [&](std::int64_t index, const zedaridev::Cell &cell) {
            if (direction > 0) {
                // This counts on cells arriving in ascending order. Both a skipped index and a
                // stored cell without a value set `broken`, which then stays set for the rest of
                // the window.
                if (!broken && index == end + 1 && cell.value())
                    end = index;
                else
                    broken = true;
                return;
            }
            // A stored cell without a value pushes the start just past itself; a value after a gap
            // becomes the start itself.
            if (!cell.value() || index != expected)
                runStart = cell.value() ? index : index + 1;
            expected = index + 1;
        };
        table.forEachStoredCell(
            rows ? zedaridev::CellRange(first, line, last, line)
                 : zedaridev::CellRange(line, first, line, last),
            [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
                visit(rows ? row : column, cell);
            });
        if (direction > 0) {
            // Cells that are not stored are never visited, so a gap at the end of the window
            // leaves `broken` false and shows only as `end` falling short of `last`.
            if (broken || end < last)
                return end;
            continue;
        }
        // `expected` differs from `end` when the cell just before `end` is not stored, so nothing
        // in the window touches the run. Otherwise the run starts at `runStart`; only a window
        // filled from its first index lets the search go on.
        if (expected != end || runStart > first)
            return expected == end ? runStart : end;
        end = first;
    }
}

} // namespace

// The origin outlives each click, so extending can swing to either side of it: a click on column
// 3, extended to 6, selects 3 to 6, and extending next to 2 selects 2 to 3.
void selectHeader(EditorState &state, std::int64_t index, bool columns, bool extend) {
    std::int64_t origin = index;
    if (const auto current = state.sheetSelection().axisSelection().peek(); extend && current) {
        // A whole-column selection is recognised by spanning every row, and a whole-row one by
        // spanning every column. One of the other kind is not extended; the clicked line becomes
        // the origin.
        const bool sameKind = columns ? current->minRow == 1 && current->maxRow == zedaridev::CellRef::rowLimit
                                      : current->minColumn == 1 && current->maxColumn == zedaridev::CellRef::columnLimit;
        if (sameKind)
            origin =
                state.sheetSelection().axisOrigin().value_or(columns ? current->minColumn : current->minRow);
    }
    const zedaridev::CellRef focused = state.sheetSelection().focus().peek();
    const zedaridev::CellRef cell = columns ? zedaridev::CellRef(focused.row, index)
                                            : zedaridev::CellRef(index, focused.column);
    // Storing the anchor or the focus clears the axis selection, so both come before
    // `setAxisSelection`; the old range was read above for the same reason.
    state.sheetSelection().setAnchor(cell);
    state.sheetSelection().setFocus(cell);
    const std::int64_t low = std::min(origin, index), high = std::max(origin, index);
    state.sheetSelection().setAxisSelection(columns ? zedaridev::CellRange(1, low, zedaridev::CellRef::rowLimit, high)
                                         : zedaridev::CellRange(low, 1, high, zedaridev::CellRef::columnLimit));
    state.sheetSelection().setAxisOrigin(origin);
    state.pictureSelection().setSelectedPicture(std::nullopt);
}

// Without a structured table this is a flood fill from the focus through cells with values, and
// the selection becomes the bounding box of the cells reached. The selection stays as it is when
// the shown index is out of range or the focused cell holds no value.
void selectDataRegion(EditorState &state, const zedaridev::Workbook &workbook) {
    const std::int64_t shown = state.sheetSelection().sheetIndex().peek();
    if (shown < 0 || shown >= static_cast<std::int64_t>(workbook.sheets.size()))
        return;
    const zedaridev::Sheet &sheet = workbook.sheets[shown];
    const zedaridev::CellRef start = state.sheetSelection().focus().peek();
    if (const auto table = sheet.structuredTableContaining(start.row, start.column)) {
        state.sheetSelection().setAnchor(zedaridev::CellRef(table->ref.minRow, table->ref.minColumn));
        state.sheetSelection().setFocus(zedaridev::CellRef(table->ref.maxRow, table->ref.maxColumn));
        return;
    }
    // Populated cells are probed where the walk goes, with a finger for neighbouring lookups,
    // rather than collected from the whole sheet first.
    const zedaridev::Table &cells = sheet.primaryTable();
    zedaridev::Table::CellFinger finger;
    // The fill pushes neighbours without checking them, so row 0 or a column past the limit can
    // arrive here and must be turned away before the lookup.
    const auto populated = [&](zedaridev::CellRef cell) {
        if (cell.row < 1 || cell.column < 1 || cell.row > zedaridev::CellRef::rowLimit
            || cell.column > zedaridev::CellRef::columnLimit)
            return false;
        const auto *stored = cells.storedCell(cell.row, cell.column, finger);
        return stored && stored->value();
    };
    if (!populated(start))
        return;
    std::unordered_set<zedaridev::CellRef> visited;
    std::vector<zedaridev::CellRef> stack{start};
    zedaridev::CellRange box(start);
    std::int64_t count = 0;
    while (!stack.empty()) {
        const zedaridev::CellRef cell = stack.back();
        stack.pop_back();
        // At the limit the fill stops and the box covers only the cells counted so far.
        if (count >= dataRegionLimit)
            break;
        // A cell can be pushed by several neighbours, so it is marked when popped and later copies
        // are dropped; without this the fill would circle between neighbours until the limit.
        if (!populated(cell) || !visited.insert(cell).second)
            continue;
        ++count;
        // The box can take in empty cells: values in B2, B3 and C3 select B2:C3.
        box.minRow = std::min(box.minRow, cell.row);
        box.maxRow = std::max(box.maxRow, cell.row);
        box.minColumn = std::min(box.minColumn, cell.column);
        box.maxColumn = std::max(box.maxColumn, cell.column);
        // Only the four side neighbours are followed, so a block that touches at a corner alone is
        // not joined.
        stack.emplace_back(cell.row - 1, cell.column);
        stack.emplace_back(cell.row + 1, cell.column);
        stack.emplace_back(cell.row, cell.column - 1);
        stack.emplace_back(cell.row, cell.column + 1);
    }
    state.sheetSelection().setAnchor(zedaridev::CellRef(box.minRow, box.minColumn));
    state.sheetSelection().setFocus(zedaridev::CellRef(box.maxRow, box.maxColumn));
}

void moveFocusWithinFlags(EditorState &state, bool toEnd, bool wholeSheet, bool extend,
                                       const zedaridev::Workbook &workbook) {
    const std::int64_t shown = state.sheetSelection().sheetIndex().peek();
    if (shown < 0 || shown >= static_cast<std::int64_t>(workbook.sheets.size()))
        return;
    const zedaridev::Sheet &sheet = workbook.sheets[shown];
    zedaridev::CellRef target(wholeSheet ? 1 : state.sheetSelection().focus().peek().row, 1);
    if (toEnd) {
        // The lower bound of 1 keeps the target on the grid when the sheet reports no used column.
        target.column = std::max<std::int64_t>(sheet.maxColumn(), 1);
        if (wholeSheet)
            target.row = std::max<std::int64_t>(sheet.maxRow(), 1);
    }
    if (state.display().focusFlags().peek()) {
        const auto flagged = [&](const ByName<FlagSet> &sets) -> const FlagSet * {
            // An empty set counts as no set, which also makes `begin()` and `rbegin()` below valid
            // to dereference.
            const auto found = sets.find(sheet.name);
            return found == sets.end() || found->second.empty() ? nullptr : &found->second;
        };
        // Flags replace the used extent: with columns 3 and 7 flagged, Home goes to 3 and End to 7
        // even when data reaches column 10. Row flags matter only with `wholeSheet`, since
        // otherwise the row stays.
        if (const auto *columns = flagged(state.display().columnFlags().peek()))
            target.column = toEnd ? *columns->rbegin() : *columns->begin();
        if (const auto *rows = flagged(state.display().rowFlags().peek()); rows && wholeSheet)
            target.row = toEnd ? *rows->rbegin() : *rows->begin();
    }
    select(state, target, extend);
}

void goToCell(EditorState &state, std::string_view text, const zedaridev::Workbook &workbook) {
    const auto range = zedaridev::CellRange::parse(zedaridev::trimmedWhiteSpace(text));
    // Checking the lower bounds on the minimum and the upper bounds on the maximum is enough for
    // the whole range. Every throw in this function comes before the first store, so a refused
    // address leaves the state as it was.
    if (!range || range->minRow < 1 || range->minColumn < 1
        || range->maxRow > zedaridev::CellRef::rowLimit
        || range->maxColumn > zedaridev::CellRef::columnLimit)
        throw EditorError(EditorError::Case::invalidAddress);
    const auto &sheets = workbook.sheets;
    std::int64_t target = state.sheetSelection().sheetIndex().peek();
    if (range->sheet) {
        // Names are unique ignoring case by this rule, so at most one sheet matches.
        const std::string wanted = zedaridev::lowerCased(*range->sheet);
        const auto found = std::find_if(sheets.begin(), sheets.end(), [&](const auto &sheet) {
            return zedaridev::lowerCased(sheet.name) == wanted;
        });
        if (found == sheets.end())
            throw zedaridev::SheetError::sheetNotFound(*range->sheet);
        target = found - sheets.begin();
    } else if (target < 0 || target >= static_cast<std::int64_t>(sheets.size())) {
        // The shown index needs to be valid only when the text names no sheet.
        throw EditorError(EditorError::Case::invalidAddress);
    }
    const zedaridev::Sheet &sheet = sheets[target];
    if (sheet.state != zedaridev::SheetState::visible)
        throw excelengine::ExcelError::invalidInput(
            localizedDiagnostic("Hidden worksheets cannot be selected with Go to Cell."));
    if (sheet.contentState() != zedaridev::SheetContentState::grid)
        throw excelengine::ExcelError::invalidInput(
            localizedDiagnostic("The requested sheet has no cell grid."));
    // The position of the sheet being left is saved under its old index, so this must come before
    // the origin, index, anchor and focus are replaced.
    if (target != state.sheetSelection().sheetIndex().peek()) {
        state.sheetSelection().setSheetPosition(
            state.sheetSelection().sheetIndex().peek(),
            SheetPosition{state.sheetSelection().anchor().peek(), state.sheetSelection().focus().peek(),
                          zedaridev::Point{state.viewportState().viewport().x, state.viewportState().viewport().y}});
        state.viewportState().setOrigin(zedaridev::Point{0, 0});
        state.sheetSelection().setSheetIndex(target);
    }
    state.sheetSelection().setAnchor(zedaridev::CellRef(range->minRow, range->minColumn));
    state.sheetSelection().setFocus(zedaridev::CellRef(range->maxRow, range->maxColumn));
    // The focus lands on the range's last cell, so that cell alone decides. With rows 2 and 4
    // flagged, A5 turns flag focus off, while A2:A4 keeps it although row 3 is unflagged.
    if (state.display().focusFlags().peek()) {
        const auto outside = [&](const ByName<FlagSet> &sets, std::int64_t index) {
            const auto found = sets.find(sheet.name);
            return found != sets.end() && !found->second.empty() && !found->second.contains(index);
        };
        if (outside(state.display().rowFlags().peek(), range->maxRow)
            || outside(state.display().columnFlags().peek(), range->maxColumn)) {
            state.display().setFocusFlags(false);
            state.display().setDisplayRevision(state.display().displayRevision().peek() + 1);
        }
    }
}

void moveFocus(EditorState &state, std::int64_t rowDelta, std::int64_t columnDelta, bool extend,
                            bool toDataEdge, const zedaridev::Workbook &workbook) {
    const std::int64_t shown = state.sheetSelection().sheetIndex().peek();
    if (shown < 0 || shown >= static_cast<std::int64_t>(workbook.sheets.size())
        || (rowDelta == 0 && columnDelta == 0))
        return;
    // The sheet as shown: its filter's hidden rows and the view-only sizes count.
    std::optional<zedaridev::Sheet> shownCopy;
    const zedaridev::Sheet &sheet = shownSheet(state, workbook.sheets[shown], shownCopy);
    const zedaridev::Table &table = sheet.primaryTable();
    const zedaridev::CellRef focused = state.sheetSelection().focus().peek();
    zedaridev::CellRef target = focused;
    if (!toDataEdge) {
        std::int64_t startRow = focused.row, startColumn = focused.column;
        // Stepping starts from the merge's edge in the direction of travel; otherwise a step right
        // from B2 in a merge B2:D3 would reach C2 and be drawn back to B2. From column 4 it
        // reaches E2.
        if (const auto *merge = mergeContaining(sheet, focused)) {
            if (rowDelta != 0)
                startRow = rowDelta > 0 ? merge->maxRow : merge->minRow;
            if (columnDelta != 0)
                startColumn = columnDelta > 0 ? merge->maxColumn : merge->minColumn;
        }
        target.row =
            stepPastHidden(focused.row, startRow, rowDelta, zedaridev::CellRef::rowLimit,
                           [&](std::int64_t row) { return sheet.rowDimension(row).hidden; });
        target.column = stepPastHidden(
            focused.column, startColumn, columnDelta, zedaridev::CellRef::columnLimit,
            [&](std::int64_t column) { return sheet.columnDimension(column).hidden; });
    } else {
        // A jump follows one axis; when both deltas are given, the row wins. It goes by values
        // alone and does not skip hidden lines.
        const bool rows = rowDelta != 0;
        const std::int64_t direction = (rows ? rowDelta : columnDelta) > 0 ? 1 : -1;
        const std::int64_t limit =
            rows ? zedaridev::CellRef::rowLimit : zedaridev::CellRef::columnLimit;
        const std::int64_t current = rows ? focused.row : focused.column;
        // The focused cell and the next are neighbours: the finger finds the second where the
        // first was found.
        zedaridev::Table::CellFinger finger;
        const auto valueAt = [&](std::int64_t index) {
            const auto *cell = rows ? table.storedCell(index, focused.column, finger)
                                    : table.storedCell(focused.row, index, finger);
            return cell && cell->value();
        };
        const std::int64_t next = std::clamp<std::int64_t>(current + direction, 1, limit);
        std::int64_t result;
        // With values in rows 2 to 5 and 9, a downward jump from 2 ends the run at 5, one from 5
        // finds the next value at 9, and one from 9 goes to the last row of the grid.
        if (valueAt(current) && next != current && valueAt(next)) {
            result =
                runEnd(table, rows, rows ? focused.column : focused.row, next, direction, limit);
        } else {
            // The nearest value beyond the focus, found among the stored cells of the one row
            // or column window past it, never by probing index after index.
            std::optional<std::int64_t> found;
            if (next != current) {
                const std::int64_t first = direction > 0 ? next : 1;
                const std::int64_t last = direction > 0 ? limit : next;
                const zedaridev::CellRange window =
                    rows ? zedaridev::CellRange(first, focused.column, last, focused.column)
                         : zedaridev::CellRange(focused.row, first, focused.row, last);
                table.forEachStoredCell(window, [&](std::int64_t row, std::int64_t column,
                                                    const zedaridev::Cell &cell) {
                    if (!cell.value())
                        return;
                    const std::int64_t index = rows ? row : column;
                    // Cells come in ascending order, so forward the first value is the nearest and
                    // is kept, while backward each later value is nearer and replaces the one
                    // before.
                    if (direction > 0 ? !found : true)
                        found = index;
                });
            }
            result = found.value_or(direction > 0 ? limit : 1);
        }
        (rows ? target.row : target.column) = result;
    }
    // Flags are applied after the raw target is known, and only on the axis that moved; when no
    // flagged line lies at or beyond the target, that axis returns to the focused line.
    if (state.display().focusFlags().peek()) {
        const auto rowSet = state.display().rowFlags().peek().find(sheet.name);
        const auto columnSet = state.display().columnFlags().peek().find(sheet.name);
        if (rowSet != state.display().rowFlags().peek().end())
            target.row = onFlaggedLine(rowSet->second, target.row, rowDelta, focused.row);
        if (columnSet != state.display().columnFlags().peek().end())
            target.column =
                onFlaggedLine(columnSet->second, target.column, columnDelta, focused.column);
    }
    // Landing anywhere in a merge focuses its top-left cell. This runs after the flags, so that
    // cell may lie on an unflagged line.
    if (const auto *merge = mergeContaining(sheet, target))
        target = zedaridev::CellRef(merge->minRow, merge->minColumn);
    select(state, target, extend);
}

} // namespace tavelle
