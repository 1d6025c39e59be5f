/*
 * Checks how row and column headers are drawn, and how pointer, menu and accessibility input
 * becomes calls on the functions they were given. StripWindow and OverlayWindow install functions
 * that append to a log, so a test sends events and compares the whole log, which also catches
 * calls that should not happen. A widget needs its model or content before it gets events. Drawing
 * is checked by reading pixels of a rendered image or by comparing it with a stored picture. Many
 * positions follow from columns 48 wide, rows 15 high and headers of 52 by 32.
 */
#include "Tavelle/app/HeaderStripView.h"

#include "ExcelRendering/tests/support/GoldenImage.h"
#include "Tavelle/app/AxisGroupBar.h"
#include "Tavelle/app/HeaderControl.h"
#include "Tavelle/app/HeaderOverlayView.h"
#include "Tavelle/app/tests/support/Appearance.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using excellayout::SheetGeometry;
using tavelle::FrozenHeader;
using tavelle::headerColors;
using tavelle::HeaderControl;
using tavelle::HeaderMenuItem;
using tavelle::HeaderOverlayView;
using tavelle::HeaderStripModel;
using tavelle::HeaderStripView;

/// Column 3 hidden; columns and rows at the sheet's defaults otherwise (48 by 15 points).
SheetGeometry sampleGeometry() {
    // The hidden column takes no width, so the column offsets run 0, 48, 96, 96, 144 and D starts
    // where B ends. The geometry covers 60 rows and 20 columns.
    zedaridev::Sheet sheet("Sheet1");
    std::map<std::int64_t, zedaridev::ColumnDimension> columns;
    columns[3].hidden = true;
    sheet.setColumnDimensions(columns);
    return SheetGeometry(sheet, 60, 20);
}

/// A shown strip whose functions record their calls.
struct StripWindow {
    QWidget window;
    HeaderStripView *strip = new HeaderStripView();
    std::vector<std::string> calls;
    int menuItemsRun = 0;

    explicit StripWindow(bool columns = true) {
        // From here on the window owns the strip and deletes it with itself.
        strip->setParent(&window);
        strip->setGeometry(columns ? QRect(0, 0, 400, 32) : QRect(0, 0, 52, 300));
        strip->setModel(model(columns));
        window.resize(400, 300);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }

    HeaderStripModel model(bool columns) {
        HeaderStripModel model;
        model.columns = columns;
        model.geometry = sampleGeometry();
        // Where the first header starts along the strip: after the 52 points of the row headers'
        // width, or the 32 of the column headers' height.
        model.leading = columns ? 52 : 32;
        model.select = [this](std::int64_t i) { calls.push_back("select " + std::to_string(i)); };
        model.extend = [this](std::int64_t i) { calls.push_back("extend " + std::to_string(i)); };
        // A drag step brings a size and the end of the drag brings none; the log keeps the two
        // apart.
        model.resize = [this](std::int64_t i, std::optional<double> size) {
            calls.push_back("resize " + std::to_string(i) + (size ? " size" : " end"));
        };
        model.autofit = [this](std::int64_t i) { calls.push_back("autofit " + std::to_string(i)); };
        model.menu = [this](std::int64_t i) {
            calls.push_back("menu " + std::to_string(i));
            // Both items add to the same counter, so a run of the disabled one would show as well.
            return std::vector<HeaderMenuItem>{
                {"Flag Column", "flag.fill", true, [this] { ++menuItemsRun; }},
                {"Cut", "scissors", false, [this] { ++menuItemsRun; }}};
        };
        return model;
    }
    /// The x of column `column`'s right edge.
    double edge(std::int64_t column) const {
        // Offsets count from 0 and columns from 1, so the entry at the column's own number is its
        // right edge: column 1 gives 52 + 48 = 100. This holds while the strip is not scrolled.
        return 52 + strip->model()->geometry.columnOffsets()[static_cast<std::size_t>(column)];
    }
};

