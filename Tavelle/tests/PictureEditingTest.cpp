/*
 * Checks the geometry behind picture editing as plain functions, with no window or stored state.
 * Frames are resized by a corner, path segments are turned into nodes and control lines and moved,
 * and clicks are matched to SVG elements. The size and colour functions are checked at their
 * limits. Most tests run a table of named cases, and the points to watch are which coordinates a
 * value is in and what comes back for input that is refused: an empty optional, the unchanged path
 * or black.
 */
#include "Tavelle/grid/PictureEditing.h"

#include "ZedarIdev/support/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tavelle::PictureEditing;
using excelengine::SVGGraphic;

// The default view box is 100 x 100, so in a frame of 100 x 100 one SVG unit is one sheet point
// and the click positions below can be read straight from the markup.
SVGGraphic pictureSVG(std::string_view body, std::string_view viewBox = "0 0 100 100") {
    return SVGGraphic::parse(zedaridev::ByteBuffer::copyOf(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + std::string(viewBox) + "\">"
        + std::string(body) + "</svg>"));
}

/// move (0, 0), cubic ((10, 0), (20, 10), (30, 10)), line (40, 0), close.
std::vector<Segment> pictureSampleSegments() {
    return {Segment::move({0, 0}), Segment::cubic({10, 0}, {20, 10}, {30, 10}),
            Segment::line({40, 0}), Segment::close()};
}

