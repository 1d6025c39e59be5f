/*
 * Moves the cell and sheet selection, switches between viewing and editing mode, and carries one
 * in-place cell edit from its start to its commit, all within the `EditorState` passed in.
 * `beginEditing` fills the draft fields and turns `editing` on; pointed references are then
 * spliced into the draft, `syncPendingEdit` mirrors it into the file, and `commitDraft` hands it
 * to `applyDraftInput`. The draft keeps its own sheet, so another sheet can be shown for pointing
 * while the edit goes on. Text positions count UTF-16 units, although the draft itself is stored
 * as UTF-8.
 */
#include "Tavelle/state/EditorEditing.h"

#include "ExcelEngine/evaluation/TableReferenceText.h"
#include "Tavelle/document/LocalizedDiagnostic.h"
#include "Tavelle/grid/FormulaReferences.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorFlags.h"
#include "Tavelle/state/EditorHistory.h"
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
    return value ? excelengine::typedEditText(*value, workbook.sheets[sheet], cell) : std::string();
}

// The size is cast to a signed type, so -1 stays below zero instead of being compared as a huge
// unsigned number. With three sheets, 0 to 2 pass and 3 fails.
bool hasSheet(const zedaridev::Workbook &workbook, std::int64_t sheet) {
    return sheet >= 0 && sheet < static_cast<std::int64_t>(workbook.sheets.size());
}

// A high surrogate is the first half of a pair. When the unit just before a position is one, that
// position lies inside the pair.
bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

/// Where a pointed reference goes for the editor's selection in the draft, if anywhere.
std::optional<FormulaReferences::TextRange> referenceInsertionRange(const QString &draft,
                                                                    TextRange selected) {
    // `TextRange` is signed while `insertionRange` takes unsigned positions, so a negative value
    // would turn into a huge one in the casts below.
    if (selected.location < 0 || selected.length < 0)
        return std::nullopt;
    return FormulaReferences::insertionRange(draft, static_cast<std::size_t>(selected.location),
                                             static_cast<std::size_t>(selected.length));
}

// Each request gets an id one above the previous, so asking for the same range twice still stores
// a different value. `beginEditing` clears the caret, and the ids start again at 1.
void requestCaret(EditorState &state, TextRange range) {
    const auto previous = state.cellDraft().caret().peek();
    state.cellDraft().setCaret(DraftCaret{previous ? previous->id + 1 : 1, range});
}

} // namespace

void select(EditorState &state, zedaridev::CellRef cell, bool extend) {
    // The path editing, the path element and the picture draft belong to the selected picture, so
    // they are dropped together with it.
    if (state.pictureSelection().selectedPicture().get()) {
        state.pictureSelection().setSelectedPicture(std::nullopt);
        state.pictureSelection().setPathEditing(false);
        state.pictureSelection().setSelectedPathElement(std::nullopt);
        state.pictureSelection().setPictureDraft(std::nullopt);
    }
    // With `extend` the anchor stays and only the focus moves: after a click on B2, extending to
    // D5 leaves the anchor at B2 and the focus at D5. Without it both become the clicked cell.
    if (!extend)
        state.sheetSelection().setAnchor(cell);
    state.sheetSelection().setFocus(cell);
}

