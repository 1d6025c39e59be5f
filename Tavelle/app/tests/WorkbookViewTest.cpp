#include "Tavelle/app/WorkbookView.h"

#include "ExcelRendering/tests/support/GoldenImage.h"
#include "Tavelle/app/Alerts.h"
#include "Tavelle/app/CellTextInput.h"
#include "Tavelle/app/GridAccessibleTableHost.h"
#include "Tavelle/app/GridScrollerView.h"
#include "Tavelle/app/SheetTabBar.h"
#include "Tavelle/app/WindowStatusBar.h"
#include "Tavelle/app/WindowToolbar.h"
#include "Tavelle/grid/GridTilesPool.h"
#include "Tavelle/panels/WindowPanels.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/WindowNavigation.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tavelle::CommandId;
using tavelle::Preferences;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using tavelle::WorkbookView;
using zedaridev::CellRef;

WorkbookFile newDocument() {
    return WorkbookFile{excelengine::ExcelDocument::initFromWorkbook(
                            zedaridev::Workbook({zedaridev::Sheet("Sheet1")})),
                        std::nullopt, false};
}

/// Two rows of numbers, read as the window reads a file.
WorkbookFile smallCSVFile() {
    return WorkbookFile::read(zedaridev::ByteBuffer::copyOf(std::string_view("1,2\n3,4\n")),
                              "small.csv", tavelle::WorkbookContentType::csv);
}

/// A shown 1280 × 820 window over its own file and preferences; alerts are recorded.
struct ViewWindow {
    QTemporaryDir directory;
    Preferences preferences{std::make_unique<QSettings>(
        directory.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat)};
    WorkbookFile file;
    std::vector<std::string> alerts;
    std::unique_ptr<WorkbookView> view;

    explicit ViewWindow(WorkbookFile initial, bool prefersEditing = false)
        : file(std::move(initial)) {
        tavelle::setAlertRecorder(
            [this](const std::string &sentence) { alerts.push_back(sentence); });
        preferences.opensForEditing.set(prefersEditing);
        view = std::make_unique<WorkbookView>(WorkbookBinding::to(file), !file.wasReadFromFile,
                                              std::nullopt, preferences);
        view->resize(1280, 820);
        view->show();
        view->activateWindow();
        (void)QTest::qWaitForWindowExposed(view.get());
        settle();
    }
    ~ViewWindow() {
        view.reset();
        tavelle::setAlertRecorder({});
    }

    tavelle::EditorState &state() { return view->state(); }
    QWidget *gridViewport() const { return view->gridView().viewport(); }
    /// Runs the posted updates and alerts, and installs the tiles rendered meanwhile: on a busy
    /// machine a render can outlast a few turns of the event loop.
    static void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::processEvents();
            tavelle::GridTilesPool::shared()->waitForSubmitted();
            QApplication::processEvents();
        }
    }
    /// Keys go where the keyboard focus is, as a user's would.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : view->grid();
        QTest::keyClick(target, key, modifiers);
        settle();
    }
    void type(const std::string &text) {
        for (const char character : text) {
            QWidget *target =
                QApplication::focusWidget() ? QApplication::focusWidget() : view->grid();
            QTest::keyClick(target, character);
        }
        settle();
    }
    /// Clicks what lies at a point of the grid's viewport, as a user's click would.
    void clickAt(QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *target = gridViewport()->childAt(point);
        if (!target)
            target = gridViewport();
        QTest::mouseClick(target, Qt::LeftButton, modifiers,
                          target->mapFrom(gridViewport(), point));
        settle();
    }
    void click(CellRef cell, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        clickAt(view->cellArea(cell).center(), modifiers);
    }
    std::string text(CellRef cell) const {
        const auto &sheet = file.document.workbook().sheets[0];
        const auto value = sheet.value(cell.row, cell.column);
        return value ? value->editText() : std::string();
    }
    QImage grab() const { return gridViewport()->grab().toImage(); }
    /// The names on the sheet tabs, in order.
    std::vector<std::string> tabNames() const {
        std::vector<std::string> names;
        for (const auto &tab : view->sheetTabBar()->model().tabs)
            names.push_back(tab.name);
        return names;
    }
    /// The status bar's Count and Sum.
    std::string summary() const { return view->statusBar()->summary()->text().toStdString(); }
    /// Enters editing mode with the banner's Edit, or leaves it with the More menu's first item.
    void switchMode() {
        if (state().display().isEditMode().get()) {
            QMenu *menu = view->toolbar()->openMoreMenu();
            menu->findChild<QAction *>(QStringLiteral("enter-viewing-mode"))->trigger();
            menu->close();
        } else {
            view->toolbar()->findChild<QPushButton *>(QStringLiteral("enter-edit-mode"))->click();
        }
        settle();
    }
};

TEST(WorkbookView, NewDocumentShowsOneSheetInEditingMode) {
    ViewWindow window(newDocument());
    EXPECT_EQ(window.tabNames(), std::vector<std::string>{"Sheet1"});
    EXPECT_TRUE(window.state().display().isEditMode().get());
    EXPECT_FALSE(window.view->toolbar()->model().banner);
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(1, 1));
    EXPECT_EQ(window.summary(), "Count: 0    Sum: 0");
}

TEST(WorkbookView, AFileReadStartsInViewingModeUnlessThePreferenceIsOn) {
    for (const bool prefersEditing : {false, true}) {
        ViewWindow window(smallCSVFile(), prefersEditing);
        EXPECT_EQ(window.tabNames(), std::vector<std::string>{"small"});
        EXPECT_EQ(window.state().display().isEditMode().get(), prefersEditing);
        EXPECT_EQ(window.view->toolbar()->model().banner, !prefersEditing);
        // Typing edits only in editing mode.
        window.type("9");
        EXPECT_EQ(window.state().cellDraft().editing().get(), prefersEditing);
        EXPECT_EQ(window.view->cellEditor() != nullptr, prefersEditing);
    }
}

