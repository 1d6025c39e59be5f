/*
 * Drives the shortcut help panel and the workbook settings form as live widgets, finding their
 * parts by object name and checking the text they show. Both are built on the same scratch
 * preferences, so a click in one is expected to reach the other, and the settings tests also read
 * the stored values back. The last test compares both widgets with golden images in a light and a
 * dark pass.
 */
#include "Tavelle/app/ShortcutHelp.h"

#include "Tavelle/app/WorkbookSettings.h"
#include "Tavelle/app/tests/support/Appearance.h"
#include "Tavelle/app/tests/support/PanelGolden.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tavelle::Preferences;
using tavelle::WorkbookAppearance;

/// Preferences in a scratch INI file, read back through a second store to see what persisted.
struct ScratchPreferences {
    // Declaration order matters here: the path is built from the folder and the store from the
    // path. Destruction runs the other way, so the store is gone before the folder is removed.
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("ombrel.ini"));
    Preferences preferences{std::make_unique<QSettings>(path, QSettings::IniFormat)};

    QVariant stored(std::string_view key) const {
        // QSettings objects on one file in one process see each other's changes at once, so no
        // sync is needed first. A key that was never written gives an invalid QVariant, whose text
        // is empty.
        return QSettings(path, QSettings::IniFormat)
            .value(QString::fromLatin1(key.data(), qsizetype(key.size())));
    }
};

// Finds a row by the accessible name of its keys label, which must equal the action exactly. A
// missing row records a failure and returns an empty string, so the test carries on.
QString keysShownFor(QWidget &panel, const char *action) {
    for (QLabel *label : panel.findChildren<QLabel *>(QStringLiteral("shortcut-keys")))
        if (label->accessibleName() == QLatin1String(action))
            return label->text();
    ADD_FAILURE() << "no row " << action;
    return {};
}

TEST(ShortcutHelp, ShowsFourSectionsAndFollowsTheSwapWhileOpen) {
    ScratchPreferences scratch;
    tavelle::ShortcutHelp help(scratch.preferences);
    help.show();
    const auto sections = help.findChildren<QGroupBox *>(QStringLiteral("shortcut-section"));
    // Fatal on a mismatch, because the lines below index the fourth section.
    ASSERT_EQ(sections.size(), 4);
    EXPECT_EQ(sections[3]->title(), QStringLiteral("Workbook Preservation"));
    EXPECT_TRUE(sections[3]->findChildren<QLabel *>(QStringLiteral("shortcut-keys")).isEmpty());
    EXPECT_EQ(sections[3]->findChildren<QLabel *>(QStringLiteral("shortcut-note")).size(), 2);
    // Counted over the whole panel. The fourth section holds notes and no keys, so all 41 labels
    // lie outside it, and adding or removing a shortcut row changes this number.
    EXPECT_EQ(help.findChildren<QLabel *>(QStringLiteral("shortcut-keys")).size(), 41);

    EXPECT_EQ(keysShownFor(help, "Cut"), QStringLiteral("Ctrl+X"));
    EXPECT_EQ(keysShownFor(help, "Move Cells"), QStringLiteral("Ctrl+Alt+X"));
    EXPECT_EQ(keysShownFor(help, "Bold"), QStringLiteral("Ctrl+B"));
    // The settings form of another window changes the preference; the open help follows.
    tavelle::WorkbookSettings settings(scratch.preferences);
    QTest::mouseClick(&settings.swapsCutAndMoveBox(), Qt::LeftButton);
    EXPECT_EQ(keysShownFor(help, "Cut"), QStringLiteral("Ctrl+Alt+X"));
    EXPECT_EQ(keysShownFor(help, "Move Cells"), QStringLiteral("Ctrl+X"));
    // Paste is the control: the swap trades the keys of Cut and Move Cells and leaves other rows
    // alone.
    EXPECT_EQ(keysShownFor(help, "Paste"), QStringLiteral("Ctrl+V"));

    auto *done = help.findChild<QPushButton *>(QStringLiteral("done"));
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(done, Qt::LeftButton);
    EXPECT_FALSE(help.isVisible());
}

