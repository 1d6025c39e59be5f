/*
 * Drives the parts around the grid (toolbar, status bar, sheet tabs and inspector) with clicks,
 * keys, resizes and state changes, then checks the widgets against the editor state behind them.
 * Nearly every test builds a ChromeViewWindow with its own workbook and preferences; the flag test
 * shows a bare tab bar. After an action, settle() runs before the checks, because the window
 * follows its state through queued events. Most widgets are found by object name, so those names
 * are part of what the tests hold fixed.
 */
#include "Tavelle/app/FormatInspector.h"
#include "Tavelle/app/QuickFormatControls.h"
#include "Tavelle/app/SheetTabBar.h"
#include "Tavelle/app/WindowStatusBar.h"
#include "Tavelle/app/WindowToolbar.h"
#include "Tavelle/app/WorkbookView.h"
#include "Tavelle/state/EditorEditing.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tavelle::Preferences;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using tavelle::WorkbookView;
using zedaridev::CellRef;

/// A shown window over a workbook of `sheets` sheets, made as the application makes one.
struct ChromeViewWindow {
    // Comes before `preferences`, whose initializer asks it for a path. Members are destroyed in
    // reverse order, so the view goes first, then the file and the preferences, and the folder is
    // removed last.
    QTemporaryDir directory;
    Preferences preferences{std::make_unique<QSettings>(
        directory.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat)};
    WorkbookFile file;
    std::unique_ptr<WorkbookView> view;

    explicit ChromeViewWindow(int sheets = 1, bool editing = true, int width = 1280)
        : file(newFile(sheets)) {
        // Has to be set before the view is built: the constructor gets the same `false` whichever
        // mode is wanted, so the starting mode comes from this preference.
        preferences.opensForEditing.set(editing);
        view = std::make_unique<WorkbookView>(WorkbookBinding::to(file), false, std::nullopt,
                                              preferences);
        view->resize(width, 820);
        view->show();
        // Qt reports a focus widget only for an active window, and type() sends its keys there
        // when it can.
        view->activateWindow();
        (void)QTest::qWaitForWindowExposed(view.get());
        settle();
    }

    // Static because the member initializer list calls it before the object is complete. Names
    // count from 1 and indices from 0, so newFile(3) puts Sheet3 at index 2.
    static WorkbookFile newFile(int sheets) {
        std::vector<zedaridev::Sheet> list;
        for (int index = 1; index <= sheets; ++index)
            list.emplace_back("Sheet" + std::to_string(index));
        return WorkbookFile{
            excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook(std::move(list))),
            std::nullopt, true};
    }
    static void settle() {
        // Several turns give work queued by one event a later turn to run in. This does not wait
        // for time to pass: timers not yet due stay pending, which is why the tile test also uses
        // qWait.
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
    }
    tavelle::EditorState &state() { return view->state(); }
    template <typename Widget = QWidget>
    Widget *find(const char *name) const {
        // Null when no descendant has both this name and this type; callers that dereference the
        // result at once count on the name being there.
        return view->findChild<Widget *>(QString::fromLatin1(name));
    }
    /// Shown: the widget and every parent up to the view are visible.
    bool shown(const char *name) const {
        // A name that is not found also gives false, so a false result does not tell a hidden
        // widget from one that was never made.
        QWidget *widget = find(name);
        return widget && widget->isVisibleTo(view.get());
    }
    void resize(int width) {
        view->resize(width, 820);
        settle();
    }
    void type(const std::string &text) {
        // The focus widget is looked up again for each character, because the first one can open a
        // draft and move the focus. With no focus widget the keys go to the grid.
        for (const char character : text)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                        : view->gridKeys(),
                            character);
        settle();
    }
    /// The More menu's actions, submenus' included, by name.
    QAction *moreItem(QMenu *menu, const char *name) const {
        return menu->findChild<QAction *>(QString::fromLatin1(name));
    }
};