void selectSheet(EditorState &state, std::int64_t index, const zedaridev::Workbook &workbook) {
    if (!hasSheet(workbook, index) || index == state.sheetSelection().sheetIndex().get()
        || workbook.sheets[index].state != zedaridev::SheetState::visible)
        return;
    // Flag focus goes off before the switch when the target is not listed, which also makes the
    // `keepFocusOnFlags` call at the end do nothing for it.
    if (!state.display().isSheetListed(workbook.sheets[index]))
        state.display().setFocusFlags(false);
    // The position is stored under the index being left, so this must come before `setSheetIndex`
    // and before the anchor, focus and origin are overwritten below.
    state.sheetSelection().setSheetPosition(
        state.sheetSelection().sheetIndex().get(),
        SheetPosition{state.sheetSelection().anchor().get(), state.sheetSelection().focus().get(),
                      zedaridev::Point{state.viewportState().viewport().x,
                                       state.viewportState().viewport().y}});
    state.sheetSelection().setSheetIndex(index);
    // A sheet that was not left before has no stored entry and opens at the default position.
    SheetPosition restored;
    if (const auto stored = state.sheetSelection().sheetPositions().find(index);
        stored != state.sheetSelection().sheetPositions().end())
        restored = stored->second;
    state.sheetSelection().setAnchor(restored.anchor);
    state.sheetSelection().setFocus(restored.focus);
    state.viewportState().setOrigin(zedaridev::Point{restored.origin.x, restored.origin.y});
    // This runs last because it corrects the focus just restored. Under flag focus it selects
    // without extending, so a restored range shrinks to one cell.
    keepFocusOnFlags(state, workbook.sheets[index].name);
}

void chooseInitialSheet(EditorState &state, const zedaridev::Workbook &workbook) {
    const auto &sheets = workbook.sheets;
    const auto first = std::find_if(sheets.begin(), sheets.end(), [](const auto &sheet) {
        return sheet.state == zedaridev::SheetState::visible;
    });
    // Index 0 is also the result for a workbook without sheets, so the shown index may name no
    // sheet; code that indexes `sheets` with it has to test it first.
    state.sheetSelection().setInitialSheetIndex(first == sheets.end() ? 0 : first - sheets.begin());
    if (state.sheetSelection().sheetIndex().peek() != state.sheetSelection().initialSheetIndex())
        state.sheetSelection().setSheetIndex(state.sheetSelection().initialSheetIndex());
}

void enterEditMode(EditorState &state) {
    if (state.display().isEditMode().peek())
        return;
    // The viewing sizes are ignored in editing mode anyway; clearing them keeps them from coming
    // back when viewing mode returns.
    state.display().setViewingColumnWidths({});
    state.display().setViewingRowHeights({});
    state.display().setIsEditMode(true);
    state.display().setDisplayRevision(state.display().displayRevision().peek() + 1);
}

void leaveEditMode(EditorState &state, const WorkbookBinding &file) {
    if (!state.display().isEditMode().peek())
        return;
    // The commit comes first because it can be refused. `editing` is then still on, and the
    // function stops with the mode, the panels and the picture selection untouched, so the user
    // can correct the draft.
    commitDraft(state, file);
    if (state.cellDraft().editing().peek())
        return;
    state.panels().setShowInspector(false);
    state.panels().setShowRowEditor(false);
    state.panels().setShowFunctions(false);
    state.pictureSelection().setSelectedPicture(std::nullopt);
    state.pictureSelection().setPictureDraft(std::nullopt);
    state.pictureSelection().setPathEditing(false);
    state.display().setIsEditMode(false);
    state.display().setDisplayRevision(state.display().displayRevision().peek() + 1);
}

// The first set holds rows, the second columns, and each is decided on its own: a sheet with
// flagged rows but no flagged columns gives a set and none, where none means that axis is not
// limited.
std::pair<std::optional<FlagSet>, std::optional<FlagSet>>
focusedFlagSets(const EditorState &state, const std::string &sheetName) {
    if (!state.display().focusFlags().peek())
        return {};
    const auto flagged = [&](const ByName<FlagSet> &sets) -> std::optional<FlagSet> {
        const auto found = sets.find(sheetName);
        // Switching off the last flag of a sheet leaves an empty set under its name. It counts as
        // none here, so a set that is returned has at least one element and `keepFocusOnFlags` can
        // take its first.
        if (found == sets.end() || found->second.empty())
            return std::nullopt;
        return found->second;
    };
    return {flagged(state.display().rowFlags().peek()),
            flagged(state.display().columnFlags().peek())};
}

