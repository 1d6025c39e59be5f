/*
 * Turns the sheet manager's taps, drags and menu choices into edits for the window that shows it.
 * The actions read the sheet names or count the caller passes in, build one `SheetEdit` and hand
 * it to `send`, while selection, search text and the open alerts live in this object. The two
 * functions at the end connect this to a real window: one copies the editor state into plain
 * inputs, the other binds the callbacks that `send` and `tapRow` call. Indexes and names must come
 * from the same workbook snapshot, since positions shift after an edit.
 */
#include "Tavelle/panels/SheetManagerState.h"

#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/EditorState.h"

namespace tavelle {

using excelengine::SheetEdit;

std::vector<std::string> SheetManagerState::sheetNames(const zedaridev::Workbook &workbook) {
    return workbook.sheets.names();
}

std::vector<std::int64_t>
SheetManagerState::listedIndices(const std::vector<std::string> &names) const {
    return listedSheetIndices(names, query);
}

std::set<std::int64_t>
SheetManagerState::selectedIndices(const std::vector<std::string> &names) const {
    std::set<std::int64_t> indexes;
    // Walks the names rather than the selection, so a selected name that has since disappeared is
    // skipped. With names A, B, C and selection {C, Old} the result is {2}.
    for (std::size_t index = 0; index < names.size(); ++index)
        if (selected.contains(names[index]))
            indexes.insert(static_cast<std::int64_t>(index));
    return indexes;
}

void SheetManagerState::tapRow(const zedaridev::Workbook &workbook, std::int64_t index,
                               const SheetManagerWindow &window) {
    if (index < 0 || static_cast<std::size_t>(index) >= workbook.sheets.size())
        return;
    const zedaridev::Sheet &sheet = workbook.sheets[static_cast<std::size_t>(index)];
    if (selecting) {
        // `erase` returns how many names it removed, so zero means the sheet was not selected and
        // must be added. One lookup by name thus serves both directions of the toggle.
        if (!selected.erase(sheet.name))
            selected.insert(sheet.name);
        return;
    }
    if (!sheet.isHidden())
        window.select(index);
}

void SheetManagerState::toggleSelecting() {
    selecting = !selecting;
    selected.clear();
}

void SheetManagerState::selectAll(const std::vector<std::string> &names) {
    selecting = true;
    // Emptied first, so that sheets selected earlier but filtered out by the current search do not
    // stay selected out of sight.
    selected.clear();
    for (const std::int64_t index : listedIndices(names))
        selected.insert(names[static_cast<std::size_t>(index)]);
}

void SheetManagerState::addSheet(const std::vector<std::string> &names, bool atEnd,
                                 const SheetManagerWindow &window) {
    // The position is where the new sheet will stand: with three sheets, 3 puts it after the last
    // one and 0 before the first.
    send(window, SheetEdit::add(uniqueSheetName(names, "Sheet"),
                                atEnd ? static_cast<std::int64_t>(names.size()) : 0));
}

void SheetManagerState::beginRename(const std::vector<std::string> &names, std::int64_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= names.size())
        return;
    // An index out of range has already returned, leaving an alert that is open, and its text, as
    // they were. The text is filled in before `renameIndex` opens the alert.
    name = names[static_cast<std::size_t>(index)];
    renameIndex = index;
}

void SheetManagerState::confirmRename(const SheetManagerWindow &window) {
    // The index is copied and reset before sending, so the alert is already closed while the edit
    // runs, even if it is refused. Without a pending index nothing is sent.
    const auto index = renameIndex;
    renameIndex.reset();
    if (index)
        send(window, SheetEdit::rename(*index, name));
}

void SheetManagerState::duplicateSheet(const std::vector<std::string> &names, std::int64_t index,
                                       const SheetManagerWindow &window) {
    if (index < 0 || static_cast<std::size_t>(index) >= names.size())
        return;
    send(window,
         SheetEdit::duplicate(
             index, uniqueSheetName(names, names[static_cast<std::size_t>(index)] + " Copy")));
}

void SheetManagerState::colorSheets(const std::set<std::int64_t> &sheets,
                                    std::optional<std::string_view> hex,
                                    const SheetManagerWindow &window) {
    // The view is copied into a string the edit owns, so the caller's buffer need not outlive it.
    send(window, SheetEdit::color(sheets, hex ? std::optional<std::string>(*hex) : std::nullopt));
}