TEST(WindowChromeWidgets, EveryControlCarriesItsIdentifier) {
    // Three sheets, so that the tabs run from sheet-tab-0 to sheet-tab-2.
    ChromeViewWindow window(3);
    for (const char *name : {"all-sheets", "sheet-tabs", "sheet-tab-0", "sheet-tab-2", "add-sheet",
                             "selection-address", "value-inspector", "zoom-level", "undo-edit",
                             "focus-flags", "filter", "more-actions"})
        EXPECT_TRUE(window.shown(name)) << name;
    EXPECT_FALSE(window.shown("viewing-mode-banner"));
    EXPECT_EQ(window.find<QLabel>("selection-address")->text(), QStringLiteral("A1"));
    // The trailing space belongs to the button's text and is compared too.
    EXPECT_EQ(window.find<QToolButton>("zoom-level")->text(), QStringLiteral("100% "));
    EXPECT_EQ(window.find<QToolButton>("zoom-level")->accessibleName(),
              QStringLiteral("Reset Zoom"));

    QMenu *menu = window.view->toolbar()->openMoreMenu();
    // An entry can be a plain action or a submenu, which are found under different types, so
    // either one passes.
    for (const char *name :
         {"enter-viewing-mode", "grid-actions", "edit-row", "view-options", "workbook-settings"})
        EXPECT_TRUE(menu->findChild<QAction *>(QString::fromLatin1(name))
                    || menu->findChild<QMenu *>(QString::fromLatin1(name)))
            << name;
    menu->close();

    QMenu *tabMenu = window.view->sheetTabBar()->openTabMenu(1, QPoint(4, 4));
    ASSERT_TRUE(tabMenu);
    EXPECT_TRUE(tabMenu->findChild<QAction *>(QStringLiteral("flag-sheet")));
    tabMenu->close();
}

TEST(WindowChromeWidgets, ViewingModeShowsTheBannerAndItsEditButtonEntersEditing) {
    ChromeViewWindow window(1, /*editing=*/false);
    EXPECT_TRUE(window.shown("viewing-mode-banner"));
    EXPECT_FALSE(window.shown("undo-edit"));
    EXPECT_FALSE(window.shown("add-sheet"));
    EXPECT_FALSE(window.view->toolbar()->quickFormatControls()->isVisibleTo(window.view.get()));
    // The colour is looked for as text in the style sheet, and contains() minds case, so its
    // spelling there matters.
    EXPECT_TRUE(window.view->toolbar()->styleSheet().contains(QStringLiteral("#ffc747")));
    QMenu *menu = window.view->toolbar()->openMoreMenu();
    EXPECT_TRUE(menu->findChild<QAction *>(QStringLiteral("enter-edit-mode-menu")));
    menu->close();

    // Read just before the click, because building the window may already have raised the count;
    // only an increase from here on is due to the button.
    const std::int64_t request = window.view->viewState().gridFocus().focusRequest();
    window.find<QPushButton>("enter-edit-mode")->click();
    window.settle();
    EXPECT_TRUE(window.state().display().isEditMode().get());
    EXPECT_FALSE(window.shown("viewing-mode-banner"));
    EXPECT_TRUE(window.shown("undo-edit"));
    // The grid is asked to take the keys again.
    EXPECT_GT(window.view->viewState().gridFocus().focusRequest(), request);
    // Asks the view for its focus widget, not the application, so the check does not depend on the
    // window being active.
    EXPECT_EQ(window.view->focusWidget(), window.view->gridKeys());
}

