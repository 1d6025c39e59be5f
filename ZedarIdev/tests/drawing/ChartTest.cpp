/*
 * Checks how a `Chart` decides where it sits and when it forgets a placement it was given. A chart
 * can hold an anchor, a frame and a drawing anchor; `resolvedAnchor` answers from the anchor
 * first, then from the frame converted to cells, and not from a drawing anchor alone. Changing the
 * anchor or the frame discards the drawing anchor, so the tests set that one last and set it again
 * before each change. Kinds are compared as exact text, including ones that are not known.
 */
#include "ZedarIdev/drawing/Chart.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string_view>

using namespace zedaridev;

TEST(Chart, NewChartHasLegendAndNoPlacement) {
    Chart chart(Chart::Kind::bar(), "Sales");
    EXPECT_TRUE(chart.legend);
    EXPECT_TRUE(chart.series.empty());
    EXPECT_FALSE(chart.anchor() || chart.frame() || chart.drawingAnchor());
    // A drawing anchor alone places nothing.
    EXPECT_FALSE(chart.resolvedAnchor());
    chart.setDrawingAnchor(DrawingAnchor::absolute(0, 0, 100, 100));
    EXPECT_FALSE(chart.resolvedAnchor());
    chart.addSeries("Sheet1!$B$2:$B$5", "Sheet1!$A$2:$A$5", std::nullopt, "Sheet1!$B$1");
    ASSERT_EQ(chart.series.size(), 1u);
    // The series keeps its four arguments in the order given, and the omitted third one stays
    // empty instead of becoming an empty string.
    EXPECT_EQ(chart.series[0],
              (Chart::Series{"Sheet1!$B$2:$B$5", "Sheet1!$A$2:$A$5", std::nullopt, "Sheet1!$B$1"}));
    EXPECT_NE(chart, Chart(Chart::Kind::bar(), "Sales"));
    // C++ lets unequal objects share a hash, so this asks for more than the language does. By now
    // the chart differs from a new one in both its drawing anchor and its series.
    EXPECT_NE(std::hash<Chart>{}(chart), std::hash<Chart>{}(Chart(Chart::Kind::bar(), "Sales")));
}