void SheetManagerState::setSheetsVisible(const std::set<std::int64_t> &sheets, bool visible,
                                         const SheetManagerWindow &window) {
    send(window, SheetEdit::visibility(sheets, visible));
}

void SheetManagerState::moveSheets(std::int64_t count, const std::set<std::int64_t> &sheets,
                                   bool toEnd, const SheetManagerWindow &window) {
    send(window, SheetEdit::reorder(movedSheetsOrder(count, sheets, toEnd)));
}

void SheetManagerState::confirmDelete(const SheetManagerWindow &window) {
    // Taken out before sending, so the confirmation is closed while the edit runs. The explicit
    // `clear` is needed because a moved-from set has no guaranteed content.
    const std::set<std::int64_t> sheets = std::move(deleting);
    deleting.clear();
    send(window, SheetEdit::remove(sheets));
    selected.clear();
}

void SheetManagerState::showAllSheets(std::int64_t count, const SheetManagerWindow &window) {
    std::set<std::int64_t> every;
    for (std::int64_t index = 0; index < count; ++index)
        every.insert(every.end(), index);
    send(window, SheetEdit::visibility(std::move(every), true));
}

void SheetManagerState::sortByName(const std::vector<std::string> &names, bool descending,
                                   const SheetManagerWindow &window) {
    send(window, SheetEdit::reorder(sheetNameOrder(names, descending)));
}

bool SheetManagerState::moveRows(std::int64_t count, const std::set<std::int64_t> &offsets,
                                 std::int64_t destination, bool canEdit,
                                 const SheetManagerWindow &window) {
    if (!canEdit || !query.empty() || offsets.empty())
        return false;
    send(window, SheetEdit::reorder(movedRowsOrder(count, offsets, destination)));
    return true;
}

bool SheetManagerState::dropText(const std::vector<std::string> &names,
                                 const std::vector<std::string> &texts, std::int64_t target,
                                 bool canEdit, const SheetManagerWindow &window) {
    if (!canEdit || !query.empty() || texts.empty())
        return false;
    // Only the first text is considered; an empty result means it gave no order, and the drop is
    // declined without touching the window's error.
    auto order = droppedTextOrder(names, texts.front(), target);
    if (!order)
        return false;
    send(window, SheetEdit::reorder(std::move(*order)));
    return true;
}

void SheetManagerState::send(const SheetManagerWindow &window, const SheetEdit &edit) {
    // Clearing must come first: `apply` reports a refusal through the same error, and clearing
    // afterwards would wipe it. Both callbacks must be bound, as calling an empty `std::function`
    // throws.
    window.setError(std::nullopt);
    window.apply(edit);
}

SheetManagerInputs windowSheetManagerInputs(EditorState &state, const WorkbookBinding &file) {
    SheetManagerInputs inputs;
    inputs.workbook = file.get().document.workbook();
    inputs.error = state.history().error().get();
    inputs.activeIndex = state.sheetSelection().sheetIndex().get();
    inputs.canEdit = state.display().isEditMode().get();
    inputs.flagged = state.display().sheetFlags().get();
    return inputs;
}

SheetManagerWindow windowSheetManagerActions(EditorState &state, WorkbookBinding file) {
    SheetManagerWindow window;
    window.setError = [&state](std::optional<std::string> error) {
        state.history().setError(std::move(error));
    };
    window.toggleFlag = [&state](const std::string &name) {
        state.display().modifySheetFlags([&](std::unordered_set<std::string> &flags) {
            if (!flags.erase(name))
                flags.insert(name);
        });
    };
    window.select = [&state, file](std::int64_t index) {
        if (state.cellDraft().editing().peek()) {
            // A draft still open after the commit was refused, so the sheet and the manager stay
            // as they are and the user can correct the cell. The workbook is fetched below, after
            // the commit, so that the selection works on the document the commit left behind.
            commitDraft(state, file);
            if (state.cellDraft().editing().peek())
                return;
        }
        selectSheet(state, index, file.get().document.workbook());
        state.panels().setShowSheets(false);
    };
    window.apply = [&state, file](const excelengine::SheetEdit &edit) {
        applySheetEdit(state, file, edit);
    };
    window.done = [&state] { state.panels().setShowSheets(false); };
    return window;
}

} // namespace tavelle
