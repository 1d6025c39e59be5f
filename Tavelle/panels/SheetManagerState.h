#pragma once

#include "ExcelEngine/document/SheetEdit.h"
#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/panels/SheetListOrders.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tavelle {

/// What the sheet manager reads from its window on every draw.
struct SheetManagerInputs {
    zedaridev::Workbook workbook;
    /// The window's current error message.
    std::optional<std::string> error;
    /// The index of the sheet the window shows.
    std::int64_t activeIndex = 0;
    /// The window's editing mode: every control that changes the sheet list exists only then.
    bool canEdit = false;
    /// Names of the flagged sheets.
    std::unordered_set<std::string> flagged;
};

/// What the sheet manager asks of its window. Each runs synchronously: an edit has been applied
/// or refused (its sentence then in the window's error) when `apply` returns.
struct SheetManagerWindow {
    /// Sets or clears the window's error message.
    std::function<void(std::optional<std::string>)> setError;
    std::function<void(const std::string &name)> toggleFlag;
    /// Shows the sheet at an index in the window (which then closes the manager).
    std::function<void(std::int64_t index)> select;
    std::function<void(const excelengine::SheetEdit &)> apply;
    /// Closes the manager.
    std::function<void()> done;
};

/// The sheet manager's own state while it is shown, and its actions. It never changes the
/// workbook: every change goes to the window as one `SheetEdit`, sent after the window's error
/// was cleared, and the workbook of the next draw shows the outcome. The selection is held by
/// name, so it survives reordering, hiding and colouring; a renamed sheet falls out of it.
///
/// Every index is a 0-based position in the whole workbook, never a row of the filtered list.
/// The actions check no names, visibility or order: refusals are the document's.
class SheetManagerState {
public:
    std::string query;
    bool selecting = false;
    std::unordered_set<std::string> selected;
    /// The sheet whose name the rename alert edits; the alert is open while it holds one.
    std::optional<std::int64_t> renameIndex;
    /// The rename field's text.
    std::string name;
    /// The sheets awaiting the delete confirmation, which is open while this is not empty.
    std::set<std::int64_t> deleting;

    /// The names of the workbook's sheets, in order.
    static std::vector<std::string> sheetNames(const zedaridev::Workbook &workbook);

    /// The indexes listed under the search text, in workbook order.
    std::vector<std::int64_t> listedIndices(const std::vector<std::string> &names) const;
    /// The indexes whose name is selected; selected names no sheet bears count for nothing.
    std::set<std::int64_t> selectedIndices(const std::vector<std::string> &names) const;

    /// A tap on the row of sheet `index`: in selection mode it selects or deselects the sheet;
    /// otherwise it shows a visible sheet and ignores a hidden one.
    void tapRow(const zedaridev::Workbook &workbook, std::int64_t index,
                const SheetManagerWindow &window);
    /// "Select" / "Done Selecting": selection mode on or off, the selection emptied.
    void toggleSelecting();
    /// Selection mode on, with the listed sheets selected.
    void selectAll(const std::vector<std::string> &names);

    /// "Add at Beginning" / "Add at End": a sheet with a free name from "Sheet".
    void addSheet(const std::vector<std::string> &names, bool atEnd,
                  const SheetManagerWindow &window);
    /// "Rename Sheet": opens the alert with the sheet's current name.
    void beginRename(const std::vector<std::string> &names, std::int64_t index);
    /// The alert's "Rename": sends the field's text as typed; the alert closes in every case.
    void confirmRename(const SheetManagerWindow &window);
    void cancelRename() { renameIndex.reset(); }
    /// "Duplicate Sheet": a copy named from the sheet's name and " Copy".
    void duplicateSheet(const std::vector<std::string> &names, std::int64_t index,
                        const SheetManagerWindow &window);
    /// A "Sheet Color" item: one edit for every sheet of `sheets`; none removes the colour.
    void colorSheets(const std::set<std::int64_t> &sheets, std::optional<std::string_view> hex,
                     const SheetManagerWindow &window);
    /// "Show Sheets" / "Hide Sheets".
    void setSheetsVisible(const std::set<std::int64_t> &sheets, bool visible,
                          const SheetManagerWindow &window);
    /// "Move to Beginning" / "Move to End", each group keeping its relative order.
    void moveSheets(std::int64_t count, const std::set<std::int64_t> &sheets, bool toEnd,
                    const SheetManagerWindow &window);
    /// "Delete Sheets" of a menu: opens the confirmation for `sheets`.
    void beginDelete(const std::set<std::int64_t> &sheets) { deleting = sheets; }
    /// The confirmation's "Delete Sheets": sends the deletion, then empties the selection and
    /// `deleting`, whatever the outcome.
    void confirmDelete(const SheetManagerWindow &window);
    void cancelDelete() { deleting.clear(); }
    /// "Show All Sheets": every sheet, very hidden ones too.
    void showAllSheets(std::int64_t count, const SheetManagerWindow &window);
    /// "Sort by Name A–Z" / "Z–A" of the whole workbook, sent even when nothing moves.
    void sortByName(const std::vector<std::string> &names, bool descending,
                    const SheetManagerWindow &window);
    /// The list's own row move; sends nothing, and answers false, outside editing mode or
    /// under a search, when every list row is not a workbook index.
    bool moveRows(std::int64_t count, const std::set<std::int64_t> &offsets,
                  std::int64_t destination, bool canEdit, const SheetManagerWindow &window);
    /// Text dropped on the row of sheet `target`: the first text names the sheet to move just
    /// before it. Answers whether the drop was taken; refused outside editing mode, under a
    /// search, without a text or for a text that names no sheet exactly.
    bool dropText(const std::vector<std::string> &names, const std::vector<std::string> &texts,
                  std::int64_t target, bool canEdit, const SheetManagerWindow &window);

private:
    static void send(const SheetManagerWindow &window, const excelengine::SheetEdit &edit);
};

class EditorState;

/// The manager's inputs as a window's editor state and document give them.
SheetManagerInputs windowSheetManagerInputs(EditorState &state, const WorkbookBinding &file);

/// The manager's requests carried out on a window's editor state: the error is the state's,
/// flags are its sheet flags, an edit is one undoable `applySheetEdit`, `select` commits a cell
/// being edited first (a refused commit shows nothing) and closes the manager by turning
/// `showSheets` off, as `done` does. `state` must outlive the result.
SheetManagerWindow windowSheetManagerActions(EditorState &state, WorkbookBinding file);

} // namespace tavelle
