#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "ExcelRendering/detail/PatternPainter.h"
#include "ExcelRendering/tests/support/PaintingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace excelrendering {
namespace {

using excelmodel::ExcelBorderSide;
using excelmodel::ExcelColor;
using excelmodel::ExcelFill;
using excelmodel::ExcelFont;
using excelmodel::ExcelSceneShape;
using excelmodel::Rect;
using painttest::inkAt;
using painttest::inkBounds;
using painttest::painted;

ExcelSceneShape filledShape(const std::string &geometry, Rect rect) {
    return ExcelSceneShape(rect, geometry, "", ExcelFont{}, ExcelColor::black(), ExcelBorderSide{});
}

ExcelSceneShape lineShape(Rect rect, double width, std::string head, std::string tail) {
    ExcelBorderSide side;
    side.width = width;
    ExcelSceneShape shape(rect, "line", "", ExcelFont{}, std::nullopt, side);
    shape.head = std::move(head);
    shape.tail = std::move(tail);
    return shape;
}

QImage paintedShape(const ExcelSceneShape &shape, double scale, double width = 100,
                    double height = 60) {
    return painted(width, height, scale,
                   [&](QPainter &painter) { ExcelCanvasRenderer::drawShape(shape, painter); });
}

QImage paintedFill(const ExcelFill &fill, Rect rect, double scale) {
    return painted(rect.x + rect.width, rect.y + rect.height, scale,
                   [&](QPainter &painter) { ExcelCanvasRenderer::drawFill(fill, painter, rect); });
}

// The grey level 0...255 of the pixel under a point.
int grayAt(const QImage &image, double x, double y, double scale) {
    return qGray(image.pixel(int(x * scale), int(y * scale)));
}

struct Probe {
    double x;
    double y;
};

TEST(DrawShape, BuildsEachOutlineOfTheCatalogue) {
    struct Case {
        const char *geometry;
        std::vector<Probe> inside;
        std::vector<Probe> outside;
    };
    // Every frame is (10, 10, 80, 40): centre (50, 30).
    const Case cases[] = {
        {"rect", {{11, 11}, {89, 49}}, {{9, 30}}},
        {"textBox", {{11, 11}}, {}},
        {"someUnknownName", {{11, 11}, {89, 49}}, {}},
        {"Ellipse", {{11, 11}}, {}}, // names are matched exactly
        {"ellipse", {{50, 30}, {12, 30}}, {{12, 12}, {88, 48}}},
        {"diamond", {{50, 12}, {12, 30}, {88, 30}}, {{12, 12}, {88, 48}}},
        {"triangle", {{50, 12}, {12, 48}, {88, 48}}, {{12, 12}, {88, 12}}},
        {"rightArrow", {{88, 30}, {15, 30}, {60, 14}}, {{15, 15}, {15, 45}}},
        {"leftArrow", {{12, 30}, {85, 30}, {40, 14}}, {{85, 15}, {85, 45}}},
        {"upArrow", {{50, 12}, {50, 48}, {20, 25}}, {{20, 48}, {80, 48}}},
        {"downArrow", {{50, 48}, {50, 12}, {20, 35}}, {{20, 12}, {80, 12}}},
    };
    const double scale = 2;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.geometry);
        const QImage image = paintedShape(filledShape(c.geometry, Rect{10, 10, 80, 40}), scale);
        for (const auto &p : c.inside)
            EXPECT_TRUE(inkAt(image, p.x, p.y, scale)) << p.x << ", " << p.y;
        for (const auto &p : c.outside)
            EXPECT_FALSE(inkAt(image, p.x, p.y, scale)) << p.x << ", " << p.y;
    }
}

TEST(DrawShape, RoundsCornersByAnEighthUpToTwelvePoints) {
    const double scale = 8;
    const QImage image =
        paintedShape(filledShape("roundRect", Rect{0, 0, 200, 40}), scale, 200, 40);
    // The corner is an ellipse of radii 12 and 5 about (12, 5).
    EXPECT_TRUE(inkAt(image, 2, 2.5, scale));
    EXPECT_FALSE(inkAt(image, 1, 1, scale));
    EXPECT_FALSE(inkAt(image, 6, 0.4, scale)); // still in the corner: radius 12 across
    EXPECT_TRUE(inkAt(image, 13, 0.2, scale)); // past it
    EXPECT_TRUE(inkAt(image, 0.3, 6, scale));  // only 5 down
}

