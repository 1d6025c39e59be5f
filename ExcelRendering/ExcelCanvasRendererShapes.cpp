#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "ExcelRendering/detail/PainterSupport.h"
#include "ExcelRendering/detail/PatternPainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace excelrendering {

namespace {

using excelmodel::ExcelFill;
using excelmodel::ExcelSceneShape;

// More dashes than this along one outline would only cost time: it is stroked solid.
constexpr double maximumDashRepetitions = 10000;

bool isFiniteTransform(const excelmodel::ExcelTransform &t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d)
           && std::isfinite(t.tx) && std::isfinite(t.ty);
}

// The part of user space the painter can still change: its device (or, for a device without
// size, everything) met with its clip.
QRectF paintableArea(const QPainter &painter) {
    QRectF area(-1e300 / 2, -1e300 / 2, 1e300, 1e300);
    const QPaintDevice *device = painter.device();
    bool invertible = false;
    const QTransform inverse = painter.combinedTransform().inverted(&invertible);
    if (device && invertible && device->width() > 0 && device->height() > 0)
        area = inverse.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (painter.hasClipping())
        area = area.intersected(painter.clipBoundingRect());
    return area;
}

// The part of `rect` that the painter can still change, with a margin of a pixel or two: Qt
// neither fills nor clips to a rectangle far beyond its fixed-point range, so fills are given
// only what can show.
QRectF reachablePart(const QPainter &painter, const QRectF &rect, double margin) {
    return rect.intersected(paintableArea(painter).adjusted(-margin, -margin, margin, margin));
}

// Past this many points from the painted area, gradient coordinates leave the range of Qt's
// gradient arithmetic, which then reads past its colour table.
constexpr double largestGradientCoordinate = 1e9;

// The colour of sorted stops at t (clamped to 0...1), mixed component by component.
QColor colourAt(const QGradientStops &stops, double t) {
    t = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
    if (t <= stops.front().first)
        return stops.front().second;
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const auto &[p0, c0] = stops[i - 1];
        const auto &[p1, c1] = stops[i];
        if (t > p1)
            continue;
        const double f = p1 > p0 ? (t - p0) / (p1 - p0) : 1;
        const auto mix = [f](float a, float b) { return float(a + (b - a) * f); };
        return QColor::fromRgbF(mix(c0.redF(), c1.redF()), mix(c0.greenF(), c1.greenF()),
                                mix(c0.blueF(), c1.blueF()), mix(c0.alphaF(), c1.alphaF()));
    }
    return stops.back().second;
}

void drawGradient(const ExcelFill::Gradient &gradient, QPainter &painter, const QRectF &rect) {
    if (gradient.stops.empty() || !std::isfinite(gradient.angle))
        return;
    auto stops = gradient.stops;
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto &a, const auto &b) { return a.position < b.position; });
    QGradientStops qtStops;
    for (const auto &stop : stops) {
        // Qt ignores positions outside 0...1; such a stop stands at the nearer end.
        if (std::isnan(stop.position))
            continue;
        qtStops.append({std::clamp(stop.position, 0.0, 1.0), detail::toQColor(stop.color)});
    }
    const QRectF reachable = reachablePart(painter, rect, 1);
    if (qtStops.isEmpty() || reachable.isEmpty())
        return;

    // The gradient is set up relative to the centre c of the area it can reach; a linear one
    // is also slid along its normal to pass next to c, which changes no colour. Coordinates
    // that stay too large even so belong to a gradient whose colour cannot change visibly
    // across that area: it is painted in its colour at c.
    const QPointF c = reachable.center();
    const QPointF centre = rect.center();
    const auto representable = [](QPointF p) {
        return std::abs(p.x()) <= largestGradientCoordinate
               && std::abs(p.y()) <= largestGradientCoordinate;
    };
    std::unique_ptr<QGradient> brush;
    double tAtC = 1;
    if (gradient.radial) {
        const double radius = std::max(rect.width(), rect.height()) * 0.5;
        const QPointF origin = centre - c;
        tAtC = std::hypot(origin.x(), origin.y()) / radius;
        if (representable(origin) && radius <= largestGradientCoordinate)
            brush = std::make_unique<QRadialGradient>(origin, radius);
    } else {
        const double theta = gradient.angle * M_PI / 180;
        const QPointF v(std::cos(theta) * rect.width() * 0.5,
                        std::sin(theta) * rect.height() * 0.5);
        const QPointF start = centre - v, d = 2 * v;
        // hypot, not the squared length, which overflows first.
        const double length = std::hypot(d.x(), d.y());
        if (std::isfinite(length) && length > 0) {
            tAtC = QPointF::dotProduct(c - start, d / length) / length;
            if (representable(tAtC * d) && representable((1 - tAtC) * d))
                brush = std::make_unique<QLinearGradient>(-tAtC * d, (1 - tAtC) * d);
        }
    }
    painter.save();
    painter.setClipRect(reachable, Qt::IntersectClip);
    if (brush) {
        brush->setStops(qtStops);
        brush->setSpread(QGradient::PadSpread);
        painter.translate(c);
        painter.fillRect(reachable.translated(-c), *brush);
    } else {
        painter.fillRect(reachable, colourAt(qtStops, tAtC));
    }
    painter.restore();
}

