#pragma once

#include "Tavelle/app/DocumentPanels.h"
#include "Tavelle/document/FileAccess.h"
#include "Tavelle/document/WorkbookFile.h"

#include <QMainWindow>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tavelle {

class DocumentController;
class ShortcutHelp;
class WorkbookMenuBar;
class WorkbookView;

/// The window of one document: it holds the document's `WorkbookFile`, which its view reaches
/// through a binding, and its file's location and type once it has one. Every write through the
/// binding counts a revision; a changed document marks the window modified, and so does text being
/// typed until it is cancelled. A save runs on a worker over a copy; once written, the document
/// it wrote is the saved one, and the mark shows while the window holds another.
class DocumentWindow : public QMainWindow {
public:
    /// `location` and `type` are those of the file `file` was read from; none for a new
    /// document.
    DocumentWindow(DocumentController &controller, WorkbookFile file,
                   std::optional<std::filesystem::path> location, WorkbookContentType type);
    ~DocumentWindow() override;

    WorkbookView &view() { return *m_view; }
    /// The window's current value.
    const WorkbookFile &file() const { return m_file; }
    /// The binding the view edits through.
    WorkbookBinding binding();
    /// Counts the writes through the binding.
    std::uint64_t revision() const noexcept { return m_revision; }
    const std::optional<std::filesystem::path> &location() const noexcept { return m_location; }
    WorkbookContentType contentType() const noexcept { return m_type; }
    /// The file's name without its last extension; none for a document never saved.
    std::optional<std::string> documentName() const;
    /// `documentName()`, or "Untitled".
    std::string displayName() const;
    bool isSaving() const noexcept { return m_saver.joinable() && !m_saveFinished; }
    /// A close waits for the running save and goes ahead when it succeeds, or for the answer to
    /// the CSV question it met.
    bool closesAfterSave() const noexcept { return m_closesAfterSave || m_closesAfterConversion; }
    /// Closes the window at once: no question, no save, the draft dropped.
    void closeWithoutAsking();

    /// The types this document may be written as, the one it would be saved as first.
    std::vector<WorkbookContentType> writableTypes() const;
    /// Writes a copy of the current value to `destination` on a worker. When `adopts`, the
    /// window takes the destination as its file and the value written as the saved one, which
    /// undo and redo may reach back to: the mark shows whenever the window holds another. A
    /// copy leaves both alone. `finished(saved)` runs on the main thread at the end; a refusal
    /// is shown as an alert before it. A save asked for while one runs starts when that one
    /// ends.
    void save(SaveDestination destination, bool adopts, std::function<void(bool)> finished = {});

    /// Commits the view's draft; false when the cell is still being edited.
    bool prepareSave();

