/*
 * Drives a GridScrollerView by scroll calls, wheel and pinch events and accessibility actions,
 * then reads back the geometry and reports that come out. ScrollerFixture owns the view and builds
 * a GridScrollerModel whose callbacks append to the fixture's vectors; a test applies that model
 * before it scrolls or sends events. Submitted tile jobs wait in InlineTileWorkers and posted work
 * in a ManualScheduler until a test drains them, while the ends of zooming and live scrolling come
 * in real time and need a wait. FrozenSheetGrid swaps the synthetic scenes for a real document and
 * compares the rendered panes with stored pictures.
 */
#include "Tavelle/app/GridScrollerView.h"

#include "ExcelLayout/SheetGeometry.h"
#include "ExcelRendering/tests/support/GoldenImage.h"
#include "Tavelle/app/GridAccessibleTableHost.h"
#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/grid/FrozenStrips.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/Scheduler.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using tavelle::GridPane;
using tavelle::GridScrollerModel;
using tavelle::GridScrollerView;

/// Runs every paint at once, on the calling thread.
struct InlineTileWorkers : tavelle::GridTileWorkers {
    // Jobs given to submit stay here until a test runs them itself, which lets it choose what
    // happens first, such as destroying the view.
    std::vector<std::function<void()>> queued;
    void submit(std::function<void()> job) override { queued.push_back(std::move(job)); }
    // The jobs finish before meanwhile starts, and both before the call returns, so the caller
    // finds its tiles painted without any thread or lock.
    void runAll(std::vector<std::function<void()>> &jobs,
                const std::function<void()> &meanwhile) override {
        for (auto &job : jobs)
            job();
        meanwhile();
    }
};

/// A grid of 5,000 × 5,000 points in an 800 × 600 view without scroll bars, headers 52 × 32.
struct ScrollerFixture {
    std::shared_ptr<InlineTileWorkers> workers = std::make_shared<InlineTileWorkers>();
    std::shared_ptr<tavelle::ManualScheduler> scheduler =
        std::make_shared<tavelle::ManualScheduler>();
    std::unique_ptr<GridScrollerView> view;
    std::vector<QRectF> viewports;
    std::vector<bool> scrolling;
    std::vector<std::pair<std::optional<double>, QPointF>> magnified;

    // A view that is never shown has no window, and its tiles are then painted at scale 2. Qt
    // holds back the resize event of a hidden widget, so the scroll area has not laid out its
    // viewport yet; that is why the viewport is sized by hand in this case.
    explicit ScrollerFixture(bool shown = true) {
        view = std::make_unique<GridScrollerView>(workers, scheduler);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(800, 600);
        if (shown)
            view->show();
        else
            view->viewport()->resize(800, 600);
    }

    // The content size includes the headers, so the sheet itself is 5000 - 52 = 4948 by 5000 - 32
    // = 4968 points. The banner is not part of it and adds to the scrollable height. The callbacks
    // capture the fixture by pointer, so it must stay at its address while the view holds the
    // model.
    GridScrollerModel model(QSizeF frozen = {}, double banner = 0) {
        GridScrollerModel model;
        model.contentSize = {5000, 5000};
        model.banner = banner;
        model.frozen = frozen;
        model.tiles.generation = "g1";
        model.tiles.sheetSize = {5000 - 52, 5000 - 32};
        model.tiles.frozen = {frozen.width(), frozen.height()};
        model.tiles.scene = [](GridPane, tavelle::TileKey key) {
            // Tiles are 256 points square: column 2, row 1 covers (512, 256) to (768, 512).
            excelmodel::ExcelScene scene;
            scene.viewport = {static_cast<double>(key.column) * 256,
                              static_cast<double>(key.row) * 256, 256, 256};
            return scene;
        };
        model.controller = std::make_shared<tavelle::GridScrollController>();
        model.onViewport = [this](QRectF rect) { viewports.push_back(rect); };
        model.onScrolling = [this](bool live) { scrolling.push_back(live); };
        model.onMagnify = [this](std::optional<double> factor, QPointF anchor) {
            magnified.emplace_back(factor, anchor);
        };
        return model;
    }
};

