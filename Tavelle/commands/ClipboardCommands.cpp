/*
 * Moves cells between the workbook and the clipboard, finishes a pending move and restyles the
 * selection. The entry points read the sheet, the selection and the flag sets from the editor
 * state, then give `performEdit` a lambda around one of the edit bodies, which see just the
 * document and plain values. `paste` decides first between a pending move and the clipboard, then
 * between a cells record and plain text. What the copy, paste and move steps throw inside their
 * try blocks ends up as a sentence in the history. A new selection is set after the edit, once the
 * range it covered is known.
 */
#include "Tavelle/commands/ClipboardCommands.h"

#include "ExcelEngine/document/StyleBookkeeping.h"
#include "Tavelle/document/EditorError.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/ShownSheet.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <algorithm>
#include <exception>

namespace tavelle::ClipboardCommands {

using excelengine::ExcelDocument;
using zedaridev::CellRange;
using zedaridev::CellRef;

namespace {

// Shared by the catch blocks of copy, paste and move; the exception goes no further than the
// history's error.
void showError(EditorState &state, const std::exception &error) {
    state.history().setError(localizedErrorSentence(error));
}

// A pending move keeps its source sheet by name, so the index is looked up again when the move
// completes; a position noted earlier could belong to another sheet by then. The comparison is
// exact, and an unknown name gives nullopt.
std::optional<std::int64_t> sheetIndexNamed(const zedaridev::Workbook &workbook,
                                            const std::string &name) {
    for (std::size_t i = 0; i < workbook.sheets.size(); ++i)
        if (workbook.sheets[i].name == name)
            return static_cast<std::int64_t>(i);
    return std::nullopt;
}

// The anchor on the range's top-left cell and the focus on its bottom-right; assigned before a
// whole-line selection, which they would clear.
void selectRange(EditorState &state, const CellRange &range) {
    state.sheetSelection().setAnchor(CellRef(range.minRow, range.minColumn));
    state.sheetSelection().setFocus(range.bottomRight());
}

// Pastes a cells record at the top-left cell of the selection. The parse and the flag-focus check
// stand before `performEdit`, so what they throw reaches `paste` without an edit having begun.
void pasteRecord(EditorState &state, const WorkbookBinding &file, const std::string &json,
                 bool valuesOnly, bool insert) {
    const GridTransfer record = GridTransfer::fromJSON(json);
    if (insert && state.display().focusFlags().peek())
        throw EditorError(EditorError::Case::clipboardAxisMismatch);
    const WorkbookFile current = file.get();
    const std::int64_t sheet = state.sheetSelection().sheetIndex().peek();
    const FocusedFlags flags = focusedFlags(
        state.display(), current.document.workbook().sheets[static_cast<std::size_t>(sheet)].name);
    const CellRange selection = state.sheetSelection().selection();
    const std::optional<GridTransfer::Axis> axis =
        GridTransfer::axisOf(state.sheetSelection().axisSelection().peek());
    // Filled through the lambda's reference. It stays empty when the edit body reports no range,
    // and the selection is then left where it was.
    std::optional<CellRange> pasted;
    performEdit(state, file, false, [&](ExcelDocument &document) {
        pasteTransfer(document, record, sheet, selection.minRow, selection.minColumn,
                      flags.rowSet(), flags.columnSet(), valuesOnly, insert, axis, pasted);
    });
    if (pasted)
        selectRange(state, *pasted);
}

// Plain text carries no whole rows or columns, so an insert is refused before the text is even
// parsed.
void pasteText(EditorState &state, const WorkbookBinding &file, const std::string &text,
               bool valuesOnly, bool insert) {
    if (insert)
        throw EditorError(EditorError::Case::clipboardAxisMismatch);
    const TextGrid rows = parseTabSeparatedText(text);
    // Rows may differ in length, so the cells are summed for the limit while the longest row sets
    // the number of target columns. Rows of 3, 1 and 2 cells give `cells` = 6 and `longest` = 3.
    std::int64_t cells = 0;
    std::size_t longest = 0;
    for (const auto &row : rows) {
        cells += static_cast<std::int64_t>(row.size());
        longest = std::max(longest, row.size());
    }
    // Exactly `cellLimit` cells still pass. The test comes before the targets are worked out and
    // the edit starts.
    if (cells > GridTransfer::cellLimit)
        throw EditorError(EditorError::Case::selectionTooLarge);
    const WorkbookFile current = file.get();
    const std::int64_t sheet = state.sheetSelection().sheetIndex().peek();
    const FocusedFlags flags = focusedFlags(
        state.display(), current.document.workbook().sheets[static_cast<std::size_t>(sheet)].name);
    const CellRange selection = state.sheetSelection().selection();
    const CellRef origin(selection.minRow, selection.minColumn);
    const PasteTargets targets =
        flaggedPasteTargets(origin.row, origin.column, static_cast<std::int64_t>(rows.size()),
                            static_cast<std::int64_t>(longest), flags.rowSet(), flags.columnSet());
    // Remembered because a revision that has not moved after `performEdit` is the sign that the
    // document did not change.
    const std::int64_t revision = state.history().revision().peek();
    performEdit(state, file, false, [&](ExcelDocument &document) {
        pasteTextGrid(document, rows, targets, valuesOnly, sheet);
    });
    // Without a change the selection stays. The two tests for empty targets also guard the
    // `back()` calls below, which are undefined on an empty vector.
    if (state.history().revision().peek() == revision || targets.rows.empty()
        || targets.columns.empty())
        return;
    // The new selection runs from the origin to the last target, lines skipped in between
    // included: targets in rows 3, 5 and 9 select rows 3 to 9. The min and max keep the corners in
    // order wherever the last target lies relative to the origin.
    const CellRef last(targets.rows.back(), targets.columns.back());
    selectRange(
        state,
        CellRange(CellRef(std::min(origin.row, last.row), std::min(origin.column, last.column)),
                  CellRef(std::max(origin.row, last.row), std::max(origin.column, last.column))));
}

} // namespace

// The sets are copied, so the result does not follow later changes of the flags. A side that is
// left out makes `rowSet()` or `columnSet()` return null rather than a pointer to an empty set.
FocusedFlags focusedFlags(const DisplayState &display, const std::string &sheetName) {
    FocusedFlags flags;
    if (!display.focusFlags().peek())
        return flags;
    // The iterator of one `peek()` is compared with the end of another, so both calls must refer
    // to the same map.
    if (const auto rows = display.rowFlags().peek().find(sheetName);
        rows != display.rowFlags().peek().end() && !rows->second.empty())
        flags.rows = rows->second;
    if (const auto columns = display.columnFlags().peek().find(sheetName);
        columns != display.columnFlags().peek().end() && !columns->second.empty())
        flags.columns = columns->second;
    return flags;
}

bool copySelection(EditorState &state, const WorkbookBinding &file, Pasteboard &pasteboard) {
    // Done before the record is built, so a copy that then fails has still ended the pending move.
    state.sheetSelection().setPendingMove(std::nullopt);
    std::string json;
    // Declared outside the try because the displayed texts are needed once more for the
    // clipboard's plain text.
    GridTransfer record;
    try {
        // `workbook` is a reference into this file value, so `current` must stay alive until the
        // record is complete.
        const WorkbookFile current = file.get();
        const zedaridev::Workbook &workbook = current.document.workbook();
        const std::int64_t sheet = state.sheetSelection().sheetIndex().peek();
        const FocusedFlags flags =
            focusedFlags(state.display(), workbook.sheets[static_cast<std::size_t>(sheet)].name);
        record = GridTransfer::fromSelection(
            workbook, sheet, state.sheetSelection().selection(),
            GridTransfer::axisOf(state.sheetSelection().axisSelection().peek()), flags.rowSet(),
            flags.columnSet(), calculationSession(state, workbook));
        json = record.jsonData();
    } catch (const std::exception &error) {
        showError(state, error);
        return false;
    }
    // Reached only with the record and its JSON complete, so a failure above leaves the former
    // clipboard contents in place.
    pasteboard.clearContents();
    return pasteboard.writeCells(json, tabSeparatedText(record.displayed));
}

void paste(EditorState &state, const WorkbookBinding &file, Pasteboard &pasteboard, bool valuesOnly,
           bool insert) {
    if (!state.display().isEditMode().peek())
        return;
    // Copied out of the state, because `completeMove` receives it by reference and may clear the
    // state's pending move while it runs.
    if (const std::optional<PendingMove> move = state.sheetSelection().pendingMove().peek()) {
        // An equal change count means that nothing has been put on the clipboard since the move
        // was started.
        if (pasteboard.changeCount() == move->pasteboardChange && !valuesOnly) {
            completeMove(state, file, pasteboard, *move, insert);
            return;
        }
        // The clipboard has changed or just values are wanted: the move is given up and the
        // clipboard is pasted like any other.
        state.sheetSelection().setPendingMove(std::nullopt);
    }
    try {
        // A copy writes both forms, so the record is tried first and the text serves content that
        // has no record. With neither, nothing happens.
        if (const std::optional<std::string> record = pasteboard.cellsRecord())
            pasteRecord(state, file, *record, valuesOnly, insert);
        else if (const std::optional<std::string> text = pasteboard.plainText())
            pasteText(state, file, *text, valuesOnly, insert);
    } catch (const std::exception &error) {
        showError(state, error);
    }
}

// A move that has lost its source or would change nothing ends quietly with the pending move
// cleared. A refusal is thrown to the catch at the end, which shows it and does not clear the
// pending move, so another target can be tried.
void completeMove(EditorState &state, const WorkbookBinding &file, Pasteboard &pasteboard,
                  const PendingMove &move, bool insert) {
    const WorkbookFile current = file.get();
    const std::optional<std::int64_t> source =
        sheetIndexNamed(current.document.workbook(), move.sheet);
    if (!source) {
        state.sheetSelection().setPendingMove(std::nullopt);
        return;
    }
    try {
        if (state.display().focusFlags().peek())
            throw EditorError(EditorError::Case::moveInFocus);
        // Selected whole rows or columns take precedence over the cell selection as the target.
        const CellRange target = state.sheetSelection().axisSelection().peek().value_or(
            state.sheetSelection().selection());
        const std::int64_t sheet = state.sheetSelection().sheetIndex().peek();
        const std::int64_t revision = state.history().revision().peek();
        CellRange moved;
        if (insert) {
            // An insert shifts whole lines, so the pending block must be rows or columns, and they
            // must come from the sheet shown.
            if (!move.axis)
                throw EditorError(EditorError::Case::moveInsertNeedsAxis);
            if (*source != sheet)
                throw EditorError(EditorError::Case::moveInsertOtherSheet);
            const bool columns = *move.axis == GridTransfer::Axis::columns;
            const std::int64_t first = columns ? move.range.minColumn : move.range.minRow;
            const std::int64_t last = columns ? move.range.maxColumn : move.range.maxRow;
            const std::int64_t at = columns ? target.minColumn : target.minRow;
            // Inserting the block before one of its own lines, or before the line right after it,
            // would leave the order as it is. For rows 3 to 5 that is a target of 3, 4, 5 or 6.
            if (first <= at && at <= last + 1) {
                state.sheetSelection().setPendingMove(std::nullopt);
                return;
            }
            performInsertMovedRowsOrColumns(state, file, *source, first, last, columns, at);
            const std::int64_t count = last - first + 1;
            // Where the block starts afterwards. Moving down, the lines taken out above the target
            // shift it up by `count`: rows 3 to 5 inserted before row 9 start at 9 - 3 = 6 and
            // fill 6 to 8. Moving up to row 2, they start at 2.
            const std::int64_t f = at < first ? at : at - count;
            moved = columns ? CellRange(1, f, CellRef::rowLimit, f + count - 1)
                            : CellRange(f, 1, f + count - 1, CellRef::columnLimit);
        } else {
            const std::int64_t height = move.range.maxRow - move.range.minRow + 1;
            const std::int64_t width = move.range.maxColumn - move.range.minColumn + 1;
            // Whole columns can land only from row 1 and whole rows only from column A; elsewhere
            // they would run over the sheet's edge.
            if (move.axis == GridTransfer::Axis::columns && target.minRow != 1)
                throw EditorError(EditorError::Case::moveColumnsNeedRowOne);
            if (move.axis == GridTransfer::Axis::rows && target.minColumn != 1)
                throw EditorError(EditorError::Case::moveRowsNeedColumnA);
            // A single cell stands for the top-left corner of the target, while a larger selection
            // must match the block's size. B2:C4 is 3 high and 2 wide, so E1 and E1:F3 are
            // accepted and E1:F2 is refused.
            if (!move.axis && !target.isSingleCell()
                && (target.maxRow - target.minRow + 1 != height
                    || target.maxColumn - target.minColumn + 1 != width))
                throw EditorError(EditorError::Case::moveSizeMismatch);
            // The block would land on itself, so the move ends without an edit.
            if (*source == sheet && target.minRow == move.range.minRow
                && target.minColumn == move.range.minColumn) {
                state.sheetSelection().setPendingMove(std::nullopt);
                return;
            }
            performMoveCells(state, file, *source, move.range, sheet, target.minRow,
                             target.minColumn);
            // The range to select is cut off at the last row and column, so it never reaches
            // outside the sheet.
            moved = CellRange(target.minRow, target.minColumn,
                              std::min(target.minRow + height - 1, CellRef::rowLimit),
                              std::min(target.minColumn + width - 1, CellRef::columnLimit));
        }
        // The edit changed nothing, so the clipboard and the selection are left alone.
        if (state.history().revision().peek() == revision)
            return;
        if (pasteboard.changeCount() == move.pasteboardChange)
            pasteboard.clearContents();
        selectRange(state, moved);
        if (move.axis)
            state.sheetSelection().setAxisSelection(moved);
    } catch (const std::exception &error) {
        showError(state, error);
    }
}

// `pasted` is assigned after the paste has returned; if the paste throws, it keeps its former
// value.
void pasteTransfer(ExcelDocument &document, const GridTransfer &record, std::int64_t sheetIndex,
                   std::int64_t targetRow, std::int64_t targetColumn, const FlagSet *flaggedRows,
                   const FlagSet *flaggedColumns, bool valuesOnly, bool insert,
                   std::optional<GridTransfer::Axis> selectionAxis,
                   std::optional<CellRange> &pasted) {
    pasted = record.paste(document, sheetIndex, targetRow, targetColumn, flaggedRows,
                          flaggedColumns, valuesOnly, insert, selectionAxis);
}

// Texts {a, b} and {c} with target rows 2 and 4 and columns 3 and 4 put a in C2, b in D2 and c in
// C4, and D4 gets no entry. Rows or cells beyond the targets are dropped, and the rest goes to the
// document in one call.
void pasteTextGrid(ExcelDocument &document, const TextGrid &rows, const PasteTargets &targets,
                   bool valuesOnly, std::int64_t sheetIndex) {
    std::vector<ExcelDocument::CellEntry> pairs;
    for (std::size_t i = 0; i < rows.size() && i < targets.rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size() && j < targets.columns.size(); ++j)
            pairs.emplace_back(CellRef(targets.rows[i], targets.columns[j]), rows[i][j]);
    if (valuesOnly)
        pasteTextValues(document, sheetIndex, pairs);
    else
        document.editCells(sheetIndex, pairs);
}

// Takes the cells as already chosen and looks at neither flags nor selection; an empty list
// becomes an empty batch.
void applyCellTexts(ExcelDocument &document, std::int64_t sheetIndex,
                    const std::vector<CellRef> &cells) {
    std::vector<ExcelDocument::CellEntry> batch;
    batch.reserve(cells.size());
    for (const CellRef &cell : cells)
        batch.emplace_back(cell, std::string());
    document.editCells(sheetIndex, batch);
}

void applyQuickStyle(ExcelDocument &document, std::optional<GridTransfer::Axis> selectionAxis,
                     std::int64_t sheetIndex, const CellRange &selection, bool flagFocus,
                     const FocusedFlags &flags, const StyleChange &change) {
    if (!selectionAxis) {
        for (const CellRange &block : selectionBlocks(selection, flags.rowSet(), flags.columnSet()))
            document.updateCellStyles(sheetIndex, block, change);
        return;
    }
    // Tests the focus itself and not the sets, because focus can be on while the sheet has no
    // flags and both sets are missing.
    if (flagFocus)
        throw EditorError(EditorError::Case::clipboardAxisMismatch);
    document.updateAxisStyles(sheetIndex, selection,
                              *selectionAxis == GridTransfer::Axis::rows
                                  ? ExcelDocument::FormatScope::rows
                                  : ExcelDocument::FormatScope::columns,
                              change);
}

void applyInspectorStyle(ExcelDocument &document, InspectorScope scope, std::int64_t sheetIndex,
                         const CellRange &selection, bool flagFocus, const FocusedFlags &flags,
                         const StyleChange &change) {
    ExcelDocument::FormatScope formatScope = ExcelDocument::FormatScope::cells;
    switch (scope) {
    case InspectorScope::workbook: {
        // The change runs on a local copy of the Normal style and just the font is written back,
        // so whatever else the change touches has no effect at this scope.
        zedaridev::CellStyle normal = excelengine::normalStyle(document.workbook());
        change(normal);
        document.setDefaultFont(normal.font);
        return;
    }
    case InspectorScope::text:
    case InspectorScope::page:
        return;
    case InspectorScope::cells:
        formatScope = ExcelDocument::FormatScope::cells;
        break;
    case InspectorScope::rows:
        formatScope = ExcelDocument::FormatScope::rows;
        break;
    case InspectorScope::columns:
        formatScope = ExcelDocument::FormatScope::columns;
        break;
    case InspectorScope::sheet:
        formatScope = ExcelDocument::FormatScope::sheet;
        break;
    }
    // Without flag focus the selection is one block, even if flag sets were passed in.
    const std::vector<CellRange> blocks =
        flagFocus ? selectionBlocks(selection, flags.rowSet(), flags.columnSet())
                  : std::vector<CellRange>{selection};
    for (const CellRange &block : blocks)
        document.updateAxisStyles(sheetIndex, block, formatScope, change);
}

void applyStyle(WorkbookViewState &view, InspectorScope scope, const StyleChange &change) {
    EditorState &state = view.state();
    if (!state.display().isEditMode().peek())
        return;
    // Comes before the selection is read and the style applied, so the typed text is already in
    // the document by then.
    commitDraft(state, view.file());
    if (state.cellDraft().editing().peek())
        return;
    const CellRange selection = state.sheetSelection().selection();
    const std::int64_t sheet = state.sheetSelection().sheetIndex().peek();
    const auto rows = flaggedRows(view);
    const auto columns = flaggedColumns(view);
    // Only the cells scope is limited, and just the cells that the flag sets leave are counted; a
    // count equal to the limit passes. The error is stored directly because nothing in this method
    // catches a throw.
    if (scope == InspectorScope::cells
        && countSelectionCells(selection, rows ? &*rows : nullptr, columns ? &*columns : nullptr)
               > selectionCellLimit) {
        state.history().setError(EditorError(EditorError::Case::selectionTooLarge).description());
        return;
    }
    const FocusedFlags flags{rows, columns};
    const bool flagFocus = state.display().focusFlags().peek();
    performEdit(state, view.file(), false, [&](ExcelDocument &document) {
        applyInspectorStyle(document, scope, sheet, selection, flagFocus, flags, change);
    });
}

void formatFromHeader(WorkbookViewState &view, bool isColumn) {
    // The scope is set before the inspector is shown, so it opens at the header's rows or columns
    // and not at the scope used last.
    view.dialogs().setInspectorScope(isColumn ? InspectorScope::columns : InspectorScope::rows);
    view.state().panels().setShowInspector(true);
}

} // namespace tavelle::ClipboardCommands