// The first and last k with origin + k·step inside [low, high], k from 0 to `last`; first > last
// when none is. A painter without a device bound would ask for astronomically many: the range
// is cut at a million. Past 2^52 a double no longer counts in steps of one, so a visible part
// that far from the rectangle's corner gets no lines or dots at all.
std::pair<double, double> stepRange(double origin, double step, double low, double high,
                                    double last) {
    const double first = std::max(0.0, std::ceil((low - origin) / step));
    if (!(first < 0x1p52))
        return {1, 0};
    return {first, std::min({last, std::floor((high - origin) / step), first + 1e6})};
}

// More dots than this are not laid out: only a painter with no device bound asks for them.
constexpr double maximumDots = 4e6;

} // namespace

void detail::drawPattern(const ExcelFill::Pattern &pattern, QPainter &painter, const QRectF &rect,
                         PatternExtent extent) {
    const std::string &name = pattern.name;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const auto has = [](const std::string &text, const char *part) {
        return text.find(part) != std::string::npos;
    };
    const bool dark = has(name, "dark");
    const double lineWidth = dark ? 1 : 0.5;
    const double step = dark ? 4 : has(name, "gray") ? 3 : 6;
    const bool horizontal = has(lower, "horizontal") || has(name, "Grid");
    const bool vertical = has(lower, "vertical") || has(name, "Grid");
    // The four stripe names take falling ("Down") or rising ("Up") diagonals.
    const bool stripes =
        name == "darkDown" || name == "lightDown" || name == "darkUp" || name == "lightUp";
    const bool diagonal = has(lower, "diagonal") || has(name, "Trellis") || stripes;
    const bool falling = has(name, "Down");
    const bool dots = has(lower, "gray");

    // Only the lines and dots that can reach a pixel the painter may change are laid out, still
    // from the rectangle's own corner, so a tile of a huge merged cell costs what the tile shows
    // and paints exactly the pixels the whole rectangle would.
    const QRectF visible =
        extent == PatternExtent::whole ? rect : reachablePart(painter, rect, lineWidth + 1);
    painter.save();
    painter.setClipRect(visible, Qt::IntersectClip);
    painter.fillRect(visible, detail::toQColor(pattern.background));
    if (visible.isEmpty()) {
        painter.restore();
        return;
    }
    const double minX = rect.left(), minY = rect.top(), maxX = rect.right(), maxY = rect.bottom();
    const double width = rect.width(), height = rect.height();
    const double rows = std::floor(height / step), columns = std::floor(width / step);

    QPainterPath lines;
    if (horizontal) {
        const auto [first, last] = stepRange(minY, step, visible.top(), visible.bottom(), rows);
        for (double k = first; k <= last; ++k) {
            lines.moveTo(minX, minY + k * step);
            lines.lineTo(maxX, minY + k * step);
        }
    }
    if (vertical) {
        const auto [first, last] = stepRange(minX, step, visible.left(), visible.right(), columns);
        for (double k = first; k <= last; ++k) {
            lines.moveTo(minX + k * step, minY);
            lines.lineTo(minX + k * step, maxY);
        }
    }
    if (diagonal) {
        // Offsets o = -height + k·step up to width; a falling line at o meets x = minX + o +
        // (y - minY), a rising one x = minX + o + (maxY - y).
        const double low = falling ? visible.left() - minX - (visible.bottom() - minY)
                                   : visible.left() - minX - (maxY - visible.top());
        const double high = falling ? visible.right() - minX - (visible.top() - minY)
                                    : visible.right() - minX - (maxY - visible.bottom());
        const auto [first, last] =
            stepRange(-height, step, low, high, std::floor((width + height) / step));
        for (double k = first; k <= last; ++k) {
            const double o = -height + k * step;
            if (falling) {
                lines.moveTo(minX + o, minY);
                lines.lineTo(minX + o + height, maxY);
            } else {
                lines.moveTo(minX + o, maxY);
                lines.lineTo(minX + o + height, minY);
            }
        }
    }
    if (dots) {
        const auto [firstRow, lastRow] =
            stepRange(minY, step, visible.top() - 1, visible.bottom(), rows);
        const auto [firstColumn, lastColumn] =
            stepRange(minX, step, visible.left() - 1, visible.right(), columns);
        QList<QRectF> squares;
        const double count = (lastRow - firstRow + 1) * (lastColumn - firstColumn + 1);
        if (firstRow <= lastRow && firstColumn <= lastColumn && count <= maximumDots) {
            squares.reserve(qsizetype(count));
            for (double j = firstRow; j <= lastRow; ++j)
                for (double i = firstColumn; i <= lastColumn; ++i)
                    squares.append(QRectF(minX + i * step, minY + j * step, 1, 1));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(detail::toQColor(pattern.foreground));
        painter.drawRects(squares.constData(), int(squares.size()));
    }
    if (!lines.isEmpty()) {
        QPen pen(detail::toQColor(pattern.foreground), lineWidth);
        pen.setCapStyle(Qt::FlatCap);
        painter.strokePath(lines, pen);
    }
    painter.restore();
}

namespace {

QPolygonF blockArrow(const QRectF &rect, double angle) {
    static constexpr std::array<std::array<double, 2>, 7> unit = {
        {{-0.5, -0.2}, {0.1, -0.2}, {0.1, -0.5}, {0.5, 0}, {0.1, 0.5}, {0.1, 0.2}, {-0.5, 0.2}}};
    const double c = std::cos(angle), s = std::sin(angle);
    QPolygonF polygon;
    for (const auto &[x, y] : unit)
        polygon << QPointF(rect.center().x() + (x * c - y * s) * rect.width(),
                           rect.center().y() + (x * s + y * c) * rect.height());
    return polygon;
}

QPainterPath shapeOutline(const std::string &geometry, const QRectF &r) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const auto polygon = [&](std::initializer_list<QPointF> points) {
        path.addPolygon(QPolygonF(QList<QPointF>(points)));
        path.closeSubpath();
    };
    if (geometry == "ellipse") {
        path.addEllipse(r);
    } else if (geometry == "roundRect") {
        path.addRoundedRect(r, std::min(r.width() * 0.125, 12.0),
                            std::min(r.height() * 0.125, 12.0));
    } else if (geometry == "diamond") {
        polygon({{r.center().x(), r.top()},
                 {r.right(), r.center().y()},
                 {r.center().x(), r.bottom()},
                 {r.left(), r.center().y()}});
    } else if (geometry == "triangle") {
        polygon({{r.center().x(), r.top()}, {r.right(), r.bottom()}, {r.left(), r.bottom()}});
    } else if (geometry == "line" || geometry == "straightConnector1") {
        path.moveTo(r.topLeft());
        path.lineTo(r.bottomRight());
    } else if (geometry == "rightArrow" || geometry == "leftArrow" || geometry == "upArrow"
               || geometry == "downArrow") {
        const double angle = geometry == "rightArrow"  ? 0
                             : geometry == "leftArrow" ? M_PI
                             : geometry == "upArrow"   ? -M_PI / 2
                                                       : M_PI / 2;
        path.addPolygon(blockArrow(r, angle));
        path.closeSubpath();
    } else {
        path.addRect(r);
    }
    return path;
}

void drawLineEnd(const std::string &name, QPointF end, double direction,
                 const excelmodel::ExcelBorderSide &side, QPainter &painter) {
    if (name == "none")
        return;
    const double size = std::max(side.width * 5, 5.0);
    const QColor color = detail::toQColor(side.color);
    painter.save();
    painter.translate(end);
    painter.rotate(direction * 180 / M_PI);
    QPen pen(color, side.width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(5);
    if (name == "oval") {
        QPainterPath circle;
        circle.addEllipse(QPointF(0, 0), size * 0.5, size * 0.5);
        painter.fillPath(circle, color);
    } else {
        QPainterPath head;
        head.setFillRule(Qt::WindingFill);
        head.moveTo(size, -size * 0.5);
        head.lineTo(0, 0);
        head.lineTo(size, size * 0.5);
        if (name == "arrow") {
            painter.strokePath(head, pen);
        } else {
            head.closeSubpath();
            painter.fillPath(head, color);
        }
    }
    painter.restore();
}

} // namespace

QPen detail::outlinePen(const excelmodel::ExcelBorderSide &side, double length) {
    QPen pen(detail::toQColor(side.color), side.width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    // Qt measures the miter from the join point in pen widths, half the usual ratio of 10.
    pen.setMiterLimit(5);
    std::vector<double> dash = side.dash;
    if (dash.size() % 2 == 1)
        dash.insert(dash.end(), side.dash.begin(), side.dash.end());
    const bool valid =
        std::all_of(dash.begin(), dash.end(), [](double d) { return std::isfinite(d) && d >= 0; });
    const double sum = std::accumulate(dash.begin(), dash.end(), 0.0);
    if (dash.empty() || !valid || !(sum > 0) || length / sum > maximumDashRepetitions)
        return pen;
    QList<qreal> pattern;
    for (double d : dash) {
        // A width near the smallest double makes the pattern infinite, on which Qt's dasher
        // never ends.
        if (!std::isfinite(d / side.width))
            return pen;
        pattern.append(d / side.width);
    }
    pen.setDashPattern(pattern);
    return pen;
}

void ExcelCanvasRenderer::drawFill(const ExcelFill &fill, QPainter &painter,
                                   const excelmodel::Rect &rect) {
    if (!detail::isFinite(rect))
        return;
    const QRectF target = detail::toQRectF(rect);
    if (target.isEmpty())
        return;
    if (const auto *solid = fill.asSolid()) {
        painter.setBrush(detail::toQColor(solid->color));
        painter.fillRect(reachablePart(painter, target, 1), painter.brush());
    } else if (const auto *gradient = fill.asGradient()) {
        drawGradient(*gradient, painter, target);
    } else if (const auto *pattern = fill.asPattern()) {
        detail::drawPattern(*pattern, painter, target, detail::PatternExtent::visible);
    }
}

void ExcelCanvasRenderer::drawShape(const ExcelSceneShape &shape, QPainter &painter) {
    const auto &p = shape.placement;
    if (!isFiniteTransform(p) || !detail::isFinite(shape.rect) || !std::isfinite(shape.rotation))
        return;
    const QRectF rect = detail::toQRectF(shape.rect);
    const QPointF centre = rect.center();
    const double flipX = shape.flipH ? -1 : 1, flipY = shape.flipV ? -1 : 1;

    painter.save();
    painter.setWorldTransform(QTransform(p.a, p.b, p.c, p.d, p.tx, p.ty), true);
    painter.translate(centre);
    painter.rotate(shape.rotation);
    painter.scale(flipX, flipY);
    painter.translate(-centre);

    const QPainterPath outline = shapeOutline(shape.geometry, rect);
    if (!shape.gradient.isNone()) {
        painter.save();
        painter.setClipPath(outline, Qt::IntersectClip);
        drawFill(shape.gradient, painter, shape.rect);
        painter.restore();
    }
    if (shape.fill)
        painter.fillPath(outline, detail::toQColor(*shape.fill));
    const auto &side = shape.outline;
    const bool stroked = side.width > 0 && std::isfinite(side.width);
    if (stroked)
        painter.strokePath(outline, detail::outlinePen(side, outline.length()));

    if (!shape.text.empty()) {
        const double k = std::max(std::sqrt(std::abs(p.a * p.d - p.b * p.c)), 0.0001);
        excelmodel::ExcelCellStyle style;
        style.font = shape.font;
        style.font.size /= k;
        style.horizontal = shape.horizontal;
        style.vertical = shape.vertical;
        style.wrapsText = true;
        auto runs = shape.runs;
        for (auto &run : runs)
            run.font.size /= k;
        // A scene always brings four insets; any that are missing take the usual 5, 3, 5, 3.
        std::array<double, 4> insets = {5, 3, 5, 3};
        std::copy_n(shape.insets.begin(), std::min<std::size_t>(shape.insets.size(), 4),
                    insets.begin());
        for (double &inset : insets)
            inset /= k;
        const excelmodel::Rect textRect{rect.left() + insets[0], rect.top() + insets[1],
                                        std::max(rect.width() - insets[0] - insets[2], 0.0),
                                        std::max(rect.height() - insets[1] - insets[3], 0.0)};
        painter.save();
        painter.translate(centre);
        painter.scale(flipX, flipY);
        painter.translate(-centre);
        drawText(shape.text, runs, style, painter, textRect,
                 shape.clipsTextVertically ? 0 : std::numeric_limits<double>::infinity());
        painter.restore();
    }

    if (stroked && (shape.geometry == "line" || shape.geometry == "straightConnector1")) {
        const QPointF start = rect.topLeft(), end = rect.bottomRight();
        drawLineEnd(shape.head, start, std::atan2(end.y() - start.y(), end.x() - start.x()), side,
                    painter);
        drawLineEnd(shape.tail, end, std::atan2(start.y() - end.y(), start.x() - end.x()), side,
                    painter);
    }
    painter.restore();
}

} // namespace excelrendering
