#include "Tavelle/app/SettingsWindow.h"

#include "Tavelle/app/WorkbookMenuBar.h"

#include <QHBoxLayout>
#include <QMenuBar>
#include <QShortcut>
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
    // Escape and Ctrl+W close it, as they close a settings window elsewhere; the menu bar's
    // Close acts on workbook windows only.
    for (const QKeySequence &keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
}

SettingsWindow::~SettingsWindow() = default;

} // namespace tavelle
