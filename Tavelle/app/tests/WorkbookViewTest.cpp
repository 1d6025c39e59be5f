#include "Tavelle/app/WorkbookView.h"

#include "Tavelle/app/Alerts.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tavelle::EditorActions;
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
    QWidget *gridViewport() const {
        return static_cast<QAbstractScrollArea *>(view->grid())->viewport();
    }
    /// Runs the posted updates and alerts.
    static void settle() {
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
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
    void click(CellRef cell, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(gridViewport(), Qt::LeftButton, modifiers, view->cellArea(cell).center());
        settle();
    }
    std::string text(CellRef cell) const {
        const auto &sheet = file.document.workbook().sheets[0];
        const auto value = sheet.value(cell.row, cell.column);
        return value ? value->editText() : std::string();
    }
    QImage grab() const { return gridViewport()->grab().toImage(); }
};

TEST(WorkbookView, NewDocumentShowsOneSheetInEditingMode) {
    ViewWindow window(newDocument());
    EXPECT_EQ(window.view->sheetTabNames(), std::vector<std::string>{"Sheet1"});
    EXPECT_TRUE(window.state().isEditMode());
    EXPECT_TRUE(window.view->editModeAction()->isChecked());
    EXPECT_EQ(window.state().focus(), CellRef(1, 1));
    EXPECT_EQ(window.view->statusText(), "Count: 0    Sum: 0");
}

TEST(WorkbookView, AFileReadStartsInViewingModeUnlessThePreferenceIsOn) {
    for (const bool prefersEditing : {false, true}) {
        ViewWindow window(smallCSVFile(), prefersEditing);
        EXPECT_EQ(window.view->sheetTabNames(), std::vector<std::string>{"small"});
        EXPECT_EQ(window.state().isEditMode(), prefersEditing);
        EXPECT_EQ(window.view->editModeAction()->isChecked(), prefersEditing);
        // Typing edits only in editing mode.
        window.type("9");
        EXPECT_EQ(window.state().editing(), prefersEditing);
        EXPECT_EQ(window.view->cellEditor()->isVisible(), prefersEditing);
    }
}

TEST(WorkbookView, TypingANumberAndReturnStoresIt) {
    ViewWindow window(newDocument());
    window.type("12");
    auto *editor = static_cast<QLineEdit *>(window.view->cellEditor());
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("12"));
    EXPECT_EQ(window.state().draft(), "12");
    // A save meanwhile writes the draft.
    ASSERT_TRUE(window.file.pendingEdit);
    EXPECT_EQ(window.file.pendingEdit->input, "12");

    window.key(Qt::Key_Return);
    EXPECT_FALSE(window.state().editing());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(window.text(CellRef(1, 1)), "12");
    EXPECT_FALSE(window.file.pendingEdit);
    EXPECT_EQ(window.state().focus(), CellRef(2, 1));

    window.key(Qt::Key_Up);
    EXPECT_EQ(window.view->statusText(), "Count: 1    Sum: 12");

    // Escape drops the draft and its pending edit; F2 edits the cell's own text.
    window.type("7");
    window.key(Qt::Key_Escape);
    EXPECT_FALSE(window.state().editing());
    EXPECT_FALSE(window.file.pendingEdit);
    EXPECT_EQ(window.text(CellRef(1, 1)), "12");
    window.key(Qt::Key_F2);
    EXPECT_EQ(editor->text(), QStringLiteral("12"));
    window.type("5");
    window.key(Qt::Key_Tab);
    EXPECT_EQ(window.text(CellRef(1, 1)), "125");
    EXPECT_EQ(window.state().focus(), CellRef(1, 2));
    window.type("5.5");
    window.key(Qt::Key_Return);
    window.click(CellRef(1, 1));
    window.click(CellRef(1, 2), Qt::ShiftModifier);
    EXPECT_EQ(window.view->statusText(), "Count: 2    Sum: 130.5");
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
        {Qt::Key_Return, Qt::NoModifier, {2, 2}, {2, 2}},
        {Qt::Key_PageDown, Qt::NoModifier, {2, 2}, {2, 2}},
    };
    for (const auto &step : steps) {
        window.key(step.key, step.modifiers);
        if (step.key == Qt::Key_PageDown) {
            // A page is the rows the window shows: more than 20 rows of 28 points.
            EXPECT_GT(window.state().focus().row, 22);
            continue;
        }
        EXPECT_EQ(window.state().anchor(), step.anchor) << step.key;
        EXPECT_EQ(window.state().focus(), step.focus) << step.key;
    }

    window.key(Qt::Key_Home, Qt::ControlModifier);
    window.click(CellRef(3, 3));
    EXPECT_EQ(window.state().selection(), zedaridev::CellRange(3, 3, 3, 3));
    window.click(CellRef(1, 1), Qt::ShiftModifier);
    EXPECT_EQ(window.state().selection(), zedaridev::CellRange(1, 1, 3, 3));
    // A CSV file's fields are texts, which Count and Sum leave out.
    EXPECT_EQ(window.view->statusText(), "Count: 0    Sum: 0");

    // A click on a column's header selects the whole column.
    const QRect columnB = window.view->cellArea(CellRef(1, 2));
    QTest::mouseClick(window.gridViewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(columnB.center().x(), columnB.top() - 5));
    ViewWindow::settle();
    EXPECT_EQ(window.state().selection(), zedaridev::CellRange(1, 2, CellRef::rowLimit, 2));
}