TEST(WorkbookView, TypingANumberAndReturnStoresIt) {
    ViewWindow window(newDocument());
    window.type("12");
    tavelle::CellTextEditor *editor = window.view->cellEditor();
    ASSERT_TRUE(editor && editor->isVisible());
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("12"));
    EXPECT_EQ(window.state().cellDraft().draft().get(), "12");
    // A save meanwhile writes the draft.
    ASSERT_TRUE(window.file.pendingEdit);
    EXPECT_EQ(window.file.pendingEdit->input, "12");

    window.key(Qt::Key_Return);
    EXPECT_FALSE(window.state().cellDraft().editing().get());
    EXPECT_EQ(window.view->cellEditor(), nullptr);
    EXPECT_EQ(window.text(CellRef(1, 1)), "12");
    EXPECT_FALSE(window.file.pendingEdit);
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(2, 1));

    window.key(Qt::Key_Up);
    EXPECT_EQ(window.summary(), "Count: 1    Sum: 12");

    // Escape drops the draft and its pending edit; F2 edits the cell's own text.
    window.type("7");
    window.key(Qt::Key_Escape);
    EXPECT_FALSE(window.state().cellDraft().editing().get());
    EXPECT_FALSE(window.file.pendingEdit);
    EXPECT_EQ(window.text(CellRef(1, 1)), "12");
    window.key(Qt::Key_F2);
    editor = window.view->cellEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("12"));
    // The edit opens with the whole text selected.
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("12"));
    window.key(Qt::Key_End);
    window.type("5");
    window.key(Qt::Key_Tab);
    EXPECT_EQ(window.text(CellRef(1, 1)), "125");
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(1, 2));
    window.type("5.5");
    window.key(Qt::Key_Return);
    window.click(CellRef(1, 1));
    window.click(CellRef(1, 2), Qt::ShiftModifier);
    EXPECT_EQ(window.summary(), "Count: 2    Sum: 130.5");
}

TEST(WorkbookView, KeysAndClicksMoveTheSelection) {
    ViewWindow window(smallCSVFile());
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        CellRef anchor;
        CellRef focus;
    } steps[] = {
        {Qt::Key_Right, Qt::NoModifier, {1, 2}, {1, 2}},
        {Qt::Key_Down, Qt::NoModifier, {2, 2}, {2, 2}},
        {Qt::Key_Left, Qt::ShiftModifier, {2, 2}, {2, 1}},
        {Qt::Key_Up, Qt::ControlModifier, {1, 1}, {1, 1}},
        // From a value to the end of its run, then to the next value or the sheet's edge.
        {Qt::Key_Right, Qt::ControlModifier, {1, 2}, {1, 2}},
        {Qt::Key_Right, Qt::ControlModifier, {1, CellRef::columnLimit}, {1, CellRef::columnLimit}},
        {Qt::Key_Home, Qt::ControlModifier, {1, 1}, {1, 1}},
        {Qt::Key_Tab, Qt::NoModifier, {1, 2}, {1, 2}},
        {Qt::Key_Down, Qt::NoModifier, {2, 2}, {2, 2}},
        {Qt::Key_PageDown, Qt::NoModifier, {2, 2}, {2, 2}},
    };
    for (const auto &step : steps) {
        if (step.key == Qt::Key_PageDown) {
            // A page is the rows of the viewport's height below the column headers.
            const double row = window.view->viewState().geometry().cellRect(CellRef(2, 2)).height
                               * window.state().viewportState().pointScale().get();
            const auto rows = static_cast<std::int64_t>(
                (window.state().viewportState().viewport().height
                 - std::round(32 * window.state().viewportState().pointScale().get()))
                / row);
            EXPECT_GT(rows, 10);
            window.key(step.key, step.modifiers);
            EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(2 + rows, 2));
            continue;
        }
        window.key(step.key, step.modifiers);
        EXPECT_EQ(window.state().sheetSelection().anchor().get(), step.anchor) << step.key;
        EXPECT_EQ(window.state().sheetSelection().focus().get(), step.focus) << step.key;
    }

    window.key(Qt::Key_Home, Qt::ControlModifier);
    window.click(CellRef(3, 3));
    EXPECT_EQ(window.state().sheetSelection().selection(), zedaridev::CellRange(3, 3, 3, 3));
    window.click(CellRef(1, 1), Qt::ShiftModifier);
    EXPECT_EQ(window.state().sheetSelection().selection(), zedaridev::CellRange(1, 1, 3, 3));
    // A CSV file's fields are texts, which Count and Sum leave out.
    EXPECT_EQ(window.summary(), "Count: 0    Sum: 0");

    // A click on a column's header selects the whole column.
    const QRect columnB = window.view->cellArea(CellRef(1, 2));
    window.clickAt(QPoint(columnB.center().x(), columnB.top() - 5));
    EXPECT_EQ(window.state().sheetSelection().selection(),
              zedaridev::CellRange(1, 2, CellRef::rowLimit, 2));
}

TEST(WorkbookView, SheetTabsListTheVisibleSheetsAndShowThem) {
    std::vector<zedaridev::Sheet> sheets{zedaridev::Sheet("One"), zedaridev::Sheet("Hidden"),
                                         zedaridev::Sheet("Three")};
    sheets[1].state = zedaridev::SheetState::hidden;
    ViewWindow window(WorkbookFile{
        excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook(std::move(sheets))),
        std::nullopt, false});
    EXPECT_EQ(window.tabNames(), (std::vector<std::string>{"One", "Three"}));
    tavelle::SheetTabBar *tabs = window.view->sheetTabBar();

    window.key(Qt::Key_Down);
    window.type("5");
    // Showing another sheet commits the cell being edited first.
    QTest::mouseClick(tabs->tab(2), Qt::LeftButton);
    ViewWindow::settle();
    EXPECT_EQ(window.state().sheetSelection().sheetIndex().get(), 2);
    EXPECT_TRUE(tabs->model().tabs[1].selected);
    EXPECT_FALSE(window.state().cellDraft().editing().get());
    EXPECT_EQ(window.text(CellRef(2, 1)), "5");
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(1, 1));

    QTest::mouseClick(tabs->tab(0), Qt::LeftButton);
    ViewWindow::settle();
    EXPECT_EQ(window.state().sheetSelection().sheetIndex().get(), 0);
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(2, 1));
}

