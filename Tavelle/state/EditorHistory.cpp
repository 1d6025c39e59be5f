#include "Tavelle/commands/ClipboardCommands.h"
#include "Tavelle/document/LocalizedDiagnostic.h"
#include "Tavelle/state/EditorState.h"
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
    if (!m_display.isEditMode().peek())
        return;
    Document copy = file.get().document;
    try {
        mutation(copy);
    } catch (const std::exception &refusal) {
        m_history.setError(localizedErrorSentence(refusal));
        return;
    }
    if (copy.format() == zedaridev::SheetFormat::csv && !copy.fitsCSV()) {
        m_history.setCsvConversion(std::move(copy));
        return;
    }
    // Kept visible: an index past the list (negative ones included, read unsigned) or on a
    // hidden sheet moves to the first visible sheet.
    const auto &sheets = copy.workbook().sheets;
    const std::int64_t shown = m_selection.sheetIndex().peek();
    if (static_cast<std::uint64_t>(shown) >= sheets.size() || sheets[shown].isHidden()) {
        const std::int64_t visible = visibleSheetIndex(copy.workbook(), std::nullopt);
        if (visible != shown)
            m_selection.setSheetIndex(visible);
    }
    WorkbookFile stored = file.get();
    m_history.modifyUndoStack([&](std::vector<Document> &stack) {
        stack.push_back(std::move(stored.document));
        if (stack.size() > undoLimit)
            stack.erase(stack.begin());
    });
    m_history.modifyRedoStack([](std::vector<Document> &stack) { stack.clear(); });
    stored.document = std::move(copy);
    if (clearsPendingEdit)
        stored.pendingEdit.reset();
    refreshCalculation(stored.document.workbook());
    file.set(std::move(stored));
    m_history.setRevision(m_history.revision().peek() + 1);
    m_selection.setPendingMove(std::nullopt);
}

