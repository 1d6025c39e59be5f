#include "Tavelle/app/SettingsWindow.h"

#include "Tavelle/app/TrackedWatch.h"
#include "Tavelle/app/WorkbookMenuBar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tavelle {

WorkbookSettings::WorkbookSettings(Preferences &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences) {
    auto *layout = new QVBoxLayout(this);
    m_opensForEditing = new QCheckBox(tr("Open workbooks for editing"), this);
    m_swapsCutAndMove = new QCheckBox(tr("Swap Cut and Move Cells shortcuts"), this);
    layout->addWidget(m_opensForEditing);
    layout->addWidget(m_swapsCutAndMove);

    auto *appearanceBox = new QGroupBox(tr("Workbook appearance"), this);
    auto *appearanceLayout = new QVBoxLayout(appearanceBox);
    m_appearance = new QButtonGroup(this);
    const std::pair<WorkbookAppearance, QString> choices[] = {
        {WorkbookAppearance::system, tr("Match the system")},
        {WorkbookAppearance::light, tr("Light")},
        {WorkbookAppearance::dark, tr("Dark")},
    };
    for (const auto &[appearance, label] : choices) {
        auto *button = new QRadioButton(label, appearanceBox);
        m_appearance->addButton(button, int(appearance));
        appearanceLayout->addWidget(button);
    }
    layout->addWidget(appearanceBox);

    showPreferences();
    QObject::connect(m_opensForEditing, &QCheckBox::toggled,
                     [this](bool on) { m_preferences.opensForEditing.set(on); });
    QObject::connect(m_swapsCutAndMove, &QCheckBox::toggled,
                     [this](bool on) { m_preferences.swapsCutAndMove.set(on); });
    QObject::connect(m_appearance, &QButtonGroup::idToggled, [this](int id, bool on) {
        if (on)
            m_preferences.appearance.set(WorkbookAppearance(id));
    });
}

WorkbookSettings::~WorkbookSettings() = default;

void WorkbookSettings::showPreferences() {
    m_watch = watchTracked([this] {
        const bool opens = m_preferences.opensForEditing.get();
        const bool swaps = m_preferences.swapsCutAndMove.get();
        const WorkbookAppearance appearance = m_preferences.appearance.get();
        // Showing a stored value sets the same value back, which stores nothing new.
        m_opensForEditing->setChecked(opens);
        m_swapsCutAndMove->setChecked(swaps);
        if (QAbstractButton *button = m_appearance->button(int(appearance)))
            button->setChecked(true);
    });
}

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
    m_menus = std::make_unique<WorkbookMenuBar>(
        *menuBar(), [] { return std::optional<EditorActions>(); }, std::move(standard),
        preferences);
    setFixedSize(440, 340);
}

SettingsWindow::~SettingsWindow() = default;

} // namespace tavelle
