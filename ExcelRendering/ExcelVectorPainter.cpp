#include "ExcelRendering/ExcelVectorPainter.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QGradient>
#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <variant>
#include <vector>

namespace excelrendering {

namespace {

using Graphic = excelmodel::ExcelVectorGraphic;

constexpr int largestPNGSide = 8192;

bool isFinite(double value) {
    return std::isfinite(value);
}

bool isFinite(const excelmodel::Point &point) {
    return isFinite(point.x) && isFinite(point.y);
}

bool isFinite(const excelmodel::ExcelTransform &t) {
    return isFinite(t.a) && isFinite(t.b) && isFinite(t.c) && isFinite(t.d) && isFinite(t.tx)
           && isFinite(t.ty);
}

bool isFinite(const QTransform &t) {
    return isFinite(t.m11()) && isFinite(t.m12()) && isFinite(t.m21()) && isFinite(t.m22())
           && isFinite(t.dx()) && isFinite(t.dy());
}

bool isFinite(const Graphic::Segment &segment) {
    if (const auto *move = std::get_if<Graphic::Move>(&segment))
        return isFinite(move->point);
    if (const auto *line = std::get_if<Graphic::Line>(&segment))
        return isFinite(line->point);
    if (const auto *cubic = std::get_if<Graphic::Cubic>(&segment))
        return isFinite(cubic->control1) && isFinite(cubic->control2) && isFinite(cubic->end);
    return true;
}

QTransform qTransform(const excelmodel::ExcelTransform &t) {
    return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty);
}

QPointF qPoint(const excelmodel::Point &point) {
    return {point.x, point.y};
}

/// A component clamped to 0...1, NaN read as 0.
double unitClamped(double value) {
    return value > 0 ? std::min(value, 1.0) : 0.0;
}

QColor qColor(const excelmodel::ExcelColor &color) {
    return QColor::fromRgbF(float(unitClamped(color.red)), float(unitClamped(color.green)),
                            float(unitClamped(color.blue)), float(unitClamped(color.alpha)));
}

// Qt keeps one stop per position and sorts them, while a picture's stops keep their order and
// may share a position for a hard edge. Each stop is clamped, raised to the largest position
// before it, and moved apart from an equal neighbour by far less than Qt's colour table
// resolves, so that Qt keeps both sides of a hard edge.
QGradientStops gradientStops(const std::vector<excelmodel::ExcelGradientStop> &stops) {
    constexpr double apart = 1e-7;
    QGradientStops result;
    result.reserve(qsizetype(stops.size()));
    double previous = 0;
    for (const auto &stop : stops) {
        double position = std::max(unitClamped(stop.position), previous);
        if (!result.isEmpty() && position <= previous)
            position = previous + apart;
        result.append({position, qColor(stop.color)});
        previous = position;
    }
    // Positions pushed past 1 come back below it, each still apart from the next.
    double next = 1 + apart;
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        result[i].first = std::max(0.0, std::min(result[i].first, next - apart));
        next = result[i].first;
    }
    return result;
}

/// Whether Qt can colour pixels with the gradient under `toDevice` (from gradient space to device
/// pixels). Qt computes gradient positions partly in single precision without guarding against
/// overflow, and reads its colour table out of bounds with the resulting NaN: the gradient's points
/// and radius, and the size of one device pixel in gradient space, must stay far inside the float
/// range. A flat space has no colour for any point at all.
bool fitsQtGradientMath(const Graphic::Gradient &gradient, const QTransform &toDevice) {
    constexpr double largest = 1e7;
    auto fits = [](double value) { return std::abs(value) <= largest; };
    bool invertible = false;
    const QTransform toGradient = toDevice.inverted(&invertible);
    if (!invertible || !isFinite(toDevice)
        || !(fits(toGradient.m11()) && fits(toGradient.m12()) && fits(toGradient.m21())
             && fits(toGradient.m22()) && fits(toGradient.dx()) && fits(toGradient.dy())))
        return false;
    const QPointF start = qPoint(gradient.start);
    std::vector<QPointF> points{start, qPoint(gradient.end)};
    if (gradient.radial) {
        points.push_back(start + QPointF(gradient.radius, 0));
        points.push_back(start + QPointF(0, gradient.radius));
    }
    return std::all_of(points.begin(), points.end(), [&](QPointF point) {
        const QPointF mapped = toDevice.map(point);
        return fits(mapped.x()) && fits(mapped.y());
    });
}