/// A wheel event without phase, as a mouse sends it.
void sendWheel(QWidget *target, QPointF at, int delta, Qt::KeyboardModifiers modifiers = {}) {
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

TEST(GridScrollerViewLayout, PlacesFrozenWindowsClipAndViewportForTheScrollPosition) {
    struct Case {
        const char *name;
        QSizeF frozen;
        double banner;
        QPointF scroll;
        QRectF clip, viewport;
        std::optional<QRectF> top, left;
    };
    // The frozen windows are given in sheet points, which leave out the headers: at (300, 500) the
    // top one starts at 300 - 52 = 248 and the left one at 500 - 32 = 468. A banner of 40 scrolled
    // by 10 leaves 30 in view, so the clip starts at 30 and is 570 high. Scrolled by 100 it is
    // gone, and the viewport starts at 100 - 40 = 60.
    const std::vector<Case> cases = {
        {"frozen both ways at (300, 500)",
         {100, 40},
         0,
         {300, 500},
         {0, 0, 800, 600},
         {300, 500, 800, 600},
         QRectF(248, 0, 800, 40),
         QRectF(0, 468, 100, 600)},
        {"banner partly shown",
         {0, 0},
         40,
         {0, 10},
         {0, 30, 800, 570},
         {0, 0, 800, 600},
         std::nullopt,
         std::nullopt},
        {"banner scrolled away",
         {0, 0},
         40,
         {0, 100},
         {0, 0, 800, 600},
         {0, 60, 800, 600},
         std::nullopt,
         std::nullopt},
        {"frozen columns only",
         {100, 0},
         0,
         {0, 300},
         {0, 0, 800, 600},
         {0, 300, 800, 600},
         std::nullopt,
         QRectF(0, 268, 100, 600)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScrollerFixture fixture;
        fixture.view->apply(fixture.model(c.frozen, c.banner));
        fixture.view->scrollTo(c.scroll);
        EXPECT_EQ(fixture.view->clipFrame(), c.clip);
        EXPECT_EQ(fixture.viewports.back(), c.viewport);
        EXPECT_EQ(fixture.view->lastTileUpdate(GridPane::top), c.top);
        EXPECT_EQ(fixture.view->lastTileUpdate(GridPane::left), c.left);
        EXPECT_EQ(fixture.view->showsTopWindow(), c.frozen.height() > 0);
        EXPECT_EQ(fixture.view->showsCorner(), c.frozen.height() > 0 && c.frozen.width() > 0);
        EXPECT_EQ(fixture.view->lastTileUpdate(GridPane::corner).has_value(),
                  fixture.view->showsCorner());
        // The body is updated for the raw scroll position, banner included: with the banner of 40
        // scrolled by 100 it gets y = 100, while the reported viewport has y = 60.
        EXPECT_EQ(fixture.view->lastTileUpdate(GridPane::main), QRectF(c.scroll, QSizeF(800, 600)));
    }
}

TEST(GridScrollerViewLayout, ScrollToClampsAndReportsEachViewportOnce) {
    ScrollerFixture fixture;
    fixture.view->apply(fixture.model({}, 40));
    fixture.view->scrollTo({-10, 1e9});
    // The banner adds 40 to the 5,000 points of content, of which 600 are in view, so y stops at
    // 4,440. The negative x stops at 0.
    EXPECT_EQ(fixture.view->clipBounds().topLeft(), QPointF(0, 5040 - 600));
    // Neither a repeated layout nor a scroll that clamps to the current position may report the
    // viewport again.
    const auto reports = fixture.viewports.size();
    fixture.view->layoutPanes();
    fixture.view->scrollTo({-10, 1e9});
    EXPECT_EQ(fixture.viewports.size(), reports);

    // The controller scrolls the view while it lives, and does nothing after.
    auto model = fixture.model();
    const auto controller = model.controller;
    fixture.view->apply(std::move(model));
    controller->scrollTo({100, 200});
    EXPECT_EQ(fixture.view->clipBounds().topLeft(), QPointF(100, 200));
    fixture.view.reset();
    controller->scrollTo({0, 0});
}

TEST(GridScrollerViewLayout, FrozenBodyStartsWithAWholeRowHoweverItIsScrolled) {
    // Row 1 frozen; rows of 15 points at zoom 1.4 are 21 view points, and the body's first
    // row starts whole at the freeze edge when the offset is a multiple of 21.
    const double zoom = 1.4;
    // Declared before the fixture and so destroyed after its view, whose wholeStart callback
    // refers to this geometry and the split.
    const excellayout::SheetGeometry geometry(zedaridev::Sheet("Frozen"), 400, 20);
    const tavelle::FrozenSplit split{2, 1, 0, 15};
    ScrollerFixture fixture;
    auto model = fixture.model({0, 21});
    model.wholeStart = [&](bool rows, double offset, bool forward) {
        return tavelle::wholeBodyStart(geometry, split, rows, offset, zoom, forward);
    };
    fixture.view->apply(std::move(model));
    QScrollBar *bar = fixture.view->verticalScrollBar();
    // The steps share one view and each starts where the one before stopped, so their order
    // matters: the direction of travel picks the row start. From 0, 37 goes forward to 42, two
    // rows of 21; from 42, 33 goes back to 21. The page lands on 30 rows, the wheel three rows
    // further at 693, and 999 after 1,008 goes back to 47 rows, 987.
    const struct {
        const char *name;
        std::function<void()> scroll;
        double y;
    } steps[] = {
        {"by pixels, down", [&] { bar->setValue(37); }, 42},
        {"by pixels, up", [&] { bar->setValue(33); }, 21},
        {"a page down", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }, 630},
        {"the wheel",
         [&] {
             sendWheel(fixture.view->viewport(), {50, 60}, -120);
         },
         693},
        {"to a point, down",
         [&] {
             fixture.view->scrollTo({0, 1001});
         },
         1008},
        {"to a point, up",
         [&] {
             fixture.view->scrollTo({0, 999});
         },
         987},
        // The document ends at 4,400, a third of a row past a whole start: the last position
        // is the next one, as the end of the scroll bar. Before the fix both stopped at 4,400
        // and cut the body's first row.
        {"to the end",
         [&] {
             // The content allows 5000 - 600 = 4,400, which lies between 209 rows (4,389) and 210
             // rows (4,410). The later start is taken, so the end of the sheet stays reachable.
             fixture.view->scrollTo({0, 1e9});
         },
         4410},
        {"the bar's end",
         [&] {
             // Leaving the end first makes the next line a real change; a bar set to the value it
             // already has emits nothing.
             bar->setValue(0);
             bar->setValue(bar->maximum());
         },
         4410},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.scroll();
        EXPECT_EQ(fixture.view->clipBounds().y(), step.y);
        EXPECT_EQ(fixture.viewports.back().y(), step.y);
        // The sheet point at the freeze edge is the top of a row.
        const double edge = step.y / zoom + split.height;
        const std::int64_t row = geometry.index(geometry.rowOffsets(), edge + 0.01);
        EXPECT_NEAR(geometry.plainCellRect(row, 1).minY(), edge, 1e-6);
    }
}

TEST(GridScrollerViewTiles, PaintsAtScaleTwoWithoutAWindowAndAtTheDisplayScaleWithOne) {
    struct Case {
        const char *name;
        bool shown;
        double scale;
        int pixels;
    };
    for (const Case &c :
         {Case{"no window", false, 2, 512}, Case{"offscreen window", true, 1, 256}}) {
        SCOPED_TRACE(c.name);
        ScrollerFixture fixture(c.shown);
        fixture.view->apply(fixture.model());
        const auto &body = fixture.view->tiles(GridPane::main);
        EXPECT_EQ(body.scale(), c.scale);
        // The queue is not drained here, so the image must already be there when apply returns. At
        // 256 points a tile, scale 2 gives 512 pixels.
        const auto &layer = body.layers().at({0, 0});
        ASSERT_NE(layer.image, nullptr);
        EXPECT_EQ(static_cast<const tavelle::GridTileQImage &>(*layer.image).image.width(),
                  c.pixels);
        EXPECT_EQ(body.origin(), (zedaridev::Point{52, 32}));
    }
    // A tile can be drawn without a view too: 256 points at scale 1.5 make 384 pixels a side. The
    // scene has no cells, so a point well inside shows the plain dark background.
    excelmodel::ExcelScene scene;
    scene.viewport = {0, 0, 256, 256};
    const auto tile = tavelle::renderTileImage(scene, excelmodel::ExcelAppearance::dark, 1, 1.5);
    ASSERT_NE(tile, nullptr);
    const QImage &image = static_cast<const tavelle::GridTileQImage &>(*tile).image;
    EXPECT_EQ(image.size(), QSize(384, 384));
    EXPECT_EQ(image.pixelColor(200, 200), QColor(0x17, 0x1D, 0x24));
}

TEST(GridScrollerViewTiles, RendersFinishingAfterTheViewIsGoneAreDropped) {
    ScrollerFixture fixture;
    fixture.view->apply(fixture.model());
    // With an empty queue the rest of the test would pass without checking anything. The fixture
    // holds its own references to the workers and the scheduler, so both outlive the view.
    ASSERT_FALSE(fixture.workers->queued.empty());
    fixture.view.reset();
    // The queued renders hold their layers weakly: with the view gone they paint nothing and
    // post nothing to install.
    for (auto &job : fixture.workers->queued)
        job();
    EXPECT_EQ(fixture.scheduler->runPending(), 0u);
}

TEST(GridScrollerViewGestures, PinchReportsTheTotalFactorAboutTheStartingAnchor) {
    ScrollerFixture fixture;
    fixture.view->apply(fixture.model());
    const QPointingDevice *device = QPointingDevice::primaryPointingDevice();
    const auto send = [&](Qt::NativeGestureType type, double value, QPointF at) {
        QNativeGestureEvent event(type, device, 2, at, at, fixture.view->mapToGlobal(at), value, {},
                                  1);
        QApplication::sendEvent(fixture.view->viewport(), &event);
    };
    send(Qt::BeginNativeGesture, 0, {100, 80});
    send(Qt::ZoomNativeGesture, 0.1, {300, 300});
    send(Qt::ZoomNativeGesture, 0.1, {310, 300});
    send(Qt::EndNativeGesture, 0, {320, 300});
    // Four events give three reports, as the begin only fixes the anchor. A zoom value of 0.1
    // multiplies the total by 1.1, which makes 1.1 and then 1.21, and the end comes without a
    // factor. The later positions, such as (300, 300), do not move the anchor.
    ASSERT_EQ(fixture.magnified.size(), 3u);
    EXPECT_DOUBLE_EQ(*fixture.magnified[0].first, 1.1);
    EXPECT_DOUBLE_EQ(*fixture.magnified[1].first, 1.21);
    EXPECT_FALSE(fixture.magnified[2].first.has_value());
    for (const auto &[factor, anchor] : fixture.magnified)
        EXPECT_EQ(anchor, QPointF(100, 80));

    // Ctrl+wheel is the same gesture, ending 150 ms after the last notch.
    fixture.magnified.clear();
    for (int notch = 0; notch < 2; ++notch)
        sendWheel(fixture.view->viewport(), {50, 60}, 120, Qt::ControlModifier);
    EXPECT_EQ(fixture.magnified.size(), 2u);
    // The closing report depends on real time and not on the manual scheduler, so the test waits
    // well past the 150 ms.
    QTest::qWait(250);
    ASSERT_EQ(fixture.magnified.size(), 3u);
    EXPECT_DOUBLE_EQ(*fixture.magnified[1].first, 1.21);
    EXPECT_FALSE(fixture.magnified[2].first.has_value());
    EXPECT_EQ(fixture.magnified[2].second, QPointF(50, 60));
    EXPECT_TRUE(fixture.scrolling.empty());
}

TEST(GridScrollerViewGestures, BurstOfWheelEventsIsOneLiveScroll) {
    ScrollerFixture fixture;
    fixture.view->apply(fixture.model());
    for (int i = 0; i < 3; ++i)
        sendWheel(fixture.view->viewport(), {50, 60}, -120);
    // The first event announces the scroll and the next two stay silent; the pause after them
    // brings the false.
    EXPECT_EQ(fixture.scrolling, std::vector<bool>{true});
    EXPECT_GT(fixture.view->clipBounds().y(), 0);
    QTest::qWait(250);
    EXPECT_EQ(fixture.scrolling, (std::vector<bool>{true, false}));
}

TEST(GridScrollerViewAccessibility, GridHoldsTheTableWhoseButtonsActivateCells) {
    ScrollerFixture fixture;
    auto model = fixture.model();
    model.accessibilityValue = QStringLiteral("100%");
    model.accessibilityRows = {{20, {{zedaridev::CellRef(1, 1), 64, "7"}}}};
    std::vector<zedaridev::CellRef> activated;
    model.activateCell = [&](zedaridev::CellRef cell) { activated.push_back(cell); };
    fixture.view->apply(std::move(model));

    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(fixture.view.get());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->text(QAccessible::UserText), QStringLiteral("workbook-grid"));
    EXPECT_EQ(grid->text(QAccessible::Value), QStringLiteral("100%"));
    QAccessibleInterface *table =
        QAccessible::queryAccessibleInterface(&fixture.view->accessibleTable());
    // The table lies inside the grid's tree.
    QAccessibleInterface *ancestor = table->parent();
    // Climbs until it meets the view's own interface. Running out of parents leaves null, which
    // the check below turns into a failure.
    while (ancestor && ancestor->object() != fixture.view.get())
        ancestor = ancestor->parent();
    EXPECT_NE(ancestor, nullptr);
    EXPECT_EQ(fixture.view->accessibleTable().geometry(), QRect(0, 0, 800, 600));
    QAccessibleInterface *a1 = table->child(0)->child(0);
    EXPECT_EQ(a1->text(QAccessible::UserText), QStringLiteral("cell-A1"));
    // Unscrolled, A1 starts right behind the headers. Accessible rectangles are in screen
    // coordinates, hence the mapping.
    EXPECT_EQ(a1->rect().topLeft(), fixture.view->accessibleTable().mapToGlobal(QPoint(52, 32)));
    a1->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(activated, std::vector<zedaridev::CellRef>{zedaridev::CellRef(1, 1)});
}

} // namespace

