/*
 * Tests the panel that lists a workbook's sheets and sends requests to flag, show, colour, move,
 * rename or delete them. ManagerProbe gives the manager inputs the test can change and records its
 * requests as text without carrying them out. DocumentManagerProbe and the WorkbookView test
 * connect it to a real document, where an edit takes effect or is refused with a sentence in the
 * banner. Rows are painted rather than made of widgets, so the tests ask controlRect for a part's
 * place and click the list's viewport there. Dialogs, menus and refreshes use the event queue, so
 * events are processed between an action and its check.
 */
#include "Tavelle/app/SheetManager.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "Tavelle/app/Alerts.h"
#include "Tavelle/app/WorkbookView.h"
#include "Tavelle/app/tests/support/PanelGolden.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/tests/support/SheetEditText.h"
#include "ZedarIdev/cells/CellValue.h"

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using excelengine::ExcelDocument;
using excelengine::SheetEdit;
using tavelle::SheetManager;
using tavelle::SheetManagerInputs;
using zedaridev::Sheet;
using zedaridev::SheetState;
using zedaridev::Workbook;

/// Sheets S0 … S(count-1); S2 hidden, S3 very hidden, S1 coloured orange with a value in B2:D9.
Workbook managedWorkbook(int count) {
    std::vector<Sheet> sheets;
    for (int index = 0; index < count; ++index)
        sheets.emplace_back("S" + std::to_string(index));
    // Indexes 1 to 3 must exist before they are changed; a smaller workbook would keep its sheets
    // visible, plain and empty.
    if (count > 3) {
        sheets[2].state = SheetState::hidden;
        sheets[3].state = SheetState::veryHidden;
        sheets[1].setTabColor(zedaridev::Color::rgb("FFED7D31"));
        // The cells B2 and D9 are the two corners of the used range.
        sheets[1].setValue(zedaridev::CellValue(1), 2, 2);
        sheets[1].setValue(zedaridev::CellValue(2), 9, 4);
    }
    return Workbook(std::move(sheets));
}

/// A manager over inputs the test changes, recording every request of the window in order.
struct ManagerProbe {
    SheetManagerInputs inputs;
    // Shared by the callbacks below, so a test can check the order between different kinds of
    // request as well as their content.
    std::vector<std::string> calls;
    std::unique_ptr<SheetManager> manager;

    explicit ManagerProbe(int count = 5, bool canEdit = true) {
        inputs.workbook = managedWorkbook(count);
        inputs.canEdit = canEdit;
        tavelle::SheetManagerWindow window{
            [this](std::optional<std::string> error) {
                // Written down before the next statement moves the message away. Clearing the
                // error is recorded as "error none".
                calls.push_back("error " + error.value_or("none"));
                // Stored back into the inputs, so the banner follows the message on the next
                // refresh.
                inputs.error = std::move(error);
            },
            [this](const std::string &name) { calls.push_back("flag " + name); },
            [this](std::int64_t index) { calls.push_back("select " + std::to_string(index)); },
            [this](const SheetEdit &edit) {
                // The edit is only turned into text. The workbook in `inputs` stays as it was, so
                // a second request in the same test starts again from the original order.
                calls.push_back(tavelle::tavelletest::sheetEditText(edit));
            },
            [this] { calls.push_back("done"); },
        };
        // The manager gets a fresh copy of the inputs at each call, so a test that changes
        // `inputs` itself calls refresh to make the change show.
        manager = std::make_unique<SheetManager>([this] { return inputs; }, std::move(window));
        manager->resize(420, 620);
        manager->show();
        // The rows need a layout before controlRect can say where their parts are.
        QApplication::processEvents();
    }

