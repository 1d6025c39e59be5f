/*
 * Tests the grid canvas inside a real, shown WorkbookView: what clicks, drags and keys select,
 * when the cell editor and the menu open, which frozen cells are accessible, when the picture
 * layer is present, and how the grid looks against stored images. CanvasWindow owns the file, the
 * preferences and the view, and its click helpers end in settle(), which runs the event loop until
 * no pane has a tile pending or a time limit passes. Expectations therefore read a grid whose
 * queued events have had their turn.
 */
#include "Tavelle/app/GridCanvasView.h"

#include "ExcelRendering/tests/support/GoldenImage.h"
#include "Tavelle/app/Alerts.h"
#include "Tavelle/app/FormulaBar.h"
#include "Tavelle/app/GridScrollerView.h"
#include "Tavelle/app/WorkbookView.h"
#include "Tavelle/state/EditorEditing.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

using tavelle::Preferences;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using tavelle::WorkbookView;
using zedaridev::CellRange;
using zedaridev::CellRef;

/// Numbers in A1:F30 with B2:C3 merged, frozen at `split`.
WorkbookFile canvasDocument(std::optional<CellRef> split) {
    // Each number is row * 10 + column, so A2 holds 21 and D5 holds 54. The condition in the loop
    // leaves B1:C3 empty, which covers the merge and the two cells above it.
    zedaridev::Sheet sheet("Canvas");
    for (std::int64_t row = 1; row <= 30; ++row)
        for (std::int64_t column = 1; column <= 6; ++column)
            if (row > 3 || column == 1 || column > 3)
                sheet.setValue(zedaridev::CellValue::integer(row * 10 + column), row, column);
    sheet.setMerges({CellRange(2, 2, 3, 3)});
    sheet.setFreezePanes(split);
    return WorkbookFile{
        excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook({std::move(sheet)})),
        std::nullopt, false};
}

/// A shown window in editing mode over its own file and preferences.
struct CanvasWindow {
    // The order of the members matters: the preferences use a file inside the directory, and the
    // view is bound to the file and the preferences. Members are destroyed in reverse, so the
    // directory outlives its users.
    QTemporaryDir directory;
    Preferences preferences{std::make_unique<QSettings>(
        directory.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat)};
    WorkbookFile file;
    std::unique_ptr<WorkbookView> view;

    explicit CanvasWindow(WorkbookFile initial, bool dark = false)
        : file(std::move(initial)) {
        // Installed before the view exists, so that an alert raised while it is being built goes
        // to this function, which drops it.
        tavelle::setAlertRecorder([](const std::string &) {});
        // Set ahead of the view's construction, so the view starts out in the wanted appearance.
        preferences.appearance.set(dark ? tavelle::WorkbookAppearance::dark
                                        : tavelle::WorkbookAppearance::light);
        view = std::make_unique<WorkbookView>(WorkbookBinding::to(file), true, std::nullopt,
                                              preferences);
        view->resize(900, 600);
        view->show();
        view->activateWindow();
        (void)QTest::qWaitForWindowExposed(view.get());
        settle();
    }
    ~CanvasWindow() {
        // The view goes first, while the recorder is still in place for anything its teardown may
        // raise.
        view.reset();
        tavelle::setAlertRecorder({});
    }
    tavelle::EditorState &state() { return view->state(); }
    QWidget *viewport() const { return view->gridView().viewport(); }
    void settle() {
        // Handling one event can queue another, hence several turns before the tiles are looked
        // at.
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
        waitForTiles();
    }
    void waitForTiles() {
        // Gives up after 200 turns of 5 ms, about a second, without failing the test. A test that
        // depends on finished tiles has to check pending() itself, as the first one does.
        for (int turn = 0; turn < 200; ++turn) {
            QApplication::processEvents();
            bool pending = false;
            for (const auto pane : tavelle::gridPaneAllCases)
                pending = pending || !view->gridView().tiles(pane).pending().empty();
            if (!pending)
                return;
            QTest::qWait(5);
        }
    }
    /// Clicks a point of the grid's viewport where a user would.
    void clickAt(QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // QTest delivers the event to the widget it is given without looking for the one under the
        // point. The search for the child here is what lets a click reach a strip or overlay lying
        // over the viewport; a point over no child goes to the viewport itself.
        QWidget *target = viewport()->childAt(point);
        if (!target)
            target = viewport();
        QTest::mouseClick(target, Qt::LeftButton, modifiers, target->mapFrom(viewport(), point));
        settle();
    }
    void click(CellRef cell, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        clickAt(view->cellArea(cell).center(), modifiers);
    }
    /// Every tile's image, by pane and key.
    std::map<std::pair<int, std::pair<std::int64_t, std::int64_t>>, const void *> tileImages() {
        // The addresses serve for comparison alone: equal maps before and after an action mean
        // that the same tiles still hold the same images.
        std::map<std::pair<int, std::pair<std::int64_t, std::int64_t>>, const void *> images;
        for (const auto pane : tavelle::gridPaneAllCases)
            for (const auto &[key, layer] : view->gridView().tiles(pane).layers())
                images[{static_cast<int>(pane), {key.column, key.row}}] = layer.image.get();
        return images;
    }
};

