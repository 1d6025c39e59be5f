/*
 * Builds the shortcut help dialog once and afterwards only rewrites the key texts in it. The
 * constructor lays out one group box per section inside a scroll area and appends every key label
 * to `m_keyLabels` in row order. `showKeys` then walks the sections in that same order within a
 * tracked watch, so a change of the cut and move preference reaches an open dialog without a
 * rebuild.
 */
#include "Tavelle/app/ShortcutHelp.h"

#include "Tavelle/app/TrackedWatch.h"
#include "Tavelle/commands/CommandTable.h"
#include "Tavelle/commands/ShortcutHelpRows.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavelle {
namespace {

QString helpText(const char *text) {
    return QCoreApplication::translate("ShortcutHelp", text);
}

} // namespace

ShortcutHelp::ShortcutHelp(Preferences &preferences, QWidget *parent)
    : QDialog(parent)
    , m_preferences(preferences) {
    setObjectName(QStringLiteral("shortcut-help"));
    // The temporary string lives until the whole statement is done, so its pointer stays valid
    // during the translation.
    setWindowTitle(helpText(std::string(commandTitle(CommandId::keyboardShortcuts)).c_str()));
    setMinimumSize(320, 450);
    resize(460, 640);

    auto *layout = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *sections = new QVBoxLayout(content);

    QFont keyFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // One point below the dialog's font, but at least 6: a size of 10 gives 9. A font sized in
    // pixels reports -1, which would give -2 and is raised to 6.
    keyFont.setPointSizeF(std::max(6.0, font().pointSizeF() - 1));
    // The key texts are filled by `showKeys`; the rows are the same under either preference.
    for (const ShortcutSection &section : shortcutHelpSections(false)) {
        auto *box = new QGroupBox(helpText(section.header), content);
        box->setObjectName(QStringLiteral("shortcut-section"));
        auto *grid = new QGridLayout(box);
        grid->setColumnStretch(1, 1);
        int line = 0;
        for (const ShortcutRow &row : section.rows) {
            auto *action = new QLabel(helpText(row.action.c_str()), box);
            auto *keys = new QLabel(box);
            keys->setObjectName(QStringLiteral("shortcut-keys"));
            keys->setAccessibleName(QString::fromStdString(row.action));
            keys->setFont(keyFont);
            keys->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // On a narrow sheet the keys wrap at their spaces rather than run past its edge.
            keys->setWordWrap(true);
            grid->addWidget(action, line, 0);
            grid->addWidget(keys, line, 1);
            m_keyLabels.push_back(keys);
            ++line;
        }
        for (const char *note : section.notes) {
            auto *text = new QLabel(helpText(note), box);
            text->setObjectName(QStringLiteral("shortcut-note"));
            text->setWordWrap(true);
            grid->addWidget(text, line++, 0, 1, 2);
        }
        sections->addWidget(box);
    }
    sections->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *done = buttons->addButton(helpText("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("done"));
    QObject::connect(done, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);

    showKeys();
}

// `m_watch` is released with the members, before the QWidget base deletes the labels, so no later
// change can write to a deleted one.
ShortcutHelp::~ShortcutHelp() = default;

void ShortcutHelp::showKeys() {
    m_watch = watchTracked([this] {
        std::size_t at = 0;
        // Key texts are never translated.
        for (const ShortcutSection &section :
             shortcutHelpSections(m_preferences.swapsCutAndMove.get()))
            for (const ShortcutRow &row : section.rows)
                m_keyLabels[at++]->setText(QString::fromStdString(row.keys));
    });
}

} // namespace tavelle
