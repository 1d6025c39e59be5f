#include "Tavelle/app/DocumentWindow.h"

#include "Tavelle/app/Alerts.h"
#include "Tavelle/app/DocumentController.h"
#include "Tavelle/app/ShortcutHelp.h"
#include "Tavelle/app/TrackedWatch.h"
#include "Tavelle/app/WindowPresenter.h"
#include "Tavelle/app/WorkbookMenuBar.h"
#include "Tavelle/app/WorkbookView.h"
#include "Tavelle/document/LocalizedDiagnostic.h"
#include "Tavelle/state/EditHistory.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/io/FolderHandle.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QMetaObject>

#include <utility>

namespace tavelle {

namespace {

/// Thrown on the save worker when the window's file changed on disk: nothing is written.
struct ChangedOnDisk {};
/// Thrown on the save worker with the sentence of a save refused before anything was written.
struct SaveRefusal {
    std::string sentence;
};

} // namespace

DocumentWindow::DocumentWindow(DocumentController &controller, WorkbookFile file,
                               std::optional<std::filesystem::path> location,
                               WorkbookContentType type)
    : m_controller(controller)
    , m_file(std::move(file))
    , m_location(std::move(location))
    , m_type(type) {
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1280, 820);
    updateTitle();
    m_view = new WorkbookView(binding(), !m_file.wasReadFromFile, documentName(),
                              controller.preferences(), this);
    setCentralWidget(m_view);
    // The workbook a CSV edit was exported to opens in a window of its own; the export panel
    // is the controller's save panel, so tests answer it as they answer every other.
    m_view->viewState().dialogs().setOpenDocument([&controller](const std::string &path) {
        return controller.openDocument(path) != nullptr;
    });
    // The panel starts beside the CSV file; the name chosen is asked about as a save's is, and
    // refused while someone else has it open.
    m_view->presenter().savePanel =
        [this, &controller](QWidget *,
                            const std::string &proposed) -> std::optional<ExportDestination> {
        const auto chosen = controller.chooseSaveDestination(
            *this, suggestedSavePath(exportStem(proposed)), {WorkbookContentType::xlsx});
        if (!chosen)
            return std::nullopt;
        auto folder = std::make_shared<zedaridev::FolderHandle>(
            zedaridev::FolderHandle::open(chosen->location.parent_path()));
        if (!folder->valid()) {
            FileStamp found = FileStamp::take(*folder, chosen->location.filename().string());
            return ExportDestination{chosen->location, folder, std::move(found), {}};
        }
        std::optional<ClaimedName> claimed =
            claimName(chosen->location, *folder, Claim::export_, false);
        if (!claimed)
            return std::nullopt;
        return ExportDestination{
            chosen->location, std::move(folder), std::move(claimed->found),
            std::make_shared<std::optional<EditLock>>(std::move(claimed->lock))};
    };
    m_view->commandHost().setStandard(controller.standardActions(this));
    m_menus = std::make_unique<WorkbookMenuBar>(
        *menuBar(), [this]() -> CommandHost & { return m_view->commandHost(); },
        controller.preferences());
    // The bar follows "swap-cut-and-move" itself; the view says when its record changed.
    m_view->onActionsChanged([this] { rebuildMenus(); });
    m_helpWatch = watchTracked([this] {
        (void)m_view->state().panels().showHelp().get();
        // Opened from the next turn: the switch may change inside the view's own update.
        QMetaObject::invokeMethod(
            this, [this] { syncShortcutHelp(); }, Qt::QueuedConnection);
    });
    // Each edit, undo and redo of the history writes the document once and then raises the
    // revision: one that lands back on the document last read or saved leaves no change to
    // save. A write besides (none the view makes) is no step of the history, which then cannot
    // say so until the next save.
    m_historyWatch = watchTracked([this] {
        const EditHistory &history = m_view->state().history();
        (void)history.revision().get();
        if (const int writes = std::exchange(m_writesSinceHistory, 0); writes > 1)
            m_writesOutsideHistory += writes - 1;
        if (m_documentChanged && m_writesOutsideHistory == m_writesOutsideHistorySaved
            && history.atSavedDocument()) {
            m_documentChanged = false;
            updateChangeMark();
        }
    });
    m_modeWatch = watchTracked([this] {
        if (m_view->state().display().isEditMode().get())
            QMetaObject::invokeMethod(
                this, [this] { lockForEditing(); }, Qt::QueuedConnection);
    });
}