TEST(DrawShape, FlippedLineRunsTheOtherWayWithItsHead) {
    const double scale = 4;
    ExcelSceneShape line = lineShape(Rect{10, 10, 80, 40}, 2, "triangle", "none");
    line.flipH = true;
    const QImage image = paintedShape(line, scale);
    // From the top-right (90, 10) to the bottom-left (10, 50).
    EXPECT_TRUE(inkAt(image, 70, 20, scale));
    EXPECT_FALSE(inkAt(image, 30, 20, scale));
    // The head is a filled triangle 10 points long at the flipped start, (90, 10), pointing out.
    const double ux = -80 / std::hypot(80, 40), uy = 40 / std::hypot(80, 40);
    const double nx = -uy, ny = ux;
    EXPECT_TRUE(inkAt(image, 90 + ux * 8 + nx * 3, 10 + uy * 8 + ny * 3, scale));
    EXPECT_FALSE(inkAt(image, 10 + nx * 3 - ux * 8, 50 + ny * 3 - uy * 8, scale));
}

TEST(DrawShape, LineEndsGrowWithTheLineWidth) {
    const double scale = 8;
    struct Case {
        const char *name;
        double width;
        std::vector<Probe> inside;
        std::vector<Probe> outside;
    };
    // A line from (10, 20) to (90, 20); the head's tip is at (10, 20).
    const Case cases[] = {
        {"triangle", 0.75, {{14, 21.5}, {14, 18.5}}, {{16, 21.5}, {16, 18.5}}},
        {"triangle", 2, {{18, 23}, {18, 17}}, {{22, 23}, {22, 17}}},
        {"diamond", 2, {{18, 23}}, {{22, 23}}},
        // An open V: its arms, not the space between arm and line.
        {"arrow", 2, {{18, 24}, {18, 16}}, {{18, 22.2}, {18, 17.8}, {22, 25}}},
        {"oval", 2, {{10, 24}, {6, 20}}, {{10, 26}, {4, 20}}},
        {"none", 2, {}, {{12, 22.5}, {5, 20}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width));
        const QImage image =
            paintedShape(lineShape(Rect{10, 20, 80, 0}, c.width, c.name, "none"), scale);
        for (const auto &p : c.inside)
            EXPECT_TRUE(inkAt(image, p.x, p.y, scale)) << p.x << ", " << p.y;
        for (const auto &p : c.outside)
            EXPECT_FALSE(inkAt(image, p.x, p.y, scale)) << p.x << ", " << p.y;
    }
    // The tail decorates the other end; a line without width has no ends.
    const QImage tail = paintedShape(lineShape(Rect{10, 20, 80, 0}, 2, "none", "triangle"), scale);
    EXPECT_TRUE(inkAt(tail, 82, 23, scale));
    EXPECT_FALSE(inkAt(tail, 18, 23, scale));
    const QImage bare = paintedShape(lineShape(Rect{10, 20, 80, 0}, 0, "oval", "oval"), scale);
    EXPECT_TRUE(inkBounds(bare).isEmpty());
}

TEST(DrawShape, DashLengthsAreInPoints) {
    const double scale = 4;
    ExcelBorderSide side;
    side.width = 2;
    side.dash = {4};
    ExcelSceneShape shape(Rect{10, 10, 80, 40}, "rect", "", ExcelFont{}, std::nullopt, side);
    const QImage dashed = paintedShape(shape, scale);
    // An odd list repeats once: 4 on, 4 off along the top edge from (10, 10).
    EXPECT_TRUE(inkAt(dashed, 12, 10, scale));
    EXPECT_FALSE(inkAt(dashed, 16, 10, scale));
    EXPECT_TRUE(inkAt(dashed, 20, 10, scale));
    // A width so small that the dashes count infinitely many widths: solid, and it ends.
    shape.outline.width = 1e-312;
    paintedShape(shape, scale);
    shape.outline.width = 2;
    // A list with a negative entry or nothing to repeat strokes solid.
    for (std::vector<double> dash :
         {std::vector<double>{4, -1}, std::vector<double>{0, 0}, std::vector<double>{NAN}}) {
        shape.outline.dash = dash;
        EXPECT_TRUE(inkAt(paintedShape(shape, scale), 16, 10, scale));
    }
}