TEST(GridCanvasView, ClicksDragsAndKeysRepaintOverlaysButNoTile) {
    CanvasWindow window(canvasDocument(std::nullopt));
    const auto before = window.tileImages();
    ASSERT_FALSE(before.empty());
    // Taken after the window has settled, so paints from its opening are not counted as the result
    // of the input below.
    const int paints = window.view->gridCanvas().paintCount();

    window.click(CellRef(5, 4));
    EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(CellRef(5, 4)));
    // Shift keeps D5 from the click before as the fixed corner and stretches the selection to F8,
    // rows 5 to 8 and columns 4 to 6.
    window.click(CellRef(8, 6), Qt::ShiftModifier);
    EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(5, 4, 8, 6));
    // A drag from A10 to B12.
    const QPoint from = window.view->cellArea(CellRef(10, 1)).center();
    const QPoint to = window.view->cellArea(CellRef(12, 2)).center();
    QWidget *canvas = &window.view->gridCanvas();
    // Press, move and release all go to the canvas, as they would while a button is held, with
    // each point mapped from the viewport's coordinates into the canvas's.
    QTest::mousePress(canvas, Qt::LeftButton, {}, canvas->mapFrom(window.viewport(), from));
    QTest::mouseMove(canvas, canvas->mapFrom(window.viewport(), to));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, canvas->mapFrom(window.viewport(), to));
    window.settle();
    EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(10, 1, 12, 2));
    // The key moves on from B12, where the drag ended, and not from its start in A10, so the
    // selection becomes B13.
    QTest::keyClick(window.view->gridKeys(), Qt::Key_Down);
    window.settle();
    EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(CellRef(13, 2)));

    // The two checks belong together: a higher paint count shows that the overlays did repaint,
    // without which unchanged tiles would prove little.
    EXPECT_GT(window.view->gridCanvas().paintCount(), paints);
    EXPECT_EQ(window.tileImages(), before) << "no tile was painted again";
    for (const auto pane : tavelle::gridPaneAllCases)
        EXPECT_TRUE(window.view->gridView().tiles(pane).pending().empty());
}

