#pragma once

#include "Tavelle/EditorActions.h"
#include "Tavelle/EditorState.h"
#include "Tavelle/Preferences.h"
#include "Tavelle/WorkbookFile.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavelle {

/// The content of one document window: the shown sheet and everything around it, over the
/// window's own `EditorState`. Every document change goes through `file`.
class WorkbookView : public QWidget {
public:
    /// `fileName` is the window's name, absent for a document never saved. The view enters
    /// editing mode at its first appearance when `startsInEditMode` or the preference
    /// "open-workbooks-for-editing" is on.
    WorkbookView(WorkbookBinding file, bool startsInEditMode, std::optional<std::string> fileName,
                 Preferences &preferences, QWidget *parent = nullptr);
    ~WorkbookView() override;

    /// The window's editor state, made once with the view.
    EditorState &state() { return *m_state; }
    /// A new record of the view's commands and flags.
    EditorActions actions();
    /// `handler` runs whenever the record's flags may have changed (the menus rebuild then).
    void onActionsChanged(std::function<void()> handler);

private:
    struct Parts;
    WorkbookBinding m_file;
    Preferences &m_preferences;
    std::unique_ptr<EditorState> m_state;
    std::unique_ptr<Parts> m_parts;
};

} // namespace tavelle