DocumentWindow::~DocumentWindow() {
    if (m_saver.joinable())
        m_saver.join();
    m_helpWatch.reset();
    m_modeWatch.reset();
    m_historyWatch.reset();
    delete m_help;
    m_help = nullptr;
    // The menus read the view and the view calls back into the window: both go while the
    // window is whole, the menus first.
    m_menus.reset();
    delete m_view;
    m_view = nullptr;
    m_controller.forget(this);
}

WorkbookBinding DocumentWindow::binding() {
    return WorkbookBinding([this] { return m_file; },
                           [this](WorkbookFile value) {
                               m_file = std::move(value);
                               ++m_revision;
                               ++m_writesSinceHistory;
                               m_documentChanged = true;
                               updateChangeMark();
                           },
                           [this](std::optional<WorkbookPendingEdit> pending) {
                               m_file.pendingEdit = std::move(pending);
                               ++m_revision;
                               updateChangeMark();
                           });
}

void DocumentWindow::updateChangeMark() {
    // A document that cannot be edited never has changes to save. Text being typed is a change
    // while it differs from what the last save wrote; a draft cancelled leaves none behind.
    setWindowModified(!m_file.editingRefused
                      && (m_documentChanged || m_file.pendingEdit != m_savedPendingEdit));
}

std::optional<std::string> DocumentWindow::documentName() const {
    if (!m_location)
        return std::nullopt;
    // Only the last extension goes: a.b.xlsx is a.b.
    return m_location->stem().string();
}

std::string DocumentWindow::displayName() const {
    return documentName().value_or(tr("Untitled").toStdString());
}

void DocumentWindow::updateTitle() {
    // The name is outside text: escaped as sentences escape it, so that a newline or a
    // bidirectional control in it cannot break or reorder the title, and with each "[*]" in it
    // doubled, which Qt shows as the text "[*]" rather than as the place of the change mark.
    QString name = QString::fromStdString(visibleText(displayName()));
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(name + QStringLiteral("[*]"));
    if (m_location)
        setWindowFilePath(QString::fromStdString(m_location->string()));
}

void DocumentWindow::rebuildMenus() {
    if (m_menus && m_view)
        m_menus->rebuild();
}

void DocumentWindow::syncShortcutHelp() {
    if (!m_view)
        return;
    if (!m_view->state().panels().showHelp().peek()) {
        if (m_help) {
            m_help->hide();
            m_help->deleteLater();
            m_help = nullptr;
        }
        return;
    }
    if (m_help)
        return;
    m_help = new ShortcutHelp(m_controller.preferences(), this);
    // Closing the help, by "Done" or otherwise, turns the switch off.
    QObject::connect(m_help, &QDialog::finished, this,
                     [this](int) { m_view->state().panels().setShowHelp(false); });
    m_help->open();
}

std::vector<WorkbookContentType> DocumentWindow::writableTypes() const {
    switch (m_file.document.format()) {
    case zedaridev::SheetFormat::xlsm:
        return {WorkbookContentType::xlsm};
    case zedaridev::SheetFormat::csv:
        return {WorkbookContentType::csv, WorkbookContentType::xlsx};
    default:
        return {WorkbookContentType::xlsx};
    }
}

bool DocumentWindow::prepareSave() {
    return m_view->commandHost().prepareSave();
}

void DocumentWindow::setDiskFile(std::optional<FileStamp> stamp, std::optional<EditLock> lock,
                                 bool lockSaid) {
    m_stamp = std::move(stamp);
    m_lock = std::move(lock);
    m_lockSaid = lockSaid;
}

