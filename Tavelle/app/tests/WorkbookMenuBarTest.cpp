#include "Tavelle/app/WorkbookMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using tavelle::EditorActions;
using tavelle::Preferences;
using tavelle::StandardActions;
using tavelle::WorkbookMenuBar;

/// A shown, active main window whose menu bar reads `actions`, with preferences in a file of
/// its own.
class MenuBarWindow : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        preferences = std::make_unique<Preferences>(std::make_unique<QSettings>(
            folder.filePath(QStringLiteral("Ombrel.conf")), QSettings::IniFormat));
        actions.isEditMode = true;
        actions.canChangeStructure = true;
        actions.cut = [this] { calls.emplace_back("cut"); };
        actions.move = [this] { calls.emplace_back("move"); };
        actions.moveAxis = [this](bool column, std::int64_t delta) {
            calls.push_back((column ? "column " : "row ") + std::to_string(delta));
        };
        menus = std::make_unique<WorkbookMenuBar>(
            *window.menuBar(),
            [this] { return windowInFront ? std::optional(actions) : std::nullopt; },
            StandardActions{}, *preferences);
        window.resize(480, 320);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    /// The entry titled `text` in the bar's menus; null when there is none.
    QAction *entry(const QString &text) {
        for (QAction *menu : window.menuBar()->actions())
            for (QAction *action : menu->menu()->actions())
                if (action->text() == text)
                    return action;
        return nullptr;
    }

    std::vector<std::string> press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        calls.clear();
        QTest::keyClick(&window, key, modifiers);
        return calls;
    }

    QTemporaryDir folder;
    QMainWindow window;
    std::unique_ptr<Preferences> preferences;
    EditorActions actions;
    /// The reader gives no record when false, as the settings window's bar does.
    bool windowInFront = true;
    std::vector<std::string> calls;
    std::unique_ptr<WorkbookMenuBar> menus;
};

using Calls = std::vector<std::string>;

TEST_F(MenuBarWindow, SwapPreferenceExchangesCtrlXAndCtrlAltX) {
    EXPECT_EQ(press(Qt::Key_X, Qt::ControlModifier), Calls{"cut"});
    EXPECT_EQ(press(Qt::Key_X, Qt::ControlModifier | Qt::AltModifier), Calls{"move"});

    preferences->swapsCutAndMove.set(true);
    // The bar rebuilds on the next turn of the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(press(Qt::Key_X, Qt::ControlModifier), Calls{"move"});
    EXPECT_EQ(press(Qt::Key_X, Qt::ControlModifier | Qt::AltModifier), Calls{"cut"});
    ASSERT_NE(entry(QStringLiteral("Cut")), nullptr);
    EXPECT_EQ(entry(QStringLiteral("Cut"))->shortcut().toString(QKeySequence::NativeText),
              QStringLiteral("Ctrl+Alt+X"));
}

TEST_F(MenuBarWindow, KeysReachTheRecordReadWhenChosen) {
    // Both keys of a row move work; the record is read again at the key press.
    EXPECT_EQ(press(Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier), Calls{"row -1"});
    actions.moveAxis = [this](bool, std::int64_t) { calls.emplace_back("the newer record"); };
    EXPECT_EQ(press(Qt::Key_Up, Qt::MetaModifier | Qt::ControlModifier), Calls{"the newer record"});

    // Flags are the record's as of the last rebuild; a key chosen since reads them anew and
    // refuses what is now disabled.
    actions.canChangeStructure = false;
    EXPECT_TRUE(press(Qt::Key_X, Qt::ControlModifier | Qt::AltModifier).empty());
    menus->rebuild();
    EXPECT_FALSE(entry(QStringLiteral("Move Cells"))->isEnabled());
    EXPECT_TRUE(entry(QStringLiteral("Cut"))->isEnabled());
}

TEST_F(MenuBarWindow, EntriesFollowTheRecordOnRebuild) {
    QStringList titles;
    for (QAction *menu : window.menuBar()->actions())
        titles.append(menu->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"),
                                   QStringLiteral("&Insert"), QStringLiteral("&Cells"),
                                   QStringLiteral("&Tools"), QStringLiteral("&Help")}));
    QAction *undo = entry(QStringLiteral("Undo"));
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->isVisible());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+Z"));

    actions.isEditMode = false;
    menus->rebuild();
    EXPECT_FALSE(undo->isVisible());
    EXPECT_TRUE(entry(QStringLiteral("Save"))->isEnabled());
    // A hidden item's keys are off.
    EXPECT_TRUE(press(Qt::Key_X, Qt::ControlModifier).empty());

    windowInFront = false;
    menus->rebuild();
    EXPECT_FALSE(entry(QStringLiteral("Save"))->isEnabled());
    EXPECT_TRUE(entry(QStringLiteral("Find"))->isEnabled());

    // The bar outlives the menus, whose entries would otherwise call into a dead object.
    menus.reset();
    EXPECT_TRUE(window.menuBar()->actions().isEmpty());
}

} // namespace