void beginEditing(EditorState &state, const zedaridev::Workbook &workbook,
                  const std::optional<std::string> &initialText) {
    if (!state.display().isEditMode().peek())
        return;
    const std::int64_t shown = state.sheetSelection().sheetIndex().peek();
    if (hasSheet(workbook, shown)) {
        const auto cell = state.sheetSelection().focus().peek();
        // A spill result shows part of a formula standing in another cell. If A1 spills down to
        // A5, editing A3 selects A1 and edits its formula.
        const auto owner =
            calculationSession(state, workbook).spillOwner(cell.row, cell.column, shown);
        if (owner && *owner != cell) {
            // The move to the owner must not leave the flagged rows and columns. When it would, an
            // error is set and no edit starts, with the selection as it was.
            const auto [rows, columns] = focusedFlagSets(state, workbook.sheets[shown].name);
            if ((rows && !rows->contains(owner->row))
                || (columns && !columns->contains(owner->column))) {
                state.history().setError(
                    localizedDiagnostic("Leave focus to edit the source formula of this spill "
                                        "result."));
                return;
            }
            select(state, *owner, false);
        }
    }
    // The focus is read again because the spill step may have moved it to the owner.
    const auto cell = state.sheetSelection().focus().peek();
    std::string text = initialText ? *initialText : cellInputText(workbook, shown, cell);
    std::vector<zedaridev::TextRun> runs;
    // The formatted runs are taken only when the existing content is edited; `initialText`
    // replaces the content along with its formatting.
    if (!initialText && hasSheet(workbook, shown)) {
        const auto value = workbook.sheets[shown].value(cell.row, cell.column);
        if (value && value->kind() == zedaridev::CellValue::Kind::richText)
            runs.assign(value->runs().begin(), value->runs().end());
    }
    // Plain or replacing text becomes one run without formatting, so the runs are not left empty.
    // This copies `text`, so it must come before the move below.
    if (runs.empty())
        runs.push_back(zedaridev::TextRun{text, std::nullopt, std::nullopt});
    state.cellDraft().setDraft(std::move(text));
    state.cellDraft().setInputRuns(std::move(runs));
    state.cellDraft().setTextSelection(TextRange{0, 0});
    state.cellDraft().setRichTextChanged(false);
    state.cellDraft().setRichRevision(state.cellDraft().richRevision().peek() + 1);
    // Both flags start on with `initialText`, so the commit applies the draft even if the typed
    // text equals what the cell already holds.
    state.cellDraft().setReplacementEditing(initialText.has_value());
    state.cellDraft().setDraftWasModified(initialText.has_value());
    state.cellDraft().setEditSheet(shown);
    // A reference pointed during an earlier edit is forgotten; otherwise a Shift-click could take
    // its old range for a reference of the new draft.
    state.cellDraft().setFormulaPoint(std::nullopt);
    state.cellDraft().setCaret(std::nullopt);
    state.cellDraft().setEditing(true);
}

