/*
 * Checks how a strip of column or row headers turns view positions into headers and mouse gestures
 * into calls on its model. Points are placed from the offsets of one small sample geometry. A
 * recorder supplies the model's functions and writes each call down as text; a gesture is fed
 * press, dragTo and release in that order, and comparing the whole list then also shows that
 * nothing extra was called. The other tests ask free functions for hits, rectangles, visible
 * indices, buttons and cursors.
 */
#include "Tavelle/grid/HeaderStrip.h"

#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using excellayout::SheetGeometry;
using tavelle::HeaderHit;
using tavelle::HeaderStripGesture;
using tavelle::HeaderStripModel;

/// Column 2 is 12 points wide (11/7 characters is 16 pixels), column 3 hidden, the others and
/// every row at the sheet's defaults.
SheetGeometry sampleGeometry(std::optional<SheetGeometry::IndexSet> focusedColumns = {}) {
    zedaridev::Sheet sheet("Sheet1");
    std::map<std::int64_t, zedaridev::ColumnDimension> columns;
    columns[2].width = 11.0 / 7;
    columns[3].hidden = true;
    sheet.setColumnDimensions(columns);
    // Without focused columns the whole sheet is laid out; with a set such as 5 and 7, just those
    // columns take up room.
    return SheetGeometry(sheet, 100, 20, std::nullopt, std::move(focusedColumns));
}

/// A strip whose functions record what they were called with.
struct Recorder {
    std::vector<std::string> calls;

    // The functions capture this recorder by address, so it must outlive the model and stay where
    // it is. A negative leading asks for the usual start, 52 for columns and 32 for rows; 0 or
    // more is taken as given.
    HeaderStripModel model(bool columns, double zoom = 1, double leading = -1) {
        HeaderStripModel model;
        model.columns = columns;
        model.geometry = sampleGeometry();
        model.zoom = zoom;
        model.leading = leading >= 0 ? leading : (columns ? 52 : 32);
        model.select = [this](std::int64_t i) { calls.push_back("select " + std::to_string(i)); };
        model.extend = [this](std::int64_t i) { calls.push_back("extend " + std::to_string(i)); };
        // std::to_string writes six decimals, so expected texts must be built through it too. An
        // empty size, which ends a drag, is written as the word end.
        model.resize = [this](std::int64_t i, std::optional<double> size) {
            calls.push_back("resize " + std::to_string(i) + " "
                            + (size ? std::to_string(*size) : std::string("end")));
        };
        model.autofit = [this](std::int64_t i) { calls.push_back("autofit " + std::to_string(i)); };
        model.menu = [this](std::int64_t i) {
            calls.push_back("menu " + std::to_string(i));
            return std::vector<tavelle::HeaderMenuItem>{{"Copy", "doc.on.doc", true, {}}};
        };
        return model;
    }
};

