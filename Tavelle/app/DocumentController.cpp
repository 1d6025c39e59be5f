#include "Tavelle/app/DocumentController.h"

#include "Tavelle/app/Alerts.h"
#include "Tavelle/app/DocumentWindow.h"
#include "Tavelle/app/SettingsWindow.h"
#include "Tavelle/document/LocalizedDiagnostic.h"
#include "ZedarIdev/io/AtomicFileTarget.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>

#include <algorithm>
#include <system_error>

namespace tavelle {

DocumentController::DocumentController(Preferences &preferences, DocumentPanels panels)
    : m_preferences(preferences)
    , m_panels(std::move(panels))
    , m_readers(std::make_unique<QObject>()) {}

DocumentController::~DocumentController() {
    // Windows still open go first, while the controller they call back into exists.
    for (const QPointer<DocumentWindow> &window : std::vector(m_windows))
        delete window.data();
}

WorkbookFile DocumentController::newWorkbookFile() {
    zedaridev::Sheet sheet("Sheet1");
    sheet.sheetFormat.defaultColumnWidth = 16.0;
    sheet.sheetFormat.defaultRowHeight = 28.0;
    std::vector<zedaridev::Sheet> sheets;
    sheets.push_back(std::move(sheet));
    return WorkbookFile{
        excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook(std::move(sheets))),
        std::nullopt, false};
}

DocumentWindow *DocumentController::adopt(std::unique_ptr<DocumentWindow> window) {
    DocumentWindow *shown = window.release(); // deletes itself when closed
    m_windows.emplace_back(shown);
    shown->show();
    return shown;
}

void DocumentController::forget(DocumentWindow *window) {
    std::erase_if(m_windows, [window](const QPointer<DocumentWindow> &held) {
        return held.isNull() || held.data() == window;
    });
    // A window that closed after the save a quit waited for: the quit goes on, once the
    // window is gone.
    if (m_quitting)
        QMetaObject::invokeMethod(
            qApp, [this] { continueQuitting(); }, Qt::QueuedConnection);
}

DocumentWindow *DocumentController::newDocument() {
    return adopt(std::make_unique<DocumentWindow>(*this, newWorkbookFile(), std::nullopt,
                                                  WorkbookContentType::xlsx));
}

void DocumentController::beginOpening(const std::filesystem::path &location,
                                      std::function<void(DocumentWindow *)> opened) {
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(location, ignored);
    // A file opened through a symbolic link is the file the link points at: its lock goes
    // beside that file, a save writes it (the link stays), and the link and the real path are
    // one document.
    if (std::filesystem::path real = std::filesystem::canonical(absolute, ignored); !ignored)
        absolute = std::move(real);
    for (DocumentWindow *window : windows()) {
        if (window->location()
            && std::filesystem::equivalent(*window->location(), absolute, ignored)) {
            window->raise();
            window->activateWindow();
            if (opened)
                opened(window);
            return;
        }
    }
    for (Opening &opening : m_openings) {
        if (opening.location == absolute) {
            opening.opened.push_back(std::move(opened));
            return;
        }
    }
    Opening &opening = m_openings.emplace_back();
    opening.location = absolute;
    opening.type = contentTypeForFileName(absolute.filename().string());
    opening.opened.push_back(std::move(opened));
    // The worker reads into a value of its own and hands it to the main thread; it touches
    // nothing of the controller.
    opening.reader = std::jthread([this, key = &opening, absolute, type = opening.type,
                                   beforeRead = m_beforeRead, duringRead = m_duringRead,
                                   canWrite = m_canWrite, receiver = m_readers.get()] {
        auto file = std::make_shared<std::optional<ReadFile>>();
        std::optional<std::string> failure;
        std::optional<std::string> details;
        try {
            if (beforeRead)
                beforeRead();
            // The folder the window works in for its life; a save of this file that was killed
            // before it ended left its temporary file there, and a program killed while it took
            // or released a lock its private file, removed now.
            zedaridev::FolderHandle folder = zedaridev::FolderHandle::open(absolute.parent_path());
            zedaridev::AtomicFileTarget::removeStaleTemporaries(folder,
                                                                absolute.filename().string());
            EditLock::removeStalePrivateFiles(folder.descriptor());
            StampedBytes read = readStamped(absolute, duringRead);
            WorkbookFile workbook =
                WorkbookFile::read(read.bytes, absolute.filename().string(), type);
            // Taking the lock is also the check of who holds it, here on the reader: of two
            // processes opening the file at once, one takes it and the other is told.
            std::optional<ViewingReason> reason = viewingReason(absolute, std::nullopt, canWrite);
            LockClaim claim;
            if (!reason) {
                claim = EditLock::take(absolute, folder.descriptor());
                if (claim.holder)
                    reason = ViewingReason::inUse;
                else if (claim.cannotLock())
                    reason = ViewingReason::cannotLock;
            }
            const LockProblem problem = claim.problem;
            *file = ReadFile{std::move(workbook),   read.stamp, std::move(claim.holder), reason,
                             std::move(claim.lock), problem,    std::move(folder)};
        } catch (const std::exception &error) {
            failure = localizedErrorSentence(error);
            details = localizedErrorDetails(error);
        }
        // The controller joins this thread before it deletes the receiver, and a call still
        // queued then is dropped with it.
        QMetaObject::invokeMethod(
            receiver,
            [this, key, file, failure, details] { finishOpening(key, file, failure, details); },
            Qt::QueuedConnection);
    });
}

