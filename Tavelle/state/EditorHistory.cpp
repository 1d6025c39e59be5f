/*
 * Changes the open workbook by editing a copy of its document and swapping that copy in, so a
 * refused change leaves the file as it was. The wrappers for cells, sizes, structure, pictures and
 * sheets hand a lambda to performEdit, which runs it, records the former document for undo,
 * refreshes the calculation and stores the result. Undo and redo share restoreHistory, which takes
 * a whole document off one stack and puts the current one on the other. performEdit returns
 * nothing, so callers with follow-up work compare the history's revision before and after it, then
 * carry flags, selection and shown sheet over to the new layout.
 */
#include "Tavelle/state/EditorHistory.h"

#include "ExcelEngine/ExcelError.h"
#include "Tavelle/commands/ClipboardCommands.h"
#include "Tavelle/document/LocalizedDiagnostic.h"
#include "Tavelle/panels/RowEditorFields.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorFlags.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <type_traits>
#include <unordered_set>
#include <variant>

namespace tavelle {

namespace {

using Document = excelengine::ExcelDocument;

/// The first visible sheet from index 0 upward whose name is `name` (when given), else the
/// first visible sheet, else 0.
std::int64_t visibleSheetIndex(const zedaridev::Workbook &workbook,
                               const std::optional<std::string> &name) {
    const auto &sheets = workbook.sheets;
    const auto count = static_cast<std::int64_t>(sheets.size());
    if (name) {
        for (std::int64_t index = 0; index < count; ++index) {
            if (sheets[index].name == *name && !sheets[index].isHidden())
                return index;
        }
    }
    // Reached without a name, or when the named sheet is absent or hidden. With sheets A (hidden),
    // B and C, asking for "A" gives 1.
    for (std::int64_t index = 0; index < count; ++index) {
        if (!sheets[index].isHidden())
            return index;
    }
    // Also the answer for an empty list, so a caller that indexes with the result needs at least
    // one sheet.
    return 0;
}

// Swaps whole documents instead of reversing single changes: the last entry of one stack becomes
// the current document, and the current one goes onto the other stack, so the opposite command can
// bring it back.
void restoreHistory(EditorState &state, const WorkbookBinding &file, bool undoing) {
    EditHistory &history = state.history();
    const auto &source = undoing ? history.undoStack() : history.redoStack();
    // The emptiness check also protects `take`, since back() and pop_back() on an empty vector are
    // undefined.
    if (!state.display().isEditMode().peek() || source.peek().empty())
        return;
    // Holds the document between leaving its stack and entering the file; the sheet choice below
    // reads it before it is moved on.
    std::optional<Document> restored;
    const auto take = [&](std::vector<Document> &stack) {
        restored.emplace(std::move(stack.back()));
        stack.pop_back();
    };
    if (undoing)
        history.modifyUndoStack(take);
    else
        history.modifyRedoStack(take);
    state.cellDraft().setEditSheet(std::nullopt);
    WorkbookFile stored = file.get();
    // The index is valid by the edit pattern's invariant; a file replaced behind the editor's
    // back may break it, and then no sheet name is remembered.
    std::optional<std::string> shownName;
    const auto &sheets = stored.document.workbook().sheets;
    if (const std::int64_t shown = state.sheetSelection().sheetIndex().peek();
        static_cast<std::uint64_t>(shown) < sheets.size())
        shownName = sheets[shown].name;
    // Pushes a copy of the current document, which has to happen before `stored.document` is
    // overwritten further down.
    const auto keep = [&](std::vector<Document> &stack) { stack.push_back(stored.document); };
    if (undoing)
        history.modifyRedoStack(keep);
    else
        history.modifyUndoStack(keep);
    // The shown sheet is followed by name because its position may differ in the restored
    // document. If C is shown at 2 and the restored list is A, C, the index becomes 1; if C is
    // missing or hidden there, the first visible sheet is taken.
    const std::int64_t chosen = visibleSheetIndex(restored->workbook(), shownName);
    if (chosen != state.sheetSelection().sheetIndex().peek())
        state.sheetSelection().setSheetIndex(chosen);
    state.sheetSelection().setSheetPositions({});
    state.display().setDisplayRevision(state.display().displayRevision().peek() + 1);
    stored.document = std::move(*restored);
    stored.pendingEdit.reset();
    // Works on the restored document and has to precede `file.set`, which moves `stored` away.
    refreshCalculation(state, stored.document);
    file.set(std::move(stored));
    state.history().setRevision(state.history().revision().peek() + 1);
    state.cellDraft().setEditing(false);
    state.sheetSelection().setPendingMove(std::nullopt);
}

} // namespace

// Has four outcomes: outside editing mode nothing happens, a refusal sets an error, a CSV misfit
// sets a pending conversion, and success replaces the document. Only success adds an undo entry
// and raises the revision, so an unchanged revision tells the caller that the file was not edited.
void performEdit(EditorState &state, const WorkbookBinding &file, bool clearsPendingEdit,
                 const std::function<void(Document &)> &mutation) {
    if (!state.display().isEditMode().peek())
        return;
    Document copy = file.get().document;
    try {
        // Runs at once and is not kept, so lambdas may capture their caller's parameters by
        // reference. It may throw halfway through several changes, because the half-edited copy is
        // then dropped.
        mutation(copy);
    } catch (const std::exception &refusal) {
        state.history().setError(localizedErrorSentence(refusal), std::nullopt,
                                 localizedErrorDetails(refusal));
        return;
    }
    // A CSV document whose edited copy no longer fits the format is set aside, with the edit
    // already in it, as a pending conversion. File, undo stack and revision stay as they were.
    if (copy.format() == zedaridev::SheetFormat::csv && !copy.fitsCSV()) {
        state.history().setCsvConversion(std::move(copy));
        return;
    }
    // Kept visible: an index past the list (negative ones included, read unsigned) or on a
    // hidden sheet moves to the first visible sheet.
    const auto &sheets = copy.workbook().sheets;
    const std::int64_t shown = state.sheetSelection().sheetIndex().peek();
    // Tested against the edited copy, since the edit itself may remove or hide the shown sheet.
    // With index 2 and three sheets cut to two, 2 >= 2 holds and the first visible sheet is
    // chosen.
    if (static_cast<std::uint64_t>(shown) >= sheets.size() || sheets[shown].isHidden()) {
        const std::int64_t visible = visibleSheetIndex(copy.workbook(), std::nullopt);
        if (visible != shown)
            state.sheetSelection().setSheetIndex(visible);
    }
    WorkbookFile stored = file.get();
    // The former document is moved into the history, so `stored.document` must not be read until
    // the next statement gives it the edited copy.
    state.history().recordEdit(std::move(stored.document), undoLimit);
    stored.document = std::move(copy);
    // Set by applyDraftInput; the other callers here pass false and so keep a pending edit across
    // their change.
    if (clearsPendingEdit)
        stored.pendingEdit.reset();
    refreshCalculation(state, stored.document);
    file.set(std::move(stored));
    // Raised after the file holds the new document, so a caller that sees a new revision can read
    // the edited workbook from `file`.
    state.history().setRevision(state.history().revision().peek() + 1);
    state.sheetSelection().setPendingMove(std::nullopt);
}

// Writes the draft in one of three ways, tested in this order: the same plain text into the cells
// of the selection, the formatted runs into the focused cell, or the plain text into the focused
// cell. Filling the selection wins over rich text, so the runs are not used then.
void applyDraftInput(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                     bool wholeSelection, const zedaridev::CellRange &selection,
                     const FlagSet *rows, const FlagSet *columns, const std::string &text,
                     zedaridev::CellRef focusedCell) {
    const bool rich = state.cellDraft().richTextChanged().peek();
    const std::vector<zedaridev::TextRun> runs = state.cellDraft().inputRuns().peek();
    performEdit(state, file, true, [&](Document &document) {
        if (wholeSelection) {
            // The row and column flag sets go into the choice of cells, so the batch need not
            // cover the full rectangle of `selection`.
            const auto cells = selectionCells(selection, rows, columns);
            std::vector<Document::CellEntry> batch;
            batch.reserve(cells.size());
            for (const auto &cell : cells)
                batch.emplace_back(cell, text);
            // One batch within one mutation gives a single undo entry for the whole fill, and a
            // refusal leaves none of the cells changed in the file.
            document.editCells(sheet, batch);
        } else if (rich) {
            document.editRichTextCell(sheet, focusedCell.row, focusedCell.column, runs);
        } else {
            document.editCell(sheet, focusedCell, text);
        }
    });
}

void performPageOrientation(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                            bool landscape) {
    performEdit(state, file, false,
                [&](Document &document) { document.setPageOrientation(sheet, landscape); });
}

void setColumnWidths(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                     std::int64_t column, double width) {
    performEdit(state, file, false,
                [&](Document &document) { document.setColumnWidth(sheet, column, width); });
}

void setRowHeights(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                   std::int64_t row, double height) {
    performEdit(state, file, false,
                [&](Document &document) { document.setRowHeight(sheet, row, height); });
}

void performClearValues(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                        const std::vector<zedaridev::CellRef> &cells) {
    performEdit(state, file, false, [&](Document &document) {
        ClipboardCommands::applyCellTexts(document, sheet, cells);
    });
}

void performFill(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                 const std::vector<zedaridev::CellRef> &cells, FillDirection direction,
                 std::int64_t sourceRow, std::int64_t sourceColumn,
                 const zedaridev::Sheet &shownSheet) {
    performEdit(state, file, false, [&](Document &document) {
        fillCells(document, cells, direction, sourceRow, sourceColumn, shownSheet, sheet);
    });
}

void performSetCellInputs(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                          const std::vector<Document::CellEntry> &inputs) {
    performEdit(state, file, false, [&](Document &document) { document.editCells(sheet, inputs); });
}

// Saves a row's fields as one edit and rewords a refusal so that it names the field at fault. Both
// throws leave the lambda, so the copy is never stored, even if some inputs had already been
// applied to it.
void performSaveRow(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                    const std::vector<Document::CellEntry> &inputs,
                    const zedaridev::Sheet &shownSheet) {
    performEdit(state, file, false, [&](Document &document) {
        try {
            document.editCells(sheet, inputs);
        } catch (const std::exception &refusal) {
            // The document's refusal of a formula names no cell; the field whose formula alone
            // gives the same refusal is the one to correct.
            const auto cell =
                RowEditorFields::refusedFormulaCell(shownSheet, inputs, refusal.what());
            // When no single field can be blamed, the plain rethrow passes on the original
            // exception unchanged.
            if (!cell)
                throw;
            // Uses the field's title in the shown sheet, so the message points to a label the user
            // can find in the row editor.
            throw excelengine::ExcelError::invalidInput(RowEditorFields::formulaRefusal(
                RowEditorFields::title(shownSheet, cell->row, cell->column), refusal.what()));
        }
    });
}

void performOutlineRowsOrColumns(EditorState &state, const WorkbookBinding &file,
                                 std::int64_t sheet, std::int64_t first, std::int64_t last,
                                 bool columns, Document::OutlineAction action) {
    performEdit(state, file, false, [&](Document &document) {
        document.outlineAxes(sheet, first, last, columns, action);
    });
}

void setFrozenPanes(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                    std::int64_t firstRow, std::int64_t firstColumn, bool unfreeze) {
    performEdit(state, file, false, [&](Document &document) {
        // With `unfreeze` the row and column arguments are ignored, and the empty optional stands
        // for no frozen panes.
        document.setFrozenPanes(sheet, unfreeze ? std::nullopt
                                                : std::optional<zedaridev::CellRef>(
                                                    zedaridev::CellRef(firstRow, firstColumn)));
    });
}

// Applies a change to the sheet list, then repairs what depends on sheet names and positions: the
// flags, the shown sheet, the selection and the scroll origin. The repairs run only if the
// revision shows that the edit went through.
void applySheetEdit(EditorState &state, const WorkbookBinding &file,
                    const excelengine::SheetEdit &edit) {
    if (!state.display().isEditMode().peek())
        return;
    commitDraft(state, file);
    // A draft still open after the commit was not accepted, so the sheet change is dropped instead
    // of moving sheets under it.
    if (state.cellDraft().editing().peek())
        return;
    // Keeps the document from before the edit alive, because `before` refers into it and is still
    // read after performEdit has replaced the file's document.
    const WorkbookFile previous = file.get();
    const auto &before = previous.document.workbook().sheets;
    const std::int64_t shown = state.sheetSelection().sheetIndex().peek();
    const bool shownExists = shown >= 0 && shown < static_cast<std::int64_t>(before.size());
    const std::string shownName = shownExists ? before[shown].name : std::string();
    // Read after the draft commit, so a revision raised by that commit cannot pass for success of
    // the sheet edit.
    const std::int64_t beforeRevision = state.history().revision().peek();
    performEdit(state, file, false, [&](Document &document) { document.applySheetEdit(edit); });
    if (state.history().revision().peek() == beforeRevision)
        return;

    // The shown sheet is followed by name, since positions move under most of these edits.
    std::string chosen = shownName;
    std::optional<std::pair<std::string, std::string>> renamed;
    std::visit(
        [&](const auto &change) {
            using Change = std::decay_t<decltype(change)>;
            if constexpr (std::disjunction_v<
                              std::is_same<Change, excelengine::SheetEdit::Add>,
                              std::is_same<Change, excelengine::SheetEdit::Duplicate>>) {
                // A new or duplicated sheet becomes the shown one.
                chosen = change.name;
            } else if constexpr (std::is_same_v<Change, excelengine::SheetEdit::Rename>) {
                // `position` is looked up in the list from before the edit, the one that still
                // holds the old name. The shown sheet's name is updated only when it is the
                // renamed one; otherwise the search below keeps using its unchanged name.
                const std::string old = before[static_cast<std::size_t>(change.position)].name;
                renamed.emplace(old, change.name);
                if (change.position == shown)
                    chosen = change.name;
            }
        },
        edit.change);

    const WorkbookFile edited = file.get();
    const zedaridev::Workbook &workbook = edited.document.workbook();
    const auto &sheets = workbook.sheets;
    std::unordered_set<std::string> names;
    for (const zedaridev::Sheet &sheet : sheets)
        names.insert(sheet.name);
    // Moves a renamed sheet's flags to its new name, then drops entries whose sheet is gone. The
    // rename must come first: the old name is no longer in `names`, so pruning first would lose
    // the flags.
    const auto carry = [&](ByName<FlagSet> &flags) {
        if (renamed) {
            const auto found = flags.find(renamed->first);
            if (found != flags.end()) {
                // The set is taken out before the erase, which invalidates `found`, and before the
                // insertion, which may rehash the map.
                FlagSet moved = std::move(found->second);
                flags.erase(found);
                flags[renamed->second] = std::move(moved);
            } else {
                // The renamed sheet had no flags, so leftovers stored under its new name are
                // removed lest it inherit them.
                flags.erase(renamed->second);
            }
        }
        std::erase_if(flags, [&](const auto &entry) { return !names.contains(entry.first); });
    };
    state.display().modifyRowFlags(carry);
    state.display().modifyColumnFlags(carry);
    state.display().modifySheetFlags([&](std::unordered_set<std::string> &flagged) {
        // The count from erase tells whether the old name was flagged; the new name is inserted
        // only in that case.
        if (renamed && flagged.erase(renamed->first))
            flagged.insert(renamed->second);
        std::erase_if(flagged, [&](const std::string &name) { return !names.contains(name); });
    });

    // Deleting A from A, B, C while B is shown finds B at 0 instead of 1. Deleting B itself finds
    // no such name and falls back to the first visible sheet.
    const std::int64_t index = visibleSheetIndex(workbook, chosen);
    if (index != state.sheetSelection().sheetIndex().peek())
        state.sheetSelection().setSheetIndex(index);
    state.sheetSelection().setSheetPositions({});
    state.sheetSelection().setAnchor(zedaridev::CellRef(1, 1));
    state.sheetSelection().setFocus(zedaridev::CellRef(1, 1));
    state.viewportState().setOrigin(zedaridev::Point{0, 0});
    // Has to follow the reset to the first cell, which would otherwise overwrite the flagged row
    // and column that flag focus picks.
    keepFocusOnFlags(state, sheets[static_cast<std::size_t>(index)].name);
    state.display().setDisplayRevision(state.display().displayRevision().peek() + 1);
}

void performMoveRowOrColumn(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                            std::int64_t index, bool columns, std::int64_t delta) {
    performEdit(state, file, false,
                [&](Document &document) { document.moveAxis(sheet, index, columns, delta); });
}

void performInsertMovedRowsOrColumns(EditorState &state, const WorkbookBinding &file,
                                     std::int64_t sheet, std::int64_t first, std::int64_t last,
                                     bool columns, std::int64_t target) {
    performEdit(state, file, false, [&](Document &document) {
        document.moveRowsOrColumns(sheet, first, last, columns, target);
    });
}

void performMoveCells(EditorState &state, const WorkbookBinding &file, std::int64_t sourceSheet,
                      const zedaridev::CellRange &source, std::int64_t targetSheet,
                      std::int64_t targetRow, std::int64_t targetColumn) {
    performEdit(state, file, false, [&](Document &document) {
        document.moveCells(sourceSheet, source, targetSheet, targetRow, targetColumn);
    });
}

void performInsertCells(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                        const zedaridev::CellRange &range, bool down) {
    performEdit(state, file, false,
                [&](Document &document) { document.insertCells(sheet, range, down); });
}

void performInsertPicture(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                          zedaridev::ByteBuffer svg, zedaridev::ByteBuffer png, double width,
                          double height, zedaridev::CellRef cell) {
    performEdit(state, file, false, [&](Document &document) {
        document.insertPicture(sheet, svg, png, cell, width, height);
    });
}

// Passes the new anchor and frame and leaves both image arguments empty; performPictureReplace
// does the reverse, giving image data without a placement.
void performPictureResize(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                          const excelengine::SourcePicture::ID &picture,
                          const excelengine::SourceDrawing::Anchor &anchor,
                          const std::optional<zedaridev::CanvasRect> &frame) {
    performEdit(state, file, false, [&](Document &document) {
        document.updatePicture(sheet, picture, anchor, frame, std::nullopt, std::nullopt);
    });
}

void performPictureReplace(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                           const excelengine::SourcePicture::ID &picture,
                           const excelengine::SVGGraphic &svg, zedaridev::ByteBuffer png) {
    performEdit(state, file, false, [&](Document &document) {
        document.updatePicture(sheet, picture, std::nullopt, std::nullopt, svg.data, png);
    });
}

void performDeleteDrawing(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                          const excelengine::SourcePicture::ID &object) {
    performEdit(state, file, false,
                [&](Document &document) { document.deleteDrawing(sheet, object); });
}

// Inserts or deletes as many rows or columns as the selection spans, both ends included. For rows
// 3 to 5 the count is 5 - 3 + 1 = 3: insertRows starts at 3, insertRowsBelow at 6, and deleteRows
// removes three from 3.
void performStructureEdit(EditorState &state, const WorkbookBinding &file,
                          GridStructureCommand command, std::int64_t sheet,
                          const zedaridev::CellRange &selection) {
    const std::int64_t rows = selection.maxRow - selection.minRow + 1;
    const std::int64_t columns = selection.maxColumn - selection.minColumn + 1;
    performEdit(state, file, false, [&](Document &document) {
        switch (command) {
        case GridStructureCommand::insertRows:
            document.insertRows(sheet, selection.minRow, rows);
            break;
        case GridStructureCommand::insertRowsBelow:
            document.insertRows(sheet, selection.maxRow + 1, rows);
            break;
        case GridStructureCommand::insertColumns:
            document.insertColumns(sheet, selection.minColumn, columns);
            break;
        case GridStructureCommand::insertColumnsAfter:
            document.insertColumns(sheet, selection.maxColumn + 1, columns);
            break;
        case GridStructureCommand::deleteRows:
            document.deleteRows(sheet, selection.minRow, rows);
            break;
        case GridStructureCommand::deleteColumns:
            document.deleteColumns(sheet, selection.minColumn, columns);
            break;
        }
    });
}

// Moves the focused row or column one place and takes its flag and the focus along. It does
// nothing while a draft is open or flag focus is on.
void moveFocusedRowOrColumn(EditorState &state, const WorkbookBinding &file, bool columns,
                            std::int64_t delta) {
    if (!state.display().isEditMode().peek() || state.cellDraft().editing().peek()
        || state.display().focusFlags().peek())
        return;
    // Just single steps are accepted, which is what lets the flag update below be a plain exchange
    // between two neighbours.
    if (delta != 1 && delta != -1)
        return;
    const zedaridev::CellRef focused = state.sheetSelection().focus().peek();
    const std::int64_t index = columns ? focused.column : focused.row;
    const std::int64_t target = index + delta;
    const std::int64_t limit =
        columns ? zedaridev::CellRef::columnLimit : zedaridev::CellRef::rowLimit;
    // Indices start at 1, so moving row 1 up gives target 0 and stops here, as does a step past
    // the sheet's last row or column.
    if (target < 1 || target > limit)
        return;
    const std::int64_t before = state.history().revision().peek();
    performMoveRowOrColumn(state, file, state.sheetSelection().sheetIndex().peek(), index, columns,
                           delta);
    if (state.history().revision().peek() == before)
        return;

    // A flag stays on the row or column it was set on, wherever that moved.
    const WorkbookFile stored = file.get();
    const auto &sheets = stored.document.workbook().sheets;
    if (const std::int64_t shown = state.sheetSelection().sheetIndex().peek();
        static_cast<std::uint64_t>(shown) < sheets.size()) {
        const std::string &name = sheets[static_cast<std::size_t>(shown)].name;
        // Both flags are removed before either is put back, so that one insertion cannot be
        // mistaken for the other's old flag. Moving flagged row 4 down past unflagged row 5 leaves
        // 5 flagged and 4 not; if both were flagged, both stay so.
        const auto exchange = [&](std::unordered_map<std::string, FlagSet> &flags) {
            FlagSet &set = flags[name];
            const bool indexFlagged = set.erase(index) > 0;
            const bool targetFlagged = set.erase(target) > 0;
            if (indexFlagged)
                set.insert(target);
            if (targetFlagged)
                set.insert(index);
        };
        if (columns)
            state.display().modifyColumnFlags(exchange);
        else
            state.display().modifyRowFlags(exchange);
    }
    // The focus follows the moved line and keeps its other coordinate: from row 4, column 2, a
    // step down selects row 5, column 2.
    select(state,
           columns ? zedaridev::CellRef(focused.row, target)
                   : zedaridev::CellRef(target, focused.column),
           /*extend=*/false);
}

// Wraps performStructureEdit with the checks for a user command. Flag focus is refused with a
// message, whereas being outside editing mode ends it silently.
void changeStructure(EditorState &state, const WorkbookBinding &file,
                     GridStructureCommand command) {
    if (!state.display().isEditMode().peek())
        return;
    if (state.display().focusFlags().peek()) {
        state.history().setError(
            localizedDiagnostic("Leave focus before inserting or deleting rows and columns."));
        return;
    }
    commitDraft(state, file);
    if (state.cellDraft().editing().peek())
        return;
    // Selection and revision are read after the commit, so the edit uses the selection the commit
    // leaves, and a revision it raised does not count as this edit's success.
    const zedaridev::CellRange range = state.sheetSelection().selection();
    const std::int64_t before = state.history().revision().peek();
    performStructureEdit(state, file, command, state.sheetSelection().sheetIndex().peek(), range);
    // Selects the top left cell of the former range, also after inserting below or after it. For
    // rows 3 to 5 in column 2 that is row 3, column 2.
    if (state.history().revision().peek() != before)
        select(state, zedaridev::CellRef(range.minRow, range.minColumn), /*extend=*/false);
}

void undo(EditorState &state, const WorkbookBinding &file) {
    restoreHistory(state, file, /*undoing=*/true);
}

void redo(EditorState &state, const WorkbookBinding &file) {
    restoreHistory(state, file, /*undoing=*/false);
}

} // namespace tavelle
