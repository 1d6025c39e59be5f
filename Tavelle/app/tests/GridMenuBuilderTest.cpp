/*
 * Tests the grid's context menu at two levels. The first tests build a QMenu from the GridMenuItem
 * model with populateGridMenu() and compare both as lists of text lines, or trigger an action and
 * look at what a recording host was asked to run. The last test opens the menu through a context
 * menu event on a real WorkbookView and checks the entries on offer in editing and viewing mode,
 * and the effect of one of them on the workbook.
 */
#include "Tavelle/app/GridMenuBuilder.h"

#include "Tavelle/app/Alerts.h"
#include "Tavelle/app/WorkbookView.h"
#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tavelle::GridMenuState;
using zedaridev::CellRef;

/// The shown entries of a menu as "path|symbol|state", separators "-"; state d when disabled.
void describe(const QMenu &menu, const std::string &prefix, std::vector<std::string> &lines) {
    // Walks depth first, so a submenu's lines follow their parent's with its title in the path, as
    // in "Paste Special/Insert Copied Values Only". A hidden entry is skipped together with its
    // submenu.
    for (const QAction *action : menu.actions()) {
        if (!action->isVisible())
            continue;
        if (action->isSeparator()) {
            lines.push_back(prefix + "-");
            continue;
        }
        const std::string title = action->text().toStdString();
        // The symbol is read from the action's data, because a QIcon cannot be compared with the
        // name in the model.
        lines.push_back(prefix + title + "|" + action->data().toString().toStdString() + "|"
                        + (action->isEnabled() ? "" : "d"));
        if (const QMenu *submenu = action->menu())
            describe(*submenu, prefix + title + "/", lines);
    }
}

std::vector<std::string> describe(const QMenu &menu) {
    std::vector<std::string> lines;
    describe(menu, "", lines);
    return lines;
}

/// The same lines from the model, for the builder to match.
void describe(const std::vector<tavelle::GridMenuItem> &items, const std::string &prefix,
              std::vector<std::string> &lines) {
    // Must keep the order and format of the QMenu version above, since the test compares the two
    // lists line by line. An item without a submenu recurses into an empty list and adds nothing.
    for (const auto &item : items) {
        if (!item.shown)
            continue;
        if (item.isSeparator()) {
            lines.push_back(prefix + "-");
            continue;
        }
        lines.push_back(prefix + item.title + "|" + item.image + "|" + (item.enabled ? "" : "d"));
        describe(item.submenu, prefix + item.title + "/", lines);
    }
}

QAction *findAction(const QMenu &menu, const std::vector<QString> &path) {
    // Follows one title per level. Titles before the last must name actions that have a submenu,
    // as the search goes on inside it. Hidden actions are found too, the last of several equal
    // titles wins, and an empty path gives null.
    const QMenu *current = &menu;
    QAction *found = nullptr;
    for (const QString &title : path) {
        found = nullptr;
        for (QAction *action : current->actions())
            if (action->text() == title)
                found = action;
        if (!found)
            return nullptr;
        current = found->menu();
    }
    return found;
}