TEST(HeaderStripView, MouseGesturesReachTheModel) {
    StripWindow window;
    // A double click on A's edge: the first press starts a resize that never moves, the
    // second click auto-fits, once.
    const QPoint edgeOfA(static_cast<int>(window.edge(1)) - 2, 10);
    QTest::mouseDClick(window.strip, Qt::LeftButton, {}, edgeOfA);
    // The point is x = 98, inside A's resize zone, so the clicks log no select. A resize that
    // never moved logs no end either.
    EXPECT_EQ(window.calls, std::vector<std::string>{"autofit 1"});
    EXPECT_FALSE(window.strip->gesture().drag());

    window.calls.clear();
    QTest::mousePress(window.strip, Qt::LeftButton, {}, edgeOfA);
    // Built by hand so that it carries the held left button. The 6 points from the press are
    // enough to count as a resize.
    QMouseEvent move(QEvent::MouseMove, QPointF(edgeOfA + QPoint(6, 0)),
                     window.strip->mapToGlobal(QPointF(edgeOfA + QPoint(6, 0))), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(window.strip, &move);
    QTest::mouseRelease(window.strip, Qt::LeftButton, {}, edgeOfA + QPoint(6, 0));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"resize 1 size", "resize 1 end"}));

    // The cursor shows the resize zone, and the arrow elsewhere. The moves are sent to the
    // strip alone: a pointer moved for the whole application would stay over later tests.
    const auto hover = [&](QPoint at) {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), window.strip->mapToGlobal(QPointF(at)),
                          Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(window.strip, &event);
        return window.strip->cursor().shape();
    };
    EXPECT_EQ(hover(edgeOfA), Qt::SplitHCursor);
    // This point lies before the first header, which starts at 52.
    EXPECT_EQ(hover(QPoint(30, 10)), Qt::ArrowCursor);
    EXPECT_EQ(hover(edgeOfA), Qt::SplitHCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(window.strip, &leave);
    EXPECT_EQ(window.strip->cursor().shape(), Qt::ArrowCursor);
}

TEST(HeaderStripView, ContextMenuSelectsAnUnselectedHeaderAndRunsItemsByTag) {
    StripWindow window;
    // The changed copy replaces the strip's model, and its functions still write to this window's
    // log.
    HeaderStripModel model = *window.strip->model();
    model.selected = std::pair<std::int64_t, std::int64_t>{1, 2};
    window.strip->setModel(model);
    const auto openAt = [&](double x) {
        const QPoint at(static_cast<int>(x), 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, window.strip->mapToGlobal(at));
        QApplication::sendEvent(window.strip, &event);
        EXPECT_TRUE(event.isAccepted());
    };
    // The first point is x = 110, in B and inside the selection of columns 1 to 2, so it only asks
    // for the menu. The second is 158: B and the hidden C both end at 148, so it falls in D, which
    // is selected before its menu is requested.
    openAt(window.edge(1) + 10);
    openAt(window.edge(2) + 10);
    // Column 3 is hidden, so the header after B is D.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"menu 2", "select 4", "menu 4"}));
    QMenu *menu = window.strip->contextMenu();
    ASSERT_TRUE(menu);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Flag Column"));
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[0]->icon().isNull());
    EXPECT_FALSE(actions[1]->isEnabled());
    actions[0]->trigger();
    // The two items have tags 0 and 1, so both calls are out of range and must do nothing. The
    // count of 1 below comes from the trigger alone.
    window.strip->performItem(2);
    window.strip->performItem(-1);
    EXPECT_EQ(window.menuItemsRun, 1);
    menu->close();
}

TEST(HeaderStripView, AccessibilityButtonsNameVisibleHeadersAndPressSelects) {
    StripWindow columns;
    QAccessibleInterface *strip = QAccessible::queryAccessibleInterface(columns.strip);
    ASSERT_TRUE(strip);
    std::vector<QString> names;
    for (int i = 0; i < strip->childCount(); ++i)
        names.push_back(strip->child(i)->text(QAccessible::Name));
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], QStringLiteral("Column A"));
    EXPECT_EQ(names[1], QStringLiteral("Column B"));
    // No button for the hidden column C.
    EXPECT_EQ(names[2], QStringLiteral("Column D"));
    // The buttons are kept while nothing moved, and rebuilt for a new offset.
    QAccessibleInterface *first = strip->child(0);
    // Comparing the pointers shows that the same offset leaves the buttons alone. The pointer must
    // not be used once a new offset has rebuilt them.
    columns.strip->setOffset(0);
    EXPECT_EQ(strip->child(0), first);
    // This is the whole width of A, so B becomes the first header in view.
    columns.strip->setOffset(48);
    EXPECT_EQ(strip->child(0)->text(QAccessible::Name), QStringLiteral("Column B"));
    strip->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(columns.calls, std::vector<std::string>{"select 2"});

    StripWindow rows(false);
    QAccessibleInterface *rowStrip = QAccessible::queryAccessibleInterface(rows.strip);
    // Of the strip's 300 points 32 are leading, and the other 268 hold 17 whole rows of 15.
    // Children count from 0, so child 11 is row 12, named by its bare number.
    ASSERT_GE(rowStrip->childCount(), 12);
    EXPECT_EQ(rowStrip->child(11)->text(QAccessible::Name), QStringLiteral("12"));
    EXPECT_EQ(rowStrip->child(11)->role(), QAccessible::Button);
}