TEST(DrawShape, TextTurnsWithTheShapeButIsNeverMirrored) {
    const double scale = 2;
    ExcelSceneShape shape(Rect{20, 10, 60, 40}, "rect", "Readable", ExcelFont{}, std::nullopt,
                          ExcelBorderSide{});
    shape.rotation = 90;
    const QImage turned = paintedShape(shape, scale);
    shape.flipH = true;
    const QImage flipped = paintedShape(shape, scale);
    ASSERT_FALSE(inkBounds(turned).isEmpty());
    EXPECT_GT(inkBounds(turned).height(), inkBounds(turned).width());
    // The flip moves the frame onto itself; the text must come out exactly as unflipped.
    EXPECT_EQ(turned, flipped);
    // Without the correction the mirrored text would differ.
    const QImage mirrored = painted(100, 60, scale, [&](QPainter &painter) {
        painter.translate(50, 30);
        painter.scale(1, -1);
        painter.translate(-50, -30);
        ExcelSceneShape plain = shape;
        plain.flipH = false;
        ExcelCanvasRenderer::drawShape(plain, painter);
    });
    EXPECT_NE(turned, mirrored);
}

TEST(DrawShape, PlacementScaleLeavesTextSizeOnTheSheet) {
    const double scale = 2;
    ExcelSceneShape shape(Rect{0, 0, 50, 20}, "rect", "Hg", ExcelFont{}, std::nullopt,
                          ExcelBorderSide{});
    const QRect direct = inkBounds(paintedShape(shape, scale));
    shape.placement = excelmodel::ExcelTransform{2, 0, 0, 2, 0, 0};
    shape.rect = Rect{0, 0, 25, 10};
    const QRect placed = inkBounds(paintedShape(shape, scale));
    ASSERT_FALSE(direct.isEmpty());
    EXPECT_NEAR(placed.height(), direct.height(), 2);
    EXPECT_NEAR(placed.width(), direct.width(), 2);
}

// A text box 16 pixels high (12 points at 96 dpi) holding a bold 11-point label, as workbook
// writers make buttons: the box inside the insets is far lower than the line. Unless the shape
// clips its text, the label shows every row of ink it shows in a box 60 pixels high, however it
// is anchored; a shape that clips cuts it at the insets. Before, every shape's text was cut at
// the insets and a centred label lost the tops of its letters and its descenders.
TEST(DrawShape, TextRunsPastALowBoxUnlessTheShapeClipsIt) {
    const double scale = 4.0 / 3.0;
    ExcelFont bold;
    bold.size = 11;
    bold.bold = true;
    const auto inkRows = [&](double height, excelmodel::ExcelVerticalAlignment vertical,
                             bool clips) {
        ExcelSceneShape shape(Rect{0, 20, 90, height}, "textBox", "Products1", bold, std::nullopt,
                              ExcelBorderSide{});
        shape.vertical = vertical;
        shape.insets = {7.2, 3.6, 7.2, 3.6};
        shape.clipsTextVertically = clips;
        return inkBounds(paintedShape(shape, scale, 100, 100)).height();
    };
    for (const auto vertical :
         {excelmodel::ExcelVerticalAlignment::top, excelmodel::ExcelVerticalAlignment::center,
          excelmodel::ExcelVerticalAlignment::bottom}) {
        SCOPED_TRACE(int(vertical));
        const int tall = inkRows(45, vertical, false);
        ASSERT_GT(tall, 8);
        EXPECT_EQ(inkRows(12, vertical, false), tall);
        // Clipped to the 4.8 points inside the insets.
        EXPECT_LE(inkRows(12, vertical, true), int(std::ceil(4.8 * scale)) + 1);
    }
}