TEST(GridMenuBuilder, RendersTheModelInEveryState) {
    struct Case {
        const char *name;
        bool editMode;
        bool focusFlags;
        bool pendingAxisMove;
    };
    // The first case has all three flags off, and each later one turns on just what its name says,
    // with the focus and move cases set in editing mode.
    const Case cases[] = {
        {"viewing", false, false, false},
        {"editing", true, false, false},
        {"flag focus", true, true, false},
        {"pending move of rows", true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridMenuState state;
        state.snapshot = {.window = true,
                          .editMode = c.editMode,
                          .focusFlags = c.focusFlags,
                          .pendingAxisMove = c.pendingAxisMove};
        // A plain host is enough here, since the menu is built and described but no action is
        // triggered.
        tavelle::CommandHost windowless;
        const auto items = tavelle::gridActionsMenu(state, windowless);
        QMenu menu;
        tavelle::populateGridMenu(menu, items);
        std::vector<std::string> expected;
        // The expected lines come from the same items the menu was filled from, so the test checks
        // the rendering and not which entries the model chooses.
        describe(items, "", expected);
        EXPECT_EQ(describe(menu), expected);
    }
}

TEST(GridMenuBuilder, ChoosingAnActionRunsIt) {
    /// Records the commands run instead of running them.
    struct RecordingHost : tavelle::CommandHost {
        std::vector<std::string> log;
        // Logs the command's title in place of its effect, so the test can tell which command an
        // action is tied to without a window to run it in.
        void run(tavelle::CommandId id, const tavelle::CommandTarget &) override {
            log.emplace_back(tavelle::commandTitle(id));
        }
    } host;
    GridMenuState state;
    state.snapshot = {.window = true, .editMode = true};
    QMenu menu;
    // The host is declared before the menu and so outlives it, which the actions need if they call
    // back into the host.
    tavelle::populateGridMenu(menu, tavelle::gridActionsMenu(state, host));
    QAction *insertValues = findAction(
        menu, {QStringLiteral("Paste Special"), QStringLiteral("Insert Copied Values Only")});
    ASSERT_NE(insertValues, nullptr);
    // trigger() runs the connected functions before it returns, so the log can be read without
    // turning the event loop.
    insertValues->trigger();
    QAction *flag = findAction(menu, {QStringLiteral("Flag Row")});
    ASSERT_NE(flag, nullptr);
    // The flag entry is checked for its icon and not triggered, which is why the log below holds a
    // single title.
    EXPECT_FALSE(flag->icon().isNull());
    EXPECT_EQ(host.log, (std::vector<std::string>{"Insert Copied Values Only"}));
}

/// A shown editing window over a new document; alerts are recorded.
struct MenuWindow {
    // The members are destroyed in reverse order: the view before the alerts, the file and the
    // preferences it works with, and the directory last.
    QTemporaryDir directory;
    tavelle::Preferences preferences{std::make_unique<QSettings>(
        directory.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat)};
    tavelle::WorkbookFile file{excelengine::ExcelDocument::initFromWorkbook(
                                   zedaridev::Workbook({zedaridev::Sheet("Sheet1")})),
                               std::nullopt, false};
    std::vector<std::string> alerts;
    std::unique_ptr<tavelle::WorkbookView> view;

    MenuWindow() {
        // The recorder captures this object, so the destructor has to take it out again before the
        // alerts vector goes away.
        tavelle::setAlertRecorder(
            [this](const std::string &sentence) { alerts.push_back(sentence); });
        view = std::make_unique<tavelle::WorkbookView>(tavelle::WorkbookBinding::to(file), true,
                                                       std::nullopt, preferences);
        view->resize(1280, 820);
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
        settle();
    }
    ~MenuWindow() {
        // Destroying the view first means that an alert raised during its teardown still finds the
        // recorder and the vector alive.
        view.reset();
        tavelle::setAlertRecorder({});
    }
    static void settle() {
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
    }
    /// A secondary click in the middle of the grid.
    QMenu *openMenu() {
        QWidget *grid = view->grid();
        const QPoint centre = grid->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, centre, grid->mapToGlobal(centre));
        // sendEvent() delivers at once and leaves the event with the caller, so an event on the
        // stack will do and the menu can be asked for right after.
        QApplication::sendEvent(grid, &event);
        return view->gridContextMenu();
    }
};

TEST(GridContextMenu, SecondaryClickOpensTheMenuOfTheMoment) {
    MenuWindow window;
    auto &state = window.view->state();
    // B2 lies inside the selection made next and D4 outside it, so clearing must empty the one and
    // leave the other.
    performSetCellInputs(state, window.view->viewState().file(), 0,
                         {{CellRef(2, 2), "1"}, {CellRef(4, 4), "2"}});
    select(state, CellRef(2, 2), false);
    select(state, CellRef(3, 3), true);

    QMenu *menu = window.openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    std::vector<std::string> titles;
    for (const QAction *action : menu->actions())
        if (action->isVisible() && !action->isSeparator())
            titles.push_back(action->text().toStdString());
    // The comparison covers order as well as presence: a command that is added, moved or shown
    // under another condition has to be reflected here.
    EXPECT_EQ(titles, (std::vector<std::string>{
                          "Flag Row", "Flag Column", "Copy", "Cut", "Move Cells", "Paste",
                          "Paste Special", "Clear Values", "Rows", "Columns", "Insert", "Grouping",
                          "Fill", "Auto-fit", "Select Data Region", "Extend Selection"}));
    QAction *clear = findAction(*menu, {QStringLiteral("Clear Values")});
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    const auto &sheet = window.file.document.workbook().sheets[0];
    // Either outcome counts as cleared: no stored cell at all, or a stored cell that has lost its
    // value.
    EXPECT_FALSE(sheet.storedCell(2, 2) && sheet.storedCell(2, 2)->value());
    EXPECT_TRUE(sheet.storedCell(4, 4)->value());

    // In viewing mode the same click offers the flags, Copy and the selection commands only.
    menu->close();
    // The mode changes after the first menu has closed, and the menu is then opened anew, since
    // its entries are chosen for the state at the time of the click.
    state.display().setIsEditMode(false);
    window.settle();
    QMenu *viewing = window.openMenu();
    ASSERT_NE(viewing, nullptr);
    titles.clear();
    for (const QAction *action : viewing->actions())
        if (action->isVisible() && !action->isSeparator())
            titles.push_back(action->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Flag Row", "Flag Column", "Copy",
                                                "Select Data Region", "Extend Selection"}));
    viewing->close();
    // Covers the whole run, so neither writing the cells, clearing them nor opening the menus may
    // have raised an alert.
    EXPECT_TRUE(window.alerts.empty());
}

} // namespace