TEST(WorkbookView, ActionFlagsFollowTheModes) {
    ViewWindow window(smallCSVFile());
    const auto flags = [&] {
        const tavelle::CommandSnapshot snapshot = *window.view->commandHost().snapshot();
        const auto enabled = [&](CommandId id) {
            return tavelle::commandAvailability(id, snapshot, tavelle::CommandPlace::menuBar)
                .enabled;
        };
        return std::vector<bool>{snapshot.editMode, enabled(CommandId::undo),
                                 enabled(CommandId::redo), enabled(CommandId::insertRowsAbove),
                                 snapshot.pendingAxisMove};
    };
    // Editing mode, Undo, Redo, the structure commands, a pending move of rows.
    EXPECT_EQ(flags(), (std::vector<bool>{false, false, false, false, false}));

    int changes = 0;
    window.view->onActionsChanged([&] { ++changes; });
    window.switchMode();
    EXPECT_GT(changes, 0);
    EXPECT_EQ(flags(), (std::vector<bool>{true, false, false, true, false}));

    window.type("8");
    EXPECT_EQ(flags(), (std::vector<bool>{true, true, true, false, false}));
    // Undo goes to the focused cell editor, which takes back the typed run, and its text to
    // the draft.
    window.type("9");
    EXPECT_EQ(window.state().cellDraft().draft().get(), "89");
    tavelle::runCommand(CommandId::undo, window.view->commandHost());
    EXPECT_EQ(window.state().cellDraft().draft().get(), "");
    EXPECT_EQ(window.view->cellEditor()->toPlainText(), QString());
    EXPECT_TRUE(window.view->commandHost().prepareSave());
    EXPECT_EQ(window.text(CellRef(1, 1)), "");
    ViewWindow::settle();
    EXPECT_EQ(flags(), (std::vector<bool>{true, true, false, true, false}));

    tavelle::runCommand(CommandId::undo, window.view->commandHost());
    ViewWindow::settle();
    EXPECT_EQ(window.text(CellRef(1, 1)), "1");
    EXPECT_EQ(flags(), (std::vector<bool>{true, false, true, true, false}));

    window.state().display().setFocusFlags(true);
    EXPECT_FALSE(flags()[3]);
    window.state().display().setFocusFlags(false);
    window.state().sheetSelection().setPendingMove(
        tavelle::PendingMove{"small", zedaridev::CellRange(1, 1, 2, 2), std::nullopt});
    EXPECT_FALSE(flags()[4]);
    window.state().sheetSelection().setPendingMove(
        tavelle::PendingMove{"small", zedaridev::CellRange(1, 1, 2, CellRef::columnLimit),
                             tavelle::GridTransfer::Axis::rows});
    EXPECT_TRUE(flags()[4]);

    window.switchMode();
    EXPECT_EQ(flags(), (std::vector<bool>{false, false, false, false, true}));
}

TEST(WorkbookView, ARefusedEditShowsOneAlertAndKeepsEditing) {
    ViewWindow window(newDocument());
    select(window.state(), CellRef(100001, 1), true);
    window.type("x");
    window.key(Qt::Key_Return);
    ViewWindow::settle();
    EXPECT_EQ(window.alerts,
              std::vector<std::string>{"Select up to 100,000 cells for this operation."});
    EXPECT_FALSE(window.state().history().error().get());
    EXPECT_TRUE(window.state().cellDraft().editing().get());
    EXPECT_FALSE(window.view->commandHost().prepareSave());
    ViewWindow::settle();
    EXPECT_EQ(window.alerts.size(), 2u);
    EXPECT_EQ(window.text(CellRef(1, 1)), "");
}

TEST(WorkbookView, PaintsTheSelectionTheTextAndTheAppearance) {
    ViewWindow window(newDocument());
    window.preferences.appearance.set(tavelle::WorkbookAppearance::light);
    ViewWindow::settle();
    const QRect a1 = window.view->cellArea(CellRef(1, 1));
    const QPoint frame(a1.left() + 1, a1.center().y());
    const QImage selected = window.grab();
    window.key(Qt::Key_Down);
    const QImage moved = window.grab();
    EXPECT_NE(selected.pixel(frame), moved.pixel(frame));

    // A committed number is drawn in its cell.
    const auto inkIn = [](const QImage &image, const QRect &rect) {
        int ink = 0;
        for (int y = rect.top() + 3; y < rect.bottom() - 2; ++y)
            for (int x = rect.left() + 3; x < rect.right() - 2; ++x)
                ink += qGray(image.pixel(x, y)) < 128;
        return ink;
    };
    const QRect a3 = window.view->cellArea(CellRef(3, 1));
    EXPECT_EQ(inkIn(moved, a3), 0);
    window.key(Qt::Key_Down);
    window.type("12");
    window.key(Qt::Key_Return);
    EXPECT_GT(inkIn(window.grab(), a3), 0);

    window.preferences.appearance.set(tavelle::WorkbookAppearance::dark);
    ViewWindow::settle();
    const QRect d5 = window.view->cellArea(CellRef(5, 4));
    EXPECT_LT(qGray(window.grab().pixel(d5.center())), 64);

    // The system's choice follows the lightness of the platform's palette.
    window.preferences.appearance.set(tavelle::WorkbookAppearance::system);
    const QPalette platform = QApplication::palette();
    for (const bool darkPalette : {true, false}) {
        QPalette palette = platform;
        palette.setColor(QPalette::Window, darkPalette ? QColor(0x20, 0x20, 0x20) : Qt::white);
        QApplication::setPalette(palette);
        ViewWindow::settle();
        EXPECT_EQ(qGray(window.grab().pixel(d5.center())) < 64, darkPalette);
    }
    QApplication::setPalette(platform);
}