namespace {

/// A header strip drawn as a plain band, remembering its offset.
struct PlainStrip : tavelle::GridHeaderStrip {
    // Starts at -1, so a strip that was never given an offset cannot pass for one at 0.
    double offset = -1;
    void setOffset(double to) override { offset = to; }
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), QColor(242, 242, 242));
    }
};

/// A sheet of numbers frozen at B2, laid out by an editor state, in a 400 × 300 grid.
struct FrozenSheetGrid {
    tavelle::WorkbookFile file{excelengine::ExcelDocument::initFromWorkbook(
                                   zedaridev::Workbook({zedaridev::Sheet("Data")})),
                               std::nullopt, false};
    tavelle::EditorState state;
    std::optional<excellayout::SheetGeometry> geometry;
    std::shared_ptr<InlineTileWorkers> workers = std::make_shared<InlineTileWorkers>();
    std::shared_ptr<tavelle::ManualScheduler> scheduler =
        std::make_shared<tavelle::ManualScheduler>();
    // Declared after the file, state, geometry, workers and scheduler, and so destroyed before
    // them: the scene function it holds reads the first three through the struct's pointer.
    GridScrollerView view{workers, scheduler};
    QPointer<PlainStrip> columns = new PlainStrip, rows = new PlainStrip;

    explicit FrozenSheetGrid(bool shown) {
        state.display().setIsEditMode(true);
        std::vector<excelengine::ExcelDocument::CellEntry> entries;
        // A cell's number tells its place: row 3, column 7 holds 307, so a misplaced tile shows in
        // the picture.
        for (int row = 1; row <= 80; ++row)
            for (int column = 1; column <= 20; ++column)
                entries.emplace_back(zedaridev::CellRef(row, column),
                                     std::to_string(row * 100 + column));
        performSetCellInputs(state, tavelle::WorkbookBinding::to(file), 0, entries);
        geometry.emplace(file.document.workbook().sheets[0], 80, 20);
        const zedaridev::CellRef frozenAt(2, 2);
        updateTileGeneration(state, *geometry, frozenAt, 1.0);

        GridScrollerModel model;
        const auto size = geometry->size();
        model.contentSize = {size.width + 52, size.height + 32};
        // Freezing at B2 keeps row 1 and column A in place, and offset 1 is where the first row or
        // column ends.
        model.frozen = {geometry->columnOffsets()[1], geometry->rowOffsets()[1]};
        model.tiles.generation = state.caches().tileGeneration();
        model.tiles.sheetSize = {size.width, size.height};
        model.tiles.frozen = {model.frozen.width(), model.frozen.height()};
        model.columnStrip = columns.data();
        model.rowStrip = rows.data();
        // The frozen cell is local to the constructor and therefore copied. The rest is reached
        // through this, so the struct must not be moved or copied.
        model.tiles.scene = [this, frozenAt](GridPane pane, tavelle::TileKey key) {
            return tileScene(state, key.column, key.row, pane, file.document, *geometry, frozenAt,
                             1.0);
        };
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(400, 300);
        if (shown)
            view.show();
        else
            view.viewport()->resize(400, 300);
        view.apply(std::move(model));
        view.scrollTo({300, 500});
        // Every queued tile painted and installed.
        for (int round = 0; round < 3; ++round) {
            // The queue is taken away before it runs, since a job that submits another would
            // otherwise grow the vector being walked. Installing tiles and laying out again may
            // ask for more, which the next round picks up.
            auto jobs = std::move(workers->queued);
            workers->queued.clear();
            for (auto &job : jobs)
                job();
            scheduler->runPending();
            view.layoutPanes();
        }
    }
};