void commitDraft(EditorState &state, const WorkbookBinding &file) {
    if (!state.cellDraft().editing().peek())
        return;
    const std::int64_t target =
        state.cellDraft().editSheet().peek().value_or(state.sheetSelection().sheetIndex().peek());
    // The local copy lives to the end of the function, so `workbook` keeps referring to the
    // document as it was before `applyDraftInput` runs.
    WorkbookFile current = file.get();
    const auto &workbook = current.document.workbook();
    // Returning here leaves `editing` on, which callers read as a commit that did not go through.
    if (!hasSheet(workbook, target))
        return;
    // The draft goes where it was started, never to a cell selected since.
    const auto cell = state.cellDraft().editCell();
    const std::string cellText = cellInputText(workbook, target, cell);
    const std::string text = state.cellDraft().draft().peek();
    const auto range = state.cellDraft().editRange();
    // `draftWasModified` is not taken back when the old text is restored: once `syncPendingEdit`
    // has seen a change from "10" to "12", typing "10" again still counts as changed.
    const bool changed = state.cellDraft().replacementEditing().peek()
                         || state.cellDraft().draftWasModified().peek();
    // The whole range is filled only for a real change. With an edit over B2:B5 where B2 holds
    // "10", committing the untouched draft leaves B3 to B5 alone, while typing "10" as a
    // replacement is applied to all four cells.
    const bool wholeSelection =
        range != zedaridev::CellRange(cell.row, cell.column, cell.row, cell.column)
        && (changed || text != cellText);
    if (!changed && !state.cellDraft().richTextChanged().peek() && text == cellText) {
        // A pending edit left in the file would outlive the draft it mirrors, so it is removed
        // before editing ends.
        if (current.pendingEdit)
            file.setPendingEdit(std::nullopt);
        state.cellDraft().setEditing(false);
        return;
    }
    // The history revision serves as the result of `applyDraftInput`: if it has not moved, no edit
    // was stored and the cell stays in editing.
    const std::int64_t before = state.history().revision().peek();
    const auto [rows, columns] = focusedFlagSets(state, workbook.sheets[target].name);
    applyDraftInput(state, file, target, wholeSelection, range, rows ? &*rows : nullptr,
                    columns ? &*columns : nullptr, text, cell);
    if (state.history().revision().peek() != before)
        state.cellDraft().setEditing(false);
}

bool insertReference(EditorState &state, std::int64_t row, std::int64_t column, bool extend,
                     const zedaridev::Workbook &workbook) {
    const std::int64_t shown = state.sheetSelection().sheetIndex().peek();
    if (!state.cellDraft().editing().peek() || !state.cellDraft().draft().peek().starts_with('=')
        || !hasSheet(workbook, shown))
        return false;
    const bool onEditSheet = state.cellDraft().editSheet().peek().value_or(shown) == shown;
    const QString formula = QString::fromStdString(state.cellDraft().draft().peek());
    const auto tokens = FormulaReferences::tokens(formula);
    // Finds a reference token by its exact range. A range that covers only part of a reference, or
    // more than one, finds nothing.
    const auto tokenAt = [&](FormulaReferences::TextRange range) {
        return std::find_if(tokens.begin(), tokens.end(),
                            [&](const auto &token) { return token.range == range; });
    };
    const zedaridev::CellRef clicked(row, column);
    const auto point = state.cellDraft().formulaPoint().peek();

    // A Shift-click or drag widens the reference pointed last, while it stands as written.
    std::optional<FormulaReferences::TextRange> target;
    zedaridev::CellRef origin = clicked;
    // Widening needs the last pointed reference to be on this sheet and a token to stand at
    // exactly its range. Otherwise the click counts as a new reference at the caret.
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
        target = referenceInsertionRange(formula, state.cellDraft().textSelection().peek());
        if (!target)
            return false;
        // A plain click on the focused cell of the edited sheet is used up without writing that
        // cell into its own formula; true keeps it from becoming a selection.
        if (onEditSheet && clicked == state.sheetSelection().focus().peek() && !extend)
            return true;
    }

    // The corners are sorted around the origin, which stays fixed during a drag. From C3, dragging
    // to B5 writes B3:C5, and going on to D4 writes C3:D4 rather than growing the earlier range.
    const zedaridev::CellRef first(std::min(origin.row, clicked.row),
                                   std::min(origin.column, clicked.column));
    const zedaridev::CellRef last(std::max(origin.row, clicked.row),
                                  std::max(origin.column, clicked.column));
    // A replaced reference keeps its "$" markers; a single cell's serve both corners.
    FormulaReferences::Anchors firstAnchors, lastAnchors;
    // At a bare insertion point there is no token and the markers stay off. Widening `$A$1` to B3
    // gives `$A$1:$B$3`.
    if (const auto replaced = tokenAt(*target); replaced != tokens.end()) {
        const auto &cells = replaced->cells;
        const bool single = cells.minRow == cells.maxRow && cells.minColumn == cells.maxColumn;
        firstAnchors = replaced->start;
        lastAnchors = single ? replaced->start : replaced->end;
    }
    std::string reference = FormulaReferences::cellText(first, firstAnchors);
    if (first != last)
        reference += ":" + FormulaReferences::cellText(last, lastAnchors);
    // The sheet name goes once before the whole reference, as in `Data!A1:B2`, not before each
    // corner.
    if (!onEditSheet)
        reference =
            zedaridev::quoteSheetNameIfNeeded(workbook.sheets[shown].name) + "!" + reference;

    const auto location = static_cast<std::int64_t>(target->location);
    const auto length = static_cast<std::int64_t>(target->length);
    // A drag can report the same cell again. When the reference already stands as it would be
    // written, the draft is left alone and no new caret is requested.
    if (point && point->token == TextRange{location, length}
        && formula.mid(location, length).toStdString() == reference)
        return true;
    replaceDraftText(state, location, length, reference);
    const auto referenceLength =
        static_cast<std::int64_t>(zedaridev::utf16FromUTF8(reference).size());
    // `replaceDraftText` leaves an empty selection right after the new text, so the start is found
    // by going back from there, even if the location was clamped or moved. Pointing at B2 in
    // `=SUM(` puts the caret at 7 and records location 5, length 2. The length is in UTF-16 units
    // because a sheet name may hold any character.
    state.cellDraft().setFormulaPoint(
        FormulaPoint{shown, origin,
                     TextRange{state.cellDraft().textSelection().peek().location - referenceLength,
                               referenceLength}});
    return true;
}