    template <typename T>
    T *find(const char *name) const {
        return manager->findChild<T *>(QString::fromLatin1(name));
    }
    /// Clicks a painted row part, such as "sheet-item-3".
    void click(const QString &identifier) {
        // An empty rectangle means the part is not painted, for example a drag handle in viewing
        // mode; clicking its centre would then hit something unrelated.
        const QRect rect = manager->controlRect(identifier);
        ASSERT_FALSE(rect.isEmpty()) << identifier.toStdString();
        QTest::mouseClick(manager->list()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    /// Triggers the item `name` of `menu` and lets its queued work run.
    void trigger(QMenu *menu, const char *name) {
        ASSERT_NE(menu, nullptr);
        auto *action = menu->findChild<QAction *>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
        // A triggered item may leave its work to the event queue, so the calls are complete only
        // after this.
        QApplication::processEvents();
    }
    QMenu *menuOf(const char *button) const { return find<QToolButton>(button)->menu(); }
    std::vector<std::int64_t> listedSheets() const {
        std::vector<std::int64_t> sheets;
        const auto *model = manager->list()->model();
        // The user role carries the sheet's index in the workbook, which differs from the row
        // number as soon as a search hides rows.
        for (int row = 0; row < model->rowCount(); ++row)
            sheets.push_back(model->index(row, 0).data(Qt::UserRole).toLongLong());
        return sheets;
    }
    // Plays a whole drag of `text` onto the row of `targetSheet` and returns whether the drop was
    // accepted. The text is the name of the dragged sheet, as dragData supplies it.
    bool drop(const QString &text, std::int64_t targetSheet) {
        QMimeData data;
        data.setText(text);
        const QRect target = manager->controlRect(QStringLiteral("sheet-item-%1").arg(targetSheet));
        // A drop goes to the widget that took the drag's entry, as in a real drag.
        QDragEnterEvent enter(target.center(), Qt::MoveAction | Qt::CopyAction, &data,
                              Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(manager->list()->viewport(), &enter);
        QDropEvent event(QPointF(target.center()), Qt::MoveAction | Qt::CopyAction, &data,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(manager->list()->viewport(), &event);
        return event.isAccepted();
    }
};

TEST(SheetManagerWidget, SearchListsWorkbookIndexes) {
    ManagerProbe probe(8);
    EXPECT_EQ(probe.listedSheets(), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    auto *search = probe.find<QLineEdit>("sheet-search");
    // The search ignores case: "s7" finds S7.
    QTest::keyClicks(search, "s7");
    EXPECT_EQ(probe.listedSheets(), (std::vector<std::int64_t>{7}));
    // S7 is now in the first row but is still addressed by its workbook index 7.
    EXPECT_FALSE(probe.manager->controlRect(QStringLiteral("sheet-item-7")).isEmpty());
    EXPECT_TRUE(probe.manager->controlRect(QStringLiteral("sheet-item-0")).isEmpty());
    // Under a search rows cannot be dragged, and a drop does nothing.
    EXPECT_TRUE(probe.manager->controlRect(QStringLiteral("sheet-drag-7")).isEmpty());
    // S1 is a real sheet and not the target, so the drop is refused because of the search alone.
    EXPECT_FALSE(probe.drop(QStringLiteral("S1"), 7));
    search->setText(QStringLiteral("nothing"));
    EXPECT_TRUE(probe.listedSheets().empty());
    // Searching and refused drops send nothing to the window.
    EXPECT_TRUE(probe.calls.empty());
}

/// The window refreshes the manager after every change it hears of.
TEST(SheetManagerWidget, RefreshKeepsTheListScrolled) {
    ManagerProbe probe(60);
    auto *bar = probe.manager->list()->verticalScrollBar();
    // Makes sure 60 sheets overflow the list far enough; otherwise setValue(600) would be cut to
    // the maximum and the last check would fail for the wrong reason.
    ASSERT_GT(bar->maximum(), 600);
    bar->setValue(600);
    auto *list = probe.manager->list();
    // Takes the sheet in the middle of the view, whichever it is, so its flag is certain to be
    // visible and clickable.
    const auto shown = list->indexAt(list->viewport()->rect().center()).data(Qt::UserRole);
    ASSERT_TRUE(shown.isValid());
    probe.click(QStringLiteral("sheet-flag-%1").arg(shown.toLongLong()));
    EXPECT_EQ(probe.calls,
              (std::vector<std::string>{"flag S" + std::to_string(shown.toLongLong())}));
    // Runs pending work first, so a refresh that reset the list would show as a changed scroll
    // position.
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 600);
}

TEST(SheetManagerWidget, PaintedControlsShowTheirLabels) {
    ManagerProbe probe;
    // Flags are held by sheet name, not by index.
    probe.inputs.flagged = {"S1"};
    probe.manager->refresh();
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("sheet-flag-0"), QStringLiteral("Flag Sheet")},
        {QStringLiteral("sheet-flag-1"), QStringLiteral("Unflag Sheet")},
        {QStringLiteral("sheet-drag-2"), QStringLiteral("Drag to Reorder")},
        {QStringLiteral("sheet-actions-3"), QStringLiteral("Sheet Actions")},
    };
    auto *viewport = probe.manager->list()->viewport();
    for (const auto &[identifier, label] : cases) {
        const QPoint at = probe.manager->controlRect(identifier).center();
        // Painted parts have no tooltip of their own, so the test sends the viewport the help
        // event and the label depends on the position in it.
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &help);
        EXPECT_EQ(QToolTip::text(), label) << identifier.toStdString();
    }
}

TEST(SheetManagerWidget, ViewingModeKeepsFlagsAndTaps) {
    ManagerProbe probe(5, false);
    EXPECT_TRUE(probe.find<QWidget>("viewing-mode")->isVisible());
    // These controls exist in viewing mode as well and are only hidden.
    for (const char *control : {"select-button", "add-sheet-menu", "sheet-options-menu"})
        EXPECT_FALSE(probe.find<QWidget>(control)->isVisible()) << control;
    // The parts that would change the workbook are not painted at all, so their rectangles are
    // empty.
    EXPECT_TRUE(probe.manager->controlRect(QStringLiteral("sheet-drag-0")).isEmpty());
    EXPECT_TRUE(probe.manager->controlRect(QStringLiteral("sheet-actions-0")).isEmpty());
    // Flagging and showing a sheet stay possible without editing, since neither changes the
    // workbook's content.
    probe.click(QStringLiteral("sheet-flag-1"));
    probe.click(QStringLiteral("sheet-item-1"));
    // A hidden sheet's row does nothing outside selection mode.
    probe.click(QStringLiteral("sheet-item-2"));
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"flag S1", "select 1"}));
    // S4 and row 0 would make a valid move, so the refusal comes from the viewing mode.
    EXPECT_FALSE(probe.drop(QStringLiteral("S4"), 0));
}

