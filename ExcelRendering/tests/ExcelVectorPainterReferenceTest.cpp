// Renders hand-written SVG files' twins with the vector painter and compares them with librsvg's
// renderings of the same files (scripts/make-vector-references.sh), a renderer written without
// Qt: fitting, fill rules, gradients in both unit modes, opacity layers, caps, joins and dashes.
#include "ExcelRendering/ExcelVectorPainter.h"
#include "ExcelRendering/tests/support/PaintingTestSupport.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace excelrendering {
namespace {

using excelmodel::ExcelColor;
using excelmodel::ExcelTransform;
using VectorGraphic = excelmodel::ExcelVectorGraphic;

/// The segments of SVG path data made only of absolute M, L, C and Z, as the files here use.
std::vector<VectorGraphic::Segment> segmentsOf(std::string_view data) {
    // Extracting a char skips white space, so blanks between commands do not matter. Each segment
    // needs its own letter, because a number in that place would be taken for a command.
    std::istringstream in{std::string(data)};
    std::vector<VectorGraphic::Segment> segments;
    char command = 0;
    while (in >> command) {
        double v[6] = {};
        // C takes three points, Z none, M and L one.
        const int count = command == 'C' ? 6 : command == 'Z' ? 0 : 2;
        for (int i = 0; i < count; ++i)
            in >> v[i];
        if (command == 'M')
            segments.push_back(VectorGraphic::Move{{v[0], v[1]}});
        else if (command == 'L')
            segments.push_back(VectorGraphic::Line{{v[0], v[1]}});
        else if (command == 'C')
            segments.push_back(VectorGraphic::Cubic{{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}});
        else
            segments.push_back(VectorGraphic::Close{});
    }
    return segments;
}

// The paint may be a plain colour or a gradient. No stroke is set, so a caller that wants both
// adds it afterwards, as the opacity drawing does.
VectorGraphic::Item filledWith(std::string_view data, VectorGraphic::Paint paint) {
    VectorGraphic::Item item;
    item.segments = segmentsOf(data);
    item.fill = std::move(paint);
    return item;
}

// Caps, joins and dashes keep their defaults until the caller sets them. The width is in view box
// units.
VectorGraphic::Item strokedWith(std::string_view data, std::string_view color, double width) {
    VectorGraphic::Item item;
    item.segments = segmentsOf(data);
    item.stroke = ExcelColor::fromHex(color);
    item.strokeWidth = width;
    return item;
}

// Sets the stops alone; the caller supplies the geometry and says whether the gradient is radial
// or in bounding box units.
VectorGraphic::Gradient gradientOf(std::vector<std::pair<double, std::string_view>> stops) {
    VectorGraphic::Gradient gradient;
    for (const auto &[position, color] : stops)
        gradient.stops.push_back({position, ExcelColor::fromHex(color)});
    return gradient;
}

// A drawing and the name, without folder or extension, of the reference image it must match.
struct Twin {
    std::string_view file;
    VectorGraphic graphic;
};

// The view box equals the 64 × 64 output, so one unit is one pixel and scaling plays no part in
// these drawings.
VectorGraphic squareBox(std::vector<VectorGraphic::Item> items) {
    VectorGraphic graphic;
    graphic.viewBox = {0, 0, 64, 64};
    graphic.items = std::move(items);
    return graphic;
}

std::vector<Twin> twins() {
    constexpr std::string_view wide = "M0 0 L100 0 L100 50 L0 50 Z";
    constexpr std::string_view roof = "M10 40 L50 5 L90 40 Z";
    // A 100 × 50 box in a 64 × 64 image: with the ratio kept the scale is 0.64 and the picture
    // covers 64 × 32, leaving 32 rows empty. Stretched, the scales are 0.64 across and 1.28 down.
    VectorGraphic kept;
    kept.viewBox = {0, 0, 100, 50};
    kept.items = {filledWith(wide, ExcelColor::fromHex("3060C0")),
                  filledWith(roof, ExcelColor::fromHex("E0A020"))};
    VectorGraphic stretched = kept;
    stretched.keepsAspectRatio = false;

    // The star's outline crosses itself and winds twice around the middle, so the nonzero rule
    // fills the middle and the even-odd rule leaves a hole.
    constexpr std::string_view star = "M32 4 L49 58 L4 24 L60 24 L15 58 Z";
    VectorGraphic::Item evenOdd = filledWith(star, ExcelColor::fromHex("208040"));
    evenOdd.evenOdd = true;

    auto linearUser = gradientOf({{0, "FF0000"}, {0.5, "FFFF00"}, {1, "0000FF"}});
    // Both ends lie inside the painted square, whose corners at (4, 4) and (60, 60) fall at about
    // -0.1 and 1.25 along the gradient. This covers the colours beyond the outer stops too.
    linearUser.start = {8, 8};
    linearUser.end = {56, 40};
    auto linearBox = gradientOf({{0, "00A0FF"}, {1, "FF2060"}});
    linearBox.boundingBox = true;
    linearBox.end = {0, 1};
    // A turn of 30 degrees about the centre (0.5, 0.5) of the unit box: 0.5 - 0.866 * 0.5 + 0.5 *
    // 0.5 = 0.317. It applies before the box is stretched to the 56 × 40 ellipse.
    linearBox.transform = ExcelTransform{0.866, 0.5, -0.5, 0.866, 0.317, -0.183};
    auto radialUser = gradientOf({{0, "FFFFFF"}, {0.6, "FF8000"}, {1, "802000"}});
    radialUser.radial = true;
    // For a radial gradient, start is the circle's centre and end its focal point, here 10 units
    // off centre and well inside the radius of 28.
    radialUser.start = {32, 32};
    radialUser.end = {24, 26};
    radialUser.radius = 28;
    auto radialBox = gradientOf({{0, "40FF40"}, {1, "000080"}});
    radialBox.radial = true;
    radialBox.boundingBox = true;
    // Fractions of a 48 × 32 box, so the circle becomes an ellipse with half axes of 24 and 16.
    radialBox.start = {0.5, 0.5};
    radialBox.end = {0.3, 0.4};
    radialBox.radius = 0.5;

    VectorGraphic::Item layered =
        filledWith("M12 12 L44 12 L44 44 L12 44 Z", ExcelColor::fromHex("FF0000"));
    // The inner 4 units of the stroke cover the fill. Opacity must apply to the finished item as
    // one layer; applied to fill and stroke separately, red would show through the blue there.
    layered.stroke = ExcelColor::fromHex("0000FF");
    layered.strokeWidth = 8;
    layered.opacity = 0.5;
    VectorGraphic::Item translucent =
        filledWith("M28 28 L58 28 L58 58 L28 58 Z", ExcelColor::fromHex("00C000"));
    translucent.opacity = 0.6;

    std::vector<VectorGraphic::Item> caps;
    for (int cap = 0; cap < 3; ++cap) {
        const std::string y = std::to_string(12 + 20 * cap);
        caps.push_back(strokedWith("M12 " + y + " L52 " + y, "000080", 8));
        caps.back().lineCap = cap;
    }

    std::vector<VectorGraphic::Item> joins = {strokedWith("M6 20 L18 6 L30 20", "A02020", 6),
                                              strokedWith("M36 20 L48 6 L60 20", "A02020", 6),
                                              strokedWith("M6 46 L18 32 L30 46", "A02020", 6),
                                              strokedWith("M36 58 L48 34 L60 58", "A02020", 6)};
    joins[1].lineJoin = 1;
    joins[2].lineJoin = 2;
    // The corner's half angle is atan(12 / 24) = 26.6 degrees, which gives a miter ratio of 1 /
    // sin = 2.24. That exceeds 1.5, so the point is cut off, though SVG's default limit of 4 would
    // keep it.
    joins[3].miterLimit = 1.5;

    std::vector<VectorGraphic::Item> dashes = {
        strokedWith("M4 10 L60 10", "204080", 4), strokedWith("M4 24 L60 24", "204080", 4),
        strokedWith("M6 56 C16 30 48 30 58 56", "204080", 5)};
    dashes[0].dash = {8, 4};
    // An odd number of lengths is repeated to make it even, as SVG does: 6 on, 3 off, 2 on, 6 off,
    // 3 on, 2 off.
    dashes[1].dash = {6, 3, 2};
    dashes[2].dash = {10, 5};
    // Caps apply to the ends of the dashes as well as of the curve, so they reach into the gaps.
    dashes[2].lineCap = 1;

    // An ellipse about (32, 32) with radii 28 and 20, written as four cubics because segmentsOf
    // reads no arcs. Control points lie 0.5523 of a radius along the tangent: 32 + 0.5523 * 20 =
    // 43.05.
    constexpr std::string_view ellipse =
        "M60 32 C60 43.05 47.46 52 32 52 C16.54 52 4 43.05 4 32 C4 20.95 16.54 12 32 12 C47.46 "
        "12 60 20.95 60 32 Z";
    return {
        {"fit-kept", kept},
        {"fit-stretched", stretched},
        {"fill-nonzero", squareBox({filledWith(star, ExcelColor::fromHex("208040"))})},
        {"fill-evenodd", squareBox({evenOdd})},
        {"linear-user", squareBox({filledWith("M4 4 L60 4 L60 60 L4 60 Z", linearUser)})},
        {"linear-box", squareBox({filledWith(ellipse, linearBox)})},
        {"radial-user", squareBox({filledWith("M0 0 L64 0 L64 64 L0 64 Z", radialUser)})},
        {"radial-box", squareBox({filledWith("M8 16 L56 16 L56 48 L8 48 Z", radialBox)})},
        {"opacity", squareBox({layered, translucent})},
        {"caps", squareBox(caps)},
        {"joins", squareBox(joins)},
        {"dashes", squareBox(dashes)},
    };
}

// Puts both images on the same opaque ground, so transparent pixels compare as white and their
// hidden colour values do not count.
QImage overWhite(const QImage &image) {
    QImage result(image.size(), QImage::Format_RGB32);
    result.fill(Qt::white);
    QPainter painter(&result);
    painter.drawImage(0, 0, image);
    return result;
}

int channelDifference(QRgb a, QRgb b) {
    // The largest single channel decides, so (255, 0, 0) against (250, 9, 0) gives 9. Alpha is
    // ignored.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

/// Whether a pixel lies on an edge of the image: next to a pixel of a clearly different colour.
/// Antialiasing differs between renderers only there.
bool isOnEdge(const QImage &image, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx;
            const int ny = y + dy;
            // Neighbours outside the image are skipped, and the pixel itself adds a difference of
            // 0. The threshold of 32 lets smooth gradients through: red to yellow over 28.8 pixels
            // changes by about 9 per pixel.
            if (nx >= 0 && ny >= 0 && nx < image.width() && ny < image.height()
                && channelDifference(image.pixel(x, y), image.pixel(nx, ny)) > 32)
                return true;
        }
    }
    return false;
}

