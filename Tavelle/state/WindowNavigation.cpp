/*
 * Both moves settle an open edit before the selection changes, and read a refused commit from the
 * editing flag still being set after commitDraft.
 */
#include "Tavelle/state/WindowNavigation.h"

#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/ShownSheet.h"
#include "Tavelle/state/WorkbookViewState.h"

namespace tavelle {

void selectCell(WorkbookViewState &view, zedaridev::CellRef cell, bool extending) {
    EditorState &state = view.state();
    commitDraft(state, view.file());
    if (state.cellDraft().editing().peek())
        return;
    if (state.display().focusFlags().peek()) {
        const auto rows = flaggedRows(view);
        const auto columns = flaggedColumns(view);
        // An axis without a flag set rules nothing out: with rows 3 and 7 flagged and no column
        // set, B7 keeps flag focus and B5 ends it.
        if ((rows && !rows->contains(cell.row)) || (columns && !columns->contains(cell.column))) {
            state.display().setFocusFlags(false);
            // handleChanges watches this revision, not the flag, so raising it is what rebuilds
            // the layout.
            state.display().setDisplayRevision(state.display().displayRevision().peek() + 1);
        }
    }
    select(state, cell, extending);
    view.gridFocus().requestGridFocus();
}

bool switchSheet(WorkbookViewState &view, std::int64_t index) {
    EditorState &state = view.state();
    const std::int64_t previous = state.sheetSelection().sheetIndex().peek();
    // A formula taking a reference at its caret keeps its edit and points into the other
    // sheet; the draft goes on in the formula bar.
    if (pointToSheet(state, index, view.workbook())) {
        // Pointing within the sheet already shown leaves the edit where it is.
        if (index != previous)
            view.gridFocus().setEditsInFormulaBar(true);
        return true;
    }
    commitDraft(state, view.file());
    if (state.cellDraft().editing().peek())
        return false;
    selectSheet(state, index, view.workbook());
    return true;
}

} // namespace tavelle