TEST(DrawShape, PaintsTheFillOverTheGradient) {
    const double scale = 2;
    ExcelSceneShape shape(Rect{10, 10, 80, 40}, "ellipse", "", ExcelFont{}, ExcelColor{0, 1, 0, 1},
                          ExcelBorderSide{});
    shape.gradient =
        ExcelFill::gradient({{0, ExcelColor{1, 0, 0, 1}}, {1, ExcelColor{0, 0, 1, 1}}}, 0, false);
    const QImage both = paintedShape(shape, scale);
    EXPECT_EQ(both.pixel(100, 60), qRgb(0, 255, 0));
    shape.fill.reset();
    const QImage gradientOnly = paintedShape(shape, scale);
    EXPECT_GT(qRed(gradientOnly.pixel(30, 60)), 150);           // red on the left
    EXPECT_GT(qBlue(gradientOnly.pixel(170, 60)), 150);         // blue on the right
    EXPECT_EQ(gradientOnly.pixel(22, 22), qRgb(255, 255, 255)); // clipped to the ellipse
}

TEST(DrawFill, RunsLinearGradientsAlongTheAngle) {
    const double scale = 4;
    const Rect cell{0, 0, 100, 20};
    const auto blackToWhite = [](double angle, bool radial) {
        return ExcelFill::gradient({{0, ExcelColor::black()}, {1, ExcelColor::white()}}, angle,
                                   radial);
    };
    // 45 degrees in 100 × 20: from centre - (35.36, 7.07) to centre + (35.36, 7.07).
    const QImage diagonal = paintedFill(blackToWhite(45, false), cell, scale);
    const double vx = 35.355, vy = 7.071;
    const auto expected = [&](double x, double y) {
        const double t =
            ((x - 50 + vx) * 2 * vx + (y - 10 + vy) * 2 * vy) / (4 * (vx * vx + vy * vy));
        return 255 * std::clamp(t, 0.0, 1.0);
    };
    for (const Probe p :
         {Probe{50, 10}, Probe{30, 5}, Probe{70, 15}, Probe{40, 18}, Probe{5, 2}, Probe{95, 18}}) {
        const double x = (std::floor(p.x * scale) + 0.5) / scale;
        const double y = (std::floor(p.y * scale) + 0.5) / scale;
        EXPECT_NEAR(grayAt(diagonal, p.x, p.y, scale), expected(x, y), 3) << p.x << ", " << p.y;
    }
    // Radial: the last colour 50 points from the centre (half the larger side).
    const QImage radial = paintedFill(blackToWhite(0, true), cell, scale);
    EXPECT_NEAR(grayAt(radial, 50, 10, scale), 0, 4);
    EXPECT_NEAR(grayAt(radial, 75, 10, scale), 128, 4);
    EXPECT_NEAR(grayAt(radial, 95, 10, scale), 0.9 * 255, 4);
    // 90 degrees runs top to bottom.
    const QImage down = paintedFill(blackToWhite(90, false), cell, scale);
    EXPECT_LT(grayAt(down, 50, 1, scale), 30);
    EXPECT_GT(grayAt(down, 50, 19, scale), 225);
}

TEST(DrawFill, GradientsBeyondQtsRangeTakeTheirColourThere) {
    // A cell 5e303 points tall: Qt's own arithmetic would overflow on the gradient's ends.
    const auto fill = [](double angle, bool radial) {
        return ExcelFill::gradient({{0, ExcelColor::black()}, {1, ExcelColor::white()}}, angle,
                                   radial);
    };
    const Rect tall{0, 0, 40, 5e303};
    const auto at = [&](const ExcelFill &gradient) {
        return qGray(painted(40, 40, 1, [&](QPainter &painter) {
                         ExcelCanvasRenderer::drawFill(gradient, painter, tall);
                     }).pixel(20, 20));
    };
    EXPECT_LT(at(fill(90, false)), 3);           // near the top end: black
    EXPECT_GT(at(fill(-90, false)), 252);        // running upward: white at the top
    EXPECT_GT(at(fill(0, true)), 252);           // far from the centre: the last colour
    EXPECT_NEAR(at(fill(0, false)), 128, 3);     // across: the middle of the width
}