/// A sheet of numbers in A1:D`rows`, frozen at `split`, shown by a window in editing mode.
WorkbookFile numbersDocument(std::optional<CellRef> split, std::int64_t rows = 40) {
    zedaridev::Sheet sheet("Numbers");
    for (std::int64_t row = 1; row <= rows; ++row)
        for (std::int64_t column = 1; column <= 4; ++column)
            sheet.setValue(zedaridev::CellValue::integer(row * 10 + column), row, column);
    sheet.setFreezePanes(split);
    return WorkbookFile{
        excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook({std::move(sheet)})),
        std::nullopt, false};
}

/// Runs turns until the grid's tiles are all painted and installed.
void waitForTiles(WorkbookView &view) {
    for (int turn = 0; turn < 200; ++turn) {
        QApplication::processEvents();
        bool pending = false;
        for (const auto pane : tavelle::gridPaneAllCases)
            pending = pending || !view.gridView().tiles(pane).pending().empty();
        if (!pending)
            return;
        QTest::qWait(5);
    }
}

TEST(WorkbookViewPane, FillsTheGridModelFromTheWindow) {
    ViewWindow window(numbersDocument(CellRef(2, 2)));
    tavelle::GridScrollerView &grid = window.view->gridView();
    const auto geometry = window.view->viewState().geometry();
    // In pixels at zoom 1: a point takes the screen's logical DPI / 72 of them.
    const double scale = window.state().viewportState().pointScale().get();
    const double columnA = scale * geometry.columnOffsets()[1];
    const double row1 = scale * geometry.rowOffsets()[1];
    // The headers: 52 × 32 points at every zoom, on whole pixels.
    const double headerWidth = std::round(52 * scale), headerHeight = std::round(32 * scale);
    const auto &tiles = *grid.tiles(tavelle::GridPane::main).source();
    EXPECT_EQ(tiles.frozen, (zedaridev::Size{columnA, row1}));
    EXPECT_EQ(tiles.generation, window.state().caches().tileGeneration());
    EXPECT_EQ(grid.accessibilityValue(), QStringLiteral("100%"));
    EXPECT_TRUE(grid.showsTopWindow());
    EXPECT_TRUE(grid.showsLeftWindow());
    EXPECT_EQ(grid.topWindowFrame().height(), headerHeight + row1);
    EXPECT_EQ(grid.leftWindowFrame().width(), headerWidth + columnA);

    // Zoom 2: the frozen panes double, the headers keep their size.
    window.state().viewportState().setZoom(2);
    ViewWindow::settle();
    EXPECT_EQ(grid.tiles(tavelle::GridPane::main).source()->frozen,
              (zedaridev::Size{2 * columnA, 2 * row1}));
    EXPECT_EQ(grid.leftWindowFrame().width(), headerWidth + 2 * columnA);
    EXPECT_EQ(window.view->cellArea(CellRef(1, 1)).topLeft(),
              QPointF(headerWidth, headerHeight).toPoint());
    EXPECT_EQ(grid.accessibilityValue(), QStringLiteral("200%"));

    // Flag focus drops the frozen panes and starts a new generation; leaving it restores them.
    const std::string frozenGeneration = window.state().caches().tileGeneration();
    window.state().display().setFocusFlags(true);
    ViewWindow::settle();
    EXPECT_EQ(grid.tiles(tavelle::GridPane::main).source()->frozen, (zedaridev::Size{0, 0}));
    EXPECT_FALSE(grid.showsTopWindow());
    EXPECT_NE(window.state().caches().tileGeneration(), frozenGeneration);
    window.state().display().setFocusFlags(false);
    ViewWindow::settle();
    EXPECT_EQ(window.state().caches().tileGeneration(), frozenGeneration);
    EXPECT_TRUE(grid.showsTopWindow());

    // Only rows frozen: the frozen rows' strip, no frozen columns and no corner quadrant.
    const struct {
        std::optional<CellRef> split;
        bool top;
        bool left;
    } splits[] = {
        {CellRef(3, 1), true, false}, {CellRef(1, 3), false, true}, {std::nullopt, false, false}};
    for (const auto &split : splits) {
        auto sheets = window.file.document.workbook().sheets;
        ASSERT_EQ(sheets.size(), 1u);
        zedaridev::Sheet changed = sheets[0];
        changed.setFreezePanes(split.split);
        window.file.document =
            excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook({std::move(changed)}));
        window.state().history().setRevision(window.state().history().revision().peek() + 1);
        ViewWindow::settle();
        EXPECT_EQ(grid.showsTopWindow(), split.top);
        EXPECT_EQ(grid.showsLeftWindow(), split.left);
        EXPECT_FALSE(grid.showsCorner());
    }
    // Without frozen panes the fixed layer is the header corner alone.
    const auto hosted = grid.viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    const QRect corner = QRectF(0, 0, headerWidth, headerHeight).toRect();
    EXPECT_TRUE(std::any_of(hosted.begin(), hosted.end(), [&corner](QWidget *widget) {
        return widget->isVisible() && widget->geometry() == corner;
    }));

    // Zoom 0.25: the content is a quarter of the sheet plus the headers.
    window.state().viewportState().setZoom(0.25);
    ViewWindow::settle();
    const auto size = window.view->viewState().geometry().size();
    const QRectF shown = grid.clipBounds();
    EXPECT_EQ(grid.horizontalScrollBar()->maximum(),
              std::max(0, int(std::ceil(size.width * scale / 4 + headerWidth - shown.width()))));
    EXPECT_EQ(grid.accessibilityValue(), QStringLiteral("25%"));

    // The dark appearance: the tiles' appearance and the pane's background in one update.
    window.preferences.appearance.set(tavelle::WorkbookAppearance::dark);
    ViewWindow::settle();
    EXPECT_EQ(grid.tiles(tavelle::GridPane::main).source()->appearance,
              excelmodel::ExcelAppearance::dark);
    EXPECT_EQ(grid.parentWidget()->palette().color(QPalette::Window), QColor(23, 29, 36));
}

