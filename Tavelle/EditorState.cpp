/*
 * Wires up the side effects that follow a stored selection or the end of cell editing, and works
 * out the selected range. While a formula points at other sheets, showSheetWhileEditing saves and
 * restores each sheet's scroll position; when editing stops, a hook runs endEditingSession, which
 * returns to the edited sheet.
 */
#include "Tavelle/EditorState.h"

#include <algorithm>

namespace tavelle {

EditorState::EditorState()
    : pictureReader(
        [](const Document &document, std::int64_t sheet) { return document.pictures(sheet); })
    , drawingReader([](const Document &document, std::int64_t sheet) {
        return document.sourceDrawings(sheet);
    }) {
    const auto clearAxisSelection = [this](const zedaridev::CellRef &) {
        axisSelection.set(std::nullopt);
    };
    anchor.onStore(clearAxisSelection);
    focus.onStore(clearAxisSelection);
    m_cellDraft.m_editing.onStore([this](const bool &previous) {
        // Read without recording: the side effect is not a reader of the field.
        if (previous && !m_cellDraft.editing().peek())
            endEditingSession();
    });
}

zedaridev::CellRange EditorState::selection() const {
    if (const auto &axis = axisSelection())
        return *axis;
    const zedaridev::CellRef a = anchor();
    const zedaridev::CellRef b = focus();
    // Either cell may be the lower or the right one: anchor (5, 2) and focus (3, 4) give rows 3 to
    // 5 and columns 2 to 4.
    return zedaridev::CellRange(std::min(a.row, b.row), std::min(a.column, b.column),
                                std::max(a.row, b.row), std::max(a.column, b.column));
}

void EditorState::showSheetWhileEditing(std::int64_t index) {
    const std::int64_t editSheetIndex = m_cellDraft.editSheet().get().value_or(sheetIndex());
    const std::int64_t shown = sheetIndex();
    const zedaridev::Point origin{viewport.x, viewport.y};
    if (shown == editSheetIndex) {
        m_cellDraft.m_editedViewport = origin;
    } else {
        const auto stored = sheetPositions.find(shown);
        // An existing entry is copied so that its anchor and focus survive; only the origin
        // changes.
        SheetPosition position = stored == sheetPositions.end() ? SheetPosition() : stored->second;
        position.origin = origin;
        sheetPositions[shown] = position;
    }
    sheetIndex.set(index);
    zedaridev::Point restored;
    if (index == editSheetIndex) {
        restored = m_cellDraft.m_editedViewport;
    } else if (const auto stored = sheetPositions.find(index); stored != sheetPositions.end()) {
        restored = stored->second.origin;
    }
    viewport.x = restored.x;
    viewport.y = restored.y;
}

void EditorState::endEditingSession() {
    m_cellDraft.setFormulaPoint(std::nullopt);
    // The return must precede clearing the edit sheet, because showSheetWhileEditing needs it to
    // tell which scroll position belongs to the edited sheet.
    if (const auto sheet = m_cellDraft.editSheet().get(); sheet && *sheet != sheetIndex())
        showSheetWhileEditing(*sheet);
    m_cellDraft.setEditSheet(std::nullopt);
}

} // namespace tavelle
