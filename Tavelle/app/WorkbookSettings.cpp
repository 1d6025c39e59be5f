/*
 * Builds the preferences form and the dialog that shows it. The constructor lays out the widgets,
 * sets up the watch that copies the preferences into them, and connects their change signals last.
 * Data then runs in a circle: a user's change goes from widget to preference, and the watch
 * carries a changed preference back to the widgets. The preferences must outlive the form, which
 * holds them by reference.
 */
#include "Tavelle/app/WorkbookSettings.h"

#include "Tavelle/app/TrackedWatch.h"
#include "Tavelle/app/WindowSheets.h"
#include "Tavelle/commands/CommandTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace tavelle {
namespace {

QString settingsText(const char *text) {
    return QCoreApplication::translate("WorkbookSettings", text);
}

} // namespace

WorkbookSettings::WorkbookSettings(Preferences &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences) {
    setObjectName(QStringLiteral("workbook-settings-form"));
    setWindowTitle(settingsText("Settings"));
    auto *layout = new QVBoxLayout(this);

    auto *opening = new QGroupBox(settingsText("Opening Workbooks"), this);
    auto *openingLayout = new QVBoxLayout(opening);
    m_opensForEditing =
        new QCheckBox(settingsText("Open existing workbooks in Editing Mode"), opening);
    m_opensForEditing->setObjectName(QStringLiteral("open-workbooks-editing"));
    auto *note = new QLabel(settingsText("New workbooks always open in Editing Mode."), opening);
    QFont caption = note->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    note->setFont(caption);
    note->setForegroundRole(QPalette::PlaceholderText);
    openingLayout->addWidget(m_opensForEditing);
    openingLayout->addWidget(note);
    layout->addWidget(opening);

    // The temporary std::string behind `c_str()` lasts until the full expression ends, so the
    // pointer holds while the text is translated; a pointer kept for later use would dangle.
    auto *keys = new QGroupBox(
        settingsText(std::string(commandTitle(CommandId::keyboardShortcuts)).c_str()), this);
    auto *keysLayout = new QFormLayout(keys);
    m_swapsCutAndMove = new QCheckBox(settingsText("Swap Cut and Move shortcuts"), keys);
    m_swapsCutAndMove->setObjectName(QStringLiteral("swap-cut-move"));
    keysLayout->addRow(m_swapsCutAndMove);
    // Key texts are shown as they stand, never translated.
    m_cutKeys = new QLabel(keys);
    m_cutKeys->setObjectName(QStringLiteral("cut-keys"));
    m_moveKeys = new QLabel(keys);
    m_moveKeys->setObjectName(QStringLiteral("move-keys"));
    for (QLabel *value : {m_cutKeys, m_moveKeys})
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    keysLayout->addRow(settingsText(std::string(commandTitle(CommandId::cut)).c_str()), m_cutKeys);
    keysLayout->addRow(settingsText(std::string(commandTitle(CommandId::moveCells)).c_str()),
                       m_moveKeys);
    layout->addWidget(keys);

    auto *looks = new QGroupBox(settingsText("Appearance"), this);
    auto *looksLayout = new QFormLayout(looks);
    m_appearance = new QComboBox(looks);
    // In the order of the `WorkbookAppearance` cases, so an index is a case.
    m_appearance->addItem(settingsText("System"));
    m_appearance->addItem(settingsText("Light"));
    m_appearance->addItem(settingsText("Dark"));
    looksLayout->addRow(settingsText("Appearance"), m_appearance);
    layout->addWidget(looks);
    layout->addStretch(1);

    // Comes before the connections, so whatever this call sets on the widgets is not written back
    // to the preferences.
    showPreferences();
    QObject::connect(m_opensForEditing, &QCheckBox::toggled,
                     [this](bool on) { m_preferences.opensForEditing.set(on); });
    QObject::connect(m_swapsCutAndMove, &QCheckBox::toggled,
                     [this](bool on) { m_preferences.swapsCutAndMove.set(on); });
    // A combo box with no current item reports index -1, which the range test drops before the
    // cast; index 1 passes and stores Light.
    QObject::connect(m_appearance, &QComboBox::currentIndexChanged, [this](int index) {
        if (index >= 0 && index <= int(WorkbookAppearance::dark))
            m_preferences.appearance.set(WorkbookAppearance(index));
    });
}

// Members go before the QWidget base deletes its children, so the form lets go of its watch while
// the widgets the watch writes to still exist.
WorkbookSettings::~WorkbookSettings() = default;

void WorkbookSettings::showPreferences() {
    m_watch = watchTracked([this] {
        // All three are read before a widget is touched, because the setters below emit signals
        // that write preferences; one run thus shows values from one reading.
        const bool opens = m_preferences.opensForEditing.get();
        const bool swaps = m_preferences.swapsCutAndMove.get();
        const WorkbookAppearance appearance = m_preferences.appearance.get();
        // Showing a stored value sets the same value back, which stores nothing new.
        m_opensForEditing->setChecked(opens);
        m_swapsCutAndMove->setChecked(swaps);
        m_cutKeys->setText(QString::fromStdString(commandKeyText(CommandId::cut, swaps)));
        m_moveKeys->setText(QString::fromStdString(commandKeyText(CommandId::moveCells, swaps)));
        m_appearance->setCurrentIndex(int(appearance));
    });
}

// The caller owns the dialog even when it has a Qt parent, and must destroy it before that parent,
// which would otherwise delete it too.
std::unique_ptr<QDialog> workbookSettingsSheet(Preferences &preferences, QWidget *parent) {
    auto sheet = std::make_unique<QDialog>(parent);
    sheet->setObjectName(QStringLiteral("workbook-settings-sheet"));
    sheet->setWindowTitle(settingsText("Settings"));
    sheet->setMinimumSize(320, 360);
    auto *layout = new QVBoxLayout(sheet.get());
    layout->addWidget(new WorkbookSettings(preferences, sheet.get()), 1);
    // The toolbar's one button, as every sheet of the window has it.
    QDialog *shown = sheet.get();
    // The slot captures the plain pointer because `sheet` is moved to the caller on return; the
    // button is a child of the dialog, so the pointer lasts as long as the button.
    layout->addWidget(doneButton(shown, [shown] { shown->accept(); }), 0, Qt::AlignRight);
    return sheet;
}

} // namespace tavelle