TEST(HeaderStripView, WithoutAWindowLinesAreHalfAPoint) {
    HeaderStripView strip;
    HeaderStripModel model;
    model.geometry = sampleGeometry();
    strip.setModel(model);
    strip.resize(200, 32);
    // Two pixels a point make a line of half a point exactly one pixel wide, so the pixels beside
    // it must be background.
    QImage image(QSize(400, 64), QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    strip.render(&image);
    // Column A ends 52 + 48 points in: its edge line is the one device pixel before 200.
    const QRgb background = headerColors(false, strip.palette()).background.rgb();
    EXPECT_NE(image.pixel(199, 10), background);
    EXPECT_EQ(image.pixel(198, 10), background);
    EXPECT_EQ(image.pixel(200, 10), background);
    // The bottom line is one device pixel high too.
    EXPECT_NE(image.pixel(150, 63), background);
    EXPECT_EQ(image.pixel(150, 62), background);
}

TEST(HeaderStripView, LabelFontShrinksOnlyToFitItsArea) {
    // The same seven digits shrink for 44 points and keep their 12 pixels for 200, so it is the
    // width available that decides and not the length of the text.
    const struct {
        const char *text;
        double width;
        bool smaller;
    } cases[] = {{"1048576", 44, true},
                 {"9999999", 30, true},
                 {"12", 44, false},
                 {"XFD", 40, false},
                 {"1048576", 200, false}};
    const QFont base = QApplication::font();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        const QFont font = tavelle::headerLabelFont(base, 12, QString::fromLatin1(c.text), c.width);
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(QString::fromLatin1(c.text)), c.width);
        // A font below the 12 pixels asked for is right just where the case expects one, which
        // also catches shrinking without need. The next check sets 4 pixels as the floor.
        EXPECT_EQ(font.pixelSize() < 12, c.smaller);
        EXPECT_GE(font.pixelSize(), 4);
    }
}