TEST(WorkbookViewPane, ScrollsZoomsByPinchAndHandsKeysToTheReceiver) {
    ViewWindow window(numbersDocument(std::nullopt));
    tavelle::GridScrollerView &grid = window.view->gridView();
    waitForTiles(*window.view);
    // The keys go to the receiver, which moves the focus.
    EXPECT_EQ(QApplication::focusWidget(), window.view->gridKeys());
    window.key(Qt::Key_Down);
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(2, 1));

    // Scrolling reports the viewport to the editor state; a live scroll's end settles it.
    grid.verticalScrollBar()->setValue(100);
    ViewWindow::settle();
    EXPECT_EQ(window.state().viewportState().viewport().y, 100);
    window.view->setLiveScrolling(true);
    grid.verticalScrollBar()->setValue(150);
    EXPECT_NE(window.state().viewportState().settledViewport().peek().y, 150);
    window.view->setLiveScrolling(false);
    EXPECT_EQ(window.state().viewportState().settledViewport().peek().y, 150);
    grid.verticalScrollBar()->setValue(0);
    ViewWindow::settle();

    const QPointingDevice *device = QPointingDevice::primaryPointingDevice();
    const auto pinch = [&](Qt::NativeGestureType type, double value) {
        const QPointF at(400, 300);
        QNativeGestureEvent event(type, device, 2, at, at, grid.viewport()->mapToGlobal(at), value,
                                  {}, 1);
        QApplication::sendEvent(grid.viewport(), &event);
    };
    EXPECT_TRUE(window.view->zoomIndicator()->isHidden());
    pinch(Qt::BeginNativeGesture, 0);
    pinch(Qt::ZoomNativeGesture, 1.0);
    ViewWindow::settle();
    EXPECT_EQ(window.state().viewportState().zoom().get(), 2);
    EXPECT_TRUE(window.view->zoomIndicator()->isVisible());
    EXPECT_EQ(window.view->zoomIndicator()->text(), QStringLiteral("200%"));
    // The factor is the gesture's total: 2 × 0.51 ends within the snap to 100 %.
    pinch(Qt::ZoomNativeGesture, -0.49);
    pinch(Qt::EndNativeGesture, 0);
    ViewWindow::settle();
    EXPECT_EQ(window.state().viewportState().zoom().get(), 1);
    EXPECT_TRUE(window.view->zoomIndicator()->isHidden());
    EXPECT_GT(window.view->viewState().gestures().lastPinchEnded(), 0);
    // A pinch out far beyond stops at 4; near the corner the origin never goes negative.
    pinch(Qt::BeginNativeGesture, 0);
    for (int step = 0; step < 5; ++step)
        pinch(Qt::ZoomNativeGesture, 1.0);
    pinch(Qt::EndNativeGesture, 0);
    ViewWindow::settle();
    EXPECT_EQ(window.state().viewportState().zoom().get(), 4);
    EXPECT_GE(grid.clipBounds().x(), 0);

    // The flags notice shows while the editor state asks for it, over the grid's bottom.
    EXPECT_TRUE(window.view->flagHint()->isHidden());
    window.state().display().setShowFlagHint(true);
    ViewWindow::settle();
    EXPECT_TRUE(window.view->flagHint()->isVisible());
    EXPECT_GT(window.view->flagHint()->y(), grid.height() / 2);
    // Before the fix the notice was a plain label: no flag symbol, 18 by 10 points of padding.
    const auto *symbol =
        window.view->flagHint()->findChild<QLabel *>(QStringLiteral("flag-hint-symbol"));
    ASSERT_TRUE(symbol);
    EXPECT_FALSE(symbol->pixmap().isNull());
    ASSERT_TRUE(window.view->flagHint()->layout());
    EXPECT_EQ(window.view->flagHint()->layout()->contentsMargins(), QMargins(12, 12, 12, 12));
    window.state().display().setShowFlagHint(false);
    ViewWindow::settle();
    EXPECT_TRUE(window.view->flagHint()->isHidden());

    // The grid at zoom 4 still puts A1 right of and below the 52 × 32-point headers.
    window.key(Qt::Key_Home, Qt::ControlModifier);
    ViewWindow::settle();
    const double scale = window.state().viewportState().pointScale().get();
    EXPECT_EQ(window.view->cellArea(CellRef(1, 1)).topLeft(),
              QPointF(std::round(52 * scale), std::round(32 * scale)).toPoint());
}