TEST(DrawFill, SortsGradientStopsByPosition) {
    const double scale = 2;
    const ExcelFill reversed =
        ExcelFill::gradient({{1, ExcelColor::white()}, {0, ExcelColor::black()}}, 0, false);
    const QImage image = paintedFill(reversed, Rect{0, 0, 100, 20}, scale);
    EXPECT_LT(grayAt(image, 1, 10, scale), 10);
    EXPECT_GT(grayAt(image, 99, 10, scale), 245);
    // No stops, or an angle that is not a number: nothing.
    EXPECT_TRUE(
        inkBounds(paintedFill(ExcelFill::gradient({}, 0, false), Rect{0, 0, 10, 10}, 1)).isEmpty());
    EXPECT_TRUE(inkBounds(paintedFill(ExcelFill::gradient({{0, ExcelColor::black()}}, NAN, false),
                                      Rect{0, 0, 10, 10}, 1))
                    .isEmpty());
}

TEST(DrawFill, SolidFillLeavesItsColourAsTheBrush) {
    painttest::ensureGuiApplication();
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    ExcelCanvasRenderer::drawFill(ExcelFill::solid(ExcelColor{0, 0, 1, 1}), painter,
                                  Rect{2, 2, 4, 4});
    EXPECT_EQ(painter.brush().color(), QColor(0, 0, 255));
    painter.end();
    EXPECT_EQ(image.pixel(3, 3), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(7, 7), qRgb(255, 255, 255));
}

enum class Hatching { dots, horizontal, vertical, grid, rising, falling };

TEST(DrawFill, PaintsEachCellPattern) {
    struct Case {
        const char *name;
        Hatching hatching;
        double width;
        double spacing;
    };
    const Case cases[] = {
        {"darkGray", Hatching::dots, 1, 4},
        {"mediumGray", Hatching::dots, 0.5, 6},
        {"lightGray", Hatching::dots, 0.5, 6},
        {"gray125", Hatching::dots, 0.5, 3},
        {"gray0625", Hatching::dots, 0.5, 3},
        {"darkHorizontal", Hatching::horizontal, 1, 4},
        {"darkVertical", Hatching::vertical, 1, 4},
        {"darkGrid", Hatching::grid, 1, 4},
        {"darkTrellis", Hatching::rising, 1, 4},
        {"lightHorizontal", Hatching::horizontal, 0.5, 6},
        {"lightVertical", Hatching::vertical, 0.5, 6},
        {"lightGrid", Hatching::grid, 0.5, 6},
        {"lightTrellis", Hatching::rising, 0.5, 6},
        {"darkDown", Hatching::falling, 1, 4},
        {"lightDown", Hatching::falling, 0.5, 6},
        {"darkUp", Hatching::rising, 1, 4},
        {"lightUp", Hatching::rising, 0.5, 6},
    };
    const double scale = 8;
    const Rect cell{0, 0, 24, 24};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = paintedFill(
            ExcelFill::pattern(c.name, ExcelColor::black(), ExcelColor{1, 1, 0.8, 1}), cell, scale);
        const double t = c.spacing, half = c.width / 2;
        const auto ink = [&](double x, double y) { return inkAt(image, x, y, scale); };
        switch (c.hatching) {
        case Hatching::dots:
            EXPECT_TRUE(ink(t + 0.5, t + 0.5));
            EXPECT_TRUE(ink(2 * t + 0.1, t + 0.9));
            EXPECT_FALSE(ink(t + 1.2, t + 0.5));
            EXPECT_FALSE(ink(t + 0.5, t + 1.2));
            break;
        case Hatching::horizontal:
        case Hatching::vertical:
        case Hatching::grid: {
            const bool rows = c.hatching != Hatching::vertical;
            const bool columns = c.hatching != Hatching::horizontal;
            const double between = t * 1.5;
            EXPECT_EQ(ink(between, t), rows);
            EXPECT_EQ(ink(between, t + half - 0.1), rows);
            EXPECT_FALSE(ink(between, t + half + 0.2));
            EXPECT_EQ(ink(t, between), columns);
            EXPECT_EQ(ink(t - half + 0.1, between), columns);
            EXPECT_FALSE(ink(t - half - 0.2, between));
            break;
        }
        case Hatching::rising:
        case Hatching::falling: {
            // In 24 × 24 the offsets -24 + k·t include 0 for every spacing: rising lines are
            // x + y = 24 + o, falling ones x - y = o.
            const bool rising = c.hatching == Hatching::rising;
            const double across = half / std::sqrt(2.0) * 0.8;
            EXPECT_TRUE(ink(12, 12));
            EXPECT_TRUE(ink(12 + across, 12 + (rising ? across : -across)));
            EXPECT_FALSE(ink(12 + t / 2, 12));
            EXPECT_EQ(ink(12 + t / 4, 12 + t / 4), !rising);
            EXPECT_EQ(ink(12 + t / 4, 12 - t / 4), rising);
            // Starts along the bottom edge are t apart.
            if (rising) {
                EXPECT_TRUE(ink(t, 23.9));
                EXPECT_FALSE(ink(t * 1.5, 23.9));
            }
            break;
        }
        }
    }
}

