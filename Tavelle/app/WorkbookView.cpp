#include "Tavelle/app/WorkbookView.h"

// Scaffolding: the view's body is being written; this keeps the shell building meanwhile.

namespace tavelle {

struct WorkbookView::Parts {
    std::function<void()> actionsChanged;
};

WorkbookView::WorkbookView(WorkbookBinding file, bool startsInEditMode,
                           std::optional<std::string> fileName, Preferences &preferences,
                           QWidget *parent)
    : QWidget(parent)
    , m_file(std::move(file))
    , m_preferences(preferences)
    , m_state(std::make_unique<EditorState>())
    , m_parts(std::make_unique<Parts>()) {
    (void)fileName;
    if (startsInEditMode || m_preferences.opensForEditing.peek())
        m_state->enterEditMode();
}

WorkbookView::~WorkbookView() = default;

EditorActions WorkbookView::actions() {
    EditorActions actions;
    actions.isEditMode = m_state->isEditMode.peek();
    actions.prepareSave = [] { return true; };
    return actions;
}

void WorkbookView::onActionsChanged(std::function<void()> handler) {
    m_parts->actionsChanged = std::move(handler);
}

} // namespace tavelle