TEST(HeaderStrip, HitTestFindsTheHeaderAndItsResizeZone) {
    Recorder recorder;
    const HeaderStripModel columns = recorder.model(true);
    const HeaderStripModel rows = recorder.model(false);
    // Offsets count from 0 and columns from 1, so entry 1 is where column 1 ends and column 2
    // begins. Entry 2 ends column 2 and also starts column 4, as column 3 takes no room.
    const double a = columns.geometry.columnOffsets()[1];
    const double b = columns.geometry.columnOffsets()[2];
    const double row = rows.geometry.rowOffsets()[1];
    ASSERT_NEAR(b - a, 12, 1e-9);
    struct Case {
        const char *name;
        const HeaderStripModel &model;
        double offset;
        QPointF point;
        std::optional<HeaderHit> expected;
    };
    // The flag in a hit means the resize zone. At default width 3 points before the end is inside
    // it and 6 is not; on the 12-point column 3.5 is already outside. Scrolled by a, a point 1
    // past leading lies at a + 1 in the sheet, in column 2.
    const Case cases[] = {
        {"the A/B boundary is B, off its edge", columns, 0, {52 + a, 10}, HeaderHit{2, false}},
        {"3 points left of it is A's edge", columns, 0, {52 + a - 3, 10}, HeaderHit{1, true}},
        {"6 points left of it is A off the edge",
         columns,
         0,
         {52 + a - 6, 10},
         HeaderHit{1, false}},
        {"a 12-point header's zone is its last 3",
         columns,
         0,
         {52 + b - 3, 10},
         HeaderHit{2, true}},
        {"3.5 points before its end is off it",
         columns,
         0,
         {52 + b - 3.5, 10},
         HeaderHit{2, false}},
        // Column 3 is hidden: its place belongs to column 4.
        {"a hidden column has no header", columns, 0, {52 + b, 10}, HeaderHit{4, false}},
        {"nothing before leading", columns, 0, {51.9, 10}, std::nullopt},
        {"scrolled by one column", columns, a, {52 + 1, 10}, HeaderHit{2, false}},
        {"row 2 starts below row 1", rows, 0, {20, 32 + row}, HeaderHit{2, false}},
        {"a row's bottom edge", rows, 0, {20, 32 + row - 1}, HeaderHit{1, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavelle::headerAt(c.model, c.offset, c.point), c.expected);
    }
}

TEST(HeaderStrip, RectsAndVisibleHeadersFollowZoomOffsetAndFocus) {
    Recorder recorder;
    HeaderStripModel model = recorder.model(true, 2);
    // At zoom 2 column 1 is 2 * a wide, so the 2 * a + 30 points asked for below hold it, the 24
    // of column 2 and 6 of column 4.
    const double a = model.geometry.columnOffsets()[1];
    // The scroll offset of 10 is in view points and is not scaled by the zoom, unlike a and the
    // width, 12 * 2 = 24.
    EXPECT_EQ(tavelle::headerRect(model, 10, 2), QRectF(52 + 2 * a - 10, 0, 24, 32));
    // Hidden column 3 never appears.
    EXPECT_EQ(tavelle::headerVisibleIndices(model, 0, QRectF(52, 0, 2 * a + 30, 32)),
              (std::vector<std::int64_t>{1, 2, 4}));
    // Under flag focus only the focused columns are there.
    model.geometry = sampleGeometry(SheetGeometry::IndexSet{5, 7});
    EXPECT_EQ(tavelle::headerVisibleIndices(model, 0, QRectF(0, 0, 2000, 32)),
              (std::vector<std::int64_t>{5, 7}));
    EXPECT_EQ(tavelle::headerAt(model, 0, QPointF(53, 5)), (HeaderHit{5, false}));
}

TEST(HeaderStrip, ResizeDragWaitsForTwoPointsAndReportsSheetPoints) {
    Recorder recorder;
    const HeaderStripModel model = recorder.model(true, 2);
    // One view point inside the right end of column 1. Being the first column, its width in sheet
    // points equals the offset where it ends, which gives the base.
    const double edge = 52 + 2 * model.geometry.columnOffsets()[1] - 1;
    const double base = model.geometry.columnOffsets()[1];

    HeaderStripGesture short_;
    short_.press(model, 0, {edge, 10}, 1);
    EXPECT_EQ(short_.drag(),
              HeaderStripGesture::Drag(HeaderStripGesture::Resize{1, edge, base, false}));
    // 1.5 view points stay under the threshold of 2, so no size is reported and the release sends
    // no end either.
    short_.dragTo(model, 0, {edge + 1.5, 10});
    short_.release(&model);
    // The message is evaluated just when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(recorder.calls.empty()) << recorder.calls.front();
    EXPECT_FALSE(short_.drag());

    HeaderStripGesture moved;
    moved.press(model, 0, {edge, 10}, 1);
    // Movement is divided by the zoom: 2 view points add 1 sheet point to the base, and the later
    // position, 1 view point from the press, adds 0.5.
    moved.dragTo(model, 0, {edge + 2, 10});
    // Once out of the dead zone every movement reports, even back inside it.
    moved.dragTo(model, 0, {edge + 1, 10});
    moved.release(&model);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"resize 1 " + std::to_string(base + 1),
                                        "resize 1 " + std::to_string(base + 0.5), "resize 1 end"}));
}

TEST(HeaderStrip, DoubleClickOnAnEdgeAutofitsOnceAndATripleClickDrags) {
    Recorder recorder;
    const HeaderStripModel model = recorder.model(false);
    const double edge = 32 + model.geometry.rowOffsets()[3] - 1;
    HeaderStripGesture gesture;
    gesture.press(model, 0, {10, edge}, 1);
    gesture.release(&model);
    // A press with click count 2 autofits and leaves no drag behind, so the release after it
    // reports nothing.
    gesture.press(model, 0, {10, edge}, 2);
    EXPECT_FALSE(gesture.drag());
    gesture.release(&model);
    // The third click of a triple click comes as a single press and starts a drag.
    gesture.press(model, 0, {10, edge}, 1);
    gesture.dragTo(model, 0, {10, edge + 5});
    gesture.release(&model);
    const double base = model.geometry.rowOffsets()[3] - model.geometry.rowOffsets()[2];
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"autofit 3", "resize 3 " + std::to_string(base + 5),
                                        "resize 3 end"}));
}