TEST(GridScrollerViewPicture, FrozenPanesMeetTheBodyWithoutSeams) {
    struct Case {
        const char *name;
        bool shown;
        double scale;
    };
    for (const Case &c : {Case{"scale-1", true, 1}, Case{"scale-2", false, 2}}) {
        SCOPED_TRACE(c.name);
        FrozenSheetGrid grid(c.shown);
        ASSERT_EQ(grid.view.tiles(GridPane::main).scale(), c.scale);
        // A tile still pending would leave a hole in the picture, so the test stops here and does
        // not compare it.
        ASSERT_TRUE(grid.view.tiles(GridPane::main).pending().empty());
        EXPECT_EQ(grid.columns->geometry(), QRect(0, 0, 400, 32));
        EXPECT_EQ(grid.columns->offset, 300);
        EXPECT_EQ(grid.rows->geometry(), QRect(0, 0, 52, 300));
        EXPECT_EQ(grid.rows->offset, 500);
        QImage picture(QSize(400, 300) * c.scale, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(c.scale);
        picture.fill(Qt::white);
        grid.view.render(&picture);
        excelrendering::painttest::expectGolden(
            picture.convertToFormat(QImage::Format_RGB32),
            zedaridev::testsupport::testdataPath(std::string("golden/grid-frozen-at-b2-") + c.name
                                                 + ".png"),
            std::getenv("CORVANE_UPDATE_GOLDENS") != nullptr);
    }
}

} // namespace