TEST(HeaderStripView, LastRowNumberStaysInItsLabelArea) {
    // A row strip narrower than the seven digits at the labels' 12 pixels.
    HeaderStripView strip;
    HeaderStripModel model;
    model.geometry = SheetGeometry(zedaridev::Sheet("Sheet1"), 1048576, 1);
    model.columns = false;
    model.headers = {40, 32};
    // Offsets count from 0, so entry 1,048,575 is the top of row 1,048,576.
    const double lastTop = model.geometry.rowOffsets()[1048575];
    strip.setModel(model);
    // Scrolled by the header height plus its own top, the last row starts at y = 0 of the strip.
    strip.setOffset(model.headers.height() + lastTop);
    strip.resize(40, 30);
    QImage image(QSize(40, 30), QImage::Format_RGB32);
    image.fill(Qt::white);
    strip.render(&image);
    // The label is centred in the row less its bottom 8 points; the right edge line is at 39.
    const QRgb background = headerColors(false, strip.palette()).background.rgb();
    // These are the values of an empty range. Without any ink both margin checks would pass, so
    // the ink count is what catches a missing label.
    int ink = 0, left = 40, right = -1;
    // The row is 15 high and the strip 40 wide; stopping before y = 14 and x = 39 leaves out the
    // lines along the row's bottom and the strip's right edge.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 39; ++x)
            if (image.pixel(x, y) != background) {
                ++ink;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(ink, 20);
    EXPECT_GT(left, 0);
    EXPECT_LT(right, 38);
}

// On a 96-dpi screen (4/3 pixels a point) the row numbers of rows little higher than their
// 12-point labels (13.8 and 15 points, the first at the strip's top) show whole: as tall as the
// number of a 40-point row, starting inside their row.
TEST(HeaderStripView, RowNumbersStayWholeInLowRows) {
    const double scale = 4.0 / 3.0;
    zedaridev::Sheet sheet("Sheet1");
    std::map<std::int64_t, zedaridev::RowDimension> rows;
    rows[1].height = 13.8;
    rows[2].height = 15;
    rows[3].height = 40;
    sheet.setRowDimensions(rows);
    HeaderStripView strip;
    HeaderStripModel model;
    // The three rows start at 0, 13.8 and 28.8 points and the last ends at 68.8, the heights used
    // in the scans below.
    model.geometry = SheetGeometry(sheet, 3, 1);
    model.columns = false;
    model.zoom = scale;
    model.chrome.scale = scale;
    model.headers = {52 * scale, 32 * scale};
    strip.setModel(model);
    // Scrolling by the header height alone puts the top of row 1 at the top of the strip, the
    // place where a label is most easily cut off.
    strip.setOffset(model.headers.height());
    strip.resize(int(52 * scale), int(69 * scale));
    QImage image(strip.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    strip.render(&image);
    const QRgb background = headerColors(false, strip.palette()).background.rgb();
    // The pixel rows of ink left of the strip's edge line between two heights in points.
    const auto inkRows = [&](double from, double to) {
        // The bounds are rounded inwards, so a pixel row shared with a neighbour does not count:
        // 13.8 to 28.8 points are 18.4 to 38.4 pixels, and rows 19 to 37 are scanned. The limit of
        // 200 skips the faint edges of the glyphs. Without ink the result is -1 twice, which the
        // callers assert against.
        int first = -1, last = -1;
        for (int y = int(std::ceil(from * scale)); y < int(to * scale); ++y)
            for (int x = 0; x < image.width() - 2; ++x)
                if (image.pixel(x, y) != background && qGray(image.pixel(x, y)) < 200) {
                    first = first < 0 ? y : first;
                    last = y;
                }
        return std::pair{first, last};
    };
    // The 40-point row has room to spare, so its number gives the full height the low rows are
    // measured against.
    const auto [tallTop, tallBottom] = inkRows(28.8, 68.8);
    ASSERT_GE(tallTop, 0);
    const int tallHeight = tallBottom - tallTop + 1;
    const struct {
        const char *row;
        double top, bottom;
    } low[] = {{"1", 0, 13.8}, {"2", 13.8, 28.8}};
    for (const auto &row : low) {
        SCOPED_TRACE(row.row);
        const auto [top, bottom] = inkRows(row.top, row.bottom);
        ASSERT_GE(top, 0);
        // For row 1 this demands a blank pixel row above the number. For row 2 the ink may begin
        // at pixel 19, the first one scanned.
        EXPECT_GT(top, int(row.top * scale));
        EXPECT_NEAR(bottom - top + 1, tallHeight, 1);
    }
}

TEST(HeaderControl, UpdatesRepaintOnlyForLabelChangesAndUseTheNewFunctions) {
    HeaderControl::HeaderView view;
    view.resize(60, 32);
    std::vector<std::string> calls;
    // The control is a plain value, and update copies its state into a view that lives on. The
    // lambdas refer to the local log, which outlasts the clicks.
    HeaderControl control{12, QStringLiteral("C"), false, [&] { calls.push_back("old"); }, {}, {}};
    control.update(view);
    EXPECT_EQ(view.repaints(), 1);
    EXPECT_EQ(view.accessibleName(), QStringLiteral("C"));
    control.items = {{"Copy", "doc.on.doc", true, [&] { calls.push_back("copy"); }}};
    // Neither this nor the new item changes the label, so the repaint count stays at 1. The click
    // below must still reach the new function and not the one from the first update.
    control.select = [&] { calls.push_back("new"); };
    control.update(view);
    EXPECT_EQ(view.repaints(), 1);
    QTest::mouseClick(&view, Qt::LeftButton);
    view.performItem(0);
    // With a single item, index 1 is out of range and adds nothing to the log.
    view.performItem(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"new", "copy"}));
    control.selected = true;
    control.update(view);
    EXPECT_EQ(view.repaints(), 2);
}

