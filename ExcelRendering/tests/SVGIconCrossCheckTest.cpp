/*
 * Redraws the Adwaita theme's scalable icons with QPainter and checks the pictures against those
 * rsvg-convert makes of the same files. Each SVG is parsed into a graphic, whose elements become
 * Qt paths, brushes and pens painted in list order into one image. That image and the reference
 * PNG have the same pixel size and are compared channel by channel. Icons that differ too much are
 * gathered and reported together at the end, while a failing reference renderer stops the test at
 * once. Without the theme or the renderer the test is skipped.
 */
#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace excelrendering {
namespace {

namespace fs = std::filesystem;
using excelengine::SVGGraphic;

QTransform qtTransform(const SVGGraphic::Transform &t) {
    return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty);
}

// Segments are replayed in order, since each line or curve starts where the one before it ended.
// The end point of a move or line is dereferenced unchecked, so those kinds must carry one.
QPainterPath painterPathOf(const SVGGraphic::Element &element) {
    QPainterPath path;
    path.setFillRule(element.evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    for (const auto &segment : element.segments) {
        switch (segment.kind()) {
        case SVGGraphic::Segment::Kind::move: {
            const auto p = *segment.endPoint();
            path.moveTo(p.x, p.y);
            break;
        }
        case SVGGraphic::Segment::Kind::line: {
            const auto p = *segment.endPoint();
            path.lineTo(p.x, p.y);
            break;
        }
        case SVGGraphic::Segment::Kind::cubic: {
            const auto *c = segment.asCubic();
            path.cubicTo(c->control1.x, c->control1.y, c->control2.x, c->control2.y, c->end.x,
                         c->end.y);
            break;
        }
        // Closing joins the last point to the first, so a stroke gets a line join there instead of
        // two caps.
        case SVGGraphic::Segment::Kind::close:
            path.closeSubpath();
            break;
        }
    }
    return path;
}

// The text is bare hexadecimal without a leading #: "FF8000" gives 0xFFFF8000, an opaque orange
// whose alpha is then replaced. std::stoul throws on text that does not start as a number.
QColor qtColor(const std::string &value, double alpha) {
    QColor color(QRgb(0xFF000000u | std::stoul(value, nullptr, 16)));
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QBrush brushOf(const SVGGraphic::Paint &paint, double opacity) {
    if (const auto *color = paint.asColor())
        return QBrush(qtColor(color->text, opacity));
    const auto *gradient = paint.asGradient();
    if (!gradient)
        return Qt::NoBrush;
    QGradient qtGradient;
    // Qt takes centre, radius and focal point, so for a radial gradient start is the centre and
    // end the focus. Assigning to the base class loses nothing, because QGradient itself holds the
    // data of its subclasses.
    if (gradient->radial)
        qtGradient = QRadialGradient(QPointF(gradient->start.x, gradient->start.y),
                                     gradient->radius, QPointF(gradient->end.x, gradient->end.y));
    else
        qtGradient = QLinearGradient(QPointF(gradient->start.x, gradient->start.y),
                                     QPointF(gradient->end.x, gradient->end.y));
    // Coordinates not in user space are fractions of the painted shape's bounding box: 0.5 is its
    // middle. ObjectMode applies the brush transform in that unit space too.
    if (!gradient->userSpace)
        qtGradient.setCoordinateMode(QGradient::ObjectMode);
    // A gradient brush has no opacity of its own, so the element's is multiplied into each stop: a
    // stop of 0.5 under an opacity of 0.5 is painted at 0.25.
    for (const auto &stop : gradient->stops)
        qtGradient.setColorAt(stop.offset, qtColor(stop.color, stop.opacity * opacity));
    QBrush brush(qtGradient);
    brush.setTransform(qtTransform(gradient->transform));
    return brush;
}

/// Draws the graphic's elements into an image of `pixels`, its viewBox fitted as the root's
/// preserveAspectRatio says for the default alignment: what a painter of the layout does. Drawn
/// four times larger and scaled down, so that edges are covered by area as the reference
/// renderer covers them rather than by the raster engine's coarser antialiasing.
QImage drawnGraphic(const SVGGraphic &graphic, QSize finalPixels) {
    const QSize pixels = finalPixels * 4;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto &box = graphic.viewBox;
    double sx = pixels.width() / box.width;
    double sy = pixels.height() / box.height;
    double dx = 0;
    double dy = 0;
    // The smaller scale fits the whole viewBox and the space left over is halved. A 16 × 8 box in
    // 256 × 256 pixels has scales 16 and 32; 16 is used, dx is 0 and dy is (256 - 128) / 2 = 64.
    if (graphic.keepsAspectRatio) {
        const double scale = std::min(sx, sy);
        dx = (pixels.width() - box.width * scale) / 2;
        dy = (pixels.height() - box.height * scale) / 2;
        sx = sy = scale;
    }
    // In a QTransform product the left factor acts first: the viewBox's origin moves to zero, then
    // comes the scale, then the centring, which is in pixels and so must not be scaled.
    const QTransform frame = QTransform::fromTranslate(-box.x, -box.y)
                             * QTransform::fromScale(sx, sy) * QTransform::fromTranslate(dx, dy);
    for (const auto &element : graphic.elements) {
        // Replaces the previous element's transform instead of adding to it. The element's own
        // transform acts before the frame.
        painter.setTransform(qtTransform(element.transform) * frame);
        const QPainterPath path = painterPathOf(element);
        if (element.fill.kind() != SVGGraphic::Paint::Kind::none)
            painter.fillPath(path, brushOf(element.fill, element.fillOpacity * element.opacity));
        // Qt draws a pen of width 0 as a hairline, where SVG draws nothing. The test also keeps
        // the dash lengths below from being divided by zero.
        if (element.stroke.kind() != SVGGraphic::Paint::Kind::none && element.strokeWidth > 0) {
            QPen pen(brushOf(element.stroke, element.strokeOpacity * element.opacity),
                     element.strokeWidth);
            pen.setCapStyle(element.lineCap == "round"    ? Qt::RoundCap
                            : element.lineCap == "square" ? Qt::SquareCap
                                                          : Qt::FlatCap);
            // SvgMiterJoin turns a corner past the miter limit into a bevel, as SVG does; Qt's
            // plain MiterJoin would cut it off at the limit instead.
            pen.setJoinStyle(element.lineJoin == "round"   ? Qt::RoundJoin
                             : element.lineJoin == "bevel" ? Qt::BevelJoin
                                                           : Qt::SvgMiterJoin);
            pen.setMiterLimit(element.miterLimit);
            if (!element.dash.empty()) {
                QList<qreal> pattern;
                // Qt measures dashes in pen widths, SVG in user units: a dash of 6 on a stroke 1.5
                // wide becomes 4.
                for (const double length : element.dash)
                    pattern.append(length / element.strokeWidth);
                pen.setDashPattern(pattern);
            }
            painter.strokePath(path, pen);
        }
    }
    painter.end();
    return image.scaled(finalPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

/// The share of pixels whose premultiplied channels all lie within 16 of the reference's.
double matchingShare(const QImage &drawn, const QImage &reference) {
    const QImage a = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A size mismatch counts as no match at all, and the loop below can then read both images at
    // the same coordinates.
    if (a.size() != b.size())
        return 0;
    long matching = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The worst channel decides, so a pixel off by 17 in alpha alone does not match.
            const int difference =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            matching += difference <= 16;
        }
    return double(matching) / double(a.width() * a.height());
}

// The scalable icons of the Adwaita theme that read as redrawable, drawn from their elements,
// match the reference renderer's pictures at four times their size on 99 % of pixels.
TEST(SVGIconCrossCheck, RedrawableIconsMatchTheReferenceRenderer) {
    const fs::path icons = "/usr/share/icons/Adwaita/scalable";
    if (!fs::is_directory(icons) || ::access("/usr/bin/rsvg-convert", X_OK) != 0)
        GTEST_SKIP() << "needs adwaita-icon-theme and librsvg2-bin (scripts/setup.sh installs "
                        "them)";
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("svg-icons-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    int compared = 0;
    int notRedrawable = 0;
    std::vector<std::string> mismatched;
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(icons))
        if (entry.is_regular_file() && entry.path().extension() == ".svg")
            files.push_back(entry.path());
    // Directory iteration has no specified order; sorting keeps the list of failures the same from
    // run to run.
    std::sort(files.begin(), files.end());
    for (const auto &file : files) {
        const auto text = zedaridev::testsupport::readFileBytes(file);
        const auto graphic = SVGGraphic::parse(zedaridev::ByteBuffer::copyOf(text));
        if (!graphic.canRedraw()) {
            ++notRedrawable;
            continue;
        }
        // An icon of 16 × 16 is compared at 64 × 64 pixels, and drawnGraphic paints it at 256 ×
        // 256 first.
        const QSize pixels(static_cast<int>(std::lround(graphic.size.width * 4)),
                           static_cast<int>(std::lround(graphic.size.height * 4)));
        const fs::path png = folder / "reference.png";
        const std::string command = "/usr/bin/rsvg-convert -w " + std::to_string(pixels.width())
                                    + " -h " + std::to_string(pixels.height()) + " -o '"
                                    + png.string() + "' '" + file.string() + "' 2>/dev/null";
        // std::system returns a wait status, not an exit code, hence the macros.
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        const QImage reference(QString::fromStdString(png.string()));
        ASSERT_FALSE(reference.isNull()) << file;
        const double share = matchingShare(drawnGraphic(graphic, pixels), reference);
        ++compared;
        // Of 64 × 64 = 4096 pixels, 40 may differ (a share of 0.9902); 41 give 0.98999 and fail.
        if (share < 0.99)
            mismatched.push_back(fs::relative(file, icons).string() + " " + std::to_string(share));
    }
    fs::remove_all(folder);
    std::string list;
    for (const auto &name : mismatched)
        list += name + "\n";
    EXPECT_TRUE(mismatched.empty()) << mismatched.size() << " of " << compared << " icons differ:\n"
                                    << list;
    // Without a minimum the test would pass with nothing compared, for instance if parsing came to
    // reject every icon.
    EXPECT_GT(compared, 100) << notRedrawable << " icons could not be redrawn";
    std::printf("compared %d icons; %d not redrawable\n", compared, notRedrawable);
}

} // namespace
} // namespace excelrendering