bool pointToSheet(EditorState &state, std::int64_t index, const zedaridev::Workbook &workbook) {
    // Without a place for a reference at the caret, the tab click is no pointing, and false leaves
    // it to the caller.
    if (!state.cellDraft().editing().peek() || !state.cellDraft().draft().peek().starts_with('=')
        || !referenceInsertionRange(QString::fromStdString(state.cellDraft().draft().peek()),
                                    state.cellDraft().textSelection().peek())
        || !hasSheet(workbook, index))
        return false;
    const zedaridev::Sheet &sheet = workbook.sheets[index];
    if (sheet.state != zedaridev::SheetState::visible
        || sheet.contentState() != zedaridev::SheetContentState::grid)
        return false;
    // Clicking the tab already shown skips the switch but still asks for the caret below.
    if (index != state.sheetSelection().sheetIndex().peek())
        showSheetWhileEditing(state, index);
    // The cell editor loses its caret to the tab click; it is asked to put it back.
    requestCaret(state, state.cellDraft().textSelection().peek());
    return true;
}

bool editIsOnCurrentSheet(const EditorState &state) {
    const auto edited = state.cellDraft().editSheet().get();
    return !edited || *edited == state.sheetSelection().sheetIndex().get();
}

void replaceDraftText(EditorState &state, std::int64_t location, std::int64_t length,
                      const std::string &replacement) {
    std::u16string units = zedaridev::utf16FromUTF8(state.cellDraft().draft().peek());
    const auto size = static_cast<std::int64_t>(units.size());
    std::int64_t start = std::clamp<std::int64_t>(location, 0, size);
    // A position between the halves of a surrogate pair moves out of it: the start to the
    // pair's beginning, the end to the pair's end, so the draft stays valid text.
    if (start > 0 && start < size && isHighSurrogate(units[start - 1]))
        --start;
    // The length is counted from the moved start. In a draft of `=` and one emoji (units 1 and 2),
    // location 2 with length 1 starts at 1 and ends first at 2, then at 3, so the whole emoji is
    // replaced. With length 0 the text goes in before it.
    std::int64_t end = start + std::clamp<std::int64_t>(length, 0, size - start);
    if (end > 0 && end < size && isHighSurrogate(units[end - 1]))
        ++end;
    const std::u16string inserted = zedaridev::utf16FromUTF8(replacement);
    units.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), inserted);
    state.cellDraft().setDraft(zedaridev::utf8FromUTF16(units));
    const TextRange after{start + static_cast<std::int64_t>(inserted.size()), 0};
    // The selection is stored at once, since `insertReference` reads it back right after this
    // call; the caret request is what moves the editor itself.
    state.cellDraft().setTextSelection(after);
    requestCaret(state, after);
}