TEST(HeaderStrip, SelectingDragExtendsOncePerHeaderEntered) {
    Recorder recorder;
    const HeaderStripModel model = recorder.model(true);
    const auto &x = model.geometry.columnOffsets();
    // Column n lies between entries n - 1 and n. Starting from middles keeps the small moves
    // inside a header: column 2 reaches 6 points to either side.
    const auto middle = [&](std::int64_t column) {
        return QPointF(52 + (x[column - 1] + x[column]) / 2, 10);
    };
    HeaderStripGesture gesture;
    // A press off every header leaves the gesture as it was.
    gesture.press(model, 0, {10, 10}, 1);
    EXPECT_FALSE(gesture.drag());
    gesture.press(model, 0, middle(1), 1);
    gesture.dragTo(model, 0, middle(1) + QPointF(3, 0));
    gesture.dragTo(model, 0, middle(2));
    gesture.dragTo(model, 0, middle(2) + QPointF(1, 0));
    gesture.dragTo(model, 0, middle(4));
    // A point before leading hits no header, so it adds no call, yet the drag stays alive and
    // extends again over column 1.
    gesture.dragTo(model, 0, {10, 10});
    gesture.dragTo(model, 0, middle(1));
    gesture.release(&model);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"select 1", "extend 2", "extend 4", "extend 1"}));
}

TEST(HeaderStrip, SecondaryClickSelectsOnlyOutsideTheWholeSelection) {
    Recorder recorder;
    HeaderStripModel model = recorder.model(true);
    model.selected = std::pair<std::int64_t, std::int64_t>{1, 2};
    const double a = model.geometry.columnOffsets()[1];
    ASSERT_TRUE(HeaderStripGesture::secondaryClick(model, 0, {52 + a + 1, 10}));
    // 13 points past a is 1 point beyond column 2 and so in column 4, outside the selection:
    // select must come before menu.
    const auto items = HeaderStripGesture::secondaryClick(model, 0, {52 + a + 13, 10});
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 1u);
    EXPECT_FALSE(HeaderStripGesture::secondaryClick(model, 0, {20, 10}));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"menu 2", "select 4", "menu 4"}));
}

TEST(HeaderStrip, AccessibilityButtonsAndCursorsSkipTheOverlayAndHiddenHeaders) {
    Recorder recorder;
    const HeaderStripModel columns = recorder.model(true, 1, 52);
    const double a = columns.geometry.columnOffsets()[1];
    // Of the 20 points after column A, column 2 takes 12 and column 4 the remaining 8.
    const auto buttons =
        tavelle::headerAccessibleButtons(columns, 0, QRectF(0, 0, 52 + a + 20, 32));
    std::vector<QString> labels;
    for (const auto &button : buttons)
        labels.push_back(button.label);
    EXPECT_EQ(labels, (std::vector<QString>{"Column A", "Column B", "Column D"}));
    // Column D is cut off at the strip's end.
    EXPECT_EQ(buttons.back().frame.right(), 52 + a + 20);

    HeaderStripModel rows = recorder.model(false);
    const double row = rows.geometry.rowOffsets()[1];
    // Rows 1 and 2 lie under the overlay (frozen), so row 3 is the first exposed.
    rows.leading = 32 + 2 * row;
    // A larger leading covers rows without moving them: row 3 still runs from 32 + 2 * row to 32 +
    // 3 * row and keeps its number.
    const auto rowButtons =
        tavelle::headerAccessibleButtons(rows, 0, QRectF(0, 0, 52, 32 + 3 * row));
    ASSERT_EQ(rowButtons.size(), 1u);
    EXPECT_EQ(rowButtons[0].label, QStringLiteral("3"));

    using tavelle::HeaderCursor;
    EXPECT_EQ(tavelle::headerCursorAt(columns, 0, {52 + a - 1, 5}), HeaderCursor::splitHorizontal);
    EXPECT_EQ(tavelle::headerCursorAt(columns, 0, {52 + a + 1, 5}), HeaderCursor::arrow);
    EXPECT_EQ(tavelle::headerCursorAt(columns, 0, {40, 5}), HeaderCursor::arrow);
    EXPECT_EQ(tavelle::headerCursorAt(rows, 0, {5, 32 + 3 * row - 1}), HeaderCursor::splitVertical);
}

} // namespace