void DocumentWindow::lockForEditing() {
    if (!m_location || m_lock || m_lockSaid || !m_view
        || !m_view->state().display().isEditMode().peek())
        return;
    // In the folder the window works in (opened here when it has none yet).
    LockClaim claim = EditLock::take(*m_location, m_folder.descriptor());
    if (claim.lock) {
        m_lock = std::move(claim.lock);
        return;
    }
    m_lockSaid = true;
    showAlert(this, editingWithoutLockSentence(*m_location, claim.holder, claim.problem));
}

const zedaridev::FolderHandle &DocumentWindow::destinationFolder(PendingSave &pending) const {
    if (!pending.folder) {
        const std::filesystem::path &location = pending.destination.location;
        pending.folder = std::make_shared<zedaridev::FolderHandle>(
            isOwnFile(location) && m_folder.valid()
                ? m_folder.duplicate()
                : zedaridev::FolderHandle::open(location.parent_path()));
    }
    return *pending.folder;
}

std::optional<DocumentWindow::ClaimedName>
DocumentWindow::claimName(const std::filesystem::path &location,
                          const zedaridev::FolderHandle &folder, Claim kind, bool adopts) {
    const std::string name = location.filename().string();
    const DocumentPanels &panels = m_controller.panels();
    ClaimedName claimed{FileStamp::take(folder, name), std::nullopt};
    LockClaim claim;
    // Each answer covers what stood at the name when it was asked; what the name holds once it
    // is given is stamped again, and anything else found there is asked about anew.
    for (bool again = false;; again = true) {
        if (const std::optional<zedaridev::SheetError::FileFault> fault =
                unwritableDestination(folder, location, claimed.found)) {
            const SaveSituation situation{claimed.found.replacedFile().has_value(), !m_location};
            showAlert(this, fittedSaveSentence(
                                localizedFileFault(*fault, LocalizationBundle::main(), situation),
                                situation));
            return std::nullopt;
        }
        // The window holds the lock of its own file; a copy holds the lock of its name while it
        // is written, and the window keeps the lock of a file it moves to.
        if (kind != Claim::changedOwnFile && !claim.lock)
            claim = EditLock::take(location, folder.descriptor());
        bool asked = true;
        if (claim.holder && kind == Claim::export_) {
            showAlert(this, exportHeldSentence(location, *claim.holder));
            return std::nullopt;
        }
        if (claim.holder) {
            // Asked as a file in use, which says more than that a file is there.
            if (!panels.askAboutSavingOverFileInUse
                || !panels.askAboutSavingOverFileInUse(
                    this, saveOverHeldFileSentence(location, *claim.holder, again)))
                return std::nullopt;
        } else if (const std::optional<ReplacedFile> file =
                       fileToReplace(claimed.found, location, m_controller.writableCheck())) {
            const std::string question = kind == Claim::changedOwnFile && !again
                                             ? replaceChangedOwnFileSentence(location)
                                             : replaceFileSentence(location, *file, again);
            if (!panels.askAboutReplacing || !panels.askAboutReplacing(this, question))
                return std::nullopt;
        } else {
            asked = false;
        }
        if (!asked)
            break;
        FileStamp now = FileStamp::take(folder, name);
        if (now == claimed.found)
            break;
        claimed.found = std::move(now);
    }
    if (adopts && claim.cannotLock() && kind == Claim::save && !std::exchange(m_lockSaid, true))
        showAlert(this, editingWithoutLockSentence(location, std::nullopt, claim.problem));
    claimed.lock = std::move(claim.lock);
    return claimed;
}

bool DocumentWindow::claimDestination(PendingSave &pending, bool changedOwnFile) {
    const std::filesystem::path &location = pending.destination.location;
    if (isOwnFile(location) && !changedOwnFile)
        return true;
    pending.chosen = true;
    const zedaridev::FolderHandle &folder = destinationFolder(pending);
    // A folder that cannot be opened is asked nothing: the save says it cannot be opened.
    if (!folder.valid()) {
        pending.found = FileStamp::take(folder, location.filename().string());
        return true;
    }
    std::optional<ClaimedName> claimed = claimName(
        location, folder, changedOwnFile ? Claim::changedOwnFile : Claim::save, pending.adopts);
    if (!claimed)
        return false;
    pending.found = std::move(claimed->found);
    pending.lock = std::make_shared<std::optional<EditLock>>(std::move(claimed->lock));
    return true;
}

