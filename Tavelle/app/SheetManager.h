#pragma once

#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/panels/SheetManagerState.h"

#include <QDialog>

#include <functional>
#include <memory>

class QListView;
class QMenu;
class QMimeData;

namespace tavelle {

class EditorState;

/// The window's modal sheet for the sheet list as a whole: every sheet, hidden ones included,
/// with its tab colour, used range, visibility, flag and whether the window shows it; a search
/// filter, flags, selection mode, and in editing mode the add, options and actions menus, the
/// rename alert, the delete confirmation and drag and drop of rows. It reads its inputs again
/// on every `refresh` and sends every change as one sheet edit through the window.
///
/// The dialog is "sheet-manager"; its controls are found by object name: "sheet-search", "done",
/// "select-button", "add-sheet-menu", "sheet-options-menu", "error-banner" with "dismiss-error",
/// "viewing-mode", "sheet-manager-list", "selection-bar" with "selection-count" and
/// "selection-actions"; menu items by the object names of their actions ("add-at-beginning",
/// "rename-sheet", "sheet-color-red", ...); "rename-alert" and "delete-confirmation". The parts
/// of a row are painted, not widgets: `controlRect` gives where "sheet-flag-", "sheet-item-",
/// "sheet-drag-" and "sheet-actions-" followed by a sheet index are.
class SheetManager : public QDialog {
public:
    SheetManager(std::function<SheetManagerInputs()> read, SheetManagerWindow window,
                 QWidget *parent = nullptr);
    ~SheetManager() override;

    /// Reads the inputs again and shows them.
    void refresh();

    const SheetManagerState &state() const;
    QListView *list() const;
    /// Where the row part `identifier` is drawn, in the list viewport's coordinates; empty when
    /// it is not shown.
    QRect controlRect(const QString &identifier) const;
    /// The menu a row's actions button opened last, none before.
    QMenu *rowActionsMenu() const;
    /// What dragging the handle of the sheet at `index` carries: its name as plain text.
    std::unique_ptr<QMimeData> dragData(std::int64_t index) const;

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};

/// The manager as a window shows it over its editor state while `showSheets` is on: closing it
/// turns `showSheets` off. `state` must outlive it.
std::unique_ptr<SheetManager> windowSheetManager(EditorState &state, WorkbookBinding file,
                                                 QWidget *parent = nullptr);

} // namespace tavelle
