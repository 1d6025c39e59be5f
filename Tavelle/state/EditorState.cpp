#include "Tavelle/state/EditorState.h"

#include "Tavelle/state/EditorEditing.h"

namespace tavelle {

namespace {

/// Ends an in-cell edit: the formula pointing stops and the edited sheet is shown again.
void endEditingSession(EditorState &state) {
    state.cellDraft().setFormulaPoint(std::nullopt);
    if (const auto sheet = state.cellDraft().editSheet().get();
        sheet && *sheet != state.sheetSelection().sheetIndex().get())
        showSheetWhileEditing(state, *sheet);
    state.cellDraft().setEditSheet(std::nullopt);
}

} // namespace

EditorState::EditorState() {
    m_cellDraft.m_editing.onStore([this](const bool &previous) {
        // Read without recording: the side effect is not a reader of the field.
        const bool editing = m_cellDraft.editing().peek();
        if (!previous && editing) {
            // The draft belongs to what is selected as editing starts, whatever moves later.
            m_cellDraft.m_editCell = m_selection.focus().peek();
            m_cellDraft.m_editRange = m_selection.peekSelection();
        } else if (previous && !editing) {
            endEditingSession(*this);
        }
    });
}

} // namespace tavelle
