#pragma once

#include <functional>

namespace tavelle {

/// The application's own menu entries that belong to no workbook window's editing: the document
/// controller answers them. Save, Save Copy and Close reach them only after the window in front
/// has committed its draft.
struct StandardActions {
    std::function<void()> newDocument;
    std::function<void()> openDocument;
    /// Saves the window in front, asking for a file when it has none.
    std::function<void()> saveDocument;
    /// Saves a copy under a name asked for; the window keeps its own file.
    std::function<void()> saveDocumentTo;
    /// Closes the window in front, asking first when it has unsaved changes.
    std::function<void()> performClose;
    std::function<void()> quit;
    std::function<void()> showSettings;
    std::function<void()> showAbout;
};

} // namespace tavelle