    /// The file on disk as this window read it, and the lock it holds on it, if any. A save to
    /// the window's own file checks the file against the stamp, before it writes, again just
    /// before the new file replaces the old and once more at the old file just after (putting
    /// it back when it changed), and asks before it overwrites a change made elsewhere; each
    /// save of its own renews the stamp. A save to another destination is checked in the same
    /// way against what stood there when the user chose it, no file at all included. Without a
    /// lock, the window tries to take it when it starts editing, and says why it could not,
    /// unless `lockSaid` (the user has been told already).
    void setDiskFile(std::optional<FileStamp> stamp, std::optional<EditLock> lock,
                     bool lockSaid = false);
    const std::optional<FileStamp> &fileStamp() const noexcept { return m_stamp; }
    /// The folder of the window's file, opened when the file was read: every save of the file
    /// works in it, whatever is put at the folder's path meanwhile. A window without one (a new
    /// document, a folder that could not be opened) opens the folder at its next save and
    /// keeps it.
    void setFolder(zedaridev::FolderHandle folder) { m_folder = std::move(folder); }
    bool holdsLock() const noexcept { return m_lock.has_value(); }
    /// The mode the window enters when first shown, whatever the preference says.
    void setFirstMode(bool editing);
    /// Whether `location` is the window's own file: the entry it has open, in the folder it
    /// opened, not another name of that file (`namesSameEntry`).
    bool isOwnFile(const std::filesystem::path &location) const;
    /// Where a save panel starts: `stem` in the folder of the window's file, or `stem` alone
    /// for a document never saved.
    std::string suggestedSavePath(const std::string &stem) const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct PendingSave {
        SaveDestination destination;
        bool adopts = false;
        std::function<void(bool)> finished;
        /// The user chose the destination (in a save panel, or by answering to overwrite a file
        /// changed on disk) rather than it being the window's own file as the window stamped
        /// it: the save replaces only what stood there then, `found`.
        bool chosen = false;
        /// What stood at a chosen destination when it was chosen: nothing, a file, or an
        /// entry that is not one.
        std::optional<FileStamp> found;
        /// The lock of a chosen destination, taken before the save: the window keeps it when it
        /// moves there, a copy lets it go once written. Shared, as the pending save is copied
        /// between threads.
        std::shared_ptr<std::optional<EditLock>> lock;
        /// The destination's folder, opened once for the lock, the stamp and the save, so that
        /// a folder put at its path meanwhile cannot split them; shared, as above.
        std::shared_ptr<zedaridev::FolderHandle> folder;
    };
    /// What the save worker hands back.
    struct SaveOutcome {
        std::optional<std::string> failure;
        /// Nothing was written: the window's file changed on disk since it was stamped.
        bool changedOnDisk = false;
        /// The stamp of the file written.
        std::optional<FileStamp> stamp;
        /// The folder the file was written in; shared, as the outcome is copied between
        /// threads.
        std::shared_ptr<zedaridev::FolderHandle> folder;
    };
    /// The state of the window's value that a save writes, to be the saved state once written.
    struct SavedState {
        /// `m_writesOutsideHistory` as it will be counted for the value written.
        std::uint64_t writesOutsideHistory = 0;
        std::optional<WorkbookPendingEdit> pendingEdit;
    };
    void startSave(PendingSave pending);
    /// `pending`'s destination folder, opened now unless it is open already: the window's own
    /// for its own file.
    const zedaridev::FolderHandle &destinationFolder(PendingSave &pending) const;
    /// How a name the user chose is asked about.
    enum class Claim {
        /// A save or a copy: a live lock is asked about as a file in use, a file as one to
        /// replace.
        save,
        /// The window's own file, typed in the panel that followed "File Changed on Disk":
        /// asked about as the version another program saved there. The window holds its lock.
        changedOwnFile,
        /// The CSV window's export: a live lock refuses it.
        export_,
    };
    /// What a claim of a name comes to: the stamp of what stood there as the user's answers
    /// covered it, and the lock taken.
    struct ClaimedName {
        FileStamp found;
        std::optional<EditLock> lock;
    };
    /// Asks about `location`, in `folder`, as `kind` says: what stands at the name is stamped
    /// before anything is asked, a destination that cannot be written is refused before the
    /// user is asked to replace anything, and what stands there once the user has answered is
    /// stamped again: anything else found there then is asked about again. None when the user
    /// would rather not save there or it was refused (said in an alert).
    std::optional<ClaimedName> claimName(const std::filesystem::path &location,
                                         const zedaridev::FolderHandle &folder, Claim kind,
                                         bool adopts);
    /// Claims `pending`'s destination for the save (`claimName`), unless it is the window's own
    /// file, checked against the window's stamp; with `changedOwnFile`, the window's own file
    /// is claimed as the version another program saved there. False when the user would rather
    /// not save there.
    bool claimDestination(PendingSave &pending, bool changedOwnFile = false);
    /// Takes the file's lock when the window starts editing without it, or says why not.
    void lockForEditing();
    void finishSave(PendingSave pending, const SavedState &written, SaveOutcome outcome);
    /// Asks what to do with a file changed on disk, and does it.
    void resolveChangedFile(PendingSave pending);
    void updateTitle();
    /// Shows the change mark while the document was changed since it was read or last saved,
    /// or the text being typed is not what that save wrote.
    void updateChangeMark();
    void rebuildMenus();
    /// Shows the shortcut help while the view's `showHelp` is on.
    void syncShortcutHelp();

    DocumentController &m_controller;
    WorkbookFile m_file;
    std::uint64_t m_revision = 0;
    /// The document was written through the binding since it was read or last saved, and no
    /// undo or redo has brought it back to that document.
    bool m_documentChanged = false;
    /// Writes through the binding since the history last raised its revision.
    int m_writesSinceHistory = 0;
    /// Writes through the binding that were none of the history's, counted once the history
    /// next raises its revision.
    std::uint64_t m_writesOutsideHistory = 0;
    /// Those of them that the last save wrote into the file.
    std::uint64_t m_writesOutsideHistorySaved = 0;
    /// The pending edit the last save wrote into the file.
    std::optional<WorkbookPendingEdit> m_savedPendingEdit;
    std::optional<std::filesystem::path> m_location;
    WorkbookContentType m_type;
    std::optional<FileStamp> m_stamp;
    std::optional<EditLock> m_lock;
    zedaridev::FolderHandle m_folder;
    WorkbookView *m_view = nullptr;
    std::unique_ptr<WorkbookMenuBar> m_menus;
    ShortcutHelp *m_help = nullptr;
    std::shared_ptr<void> m_helpWatch;
    std::shared_ptr<void> m_modeWatch;
    std::shared_ptr<void> m_historyWatch;
    /// The user has been told this window edits without the file's lock.
    bool m_lockSaid = false;
    std::optional<PendingSave> m_queuedSave;
    bool m_saveFinished = true;
    /// Set by the close question's Save: the window closes once that save succeeds.
    bool m_closesAfterSave = false;
    /// Set by a close that met the CSV question, until it is answered.
    bool m_closesAfterConversion = false;
    /// Set by `closeWithoutAsking`.
    bool m_closingWithoutAsking = false;
    /// Last, so it is joined before anything the worker's result reaches is destroyed.
    std::jthread m_saver;
};

} // namespace tavelle
