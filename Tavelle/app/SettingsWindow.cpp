#include "Tavelle/app/SettingsWindow.h"

#include "Tavelle/app/WorkbookMenuBar.h"

#include <QHBoxLayout>
#include <QMenuBar>
#include <QVBoxLayout>

namespace tavelle {

SettingsWindow::SettingsWindow(Preferences &preferences, StandardActions standard) {
    setWindowTitle(tr("Settings"));
    auto *frame = new QWidget(this);
    auto *column = new QVBoxLayout(frame);
    auto *row = new QHBoxLayout;
    m_form = new WorkbookSettings(preferences, frame);
    row->addStretch();
    row->addWidget(m_form);
    row->addStretch();
    column->addStretch();
    column->addLayout(row);
    column->addStretch();
    setCentralWidget(frame);
    m_host = std::make_unique<CommandHost>(std::move(standard));
    m_menus = std::make_unique<WorkbookMenuBar>(
        *menuBar(), [this]() -> CommandHost & { return *m_host; }, preferences);
    setFixedSize(440, 340);
}

SettingsWindow::~SettingsWindow() = default;

} // namespace tavelle