void DocumentController::finishOpening(const Opening *opening,
                                       std::shared_ptr<std::optional<ReadFile>> file,
                                       const std::optional<std::string> &failure,
                                       const std::optional<std::string> &details) {
    const auto found = std::find_if(m_openings.begin(), m_openings.end(),
                                    [opening](const Opening &held) { return &held == opening; });
    if (found == m_openings.end())
        return;
    found->reader.join(); // it has handed over its result
    const std::filesystem::path location = found->location;
    const WorkbookContentType type = found->type;
    const std::vector<std::function<void(DocumentWindow *)>> waiting = std::move(found->opened);
    m_openings.erase(found);
    DocumentWindow *window = nullptr;
    if (failure || !*file) {
        // The reason alone does not say which file it is about when several are opened at once,
        // unless it starts by naming the file.
        const std::string name = isolatedName(location.filename().string());
        const std::string reason = failure.value_or(std::string());
        const std::string parts[] = {name, reason};
        showAlert(frontWindow(),
                  reason.starts_with("“" + name + "”")
                      ? reason
                      : fillPlaceholders(
                          LocalizationBundle::main().lookup("“%1” could not be opened. %2"), parts),
                  details.value_or(std::string()));
    } else {
        window = openReadFile(std::move(**file), location, type);
    }
    for (const std::function<void(DocumentWindow *)> &opened : waiting)
        if (opened)
            opened(window);
}

DocumentWindow *DocumentController::openReadFile(ReadFile read,
                                                 const std::filesystem::path &location,
                                                 WorkbookContentType type) {
    std::optional<bool> editing;
    std::optional<std::string> told;
    if (read.reason == ViewingReason::inUse || read.reason == ViewingReason::cannotLock) {
        const std::string sentence =
            viewingReasonSentence(*read.reason, location, read.owner, read.problem);
        const FileInUseAnswer answer = m_panels.askAboutFileInUse
                                           ? m_panels.askAboutFileInUse(frontWindow(), sentence)
                                           : FileInUseAnswer::openForViewing;
        if (answer == FileInUseAnswer::cancel)
            return nullptr;
        editing = answer == FileInUseAnswer::edit;
    } else if (read.reason) {
        editing = false;
        told = viewingReasonSentence(*read.reason, location);
    }
    auto window = std::make_unique<DocumentWindow>(*this, std::move(read.file), location, type);
    if (editing)
        window->setFirstMode(*editing);
    // The lock stays with whoever holds it: a window that edits anyway does not take it over.
    // A user told why the file has no lock of this window's is not told again when it starts
    // editing, unless it chose to view a file someone else holds.
    const bool lockSaid =
        read.reason && (read.reason != ViewingReason::inUse || editing.value_or(false));
    window->setDiskFile(read.stamp, std::move(read.lock), lockSaid);
    window->setFolder(std::move(read.folder));
    DocumentWindow *shown = adopt(std::move(window));
    if (told)
        showAlert(shown, *told);
    return shown;
}

DocumentWindow *DocumentController::openDocument(const std::filesystem::path &location) {
    // Shared with the callback, which may run after this call has returned when the event loop
    // below is left early (the application quitting).
    struct Wait {
        QEventLoop loop;
        bool done = false;
        QPointer<DocumentWindow> window;
    };
    const auto wait = std::make_shared<Wait>();
    beginOpening(location, [wait](DocumentWindow *window) {
        wait->window = window;
        wait->done = true;
        wait->loop.quit();
    });
    if (!wait->done)
        wait->loop.exec();
    return wait->window.data();
}

void DocumentController::openWithPanel() {
    if (const std::optional<std::filesystem::path> chosen =
            m_panels.chooseFileToOpen(frontWindow()))
        beginOpening(*chosen);
}