TEST(SheetManagerWidget, SelectionModeCountsAndGatesActions) {
    ManagerProbe probe;
    auto *select = probe.find<QPushButton>("select-button");
    EXPECT_EQ(select->text(), QStringLiteral("Select"));
    // The same button starts and ends selection mode, and its text says which of the two comes
    // next.
    QTest::mouseClick(select, Qt::LeftButton);
    EXPECT_EQ(select->text(), QStringLiteral("Done Selecting"));
    EXPECT_TRUE(probe.find<QWidget>("selection-bar")->isVisible());
    auto *actions = probe.find<QToolButton>("selection-actions");
    // Disabled while nothing is selected, since its actions would have no sheet to work on.
    EXPECT_FALSE(actions->isEnabled());
    EXPECT_EQ(probe.find<QLabel>("selection-count")->text(), QStringLiteral("0 selected"));

    // In selection mode a hidden sheet's row selects it.
    probe.click(QStringLiteral("sheet-item-2"));
    EXPECT_TRUE(actions->isEnabled());
    // Renaming and duplicating work on one sheet, so they are in the menu now and are left out
    // once a second sheet is selected.
    EXPECT_TRUE(actions->menu()->findChild<QAction *>(QStringLiteral("rename-sheet")));
    EXPECT_TRUE(actions->menu()->findChild<QAction *>(QStringLiteral("duplicate-sheet")));
    probe.click(QStringLiteral("sheet-item-4"));
    EXPECT_EQ(probe.find<QLabel>("selection-count")->text(), QStringLiteral("2 selected"));
    EXPECT_FALSE(actions->menu()->findChild<QAction *>(QStringLiteral("rename-sheet")));
    EXPECT_FALSE(actions->menu()->findChild<QAction *>(QStringLiteral("duplicate-sheet")));
    // Sent for the selected sheets 2 and 4 together, as one edit with ascending indexes.
    probe.trigger(actions->menu(), "sheet-color-red");

    // Select All under a search selects the listed sheets only.
    QTest::keyClicks(probe.find<QLineEdit>("sheet-search"), "S1");
    // The new selection replaces the old one: S1 alone gives a count of 1, where adding it to the
    // two selected before would give 3.
    probe.trigger(probe.menuOf("sheet-options-menu"), "select-all");
    EXPECT_EQ(probe.find<QLabel>("selection-count")->text(), QStringLiteral("1 selected"));
    // Leaving editing mode empties the Actions menu but keeps the bar.
    probe.inputs.canEdit = false;
    // The manager learns of the lost editing right only when it reads its inputs again.
    probe.manager->refresh();
    EXPECT_TRUE(probe.find<QWidget>("selection-bar")->isVisible());
    EXPECT_TRUE(actions->menu()->actions().isEmpty());
    // Selecting, counting and searching are the manager's own affair; the colour is the one action
    // that reached the window.
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"error none", "color 2,4 DC4C4C"}));
}

