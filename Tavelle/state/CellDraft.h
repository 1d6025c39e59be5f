#pragma once

#include "Tavelle/state/Observation.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/TextRun.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavelle {

class EditorState;

/// A range of a text in UTF-16 code units, as the in-cell editor counts.
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

/// The reference being pointed at while a formula is typed.
struct FormulaPoint {
    /// The sheet pointed at.
    std::int64_t sheet = 0;
    /// The cell where pointing started.
    zedaridev::CellRef origin;
    /// Where the reference text stands in the draft.
    TextRange token;
    friend bool operator==(const FormulaPoint &, const FormulaPoint &) = default;
};

/// A request to the in-cell editor to place its caret, applied once per `id`.
struct DraftCaret {
    std::int64_t id = 0;
    TextRange range;
    friend bool operator==(const DraftCaret &, const DraftCaret &) = default;
};

/// The in-cell edit: the draft text with its rich-text runs and selection, the formula
/// reference being pointed at and the caret requests to the cell editor.
class CellDraft {
public:
    CellDraft() = default;
    CellDraft(const CellDraft &) = delete;
    CellDraft &operator=(const CellDraft &) = delete;

    /// A cell is being edited. Turning false ends the editing session (see EditorState).
    const Tracked<bool> &editing() const { return m_editing; }
    void setEditing(bool value) { m_editing.set(std::move(value)); }
    /// The text typed into the cell.
    const Tracked<std::string> &draft() const { return m_draft; }
    void setDraft(std::string value) { m_draft.set(std::move(value)); }
    const Tracked<std::vector<zedaridev::TextRun>> &inputRuns() const { return m_inputRuns; }
    void setInputRuns(std::vector<zedaridev::TextRun> value) { m_inputRuns.set(std::move(value)); }
    const Tracked<TextRange> &textSelection() const { return m_textSelection; }
    void setTextSelection(TextRange value) { m_textSelection.set(std::move(value)); }
    const Tracked<std::int64_t> &richRevision() const { return m_richRevision; }
    void setRichRevision(std::int64_t value) { m_richRevision.set(std::move(value)); }
    const Tracked<bool> &richTextChanged() const { return m_richTextChanged; }
    void setRichTextChanged(bool value) { m_richTextChanged.set(std::move(value)); }
    /// The edited cell's sheet while a formula points at another one.
    const Tracked<std::optional<std::int64_t>> &editSheet() const { return m_editSheet; }
    void setEditSheet(std::optional<std::int64_t> value) { m_editSheet.set(std::move(value)); }
    const Tracked<std::optional<FormulaPoint>> &formulaPoint() const { return m_formulaPoint; }
    void setFormulaPoint(std::optional<FormulaPoint> value) {
        m_formulaPoint.set(std::move(value));
    }
    const Tracked<std::optional<DraftCaret>> &caret() const { return m_caret; }
    void setCaret(std::optional<DraftCaret> value) { m_caret.set(std::move(value)); }
    const Tracked<bool> &replacementEditing() const { return m_replacementEditing; }
    void setReplacementEditing(bool value) { m_replacementEditing.set(std::move(value)); }
    const Tracked<bool> &draftWasModified() const { return m_draftWasModified; }
    void setDraftWasModified(bool value) { m_draftWasModified.set(std::move(value)); }
    /// The cell the draft belongs to and the selection it was started over: the focus and the
    /// selection when `editing` turns true (EditorState fixes them). A commit and the pending
    /// edit go there, whatever the selection shows by then. Read only while `editing`.
    const zedaridev::CellRef &editCell() const { return m_editCell; }
    const zedaridev::CellRange &editRange() const { return m_editRange; }
    /// Where the edited sheet was scrolled while a formula points elsewhere.
    const zedaridev::Point &editedViewport() const { return m_editedViewport; }
    void setEditedViewport(zedaridev::Point value) { m_editedViewport = std::move(value); }

private:
    friend class EditorState;
    Tracked<bool> m_editing{false};
    Tracked<std::string> m_draft;
    Tracked<std::vector<zedaridev::TextRun>> m_inputRuns;
    Tracked<TextRange> m_textSelection;
    Tracked<std::int64_t> m_richRevision{0};
    Tracked<bool> m_richTextChanged{false};
    Tracked<std::optional<std::int64_t>> m_editSheet;
    Tracked<std::optional<FormulaPoint>> m_formulaPoint;
    Tracked<std::optional<DraftCaret>> m_caret;
    Tracked<bool> m_replacementEditing{false};
    Tracked<bool> m_draftWasModified{false};
    zedaridev::Point m_editedViewport;
    zedaridev::CellRef m_editCell{1, 1};
    zedaridev::CellRange m_editRange{1, 1, 1, 1};
};

} // namespace tavelle