TEST(WorkbookViewPane, AFarFocusIsScrolledIntoViewInTheSameUpdate) {
    // Before the fix the grid scrolled before it had the grown layout's size, stopped at the
    // old end, and showed the cell only after another key.
    ViewWindow window(newDocument());
    const CellRef last(CellRef::rowLimit, CellRef::columnLimit);
    const struct {
        std::string_view name;
        std::function<void()> move;
        CellRef cell;
    } cases[] = {
        {"go to the last cell", [&] { tavelle::selectCell(window.view->viewState(), last, false); },
         last},
        {"Ctrl+Down", [&] { window.key(Qt::Key_Down, Qt::ControlModifier); },
         CellRef(CellRef::rowLimit, 1)},
        {"Ctrl+Right", [&] { window.key(Qt::Key_Right, Qt::ControlModifier); },
         CellRef(1, CellRef::columnLimit)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window.key(Qt::Key_Home, Qt::ControlModifier);
        ASSERT_EQ(window.state().sheetSelection().focus().get(), CellRef(1, 1));
        c.move();
        ViewWindow::settle();
        ASSERT_EQ(window.state().sheetSelection().focus().get(), c.cell);
        const QRect shown = window.gridViewport()->rect();
        EXPECT_TRUE(shown.contains(window.view->cellArea(c.cell)))
            << "cell at " << window.view->cellArea(c.cell).x() << ", "
            << window.view->cellArea(c.cell).y();
    }
}

TEST(WorkbookViewPane, KeysShowAFrozenSheetFromItsStartAndToItsEndWithWholeRows) {
    // Row 1 frozen over 300 rows. Before the fix Ctrl+Home and Go to Cell A1 left the body where
    // Page Down or the wheel had taken it, and Ctrl+End cut the body's first row under row 1.
    ViewWindow window(numbersDocument(CellRef(2, 1), 300));
    waitForTiles(*window.view);
    QWidget *viewport = window.gridViewport();
    // The body's first row, which must start at the freeze edge: none straddles it. The scroll
    // range reaches past the last row once Ctrl+End has been there, so the search goes on far
    // beyond it.
    const auto firstBodyRow = [&]() -> std::int64_t {
        const int edge = window.view->cellArea(CellRef(1, 1)).bottom() + 1;
        for (std::int64_t row = 2; row <= 5000; ++row) {
            const QRect area = window.view->cellArea(CellRef(row, 1));
            if (area.bottom() >= edge) {
                EXPECT_EQ(area.top(), edge) << "row " << row << " is cut by the frozen row";
                return row;
            }
        }
        return 0;
    };
    const auto pageDowns = [&] {
        for (int page = 0; page < 5; ++page)
            window.key(Qt::Key_PageDown);
    };
    const auto goTo = [&](std::string text) {
        window.state().panels().setGoToText(std::move(text));
        tavelle::submitGoTo(window.view->viewState());
        ViewWindow::settle();
    };
    enum class Body { atStart, stays, anyWhole };
    const struct {
        std::string_view name;
        std::function<void()> before, act;
        CellRef focus;
        Body body;
    } cases[] = {
        {"Ctrl+Home after Page Down", pageDowns,
         [&] { window.key(Qt::Key_Home, Qt::ControlModifier); }, CellRef(1, 1), Body::atStart},
        {"Ctrl+Home after the wheel",
         [&] {
             for (int turn = 0; turn < 10; ++turn) {
                 QWheelEvent wheel(QPointF(400, 300), viewport->mapToGlobal(QPointF(400, 300)),
                                   QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                   Qt::NoScrollPhase, false);
                 QApplication::sendEvent(viewport, &wheel);
             }
             ViewWindow::settle();
         },
         [&] { window.key(Qt::Key_Home, Qt::ControlModifier); }, CellRef(1, 1), Body::atStart},
        {"Go to Cell A1 after Page Down", pageDowns, [&] { goTo("A1"); }, CellRef(1, 1),
         Body::atStart},
        {"a click on A1 after Page Down", pageDowns, [&] { window.click(CellRef(1, 1)); },
         CellRef(1, 1), Body::stays},
        {"Ctrl+End", [] {}, [&] { window.key(Qt::Key_End, Qt::ControlModifier); }, CellRef(300, 4),
         Body::anyWhole},
        {"the scroll bar's end", [] {},
         [&] {
             QScrollBar *bar = window.view->gridView().verticalScrollBar();
             bar->setValue(bar->maximum());
             ViewWindow::settle();
         },
         CellRef(1, 1), Body::anyWhole},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window.key(Qt::Key_Home, Qt::ControlModifier);
        c.before();
        const std::int64_t before = firstBodyRow();
        c.act();
        waitForTiles(*window.view);
        EXPECT_EQ(window.state().sheetSelection().focus().get(), c.focus);
        const std::int64_t first = firstBodyRow();
        switch (c.body) {
        case Body::atStart:
            EXPECT_EQ(first, 2);
            break;
        case Body::stays:
            EXPECT_EQ(first, before);
            [[fallthrough]];
        case Body::anyWhole:
            EXPECT_GT(first, 2);
            break;
        }
    }
}

TEST(WorkbookViewPane, ALongWordKeepsTheWindowsSize) {
    // Before the fix the formula bar took the word's width as its least and stretched the
    // window past the screen.
    zedaridev::Sheet sheet("Sheet1");
    const std::string word(400, 'W');
    sheet.setValue(zedaridev::CellValue::text(word), 5, 3);
    ViewWindow window(WorkbookFile{excelengine::ExcelDocument::initFromWorkbook(
                                       zedaridev::Workbook({std::move(sheet)})),
                                   std::nullopt, false},
                      true);
    const QSize size = window.view->size();
    const struct {
        std::string_view name;
        std::function<void()> act;
    } steps[] = {
        {"go to the cell",
         [&] { tavelle::selectCell(window.view->viewState(), CellRef(5, 3), false); }},
        {"edit it", [&] { window.key(Qt::Key_F2); }},
        {"leave the edit", [&] { window.key(Qt::Key_Escape); }},
        {"move away", [&] { window.key(Qt::Key_Down); }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        ViewWindow::settle();
        EXPECT_EQ(window.view->size(), size);
        EXPECT_LE(window.view->minimumSizeHint().width(), size.width());
        EXPECT_LE(window.view->minimumWidth(), size.width());
    }
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(6, 3));
}

TEST(WorkbookViewPane, AMergeAcrossTheFreezeEdgeIsDrawnAndSelectedWhole) {
    // A7:C8 merged, its text centred, with column A frozen: the body draws the merge's part
    // right of the edge, and a click on either part selects the merge, boxed on both sides.
    zedaridev::Sheet sheet("Merged");
    zedaridev::CellStyle centred;
    centred.alignment.horizontal = zedaridev::Alignment::Horizontal::center;
    sheet.setCell(zedaridev::Cell(zedaridev::CellValue::text(std::string(24, 'M')), centred), 7, 1);
    sheet.merge(zedaridev::CellRange(7, 1, 8, 3));
    sheet.setFreezePanes(CellRef(1, 2));
    ViewWindow window(WorkbookFile{
        excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook({std::move(sheet)})),
        std::nullopt, false});
    waitForTiles(*window.view);
    const QRect merge = window.view->cellArea(CellRef(7, 1));
    // Columns A to C are all of the default width: B7:B8 is the merge's middle third.
    const QRect b7(merge.left() + merge.width() / 3, merge.top(), merge.width() / 3,
                   merge.height());
    // The centred text reaches over column B in the body.
    const QImage picture = window.grab();
    int ink = 0;
    for (int x = b7.left() + 2; x < b7.right() - 2; ++x)
        for (int y = merge.top() + 2; y < merge.bottom() - 2; ++y)
            ink += qGray(picture.pixel(x, y)) < 128;
    EXPECT_GT(ink, 20);
    for (const QPoint at : {merge.topLeft() + QPoint(4, 4), merge.bottomRight() - QPoint(4, 4)}) {
        SCOPED_TRACE(at.x());
        window.click(CellRef(1, 5));
        window.clickAt(at);
        EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(7, 1));
        // The selection's box runs down to row 8 on both sides of the freeze edge.
        const QImage selected = window.grab();
        const QColor accent = window.view->palette().color(QPalette::Highlight);
        for (const int x : {merge.left() + 1, merge.right() - 1}) {
            SCOPED_TRACE(x);
            int edge = 0;
            for (int y = merge.bottom() - 3; y <= merge.bottom() + 3; ++y)
                edge += QColor(selected.pixel(x, y)) == accent;
            EXPECT_GT(edge, 0);
        }
    }
}

