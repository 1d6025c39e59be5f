#pragma once

#include "Tavelle/app/DocumentPanels.h"
#include "Tavelle/commands/StandardActions.h"
#include "Tavelle/document/FileAccess.h"
#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/state/Preferences.h"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QObject;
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
    /// Reads `location` on a worker and shows it in a new window once it is read; the window
    /// already showing it is raised instead, and a file already being read is read once. A file
    /// that cannot be read gives one alert with its sentence and no window. `opened` runs on the
    /// main thread with the window, or null after the alert. The main thread goes on serving its
    /// events while the file is read, so other windows answer and other files can be opened.
    void beginOpening(const std::filesystem::path &location,
                      std::function<void(DocumentWindow *)> opened = {});
    /// `beginOpening`, returning once the window is shown or the alert given; the main thread's
    /// events are served meanwhile. Null when the file could not be read.
    DocumentWindow *openDocument(const std::filesystem::path &location);
    /// Asks for a file with the open panel and begins opening it.
    void openWithPanel();
    /// Saves `window` to its file, or where the save panel says when it has none. `finished`
    /// gets whether it was saved.
    void save(DocumentWindow &window, std::function<void(bool)> finished = {});
    /// Saves a copy where the save panel says; the window keeps its own file. A copy chosen
    /// under the window's own name is a save of it.
    void saveCopy(DocumentWindow &window);
    /// Asks with the save panel, proposing `suggestedName`, where `window`'s document goes as
    /// one of `types`, and returns the file that will be written (`savedName`): what stands
    /// there is asked about when it is saved. None when the panel is cancelled, and, after an
    /// alert, when no name is left or another window has that file open.
    std::optional<SaveDestination>
    chooseSaveDestination(DocumentWindow &window, const std::string &suggestedName,
                          const std::vector<WorkbookContentType> &types);
    /// Closes `window`, asking first when it has unsaved changes.
    void close(DocumentWindow &window);
    /// Closes every window, each asking as `close` does; stops at the first one kept open.
    /// A window answered with Save closes when its save succeeds, and quitting then goes on;
    /// a failed or cancelled save stops it. Quits the application when all have closed.
    void quit();
    /// Closes every window at once, asking nothing and saving nothing, as a quit whose every
    /// question is answered Don't Save: each releases its locks. For a program ending on a
    /// signal, once its event loop has ended.
    void closeWithoutAsking();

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
    /// Runs on the reading worker before a file is read, for tests that hold an opening open.
    void setBeforeRead(std::function<void()> hook) { m_beforeRead = std::move(hook); }
    /// Runs on the reading worker after each read of a file's bytes, before its status is
    /// taken again, for tests that change a file while it is read.
    void setDuringRead(std::function<void()> hook) { m_duringRead = std::move(hook); }
    /// Runs on the save worker once the new file is written and flushed to storage, just
    /// before the check that the old one is as the window read it (the last step before the
    /// rename), for tests that change it in that moment.
    void setBeforeReplace(std::function<void()> hook) { m_beforeReplace = std::move(hook); }
    const std::function<void()> &beforeReplace() const { return m_beforeReplace; }
    /// Whether a file or folder may be written: the system's answer unless a test, running as
    /// root, puts its own in place.
    void setWritableCheck(WritableCheck check) { m_canWrite = std::move(check); }
    const WritableCheck &writableCheck() const { return m_canWrite; }

private:
    friend class DocumentWindow;
    /// A file being read: who waits for its window, and the worker reading it.
    struct Opening {
        std::filesystem::path location;
        WorkbookContentType type;
        std::vector<std::function<void(DocumentWindow *)>> opened;
        std::jthread reader;
    };
    /// A file read, and what was found beside it: its lock, taken for this process, or who
    /// holds it.
    struct ReadFile {
        WorkbookFile file;
        FileStamp stamp;
        std::optional<EditLock::Owner> owner;
        std::optional<ViewingReason> reason;
        std::optional<EditLock> lock;
        LockProblem problem;
        /// The file's folder, opened once for the window's life.
        zedaridev::FolderHandle folder;
    };
    /// Shows the window of a file read, or the alert of one that could not be, on the main
    /// thread.
    void finishOpening(const Opening *opening, std::shared_ptr<std::optional<ReadFile>> file,
                       const std::optional<std::string> &failure,
                       const std::optional<std::string> &details);
    DocumentWindow *adopt(std::unique_ptr<DocumentWindow> window);
    /// Shows a window on a file read: for editing, with the file's lock taken, when nothing
    /// stands in the way; for viewing, with a sentence saying why, when the file or its folder
    /// cannot be written; and, for a file held open elsewhere or one no lock can be kept on, as
    /// the user answers (none when the user cancels).
    DocumentWindow *openReadFile(ReadFile read, const std::filesystem::path &location,
                                 WorkbookContentType type);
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
    std::function<void()> m_beforeRead;
    std::function<void()> m_duringRead;
    std::function<void()> m_beforeReplace;
    WritableCheck m_canWrite = &systemAllowsWriting;
    bool m_quitting = false;
    /// Receives the readers' results on the main thread.
    std::unique_ptr<QObject> m_readers;
    /// Last, so that the readers are joined before anything their results reach is destroyed.
    std::list<Opening> m_openings;
};

} // namespace tavelle
