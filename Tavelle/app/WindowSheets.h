#pragma once

#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/panels/WindowPanels.h"
#include "Tavelle/state/Preferences.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QDialog;
class QPushButton;
class QWidget;

namespace tavelle {

class CommandHost;

/// The "Done" button of a sheet's toolbar, running `action`; object name "done".
QPushButton *doneButton(QWidget *parent, std::function<void()> action);

/// The Find sheet: "find-text" (bound to `findText`), "find-next" (Return) and "close".
std::unique_ptr<QDialog> findPanel(WorkbookViewState &view, std::function<void()> changed,
                                   QWidget *parent = nullptr);
/// The Go to Cell sheet: "go-to-text" (bound to `goToText`), "go" (Return) and "close".
std::unique_ptr<QDialog> goToPanel(WorkbookViewState &view, std::function<void()> changed,
                                   QWidget *parent = nullptr);
/// The command palette over `commands`: "palette-query" (bound to `commandQuery`), one button
/// "palette-command" per listed command, and "close", which keeps the query.
std::unique_ptr<QDialog> commandPalette(PanelState &panels, std::vector<PaletteCommand> commands,
                                        std::function<void()> changed, QWidget *parent = nullptr);
/// Workbook Details: the sections of `workbookDetails`, headers "details-header" and
/// selectable rows "details-row", and a "done" button running `done`.
std::unique_ptr<QDialog> workbookDetailsSheet(const std::vector<DetailsSection> &sections,
                                              std::function<void()> done,
                                              QWidget *parent = nullptr);

/// Shows the window's modal sheets while their flags are on: each is made when its flag turns
/// on, refreshed on the window's updates while shown, and closed when the flag turns off;
/// closing one by any means turns its flag off. The shortcut help is the document window's.
/// Belongs to the main thread; everything it is given outlives it.
class WindowSheets {
public:
    struct Context {
        WorkbookViewState &view;
        WorkbookBinding file;
        Preferences &preferences;
        QWidget *parent = nullptr;
        /// What the palette's commands run on, read when the palette opens.
        std::function<CommandHost &()> host;
        /// Runs after a sheet changed the window's state, so the window updates.
        std::function<void()> changed;
    };

    explicit WindowSheets(Context context);
    ~WindowSheets();

    /// After every update: opens, refreshes and closes the sheets by their flags.
    void sync();
    /// The sheet's dialog while it is shown, else null.
    QDialog *dialog(ModalSheet sheet) const;

private:
    std::unique_ptr<QDialog> make(ModalSheet sheet);

    Context m_context;
    std::array<QPointer<QDialog>, 11> m_dialogs;
};

} // namespace tavelle