TEST(WorkbookViewPane, TheReceiverRestsWhileEditingAndActivationFollowsShift) {
    ViewWindow window(numbersDocument(std::nullopt));
    window.type("7");
    EXPECT_TRUE(window.state().cellDraft().editing().get());
    EXPECT_EQ(QApplication::focusWidget(), window.view->cellEditor());
    window.key(Qt::Key_Return);
    EXPECT_EQ(window.text(CellRef(1, 1)), "7");
    EXPECT_EQ(QApplication::focusWidget(), window.view->gridKeys());

    // The accessibility table's cells press as the grid's selection, extending with Shift.
    tavelle::GridAccessibleTableHost &table = window.view->gridView().accessibleTable();
    ASSERT_FALSE(table.rows().empty());
    EXPECT_EQ(table.rows()[0].cells[0].value, "7");
    EXPECT_EQ(table.rows()[1].cells[1].value, "22");
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&table);
    ASSERT_NE(accessible, nullptr);
    const auto press = [&](int row, int column, Qt::KeyboardModifiers modifiers) {
        QTest::keyPress(window.view->gridKeys(), Qt::Key_Shift, modifiers);
        accessible->child(row)->child(column)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QTest::keyRelease(window.view->gridKeys(), Qt::Key_Shift, modifiers);
        ViewWindow::settle();
    };
    press(1, 1, Qt::NoModifier);
    EXPECT_EQ(window.state().sheetSelection().selection(), zedaridev::CellRange(2, 2, 2, 2));
    press(2, 3, Qt::ShiftModifier);
    EXPECT_EQ(window.state().sheetSelection().selection(), zedaridev::CellRange(2, 2, 3, 4));
}

/// Values in A1, A5 and A9 of "Keys", then a sheet "Other".
WorkbookFile keyedDocument() {
    zedaridev::Sheet keys("Keys");
    for (const std::int64_t row : {1, 5, 9})
        keys.setValue(zedaridev::CellValue::text("A" + std::to_string(row)), row, 1);
    return WorkbookFile{excelengine::ExcelDocument::initFromWorkbook(
                            zedaridev::Workbook({std::move(keys), zedaridev::Sheet("Other")})),
                        std::nullopt, false};
}

TEST(WorkbookViewKeys, KeysTypedBeforeTheEditorHasTheKeyboardArriveInOrder) {
    ViewWindow window(newDocument());
    QWidget *keys = window.view->gridKeys();
    // "=" opens an empty editor that shows it with the caret after it.
    QTest::keyClick(keys, Qt::Key_Equal, Qt::NoModifier);
    ViewWindow::settle();
    tavelle::CellTextEditor *editor = window.view->cellEditor();
    ASSERT_TRUE(editor && editor->hasFocus());
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("="));
    EXPECT_EQ(editor->textCursor().position(), 1);
    EXPECT_FALSE(editor->textCursor().hasSelection());
    window.key(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), keys);

    // Every key reaches the grid before the editor takes the keyboard on the next turn, the
    // arrow too.
    QTest::keyClicks(keys, QStringLiteral("ab"));
    QTest::keyClick(keys, Qt::Key_Left);
    QTest::keyClicks(keys, QStringLiteral("c"));
    ViewWindow::settle();
    editor = window.view->cellEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("acb"));
    // A key sent to the grid itself while the editor has the keyboard goes to the editor once.
    QTest::keyClick(window.view->grid(), Qt::Key_Z);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("aczb"));
    window.key(Qt::Key_Return);
    EXPECT_EQ(window.text(CellRef(1, 1)), "aczb");
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(2, 1));
}

TEST(WorkbookViewKeys, ReturnEnterF2AndShiftReturnEditTheCellsText) {
    ViewWindow window(keyedDocument());
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } openers[] = {{Qt::Key_Return, Qt::NoModifier},
                   {Qt::Key_Enter, Qt::KeypadModifier},
                   {Qt::Key_F2, Qt::NoModifier},
                   {Qt::Key_Return, Qt::ShiftModifier}};
    for (const auto &opener : openers) {
        SCOPED_TRACE(opener.key);
        window.key(opener.key, opener.modifiers);
        tavelle::CellTextEditor *editor = window.view->cellEditor();
        ASSERT_TRUE(editor && editor->hasFocus());
        EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("A1"));
        window.key(Qt::Key_Escape);
        EXPECT_EQ(window.view->cellEditor(), nullptr);
        EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(1, 1));
    }
    // A character replaces the text.
    window.type("q");
    ASSERT_TRUE(window.view->cellEditor());
    EXPECT_EQ(window.view->cellEditor()->toPlainText(), QStringLiteral("q"));
    window.key(Qt::Key_Tab);
    EXPECT_EQ(window.text(CellRef(1, 1)), "q");
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(1, 2));
}