TEST(SheetManagerWidget, MenuItemsSendTheirEdits) {
    struct Case {
        const char *menu;
        const char *item;
        std::string edit;
    };
    // Indexes refer to the five-sheet workbook. Adding at the end uses 5, the number of sheets. A
    // reorder lists the old indexes in their new order, so moving S3 to the beginning gives
    // 3,0,1,2,4. Showing all sheets names the visible ones too.
    const std::vector<Case> cases = {
        {"add-sheet-menu", "add-at-beginning", "add Sheet at 0"},
        {"add-sheet-menu", "add-at-end", "add Sheet at 5"},
        {"sheet-options-menu", "show-all-sheets", "show 0,1,2,3,4"},
        {"sheet-options-menu", "sort-ascending", "reorder 0,1,2,3,4"},
        {"sheet-options-menu", "sort-descending", "reorder 4,3,2,1,0"},
        {"sheet-actions-3", "duplicate-sheet", "duplicate 3 as S3 Copy"},
        {"sheet-actions-3", "sheet-color-no-color", "color 3 none"},
        {"sheet-actions-3", "sheet-color-purple", "color 3 9163CB"},
        {"sheet-actions-3", "show-sheets", "show 3"},
        {"sheet-actions-3", "hide-sheets", "hide 3"},
        {"sheet-actions-3", "move-to-beginning", "reorder 3,0,1,2,4"},
        {"sheet-actions-3", "move-to-end", "reorder 0,1,2,4,3"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.item);
        // A new manager for each item, so the recorded calls belong to that item alone.
        ManagerProbe probe;
        // Gives the edit an old message to clear, which is what the banner check at the end relies
        // on.
        probe.inputs.error = "an earlier message";
        QMenu *menu = nullptr;
        if (std::string(row.menu) == "sheet-actions-3") {
            // A row has no menu until its actions part is clicked; the menu is then read from
            // rowActionsMenu, while the toolbar buttons own theirs.
            probe.click(QStringLiteral("sheet-actions-3"));
            menu = probe.manager->rowActionsMenu();
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(menu->objectName(), QStringLiteral("sheet-actions-3"));
        } else {
            menu = probe.menuOf(row.menu);
        }
        probe.trigger(menu, row.item);
        // The old message is cleared before the edit is sent. The other way round, a refusal
        // caused by this edit would be wiped at once.
        EXPECT_EQ(probe.calls, (std::vector<std::string>{"error none", row.edit}));
        EXPECT_FALSE(probe.find<QWidget>("error-banner")->isVisible());
    }
}

