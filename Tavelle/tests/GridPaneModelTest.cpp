#include "Tavelle/grid/GridPaneModel.h"

#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/Scheduler.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using excellayout::SheetGeometry;
using tavelle::AccessibilityCell;
using tavelle::AccessibilityRow;
using zedaridev::CellRef;

TEST(GridPaneModel, FrozenPanesFollowTheSplitZoomAndFlagFocus) {
    const SheetGeometry geometry(zedaridev::Sheet("Sheet1"), 200, 30);
    const double columnA = geometry.columnOffsets()[1];
    const double row1 = geometry.rowOffsets()[1];
    const double allRows = geometry.rowOffsets().back();
    const struct {
        std::optional<CellRef> split;
        bool focusFlags;
        double zoom;
        std::optional<CellRef> shownSplit;
        zedaridev::Size size;
    } cases[] = {
        {std::nullopt, false, 1, std::nullopt, {0, 0}},
        {CellRef(2, 2), false, 1, CellRef(2, 2), {columnA, row1}},
        {CellRef(2, 2), false, 2, CellRef(2, 2), {2 * columnA, 2 * row1}},
        // Flag focus shows no frozen panes at all.
        {CellRef(2, 2), true, 1, std::nullopt, {0, 0}},
        // Rows only: A1 freezes no column.
        {CellRef(3, 1), false, 1, CellRef(3, 1), {0, geometry.rowOffsets()[2]}},
        // A split below the layout freezes all the layout holds.
        {CellRef(5000, 1), false, 1, CellRef(5000, 1), {0, allRows}},
    };
    for (const auto &c : cases) {
        const auto panes = tavelle::gridFrozenPanes(geometry, c.split, c.focusFlags, c.zoom);
        EXPECT_EQ(panes.split, c.shownSplit);
        EXPECT_EQ(panes.size, c.size) << c.zoom << " " << c.focusFlags;
    }
}

TEST(GridPaneModel, ZoomTextsTruncateForAccessibilityAndRoundForTheOverlay) {
    const struct {
        double zoom;
        const char *value;
        const char *overlay;
    } cases[] = {{1, "100%", "100%"},     {0.25, "25%", "25%"},    {0.333, "33%", "33%"},
                 {1.236, "123%", "124%"}, {1.245, "124%", "125%"}, {4, "400%", "400%"}};
    for (const auto &c : cases) {
        EXPECT_EQ(tavelle::zoomAccessibilityValue(c.zoom), c.value) << c.zoom;
        EXPECT_EQ(tavelle::zoomOverlayText(c.zoom), c.overlay) << c.zoom;
    }
}