TEST(GridCanvasView, SecondClickWithinTheIntervalBeginsEditing) {
    CanvasWindow window(canvasDocument(std::nullopt));
    window.click(CellRef(4, 4));
    // Nothing but settle() runs between the two clicks, which keeps the second close enough to the
    // first to count as a pair.
    window.click(CellRef(4, 4));
    EXPECT_TRUE(window.state().cellDraft().editing().get());
    ASSERT_TRUE(window.view->cellEditor());
    // The editor grows from the cell's corner, framed by the outline.
    const QRect cell = window.view->cellArea(CellRef(4, 4));
    EXPECT_EQ(window.view->cellEditor()->geometry().topLeft(), cell.topLeft());
    QWidget *outline = window.view->gridCanvas().cellEditorOutline();
    ASSERT_TRUE(outline && outline->isVisible());
    EXPECT_TRUE(outline->geometry().contains(window.view->cellEditor()->geometry()));

    // A long line widens the editor; a line break keeps the cell's width and wraps.
    window.state().cellDraft().setDraft(std::string(60, 'w'));
    window.settle();
    EXPECT_GT(window.view->cellEditor()->width(), cell.width() + 100);
    window.state().cellDraft().setDraft(std::string(60, 'w') + "\nend");
    window.settle();
    EXPECT_EQ(window.view->cellEditor()->width(), cell.width());
    EXPECT_EQ(window.view->cellEditor()->lineWrapMode(), QTextEdit::WidgetWidth);
}

TEST(GridCanvasView, FrozenCellsAreAccessibleAndOpenTheMenuAfterASingleClick) {
    CanvasWindow window(canvasDocument(CellRef(4, 4)));
    // A split at D4 freezes rows 1 to 3 and columns A to C, so the corner piece holds A1:C3.
    auto &corner = window.view->frozenStrip(tavelle::FrozenPiece::corner);
    QAbstractButton *c2 = nullptr;
    for (QAbstractButton *element : corner.cellElements())
        if (element->objectName() == QStringLiteral("frozen-cell-A2"))
            c2 = element;
    ASSERT_TRUE(c2);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(c2);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("A2"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("21"));
    EXPECT_EQ(accessible->text(QAccessible::UserText), QStringLiteral("frozen-cell-A2"));
    // Merged B2:C3 in the corner: each of its cells is an element of its own.
    int merged = 0;
    for (QAbstractButton *element : corner.cellElements())
        merged += element->objectName().startsWith(QStringLiteral("frozen-cell-B"))
                  || element->objectName().startsWith(QStringLiteral("frozen-cell-C"));
    // Rows 1 to 3 of columns B and C make 2 * 3 = 6 elements; B1 and C1 lie outside the merge but
    // match the name prefixes too.
    EXPECT_EQ(merged, 6);
    // Pressing the element clicks the cell.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(window.state().sheetSelection().selection(), CellRange(CellRef(2, 1)));

    // A single click on the selected frozen cell asks for the menu 0.35 s later.
    QTest::qWait(400);
    // The wait above separates this click from the press action, which has already selected A2, so
    // it is taken as a single click on a selected cell and not as the second of a pair.
    window.click(CellRef(2, 1));
    // The menu must not be there yet: opening it at once would leave no time for a second click to
    // begin editing.
    EXPECT_FALSE(window.view->gridContextMenu());
    QTest::qWait(450);
    ASSERT_TRUE(window.view->gridContextMenu());
    window.view->gridContextMenu()->close();
}

TEST(GridCanvasView, PictureLayerSlotIsFilledInEditingModeOnly) {
    CanvasWindow window(canvasDocument(std::nullopt));
    auto &state = window.state();
    // The reader stands in for the drawings of a file and reports one picture, 100 by 60 at the
    // origin, for whichever sheet it is asked about.
    state.caches().setPictureReader([](const excelengine::ExcelDocument &, std::int64_t) {
        excelengine::SourcePicture picture;
        picture.id = {"xl/drawings/drawing1.xml", 0};
        picture.anchor = excelengine::SourceDrawing::Anchor::absolute(0, 0, 100, 60);
        return std::vector{picture};
    });
    QWidget layer;
    int asked = 0;
    window.view->gridCanvas().setPictureLayerSlot([&] {
        ++asked;
        return &layer;
    });
    // Once the click has settled the slot must have been asked; how often is left open, since each
    // update may ask again.
    window.click(CellRef(6, 6));
    EXPECT_GT(asked, 0);
    EXPECT_EQ(window.view->gridCanvas().pictureLayer(), &layer);
    EXPECT_EQ(layer.parentWidget(), &window.view->gridCanvas());
    EXPECT_TRUE(layer.isVisible());

    state.display().setIsEditMode(false);
    window.settle();
    // Leaving editing mode makes the canvas let go of the layer and hide it, but not delete it:
    // the widget belongs to this test and is still read below.
    EXPECT_EQ(window.view->gridCanvas().pictureLayer(), nullptr);
    EXPECT_FALSE(layer.isVisible());
    // Qt parents delete their children, so detaching the widget leaves its lifetime to this scope
    // alone.
    layer.setParent(nullptr);
}