TEST(HeaderControl, SecondaryClickSelectsOnlyAnUnselectedHeader) {
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        QWidget window;
        auto *view = new HeaderControl::HeaderView(&window);
        view->setGeometry(0, 0, 60, 32);
        window.show();
        int selects = 0;
        // The control is a temporary, gone before the event arrives, so the view works from what
        // update stored.
        HeaderControl{12,       QStringLiteral("C"),
                      selected, [&] { ++selects; },
                      {},       {{"Copy", "doc.on.doc", true, {}}}}
            .update(*view);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                view->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(view, &event);
        // An already selected header keeps the selection as it is, so a menu opened on one of
        // several selected headers can act on them together. The menu opens either way.
        EXPECT_EQ(selects, selected ? 0 : 1);
        ASSERT_TRUE(view->contextMenu());
        EXPECT_EQ(view->contextMenu()->actions().size(), 1);
        view->contextMenu()->close();
    }
}

TEST(HeaderControl, DragAcrossHeadersExtendsEachOneUnderThePointer) {
    QWidget window;
    window.resize(300, 40);
    std::vector<int> extended;
    std::vector<HeaderControl::HeaderView *> views;
    // The headers of columns 3 to 5 lie side by side at x = 0, 60 and 120. Their functions copy
    // the column number, since the loop variable is gone by the time a move arrives.
    for (int column = 3; column <= 5; ++column) {
        auto *view = new HeaderControl::HeaderView(&window);
        view->setGeometry((column - 3) * 60, 0, 60, 32);
        HeaderControl{12,
                      QString::number(column),
                      false,
                      {},
                      [&extended, column] { extended.push_back(column); },
                      {}}
            .update(*view);
        views.push_back(view);
    }
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    for (const int x : {10, 70, 130}) {
        // The pressed view keeps receiving the moves, in its own coordinates.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 10), views[0]->mapToGlobal(QPointF(x, 10)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(views[0], &move);
    }
    // The last header ends at 180, so 250 is over the bare window and must extend nothing.
    QMouseEvent outside(QEvent::MouseMove, QPointF(250, 10),
                        views[0]->mapToGlobal(QPointF(250, 10)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(views[0], &outside);
    EXPECT_EQ(extended, (std::vector<int>{3, 4, 5}));
}

/// An overlay of frozen rows 1 to 3, with every function recorded.
struct OverlayWindow {
    QWidget window;
    HeaderOverlayView *overlay = new HeaderOverlayView(&window);
    std::vector<std::string> calls;

    tavelle::HeaderOverlayActions actions() {
        tavelle::HeaderOverlayActions actions;
        // Keeps the pointer and not a copy of the text, which works because string literals are
        // passed, and they last for the whole program.
        const auto record = [this](const char *what) {
            return [this, what](std::int64_t index, bool columns) {
                calls.push_back(std::string(what) + " " + std::to_string(index)
                                + (columns ? " columns" : " rows"));
            };
        };
        actions.select = record("select");
        actions.extend = record("extend");
        actions.autofit = record("autofit");
        actions.endHandleDrag = record("end");
        // Distance and size are cut to whole points, so the log can be compared as text without
        // decimals.
        actions.dragHandle = [this](std::int64_t index, bool, double translation, double size) {
            calls.push_back("drag " + std::to_string(index) + " "
                            + std::to_string(static_cast<int>(translation)) + " "
                            + std::to_string(static_cast<int>(size)));
        };
        actions.menu = [](std::int64_t, bool) { return std::vector<HeaderMenuItem>{}; };
        actions.selectAll = [this] { calls.push_back("select all"); };
        return actions;
    }
};

TEST(HeaderOverlayView, FrozenRowsGetHeadersBelowTheCorner) {
    OverlayWindow window;
    tavelle::HeaderOverlay overlay;
    // The rectangles are measured from below the corner: row 3 at y = 30 ends up at 32 + 30 = 62
    // in the overlay. The headers take the corner's width of 52 and not the 48 given here.
    for (int row = 1; row <= 3; ++row)
        overlay.rows.push_back(
            {row, QString::number(row), QRectF(0, 15 * (row - 1), 48, 15), row == 2, false});
    overlay.corner = {52, 32};
    overlay.box = {52, 32 + 45};
    window.overlay->apply(overlay, 1, false, window.actions());
    // Read after apply, because the size comes from the content's box, here 52 by 32 + 45 = 77.
    window.overlay->resize(window.overlay->boxSize());
    window.window.resize(200, 200);
    window.window.show();
    (void)QTest::qWaitForWindowExposed(&window.window);

    EXPECT_TRUE(window.overlay->columnHeaders().empty());
    ASSERT_EQ(window.overlay->rowHeaders().size(), 3u);
    EXPECT_EQ(window.overlay->rowHeaders()[0]->geometry(), QRect(0, 32, 52, 15));
    EXPECT_EQ(window.overlay->rowHeaders()[2]->geometry(), QRect(0, 62, 52, 15));
    EXPECT_TRUE(window.overlay->rowHeaders()[1]->control().selected());
    // The overlay takes the pointer over its headers and the corner only.
    EXPECT_TRUE(window.overlay->mask().contains(QPoint(10, 40)));
    EXPECT_FALSE(window.overlay->mask().contains(QPoint(60, 40)));

    QTest::mouseClick(&window.overlay->cornerButton(), Qt::LeftButton);
    QTest::mouseClick(&window.overlay->rowHeaders()[0]->control(), Qt::LeftButton);
    QWidget &handle = window.overlay->rowHeaders()[2]->handle();
    // From the press at y = 3 the moves to 4 and 13 are 1 and 10 points long, and the second alone
    // is logged. The double click afterwards starts no drag, so it logs the auto-fit without
    // another end.
    QTest::mousePress(&handle, Qt::LeftButton, {}, QPoint(10, 3));
    for (const int y : {4, 13}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(10, y), handle.mapToGlobal(QPointF(10, y)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&handle, &move);
    }
    QTest::mouseRelease(&handle, Qt::LeftButton, {}, QPoint(10, 13));
    QTest::mouseDClick(&handle, Qt::LeftButton, {}, QPoint(10, 3));
    // A move of 1 point stays in the dead zone; 10 points is reported with the row's size.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"select all", "select 1 rows", "drag 3 10 15",
                                                      "end 3 rows", "autofit 3 rows"}));
}