void DocumentWindow::setFirstMode(bool editing) {
    m_view->viewState().setFirstMode(editing);
}

std::string DocumentWindow::suggestedSavePath(const std::string &stem) const {
    if (!m_location)
        return stem;
    return (m_location->parent_path() / stem).string();
}

bool DocumentWindow::isOwnFile(const std::filesystem::path &location) const {
    return m_location && namesSameEntry(location, *m_location, m_folder);
}

void DocumentWindow::save(SaveDestination destination, bool adopts,
                          std::function<void(bool)> finished) {
    PendingSave pending{std::move(destination), adopts, std::move(finished), false, {}, {}, {}};
    // Any destination but the window's own file was chosen in a save panel just now, and is
    // asked about and stamped here.
    if (!claimDestination(pending)) {
        if (pending.finished)
            pending.finished(false);
        return;
    }
    if (isSaving()) {
        // The running save wrote an older value; this one starts when it ends. A later request
        // replaces one still waiting, whose caller hears it was not saved.
        if (m_queuedSave && m_queuedSave->finished)
            m_queuedSave->finished(false);
        m_queuedSave = std::move(pending);
        return;
    }
    startSave(std::move(pending));
}

void DocumentWindow::startSave(PendingSave pending) {
    if (m_saver.joinable())
        m_saver.join(); // finished already: its result has been handled
    m_saveFinished = false;
    // The worker writes a copy; the window goes on editing its own value meanwhile.
    WorkbookFile copy = m_file;
    // What the save writes, to be the saved state once it is written, whatever comes after.
    SavedState written{m_writesOutsideHistory + m_writesSinceHistory, copy.pendingEdit};
    if (pending.adopts)
        m_view->state().history().beginSave();
    std::function<void()> beforeWrite = m_controller.beforeWrite();
    std::function<void()> beforeReplace = m_controller.beforeReplace();
    // The window's own file is checked against the window's stamp; a destination the user
    // chose, against what stood there then.
    const bool ownFile = isOwnFile(pending.destination.location);
    std::optional<FileStamp> stamp =
        pending.chosen ? pending.found : ownFile ? m_stamp : std::nullopt;
    WritableCheck canWrite = ownFile ? m_controller.writableCheck() : WritableCheck();
    // What a refusal says stood at the name, and the advice it gives.
    const SaveSituation situation{ownFile || (stamp && stamp->found), !m_location};
    // The window's own file is saved in the folder the window holds; another in the folder
    // opened when it was chosen.
    zedaridev::FolderHandle folder = destinationFolder(pending).duplicate();
    m_saver = std::jthread([this, copy = std::move(copy), pending = std::move(pending),
                            written = std::move(written), beforeWrite = std::move(beforeWrite),
                            beforeReplace = std::move(beforeReplace), stamp = std::move(stamp),
                            canWrite = std::move(canWrite), folder = std::move(folder),
                            situation]() mutable {
        SaveOutcome outcome;
        const std::filesystem::path &location = pending.destination.location;
        try {
            if (beforeWrite)
                beforeWrite();
            const zedaridev::ByteBuffer bytes = copy.write(pending.destination.type);
            std::error_code ignored;
            // Nothing is written over a change made elsewhere: looked for before the write,
            // once the new file is written and flushed to storage (which may take seconds) as
            // the last step before it replaces the old, and at the old file once it has been
            // replaced, which puts it back if it changed in between.
            const auto check = [&](const zedaridev::FolderHandle &in, const std::string &name) {
                const FileStamp::Check found = stamp ? stamp->check(in, name) : FileStamp::Check{};
                if (found.kind == FileStamp::Check::changed)
                    throw ChangedOnDisk{};
                if (found.kind == FileStamp::Check::unreachable)
                    throw SaveRefusal{unreachableFolderSentence(location, found.error, situation)};
            };
            check(folder, location.filename().string());
            if (canWrite && std::filesystem::exists(location, ignored) && !canWrite(location))
                // A save writes a new file and renames it over the old one, which the file's
                // own permission does not stop: it is checked here.
                throw SaveRefusal{readOnlySaveSentence(location)};
            bool replacing = false;
            const auto lastCheck = [&](const zedaridev::FolderHandle &in, const std::string &name) {
                if (beforeReplace && !std::exchange(replacing, true))
                    beforeReplace();
                check(in, name);
            };
            // The new file takes the owner and mode of the file stamped, never of one put at
            // the name since.
            const std::optional<zedaridev::AtomicFileTarget::Replaced> written =
                stamp && stamp->describesEntry()
                    ? zedaridev::storeAtomically(folder, location, bytes, lastCheck,
                                                 stamp->replacedFile())
                    : zedaridev::storeAtomically(folder, location, bytes, lastCheck);
            outcome.stamp = FileStamp::of(bytes);
            outcome.stamp->found = written;
            outcome.folder = std::make_shared<zedaridev::FolderHandle>(std::move(folder));
        } catch (const ChangedOnDisk &) {
            outcome.changedOnDisk = true;
        } catch (const SaveRefusal &refusal) {
            outcome.failure = fittedSaveSentence(refusal.sentence, situation);
        } catch (const std::exception &error) {
            outcome.failure = localizedErrorSentence(error, situation);
        }
        // Queued to the window's thread; the window joins this thread before it goes, and Qt
        // drops the call when the window is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, pending = std::move(pending), written = std::move(written),
             outcome = std::move(outcome)] { finishSave(pending, written, outcome); },
            Qt::QueuedConnection);
    });
}