std::optional<SaveDestination>
DocumentController::chooseSaveDestination(DocumentWindow &window, const std::string &suggestedName,
                                          const std::vector<WorkbookContentType> &types) {
    const std::optional<SaveDestination> typed =
        m_panels.chooseSaveDestination(&window, suggestedName, types);
    if (!typed)
        return std::nullopt;
    const std::string typedName = typed->location.filename().string();
    const std::optional<SavedName> name = savedName(typedName, typed->type, types);
    if (!name) {
        showAlert(&window, noFileNameSentence(typedName));
        return std::nullopt;
    }
    const SaveDestination destination{typed->location.parent_path() / name->fileName, name->type};
    // Replaced under another window, the file would be that window's no more: its next save
    // would find it changed, and a close without saving would not bring it back.
    for (DocumentWindow *other : windows()) {
        if (other != &window && other->isOwnFile(destination.location)) {
            showAlert(&window, openInAnotherWindowSentence(destination.location));
            return std::nullopt;
        }
    }
    return destination;
}

void DocumentController::save(DocumentWindow &window, std::function<void(bool)> finished) {
    if (window.location()) {
        window.save(SaveDestination{*window.location(), window.contentType()}, true,
                    std::move(finished));
        return;
    }
    const std::optional<SaveDestination> destination = chooseSaveDestination(
        window, window.suggestedSavePath(window.displayName()), window.writableTypes());
    if (!destination) {
        if (finished)
            finished(false);
        return;
    }
    window.save(*destination, true, std::move(finished));
}

void DocumentController::saveCopy(DocumentWindow &window) {
    const std::optional<SaveDestination> destination = chooseSaveDestination(
        window, window.suggestedSavePath(window.displayName()), window.writableTypes());
    if (!destination)
        return;
    // A copy over the window's own file is that file saved, once the user has said so: the
    // window's mark then says so, and closing without saving does not claim to bring back what
    // is no longer on disk. A copy is not meant to replace the original, so it is asked about
    // as any name is; the save checks the file against the window's stamp as ever.
    if (window.isOwnFile(destination->location)) {
        if (m_panels.askAboutReplacing
            && m_panels.askAboutReplacing(&window, copyOverOwnFileSentence(*window.location())))
            save(window);
        return;
    }
    window.save(*destination, false);
}

void DocumentController::close(DocumentWindow &window) {
    window.close();
}

void DocumentController::quit() {
    m_quitting = true;
    continueQuitting();
}

void DocumentController::closeWithoutAsking() {
    m_quitting = false;
    for (DocumentWindow *window : windows())
        window->closeWithoutAsking();
    if (m_settings)
        m_settings->close();
    // The windows delete themselves once closed; outside the event loop that is now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void DocumentController::continueQuitting() {
    if (!m_quitting)
        return;
    for (DocumentWindow *window : windows()) {
        if (!window->close()) {
            // Kept open, unless it closes once the save it was answered with succeeds.
            m_quitting = window->closesAfterSave();
            return;
        }
    }
    m_quitting = false;
    if (m_settings)
        m_settings->close();
    QApplication::quit();
}

void DocumentController::showSettings() {
    SettingsWindow &settings = settingsWindow();
    settings.show();
    settings.raise();
    settings.activateWindow();
}

void DocumentController::showAbout(QWidget *parent) {
    QMessageBox::about(parent, QObject::tr("About Ombrel"),
                       QObject::tr("<b>Ombrel</b><p>A spreadsheet editor for XLSX, XLSM and CSV "
                                   "files, built on the Corvane library.</p>"));
}

std::vector<DocumentWindow *> DocumentController::windows() const {
    std::vector<DocumentWindow *> open;
    for (const QPointer<DocumentWindow> &window : m_windows) {
        if (!window.isNull())
            open.push_back(window.data());
    }
    return open;
}

DocumentWindow *DocumentController::frontWindow() const {
    const std::vector<DocumentWindow *> open = windows();
    for (DocumentWindow *window : open) {
        if (window->isActiveWindow())
            return window;
    }
    return open.empty() ? nullptr : open.back();
}

SettingsWindow &DocumentController::settingsWindow() {
    if (!m_settings)
        m_settings = std::make_unique<SettingsWindow>(m_preferences, standardActions(nullptr));
    return *m_settings;
}

StandardActions DocumentController::standardActions(DocumentWindow *window) {
    // A document window's own entries act on that window; the settings window's on the one in
    // front.
    QPointer<DocumentWindow> owner(window);
    const auto target = [this, owner]() -> DocumentWindow * {
        return owner ? owner.data() : frontWindow();
    };
    StandardActions actions;
    actions.newDocument = [this] { newDocument(); };
    actions.openDocument = [this] { openWithPanel(); };
    actions.saveDocument = [this, target] {
        if (DocumentWindow *window = target())
            save(*window);
    };
    actions.saveDocumentTo = [this, target] {
        if (DocumentWindow *window = target())
            saveCopy(*window);
    };
    actions.performClose = [this, target, window] {
        if (DocumentWindow *front = target())
            close(*front);
        else if (!window && m_settings)
            m_settings->close();
    };
    actions.quit = [this] { quit(); };
    actions.showSettings = [this] { showSettings(); };
    actions.showAbout = [this, target] { showAbout(target()); };
    return actions;
}

} // namespace tavelle