TEST(ChartKind, KnownKindsMatchExactly) {
    struct Case {
        std::string_view text;
        bool known;
    };
    // The unknown entries include near misses: a capital letter, a trailing space and the empty
    // text. A lookup that trimmed or ignored case would fail here.
    const Case cases[] = {{"column", true}, {"bar", true},     {"line", true}, {"pie", true},
                          {"area", false},  {"Column", false}, {"", false},    {"pie ", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const Chart::Kind kind{std::string(c.text)};
        EXPECT_EQ(kind.isKnown(), c.known);
        // The description returns the original text even for an unknown kind, so such a kind is
        // kept as it was given and not replaced by a default.
        EXPECT_EQ(kind.description(), c.text);
    }
    const auto known = Chart::Kind::known();
    // The position in `known()` is part of what is checked: column comes first and pie fourth, so
    // reordering the list breaks these lines.
    EXPECT_EQ(known[0], Chart::Kind::column());
    EXPECT_EQ(known[3], Chart::Kind::pie());
    EXPECT_NE(Chart::Kind{"area"}, Chart::Kind{"Area"});
}

TEST(Chart, ChangingAnchorOrFrameDropsTheDrawingAnchor) {
    const DrawingAnchor read = DrawingAnchor::oneCell(DrawingAnchor::Marker(0, 0, 0, 0), 1, 1);
    Chart chart(Chart::Kind::line());
    chart.setAnchor(CellRange(2, 2, 4, 4));
    chart.setDrawingAnchor(read);
    chart.title = "kept";
    chart.legend = false;
    EXPECT_EQ(chart.drawingAnchor(), read);

    // The frame and the anchor are independent: setting a frame drops the drawing anchor but
    // leaves the cell anchor as it was.
    chart.setFrame(CanvasRect{{0, 0}, 10, 10});
    EXPECT_FALSE(chart.drawingAnchor());
    EXPECT_EQ(chart.anchor(), CellRange(2, 2, 4, 4));

    chart.setDrawingAnchor(read);
    // Assigning the value the chart already has still drops the drawing anchor. A shortcut that
    // returned early for an unchanged anchor would break this.
    chart.setAnchor(chart.anchor());
    EXPECT_FALSE(chart.drawingAnchor());

    chart.setDrawingAnchor(read);
    // The callback edits the stored optional in place. Dereferencing it is valid only because
    // `setFrame` gave the chart a frame above.
    chart.modifyFrame([](std::optional<CanvasRect> &frame) { frame->width = 20; });
    EXPECT_FALSE(chart.drawingAnchor());
    EXPECT_EQ(chart.frame()->width, 20);

    chart.setDrawingAnchor(read);
    // Clearing the anchor through the callback counts as a change as well, so both the anchor and
    // the drawing anchor end up empty.
    chart.modifyAnchor([](std::optional<CellRange> &anchor) { anchor.reset(); });
    EXPECT_FALSE(chart.drawingAnchor());
    EXPECT_FALSE(chart.anchor());
}

// A frame's cells assume 98-point columns and 20-point rows and stay within A1:XFD1048576.
TEST(Chart, ResolvedAnchorComesFromAnchorOrClampedFrame) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double huge = std::numeric_limits<double>::max();
    constexpr std::int64_t lastRow = 1'048'576;
    constexpr std::int64_t lastColumn = 16'384;
    struct Case {
        std::string_view name;
        std::optional<CellRange> anchor;
        std::optional<CanvasRect> frame;
        std::optional<CellRange> expected;
    };
    // Cell ranges read first row, first column, last row, last column. An edge exactly on a cell
    // border belongs to the cell before it: 196 / 98 = 2 ends in column 2, while 197 / 98 is just
    // above 2 and reaches column 3. For the frame from -1000 with width 1200, the right edge is
    // 200, also column 3, and the left edge is clamped to column 1. A NaN or infinite input gives
    // no anchor, but finite inputs whose sum overflows are clamped to the last cell.
    const Case cases[] = {
        {"anchor wins over frame", CellRange(2, 2, 10, 5), CanvasRect{{500, 500}, 10, 10},
         CellRange(2, 2, 10, 5)},
        {"anchor keeps its sheet", CellRange(1, 1, 1, 1, "Data"), std::nullopt,
         CellRange(1, 1, 1, 1, "Data")},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"two by two", std::nullopt, CanvasRect{{0, 0}, 196, 40}, CellRange(1, 1, 2, 2)},
        {"one point more reaches column 3", std::nullopt, CanvasRect{{0, 0}, 197, 40},
         CellRange(1, 1, 2, 3)},
        {"empty frame is one cell", std::nullopt, CanvasRect{{0, 0}, 0, 0}, CellRange(1, 1, 1, 1)},
        {"offset origin", std::nullopt, CanvasRect{{98, 20}, 98, 20}, CellRange(2, 2, 2, 2)},
        {"left of and above the sheet", std::nullopt, CanvasRect{{-200, -50}, 100, 30},
         CellRange(1, 1, 1, 1)},
        {"far left, ends inside", std::nullopt, CanvasRect{{-1000, 0}, 1200, 1},
         CellRange(1, 1, 1, 3)},
        {"origin past the last column", std::nullopt, CanvasRect{{2'000'000, 0}, 10, 10},
         CellRange(1, lastColumn, 1, lastColumn)},
        {"height 1e300", std::nullopt, CanvasRect{{0, 0}, 10, 1e300}, CellRange(1, 1, lastRow, 1)},
        {"sum overflows to infinity", std::nullopt, CanvasRect{{huge, huge}, huge, huge},
         CellRange(lastRow, lastColumn, lastRow, lastColumn)},
        {"hugely negative", std::nullopt, CanvasRect{{-huge, -huge}, -huge, -huge},
         CellRange(1, 1, 1, 1)},
        {"NaN origin", std::nullopt, CanvasRect{{nan, 0}, 10, 10}, std::nullopt},
        {"NaN height", std::nullopt, CanvasRect{{0, 0}, 10, nan}, std::nullopt},
        {"infinite width", std::nullopt, CanvasRect{{0, 0}, inf, 10}, std::nullopt},
        {"negative infinite y", std::nullopt, CanvasRect{{0, -inf}, 10, 10}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart(Chart::Kind::pie());
        // Each case passes both values, empty ones included, so the setters must accept an empty
        // optional as "no placement".
        chart.setAnchor(c.anchor);
        chart.setFrame(c.frame);
        EXPECT_EQ(chart.resolvedAnchor(), c.expected);
    }
}