TEST(WindowChromeWidgets, WidthSwitchesTheArrangementAtItsThresholds) {
    // One below the limit: the quick format controls are hidden at 1099 and shown at 1100.
    ChromeViewWindow window(1, true, 1099);
    QWidget *quickFormat = window.view->toolbar()->quickFormatControls();
    EXPECT_FALSE(quickFormat->isVisibleTo(window.view.get()));
    window.resize(1100);
    EXPECT_TRUE(quickFormat->isVisibleTo(window.view.get()));
    EXPECT_TRUE(window.view->statusBar()->summary()->isVisibleTo(window.view.get()));

    // The inspector opens at the side, moves into the sheet below 760 and back.
    window.state().panels().setShowInspector(true);
    window.settle();
    ASSERT_TRUE(window.view->inspector());
    EXPECT_EQ(window.view->inspector()->parentWidget(), window.view->mainRow());
    EXPECT_EQ(window.view->inspector()->width(), 270);
    // 760 still keeps the inspector at the side; one pixel less moves it into the dialog.
    window.resize(760);
    EXPECT_EQ(window.view->compactInspectorSheet(), nullptr);
    window.resize(759);
    QDialog *sheet = window.view->compactInspectorSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    // window() climbs to the top-level widget, so the inspector may sit at any depth inside the
    // dialog.
    EXPECT_EQ(window.view->inspector()->window(), sheet);
    EXPECT_FALSE(window.view->statusBar()->summary()->isVisibleTo(window.view.get()));
    window.resize(900);
    EXPECT_EQ(window.view->compactInspectorSheet(), nullptr);
    EXPECT_EQ(window.view->inspector()->parentWidget(), window.view->mainRow());
    // Leaving the compact arrangement by widening is not a dismissal, so the flag stays set.
    EXPECT_TRUE(window.state().panels().showInspector().get());

    // Dismissed while compact, the inspector is closed and stays closed when widened.
    window.resize(700);
    ASSERT_TRUE(window.view->compactInspectorSheet());
    window.view->compactInspectorSheet()->reject();
    window.settle();
    EXPECT_FALSE(window.state().panels().showInspector().get());
    window.resize(1200);
    EXPECT_EQ(window.view->inspector(), nullptr);
}

TEST(WindowChromeWidgets, ZoomButtonsAndFlagFocusFollowTheState) {
    ChromeViewWindow window;
    // Kept across the clicks below: the same button changes its text and description as the zoom
    // changes.
    auto *level = window.find<QToolButton>("zoom-level");
    QToolButton *zoomIn = nullptr;
    for (QToolButton *button : window.view->statusBar()->findChildren<QToolButton *>())
        if (button->accessibleName() == QStringLiteral("Zoom In"))
            zoomIn = button;
    ASSERT_TRUE(zoomIn);
    zoomIn->click();
    window.settle();
    EXPECT_EQ(level->text(), QStringLiteral("110% "));
    EXPECT_EQ(level->accessibleDescription(), QStringLiteral("110%"));
    level->click();
    window.settle();
    EXPECT_EQ(window.state().viewportState().zoom().get(), 1.0);

    auto *flags = window.find<QToolButton>("focus-flags");
    EXPECT_EQ(flags->accessibleDescription(), QStringLiteral("Off"));
    // Opens a draft first, so that the click on the flag button has an edit to end.
    window.type("5");
    ASSERT_TRUE(window.state().cellDraft().editing().get());
    flags->click();
    window.settle();
    EXPECT_FALSE(window.state().cellDraft().editing().get());
    EXPECT_EQ(flags->accessibleDescription(), QStringLiteral("On"));
}

TEST(WindowChromeWidgets, AddSheetAndTabClicksGoThroughTheState) {
    ChromeViewWindow window(2);
    window.find<QToolButton>("add-sheet")->click();
    window.settle();
    // Stops the test before sheets[2] is read if no sheet was added.
    ASSERT_EQ(window.file.document.workbook().sheets.size(), 3U);
    EXPECT_EQ(window.file.document.workbook().sheets[2].name, "Sheet3");
    ASSERT_TRUE(window.find("sheet-tab-2"));
    QTest::mouseClick(window.find("sheet-tab-2"), Qt::LeftButton);
    window.settle();
    EXPECT_EQ(window.state().sheetSelection().sheetIndex().get(), 2);
}

