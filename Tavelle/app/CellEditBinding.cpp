/*
 * Connects a window's text editors to its editor state. The input builders wrap the view in
 * callbacks: the editor reads the draft through them, and its changes, commits and cancels come
 * back to the functions here. Those update the state first, then commit to the file or sync the
 * pending edit, and hand the keyboard back to the grid when an edit ends. What the bar shows is
 * worked out separately, from the draft, the formula or the stored value.
 */
#include "Tavelle/app/CellEditBinding.h"

#include "ExcelEngine/evaluation/ShownFormula.h"
#include "ExcelEngine/evaluation/TableReferenceText.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorNavigation.h"
#include "Tavelle/state/ShownSheet.h"
#include "ZedarIdev/cells/CellValue.h"

namespace tavelle::CellEditBinding {

namespace {

// The callbacks hold references to the view and its state, so both must outlive the input. Text is
// read whenever the editor asks, but the caret is copied now, so a newer caret request needs a
// newly built input.
CellTextInput boundInput(WorkbookViewState &view) {
    EditorState &state = view.state();
    CellTextInput input;
    input.text = [&state] { return state.cellDraft().draft().peek(); };
    input.setText = [&state](const std::string &text) { state.cellDraft().setDraft(text); };
    input.initialEvents = [&view] { return view.gridFocus().initialEvents(); };
    input.setInitialEvents = [&view](QueuedKeys events) {
        view.gridFocus().setInitialEvents(std::move(events));
    };
    input.caret = state.cellDraft().caret().peek();
    input.onTextSelection = [&view](TextRange range) { setTextSelection(view, range); };
    input.onCommit = [&view](std::int64_t step) { commitAndMove(view, step); };
    input.onCancel = [&view] { cancelEditing(view); };
    return input;
}

} // namespace

CellTextInput cellInput(WorkbookViewState &view, std::optional<excelmodel::ExcelCellStyle> style) {
    CellTextInput input = boundInput(view);
    input.style = std::move(style);
    input.runs = view.state().cellDraft().inputRuns().peek();
    input.richRevision = view.state().cellDraft().richRevision().peek();
    input.onRuns = [&view](std::vector<zedaridev::TextRun> runs) {
        updateInputRuns(view, std::move(runs));
    };
    return input;
}

CellTextInput formulaBarInput(WorkbookViewState &view) {
    return boundInput(view);
}

void commitAndMove(WorkbookViewState &view, std::int64_t step) {
    EditorState &state = view.state();
    commitDraft(state, view.file());
    // Still editing means the commit was refused: the focus and the keyboard stay with the editor.
    if (state.cellDraft().editing().peek())
        return;
    view.focusMovesByKeys();
    // Step 0 moves 1 row and 0 columns; step -1 moves 0 rows and 1 column back.
    moveFocus(state, step == 0 ? 1 : 0, step, /*extend=*/false, /*toDataEdge=*/false,
              view.workbook());
    view.gridFocus().requestGridFocus();
}

void cancelEditing(WorkbookViewState &view) {
    // Editing ends before the sync, so the sync works from a state with no open edit.
    view.state().cellDraft().setEditing(false);
    syncPendingEdit(view.state(), view.file());
    view.gridFocus().requestGridFocus();
}

void applyEdit(WorkbookViewState &view) {
    commitDraft(view.state(), view.file());
    view.gridFocus().requestGridFocus();
}

void setTextSelection(WorkbookViewState &view, TextRange range) {
    if (view.state().cellDraft().textSelection().peek() != range)
        view.state().cellDraft().setTextSelection(range);
}

void updateInputRuns(WorkbookViewState &view, std::vector<zedaridev::TextRun> runs) {
    EditorState &state = view.state();
    state.cellDraft().setInputRuns(std::move(runs));
    if (!state.cellDraft().replacementEditing().peek()) {
        const auto focus = state.sheetSelection().focus().peek();
        const auto value = view.sheet().value(focus.row, focus.column);
        // Only a stored rich text value raises the flag; this function never lowers it.
        if (value && value->kind() == zedaridev::CellValue::Kind::richText)
            state.cellDraft().setRichTextChanged(true);
    }
    syncPendingEdit(state, view.file());
}

void beginEditing(WorkbookViewState &view, bool inBar) {
    view.gridFocus().setEditsInFormulaBar(inBar);
    view.scrollFocusIntoView();
    // Keys left from earlier must not be replayed into the editor that this edit opens, so the
    // queue is emptied before the edit starts.
    view.gridFocus().setInitialEvents({});
    beginEditing(view.state(), view.workbook());
}

FormulaDisplay formulaDisplay(WorkbookViewState &view) {
    EditorState &state = view.state();
    const auto focus = state.sheetSelection().focus().get();
    const zedaridev::Sheet sheet = view.sheet();
    const auto value = sheet.value(focus.row, focus.column);
    FormulaDisplay display;
    display.hasValue = value.has_value();
    // The draft wins over everything else while an edit is open; the owner then keeps its default,
    // the cell itself.
    if (state.cellDraft().editing().get()) {
        display.text = state.cellDraft().draft().get();
        return display;
    }
    auto &session = calculationSession(state, view.workbook());
    const std::int64_t shown = shownSheetIndex(view);
    const std::optional<excelengine::ShownFormula> formula =
        excelengine::shownFormula(session, sheet, shown, focus);
    // What a file saved of a dynamic array's result in a cell the result no longer reaches is
    // blank in the grid: the bar does not offer it as the cell's content either.
    const bool leftBehind =
        value && !formula && !session.value(focus.row, focus.column, shown).has_value();
    // A leftover 5 with no calculated value counts as no value: the chain below skips it and ends
    // at the placeholder in editing mode, or at empty text otherwise.
    display.hasValue = display.hasValue && !leftBehind;
    if (formula) {
        display.text = formula->text;
        display.owner = formula->owner;
        display.ownerRange = formula->ownerRange;
    } else if (value && !leftBehind)
        display.text = excelengine::typedEditText(*value, sheet, focus);
    else if (state.display().isEditMode().get()) {
        display.text = "Enter a value or formula";
        display.isPlaceholder = true;
    }
    return display;
}

} // namespace tavelle::CellEditBinding
