/*
 * Runs a workbook window's commands by deciding whether they may go ahead and handing the work to
 * free functions over the shared editor state. Cut, paste and Select All are offered to a focused
 * text field first. Many commands commit the cell draft before they read the selection, and stop
 * if the cell is still being edited. Cut and Move Cells go on only once the grid's copy has
 * succeeded. Clear Values and Fill share one step that turns the selection into a list of cells or
 * refuses it.
 */
#include "Tavelle/commands/WindowCommands.h"

#include "Tavelle/commands/ClipboardCommands.h"
#include "Tavelle/document/EditorError.h"
#include "Tavelle/document/LocalizedDiagnostic.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorFlags.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/EditorNavigation.h"
#include "Tavelle/state/SelectionSets.h"
#include "Tavelle/state/ShownSheet.h"

#include <algorithm>
#include <utility>

namespace tavelle {

namespace {

using zedaridev::CellRange;
using zedaridev::CellRef;

// Turns an absent set into null, which stays distinct from a pointer to an empty set. The pointer
// leads into the optional, so the optional must outlive its use.
const FlagSet *flags(const std::optional<FlagSet> &set) {
    return set ? &*set : nullptr;
}

} // namespace

WindowCommands::WindowCommands(WorkbookViewState &view, Platform platform)
    : m_view(view)
    , m_state(view.state())
    , m_platform(std::move(platform)) {}

// Without a handler this is false, the same as no focused text field, and the caller goes on to
// the grid.
bool WindowCommands::sendToText(TextCommand command) const {
    return m_platform.textCommand && m_platform.textCommand(command);
}

// The outcome is read from the draft itself: a draft still in editing after the attempt was not
// committed. Callers must then stop, or they would act on a sheet that lacks the typed text.
bool WindowCommands::commit() {
    commitDraft(m_state, m_view.file());
    return !m_state.cellDraft().editing().peek();
}

bool WindowCommands::copySelection() {
    return m_platform.pasteboard
           && ClipboardCommands::copySelection(m_state, m_view.file(), *m_platform.pasteboard);
}

std::string WindowCommands::shownSheetName() const {
    return m_view.sheet().name;
}

// ---- Clipboard ----

void WindowCommands::cut() {
    if (sendToText(TextCommand::cut))
        return;
    if (!m_state.display().isEditMode().peek() || m_state.cellDraft().editing().peek())
        return;
    const auto axis = GridTransfer::axisOf(m_state.sheetSelection().axisSelection().peek());
    // Checked before the copy, so a refused cut of whole rows or columns leaves the clipboard as
    // it was.
    if (axis && m_state.display().focusFlags().peek()) {
        m_state.history().setError(
            localizedDiagnostic("Leave focus before inserting or deleting rows and columns."));
        return;
    }
    // Nothing is removed unless the copy succeeded, since the clipboard is to hold the cells that
    // the next step deletes or clears.
    if (!copySelection())
        return;
    if (axis == GridTransfer::Axis::rows)
        changeStructure(GridStructureCommand::deleteRows);
    else if (axis == GridTransfer::Axis::columns)
        changeStructure(GridStructureCommand::deleteColumns);
    else
        clearValues();
}

void WindowCommands::moveCells() {
    // The draft is committed before the copy, so the text just typed moves along with its cell.
    if (!m_state.display().isEditMode().peek() || !commit())
        return;
    if (m_state.display().focusFlags().peek()) {
        m_state.history().setError(EditorError(EditorError::Case::moveInFocus).description());
        return;
    }
    const auto axis = GridTransfer::axisOf(m_state.sheetSelection().axisSelection().peek());
    CellRange range = m_state.sheetSelection().selection();
    // A selection of whole rows or columns is widened to the sheet's limits: rows 3 to 5 become
    // row 3, column 1 to row 5, the last column. Any other selection keeps its own corners.
    if (axis == GridTransfer::Axis::rows)
        range = CellRange(range.minRow, 1, range.maxRow, CellRef::columnLimit);
    else if (axis == GridTransfer::Axis::columns)
        range = CellRange(1, range.minColumn, CellRef::rowLimit, range.maxColumn);
    // The pending move names its sheet separately, so the range itself carries none.
    range.sheet.reset();
    if (!copySelection())
        return;
    // The change count is read after the copy, so it stands for this very write; a later write to
    // the clipboard can then be told from it. A successful copy also proves that the pasteboard is
    // not null here.
    m_state.sheetSelection().setPendingMove(
        PendingMove{shownSheetName(), range, axis, m_platform.pasteboard->changeCount()});
}

void WindowCommands::pasteSpecial(bool valuesOnly, bool insert) {
    if (sendToText(valuesOnly ? TextCommand::pasteAsPlainText : TextCommand::paste))
        return;
    // The clipboard's paste does nothing outside editing mode and completes a pending move
    // while nothing was copied since.
    if (m_platform.pasteboard)
        ClipboardCommands::paste(m_state, m_view.file(), *m_platform.pasteboard, valuesOnly,
                                 insert);
}

void WindowCommands::copy() {
    if (!m_state.cellDraft().editing().peek())
        copySelection();
}

void WindowCommands::paste() {
    // The keys are read once, so both choices come from the same moment. Shift and Alt together
    // insert values only; without a key reader this is a plain full paste.
    const HeldKeys keys = m_platform.heldKeys ? m_platform.heldKeys() : HeldKeys{};
    pasteSpecial(/*valuesOnly=*/keys.alt, /*insert=*/keys.shift);
}

void WindowCommands::selectAll() {
    if (sendToText(TextCommand::selectAll))
        return;
    if (!commit())
        return;
    // The sheet is taken after the commit, so a value just typed beyond the used area counts
    // towards its end.
    const zedaridev::Sheet sheet = m_view.sheet();
    std::int64_t lastRow = std::max<std::int64_t>(1, sheet.maxRow());
    std::int64_t lastColumn = std::max<std::int64_t>(1, sheet.maxColumn());
    const auto &book = m_view.workbook();
    // Spilled results can reach past the used cells. With cells used to row 10 and column 4 and a
    // spill ending at row 25, column 2, each maximum is taken on its own and the selection ends at
    // D25.
    for (const auto &[anchor, spill] :
         calculationSession(m_state, book)
             .spillRanges(m_state.sheetSelection().sheetIndex().peek())) {
        lastRow = std::max(lastRow, spill.maxRow);
        lastColumn = std::max(lastColumn, spill.maxColumn);
    }
    m_state.sheetSelection().setAnchor(CellRef(1, 1));
    m_state.sheetSelection().setFocus(CellRef(lastRow, lastColumn));
    m_view.gridFocus().requestGridFocus();
}

// ---- Panels, saving and dialogs ----

bool WindowCommands::prepareSave() {
    return commit();
}

void WindowCommands::presentImageImporter() {
    m_view.dialogs().setShowImageImporter(true);
}

void WindowCommands::presentShapePicker() {
    m_view.dialogs().setShowShapePicker(true);
}

// ---- Structure ----

void WindowCommands::moveAxis(bool columns, std::int64_t delta) {
    moveFocusedRowOrColumn(m_state, m_view.file(), columns, delta);
    m_view.gridFocus().requestGridFocus();
}

void WindowCommands::changeStructure(GridStructureCommand command) {
    // The namespace is needed: the bare name would find this member instead of the free function.
    tavelle::changeStructure(m_state, m_view.file(), command);
    m_view.gridFocus().requestGridFocus();
}

void WindowCommands::insertCells(bool down) {
    if (!commit())
        return;
    performInsertCells(m_state, m_view.file(), m_state.sheetSelection().sheetIndex().peek(),
                       m_state.sheetSelection().selection(), down);
}

// ---- Cells and selection ----

std::optional<std::vector<CellRef>> WindowCommands::selectedCellsWithinLimit() {
    const CellRange selection = m_state.sheetSelection().selection();
    const auto rows = flaggedRows(m_view);
    const auto columns = flaggedColumns(m_view);
    // The cells are counted before the list is built, so a huge selection is refused without first
    // filling memory with its cells. A count equal to the limit still passes.
    if (countSelectionCells(selection, flags(rows), flags(columns)) > selectionCellLimit) {
        m_state.history().setError(EditorError(EditorError::Case::selectionTooLarge).description());
        return std::nullopt;
    }
    try {
        return selectionCells(selection, flags(rows), flags(columns));
    } catch (const EditorError &) {
        // An empty list is not a refusal: callers test only for nullopt, so they go on with no
        // cells.
        return std::vector<CellRef>();
    }
}

void WindowCommands::clearValues() {
    if (!m_state.display().isEditMode().peek() || !commit())
        return;
    // The commit above comes first so that the draft is not written back over a cell after it was
    // cleared.
    if (const auto cells = selectedCellsWithinLimit())
        performClearValues(m_state, m_view.file(), m_state.sheetSelection().sheetIndex().peek(),
                           *cells);
}

void WindowCommands::fillSelection(FillDirection direction) {
    if (!commit())
        return;
    const auto cells = selectedCellsWithinLimit();
    if (!cells)
        return;
    const CellRange selection = m_state.sheetSelection().selection();
    const auto rows = flaggedRows(m_view);
    const auto columns = flaggedColumns(m_view);
    // The first row (column) of the selection, or its first flagged one under flag focus.
    std::int64_t sourceRow = selection.minRow;
    std::int64_t sourceColumn = selection.minColumn;
    // The lower bound is the first flagged row at or after the selection's top. With rows 2, 7 and
    // 9 flagged and rows 5 to 8 selected, the source is row 7; with only 2 and 12 flagged, 12 lies
    // past the selection and the source stays row 5.
    if (rows) {
        const auto found = rows->lower_bound(selection.minRow);
        if (found != rows->end() && *found <= selection.maxRow)
            sourceRow = *found;
    }
    if (columns) {
        const auto found = columns->lower_bound(selection.minColumn);
        if (found != columns->end() && *found <= selection.maxColumn)
            sourceColumn = *found;
    }
    performFill(m_state, m_view.file(), m_state.sheetSelection().sheetIndex().peek(), *cells,
                direction, sourceRow, sourceColumn, m_view.sheet());
}

void WindowCommands::toggleAxisFlag(std::int64_t index, bool columns) {
    if (!commit())
        return;
    toggleAxisFlags(m_state, shownSheetName(), index, columns);
}

void WindowCommands::toggleSheetFlag(const std::string &sheetName) {
    if (!commit())
        return;
    tavelle::toggleSheetFlag(m_state, sheetName);
}

void WindowCommands::selectDataRegion() {
    if (!commit())
        return;
    tavelle::selectDataRegion(m_state, m_view.workbook());
}

void WindowCommands::extendSelection() {
    if (!commit())
        return;
    const CellRef focus = m_state.sheetSelection().focus().peek();
    // Row and column are limited separately, so at the last row the selection can still grow by a
    // column.
    select(m_state,
           CellRef(std::min(focus.row + 1, CellRef::rowLimit),
                   std::min(focus.column + 1, CellRef::columnLimit)),
           /*extend=*/true);
}

void WindowCommands::selectWholeAxis(std::int64_t index, bool columns) {
    if (!commit())
        return;
    // Shift is read from the platform at this moment; without a key reader the header selection
    // starts afresh.
    const bool extend = m_platform.heldKeys && m_platform.heldKeys().shift;
    selectHeader(m_state, index, columns, extend);
    m_view.gridFocus().requestGridFocus();
}

void WindowCommands::toggleAxisGroup(excelengine::ExcelDocument::OutlineAction action, bool columns,
                                     std::int64_t first, std::int64_t last, bool useSelection) {
    if (!commit())
        return;
    // The selection replaces the passed first and last. For B3:D7 that gives 2 to 4 for columns
    // and 3 to 7 for rows.
    if (useSelection) {
        const CellRange selection = m_state.sheetSelection().selection();
        first = columns ? selection.minColumn : selection.minRow;
        last = columns ? selection.maxColumn : selection.maxRow;
    }
    performOutlineRowsOrColumns(m_state, m_view.file(),
                                m_state.sheetSelection().sheetIndex().peek(), first, last, columns,
                                action);
}

} // namespace tavelle