TEST(ExcelVectorPainterReference, MatchesLibrsvgOffEdges) {
    for (const auto &twin : twins()) {
        SCOPED_TRACE(twin.file);
        const auto referencePath =
            zedaridev::testsupport::testdataPath("vector/" + std::string(twin.file) + ".png");
        const QImage reference = overWhite(QImage(QString::fromStdString(referencePath.string())));
        // An image that could not be loaded has no size and fails here. The assertion also keeps
        // the fixed 64 × 64 loops within bounds, and its failure ends the test before the
        // remaining twins.
        ASSERT_EQ(reference.size(), QSize(64, 64));
        // The drawing goes through PNG encoding and is decoded again, so the encoder is covered
        // along with the painting.
        const auto png = ExcelVectorPainter::pngData(twin.graphic, 64, 64);
        ASSERT_TRUE(png.has_value());
        const QImage ours = overWhite(QImage::fromData(png->data(), int(png->size()), "PNG"));

        int differing = 0;
        int worst = 0;
        int inkCompared = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Edges are taken from the reference alone: a shape that appears just in our
                // rendering still gets compared and counted.
                if (isOnEdge(reference, x, y))
                    continue;
                if (reference.pixel(x, y) != qRgb(255, 255, 255))
                    ++inkCompared;
                const int difference = channelDifference(reference.pixel(x, y), ours.pixel(x, y));
                worst = std::max(worst, difference);
                // Channels may differ by up to 8. The worst difference is recorded even below
                // that, for the failure message.
                if (difference > 8)
                    ++differing;
            }
        }
        EXPECT_EQ(differing, 0) << "largest channel difference " << worst;
        // The picture itself is compared, not only its background.
        EXPECT_GT(inkCompared, 20);
    }
}