TEST(GridPaneModel, PinchClampsSnapsAndKeepsTheAnchor) {
    const tavelle::GridPinchStart start{1, {100, 200}, {50, 40}};
    const struct {
        double magnification;
        double zoom;
    } cases[] = {
        {0.1, 0.25}, {10, 4}, {0.956, 1}, {1.044, 1}, {0.95, 0.95}, {1.05, 1.05}, {2, 2},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(tavelle::pinchedZoom(start, c.magnification).first, c.zoom)
            << c.magnification;

    // The document point under the anchor, (150, 240), is under it at the new zoom.
    const auto [zoom, origin] = tavelle::pinchedZoom(start, 2);
    EXPECT_DOUBLE_EQ(origin.x, 150 * zoom - 50);
    EXPECT_DOUBLE_EQ(origin.y, 240 * zoom - 40);
    // Near the top-left corner, zooming out never scrolls before the start.
    const auto [smaller, corner] = tavelle::pinchedZoom({2, {10, 5}, {300, 300}}, 0.5);
    EXPECT_DOUBLE_EQ(smaller, 1);
    EXPECT_EQ(corner, (zedaridev::Point{0, 0}));
    // Starting at 0.5, a factor of 2 snaps to 1 through the clamp's arithmetic too.
    EXPECT_DOUBLE_EQ(tavelle::pinchedZoom({0.5, {0, 0}, {0, 0}}, 2.05).first, 1);
}

TEST(GridPaneModel, StripsMarkWholeColumnsAndRowsOnly) {
    using zedaridev::CellRange;
    const auto rows = CellRef::rowLimit;
    const auto columns = CellRef::columnLimit;
    using Marked = std::optional<std::pair<std::int64_t, std::int64_t>>;
    const struct {
        CellRange selection;
        Marked columnStrip;
        Marked rowStrip;
    } cases[] = {
        {CellRange(1, 2, rows, 4), std::pair{2, 4}, std::nullopt},
        {CellRange(2, 1, 5, columns), std::nullopt, std::pair{2, 5}},
        {CellRange(1, 1, rows, columns), std::pair{1, columns}, std::pair{1, rows}},
        // Everything but the first row is not a whole column.
        {CellRange(2, 2, rows, 4), std::nullopt, std::nullopt},
        {CellRange(1, 1, 3, 3), std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tavelle::selectedHeaders(c.selection, true), c.columnStrip);
        EXPECT_EQ(tavelle::selectedHeaders(c.selection, false), c.rowStrip);
    }
}

TEST(GridPaneModel, AccessibilityRowsClipToTheContentAndReportAMergeOnce) {
    zedaridev::Sheet sheet("Sheet1");
    sheet.merge(zedaridev::CellRange(2, 1, 2, 2));
    const SheetGeometry geometry(sheet, 200, 30);
    const auto &x = geometry.columnOffsets();
    const auto &y = geometry.rowOffsets();

    // From the sheet's corner, a visible area as wide as the headers and two and a half columns.
    const double width = 52 + x[2] + (x[3] - x[2]) / 2;
    const double height = 32 + y[2];
    const auto rows = tavelle::accessibilityRows(geometry, {0, 0, width, height}, 1);
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<AccessibilityCell> first{{1, x[1], CellRef(1, 1)},
                                               {2, x[2] - x[1], CellRef(1, 2)},
                                               {3, (x[3] - x[2]) / 2, CellRef(1, 3)}};
    EXPECT_EQ(rows[0], (AccessibilityRow{1, y[1], first}));
    // The merged A2:B2 once, then an entry without a cell for its second column.
    const std::vector<AccessibilityCell> second{{1, x[1], CellRef(2, 1)},
                                                {2, x[2] - x[1], std::nullopt},
                                                {3, (x[3] - x[2]) / 2, CellRef(2, 3)}};
    EXPECT_EQ(rows[1], (AccessibilityRow{2, y[2] - y[1], second}));

    // Scrolled by half a row at zoom 2: the first row is cut by the column header strip.
    const auto zoomed = tavelle::accessibilityRows(geometry, {0, y[1], 300, 32 + 4 * y[1]}, 2);
    ASSERT_FALSE(zoomed.empty());
    EXPECT_EQ(zoomed[0].id, 1);
    EXPECT_DOUBLE_EQ(zoomed[0].height, y[1]);
    EXPECT_TRUE(tavelle::accessibilityRows(geometry, {0, 0, 52, 32}, 1).empty());
}

TEST(GridPaneModel, FlagHintEndsAfterFourSecondsOrWithTheNotice) {
    tavelle::ManualScheduler scheduler;
    tavelle::EditorState state;
    auto task = std::make_unique<tavelle::FlagHintTask>();
    task->update(state, scheduler);
    EXPECT_FALSE(task->running());

    state.display().setShowFlagHint(true);
    task->update(state, scheduler);
    // A second update while shown starts no second wait.
    task->update(state, scheduler);
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    scheduler.advance(std::chrono::milliseconds(3999));
    EXPECT_TRUE(state.display().showFlagHint().peek());
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(state.display().showFlagHint().peek());
    EXPECT_FALSE(task->running());

    // The notice gone first drops the wait; a window gone drops it too.
    state.display().setShowFlagHint(true);
    task->update(state, scheduler);
    state.display().setShowFlagHint(false);
    task->update(state, scheduler);
    state.display().setShowFlagHint(true);
    scheduler.advance(std::chrono::seconds(5));
    EXPECT_TRUE(state.display().showFlagHint().peek());
    task->update(state, scheduler);
    task.reset();
    scheduler.advance(std::chrono::seconds(5));
    EXPECT_TRUE(state.display().showFlagHint().peek());
}

} // namespace
