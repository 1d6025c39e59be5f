#include "Tavelle/document/LocalizedDiagnostic.h"
#include "Tavelle/grid/FormulaReferences.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/SheetNames.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QString>

#include <algorithm>

namespace tavelle {

namespace {

/// The text a user edits for a cell: empty for an empty cell or a missing sheet.
std::string cellInputText(const zedaridev::Workbook &workbook, std::int64_t sheet,
                          zedaridev::CellRef cell) {
    if (sheet < 0 || sheet >= static_cast<std::int64_t>(workbook.sheets.size()))
        return {};
    const auto value = workbook.sheets[sheet].value(cell.row, cell.column);
    return value ? value->editText() : std::string();
}

bool hasSheet(const zedaridev::Workbook &workbook, std::int64_t sheet) {
    return sheet >= 0 && sheet < static_cast<std::int64_t>(workbook.sheets.size());
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

/// Where a pointed reference goes for the editor's selection in the draft, if anywhere.
std::optional<FormulaReferences::TextRange> referenceInsertionRange(const QString &draft,
                                                                    TextRange selected) {
    if (selected.location < 0 || selected.length < 0)
        return std::nullopt;
    return FormulaReferences::insertionRange(draft, static_cast<std::size_t>(selected.location),
                                             static_cast<std::size_t>(selected.length));
}

} // namespace

void EditorState::select(zedaridev::CellRef cell, bool extend) {
    if (m_pictures.selectedPicture().get()) {
        m_pictures.setSelectedPicture(std::nullopt);
        m_pictures.setPathEditing(false);
        m_pictures.setSelectedPathElement(std::nullopt);
        m_pictures.setPictureDraft(std::nullopt);
    }
    if (!extend)
        m_selection.setAnchor(cell);
    m_selection.setFocus(cell);
}

bool EditorState::isSheetListed(const zedaridev::Sheet &sheet) const {
    if (sheet.state != zedaridev::SheetState::visible)
        return false;
    const auto &flagged = m_display.sheetFlags().get();
    if (!m_display.focusFlags().get() || flagged.empty())
        return true;
    return flagged.contains(sheet.name);
}

void EditorState::selectSheet(std::int64_t index, const zedaridev::Workbook &workbook) {
    if (!hasSheet(workbook, index) || index == m_selection.sheetIndex().get()
        || workbook.sheets[index].state != zedaridev::SheetState::visible)
        return;
    if (!isSheetListed(workbook.sheets[index]))
        m_display.setFocusFlags(false);
    m_selection.m_sheetPositions[m_selection.sheetIndex().get()] =
        SheetPosition{m_selection.anchor().get(), m_selection.focus().get(),
                      zedaridev::Point{m_viewport.m_viewport.x, m_viewport.m_viewport.y}};
    m_selection.setSheetIndex(index);
    SheetPosition restored;
    if (const auto stored = m_selection.m_sheetPositions.find(index);
        stored != m_selection.m_sheetPositions.end())
        restored = stored->second;
    m_selection.setAnchor(restored.anchor);
    m_selection.setFocus(restored.focus);
    m_viewport.m_viewport.x = restored.origin.x;
    m_viewport.m_viewport.y = restored.origin.y;
    keepFocusOnFlags(workbook.sheets[index].name);
}

void EditorState::chooseInitialSheet(const zedaridev::Workbook &workbook) {
    const auto &sheets = workbook.sheets;
    const auto first = std::find_if(sheets.begin(), sheets.end(), [](const auto &sheet) {
        return sheet.state == zedaridev::SheetState::visible;
    });
    m_selection.m_initialSheetIndex = first == sheets.end() ? 0 : first - sheets.begin();
    if (m_selection.sheetIndex().peek() != m_selection.m_initialSheetIndex)
        m_selection.setSheetIndex(m_selection.m_initialSheetIndex);
}

void EditorState::enterEditMode() {
    if (m_display.isEditMode().peek())
        return;
    m_display.setViewingColumnWidths({});
    m_display.setViewingRowHeights({});
    m_display.setIsEditMode(true);
    m_display.setDisplayRevision(m_display.displayRevision().peek() + 1);
}

void EditorState::leaveEditMode(const WorkbookBinding &file) {
    if (!m_display.isEditMode().peek())
        return;
    commitDraft(file);
    if (m_cellDraft.editing().peek())
        return;
    m_panels.setShowInspector(false);
    m_panels.setShowRowEditor(false);
    m_panels.setShowFunctions(false);
    m_pictures.setSelectedPicture(std::nullopt);
    m_pictures.setPictureDraft(std::nullopt);
    m_pictures.setPathEditing(false);
    m_display.setIsEditMode(false);
    m_display.setDisplayRevision(m_display.displayRevision().peek() + 1);
}

std::pair<std::optional<FlagSet>, std::optional<FlagSet>>
EditorState::focusedFlagSets(const std::string &sheetName) const {
    if (!m_display.focusFlags().peek())
        return {};
    const auto flagged = [&](const ByName<FlagSet> &sets) -> std::optional<FlagSet> {
        const auto found = sets.find(sheetName);
        if (found == sets.end() || found->second.empty())
            return std::nullopt;
        return found->second;
    };
    return {flagged(m_display.rowFlags().peek()), flagged(m_display.columnFlags().peek())};
}

void EditorState::beginEditing(const zedaridev::Workbook &workbook,
                               const std::optional<std::string> &initialText) {
    if (!m_display.isEditMode().peek())
        return;
    const std::int64_t shown = m_selection.sheetIndex().peek();
    if (hasSheet(workbook, shown)) {
        const auto cell = m_selection.focus().peek();
        const auto owner = calculationSession(workbook).spillOwner(cell.row, cell.column, shown);
        if (owner && *owner != cell) {
            const auto [rows, columns] = focusedFlagSets(workbook.sheets[shown].name);
            if ((rows && !rows->contains(owner->row))
                || (columns && !columns->contains(owner->column))) {
                m_history.setError(
                    localizedDiagnostic("Leave focus to edit the source formula of this spill "
                                        "result."));
                return;
            }
            select(*owner, false);
        }
    }
    const auto cell = m_selection.focus().peek();
    std::string text = initialText ? *initialText : cellInputText(workbook, shown, cell);
    std::vector<zedaridev::TextRun> runs;
    if (!initialText && hasSheet(workbook, shown)) {
        const auto value = workbook.sheets[shown].value(cell.row, cell.column);
        if (value && value->kind() == zedaridev::CellValue::Kind::richText)
            runs.assign(value->runs().begin(), value->runs().end());
    }
    if (runs.empty())
        runs.push_back(zedaridev::TextRun{text, std::nullopt, std::nullopt});
    m_cellDraft.setDraft(std::move(text));
    m_cellDraft.setInputRuns(std::move(runs));
    m_cellDraft.setTextSelection(TextRange{0, 0});
    m_cellDraft.setRichTextChanged(false);
    m_cellDraft.setRichRevision(m_cellDraft.richRevision().peek() + 1);
    m_cellDraft.setReplacementEditing(initialText.has_value());
    m_cellDraft.setDraftWasModified(initialText.has_value());
    m_cellDraft.setEditSheet(shown);
    m_cellDraft.setFormulaPoint(std::nullopt);
    m_cellDraft.setCaret(std::nullopt);
    m_cellDraft.setEditing(true);
}

void EditorState::commitDraft(const WorkbookBinding &file) {
    if (!m_cellDraft.editing().peek())
        return;
    const std::int64_t target =
        m_cellDraft.editSheet().peek().value_or(m_selection.sheetIndex().peek());
    WorkbookFile current = file.get();
    const auto &workbook = current.document.workbook();
    if (!hasSheet(workbook, target))
        return;
    const auto cell = m_selection.focus().peek();
    const std::string cellText = cellInputText(workbook, target, cell);
    const std::string text = m_cellDraft.draft().peek();
    const auto range = selection();
    const bool changed =
        m_cellDraft.replacementEditing().peek() || m_cellDraft.draftWasModified().peek();
    const bool wholeSelection =
        range != zedaridev::CellRange(cell.row, cell.column, cell.row, cell.column)
        && (changed || text != cellText);
    if (!changed && !m_cellDraft.richTextChanged().peek() && text == cellText) {
        if (current.pendingEdit) {
            current.pendingEdit.reset();
            file.set(std::move(current));
        }
        m_cellDraft.setEditing(false);
        return;
    }
    const std::int64_t before = m_history.revision().peek();
    const auto [rows, columns] = focusedFlagSets(workbook.sheets[target].name);
    applyDraftInput(file, target, wholeSelection, range, rows ? &*rows : nullptr,
                    columns ? &*columns : nullptr, text, cell);
    if (m_history.revision().peek() != before)
        m_cellDraft.setEditing(false);
}

bool EditorState::insertReference(std::int64_t row, std::int64_t column, bool extend,
                                  const zedaridev::Workbook &workbook) {
    const std::int64_t shown = m_selection.sheetIndex().peek();
    if (!m_cellDraft.editing().peek() || !m_cellDraft.draft().peek().starts_with('=')
        || !hasSheet(workbook, shown))
        return false;
    const bool onEditSheet = m_cellDraft.editSheet().peek().value_or(shown) == shown;
    const QString formula = QString::fromStdString(m_cellDraft.draft().peek());
    const auto tokens = FormulaReferences::tokens(formula);
    const auto tokenAt = [&](FormulaReferences::TextRange range) {
        return std::find_if(tokens.begin(), tokens.end(),
                            [&](const auto &token) { return token.range == range; });
    };
    const zedaridev::CellRef clicked(row, column);
    const auto point = m_cellDraft.formulaPoint().peek();

    // A Shift-click or drag widens the reference pointed last, while it stands as written.
    std::optional<FormulaReferences::TextRange> target;
    zedaridev::CellRef origin = clicked;
    if (extend && point && point->sheet == shown && point->token.location >= 0
        && point->token.length >= 0) {
        const FormulaReferences::TextRange written{static_cast<std::size_t>(point->token.location),
                                                   static_cast<std::size_t>(point->token.length)};
        if (tokenAt(written) != tokens.end()) {
            target = written;
            origin = point->origin;
        }
    }
    if (!target) {
        target = referenceInsertionRange(formula, m_cellDraft.textSelection().peek());
        if (!target)
            return false;
        if (onEditSheet && clicked == m_selection.focus().peek() && !extend)
            return true;
    }

    const zedaridev::CellRef first(std::min(origin.row, clicked.row),
                                   std::min(origin.column, clicked.column));
    const zedaridev::CellRef last(std::max(origin.row, clicked.row),
                                  std::max(origin.column, clicked.column));
    // A replaced reference keeps its "$" markers; a single cell's serve both corners.
    FormulaReferences::Anchors firstAnchors, lastAnchors;
    if (const auto replaced = tokenAt(*target); replaced != tokens.end()) {
        const auto &cells = replaced->cells;
        const bool single = cells.minRow == cells.maxRow && cells.minColumn == cells.maxColumn;
        firstAnchors = replaced->start;
        lastAnchors = single ? replaced->start : replaced->end;
    }
    std::string reference = FormulaReferences::cellText(first, firstAnchors);
    if (first != last)
        reference += ":" + FormulaReferences::cellText(last, lastAnchors);
    if (!onEditSheet)
        reference =
            zedaridev::quoteSheetNameIfNeeded(workbook.sheets[shown].name) + "!" + reference;

    const auto location = static_cast<std::int64_t>(target->location);
    const auto length = static_cast<std::int64_t>(target->length);
    if (point && point->token == TextRange{location, length}
        && formula.mid(location, length).toStdString() == reference)
        return true;
    replaceDraftText(location, length, reference);
    const auto referenceLength =
        static_cast<std::int64_t>(zedaridev::utf16FromUTF8(reference).size());
    m_cellDraft.setFormulaPoint(FormulaPoint{
        shown, origin,
        TextRange{m_cellDraft.textSelection().peek().location - referenceLength, referenceLength}});
    return true;
}

bool EditorState::pointToSheet(std::int64_t index, const zedaridev::Workbook &workbook) {
    if (!m_cellDraft.editing().peek() || !m_cellDraft.draft().peek().starts_with('=')
        || !referenceInsertionRange(QString::fromStdString(m_cellDraft.draft().peek()),
                                    m_cellDraft.textSelection().peek())
        || !hasSheet(workbook, index))
        return false;
    const zedaridev::Sheet &sheet = workbook.sheets[index];
    if (sheet.state != zedaridev::SheetState::visible
        || sheet.contentState() != zedaridev::SheetContentState::grid)
        return false;
    if (index != m_selection.sheetIndex().peek())
        showSheetWhileEditing(index);
    // The cell editor loses its caret to the tab click; it is asked to put it back.
    requestCaret(m_cellDraft.textSelection().peek());
    return true;
}

bool EditorState::editIsOnCurrentSheet() const {
    const auto edited = m_cellDraft.editSheet().get();
    return !edited || *edited == m_selection.sheetIndex().get();
}

void EditorState::requestCaret(TextRange range) {
    const auto previous = m_cellDraft.caret().peek();
    m_cellDraft.setCaret(DraftCaret{previous ? previous->id + 1 : 1, range});
}

void EditorState::replaceDraftText(std::int64_t location, std::int64_t length,
                                   const std::string &replacement) {
    std::u16string units = zedaridev::utf16FromUTF8(m_cellDraft.draft().peek());
    const auto size = static_cast<std::int64_t>(units.size());
    std::int64_t start = std::clamp<std::int64_t>(location, 0, size);
    // A position between the halves of a surrogate pair moves out of it: the start to the
    // pair's beginning, the end to the pair's end, so the draft stays valid text.
    if (start > 0 && start < size && isHighSurrogate(units[start - 1]))
        --start;
    std::int64_t end = start + std::clamp<std::int64_t>(length, 0, size - start);
    if (end > 0 && end < size && isHighSurrogate(units[end - 1]))
        ++end;
    const std::u16string inserted = zedaridev::utf16FromUTF8(replacement);
    units.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), inserted);
    m_cellDraft.setDraft(zedaridev::utf8FromUTF16(units));
    const TextRange after{start + static_cast<std::int64_t>(inserted.size()), 0};
    m_cellDraft.setTextSelection(after);
    requestCaret(after);
}