TEST(SheetManagerWidget, HandleDragsTheNameOntoAnotherRow) {
    ManagerProbe probe;
    EXPECT_FALSE(probe.manager->controlRect(QStringLiteral("sheet-drag-4")).isEmpty());
    // The drag carries the sheet's plain name, so any text dragged in from elsewhere could look
    // the same and has to match a sheet exactly.
    const auto data = probe.manager->dragData(4);
    EXPECT_EQ(data->text(), QStringLiteral("S4"));
    // S4 takes the place of the row it is dropped on and pushes S1 down: 0,4,1,2,3.
    EXPECT_TRUE(probe.drop(data->text(), 1));
    // Text from another program that names no sheet, and a sheet's own row, do nothing.
    EXPECT_FALSE(probe.drop(QStringLiteral("s4"), 1));
    EXPECT_FALSE(probe.drop(QStringLiteral("S1"), 1));
    // The list's own move of rows.
    EXPECT_TRUE(probe.manager->list()->model()->moveRows({}, 1, 1, {}, 4));
    // moveRows gives its target as the row to insert before, counted while the moved row is still
    // there. Row 1 moved before row 4 therefore gives 0,2,3,1,4. Both reorders start from the
    // original order, because the probe does not apply edits.
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"error none", "reorder 0,4,1,2,3",
                                                     "error none", "reorder 0,2,3,1,4"}));
}

/// A manager over a real document and editor state in editing mode.
struct DocumentManagerProbe {
    // Declared before the binding and the manager, so it outlives both. Edits made through the
    // binding are read back from here by names().
    tavelle::WorkbookFile file{ExcelDocument::initFromWorkbook(managedWorkbook(5)), std::nullopt,
                               false};
    tavelle::WorkbookBinding binding = tavelle::WorkbookBinding::to(file);
    tavelle::EditorState state;
    std::unique_ptr<SheetManager> manager;

    DocumentManagerProbe() {
        // Editing is turned on before the manager is built, so its row actions are there from the
        // start.
        state.display().setIsEditMode(true);
        state.panels().setShowSheets(true);
        manager = tavelle::windowSheetManager(state, binding);
        manager->resize(420, 620);
        manager->show();
        QApplication::processEvents();
    }
    std::vector<std::string> names() const { return file.document.workbook().sheets.names(); }
    // Opens the actions menu of a row and triggers one of its items. The events processed at the
    // end let a dialog asked for by the item appear before the caller looks for it.
    void runRowAction(std::int64_t sheet, const char *item) {
        const QRect rect = manager->controlRect(QStringLiteral("sheet-actions-%1").arg(sheet));
        QTest::mouseClick(manager->list()->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_NE(manager->rowActionsMenu(), nullptr);
        auto *action = manager->rowActionsMenu()->findChild<QAction *>(QString::fromLatin1(item));
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
        QApplication::processEvents();
    }
};

TEST(SheetManagerWidget, RenameAlertClosesOnRefusalAndShowsTheBanner) {
    DocumentManagerProbe probe;
    probe.runRowAction(1, "rename-sheet");
    auto *alert = probe.manager->findChild<QDialog *>(QStringLiteral("rename-alert"));
    ASSERT_NE(alert, nullptr);
    auto *field = alert->findChild<QLineEdit *>(QStringLiteral("rename-field"));
    EXPECT_EQ(field->text(), QStringLiteral("S1"));
    field->selectAll();
    // A slash is not allowed in an Excel sheet name, so this rename is refused.
    QTest::keyClicks(field, "a/b");
    alert->findChild<QPushButton *>(QStringLiteral("rename-confirm"))->click();
    QApplication::processEvents();
    // The alert is finished even though the rename failed; the reason is left to the banner.
    EXPECT_FALSE(probe.manager->state().renameIndex);
    EXPECT_EQ(probe.names()[1], "S1");
    auto *banner = probe.manager->findChild<QWidget *>(QStringLiteral("error-banner"));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->findChild<QLabel *>()->text().toStdString(),
              std::string(excelengine::sheetNameSentence));
    banner->findChild<QPushButton *>(QStringLiteral("dismiss-error"))->click();
    // Dismissing clears the error in the editor's history, not just the banner's visibility.
    EXPECT_FALSE(probe.state.history().error().get());
    EXPECT_FALSE(banner->isVisible());