void syncPendingEdit(EditorState &state, const WorkbookBinding &file) {
    WorkbookFile current = file.get();
    const auto &workbook = current.document.workbook();
    const std::int64_t target =
        state.cellDraft().editSheet().peek().value_or(state.sheetSelection().sheetIndex().peek());
    // Stays none outside editing mode, without an edit, or when the sheet is gone, so a pending
    // edit still in the file is then cleared.
    std::optional<WorkbookPendingEdit> pending;
    if (state.display().isEditMode().peek() && state.cellDraft().editing().peek()
        && hasSheet(workbook, target)) {
        const auto cell = state.cellDraft().editCell();
        // The flag is only ever set here, not reset, and it must be set before the two conditions
        // below read it.
        if (state.cellDraft().replacementEditing().peek()
            || state.cellDraft().draft().peek() != cellInputText(workbook, target, cell))
            state.cellDraft().setDraftWasModified(true);
        const auto range = state.cellDraft().editRange();
        // The range is recorded only when a changed draft covers more than one cell; otherwise the
        // pending edit names just its cell.
        const bool applied =
            range != zedaridev::CellRange(cell.row, cell.column, cell.row, cell.column)
            && state.cellDraft().draftWasModified().peek();
        if (state.cellDraft().replacementEditing().peek()
            || state.cellDraft().richTextChanged().peek()
            || state.cellDraft().draftWasModified().peek()) {
            auto [rows, columns] = focusedFlagSets(state, workbook.sheets[target].name);
            pending = WorkbookPendingEdit{target,
                                          cell,
                                          state.cellDraft().draft().peek(),
                                          state.cellDraft().richTextChanged().peek()
                                              ? std::optional(state.cellDraft().inputRuns().peek())
                                              : std::nullopt,
                                          std::move(rows),
                                          std::move(columns),
                                          applied ? std::optional(range) : std::nullopt};
        }
    }
    // Without this comparison each call would write the file again, even with nothing new in the
    // draft.
    if (pending == current.pendingEdit)
        return;
    file.setPendingEdit(std::move(pending));
}

void showSheetWhileEditing(EditorState &state, std::int64_t index) {
    const std::int64_t editSheetIndex =
        state.cellDraft().editSheet().get().value_or(state.sheetSelection().sheetIndex().get());
    const std::int64_t shown = state.sheetSelection().sheetIndex().get();
    const zedaridev::Point origin{state.viewportState().viewport().x,
                                  state.viewportState().viewport().y};
    // The edit sheet's scroll position goes to the draft state, so its entry in `sheetPositions`
    // is not touched by pointing.
    if (shown == editSheetIndex) {
        state.cellDraft().setEditedViewport(origin);
    } else {
        // Only the origin is replaced. The current anchor and focus still belong to the edited
        // sheet, so the other sheet keeps the ones stored for it, or the defaults.
        const auto stored = state.sheetSelection().sheetPositions().find(shown);
        SheetPosition position = stored == state.sheetSelection().sheetPositions().end()
                                     ? SheetPosition()
                                     : stored->second;
        position.origin = origin;
        state.sheetSelection().setSheetPosition(shown, position);
    }
    // The index changes only after the old origin is stored. Anchor and focus are left as they
    // are, unlike in `selectSheet`, because the edit still goes on in its own cell.
    state.sheetSelection().setSheetIndex(index);
    zedaridev::Point restored;
    if (index == editSheetIndex) {
        restored = state.cellDraft().editedViewport();
    } else if (const auto stored = state.sheetSelection().sheetPositions().find(index);
               stored != state.sheetSelection().sheetPositions().end()) {
        restored = stored->second.origin;
    }
    state.viewportState().setOrigin(restored);
}

} // namespace tavelle
