#include "Tavelle/app/TavelleApp.h"

#include <QApplication>

namespace tavelle {

namespace {

/// Names the application before the shared preferences are made, since their store is found by
/// the application's name.
Preferences &namedApplicationPreferences(QApplication &application, Preferences *preferences) {
    application.setApplicationName(QStringLiteral("Ombrel"));
    application.setApplicationDisplayName(QStringLiteral("Ombrel"));
    application.setOrganizationName(QStringLiteral("Ombrel"));
    application.setDesktopFileName(QStringLiteral("ombrel"));
    return preferences ? *preferences : Preferences::shared();
}

} // namespace

TavelleApp::TavelleApp(QApplication &application, Preferences *preferences, DocumentPanels panels)
    : m_documents(std::make_unique<DocumentController>(
        namedApplicationPreferences(application, preferences), std::move(panels))) {}

TavelleApp::~TavelleApp() = default;

std::size_t TavelleApp::start(const std::vector<std::filesystem::path> &files) {
    if (files.empty())
        m_documents->newDocument();
    for (const std::filesystem::path &file : files)
        m_documents->openDocument(file);
    return m_documents->windows().size();
}

} // namespace tavelle