    // The next rename starts again from the current name and succeeds.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    probe.runRowAction(1, "rename-sheet");
    alert = probe.manager->findChild<QDialog *>(QStringLiteral("rename-alert"));
    ASSERT_NE(alert, nullptr);
    field = alert->findChild<QLineEdit *>(QStringLiteral("rename-field"));
    EXPECT_EQ(field->text(), QStringLiteral("S1"));
    // Typed without selecting first: the alert opens with the name selected, otherwise the result
    // would be "S1Plan".
    QTest::keyClicks(field, "Plan");
    alert->findChild<QPushButton *>(QStringLiteral("rename-confirm"))->click();
    QApplication::processEvents();
    EXPECT_EQ(probe.names()[1], "Plan");
    // The successful rename leaves no message behind from the refused one.
    EXPECT_FALSE(banner->isVisible());
}

TEST(SheetManagerWidget, DeleteConfirmationSendsOnceAndEmptiesTheSelection) {
    DocumentManagerProbe probe;
    probe.runRowAction(4, "delete-sheets");
    auto *confirmation = probe.manager->findChild<QDialog *>(QStringLiteral("delete-confirmation"));
    ASSERT_NE(confirmation, nullptr);
    // Holds the sheets in question while the dialog is open; either answer empties it.
    EXPECT_EQ(probe.manager->state().deleting, (std::set<std::int64_t>{4}));
    confirmation->findChild<QPushButton *>(QStringLiteral("delete-cancel"))->click();
    QApplication::processEvents();
    EXPECT_TRUE(probe.manager->state().deleting.empty());
    // Cancelling leaves the document untouched.
    EXPECT_EQ(probe.names().size(), 5u);

    // Removes the cancelled dialog for good, so the lookup below finds the second one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    probe.runRowAction(4, "delete-sheets");
    confirmation = probe.manager->findChild<QDialog *>(QStringLiteral("delete-confirmation"));
    ASSERT_NE(confirmation, nullptr);
    confirmation->findChild<QPushButton *>(QStringLiteral("delete-confirm"))->click();
    QApplication::processEvents();
    EXPECT_TRUE(probe.manager->state().deleting.empty());
    EXPECT_EQ(probe.names(), (std::vector<std::string>{"S0", "S1", "S2", "S3"}));
    // The list follows the document without an explicit refresh by the test.
    EXPECT_EQ(probe.manager->list()->model()->rowCount(), 4);
    // The cancelled attempt added no undo entry and the confirmed one added exactly one.
    EXPECT_EQ(probe.state.history().undoStack().get().size(), 1u);
}

TEST(SheetManagerWidget, WindowTapShowsTheSheetAndDoneCloses) {
    DocumentManagerProbe probe;
    const QRect row = probe.manager->controlRect(QStringLiteral("sheet-item-4"));
    QTest::mouseClick(probe.manager->list()->viewport(), Qt::LeftButton, {}, row.center());
    // S4 is a visible sheet, so outside selection mode a tap makes it the current sheet and also
    // turns the manager's switch off.
    EXPECT_EQ(probe.state.sheetSelection().sheetIndex().get(), 4);
    EXPECT_FALSE(probe.state.panels().showSheets().get());

    // The tap has already turned the switch off, so it is set again to give Done something to do.
    probe.state.panels().setShowSheets(true);
    probe.manager->findChild<QPushButton *>(QStringLiteral("done"))->click();
    EXPECT_FALSE(probe.state.panels().showSheets().get());
    EXPECT_FALSE(probe.manager->isVisible());
}