void EditorState::applyDraftInput(const WorkbookBinding &file, std::int64_t sheet,
                                  bool wholeSelection, const zedaridev::CellRange &selection,
                                  const FlagSet *rows, const FlagSet *columns,
                                  const std::string &text, zedaridev::CellRef focusedCell) {
    const bool rich = m_cellDraft.richTextChanged().peek();
    const std::vector<zedaridev::TextRun> runs = m_cellDraft.inputRuns().peek();
    performEdit(file, true, [&](Document &document) {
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

void EditorState::performFill(const WorkbookBinding &file, std::int64_t sheet,
                              const std::vector<zedaridev::CellRef> &cells, FillDirection direction,
                              std::int64_t sourceRow, std::int64_t sourceColumn,
                              const zedaridev::Sheet &shownSheet) {
    performEdit(file, false, [&](Document &document) {
        fillCells(document, cells, direction, sourceRow, sourceColumn, shownSheet, sheet);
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
        document.setFrozenPanes(sheet, unfreeze ? std::nullopt
                                                : std::optional<zedaridev::CellRef>(
                                                    zedaridev::CellRef(firstRow, firstColumn)));
    });
}

void EditorState::applySheetEdit(const WorkbookBinding &file, const excelengine::SheetEdit &edit) {
    if (!m_display.isEditMode().peek())
        return;
    commitDraft(file);
    if (m_cellDraft.editing().peek())
        return;
    const WorkbookFile previous = file.get();
    const auto &before = previous.document.workbook().sheets;
    const std::int64_t shown = m_selection.sheetIndex().peek();
    const bool shownExists = shown >= 0 && shown < static_cast<std::int64_t>(before.size());
    const std::string shownName = shownExists ? before[shown].name : std::string();
    const std::int64_t beforeRevision = m_history.revision().peek();
    performEdit(file, false, [&](Document &document) { document.applySheetEdit(edit); });
    if (m_history.revision().peek() == beforeRevision)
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
        std::erase_if(flags, [&](const auto &entry) { return !names.contains(entry.first); });
    };
    m_display.modifyRowFlags(carry);
    m_display.modifyColumnFlags(carry);
    m_display.modifySheetFlags([&](std::unordered_set<std::string> &flagged) {
        if (renamed && flagged.erase(renamed->first))
            flagged.insert(renamed->second);
        std::erase_if(flagged, [&](const std::string &name) { return !names.contains(name); });
    });

    const std::int64_t index = visibleSheetIndex(workbook, chosen);
    if (index != m_selection.sheetIndex().peek())
        m_selection.setSheetIndex(index);
    m_selection.m_sheetPositions.clear();
    m_selection.setAnchor(zedaridev::CellRef(1, 1));
    m_selection.setFocus(zedaridev::CellRef(1, 1));
    m_viewport.m_viewport.x = 0;
    m_viewport.m_viewport.y = 0;
    keepFocusOnFlags(sheets[static_cast<std::size_t>(index)].name);
    m_display.setDisplayRevision(m_display.displayRevision().peek() + 1);
}

void EditorState::performMoveRowOrColumn(const WorkbookBinding &file, std::int64_t sheet,
                                         std::int64_t index, bool columns, std::int64_t delta) {
    performEdit(file, false,
                [&](Document &document) { document.moveAxis(sheet, index, columns, delta); });
}

void EditorState::performInsertMovedRowsOrColumns(const WorkbookBinding &file, std::int64_t sheet,
                                                  std::int64_t first, std::int64_t last,
                                                  bool columns, std::int64_t target) {
    performEdit(file, false, [&](Document &document) {
        document.moveRowsOrColumns(sheet, first, last, columns, target);
    });
}

void EditorState::performMoveCells(const WorkbookBinding &file, std::int64_t sourceSheet,
                                   const zedaridev::CellRange &source, std::int64_t targetSheet,
                                   std::int64_t targetRow, std::int64_t targetColumn) {
    performEdit(file, false, [&](Document &document) {
        document.moveCells(sourceSheet, source, targetSheet, targetRow, targetColumn);
    });
}

void EditorState::performInsertCells(const WorkbookBinding &file, std::int64_t sheet,
                                     const zedaridev::CellRange &range, bool down) {
    performEdit(file, false, [&](Document &document) { document.insertCells(sheet, range, down); });
}

void EditorState::performInsertPicture(const WorkbookBinding &file, std::int64_t sheet,
                                       zedaridev::ByteBuffer svg, zedaridev::ByteBuffer png,
                                       double width, double height, zedaridev::CellRef cell) {
    performEdit(file, false, [&](Document &document) {
        document.insertPicture(sheet, svg, png, cell, width, height);
    });
}

void EditorState::performPictureResize(const WorkbookBinding &file, std::int64_t sheet,
                                       const excelengine::SourcePicture::ID &picture,
                                       const excelengine::SourceDrawing::Anchor &anchor,
                                       const std::optional<zedaridev::CanvasRect> &frame) {
    performEdit(file, false, [&](Document &document) {
        document.updatePicture(sheet, picture, anchor, frame, std::nullopt, std::nullopt);
    });
}

void EditorState::performPictureReplace(const WorkbookBinding &file, std::int64_t sheet,
                                        const excelengine::SourcePicture::ID &picture,
                                        const excelengine::SVGGraphic &svg,
                                        zedaridev::ByteBuffer png) {
    performEdit(file, false, [&](Document &document) {
        document.updatePicture(sheet, picture, std::nullopt, std::nullopt, svg.data, png);
    });
}

void EditorState::performStructureEdit(const WorkbookBinding &file, GridStructureCommand command,
                                       std::int64_t sheet, const zedaridev::CellRange &selection) {
    const std::int64_t rows = selection.maxRow - selection.minRow + 1;
    const std::int64_t columns = selection.maxColumn - selection.minColumn + 1;
    performEdit(file, false, [&](Document &document) {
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

void EditorState::moveFocusedRowOrColumn(const WorkbookBinding &file, bool columns,
                                         std::int64_t delta) {
    if (!m_display.isEditMode().peek() || m_cellDraft.editing().peek()
        || m_display.focusFlags().peek())
        return;
    if (delta != 1 && delta != -1)
        return;
    const zedaridev::CellRef focused = m_selection.focus().peek();
    const std::int64_t index = columns ? focused.column : focused.row;
    const std::int64_t target = index + delta;
    const std::int64_t limit =
        columns ? zedaridev::CellRef::columnLimit : zedaridev::CellRef::rowLimit;
    if (target < 1 || target > limit)
        return;
    const std::int64_t before = m_history.revision().peek();
    performMoveRowOrColumn(file, m_selection.sheetIndex().peek(), index, columns, delta);
    if (m_history.revision().peek() == before)
        return;

    // A flag stays on the row or column it was set on, wherever that moved.
    const WorkbookFile stored = file.get();
    const auto &sheets = stored.document.workbook().sheets;
    if (const std::int64_t shown = m_selection.sheetIndex().peek();
        static_cast<std::uint64_t>(shown) < sheets.size()) {
        const std::string &name = sheets[static_cast<std::size_t>(shown)].name;
        (columns ? m_display.m_columnFlags : m_display.m_rowFlags)
            .modify([&](ByName<FlagSet> &flags) {
                FlagSet &set = flags[name];
                const bool indexFlagged = set.erase(index) > 0;
                const bool targetFlagged = set.erase(target) > 0;
                if (indexFlagged)
                    set.insert(target);
                if (targetFlagged)
                    set.insert(index);
            });
    }
    select(columns ? zedaridev::CellRef(focused.row, target)
                   : zedaridev::CellRef(target, focused.column),
           /*extend=*/false);
}

void EditorState::changeStructure(const WorkbookBinding &file, GridStructureCommand command) {
    if (!m_display.isEditMode().peek())
        return;
    if (m_display.focusFlags().peek()) {
        m_history.setError(
            localizedDiagnostic("Leave focus before inserting or deleting rows and columns."));
        return;
    }
    commitDraft(file);
    if (m_cellDraft.editing().peek())
        return;
    const zedaridev::CellRange range = selection();
    const std::int64_t before = m_history.revision().peek();
    performStructureEdit(file, command, m_selection.sheetIndex().peek(), range);
    if (m_history.revision().peek() != before)
        select(zedaridev::CellRef(range.minRow, range.minColumn), /*extend=*/false);
}

void EditorState::undo(const WorkbookBinding &file) {
    restoreHistory(file, m_history.m_undoStack, m_history.m_redoStack);
}

void EditorState::redo(const WorkbookBinding &file) {
    restoreHistory(file, m_history.m_redoStack, m_history.m_undoStack);
}

void EditorState::restoreHistory(const WorkbookBinding &file, Always<std::vector<Document>> &source,
                                 Always<std::vector<Document>> &destination) {
    if (!m_display.isEditMode().peek() || source.peek().empty())
        return;
    std::optional<Document> restored;
    source.modify([&](std::vector<Document> &stack) {
        restored.emplace(std::move(stack.back()));
        stack.pop_back();
    });
    m_cellDraft.setEditSheet(std::nullopt);
    WorkbookFile stored = file.get();
    // The index is valid by the edit pattern's invariant; a file replaced behind the editor's
    // back may break it, and then no sheet name is remembered.
    std::optional<std::string> shownName;
    const auto &sheets = stored.document.workbook().sheets;
    if (const std::int64_t shown = m_selection.sheetIndex().peek();
        static_cast<std::uint64_t>(shown) < sheets.size())
        shownName = sheets[shown].name;
    destination.modify([&](std::vector<Document> &stack) { stack.push_back(stored.document); });
    const std::int64_t chosen = visibleSheetIndex(restored->workbook(), shownName);
    if (chosen != m_selection.sheetIndex().peek())
        m_selection.setSheetIndex(chosen);
    m_selection.m_sheetPositions.clear();
    m_display.setDisplayRevision(m_display.displayRevision().peek() + 1);
    stored.document = std::move(*restored);
    stored.pendingEdit.reset();
    refreshCalculation(stored.document.workbook());
    file.set(std::move(stored));
    m_history.setRevision(m_history.revision().peek() + 1);
    m_cellDraft.setEditing(false);
    m_selection.setPendingMove(std::nullopt);
}

} // namespace tavelle