TEST(WorkbookViewKeys, CommandKeysReachTheirCommands) {
    ViewWindow window(keyedDocument());
    const auto column = [&] {
        std::vector<std::string> texts;
        for (std::int64_t row = 1; row <= 10; ++row)
            texts.push_back(window.text(CellRef(row, 1)));
        return texts;
    };
    window.key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(5, 1));
    window.key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(column(), (std::vector<std::string>{"A1", "", "", "", "", "A5", "", "", "", "A9"}));
    window.key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(column(), (std::vector<std::string>{"A1", "", "", "", "A5", "", "", "", "A9", ""}));
    window.key(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(column(), (std::vector<std::string>{"A1", "", "", "", "", "A5", "", "", "A9", ""}));
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(6, 1));
    // The grid keeps the keys after each command.
    EXPECT_EQ(QApplication::focusWidget(), window.view->gridKeys());

    window.key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(window.state().sheetSelection().selection(),
              zedaridev::CellRange(1, 1, CellRef::rowLimit, 1));
    window.key(Qt::Key_Escape);
    const CellRef focus = window.state().sheetSelection().focus().get();
    EXPECT_EQ(window.state().sheetSelection().selection(),
              zedaridev::CellRange(focus.row, 1, focus.row, 1));
    window.key(Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_EQ(window.state().sheetSelection().sheetIndex().get(), 1);
    // The bar has no meta-object of its own: found by name, as the chrome's tests do.
    const auto *tabs = static_cast<tavelle::SheetTabBar *>(
        window.view->findChild<QWidget *>(QStringLiteral("sheet-tab-bar")));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->model().tabs.size(), 2u);
    EXPECT_TRUE(tabs->model().tabs[1].selected);
    // Past the last tab the key is taken and nothing changes.
    window.key(Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_EQ(window.state().sheetSelection().sheetIndex().get(), 1);
    EXPECT_EQ(window.state().history().undoStack().get().size(), 3u);
}

TEST(WorkbookViewKeys, EscapeEndsAnEditOnTheSheetItStartedOn) {
    ViewWindow window(keyedDocument());
    window.type("=");
    auto *tabs = static_cast<tavelle::SheetTabBar *>(
        window.view->findChild<QWidget *>(QStringLiteral("sheet-tab-bar")));
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(tabs->tab(1), nullptr);
    // A formula waiting for a reference points into the other sheet.
    QTest::mouseClick(tabs->tab(1), Qt::LeftButton);
    ViewWindow::settle();
    ASSERT_TRUE(window.state().cellDraft().editing().get());
    EXPECT_EQ(window.state().sheetSelection().sheetIndex().get(), 1);
    window.key(Qt::Key_Escape);
    EXPECT_FALSE(window.state().cellDraft().editing().get());
    EXPECT_EQ(window.state().sheetSelection().sheetIndex().get(), 0);
    EXPECT_EQ(window.text(CellRef(1, 1)), "A1");
    EXPECT_EQ(QApplication::focusWidget(), window.view->gridKeys());
}

} // namespace

namespace {

/// B2 in the merged block B2:D3, and B6 in a row 12 points high.
WorkbookFile editorPlacesDocument() {
    zedaridev::Sheet sheet("Places");
    sheet.setValue(zedaridev::CellValue::text("Merged block"), 2, 2);
    sheet.setValue(zedaridev::CellValue::text("Short row"), 6, 2);
    sheet.setMerges({zedaridev::CellRange(2, 2, 3, 4)});
    zedaridev::RowDimension shortRow;
    shortRow.height = 12;
    sheet.setRowDimensions({{6, shortRow}});
    return WorkbookFile{
        excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook({std::move(sheet)})),
        std::nullopt, false};
}

// The editor covers a merged block whole and grows past a row shorter than its text, in both
// appearances. The caret does not blink, so the pictures are stable.
// The editor leaves a bare modifier press unhandled, so it travels up to the grid, which hands
// its keys to the editor while a cell is edited: it must not go round again.
TEST(WorkbookViewEditor, KeysTheEditorLeavesDoNotComeBackToIt) {
    ViewWindow window(newDocument());
    window.type("=");
    tavelle::CellTextEditor *editor = window.view->cellEditor();
    ASSERT_TRUE(editor && editor->isVisible());
    for (QWidget *target : {static_cast<QWidget *>(editor), window.view->grid()})
        QTest::keyPress(target, Qt::Key_Shift, Qt::ShiftModifier);
    window.type("2*3");
    window.key(Qt::Key_Return);
    EXPECT_EQ(window.text(CellRef(1, 1)), "=2*3");
}

TEST(WorkbookViewEditor, CoversMergedCellsAndShortRows) {
    QApplication::setCursorFlashTime(0);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ViewWindow window(editorPlacesDocument());
        window.preferences.appearance.set(dark ? tavelle::WorkbookAppearance::dark
                                               : tavelle::WorkbookAppearance::light);
        struct Place {
            CellRef cell;
            const char *golden;
        };
        for (const Place place : {Place{CellRef(2, 2), "cell-editor-merged"},
                                  Place{CellRef(6, 2), "cell-editor-short-row"}}) {
            SCOPED_TRACE(place.golden);
            select(window.state(), place.cell, false);
            ViewWindow::settle();
            window.key(Qt::Key_F2);
            waitForTiles(*window.view);
            tavelle::CellTextEditor *editor = window.view->cellEditor();
            ASSERT_TRUE(editor && editor->isVisible());
            const QRect cell = window.view->cellArea(place.cell);
            EXPECT_EQ(editor->geometry().topLeft(), cell.topLeft());
            EXPECT_GE(editor->width(), cell.width());
            EXPECT_GE(editor->height(), cell.height());
            EXPECT_GE(editor->height(), editor->fontMetrics().height());
            const QImage picture =
                window.gridViewport()->grab(cell.adjusted(-12, -8, 60, 16)).toImage();
            excelrendering::painttest::expectGolden(
                picture,
                zedaridev::testsupport::testdataPath(std::string("golden/") + place.golden
                                                     + (dark ? "-dark" : "") + ".png"),
                std::getenv("CORVANE_UPDATE_GOLDENS") != nullptr);
            window.key(Qt::Key_Escape);
        }
    }
}

} // namespace