TEST(DrawFill, PatternFarFromItsCornerEnds) {
    // The visible part lies 1e300 points from the corner: no line or dot can be placed there,
    // and counting steps up to it must not run forever.
    for (const char *name : {"gray125", "darkGrid", "lightTrellis", "darkDown"}) {
        SCOPED_TRACE(name);
        const ExcelFill fill =
            ExcelFill::pattern(name, ExcelColor::black(), ExcelColor{0, 0, 1, 1});
        const QImage image = painted(20, 20, 1, [&](QPainter &painter) {
            ExcelCanvasRenderer::drawFill(fill, painter, Rect{-1e300, -1e300, 2e300, 2e300});
        });
        EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
    }
}

TEST(DrawFill, UnknownPatternDrawsItsBackground) {
    const QImage image =
        paintedFill(ExcelFill::pattern("plaid", ExcelColor::black(), ExcelColor{0, 0, 1, 1}),
                    Rect{0, 0, 20, 20}, 2);
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(30, 30), qRgb(0, 0, 255));
}

TEST(DrawFill, PatternLaysOutOnlyWhatThePainterCanReach) {
    // A painter limited by its clip or by its device lays out only the lines and dots it can
    // reach, from the same corner: every pixel must equal the plain form's, which lays out the
    // whole rectangle.
    const Rect big{3.5, 2.25, 290, 250};
    const QRectF target = QRectF(big.x, big.y, big.width, big.height);
    const double scale = 2;
    const QRectF clip(101.3, 77.7, 40.2, 33.1);
    const auto clippedPainting = [&](const ExcelFill::Pattern &pattern,
                                     detail::PatternExtent extent) {
        return painted(big.x + big.width, big.y + big.height, scale, [&](QPainter &painter) {
            painter.setClipRect(clip);
            detail::drawPattern(pattern, painter, target, extent);
        });
    };
    const auto tilePainting = [&](const ExcelFill::Pattern &pattern, detail::PatternExtent extent) {
        QImage tile(64, 64, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::white);
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-300, -256);
        painter.scale(scale, scale);
        detail::drawPattern(pattern, painter, target, extent);
        painter.end();
        return tile;
    };
    for (const char *name : {"gray125", "darkGrid", "lightTrellis", "darkDown", "mediumGray",
                             "lightVertical", "darkHorizontal"}) {
        SCOPED_TRACE(name);
        const ExcelFill::Pattern pattern{name, ExcelColor{0.2, 0.3, 0.7, 0.8},
                                         ExcelColor{1, 1, 0.9, 1}};
        EXPECT_EQ(clippedPainting(pattern, detail::PatternExtent::visible),
                  clippedPainting(pattern, detail::PatternExtent::whole));
        const QImage tile = tilePainting(pattern, detail::PatternExtent::visible);
        EXPECT_EQ(tile, tilePainting(pattern, detail::PatternExtent::whole));

        // Against the unclipped painting the pixels agree up to Qt's own clipping of each line,
        // which moves the antialiasing of a cut line by a few levels.
        const QImage whole = paintedFill(ExcelFill{pattern}, big, scale);
        const QRect inside = QRectF(clip.topLeft() * scale, clip.bottomRight() * scale)
                                 .toAlignedRect()
                                 .adjusted(1, 1, -1, -1);
        EXPECT_LE(painttest::difference(
                      clippedPainting(pattern, detail::PatternExtent::visible).copy(inside),
                      whole.copy(inside))
                      .largest,
                  3);
        EXPECT_LE(painttest::difference(tile, whole.copy(300, 256, 64, 64)).largest, 3);
    }
}

} // namespace
} // namespace excelrendering