TEST(AxisGroupBar, OneButtonPerBandTogglingItInEditingMode) {
    tavelle::AxisGroupBar bar;
    std::vector<std::string> toggled;
    const std::vector<tavelle::AxisGroup> bands{{false, 2, 4, 1, true}, {true, 1, 3, 1, false}};
    bar.update(bands, false, [&](const tavelle::AxisGroup &band) { toggled.push_back(band.id()); });
    auto buttons = bar.buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Rows 2\u20134"));
    EXPECT_EQ(buttons[1]->objectName(), QStringLiteral("true:1:1:3"));
    EXPECT_FALSE(buttons[0]->isEnabled());
    bar.update(bands, true, [&](const tavelle::AxisGroup &band) { toggled.push_back(band.id()); });
    // The bands are the same and just the editing flag changed, so the buttons are kept, and the
    // pointers taken before the second update can still be clicked.
    EXPECT_EQ(bar.buttons(), buttons);
    buttons[1]->click();
    EXPECT_EQ(toggled, std::vector<std::string>{"true:1:1:3"});
}

/// Both strips, the overlay of frozen column A and rows 1 and 2, with B:C selected and row 4
/// flagged, as the grid places them.
class HeaderPicture : public QWidget {
public:
    HeaderPicture(double zoom, bool dark) {
        tavelle::paneltest::useAppearance(*this, dark);
        zedaridev::Sheet sheet("Sheet1");
        const SheetGeometry geometry(sheet, 40, 12);
        // One column of 48 and two rows of 15 are frozen, which makes 96 by 60 at zoom 2.
        const double frozenWidth = geometry.columnOffsets()[1] * zoom;
        const double frozenHeight = geometry.rowOffsets()[2] * zoom;
        for (const bool columns : {true, false}) {
            auto *strip = new HeaderStripView();
            strip->setParent(this);
            HeaderStripModel model;
            model.columns = columns;
            model.geometry = geometry;
            model.zoom = zoom;
            // The strip's own headers begin after the frozen ones, which the overlay draws: at
            // zoom 2 that is 52 + 96 = 148 across and 32 + 60 = 92 down.
            model.leading = columns ? 52 + frozenWidth : 32 + frozenHeight;
            if (columns)
                model.selected = std::pair<std::int64_t, std::int64_t>{2, 3};
            else
                model.flagged = {4};
            model.dark = dark;
            strip->setModel(model);
            strip->setGeometry(columns ? QRect(0, 0, 420, 32) : QRect(0, 0, 52, 220));
            strip->setOffset(0);
        }
        // Created after the strips, so it lies on top of them where they overlap.
        auto *overlay = new HeaderOverlayView(this);
        tavelle::HeaderOverlay content;
        // The content is in points before zoom while the headers keep their size, so the corner is
        // divided first. At zoom 2 it is 26 by 16 and the box 74 by 46, which doubled gives 148 by
        // 92, just where the strips' headers begin.
        content.corner = {52 / zoom, 32 / zoom};
        content.box =
            content.corner + QSizeF(geometry.columnOffsets()[1], geometry.rowOffsets()[2]);
        content.columns.push_back(
            {1, QStringLiteral("A"),
             QRectF(0, 0, geometry.columnOffsets()[1], geometry.rowOffsets()[1]), false, false});
        for (int row = 1; row <= 2; ++row)
            content.rows.push_back(
                {row, QString::number(row),
                 QRectF(0, geometry.rowOffsets()[row - 1], geometry.columnOffsets()[1],
                        geometry.rowOffsets()[row] - geometry.rowOffsets()[row - 1]),
                 false, row == 2});
        overlay->apply(content, zoom, dark, {});
        overlay->setGeometry(QRect(QPoint(0, 0), overlay->boxSize()));
        resize(420, 220);
    }
};

