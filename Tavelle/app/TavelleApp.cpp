#include "Tavelle/app/TavelleApp.h"

#include <QApplication>

#include <csignal>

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
        namedApplicationPreferences(application, preferences), std::move(panels)))
    , m_signals([this](int signal) {
        m_endingSignal = signal;
        // Every event loop ends, the nested ones of open questions too (they answer Cancel),
        // and no new one starts; `exec` then closes the windows.
        QCoreApplication::exit(128 + signal);
    }) {
    // A write past the process's limit on file sizes (ulimit -f) would end the program at once,
    // its locks left and its edits lost; ignored, the write fails with EFBIG, and the save says
    // the file is too large and keeps the old one.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &m_fileSizeAction);
}

TavelleApp::~TavelleApp() {
    ::sigaction(SIGXFSZ, &m_fileSizeAction, nullptr);
}

std::size_t TavelleApp::start(const std::vector<std::filesystem::path> &files) {
    if (files.empty())
        m_documents->newDocument();
    for (const std::filesystem::path &file : files)
        m_documents->openDocument(file);
    return m_documents->windows().size();
}

int TavelleApp::exec() {
    // A signal that came while the files were being opened ends the run before it starts.
    const int status = m_endingSignal != 0 ? 128 + m_endingSignal : QApplication::exec();
    if (m_endingSignal != 0)
        m_documents->closeWithoutAsking();
    return status;
}

int TavelleApp::run(const std::vector<std::filesystem::path> &files) {
    // The signal ended the start's own event loops (the wait for a read, a question), which is
    // why no window may be open: that is the signal's ending, not a failure to open.
    if (start(files) == 0 && m_endingSignal == 0)
        return 1;
    return exec();
}

} // namespace tavelle