/// The dash lengths in units of the stroke width, as QPen counts them; an odd list is repeated
/// once. Empty (a solid stroke) when any length is negative or not finite or the lengths sum to
/// zero, as an SVG renderer treats such lists.
///
/// Qt's dasher can run for as good as ever where its position stops growing: it steps along the
/// path dash by dash, and a step smaller than the precision of the position is lost. So a length
/// longer than the whole path is cut to it (the dasher never gets past it, so nothing painted
/// changes), and a path that would take more than `mostDashRounds` rounds of the list, or whose
/// length overflows, strokes solid.
QList<qreal> dashPattern(const std::vector<double> &dash, double strokeWidth,
                         const QPainterPath &path) {
    constexpr double mostDashRounds = 100000;
    double sum = 0;
    for (double length : dash) {
        if (!isFinite(length) || length < 0)
            return {};
        sum += length;
    }
    if (!(sum > 0))
        return {};
    const double pathLength = path.length();
    std::vector<double> lengths;
    double cutSum = 0;
    for (double length : dash) {
        lengths.push_back(std::min(length, pathLength + 1));
        cutSum += lengths.back();
    }
    if (!(pathLength / cutSum <= mostDashRounds) || !isFinite(cutSum / strokeWidth))
        return {};
    QList<qreal> pattern;
    const int repeats = dash.size() % 2 == 0 ? 1 : 2;
    for (int round = 0; round < repeats; ++round) {
        for (double length : lengths)
            pattern.append(length / strokeWidth);
    }
    return pattern;
}

QPen strokePen(const Graphic::Item &item, const QPainterPath &path) {
    QPen pen(Qt::black, item.strokeWidth);
    static constexpr Qt::PenCapStyle caps[] = {Qt::FlatCap, Qt::RoundCap, Qt::SquareCap};
    // Qt's plain miter join cuts a long miter short; the SVG join bevels it, as asked for here.
    static constexpr Qt::PenJoinStyle joins[] = {Qt::SvgMiterJoin, Qt::RoundJoin, Qt::BevelJoin};
    pen.setCapStyle(caps[std::clamp(item.lineCap, 0, 2)]);
    pen.setJoinStyle(joins[std::clamp(item.lineJoin, 0, 2)]);
    pen.setMiterLimit(item.miterLimit >= 1 ? item.miterLimit : 1.0);
    if (const auto pattern = dashPattern(item.dash, item.strokeWidth, path); !pattern.isEmpty()) {
        pen.setDashPattern(pattern);
        pen.setDashOffset(0);
    }
    return pen;
}

void fillAndStroke(const Graphic::Item &item, const QPainterPath &path, QPainter &painter) {
    if (item.fill)
        ExcelVectorPainter::fill(*item.fill, path, item.evenOdd, painter, path.boundingRect());
    if (!item.stroke || !(item.strokeWidth > 0) || !isFinite(item.strokeWidth))
        return;
    QPen pen = strokePen(item, path);
    if (const auto *color = std::get_if<excelmodel::ExcelColor>(&*item.stroke)) {
        pen.setColor(qColor(*color));
        painter.strokePath(path, pen);
        return;
    }
    // A gradient fills the stroke's outline; bounding-box units still refer to the path itself.
    const QPainterPath outline = QPainterPathStroker(pen).createStroke(path);
    ExcelVectorPainter::fill(*item.stroke, outline, /*evenOdd=*/false, painter,
                             path.boundingRect());
}

/// How far a stroke may reach beyond its path's control points: half the width, lengthened by
/// a miter or a square cap.
double strokeReach(const Graphic::Item &item) {
    if (!item.stroke || !(item.strokeWidth > 0) || !isFinite(item.strokeWidth))
        return 0;
    const double miter = item.lineJoin <= 0 ? std::max(item.miterLimit, 1.0) : 1.0;
    return item.strokeWidth * 0.5 * std::max(miter, M_SQRT2) + 1;
}

// Fill and stroke of a translucent item are drawn opaque into a layer of their own, which is
// then laid over the target at the item's opacity, so that the stroke does not show the fill
// through where they overlap. The layer covers only the item's reach within the clip, in device
// pixels.
void paintInLayer(const Graphic::Item &item, const QPainterPath &path, QPainter &painter,
                  double opacity) {
    const QTransform toDevice = painter.deviceTransform();
    const double reach = strokeReach(item);
    QRectF extent =
        toDevice.mapRect(path.controlPointRect().adjusted(-reach, -reach, reach, reach));
    if (painter.hasClipping())
        extent &= toDevice.mapRect(painter.clipBoundingRect());
    const QPaintDevice *device = painter.device();
    const QRect devicePixels(0, 0, device->width(), device->height());
    // Extreme transforms overflow to infinities and NaN; only a finite extent within the device
    // may become whole pixels.
    extent &= QRectF(devicePixels);
    if (!isFinite(extent.x()) || !isFinite(extent.y()) || !(extent.width() > 0)
        || !(extent.height() > 0) || !isFinite(extent.width()) || !isFinite(extent.height()))
        return;
    const QRect pixels = extent.toAlignedRect().adjusted(-1, -1, 1, 1) & devicePixels;
    if (pixels.isEmpty())
        return;
    QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter.renderHints());
        layerPainter.setTransform(toDevice * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
        fillAndStroke(item, path, layerPainter);
    }
    const double ratio = device->devicePixelRatioF();
    painter.save();
    painter.resetTransform();
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(QRectF(pixels.x() / ratio, pixels.y() / ratio, pixels.width() / ratio,
                             pixels.height() / ratio),
                      layer);
    painter.restore();
}

