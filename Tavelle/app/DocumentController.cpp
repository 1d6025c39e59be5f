#include "Tavelle/app/DocumentController.h"

#include "Tavelle/app/Alerts.h"
#include "Tavelle/app/DocumentWindow.h"
#include "Tavelle/app/SettingsWindow.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <system_error>

namespace tavelle {

DocumentController::DocumentController(Preferences &preferences, DocumentPanels panels)
    : m_preferences(preferences)
    , m_panels(std::move(panels)) {}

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

DocumentWindow *DocumentController::openDocument(const std::filesystem::path &location) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(location, ignored);
    for (DocumentWindow *window : windows()) {
        if (window->location()
            && std::filesystem::equivalent(*window->location(), absolute, ignored)) {
            window->raise();
            window->activateWindow();
            return window;
        }
    }
    const std::string fileName = absolute.filename().string();
    const WorkbookContentType type = contentTypeForFileName(fileName);
    std::optional<WorkbookFile> file;
    try {
        const zedaridev::FileByteSource source(absolute);
        file = WorkbookFile::read(source.data(zedaridev::ByteRange{0, source.count()}), fileName,
                                  type);
    } catch (const std::exception &error) {
        // The reason alone does not say which file it is about when several are opened at once.
        showAlert(frontWindow(), "“" + fileName + "” could not be opened. "
                                     + localizedErrorSentence(error));
        return nullptr;
    }
    return adopt(std::make_unique<DocumentWindow>(*this, std::move(*file), absolute, type));
}

void DocumentController::openWithPanel() {
    if (const std::optional<std::filesystem::path> chosen =
            m_panels.chooseFileToOpen(frontWindow()))
        openDocument(*chosen);
}

void DocumentController::save(DocumentWindow &window, std::function<void(bool)> finished) {
    if (window.location()) {
        window.save(SaveDestination{*window.location(), window.contentType()}, true,
                    std::move(finished));
        return;
    }
    const std::optional<SaveDestination> destination =
        m_panels.chooseSaveDestination(&window, window.displayName(), window.writableTypes());
    if (!destination) {
        if (finished)
            finished(false);
        return;
    }
    window.save(*destination, true, std::move(finished));
}

void DocumentController::saveCopy(DocumentWindow &window) {
    if (const std::optional<SaveDestination> destination =
            m_panels.chooseSaveDestination(&window, window.displayName(), window.writableTypes()))
        window.save(*destination, false);
}

void DocumentController::close(DocumentWindow &window) {
    window.close();
}

void DocumentController::quit() {
    m_quitting = true;
    continueQuitting();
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