TEST(WorkbookSettings, StartsAtTheDefaultsAndStoresEachChangeAtOnce) {
    ScratchPreferences scratch;
    tavelle::WorkbookSettings form(scratch.preferences);
    // These pointers are fetched once and read again after the click, so the form has to update
    // its labels in place, not rebuild them.
    auto *cut = form.findChild<QLabel *>(QStringLiteral("cut-keys"));
    auto *move = form.findChild<QLabel *>(QStringLiteral("move-keys"));
    ASSERT_NE(cut, nullptr);
    ASSERT_NE(move, nullptr);
    EXPECT_FALSE(form.opensForEditingBox().isChecked());
    EXPECT_FALSE(form.swapsCutAndMoveBox().isChecked());
    EXPECT_EQ(form.appearancePicker().currentText(), QStringLiteral("System"));
    EXPECT_EQ(cut->text(), QStringLiteral("Ctrl+X"));
    EXPECT_EQ(move->text(), QStringLiteral("Ctrl+Alt+X"));
    EXPECT_EQ(form.findChild<QCheckBox *>(QStringLiteral("open-workbooks-editing")),
              &form.opensForEditingBox());
    EXPECT_EQ(form.findChild<QCheckBox *>(QStringLiteral("swap-cut-move")),
              &form.swapsCutAndMoveBox());

    QTest::mouseClick(&form.swapsCutAndMoveBox(), Qt::LeftButton);
    EXPECT_EQ(cut->text(), QStringLiteral("Ctrl+Alt+X"));
    EXPECT_EQ(move->text(), QStringLiteral("Ctrl+X"));
    EXPECT_EQ(scratch.stored(Preferences::swapsCutAndMoveKey).toString(), QStringLiteral("true"));

    QTest::mouseClick(&form.opensForEditingBox(), Qt::LeftButton);
    EXPECT_TRUE(scratch.preferences.opensForEditing.peek());

    // Moving to Light first makes the return to index 0 a real change; a combo box reports nothing
    // when its current index is set again.
    form.appearancePicker().setCurrentIndex(1);
    EXPECT_EQ(scratch.stored(Preferences::appearanceKey).toString(), QStringLiteral("light"));
    form.appearancePicker().setCurrentIndex(0);
    // Choosing System again stores it; the key is not removed.
    EXPECT_EQ(scratch.stored(Preferences::appearanceKey).toString(), QStringLiteral("system"));

    // A change from elsewhere shows at once.
    scratch.preferences.appearance.set(WorkbookAppearance::dark);
    EXPECT_EQ(form.appearancePicker().currentText(), QStringLiteral("Dark"));
}

TEST(WorkbookSettings, SheetIsAtLeast320By360AndDoneCloses) {
    ScratchPreferences scratch;
    // The test owns the sheet and reads it after the click on Done, so closing must hide the sheet
    // without deleting it.
    const std::unique_ptr<QDialog> sheet = tavelle::workbookSettingsSheet(scratch.preferences);
    sheet->show();
    EXPECT_EQ(sheet->minimumSize(), QSize(320, 360));
    EXPECT_GE(sheet->width(), 320);
    EXPECT_GE(sheet->height(), 360);
    auto *done = sheet->findChild<QPushButton *>(QStringLiteral("done"));
    ASSERT_NE(done, nullptr);
    QTest::mouseClick(done, Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
}

TEST(ShortcutHelp, HelpAndSettingsMatchTheirGoldens) {
    const tavelle::paneltest::GoldenFontScope fonts;
    for (const bool dark : {false, true}) {
        // Fresh preferences for each pass, so both start from the defaults and differ in
        // appearance alone.
        ScratchPreferences scratch;
        tavelle::ShortcutHelp help(scratch.preferences);
        tavelle::paneltest::useAppearance(help, dark);
        tavelle::paneltest::showForGolden(help, 460, 640);
        tavelle::paneltest::expectPanelGolden(help, dark ? "shortcut-help-dark" : "shortcut-help");

        tavelle::WorkbookSettings form(scratch.preferences);
        tavelle::paneltest::useAppearance(form, dark);
        tavelle::paneltest::showForGolden(form, 400, 320);
        tavelle::paneltest::expectPanelGolden(form, dark ? "workbook-settings-dark"
                                                         : "workbook-settings");
    }
}

} // namespace
