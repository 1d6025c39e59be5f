#include "Tavelle/state/EditorState.h"

#include <algorithm>

namespace tavelle {

EditorState::EditorState() {
    m_cellDraft.m_editing.onStore([this](const bool &previous) {
        // Read without recording: the side effect is not a reader of the field.
        if (previous && !m_cellDraft.editing().peek())
            endEditingSession();
    });
}

zedaridev::CellRange EditorState::selection() const {
    if (const auto &axis = m_selection.axisSelection().get())
        return *axis;
    const zedaridev::CellRef a = m_selection.anchor().get();
    const zedaridev::CellRef b = m_selection.focus().get();
    return zedaridev::CellRange(std::min(a.row, b.row), std::min(a.column, b.column),
                                std::max(a.row, b.row), std::max(a.column, b.column));
}

void EditorState::showSheetWhileEditing(std::int64_t index) {
    const std::int64_t editSheetIndex =
        m_cellDraft.editSheet().get().value_or(m_selection.sheetIndex().get());
    const std::int64_t shown = m_selection.sheetIndex().get();
    const zedaridev::Point origin{m_viewport.m_viewport.x, m_viewport.m_viewport.y};
    if (shown == editSheetIndex) {
        m_cellDraft.m_editedViewport = origin;
    } else {
        const auto stored = m_selection.m_sheetPositions.find(shown);
        SheetPosition position =
            stored == m_selection.m_sheetPositions.end() ? SheetPosition() : stored->second;
        position.origin = origin;
        m_selection.m_sheetPositions[shown] = position;
    }
    m_selection.setSheetIndex(index);
    zedaridev::Point restored;
    if (index == editSheetIndex) {
        restored = m_cellDraft.m_editedViewport;
    } else if (const auto stored = m_selection.m_sheetPositions.find(index);
               stored != m_selection.m_sheetPositions.end()) {
        restored = stored->second.origin;
    }
    m_viewport.m_viewport.x = restored.x;
    m_viewport.m_viewport.y = restored.y;
}

void EditorState::endEditingSession() {
    m_cellDraft.setFormulaPoint(std::nullopt);
    if (const auto sheet = m_cellDraft.editSheet().get();
        sheet && *sheet != m_selection.sheetIndex().get())
        showSheetWhileEditing(*sheet);
    m_cellDraft.setEditSheet(std::nullopt);
}

} // namespace tavelle