TEST(WindowChromeWidgets, AFlaggedTabCarriesALabelledNinePointFlag) {
    // Before the fix the flag was painted 10 points wide, with no element to carry its label.
    tavelle::SheetTabBar bar({});
    tavelle::SheetTabBarModel model;
    // The index is the number of tabs so far, so the flagged tab becomes sheet-tab-0, named
    // Sheet1, and the plain one sheet-tab-1, named Sheet2.
    for (const bool flagged : {true, false}) {
        tavelle::SheetTab tab;
        tab.index = std::int64_t(model.tabs.size());
        tab.identifier = "sheet-tab-" + std::to_string(tab.index);
        tab.name = "Sheet" + std::to_string(tab.index + 1);
        tab.dot = flagged;
        tab.flagged = flagged;
        model.tabs.push_back(tab);
    }
    bar.setModel(model);
    bar.resize(600, 44);
    bar.show();
    ChromeViewWindow::settle();
    const auto flagOf = [&](std::int64_t index) {
        return bar.tab(index)->findChild<QLabel *>(QStringLiteral("sheet-tab-flag"));
    };
    ASSERT_TRUE(flagOf(0));
    EXPECT_EQ(flagOf(0)->accessibleName(), QStringLiteral("Flagged"));
    EXPECT_EQ(flagOf(0)->size(), QSize(9, 9));
    EXPECT_FALSE(flagOf(0)->pixmap().isNull());
    // QRect::right() is the last column inside the rectangle. In a tab 100 wide the flag may reach
    // column 86, which leaves columns 87 to 99 free.
    EXPECT_LE(flagOf(0)->geometry().right(), bar.tab(0)->width() - 14);
    EXPECT_FALSE(flagOf(1));
}

TEST(WindowChromeWidgets, TheSelectedTabIsScrolledToTheMiddle) {
    // Forty tabs do not fit in 900 pixels, so the strip has to scroll. Index 30 leaves nine tabs
    // to its right; near an end the scroll range could stop before the tab reaches the middle.
    ChromeViewWindow window(40, true, 900);
    selectSheet(window.state(), 30, window.view->viewState().workbook());
    window.settle();
    QScrollArea *strip = window.view->sheetTabBar()->strip();
    QWidget *tab = window.find("sheet-tab-30");
    ASSERT_TRUE(tab);
    // The tab's position counts from the start of the scrolled content. Taking off the scroll
    // value gives its place in the viewport: a centre at 3000 scrolled by 2600 is seen at 400.
    const int middle = tab->geometry().center().x() - strip->horizontalScrollBar()->value();
    EXPECT_NEAR(middle, strip->viewport()->width() / 2, 2);
}

TEST(WindowChromeWidgets, DarkPreferenceGivesTheWindowItsDarkPalette) {
    ChromeViewWindow window;
    // Set after the window is built, so an open window has to follow the change.
    window.preferences.appearance.set(tavelle::WorkbookAppearance::dark);
    window.settle();
    EXPECT_LT(window.view->palette().color(QPalette::Window).lightness(), 128);
    EXPECT_TRUE(window.view->toolbar()->styleSheet().contains(QStringLiteral("#1b2128")));
    window.preferences.appearance.set(tavelle::WorkbookAppearance::light);
    window.settle();
    EXPECT_GT(window.view->palette().color(QPalette::Window).lightness(), 128);
}

TEST(WindowChromeWidgets, CopyWhileEditingWithoutAFocusedTextFieldCopiesNothing) {
    ChromeViewWindow window;
    window.type("5");
    ASSERT_TRUE(window.state().cellDraft().editing().get());
    // A known text to compare with afterwards: if the command copied anything, this would be
    // replaced.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // The grid has the keys, so no text field takes the copy; the selection is not copied
    // while its cell is edited.
    window.view->gridKeys()->setFocus();
    tavelle::runCommand(tavelle::CommandId::copy, window.view->commandHost());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST(WindowChromeWidgets, TypingIntoADraftRendersNoTile) {
    ChromeViewWindow window;
    // The first character opens the draft before the count is taken, so only typing into an open
    // draft is measured.
    window.type("1");
    ASSERT_TRUE(window.state().cellDraft().editing().get());
    // Wait for the tiles of the first display to be painted.
    QTest::qWait(200);
    window.settle();
    const std::uint64_t before = window.view->tileRenders();
    // Shows that the counter does count; if it stayed at zero, the equality at the end would hold
    // without proving anything.
    EXPECT_GT(before, 0U);
    window.type("2345");
    // Gives a late render time to show up in the count before it is compared.
    QTest::qWait(100);
    window.settle();
    EXPECT_EQ(window.state().cellDraft().draft().get(), "12345");
    EXPECT_EQ(window.view->tileRenders(), before);
}

} // namespace