void DocumentWindow::finishSave(PendingSave pending, const SavedState &written,
                                SaveOutcome outcome) {
    m_saveFinished = true;
    if (outcome.changedOnDisk) {
        resolveChangedFile(std::move(pending));
        return;
    }
    const std::optional<std::string> &failure = outcome.failure;
    if (failure) {
        if (std::exchange(m_closesAfterSave, false))
            m_controller.stopQuitting();
        showAlert(this, *failure);
    } else {
        if (pending.adopts && !isOwnFile(pending.destination.location)) {
            // The window moves to its new file: the lock goes with it.
            m_lock.reset();
            if (pending.lock)
                m_lock = std::move(*pending.lock);
            m_location = pending.destination.location;
            m_folder = zedaridev::FolderHandle();
        }
        if (isOwnFile(pending.destination.location)) {
            m_stamp = outcome.stamp;
            if (!m_folder.valid() && outcome.folder)
                m_folder = std::move(*outcome.folder);
        }
        // A save chosen for the same file while this one ran was stamped before this one
        // wrote it: what stands there now is this window's own.
        if (m_queuedSave && m_queuedSave->chosen
            && namesSameEntry(m_queuedSave->destination.location, pending.destination.location))
            m_queuedSave->found = outcome.stamp;
        if (pending.adopts) {
            m_type = pending.destination.type;
            updateTitle();
            // The document written is the saved one now, wherever the edits, undos and redos
            // made while the save ran have left it; the window shows a change while it holds
            // another. A write besides the history's made meanwhile cannot be undone: it is a
            // change until the next save.
            EditHistory &history = m_view->state().history();
            history.markSaved();
            m_writesOutsideHistorySaved = written.writesOutsideHistory;
            m_documentChanged =
                !history.atSavedDocument()
                || m_writesOutsideHistory + m_writesSinceHistory != written.writesOutsideHistory;
            m_savedPendingEdit = written.pendingEdit;
            updateChangeMark();
        }
    }
    if (pending.finished)
        pending.finished(!failure);
    if (m_queuedSave) {
        PendingSave next = std::move(*m_queuedSave);
        m_queuedSave.reset();
        startSave(std::move(next));
        return;
    }
    // A close that waited for this save goes ahead; changes made meanwhile are asked about.
    if (std::exchange(m_closesAfterSave, false) && !failure)
        close();
}