void paintItem(const Graphic::Item &item, QPainter &painter) {
    if (!isFinite(item.transform)
        || !std::all_of(item.segments.begin(), item.segments.end(),
                        [](const Graphic::Segment &segment) { return isFinite(segment); }))
        return;
    const QPainterPath path = ExcelVectorPainter::path(item.segments);
    if (path.isEmpty())
        return;
    painter.save();
    painter.setTransform(qTransform(item.transform), /*combine=*/true);
    const double opacity = std::max(item.opacity, 0.0);
    if (opacity < 1 && item.fill && item.stroke) {
        paintInLayer(item, path, painter, opacity);
    } else {
        if (opacity < 1)
            painter.setOpacity(painter.opacity() * opacity);
        fillAndStroke(item, path, painter);
    }
    painter.restore();
}

} // namespace

QTransform ExcelVectorPainter::fitTransform(const Graphic &graphic, const excelmodel::Rect &rect) {
    const excelmodel::Rect &box = graphic.viewBox;
    if (!(box.width > 0) || !(box.height > 0))
        return {};
    double sx = rect.width / box.width;
    double sy = rect.height / box.height;
    double originX = rect.minX();
    double originY = rect.minY();
    if (graphic.keepsAspectRatio) {
        sx = sy = std::min(sx, sy);
        originX += (rect.width - sx * box.width) * 0.5;
        originY += (rect.height - sy * box.height) * 0.5;
    }
    return QTransform(sx, 0, 0, sy, originX - sx * box.x, originY - sy * box.y);
}

QPainterPath ExcelVectorPainter::path(const std::vector<Graphic::Segment> &segments) {
    QPainterPath result;
    for (const auto &segment : segments) {
        if (const auto *move = std::get_if<Graphic::Move>(&segment)) {
            result.moveTo(qPoint(move->point));
        } else if (const auto *line = std::get_if<Graphic::Line>(&segment)) {
            if (result.elementCount() == 0)
                result.moveTo(qPoint(line->point));
            else
                result.lineTo(qPoint(line->point));
        } else if (const auto *cubic = std::get_if<Graphic::Cubic>(&segment)) {
            if (result.elementCount() == 0)
                result.moveTo(qPoint(cubic->control1));
            result.cubicTo(qPoint(cubic->control1), qPoint(cubic->control2), qPoint(cubic->end));
        } else if (result.elementCount() > 0) {
            result.closeSubpath();
        }
    }
    return result;
}

void ExcelVectorPainter::paint(const Graphic &graphic, QPainter &painter,
                               const excelmodel::Rect &rect) {
    if (!(rect.width > 0) || !(rect.height > 0) || !isFinite(rect.x) || !isFinite(rect.y)
        || !isFinite(rect.width) || !isFinite(rect.height))
        return;
    const QTransform fit = fitTransform(graphic, rect);
    if (!isFinite(fit))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(QRectF(rect.x, rect.y, rect.width, rect.height), Qt::IntersectClip);
    painter.setTransform(fit, /*combine=*/true);
    for (const auto &item : graphic.items)
        paintItem(item, painter);
    painter.restore();
}

void ExcelVectorPainter::fill(const Graphic::Paint &paint, const QPainterPath &path, bool evenOdd,
                              QPainter &painter, const QRectF &boundingBox) {
    QPainterPath shape = path;
    shape.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    if (const auto *color = std::get_if<excelmodel::ExcelColor>(&paint)) {
        painter.fillPath(shape, qColor(*color));
        return;
    }
    const auto &gradient = std::get<Graphic::Gradient>(paint);
    const QGradientStops stops = gradientStops(gradient.stops);
    if (stops.isEmpty())
        return;
    QTransform space = qTransform(gradient.transform);
    if (gradient.boundingBox) {
        if (!(boundingBox.width() > 0) || !(boundingBox.height() > 0))
            return;
        space *= QTransform(boundingBox.width(), 0, 0, boundingBox.height(), boundingBox.x(),
                            boundingBox.y());
    }
    if (!fitsQtGradientMath(gradient, space * painter.deviceTransform()))
        return;
    QBrush brush;
    if (gradient.radial) {
        QRadialGradient radial(qPoint(gradient.start), gradient.radius, qPoint(gradient.end), 0);
        radial.setStops(stops);
        brush = QBrush(radial);
    } else {
        QLinearGradient linear(qPoint(gradient.start), qPoint(gradient.end));
        linear.setStops(stops);
        brush = QBrush(linear);
    }
    brush.setTransform(space);
    painter.fillPath(shape, brush);
}

std::optional<zedaridev::ByteBuffer> ExcelVectorPainter::pngData(const Graphic &graphic, int width,
                                                                 int height) {
    if (width < 1 || width > largestPNGSide || height < 1 || height > largestPNGSide)
        return std::nullopt;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        if (!painter.isActive())
            return std::nullopt;
        paint(graphic, painter, {0, 0, double(width), double(height)});
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The window draws this on the main thread at every SVG insertion and recolour: quality 80
    // (a fast deflate level) encodes in a third of the default's time for a slightly larger file.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG", 80))
        return std::nullopt;
    return zedaridev::ByteBuffer::copyOf(std::string_view(bytes.constData(), size_t(bytes.size())));
}

} // namespace excelrendering
