#include "Tavelle/app/WorkbookMenuBar.h"

#include "Tavelle/commands/CommandHost.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using tavelle::CommandId;
using tavelle::CommandSnapshot;
using tavelle::Preferences;
using tavelle::WorkbookMenuBar;

/// Stands in for the window in front: its state is `state`, none while `windowInFront` is
/// false (as the settings window's bar has it), and the commands it runs go to `calls` by
/// title.
struct StandInHost : tavelle::CommandHost {
    CommandSnapshot state{.window = true, .editMode = true};
    bool windowInFront = true;
    std::vector<std::string> calls;

    std::optional<CommandSnapshot> snapshot() const override {
        return windowInFront ? std::optional(state) : std::nullopt;
    }
    void run(CommandId id, const tavelle::CommandTarget &) override {
        calls.emplace_back(tavelle::commandTitle(id));
    }
};

/// A shown, active main window whose menu bar runs on `host`, with preferences in a file of
/// its own.
class MenuBarWindow : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        preferences = std::make_unique<Preferences>(std::make_unique<QSettings>(
            folder.filePath(QStringLiteral("Ombrel.conf")), QSettings::IniFormat));
        menus = std::make_unique<WorkbookMenuBar>(
            *window.menuBar(), [this]() -> tavelle::CommandHost & { return host; }, *preferences);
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
        host.calls.clear();
        QTest::keyClick(&window, key, modifiers);
        return host.calls;
    }

    QTemporaryDir folder;
    QMainWindow window;
    std::unique_ptr<Preferences> preferences;
    StandInHost host;
    std::unique_ptr<WorkbookMenuBar> menus;
};

using Calls = std::vector<std::string>;

TEST_F(MenuBarWindow, SwapPreferenceExchangesCtrlXAndCtrlAltX) {
    EXPECT_EQ(press(Qt::Key_X, Qt::ControlModifier), Calls{"Cut"});
    EXPECT_EQ(press(Qt::Key_X, Qt::ControlModifier | Qt::AltModifier), Calls{"Move Cells"});

    preferences->swapsCutAndMove.set(true);
    // The bar rebuilds on the next turn of the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(press(Qt::Key_X, Qt::ControlModifier), Calls{"Move Cells"});
    EXPECT_EQ(press(Qt::Key_X, Qt::ControlModifier | Qt::AltModifier), Calls{"Cut"});
    ASSERT_NE(entry(QStringLiteral("Cut")), nullptr);
    EXPECT_EQ(entry(QStringLiteral("Cut"))->shortcut().toString(QKeySequence::NativeText),
              QStringLiteral("Ctrl+Alt+X"));
}

TEST_F(MenuBarWindow, KeysReachTheStateReadWhenChosen) {
    // Both keys of a row move work.
    EXPECT_EQ(press(Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier), Calls{"Move Row Up"});
    EXPECT_EQ(press(Qt::Key_Up, Qt::MetaModifier | Qt::ControlModifier), Calls{"Move Row Up"});

    // The entries are the state's as of the last rebuild; a key chosen since reads it anew
    // and refuses what is now disabled.
    host.state.focusFlags = true;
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

    host.state.editMode = false;
    menus->rebuild();
    EXPECT_FALSE(undo->isVisible());
    EXPECT_TRUE(entry(QStringLiteral("Save"))->isEnabled());
    // A hidden item's keys are off.
    EXPECT_TRUE(press(Qt::Key_X, Qt::ControlModifier).empty());

    host.windowInFront = false;
    menus->rebuild();
    EXPECT_FALSE(entry(QStringLiteral("Save"))->isEnabled());
    EXPECT_TRUE(entry(QStringLiteral("Find"))->isEnabled());

    // The bar outlives the menus, whose entries would otherwise call into a dead object.
    menus.reset();
    EXPECT_TRUE(window.menuBar()->actions().isEmpty());
}

} // namespace