/// The grid's picture at `zoom` in the window's appearance, the viewport's top-left 420 × 300.
QImage gridPicture(CanvasWindow &window) {
    // The pause between the two calls lets short timers started by the first one fire, and the
    // second handles what they queue before the picture is taken.
    window.settle();
    QTest::qWait(20);
    window.settle();
    return window.viewport()
        ->grab(QRect(0, 0, 420, 300))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void expectGolden(const QImage &picture, const std::string &name) {
    // The last argument is true as soon as the variable is set, whatever its value, even an empty
    // one.
    excelrendering::painttest::expectGolden(
        picture, zedaridev::testsupport::testdataPath("golden/" + name + ".png"),
        std::getenv("CORVANE_UPDATE_GOLDENS") != nullptr);
}

TEST(GridCanvasView, Goldens) {
    // A flash time of 0 stops the text cursor from blinking, so the picture does not depend on the
    // moment it is taken. The setting holds for the whole application and is not put back.
    QApplication::setCursorFlashTime(0);
    for (const bool dark : {false, true})
        for (const double zoom : {1.0, 2.0}) {
            // Two appearances, two zooms and two scenes give eight pictures, with names such as
            // "canvas-frozen-marquee-zoom-2-dark".
            const std::string suffix =
                std::string(zoom == 1 ? "-zoom-1" : "-zoom-2") + (dark ? "-dark" : "");
            SCOPED_TRACE(suffix);
            {
                // A selection crossing the frozen corner and strips, and a move's marquee.
                CanvasWindow window(canvasDocument(CellRef(2, 2)), dark);
                window.state().viewportState().setZoom(zoom);
                // The second call extends the first to A1:C3. With the split at B2 that range
                // touches all four panes: A1 in the corner, B1:C1 above, A2:A3 at the left and
                // B2:C3 in the body.
                select(window.state(), CellRef(1, 1), false);
                select(window.state(), CellRef(3, 3), true);
                window.state().sheetSelection().setPendingMove(
                    tavelle::PendingMove{"Canvas", CellRange(5, 2, 6, 3), std::nullopt, 0});
                expectGolden(gridPicture(window), "canvas-frozen-marquee" + suffix);
            }
            {
                // One cell of a merge boxes the merge; a formula's references, the last one
                // pointed dashed.
                CanvasWindow window(canvasDocument(std::nullopt), dark);
                window.state().viewportState().setZoom(zoom);
                select(window.state(), CellRef(2, 2), false);
                window.settle();
                window.view->viewState().gridFocus().setEditsInFormulaBar(true);
                beginEditing(window.state(), window.view->viewState().workbook(), "=SUM(D1:D3)+");
                // The draft "=SUM(D1:D3)+" is 12 characters long, so position 12 with length 0
                // puts the caret at its end, after the plus sign, where a reference can follow.
                window.state().cellDraft().setTextSelection(tavelle::TextRange{12, 0});
                // Row 5, column 1 points at A5, the last reference, next to D1:D3 from the typed
                // text.
                ASSERT_TRUE(insertReference(window.state(), 5, 1, false,
                                            window.view->viewState().workbook()));
                expectGolden(gridPicture(window), "canvas-merge-references" + suffix);
            }
        }
}

} // namespace
