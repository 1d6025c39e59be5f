/*
 * Changes the document through whole-document snapshots and moves those snapshots between the undo
 * and redo stacks. Most methods wrap one document call in a lambda and hand it to performEdit,
 * which tries it on a copy, then stores the copy and pushes the former document. applySheetEdit
 * goes further: it commits the draft first, then carries flags and the shown sheet over to the new
 * sheet list. undo and redo share restoreHistory with the stacks swapped.
 */
#include "Tavelle/ClipboardCommands.h"
#include "Tavelle/EditorState.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <type_traits>
#include <unordered_set>
#include <variant>

namespace tavelle {

namespace {

/// The first visible sheet from index 0 upward whose name is `name` (when given), else the
/// first visible sheet, else 0.
std::int64_t visibleSheetIndex(const zedaridev::Workbook &workbook,
                               const std::optional<std::string> &name) {
    const auto &sheets = workbook.sheets;
    const auto count = static_cast<std::int64_t>(sheets.size());
    if (name) {
        // A hidden sheet of that name does not count, so following a sheet that was just hidden
        // falls through to the first visible one.
        for (std::int64_t index = 0; index < count; ++index) {
            if (sheets[index].name == *name && !sheets[index].isHidden())
                return index;
        }
    }
    for (std::int64_t index = 0; index < count; ++index) {
        if (!sheets[index].isHidden())
            return index;
    }
    return 0;
}

} // namespace

void EditorState::performEdit(const WorkbookBinding &file, bool clearsPendingEdit,
                              const Mutation &mutation) {
    if (!isEditMode.peek())
        return;
    // The mutation gets its own copy, so one that throws half way leaves the window's document and
    // both stacks as they were.
    Document copy = file.get().document;
    try {
        mutation(copy);
    } catch (const std::exception &refusal) {
        error.set(localizedErrorSentence(refusal));
        return;
    }
    // revision is not raised on this path, so callers that compare it see the edit as not applied,
    // although the changed copy is kept in csvConversion.
    if (copy.format() == zedaridev::SheetFormat::csv && !copy.fitsCSV()) {
        csvConversion.set(std::move(copy));
        return;
    }
    // Kept visible: an index past the list (negative ones included, read unsigned) or on a
    // hidden sheet moves to the first visible sheet.
    const auto &sheets = copy.workbook().sheets;
    const std::int64_t shown = sheetIndex.peek();
    if (static_cast<std::uint64_t>(shown) >= sheets.size() || sheets[shown].isHidden()) {
        const std::int64_t visible = visibleSheetIndex(copy.workbook(), std::nullopt);
        if (visible != shown)
            sheetIndex.set(visible);
    }
    WorkbookFile stored = file.get();
    undoStack.modify([&](std::vector<Document> &stack) {
        // This leaves stored.document moved-from until the copy is assigned to it below, so
        // nothing may read it in between.
        stack.push_back(std::move(stored.document));
        // With 100 documents already kept, the push makes 101 and the oldest, at the front, goes.
        if (stack.size() > undoLimit)
            stack.erase(stack.begin());
    });
    redoStack.modify([](std::vector<Document> &stack) { stack.clear(); });
    stored.document = std::move(copy);
    if (clearsPendingEdit)
        stored.pendingEdit.reset();
    // Must come before revision is raised: the session made here is meant for revision + 1, so
    // swapping the two steps would number it one too high.
    refreshCalculation(stored.document.workbook());
    file.set(std::move(stored));
    revision.set(revision.peek() + 1);
    pendingMove.set(std::nullopt);
}

void EditorState::applyDraftInput(const WorkbookBinding &file, std::int64_t sheet,
                                  bool wholeSelection, const zedaridev::CellRange &selection,
                                  const FlagSet *rows, const FlagSet *columns,
                                  const std::string &text, zedaridev::CellRef focusedCell) {
    const bool rich = richTextChanged.peek();
    const std::vector<zedaridev::TextRun> runs = inputRuns.peek();
    performEdit(file, true, [&](Document &document) {
        // The whole-selection case comes first and writes the plain text, so the formatted runs
        // are not used there even when `rich` is set. All cells go in one batch and make one undo
        // step.
        if (wholeSelection) {
            const auto cells = selectionCells(selection, rows, columns);
            std::vector<Document::CellEntry> batch;
            batch.reserve(cells.size());
            for (const auto &cell : cells)
                batch.emplace_back(cell, text);
            document.editCells(sheet, batch);
        } else if (rich) {
            document.editRichTextCell(sheet, focusedCell.row, focusedCell.column, runs);
        } else {
            document.editCell(sheet, focusedCell, text);
        }
    });
}

void EditorState::performPageOrientation(const WorkbookBinding &file, std::int64_t sheet,
                                         bool landscape) {
    // Passing false leaves the file's pending edit in place, since changing the page does not
    // settle text still being typed.
    performEdit(file, false,
                [&](Document &document) { document.setPageOrientation(sheet, landscape); });
}

void EditorState::setColumnWidths(const WorkbookBinding &file, std::int64_t sheet,
                                  std::int64_t column, double width) {
    performEdit(file, false,
                [&](Document &document) { document.setColumnWidth(sheet, column, width); });
}

void EditorState::setRowHeights(const WorkbookBinding &file, std::int64_t sheet, std::int64_t row,
                                double height) {
    performEdit(file, false,
                [&](Document &document) { document.setRowHeight(sheet, row, height); });
}

void EditorState::performClearValues(const WorkbookBinding &file, std::int64_t sheet,
                                     const std::vector<zedaridev::CellRef> &cells) {
    performEdit(file, false, [&](Document &document) {
        ClipboardCommands::applyCellTexts(document, sheet, cells);
    });
}

void EditorState::performSetCellInputs(const WorkbookBinding &file, std::int64_t sheet,
                                       const std::vector<Document::CellEntry> &inputs) {
    performEdit(file, false, [&](Document &document) { document.editCells(sheet, inputs); });
}

void EditorState::performOutlineRowsOrColumns(const WorkbookBinding &file, std::int64_t sheet,
                                              std::int64_t first, std::int64_t last, bool columns,
                                              Document::OutlineAction action) {
    performEdit(file, false, [&](Document &document) {
        document.outlineAxes(sheet, first, last, columns, action);
    });
}

void EditorState::setFrozenPanes(const WorkbookBinding &file, std::int64_t sheet,
                                 std::int64_t firstRow, std::int64_t firstColumn, bool unfreeze) {
    performEdit(file, false, [&](Document &document) {
        // Unfreezing passes no cell and ignores the two numbers. Otherwise the cell is the first
        // one that scrolls: row 3, column 2 freezes rows 1 and 2 and column 1.
        document.setFrozenPanes(sheet, unfreeze ? std::nullopt
                                                : std::optional<zedaridev::CellRef>(
                                                    zedaridev::CellRef(firstRow, firstColumn)));
    });
}

void EditorState::applySheetEdit(const WorkbookBinding &file, const excelengine::SheetEdit &edit) {
    // performEdit checks the mode as well, but the draft commit below must not be reached outside
    // editing mode.
    if (!isEditMode.peek())
        return;
    commitDraft(file);
    // A draft that could not be committed is still being edited; going on could move or delete the
    // sheet it belongs to.
    if (editing.peek())
        return;
    // Held for the whole method: `before` refers into this copy and is read again after the file
    // has received the new document.
    const WorkbookFile previous = file.get();
    const auto &before = previous.document.workbook().sheets;
    const std::int64_t shown = sheetIndex.peek();
    const bool shownExists = shown >= 0 && shown < static_cast<std::int64_t>(before.size());
    const std::string shownName = shownExists ? before[shown].name : std::string();
    // Read after the draft commit, which may raise revision itself and would otherwise pass for a
    // successful sheet edit.
    const std::int64_t beforeRevision = revision.peek();
    performEdit(file, false, [&](Document &document) { document.applySheetEdit(edit); });
    if (revision.peek() == beforeRevision)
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
                chosen = change.name;
            } else if constexpr (std::is_same_v<Change, excelengine::SheetEdit::Rename>) {
                // The old name has to come from the list before the edit, where the position still
                // carries it.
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
    // Renaming Q1 to Q2 moves the flags stored under Q1 to Q2. If Q1 had none, an entry left under
    // Q2 is removed so that the renamed sheet does not inherit it; such leftovers are possible
    // because undo and redo do not prune flags.
    const auto carry = [&](ByName<FlagSet> &flags) {
        if (renamed) {
            const auto found = flags.find(renamed->first);
            if (found != flags.end()) {
                FlagSet moved = std::move(found->second);
                flags.erase(found);
                flags[renamed->second] = std::move(moved);
            } else {
                flags.erase(renamed->second);
            }
        }
        // Runs after the move, since a renamed sheet's old name is usually gone from `names` and
        // its flags would be dropped with it.
        std::erase_if(flags, [&](const auto &entry) { return !names.contains(entry.first); });
    };
    rowFlags.modify(carry);
    columnFlags.modify(carry);
    sheetFlags.modify([&](std::unordered_set<std::string> &flagged) {
        if (renamed && flagged.erase(renamed->first))
            flagged.insert(renamed->second);
        std::erase_if(flagged, [&](const std::string &name) { return !names.contains(name); });
    });

    const std::int64_t index = visibleSheetIndex(workbook, chosen);
    if (index != sheetIndex.peek())
        sheetIndex.set(index);
    // Positions are keyed by index, and the same index may now mean another sheet.
    sheetPositions.clear();
    anchor.set(zedaridev::CellRef(1, 1));
    focus.set(zedaridev::CellRef(1, 1));
    viewport.x = 0;
    viewport.y = 0;
    // Comes after the reset to row 1, column 1, so that under flag focus the new cell still ends
    // up on a flagged line.
    keepFocusOnFlags(sheets[static_cast<std::size_t>(index)].name);
    displayRevision.set(displayRevision.peek() + 1);
}

void EditorState::undo(const WorkbookBinding &file) {
    restoreHistory(file, undoStack, redoStack);
}

void EditorState::redo(const WorkbookBinding &file) {
    restoreHistory(file, redoStack, undoStack);
}

// One document leaves `source` and one enters `destination`, so the two stacks together keep their
// count and neither is trimmed here. After three edits, one undo leaves two documents to undo and
// one to redo.
void EditorState::restoreHistory(const WorkbookBinding &file, Always<std::vector<Document>> &source,
                                 Always<std::vector<Document>> &destination) {
    if (!isEditMode.peek() || source.peek().empty())
        return;
    std::optional<Document> restored;
    source.modify([&](std::vector<Document> &stack) {
        restored.emplace(std::move(stack.back()));
        stack.pop_back();
    });
    // Cleared before `editing` is turned off below, because ending a session that still has an
    // edit sheet could switch back to that sheet and override the one chosen here.
    editSheet.set(std::nullopt);
    WorkbookFile stored = file.get();
    // The index is valid by the edit pattern's invariant; a file replaced behind the editor's
    // back may break it, and then no sheet name is remembered.
    std::optional<std::string> shownName;
    const auto &sheets = stored.document.workbook().sheets;
    if (const std::int64_t shown = sheetIndex.peek();
        static_cast<std::uint64_t>(shown) < sheets.size())
        shownName = sheets[shown].name;
    destination.modify([&](std::vector<Document> &stack) { stack.push_back(stored.document); });
    const std::int64_t chosen = visibleSheetIndex(restored->workbook(), shownName);
    if (chosen != sheetIndex.peek())
        sheetIndex.set(chosen);
    sheetPositions.clear();
    displayRevision.set(displayRevision.peek() + 1);
    stored.document = std::move(*restored);
    // The pending edit was typed against the document being replaced, so it does not carry over.
    stored.pendingEdit.reset();
    refreshCalculation(stored.document.workbook());
    file.set(std::move(stored));
    revision.set(revision.peek() + 1);
    editing.set(false);
    pendingMove.set(std::nullopt);
}

} // namespace tavelle