/// One drawing with every kind of paint and stroke, for the golden rendering below.
VectorGraphic fixtureDrawing() {
    auto background = gradientOf({{0, "E8F0FF"}, {1, "6080C0"}});
    // The background's gradient uses fractions of the shape's box, while the sun's and the
    // rainbow's below use drawing units.
    background.boundingBox = true;
    background.end = {0.3, 1};
    auto sun = gradientOf({{0, "FFFFE0"}, {0.7, "FFC000"}, {1, "E06000"}});
    sun.radial = true;
    sun.start = {60, 18};
    sun.end = {56, 14};
    sun.radius = 12;
    auto rainbow = gradientOf({{0, "FF0000"}, {0.5, "00C000"}, {1, "0000FF"}});
    rainbow.start = {8, 0};
    rainbow.end = {72, 0};

    // Both squares run in the same direction, so the nonzero rule would fill the inner one; the
    // even-odd rule makes it a hole.
    VectorGraphic::Item ring = filledWith("M20 20 L40 20 L40 40 L20 40 Z M25 25 L35 25 L35 35 L25 "
                                          "35 Z",
                                          ExcelColor::fromHex("204060"));
    ring.evenOdd = true;
    // A turn of 30 degrees about the ring's centre (30, 30): 30 - 0.866 * 30 + 0.5 * 30 = 19.
    ring.transform = ExcelTransform{0.866, 0.5, -0.5, 0.866, 19, -11};
    VectorGraphic::Item path = strokedWith("M6 52 C20 30 50 60 74 40", "000000", 3);
    // Replaces the black from strokedWith, so that a gradient is used on a stroke as well as in
    // fills.
    path.stroke = rainbow;
    VectorGraphic::Item dashed = strokedWith("M8 8 L40 8 L52 16", "802040", 2);
    dashed.dash = {4, 2, 1};
    dashed.lineCap = 1;
    dashed.lineJoin = 1;
    VectorGraphic::Item glass =
        filledWith("M44 30 L70 30 L70 50 L44 50 Z", ExcelColor::fromHex("40C080"));
    glass.stroke = ExcelColor::fromHex("104020");
    glass.strokeWidth = 4;
    glass.opacity = 0.5;

    VectorGraphic graphic;
    graphic.viewBox = {0, 0, 80, 60};
    // Later items lie over earlier ones: the background has to come first, and the
    // half-transparent glass last, where the rainbow path shows through it.
    graphic.items = {
        filledWith(
            "M4 2 L76 2 C78 2 78 4 78 4 L78 56 C78 58 76 58 76 58 L4 58 C2 58 2 56 2 56 L2 4 "
            "C2 2 4 2 4 2 Z",
            background),
        filledWith("M60 6 C66.6 6 72 11.4 72 18 C72 24.6 66.6 30 60 30 C53.4 30 48 24.6 48 18 C48 "
                   "11.4 53.4 6 60 6 Z",
                   sun),
        ring,
        path,
        dashed,
        glass};
    return graphic;
}

