#pragma once

#include "Tavelle/app/DocumentController.h"
#include "Tavelle/app/DocumentPanels.h"
#include "Tavelle/app/TerminationSignals.h"
#include "Tavelle/state/Preferences.h"

#include <csignal>
#include <filesystem>
#include <memory>
#include <vector>

class QApplication;

namespace tavelle {

/// The application: its names, the document scene (the controller and its windows) and the
/// settings scene (the controller's settings window). Holds no state of its own beyond them.
class TavelleApp {
public:
    /// Names `application` "Ombrel" (name and display name); the preferences are the shared
    /// ones unless a test passes its own.
    explicit TavelleApp(QApplication &application, Preferences *preferences = nullptr,
                        DocumentPanels panels = DocumentPanels::dialogs());
    ~TavelleApp();

    DocumentController &documents() { return *m_documents; }

    /// Opens each file in its own window, or a new document when `files` is empty. Returns the
    /// number of document windows open afterwards: a file that failed has shown its alert.
    std::size_t start(const std::vector<std::filesystem::path> &files);

    /// Runs the event loop until the last window closes, or until SIGTERM, SIGHUP or SIGINT
    /// comes: then the windows close as a quit whose every question is answered Don't Save
    /// would, releasing their locks and saving nothing, and the status is 128 plus the
    /// signal's number, as a shell reports a program the signal ended.
    int exec();

    /// `start`, then `exec`: the status of the run, or 1 when no window could be opened. A
    /// signal that came before the first window (while a file was read, or while a question
    /// about it was asked) ends the run as it would later, with 128 plus its number.
    int run(const std::vector<std::filesystem::path> &files);

private:
    std::unique_ptr<DocumentController> m_documents;
    /// The signal that ends the run; 0 while none has come.
    int m_endingSignal = 0;
    TerminationSignals m_signals;
    /// What SIGXFSZ did before the application ignored it, put back when it ends.
    struct sigaction m_fileSizeAction {};
};

} // namespace tavelle
