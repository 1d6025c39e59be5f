#include "Tavelle/app/WorkbookMenuBar.h"

#include <QMenu>
#include <QMenuBar>

// Scaffolding: the File menu alone, until the full menus are written.

namespace tavelle {

struct WorkbookMenuBar::Menus {
    QMenuBar &bar;
    ActionsReader actions;
    StandardActions standard;
};

WorkbookMenuBar::WorkbookMenuBar(QMenuBar &bar, ActionsReader actions, StandardActions standard,
                                 Preferences &preferences)
    : m_menus(std::make_unique<Menus>(Menus{bar, std::move(actions), std::move(standard)})) {
    (void)preferences;
    rebuild();
}

WorkbookMenuBar::~WorkbookMenuBar() = default;

void WorkbookMenuBar::rebuild() {
    QMenuBar &bar = m_menus->bar;
    bar.clear();
    QMenu *file = bar.addMenu(QObject::tr("&File"));
    const auto afterPrepare = [this](const std::function<void()> &action) {
        return [this, action] {
            const std::optional<EditorActions> actions = m_menus->actions();
            if (!actions || !action)
                return;
            if (actions->prepareSave && !actions->prepareSave())
                return;
            action();
        };
    };
    file->addAction(QObject::tr("New"), QKeySequence::New, m_menus->standard.newDocument);
    file->addAction(QObject::tr("Open…"), QKeySequence::Open, m_menus->standard.openDocument);
    file->addAction(QObject::tr("Save"), QKeySequence::Save,
                    afterPrepare(m_menus->standard.saveDocument));
    file->addAction(QObject::tr("Close"), QKeySequence::Close,
                    afterPrepare(m_menus->standard.performClose));
    file->addAction(QObject::tr("Quit"), QKeySequence::Quit, m_menus->standard.quit);
}

} // namespace tavelle