void EditorState::syncPendingEdit(const WorkbookBinding &file) {
    WorkbookFile current = file.get();
    const auto &workbook = current.document.workbook();
    const std::int64_t target =
        m_cellDraft.editSheet().peek().value_or(m_selection.sheetIndex().peek());
    std::optional<WorkbookPendingEdit> pending;
    if (m_display.isEditMode().peek() && m_cellDraft.editing().peek()
        && hasSheet(workbook, target)) {
        const auto cell = m_selection.focus().peek();
        if (m_cellDraft.replacementEditing().peek()
            || m_cellDraft.draft().peek() != cellInputText(workbook, target, cell))
            m_cellDraft.setDraftWasModified(true);
        const auto range = selection();
        const bool applied =
            range != zedaridev::CellRange(cell.row, cell.column, cell.row, cell.column)
            && m_cellDraft.draftWasModified().peek();
        if (m_cellDraft.replacementEditing().peek() || m_cellDraft.richTextChanged().peek()
            || m_cellDraft.draftWasModified().peek()) {
            auto [rows, columns] = focusedFlagSets(workbook.sheets[target].name);
            pending = WorkbookPendingEdit{target,
                                          cell,
                                          m_cellDraft.draft().peek(),
                                          m_cellDraft.richTextChanged().peek()
                                              ? std::optional(m_cellDraft.inputRuns().peek())
                                              : std::nullopt,
                                          std::move(rows),
                                          std::move(columns),
                                          applied ? std::optional(range) : std::nullopt};
        }
    }
    if (pending == current.pendingEdit)
        return;
    current.pendingEdit = std::move(pending);
    file.set(std::move(current));
}

} // namespace tavelle
