#pragma once

#include "Tavelle/Preferences.h"
#include "Tavelle/WorkbookFile.h"
#include "Tavelle/app/DocumentPanels.h"
#include "Tavelle/StandardActions.h"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tavelle {

class DocumentWindow;
class SettingsWindow;

/// The document scene: makes, opens, saves and closes the windows, one per document, and
/// answers the application's own menu entries. Lives on the main thread for the whole run.
class DocumentController {
public:
    /// `preferences` must outlive the controller; tests pass their own, and their own panels.
    explicit DocumentController(Preferences &preferences,
                                DocumentPanels panels = DocumentPanels::dialogs());
    ~DocumentController();
    DocumentController(const DocumentController &) = delete;
    DocumentController &operator=(const DocumentController &) = delete;

    /// A new document of one sheet "Sheet1" (columns 16.0 characters, rows 28.0 points wide),
    /// never read from a file.
    static WorkbookFile newWorkbookFile();

    /// Opens a window on a new document and shows it.
    DocumentWindow *newDocument();
    /// Reads `location` and shows it in a new window; the window already showing it is raised
    /// instead. A file that cannot be read gives one alert with its sentence and no window.
    DocumentWindow *openDocument(const std::filesystem::path &location);
    /// Asks for a file with the open panel and opens it.
    void openWithPanel();
    /// Saves `window` to its file, or where the save panel says when it has none. `finished`
    /// gets whether it was saved.
    void save(DocumentWindow &window, std::function<void(bool)> finished = {});
    /// Saves a copy where the save panel says; the window keeps its own file.
    void saveCopy(DocumentWindow &window);
    /// Closes `window`, asking first when it has unsaved changes.
    void close(DocumentWindow &window);
    /// Closes every window, each asking as `close` does; stops at the first one kept open.
    /// A window answered with Save closes when its save succeeds, and quitting then goes on;
    /// a failed or cancelled save stops it. Quits the application when all have closed.
    void quit();

    void showSettings();
    void showAbout(QWidget *parent);

    /// The open document windows, oldest first.
    std::vector<DocumentWindow *> windows() const;
    /// The window in front among them; null when there is none.
    DocumentWindow *frontWindow() const;
    /// The settings window, made on first use.
    SettingsWindow &settingsWindow();

    /// The entries of a menu bar, bound to this controller; `window` is the bar's own window
    /// (null for the settings window's bar).
    StandardActions standardActions(DocumentWindow *window);

    Preferences &preferences() { return m_preferences; }
    const DocumentPanels &panels() const { return m_panels; }

    /// Runs on the save worker before the bytes are written, for tests that hold a save open.
    void setBeforeWrite(std::function<void()> hook) { m_beforeWrite = std::move(hook); }
    const std::function<void()> &beforeWrite() const { return m_beforeWrite; }

private:
    friend class DocumentWindow;
    DocumentWindow *adopt(std::unique_ptr<DocumentWindow> window);
    void forget(DocumentWindow *window);
    /// Closes the windows left of a quit under way.
    void continueQuitting();
    /// A save a quit waited for failed or was cancelled: the quit ends there.
    void stopQuitting() noexcept { m_quitting = false; }

    Preferences &m_preferences;
    DocumentPanels m_panels;
    std::vector<QPointer<DocumentWindow>> m_windows;
    std::unique_ptr<SettingsWindow> m_settings;
    std::function<void()> m_beforeWrite;
    bool m_quitting = false;
};

} // namespace tavelle