TEST(WorkbookView, ActionFlagsFollowTheModes) {
    ViewWindow window(smallCSVFile());
    const auto flags = [&] {
        const EditorActions actions = window.view->actions();
        return std::vector<bool>{actions.isEditMode, actions.canUndo, actions.canRedo,
                                 actions.canChangeStructure, actions.hasPendingAxisMove};
    };
    // isEditMode, canUndo, canRedo, canChangeStructure, hasPendingAxisMove.
    EXPECT_EQ(flags(), (std::vector<bool>{false, false, false, false, false}));

    int changes = 0;
    window.view->onActionsChanged([&] { ++changes; });
    window.view->editModeAction()->trigger();
    ViewWindow::settle();
    EXPECT_GT(changes, 0);
    EXPECT_EQ(flags(), (std::vector<bool>{true, false, false, true, false}));

    window.type("8");
    EXPECT_EQ(flags(), (std::vector<bool>{true, true, true, false, false}));
    // Undo goes to the focused cell editor, and its text to the draft.
    window.type("9");
    window.view->actions().undo();
    EXPECT_EQ(window.state().draft(), "8");
    EXPECT_TRUE(window.view->actions().prepareSave());
    EXPECT_EQ(window.text(CellRef(1, 1)), "8");
    ViewWindow::settle();
    EXPECT_EQ(flags(), (std::vector<bool>{true, true, false, true, false}));

    window.view->actions().undo();
    ViewWindow::settle();
    EXPECT_EQ(window.text(CellRef(1, 1)), "1");
    EXPECT_EQ(flags(), (std::vector<bool>{true, false, true, true, false}));

    window.state().focusFlags.set(true);
    EXPECT_FALSE(window.view->actions().canChangeStructure);
    window.state().focusFlags.set(false);
    window.state().pendingMove.set(
        tavelle::PendingMove{"small", zedaridev::CellRange(1, 1, 2, 2), std::nullopt});
    EXPECT_FALSE(window.view->actions().hasPendingAxisMove);
    window.state().pendingMove.set(
        tavelle::PendingMove{"small", zedaridev::CellRange(1, 1, 2, CellRef::columnLimit),
                             tavelle::GridTransfer::Axis::rows});
    EXPECT_TRUE(window.view->actions().hasPendingAxisMove);

    window.view->editModeAction()->trigger();
    ViewWindow::settle();
    EXPECT_EQ(flags(), (std::vector<bool>{false, false, false, false, true}));
}

TEST(WorkbookView, ARefusedEditShowsOneAlertAndKeepsEditing) {
    ViewWindow window(newDocument());
    window.state().select(CellRef(100001, 1), true);
    window.type("x");
    window.key(Qt::Key_Return);
    ViewWindow::settle();
    EXPECT_EQ(window.alerts,
              std::vector<std::string>{"Select up to 100,000 cells for this operation."});
    EXPECT_FALSE(window.state().error());
    EXPECT_TRUE(window.state().editing());
    EXPECT_FALSE(window.view->actions().prepareSave());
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
}

} // namespace