TEST(HeaderStripPicture, StripsAndOverlayAtTwoZoomsInBothAppearances) {
    // Has to live as long as the test, so that the four pictures are laid out and drawn with the
    // same font.
    tavelle::paneltest::GoldenFontScope font;
    for (const double zoom : {1.0, 2.0})
        for (const bool dark : {false, true}) {
            const std::string name = std::string("header-strips-zoom-") + (zoom == 1 ? "1" : "2")
                                     + (dark ? "-dark" : "");
            SCOPED_TRACE(name);
            HeaderPicture picture(zoom, dark);
            picture.show();
            // Handles the events that showing the widget has queued, so that layout is settled
            // before the grab.
            QApplication::processEvents();
            excelrendering::painttest::expectGolden(
                picture.grab().toImage().convertToFormat(QImage::Format_RGB32),
                zedaridev::testsupport::testdataPath("golden/" + name + ".png"),
                std::getenv("CORVANE_UPDATE_GOLDENS") != nullptr);
        }
}

TEST(HeaderStripPicture, OutlineBarInBothAppearances) {
    tavelle::paneltest::GoldenFontScope font;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        tavelle::AxisGroupBar bar;
        tavelle::paneltest::useAppearance(bar, dark);
        bar.setAutoFillBackground(true);
        bar.update({{false, 3, 8, 1, false}, {false, 5, 6, 2, true}, {true, 1, 3, 1, false}}, true,
                   {});
        // The height is asked for after update, once the buttons it depends on exist.
        bar.resize(420, bar.sizeHint().height());
        bar.show();
        QApplication::processEvents();
        // Earlier tests leave the pointer where the bar shows: no button is under it here, so
        // none shows its bezel.
        for (QToolButton *button : bar.buttons())
            button->setAttribute(Qt::WA_UnderMouse, false);
        excelrendering::painttest::expectGolden(
            bar.grab().toImage().convertToFormat(QImage::Format_RGB32),
            zedaridev::testsupport::testdataPath(std::string("golden/outline-bar")
                                                 + (dark ? "-dark" : "") + ".png"),
            std::getenv("CORVANE_UPDATE_GOLDENS") != nullptr);
    }
}

} // namespace
