/*
 * Drives ExcelVectorPainter with small hand-built graphics and checks what comes out. The
 * transform and path tests compare computed values directly. The painting tests build items with
 * the helpers below, paint them over opaque white at one unit per pixel, and probe single pixels
 * whose colour would change if the behaviour under test did. The PNG tests decode the returned
 * bytes and look at the size or the alpha. Probe positions and expected colours are worked out
 * from the geometry by hand, so changing a shape, a width or a view box means recomputing them.
 */
#include "ExcelRendering/ExcelVectorPainter.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace excelrendering {
namespace {

using excelmodel::ExcelColor;
using excelmodel::ExcelGradientStop;
using excelmodel::ExcelTransform;
using excelmodel::Point;
using excelmodel::Rect;
using Graphic = excelmodel::ExcelVectorGraphic;

// Comparisons with this value are false, so a check such as width <= 0 lets it through; the cases
// using it need a finiteness test in the painter.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

const ExcelColor red{1, 0, 0, 1};
const ExcelColor green{0, 1, 0, 1};
const ExcelColor blue{0, 0, 1, 1};

// Needs at least one point, since the first is read without a check. The first point becomes the
// Move and Close leads back to it, so callers don't repeat it at the end.
std::vector<Graphic::Segment> polygon(std::vector<Point> points) {
    std::vector<Graphic::Segment> segments{Graphic::Move{points.front()}};
    for (size_t i = 1; i < points.size(); ++i)
        segments.push_back(Graphic::Line{points[i]});
    segments.push_back(Graphic::Close{});
    return segments;
}

// The corners run in the same direction for every positive side. The fill rule test relies on
// this: two nested squares wind the same way and their winding numbers add up.
std::vector<Graphic::Segment> square(double x, double y, double side) {
    return polygon({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

// Sets the outline and the fill; everything else keeps the Item defaults, and tests override
// single fields afterwards.
Graphic::Item filled(std::vector<Graphic::Segment> segments, Graphic::Paint paint) {
    Graphic::Item item;
    item.segments = std::move(segments);
    item.fill = std::move(paint);
    return item;
}

Graphic::Item stroked(std::vector<Graphic::Segment> segments, Graphic::Paint paint, double width) {
    Graphic::Item item;
    item.segments = std::move(segments);
    item.stroke = std::move(paint);
    item.strokeWidth = width;
    return item;
}

/// A 64 × 64 view box holding the items, so that one unit is one pixel of `rendered`.
Graphic graphicOf(std::vector<Graphic::Item> items) {
    Graphic graphic;
    graphic.viewBox = {0, 0, 64, 64};
    graphic.items = std::move(items);
    return graphic;
}

// The default rect equals the view box of graphicOf, which makes the fit the identity. Tests pass
// another rect to exercise scaling or an unusable target.
QImage rendered(const Graphic &graphic, Rect rect = {0, 0, 64, 64}) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // The opaque white start gives translucent paint known results: half-opaque red becomes (255,
    // 128, 128).
    image.fill(Qt::white);
    QPainter painter(&image);
    ExcelVectorPainter::paint(graphic, painter, rect);
    // Painting has to finish before the image is returned, because the painter is still alive when
    // the return value is formed.
    painter.end();
    return image;
}

/// Whether the pixel is within `tolerance` of the colour in every channel.
::testing::AssertionResult hasColor(const QImage &image, int x, int y, QColor expected,
                                    int tolerance = 3) {
    const QColor actual = image.pixelColor(x, y);
    // Red, green and blue are compared; alpha is already 255 on the opaque white background.
    if (std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << actual.name().toStdString() << ", not "
           << expected.name().toStdString();
}

bool isWhite(const QImage &image, int x, int y) {
    // An exact match with no tolerance: even a faint antialiased trace makes a pixel count as
    // painted. Tests that negate this therefore ask whether any paint arrived.
    return image.pixel(x, y) == qRgb(255, 255, 255);
}

TEST(ExcelVectorPainterFit, ScalesAndCentresTheViewBox) {
    struct Case {
        std::string_view name;
        Rect viewBox;
        bool keepsAspectRatio;
        Rect rect;
        QTransform expected;
    };
    // With the aspect kept, the smaller of the two scales applies and the space left over is split
    // evenly. For the 50 × 100 box in a 200 × 100 rect at (10, 20) the scale is min(4, 1) = 1, 150
    // is left over across, and the offset is 10 + 75 = 85. A box origin is subtracted after
    // scaling: 5 - 2 · 10 = -15 and 5 - 2 · 20 = -35. A box without a usable size gives the
    // identity.
    const Case cases[] = {
        {"kept aspect, centred vertically",
         {0, 0, 100, 50},
         true,
         {0, 0, 100, 100},
         QTransform(1, 0, 0, 1, 0, 25)},
        {"stretched", {0, 0, 100, 50}, false, {0, 0, 100, 100}, QTransform(1, 0, 0, 2, 0, 0)},
        {"kept aspect, centred horizontally",
         {0, 0, 50, 100},
         true,
         {10, 20, 200, 100},
         QTransform(1, 0, 0, 1, 85, 20)},
        {"view box origin moved to the rect",
         {10, 20, 50, 50},
         true,
         {5, 5, 100, 100},
         QTransform(2, 0, 0, 2, -15, -35)},
        {"zero width", {0, 0, 0, 50}, true, {0, 0, 100, 100}, QTransform()},
        {"negative height", {0, 0, 50, -5}, false, {0, 0, 100, 100}, QTransform()},
        {"not a number", {0, 0, notANumber, 5}, false, {0, 0, 100, 100}, QTransform()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Graphic graphic;
        graphic.viewBox = c.viewBox;
        graphic.keepsAspectRatio = c.keepsAspectRatio;
        EXPECT_EQ(ExcelVectorPainter::fitTransform(graphic, c.rect), c.expected);
    }
}

TEST(ExcelVectorPainterPath, StartsWhereTheFirstSegmentDoes) {
    struct Element {
        QPainterPath::ElementType type;
        double x;
        double y;
    };
    struct Case {
        std::string_view name;
        std::vector<Graphic::Segment> segments;
        std::vector<Element> expected;
    };
    using E = QPainterPath::ElementType;
    // QPainterPath on its own would begin a path without a Move at (0, 0). Here a leading line
    // starts at its own end point and a leading cubic at its first control point, so no stray edge
    // from the origin appears. Qt stores a cubic as one CurveToElement and two
    // CurveToDataElements, and closing adds a line back to the start.
    const Case cases[] = {
        {"line first",
         {Graphic::Line{{3, 4}}, Graphic::Line{{5, 6}}},
         {{E::MoveToElement, 3, 4}, {E::LineToElement, 5, 6}}},
        {"cubic first",
         {Graphic::Cubic{{1, 2}, {3, 4}, {5, 6}}},
         {{E::MoveToElement, 1, 2},
          {E::CurveToElement, 1, 2},
          {E::CurveToDataElement, 3, 4},
          {E::CurveToDataElement, 5, 6}}},
        {"close on an empty path", {Graphic::Close{}}, {}},
        {"close returns to the start",
         {Graphic::Move{{0, 0}}, Graphic::Line{{4, 0}}, Graphic::Line{{4, 4}}, Graphic::Close{}},
         {{E::MoveToElement, 0, 0},
          {E::LineToElement, 4, 0},
          {E::LineToElement, 4, 4},
          {E::LineToElement, 0, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QPainterPath path = ExcelVectorPainter::path(c.segments);
        // Must stop the test on a mismatch, as the loop indexes the expected elements by the
        // path's own count.
        ASSERT_EQ(path.elementCount(), int(c.expected.size()));
        for (int i = 0; i < path.elementCount(); ++i) {
            EXPECT_EQ(path.elementAt(i).type, c.expected[size_t(i)].type) << "element " << i;
            EXPECT_EQ(path.elementAt(i).x, c.expected[size_t(i)].x) << "element " << i;
            EXPECT_EQ(path.elementAt(i).y, c.expected[size_t(i)].y) << "element " << i;
        }
    }
}

TEST(ExcelVectorPainterPaint, FitsClipsAndRestoresThePainter) {
    // A 32 × 32 view box fitted into the left half of the image, stretched to 32 × 64: a square
    // of the view box's upper half becomes a tall rectangle.
    Graphic graphic = graphicOf({filled(square(0, 0, 16), red), filled(square(28, 28, 40), blue)});
    // Stretched into 32 × 64, the scale is 1 across and 2 down. The red square covers x 0 to 16
    // and y 0 to 32, hence red at y 30 and white at y 34. The blue one would reach x 68 and y 136,
    // and is cut to x 28 to 32 and y 56 to 64.
    graphic.viewBox = {0, 0, 32, 32};
    graphic.keepsAspectRatio = false;

    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QTransform before = painter.transform();
    ExcelVectorPainter::paint(graphic, painter, {0, 0, 32, 64});
    // A caller goes on drawing with the same painter, so transform, clip, antialiasing and opacity
    // must be as they were before the call. They are read before end(), while the painter is still
    // active.
    EXPECT_EQ(painter.transform(), before);
    EXPECT_FALSE(painter.hasClipping());
    EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
    EXPECT_EQ(painter.opacity(), 1.0);
    painter.end();

    EXPECT_TRUE(hasColor(image, 8, 30, Qt::red));
    EXPECT_TRUE(isWhite(image, 8, 34));
    EXPECT_TRUE(hasColor(image, 30, 60, Qt::blue));
    // The blue square reaches past the view box but is clipped to the target.
    EXPECT_TRUE(isWhite(image, 33, 60));
}

TEST(ExcelVectorPainterPaint, ZeroWidthViewBoxPaintsUntransformed) {
    Graphic graphic = graphicOf({filled(square(10, 10, 10), red)});
    // A view box without width has no scale to derive, so the fit is the identity and the square
    // stays at 10 to 20. An unusable view box still paints, unlike the unusable target rects of
    // the next test.
    graphic.viewBox = {0, 0, 0, 64};
    const QImage image = rendered(graphic, {0, 0, 64, 64});
    EXPECT_TRUE(hasColor(image, 15, 15, Qt::red));
    EXPECT_TRUE(isWhite(image, 25, 25));
}

TEST(ExcelVectorPainterPaint, EmptyTargetDrawsNothing) {
    const Graphic graphic = graphicOf({filled(square(0, 0, 64), red)});
    // The square fills the whole view box, so if one of these rects were accepted or replaced by a
    // default, the centre pixel could turn red. Zero, negative, not-a-number and infinite sizes
    // are covered.
    for (Rect rect : {Rect{0, 0, 0, 64}, Rect{0, 0, 64, -64}, Rect{0, 0, notANumber, 64},
                      Rect{0, 0, infinity, 64}}) {
        const QImage image = rendered(graphic, rect);
        EXPECT_TRUE(isWhite(image, 32, 32)) << rect.width << " × " << rect.height;
    }
}

TEST(ExcelVectorPainterPaint, FillRulesAndItemTransform) {
    // Two squares wound the same way: the inner one is a hole only by the even-odd rule.
    auto nested = square(8, 8, 48);
    // Appended to the same item as a second subpath. As a separate item it would simply be painted
    // on top, and no fill rule would apply between the two.
    for (const auto &segment : square(24, 24, 16))
        nested.push_back(segment);
    Graphic::Item nonZero = filled(nested, red);
    Graphic::Item evenOdd = filled(nested, red);
    evenOdd.evenOdd = true;
    evenOdd.transform = ExcelTransform{1, 0, 0, 1, 0, 0};

    const QImage windingImage = rendered(graphicOf({nonZero}));
    // (32, 32) lies inside both squares: the winding number is 2, which is not zero, so it is
    // filled, while two crossings are even and leave a hole. (12, 32) lies in the ring between
    // them and is filled under both rules.
    EXPECT_TRUE(hasColor(windingImage, 32, 32, Qt::red));
    const QImage evenOddImage = rendered(graphicOf({evenOdd}));
    EXPECT_TRUE(isWhite(evenOddImage, 32, 32));
    EXPECT_TRUE(hasColor(evenOddImage, 12, 32, Qt::red));

    Graphic::Item moved = filled(square(0, 0, 10), blue);
    // Maps the square to x 30 to 50 and y 40 to 50. The probe at x 48 needs the doubled width,
    // since a translation alone would end at x 40.
    moved.transform = ExcelTransform{2, 0, 0, 1, 30, 40};
    const QImage movedImage = rendered(graphicOf({moved}));
    EXPECT_TRUE(hasColor(movedImage, 48, 45, Qt::blue));
    EXPECT_TRUE(isWhite(movedImage, 5, 5));
}

TEST(ExcelVectorPainterPaint, SkipsItemsWithNonFiniteNumbers) {
    // Qt would drop only the bad segment and fill the rest of the square.
    Graphic::Item badPoint = filled(square(0, 0, 64), red);
    // Inserted after the Move and the first Line, so finite points stand on both sides and the
    // item can't be rejected by looking at its first or last segment alone.
    badPoint.segments.insert(badPoint.segments.begin() + 2, Graphic::Line{{notANumber, 10}});
    Graphic::Item badCurve = filled(square(0, 0, 64), red);
    badCurve.segments.insert(badCurve.segments.begin() + 2,
                             Graphic::Cubic{{1, 1}, {infinity, 2}, {64, 0}});
    Graphic::Item badTransform = filled(square(0, 0, 64), red);
    badTransform.transform.tx = infinity;
    Graphic::Item good = filled(square(40, 40, 10), blue);
    const QImage image = rendered(graphicOf({badPoint, badCurve, badTransform, good}));
    // White here means that none of the three bad items left paint. The blue square comes last in
    // the list, so finding it shows that a bad item is skipped alone and does not end the
    // painting.
    EXPECT_TRUE(isWhite(image, 10, 5));
    EXPECT_TRUE(isWhite(image, 30, 30));
    EXPECT_TRUE(hasColor(image, 45, 45, Qt::blue));
}

TEST(ExcelVectorPainterPaint, TranslucentFillAndStrokeBlendAsOneLayer) {
    // A red square with a wide blue stroke over its edge, at half opacity on white. As one layer
    // the overlap shows only the blue; painted one after the other, it would be violet.
    Graphic::Item both = filled(square(16, 16, 32), red);
    // The stroke is centred on the edge at y 16 and covers y 12 to 20. At y 17 it lies over the
    // fill and at y 13 over bare white, and both must give the same colour. Painted separately,
    // the overlap would be about (128, 64, 192).
    both.stroke = blue;
    both.strokeWidth = 8;
    both.opacity = 0.5;
    const QImage image = rendered(graphicOf({both}));
    EXPECT_TRUE(hasColor(image, 32, 32, QColor(255, 128, 128)));
    EXPECT_TRUE(hasColor(image, 32, 17, QColor(128, 128, 255)));
    EXPECT_TRUE(hasColor(image, 32, 13, QColor(128, 128, 255)));
    EXPECT_TRUE(isWhite(image, 32, 8));

    // With no stroke there is no overlap, and the opacity must still be applied exactly once.
    Graphic::Item fillOnly = filled(square(16, 16, 32), red);
    fillOnly.opacity = 0.5;
    const QImage fillImage = rendered(graphicOf({fillOnly}));
    EXPECT_TRUE(hasColor(fillImage, 32, 32, QColor(255, 128, 128)));

    Graphic::Item hidden = both;
    // An opacity below 0 acts as 0, so neither the fill nor the stroke shows.
    hidden.opacity = -2;
    EXPECT_TRUE(isWhite(rendered(graphicOf({hidden})), 32, 17));
}

TEST(ExcelVectorPainterStroke, CapsAreClampedToTheirRange) {
    struct Case {
        std::string_view name;
        int lineCap;
        bool paintsPastTheEnd;
    };
    const Case cases[] = {{"butt", 0, false},
                          {"square", 2, true},
                          {"7 as square", 7, true},
                          {"-1 as butt", -1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The line ends at x 40 and covers y 27 to 37. A butt cap stops there, while a square cap
        // adds half the width and reaches x 45, so the probe at x 43 tells whether paint passes
        // the end.
        Graphic::Item line = stroked({Graphic::Move{{16, 32}}, Graphic::Line{{40, 32}}}, red, 10);
        line.lineCap = c.lineCap;
        const QImage image = rendered(graphicOf({line}));
        EXPECT_TRUE(hasColor(image, 38, 30, Qt::red));
        EXPECT_EQ(!isWhite(image, 43, 30), c.paintsPastTheEnd);
    }
}

TEST(ExcelVectorPainterStroke, MiterLimitBelowOneBevels) {
    // A right angle: its miter is √2 stroke widths long, mitered at limit 1.5 and bevelled at 1
    // and anything less. Without the floor, Qt would keep the miter for a limit of 0.2.
    struct Case {
        std::string_view name;
        double miterLimit;
        int lineJoin;
        bool mitered;
    };
    // The two join cases use a limit of 10, which would allow the miter, so the join alone
    // decides: 5 must not be mitered, and -3 acts as 0. A limit that is not a number bevels like a
    // limit of 1.
    const Case cases[] = {{"limit 1.5", 1.5, 0, true},       {"limit 1", 1, 0, false},
                          {"limit 0.2", 0.2, 0, false},      {"not a number", notANumber, 0, false},
                          {"join 5 as bevel", 10, 5, false}, {"join -3 as miter", 10, -3, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With half a width of 6, the miter's tip is at (10, 10), while a bevel cuts from (10, 16)
        // to (16, 10), along x + y = 26. The centre of pixel (11, 11) sums to 23, so it is painted
        // only if the tip is there.
        Graphic::Item corner = stroked(
            {Graphic::Move{{16, 48}}, Graphic::Line{{16, 16}}, Graphic::Line{{48, 16}}}, red, 12);
        corner.miterLimit = c.miterLimit;
        corner.lineJoin = c.lineJoin;
        const QImage image = rendered(graphicOf({corner}));
        // Lies on the vertical arm and proves that the stroke was drawn at all; without it, a
        // missing stroke would pass for a bevel.
        EXPECT_TRUE(hasColor(image, 16, 30, Qt::red));
        EXPECT_EQ(!isWhite(image, 11, 11), c.mitered);
    }
}

TEST(ExcelVectorPainterStroke, DashesCountInUserUnits) {
    struct Case {
        std::string_view name;
        // QPen counts dashes in pen widths, so 8 units at width 4 must reach Qt as 2. Passed on
        // unchanged, the first dash would run to x 32 and cover the gap at x 12. An odd list is
        // doubled: {6, 2, 2} becomes 6 on, 2 off, 2 on, 6 off, 2 on, 2 off, with paint at 0 to 6,
        // 8 to 10, 16 to 18 and from 20 again.
        std::vector<double> dash;
        std::vector<int> paintedAt;
        // Empty for the lists that stroke solid; their painted positions have to be filled without
        // a break.
        std::vector<int> blankAt;
    };
    // A line from x 0 to 64 at width 4; the dash lengths are user units, not stroke widths.
    const Case cases[] = {
        {"even list", {8, 8}, {4, 20, 36}, {12, 28, 44}},
        {"odd list repeated once", {8}, {4, 20, 36}, {12, 28, 44}},
        {"three lengths", {6, 2, 2}, {3, 9, 16, 21}, {7, 13, 19}},
        {"negative length strokes solid", {2, 6, -4}, {4, 12, 28, 44}, {}},
        {"not a number strokes solid", {8, notANumber}, {4, 12, 28, 44}, {}},
        {"infinite length strokes solid", {infinity, 4}, {4, 12, 28, 60}, {}},
        {"zero sum strokes solid", {0, 0}, {4, 12, 28, 44}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Graphic::Item line = stroked({Graphic::Move{{0, 32}}, Graphic::Line{{64, 32}}}, red, 4);
        line.dash = c.dash;
        const QImage image = rendered(graphicOf({line}));
        for (int x : c.paintedAt)
            EXPECT_TRUE(hasColor(image, x, 32, Qt::red));
        for (int x : c.blankAt)
            EXPECT_TRUE(isWhite(image, x, 32)) << "x " << x;
    }

    // A gap of nearly the largest double after a dash along a curve, stroked wide: Qt's dasher
    // never got to the path's end, its steps lost in the precision of its position (found by
    // fuzzing). The gap is cut to the path's length, and painting goes on with the next item.
    Graphic::Item gap = stroked(
        {Graphic::Move{{-31.625, 188.727}}, Graphic::Cubic{{95.03, 60.43}, {12.125, 0}, {0, 0}}},
        red, 111.203125);
    gap.dash = {24.5, std::numeric_limits<double>::max(), 150.78515625};
    const QImage image = rendered(graphicOf({gap, filled(square(40, 40, 10), blue)}));
    // Reaching this check means that the dasher came to an end. The blue square is painted after
    // the stroke, so its colour holds whatever the stroke left under it.
    EXPECT_TRUE(hasColor(image, 45, 45, Qt::blue));
}

// By default the gradient runs across the full image width, so the pixel in column x shows
// position (x + 0.5) / 64. Callers that need box units, a radial form or a transform set those
// fields on the result.
Graphic::Gradient linearGradient(std::vector<ExcelGradientStop> stops, Point start = {0, 0},
                                 Point end = {64, 0}) {
    Graphic::Gradient gradient;
    gradient.stops = std::move(stops);
    gradient.start = start;
    gradient.end = end;
    return gradient;
}

TEST(ExcelVectorPainterGradient, StopsAreClampedAndKeepTheirOrder) {
    struct Probe {
        int x;
        QColor color;
    };
    struct Case {
        std::string_view name;
        std::vector<ExcelGradientStop> stops;
        std::vector<Probe> probes;
    };
    // Positions are limited to 0 to 1, then kept from falling below the one before. Without the
    // limit, stops at -1 and 2 would already give a red of about 169 at x 0 instead of 253. Two
    // stops at 0.5 make a hard edge, with list order deciding which colour comes first. Had the
    // green stop been sorted to 0.5, x 32 would be green instead of the red and blue mixture.
    const Case cases[] = {
        {"clamped ends",
         {{-1, red}, {2, blue}},
         {{0, QColor(253, 0, 2)}, {32, QColor(127, 0, 128)}, {63, QColor(2, 0, 253)}}},
        {"hard edge at one position",
         {{0.5, red}, {0.5, blue}},
         {{2, Qt::red}, {31, Qt::red}, {33, Qt::blue}, {62, Qt::blue}}},
        // A stop before a larger position is raised to it: the green one comes after blue.
        {"unsorted stop raised",
         {{0, red}, {1, blue}, {0.5, green}},
         {{32, QColor(127, 0, 128)}, {62, QColor(6, 0, 249)}}},
        {"one stop paints its colour", {{0.3, green}}, {{2, Qt::green}, {62, Qt::green}}},
        {"not-a-number position reads as 0",
         {{notANumber, red}, {1, blue}},
         {{32, QColor(127, 0, 128)}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image =
            rendered(graphicOf({filled(square(0, 0, 64), linearGradient(c.stops))}));
        for (const auto &probe : c.probes)
            EXPECT_TRUE(hasColor(image, probe.x, 32, probe.color, 6));
    }
}

TEST(ExcelVectorPainterGradient, NothingDrawnWithoutStopsOrSpace) {
    Graphic::Gradient noStops = linearGradient({});
    Graphic::Gradient flat = linearGradient({{0, red}, {1, blue}});
    // Scaling x by 0 collapses the gradient space to a line. Such a transform has no inverse, so a
    // pixel can't be traced back to a gradient position.
    flat.transform = ExcelTransform{0, 0, 0, 1, 0, 0};
    Graphic::Gradient infinite = linearGradient({{0, red}, {1, blue}}, {0, 0}, {infinity, 0});
    // Qt's own gradient arithmetic overflows on these and read outside its colour table (a crash
    // found by fuzzing): a centre far out, and a space where one pixel spans 1e-12 of the
    // gradient.
    Graphic::Gradient farRadial = linearGradient({{0, red}}, {1e300, 0}, {0, 0});
    farRadial.radial = true;
    farRadial.radius = 0.5;
    Graphic::Gradient tiny = linearGradient({{0, red}, {1, blue}});
    tiny.radial = true;
    tiny.radius = 1;
    tiny.transform = ExcelTransform{1e-12, 0, 0, 1e-12, 0, 0};
    for (const auto &gradient : {noStops, flat, infinite, farRadial, tiny}) {
        const QImage image = rendered(graphicOf({filled(square(0, 0, 64), gradient)}));
        EXPECT_TRUE(isWhite(image, 32, 32));
    }
}

TEST(ExcelVectorPainterGradient, BoundingBoxUnitsFollowThePath) {
    Graphic::Gradient across = linearGradient({{0, red}, {1, blue}}, {0, 0}, {1, 0});
    // Coordinates now count as fractions of the path's box: 0 to 1 covers x 16 to 48. The centre
    // of pixel 16 is at 0.5 / 32 of the way, which already shifts a channel by about 4, so the
    // probes allow more than the default tolerance.
    across.boundingBox = true;
    const QImage image = rendered(graphicOf({filled(square(16, 16, 32), across)}));
    EXPECT_TRUE(hasColor(image, 16, 32, Qt::red, 8));
    EXPECT_TRUE(hasColor(image, 32, 32, QColor(128, 0, 128), 8));
    EXPECT_TRUE(hasColor(image, 47, 32, Qt::blue, 8));

    // The gradient's own transform applies before the box: moved by half the box's width.
    Graphic::Gradient moved = across;
    // A shift of 0.5 in box units is 16 pixels, which starts the ramp at x 32. Pixel 24 comes
    // before it and stays red, and pixel 47 is near the middle. Applied after the box mapping, the
    // shift would be half a pixel and hardly visible.
    moved.transform = ExcelTransform{1, 0, 0, 1, 0.5, 0};
    const QImage movedImage = rendered(graphicOf({filled(square(16, 16, 32), moved)}));
    EXPECT_TRUE(hasColor(movedImage, 24, 32, Qt::red, 8));
    EXPECT_TRUE(hasColor(movedImage, 47, 32, QColor(128, 0, 128), 12));

    // A horizontal line has a box of height 0: neither its fill nor its gradient stroke paints,
    // although the same stroke in user units does.
    const auto line =
        std::vector<Graphic::Segment>{Graphic::Move{{8, 32}}, Graphic::Line{{56, 32}}};
    Graphic::Item boxStroke = stroked(line, across, 8);
    boxStroke.fill = across;
    EXPECT_TRUE(isWhite(rendered(graphicOf({boxStroke})), 32, 32));
    Graphic::Gradient user = across;
    // In user units the same line can be painted: width 8 covers y 28 to 36, and x 32 is half of
    // the 64 units.
    user.boundingBox = false;
    user.end = {64, 0};
    const QImage userImage = rendered(graphicOf({stroked(line, user, 8)}));
    EXPECT_TRUE(hasColor(userImage, 32, 30, QColor(128, 0, 128), 8));
    EXPECT_TRUE(isWhite(userImage, 32, 40));
}

TEST(ExcelVectorPainterGradient, RadialRunsFromFocusToCircle) {
    Graphic::Gradient radial;
    radial.radial = true;
    radial.stops = {{0, red}, {1, blue}};
    // The start is the centre of the circle and the end is the focus, where the first colour sits.
    // Swapping them would move the red point away from (24, 32), which is the position probed.
    radial.start = {32, 32};
    radial.end = {24, 32};
    radial.radius = 24;
    const QImage image = rendered(graphicOf({filled(square(0, 0, 64), radial)}));
    EXPECT_TRUE(hasColor(image, 24, 32, Qt::red, 12));
    // About 27.5 from the centre and so outside the radius of 24, where the last colour continues.
    // The corner pixel checks the same much farther out.
    EXPECT_TRUE(hasColor(image, 32, 59, Qt::blue, 12));
    EXPECT_TRUE(hasColor(image, 1, 1, Qt::blue));
}

TEST(ExcelVectorPainterPNG, RefusesSidesOutsideTheLimit) {
    const Graphic graphic = graphicOf({filled(square(0, 0, 32), red)});
    struct Case {
        int width;
        int height;
    };
    // Each case has one side out of range or, for -4, below zero, so width and height must both be
    // checked. The accepted range is 1 to 8192, and the call with 8192 below shows that the upper
    // limit is included.
    for (const Case c : {Case{0, 10}, Case{10, 0}, Case{8193, 1}, Case{1, 8193}, Case{-4, 4}}) {
        EXPECT_FALSE(ExcelVectorPainter::pngData(graphic, c.width, c.height).has_value())
            << c.width << " × " << c.height;
    }
    const auto wide = ExcelVectorPainter::pngData(graphic, 8192, 1);
    ASSERT_TRUE(wide.has_value());
    // The size is read from the decoded bytes, which proves both that the data is a valid PNG and
    // that the requested sides were used.
    const QImage wideImage = QImage::fromData(wide->data(), int(wide->size()), "PNG");
    EXPECT_EQ(wideImage.size(), QSize(8192, 1));
}

TEST(ExcelVectorPainterPNG, PaintsOnTransparency) {
    const Graphic graphic = graphicOf({filled(square(0, 0, 32), red)});
    const auto png = ExcelVectorPainter::pngData(graphic, 16, 16);
    ASSERT_TRUE(png.has_value());
    const QImage image = QImage::fromData(png->data(), int(png->size()), "PNG");
    ASSERT_EQ(image.size(), QSize(16, 16));
    // Fitting 64 units into 16 pixels scales by a quarter, so the square covers the first 8 pixels
    // each way. (3, 3) is inside and fully opaque; (12, 12) is outside and must keep alpha 0
    // instead of a background colour.
    EXPECT_EQ(image.pixel(3, 3), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(image.pixel(12, 12)), 0);
}

} // namespace
} // namespace excelrendering