// The painter's own rendering of the fixture drawing, kept to catch unintended changes in what it
// paints. With CORVANE_UPDATE_GOLDENS set, the file is written anew instead of compared.
TEST(ExcelVectorPainterGolden, FixtureDrawingIsUnchanged) {
    // Twice the 80 × 60 view box in both directions, so the drawing fills the image without a
    // margin.
    const auto png = ExcelVectorPainter::pngData(fixtureDrawing(), 160, 120);
    ASSERT_TRUE(png.has_value());
    const auto goldenPath = zedaridev::testsupport::testdataPath("vector/golden/fixture.png");
    // The variable's presence is enough, even with an empty value.
    if (std::getenv("CORVANE_UPDATE_GOLDENS")) {
        QFile file(QString::fromStdString(goldenPath.string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(png->data()), qint64(png->size()));
        // Skipping leaves the test here, so a run that writes the file is reported as skipped and
        // not as a passed comparison.
        GTEST_SKIP() << "wrote " << goldenPath;
    }
    const QImage golden(QString::fromStdString(goldenPath.string()));
    const QImage ours = QImage::fromData(png->data(), int(png->size()), "PNG");
    // This also catches a golden file that could not be read, since its image has no size.
    ASSERT_EQ(golden.size(), ours.size());
    // At most 0.1 % of the pixels, for a different Qt's rounding of antialiased edges.
    const auto difference = painttest::difference(ours, golden, 2);
    // Integer division: 19200 / 1000 allows 19 pixels.
    EXPECT_LE(difference.pixels, ours.width() * ours.height() / 1000)
        << "largest channel difference " << difference.largest;
}

} // namespace
} // namespace excelrendering