TEST(SheetManagerWidget, WindowShowsTheManagerWithRefusalsInItsBanner) {
    // Keeps the settings in a temporary file, away from the user's own. Declared before the
    // preferences, so the directory is removed after they are gone.
    QTemporaryDir directory;
    tavelle::Preferences preferences{std::make_unique<QSettings>(
        directory.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat)};
    tavelle::WorkbookFile file{ExcelDocument::initFromWorkbook(managedWorkbook(5)), std::nullopt,
                               false};
    std::vector<std::string> alerts;
    // Catches alert sentences in the local list, so the test can show that a refusal did not also
    // open an alert.
    tavelle::setAlertRecorder(
        [&alerts](const std::string &sentence) { alerts.push_back(sentence); });
    tavelle::WorkbookView view(tavelle::WorkbookBinding::to(file), true, std::nullopt, preferences);
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();

    auto *open = view.findChild<QToolButton *>(QStringLiteral("all-sheets"));
    ASSERT_NE(open, nullptr);
    open->click();
    QApplication::processEvents();
    // The manager is created by the view after the click, which is why it is looked up only once
    // the events have run.
    auto *manager = view.findChild<SheetManager *>(QStringLiteral("sheet-manager"));
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(manager->list()->model()->rowCount(), 5);

    // Hiding every visible sheet is refused: the sentence is in the banner, not in an alert.
    manager->findChild<QPushButton *>(QStringLiteral("select-button"))->click();
    // S2 is hidden and S3 very hidden, so these three are the remaining visible sheets and hiding
    // them would leave none.
    for (const int sheet : {0, 1, 4}) {
        const QRect row = manager->controlRect(QStringLiteral("sheet-item-%1").arg(sheet));
        QTest::mouseClick(manager->list()->viewport(), Qt::LeftButton, {}, row.center());
    }
    auto *actions = manager->findChild<QToolButton *>(QStringLiteral("selection-actions"));
    actions->menu()->findChild<QAction *>(QStringLiteral("hide-sheets"))->trigger();
    // Two rounds, so that work posted while the first one runs also gets its turn before the
    // banner is read.
    QApplication::processEvents();
    QApplication::processEvents();
    auto *banner = manager->findChild<QWidget *>(QStringLiteral("error-banner"));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->findChild<QLabel *>()->text(),
              QStringLiteral("Keep at least one visible sheet."));
    EXPECT_TRUE(alerts.empty());

    // An edit made elsewhere shows on the next update; Done closes the manager.
    applySheetEdit(view.state(), tavelle::WorkbookBinding::to(file), SheetEdit::add("New", 5));
    // The edit did not come from the manager, so its sixth row appears only after the view has
    // passed the update on.
    QApplication::processEvents();
    EXPECT_EQ(manager->list()->model()->rowCount(), 6);
    manager->findChild<QPushButton *>(QStringLiteral("done"))->click();
    QApplication::processEvents();
    // Done leaves the manager to a deferred deletion; this carries it out, so the lookup below can
    // expect null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view.state().panels().showSheets().get());
    EXPECT_EQ(view.findChild<SheetManager *>(QStringLiteral("sheet-manager")), nullptr);
    // Removes the recorder before the list it refers to goes out of scope.
    tavelle::setAlertRecorder(nullptr);
}

TEST(SheetManagerGolden, NormalSelectionViewingAndBanner) {
    ManagerProbe normal;
    // Sheet 1 is the active one and also has the tab colour, while S0 has the flag, so one picture
    // shows these marks next to the hidden sheets.
    normal.inputs.activeIndex = 1;
    normal.inputs.flagged = {"S0"};
    normal.manager->refresh();
    tavelle::paneltest::showForGolden(*normal.manager, 380, 520);
    tavelle::paneltest::expectPanelGolden(*normal.manager, "sheet-manager");

    ManagerProbe selecting;
    // Selection mode is entered by a click, as it is the manager's own state and not one of its
    // inputs.
    QTest::mouseClick(selecting.find<QPushButton>("select-button"), Qt::LeftButton);
    selecting.click(QStringLiteral("sheet-item-1"));
    tavelle::paneltest::showForGolden(*selecting.manager, 380, 520);
    tavelle::paneltest::expectPanelGolden(*selecting.manager, "sheet-manager-selecting");

    ManagerProbe viewing(5, false);
    tavelle::paneltest::showForGolden(*viewing.manager, 380, 520);
    tavelle::paneltest::expectPanelGolden(*viewing.manager, "sheet-manager-viewing");

    ManagerProbe banner;
    // Set directly in the inputs, so the banner can be pictured without provoking a refusal;
    // refresh makes it show.
    banner.inputs.error = "Keep at least one visible sheet.";
    banner.manager->refresh();
    tavelle::paneltest::showForGolden(*banner.manager, 380, 520);
    tavelle::paneltest::expectPanelGolden(*banner.manager, "sheet-manager-banner");
}

} // namespace
