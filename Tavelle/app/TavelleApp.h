#pragma once

#include "Tavelle/app/DocumentController.h"
#include "Tavelle/app/DocumentPanels.h"
#include "Tavelle/state/Preferences.h"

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

private:
    std::unique_ptr<DocumentController> m_documents;
};

} // namespace tavelle