void DocumentWindow::resolveChangedFile(PendingSave pending) {
    const DocumentPanels &panels = m_controller.panels();
    const std::filesystem::path &location = pending.destination.location;
    const std::string name = location.filename().string();
    // The question describes what stands at the name now; Overwrite replaces only that, and
    // whatever stands there once it is answered is asked about again.
    std::optional<SaveDestination> destination;
    FileStamp seen = FileStamp::take(destinationFolder(pending), name);
    for (bool again = false;; again = true) {
        const std::string question = again            ? changedAgainSentence(location)
                                     : pending.chosen ? changedSinceChosenSentence(location)
                                                      : changedOnDiskSentence(location);
        const ChangedFileAnswer answer = panels.askAboutChangedFile
                                             ? panels.askAboutChangedFile(this, question)
                                             : ChangedFileAnswer::cancel;
        if (answer == ChangedFileAnswer::overwrite) {
            FileStamp now = FileStamp::take(destinationFolder(pending), name);
            if (now != seen) {
                seen = std::move(now);
                continue;
            }
            destination = pending.destination;
            pending.chosen = true;
            pending.found = std::move(seen);
        } else if (answer == ChangedFileAnswer::saveAs) {
            // The window's own name is the file another program changed, asked about as such;
            // after a change at a name chosen before, it is the window's file as it stamped it.
            const bool ownFileChanged = !pending.chosen;
            destination = m_controller.chooseSaveDestination(
                *this, suggestedSavePath(displayName()), writableTypes());
            if (destination) {
                pending.adopts = true;
                pending.destination = *destination;
                pending.chosen = false;
                pending.found.reset();
                pending.folder.reset();
                pending.lock.reset();
                if (!claimDestination(pending,
                                      ownFileChanged && isOwnFile(pending.destination.location)))
                    destination.reset();
            }
        }
        break;
    }
    if (!destination) {
        // Nothing was written: the file keeps the other program's version.
        if (std::exchange(m_closesAfterSave, false))
            m_controller.stopQuitting();
        if (pending.finished)
            pending.finished(false);
    } else {
        // A save the window asked for while this one ran now comes after the one answered.
        startSave(std::move(pending));
        return;
    }
    if (m_queuedSave) {
        PendingSave next = std::move(*m_queuedSave);
        m_queuedSave.reset();
        startSave(std::move(next));
    }
}

void DocumentWindow::closeWithoutAsking() {
    m_closingWithoutAsking = true;
    close();
}

void DocumentWindow::closeEvent(QCloseEvent *event) {
    if (m_closingWithoutAsking) {
        event->accept();
        return;
    }
    // The draft is committed first, so text still being typed counts as a change.
    if (!prepareSave()) {
        // A draft a CSV cannot keep waits in the CSV question, which then also offers to
        // discard it; the close goes on once it is discarded or saved in a workbook copy.
        WorkbookViewState &view = m_view->viewState();
        if (m_view->state().history().csvConversion().peek()
            && !view.dialogs().exportedWorkbook()) {
            m_closesAfterConversion = true;
            view.dialogs().setConversionClose([this](bool closes) {
                m_closesAfterConversion = false;
                if (!closes) {
                    m_controller.stopQuitting();
                    return;
                }
                QMetaObject::invokeMethod(
                    this, [this] { close(); }, Qt::QueuedConnection);
            });
        }
        event->ignore();
        return;
    }
    if (isSaving()) {
        // Closes when the running save has succeeded and nothing changed since.
        m_closesAfterSave = true;
        event->ignore();
        return;
    }
    if (!isWindowModified()) {
        event->accept();
        return;
    }
    switch (m_controller.panels().askAboutUnsavedChanges(this, displayName())) {
    case UnsavedChangesAnswer::discard:
        event->accept();
        return;
    case UnsavedChangesAnswer::cancel:
        event->ignore();
        return;
    case UnsavedChangesAnswer::save:
        // The window closes when the save has succeeded; a refused or cancelled one keeps it.
        event->ignore();
        m_closesAfterSave = true;
        m_controller.save(*this, [this](bool saved) {
            if (!saved && std::exchange(m_closesAfterSave, false))
                m_controller.stopQuitting();
        });
        return;
    }
}

} // namespace tavelle