TEST(PictureEditingFrame, ResizeKeepsOppositeCornerMinimumAndAspect) {
    struct Case {
        std::string_view name;
        Rect base;
        // The corners are numbered 0 top-left, 1 top-right, 2 bottom-left and 3 bottom-right. The
        // corner opposite the dragged one stays where it is.
        int handle;
        double dx, dy;
        bool keepsAspect;
        Rect expected;
    };
    // The right edge is at 210 and the bottom at 120, so a 4 x 4 frame held at the bottom-right
    // starts at (206, 116). With the aspect kept, the side with the larger relative change leads:
    // 50 of 200 is 25 % against 5 of 100, so both sides grow by 25 % to 250 x 125. From the
    // top-left that gives 210 - 250 = -40, and a negative origin is not clamped here.
    const Rect wide{10, 20, 200, 100};
    const Case cases[] = {
        {"top-left past the size stops at 4 x 4, bottom-right fixed",
         wide,
         0,
         300,
         300,
         false,
         {206, 116, 4, 4}},
        {"free bottom-right", wide, 3, 50, 5, false, {10, 20, 250, 105}},
        {"aspect: width changed more", wide, 3, 50, 5, true, {10, 20, 250, 125}},
        {"aspect: height changed more", wide, 3, 5, 50, true, {10, 20, 300, 150}},
        {"aspect from the top-left keeps bottom-right", wide, 0, -50, 0, true, {-40, -5, 250, 125}},
        {"top-right moves only the top edge and the right edge",
         wide,
         1,
         20,
         -10,
         false,
         {10, 10, 220, 110}},
        {"bottom-left moves only the left edge and the bottom edge",
         wide,
         2,
         20,
         10,
         false,
         {30, 20, 180, 110}},
        {"aspect with zero height resizes freely", {0, 0, 50, 0}, 3, 10, 30, true, {0, 0, 60, 30}},
        {"aspect keeps the minimum on the dependent side", wide, 3, -190, 0, true, {10, 20, 10, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Rect got = resizedFrame(c.base, c.base, c.handle, c.dx, c.dy, c.keepsAspect);
        EXPECT_DOUBLE_EQ(got.x, c.expected.x);
        EXPECT_DOUBLE_EQ(got.y, c.expected.y);
        EXPECT_DOUBLE_EQ(got.width, c.expected.width);
        EXPECT_DOUBLE_EQ(got.height, c.expected.height);
    }
}

TEST(PictureEditingPath, NodesAndControlLinesOfSegments) {
    const std::vector<Node> nodes = pathNodes(pictureSampleSegments());
    std::vector<std::string> ids;
    for (const Node &node : nodes)
        ids.push_back(node.identity());
    // An identity is the segment's index and the node's role. The close segment has no point and
    // so gives no node, and a path of only a close gives an empty list.
    EXPECT_EQ(ids, (std::vector<std::string>{"0-anchor", "1-control1", "1-control2", "1-anchor",
                                             "2-anchor"}));
    EXPECT_EQ(nodes[2].point, (Point{20, 10}));
    EXPECT_EQ(nodes[4].point, (Point{40, 0}));

    const std::vector<LineSegment> lines = controlLines(pictureSampleSegments(), QTransform());
    // Each line runs from an anchor to its control point. The first control point hangs on the end
    // of the previous segment, the second on the cubic's own end.
    EXPECT_EQ(lines, (std::vector<LineSegment>{{{0, 0}, {10, 0}}, {{30, 10}, {20, 10}}}));

    // Carried through the transform, and no line to the first control point when nothing
    // comes before the first cubic.
    const std::vector<Segment> cubicFirst{Segment::cubic({1, 1}, {2, 2}, {3, 3}),
                                          Segment::cubic({4, 4}, {5, 5}, {6, 6})};
    // The first cubic gives one line, (3, 3) to (2, 2), doubled by the transform. The second gives
    // two, and its first starts at (3, 3), where the cubic before it ends.
    EXPECT_EQ(controlLines(cubicFirst, QTransform::fromScale(2, 2)),
              (std::vector<LineSegment>{{{6, 6}, {4, 4}}, {{6, 6}, {8, 8}}, {{12, 12}, {10, 10}}}));
    EXPECT_TRUE(pathNodes({Segment::close()}).empty());
}

TEST(PictureEditingPath, MoveNodeCarriesAttachedControlPoints) {
    struct Case {
        std::string_view name;
        int segment;
        Role role;
        Point to;
        std::vector<Segment> expected;
    };
    // Segment indices matter below: 1 is the line, 2 and 3 are the cubics and 4 is the close, so 5
    // is the first index past the end.
    const std::vector<Segment> base = {
        Segment::move({0, 0}), Segment::line({10, 0}), Segment::cubic({12, 2}, {18, 8}, {20, 10}),
        Segment::cubic({22, 12}, {28, 18}, {30, 20}), Segment::close()};
    const auto with = [&base](std::size_t index, Segment segment) {
        std::vector<Segment> result = base;
        result[index] = segment;
        return result;
    };
    // The anchor goes from (20, 10) to (21, 5), a step of (1, -5). Its second control point
    // follows from (18, 8) to (19, 3), and the next cubic's first from (22, 12) to (23, 7). The
    // control point (12, 2) stays, because it belongs to the anchor before.
    std::vector<Segment> cubicAnchor = with(2, Segment::cubic({12, 2}, {19, 3}, {21, 5}));
    cubicAnchor[3] = Segment::cubic({23, 7}, {28, 18}, {30, 20});
    const Case cases[] = {
        {"line anchor carries the next cubic's first control point",
         1,
         Role::anchor,
         {15, 5},
         [&] {
             std::vector<Segment> r = with(1, Segment::line({15, 5}));
             r[2] = Segment::cubic({17, 7}, {18, 8}, {20, 10});
             return r;
         }()},
        {"move anchor without a following cubic moves alone",
         0,
         Role::anchor,
         {1, 2},
         with(0, Segment::move({1, 2}))},
        {"cubic anchor carries its second control point and the next first",
         2,
         Role::anchor,
         {21, 5},
         cubicAnchor},
        {"last cubic anchor has nothing after it",
         3,
         Role::anchor,
         {31, 21},
         with(3, Segment::cubic({22, 12}, {29, 19}, {31, 21}))},
        {"first control point moves alone",
         2,
         Role::control1,
         {0, 0},
         with(2, Segment::cubic({0, 0}, {18, 8}, {20, 10}))},
        {"second control point moves alone",
         3,
         Role::control2,
         {0, 0},
         with(3, Segment::cubic({22, 12}, {0, 0}, {30, 20}))},
        {"control role on a line changes nothing", 1, Role::control1, {99, 99}, base},
        {"close changes nothing", 4, Role::anchor, {99, 99}, base},
        {"index past the end changes nothing", 5, Role::anchor, {99, 99}, base},
        {"negative index changes nothing", -1, Role::anchor, {99, 99}, base},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A node that does not exist is not an error: the path comes back unchanged, so the index
        // needs no check before the call.
        EXPECT_EQ(moveNode(base, c.segment, c.role, c.to), c.expected);
    }
}

TEST(PictureEditingPath, DraggedNodeLandsInElementCoordinates) {
    // An element drawn at half size: 10 sheet points of drag are 20 of its own units.
    const QTransform half = QTransform::fromScale(0.5, 0.5) * QTransform::fromTranslate(5, 5);
    // QTransform applies the left factor first, so the node is halved and then shifted, from (10,
    // 10) to (10, 10) on the sheet. The drag takes it to (20, 5), and the inverse gives (15, 0) /
    // 0.5 = (30, 0).
    EXPECT_EQ(draggedNodePoint(half, {10, 10}, 10, -5), (Point{30, 0}));
    // A scale of 0 has no inverse, so there is no point to return.
    EXPECT_EQ(draggedNodePoint(QTransform::fromScale(0, 1), {10, 10}, 1, 1), std::nullopt);
}

TEST(PictureEditingHitTest, TopmostFillOutlineAndHoles) {
    const SVGGraphic svg = pictureSVG(
        // 0: large square, 1: overlapping square on top, 2: unfilled square outline,
        // 3: even-odd ring with a hole at (85, 85).
        "<rect x='0' y='0' width='40' height='40' fill='red'/>"
        "<rect x='20' y='20' width='40' height='40' fill='blue'/>"
        "<rect x='0' y='60' width='30' height='30' fill='none' stroke='black'/>"
        "<path fill-rule='evenodd' fill='green' d='M70 70 H100 V100 H70 Z M80 80 H90 V90 H80 Z'/>");
    ASSERT_EQ(svg.elements.size(), 4U);
    const Rect frame{0, 0, 100, 100};
    struct Case {
        std::string_view name;
        Point point;
        std::optional<int> expected;
    };
    // Elements painted later win, as they lie on top. The unfilled square spans 0 to 30 and 60 to
    // 90, so its middle (15, 75) is far from every edge, while (0.3, 75) is within half the
    // tolerance of 1 from the left edge.
    const Case cases[] = {
        {"overlap goes to the later element", {30, 30}, 1},
        {"only the earlier element", {10, 10}, 0},
        {"inside an unfilled element misses", {15, 75}, std::nullopt},
        {"near an unfilled element's outline hits", {0.3, 75}, 2},
        {"filled part of an even-odd ring", {75, 75}, 3},
        {"hole of an even-odd ring misses", {85, 85}, std::nullopt},
        {"empty space", {65, 10}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(svgElementAtPoint(svg, c.point, frame, 1), c.expected);
    }
    // Without elements even a wide tolerance finds nothing.
    EXPECT_EQ(svgElementAtPoint(pictureSVG(""), {1, 1}, frame, 12), std::nullopt);
}

TEST(PictureEditingHitTest, ToleranceIsHalfWidthOnTheSheetAtAnyElementScale) {
    // The window passes 12 screen points; at zoom 2 that is 6 sheet points, so a click up to 3
    // sheet points (6 screen points) from a hairline selects it. The second picture draws the
    // same line at half size through its transform and must answer the same on the sheet.
    const SVGGraphic plain =
        pictureSVG("<path fill='none' stroke='black' stroke-width='0.1' d='M10 50 L90 50'/>");
    // The tolerance has to be converted to the element's own units. Half of it, 3 sheet points, is
    // 6 units here; taken as 3 units it would reach only 1.5 points on the sheet, and the click at
    // 52.9 would miss.
    const SVGGraphic halved = pictureSVG("<path transform='scale(0.5)' fill='none' stroke='black' "
                                         "stroke-width='0.1' d='M20 100 L180 100'/>");
    const Rect frame{0, 0, 100, 100};
    const double tolerance = 12.0 / 2.0;
    for (const SVGGraphic *svg : {&plain, &halved}) {
        SCOPED_TRACE(svg == &plain ? "plain" : "half size");
        EXPECT_EQ(svgElementAtPoint(*svg, {50, 52.9}, frame, tolerance), 0);
        EXPECT_EQ(svgElementAtPoint(*svg, {50, 47.1}, frame, tolerance), 0);
        // This is 3.2 points from the line, just past the 3 that count, whereas the two clicks
        // above are 2.9 away on either side.
        EXPECT_EQ(svgElementAtPoint(*svg, {50, 53.2}, frame, tolerance), std::nullopt);
        // Round caps reach past the line's end.
        EXPECT_EQ(svgElementAtPoint(*svg, {92.5, 50}, frame, tolerance), 0);
        EXPECT_EQ(svgElementAtPoint(*svg, {93.5, 50}, frame, tolerance), std::nullopt);
    }
    // A thick stroke counts with its own width where it exceeds the tolerance.
    const SVGGraphic thick =
        pictureSVG("<path fill='none' stroke='black' stroke-width='20' d='M10 50 L90 50'/>");
    // Half the stroke is 10, so a click 9 points from the middle hits although half the tolerance
    // is only 0.5.
    EXPECT_EQ(svgElementAtPoint(thick, {50, 59}, frame, 1), 0);
    // Fitting follows the painter: a 100-unit view box drawn into a 200-point frame.
    EXPECT_EQ(svgElementAtPoint(plain, {100, 102.9}, {0, 0, 200, 200}, tolerance), 0);
    // The line is drawn at y = 100 here, but the tolerance is not scaled with the picture: 2.9
    // points away still hits and 3.2 misses.
    EXPECT_EQ(svgElementAtPoint(plain, {100, 103.2}, {0, 0, 200, 200}, tolerance), std::nullopt);
}

TEST(PictureEditingHitTest, FlattenedElementIsSkipped) {
    const SVGGraphic svg = pictureSVG("<rect width='100' height='100' fill='red'/>"
                                      "<rect transform='scale(0 1)' width='100' height='100' "
                                      "fill='blue'/>");
    // Both elements must survive parsing, or the check below would pass without the flattened one
    // ever being tried.
    ASSERT_EQ(svg.elements.size(), 2U);
    // The blue element collapses onto the line x = 0, only 2 points from the click and within half
    // of 12. As the later element it would win if it were counted.
    EXPECT_EQ(svgElementAtPoint(svg, {2, 50}, {0, 0, 100, 100}, 12), 0);
}

TEST(PictureEditingBar, ApplySizeFollowsAspectAndLimits) {
    struct Case {
        std::string_view name;
        Size current;
        bool keepsAspect;
        std::optional<double> width, height;
        std::optional<Size> expected;
    };
    const Size wide{200, 100};
    const std::optional<double> none;
    // With the aspect kept, the given side sets the other: 300 wide gives 300 x 100 / 200 = 150
    // high. The limits of 1 and 5000 are inclusive and hold for the resulting sides too, so a
    // height of 2600 is refused because the width would be 5200.
    const Case cases[] = {
        {"aspect: width 300", wide, true, 300, none, Size{300, 150}},
        {"aspect: height 50", wide, true, none, 50, Size{100, 50}},
        {"aspect: neither", wide, true, none, none, wide},
        {"free: width keeps the height", wide, false, 300, none, Size{300, 100}},
        {"free: height keeps the width", wide, false, none, 80, Size{200, 80}},
        {"width 0 ignored", wide, false, 0, none, std::nullopt},
        {"width 0.5 ignored", wide, false, 0.5, none, std::nullopt},
        {"width 5000.5 ignored", wide, false, 5000.5, none, std::nullopt},
        {"width 1 accepted", wide, false, 1, none, Size{1, 100}},
        {"width 5000 accepted", wide, false, 5000, none, Size{5000, 100}},
        {"aspect pushes the other side past 5000", wide, true, none, 2600, std::nullopt},
        {"aspect pulls the other side below 1", wide, true, none, 0.9, std::nullopt},
        {"zero current height refuses", {200, 0}, false, 100, none, std::nullopt},
        {"NaN refused", wide, false, std::numeric_limits<double>::quiet_NaN(), none, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // NaN fails every comparison, so a check that only turned away values below 1 or above
        // 5000 would let it through.
        EXPECT_EQ(applySize(c.current, c.keepsAspect, c.width, c.height), c.expected);
    }
}

TEST(PictureEditingBar, RoundedSides) {
    EXPECT_EQ(roundedSide(100.26, 0), 100);
    // A half goes up and not to the nearest even number, which would give 2.
    EXPECT_EQ(roundedSide(2.5, 0), 3);
    // The comparison is exact, so the result has to be the same double as the literal 120.3.
    EXPECT_EQ(roundedSide(120.26, 1), 120.3);
    EXPECT_EQ(roundedSide(60.04, 1), 60);
    EXPECT_EQ(roundedSide(0.25, 1), 0.3);
}

TEST(PictureEditingBar, SwatchColorAndHex) {
    struct Case {
        std::string_view key;
        QColor expected;
    };
    // Keys are read as hexadecimal numbers in either case, with a leading plus allowed, and only
    // the lowest 24 bits count, so 12FF8000 gives FF8000. Sixteen digits still fit in 64 bits, and
    // seventeen overflow. What cannot be read, including an empty key or one with a number sign,
    // gives black.
    const Case cases[] = {
        {"1F77B4", QColor(0x1F, 0x77, 0xB4)},
        {"ff8000", QColor(0xFF, 0x80, 0x00)},
        {"+FF8000", QColor(0xFF, 0x80, 0x00)},
        {"12FF8000", QColor(0xFF, 0x80, 0x00)},
        {"ZZZZZZ", QColor(Qt::black)},
        {"#FF8000", QColor(Qt::black)},
        {"", QColor(Qt::black)},
        {"FFFFFFFFFFFFFFFF", QColor(Qt::white)},
        {"1FFFFFFFFFFFFFFFF", QColor(Qt::black)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(pictureSwatchColor(c.key), c.expected);
    }
    // The result is six upper-case digits without a number sign. The green of 0.5 is 127.5 out of
    // 255 and comes out as 80, which is 128.
    EXPECT_EQ(pictureSwatchHex(QColor::fromRgbF(1, 0.5, 0)), "FF8000");
    // A colour given as hue, saturation and value is converted to RGB first, and an invalid colour
    // is written as black.
    EXPECT_EQ(pictureSwatchHex(QColor::fromHsv(120, 255, 255)), "00FF00");
    EXPECT_EQ(pictureSwatchHex(QColor()), "000000");
    EXPECT_EQ(pictureSwatchHex(pictureSwatchColor("1F77B4")), "1F77B4");
}

} // namespace
