#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "ExcelRendering/ExcelVectorPainter.h"
#include "ExcelRendering/PictureDecoder.h"
#include "ExcelRendering/RenderResourceCache.h"
#include "ExcelRendering/detail/PainterSupport.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace excelrendering {

namespace {

using excelmodel::ExcelAppearance;
using excelmodel::ExcelBorderSide;
using excelmodel::ExcelCellStyle;
using excelmodel::ExcelColor;
using excelmodel::ExcelScene;
using excelmodel::ExcelSceneCell;
using excelmodel::ExcelTextRun;
using excelmodel::Rect;

constexpr double smallestZoom = 0.25;
constexpr double largestZoom = 4;
constexpr double borderMargin = 3;
// A cell's text is set in the cell less these insets, and cut at the cell's own top and bottom:
// the accents over the capitals of a low row rise past the font's ascent into the inset.
constexpr double textInsetX = ExcelCanvasRenderer::cellTextInsetX;
constexpr double textInsetY = ExcelCanvasRenderer::cellTextInsetY;
constexpr double iconWidth = 16;
constexpr double iconAdvance = 17;
constexpr double noteMarkerSize = 5;
constexpr double dataBarAlpha = 0.45;
// Beyond this a picture's frame asks for no more pixels: the byte bound refuses it anyway.
constexpr double largestPictureSide = 1 << 20;
constexpr std::uint64_t pictureByteBound = std::uint64_t(256) << 20;

double clampedZoom(double scale) {
    if (!std::isfinite(scale))
        return 1;
    return std::clamp(scale, smallestZoom, largestZoom);
}

// Whether two rectangles overlap or touch; a rectangle that is not finite meets nothing.
bool meets(const Rect &a, const Rect &b) {
    if (!detail::isFinite(a) || !detail::isFinite(b))
        return false;
    return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY()
           && b.minY() <= a.maxY();
}

Rect inset(const Rect &rect, double dx, double dy) {
    return Rect{rect.minX() + dx, rect.minY() + dy, (rect.maxX() - rect.minX()) - 2 * dx,
                (rect.maxY() - rect.minY()) - 2 * dy};
}

// A cell's style and runs after the appearance's colour rule: text in the default black on a
// cell without fill takes the appearance's text colour (runs only in the dark appearance).
// Copies are made only when something changes.
class CellInk {
public:
    CellInk(const ExcelSceneCell &cell, ExcelAppearance appearance)
        : style(&cell.style)
        , runs(&cell.runs) {
        // A number's display text holds its fill copies already, whole ones only: filled again,
        // it would end in a cut copy that reads as another number.
        if (cell.isNumeric && cell.style.horizontal == excelmodel::ExcelHorizontalAlignment::fill) {
            m_style = cell.style;
            m_style.horizontal = excelmodel::ExcelHorizontalAlignment::left;
            style = &m_style;
        }
        if (!cell.style.fill.isNone())
            return;
        const ExcelColor &black = ExcelColor::black();
        const ExcelColor &text = excelmodel::foreground(appearance);
        if (cell.style.font.color == black && text != black) {
            if (style != &m_style)
                m_style = cell.style;
            m_style.font.color = text;
            style = &m_style;
        }
        if (appearance != ExcelAppearance::dark)
            return;
        const bool anyBlack =
            std::any_of(cell.runs.begin(), cell.runs.end(),
                        [&](const ExcelTextRun &r) { return r.font.color == black; });
        if (!anyBlack)
            return;
        m_runs = cell.runs;
        for (auto &run : m_runs)
            if (run.font.color == black)
                run.font.color = text;
        runs = &m_runs;
    }

    const ExcelCellStyle *style;
    const std::vector<ExcelTextRun> *runs;

private:
    ExcelCellStyle m_style;
    std::vector<ExcelTextRun> m_runs;
};

// Every grid line one device pixel wide on a whole pixel: the lines are placed in device space
// and mapped back, then filled as one path without antialiasing.
void drawGridLines(const ExcelScene &scene, QPainter &painter, ExcelAppearance appearance) {
    const Rect &viewport = scene.viewport;
    if (!detail::isFinite(viewport))
        return;
    const QTransform toDevice = painter.deviceTransform();
    bool invertible = false;
    const QTransform toUser = toDevice.inverted(&invertible);
    if (!invertible)
        return;
    const QRectF device = toDevice.mapRect(detail::toQRectF(viewport)).normalized();
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (double x : scene.columnLines) {
        const double deviceX = std::round(toDevice.map(QPointF(x, viewport.minY())).x());
        if (std::isfinite(deviceX))
            path.addPolygon(
                toUser.map(QPolygonF(QRectF(deviceX, device.top(), 1, device.height()))));
    }
    for (double y : scene.rowLines) {
        const double deviceY = std::round(toDevice.map(QPointF(viewport.minX(), y)).y());
        if (std::isfinite(deviceY))
            path.addPolygon(
                toUser.map(QPolygonF(QRectF(device.left(), deviceY, device.width(), 1))));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(path, detail::toQColor(excelmodel::gridLine(appearance)));
    painter.restore();
}

void drawDataBar(const excelmodel::ExcelDataBar &bar, QPainter &painter, const Rect &rect) {
    const double width = rect.maxX() - rect.minX();
    const double height = rect.maxY() - rect.minY();
    const double fraction = std::isnan(bar.fraction) ? 0 : std::clamp(bar.fraction, 0.0, 1.0);
    const double length = std::max(0.0, width - 6) * fraction;
    const double x = bar.rightToLeft ? rect.maxX() - length - 3 : rect.minX() + 3;
    ExcelColor color = bar.color;
    color.alpha = dataBarAlpha;
    painter.fillRect(QRectF(x, rect.minY() + 2, length, std::max(height - 4, 0.0)),
                     detail::toQColor(color));
}

void drawNoteMarker(QPainter &painter, const Rect &rect) {
    QPainterPath triangle;
    triangle.moveTo(rect.maxX() - noteMarkerSize, rect.minY());
    triangle.lineTo(rect.maxX(), rect.minY());
    triangle.lineTo(rect.maxX(), rect.minY() + noteMarkerSize);
    triangle.closeSubpath();
    painter.fillPath(triangle, QColor(0xE6, 0x50, 0x50));
}

// Fill, merged cover, data bar, icon, text and note marker of a cell whose rectangle meets the
// viewport.
void drawCellBody(const ExcelSceneCell &cell, const CellInk &ink, QPainter &painter,
                  ExcelAppearance appearance) {
    const Rect &rect = cell.rect;
    ExcelCanvasRenderer::drawFill(ink.style->fill, painter, rect);
    if (ink.style->fill.isNone() && cell.isMerged)
        painter.fillRect(detail::toQRectF(rect),
                         detail::toQColor(excelmodel::background(appearance)));
    if (cell.dataBar)
        drawDataBar(*cell.dataBar, painter, rect);
    Rect text = inset(rect, textInsetX, textInsetY);
    if (cell.icon) {
        ExcelCanvasRenderer::drawText(*cell.icon, {}, ExcelCellStyle{}, painter,
                                      Rect{text.x, text.y, iconWidth, text.height});
        text.x += iconAdvance;
        text.width = std::max(text.width - iconAdvance, 0.0);
    }
    if (!cell.textOverflowRect && !cell.text.empty()) {
        const ExcelCanvasRenderer::ShownText shown = ExcelCanvasRenderer::shownText(cell, text);
        static const std::vector<ExcelTextRun> noRuns;
        ExcelCanvasRenderer::drawText(shown.text, shown.text == cell.text ? *ink.runs : noRuns,
                                      *ink.style, painter, shown.rect, textInsetY,
                                      ExcelCanvasRenderer::TopSetting::belowLineGap);
    }
    if (cell.hasNote)
        drawNoteMarker(painter, rect);
}

// The dashes of `line` for `pattern` (lengths in units of `unit`, phase 0) as one path of
// segments. Qt strokes a pen thinner than a device pixel with its cosmetic stroker, which
// measures a dash pattern in device pixels instead of pen widths, so a dotted thin border came
// out a third longer at zoom 1 than at 4/3; cut here in points, the dashes keep their lengths
// at every zoom. `detail::outlinePen` bounds the number of repetitions.
QPainterPath dashesOf(const QLineF &line, const QList<qreal> &pattern, double unit) {
    QPainterPath path;
    const double length = line.length();
    double at = 0;
    for (qsizetype i = 0; at < length; i = (i + 1) % pattern.size()) {
        const double step = pattern[i] * unit;
        if (i % 2 == 0 && step > 0) {
            path.moveTo(line.pointAt(at / length));
            path.lineTo(line.pointAt(std::min(at + step, length) / length));
        }
        at += step;
    }
    return path;
}

// One border side from `from` to `to`, or two strokes a point to either side for a double one.
void strokeBorderSide(const ExcelBorderSide &side, QPainter &painter, QPointF from, QPointF to) {
    const double dx = to.x() - from.x();
    const double dy = to.y() - from.y();
    const double length = std::hypot(dx, dy);
    QPen pen = detail::outlinePen(side, length);
    const QList<qreal> pattern =
        pen.style() == Qt::CustomDashLine ? pen.dashPattern() : QList<qreal>();
    pen.setStyle(Qt::SolidLine);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const auto stroke = [&](const QLineF &line) {
        if (pattern.isEmpty())
            painter.drawLine(line);
        else if (length > 0)
            painter.drawPath(dashesOf(line, pattern, side.width));
    };
    if (side.doubleLine) {
        const QPointF normal(-dy / std::max(length, 1.0), dx / std::max(length, 1.0));
        stroke(QLineF(from - normal, to - normal));
        stroke(QLineF(from + normal, to + normal));
    } else {
        stroke(QLineF(from, to));
    }
    painter.restore();
}

bool drawsSide(const ExcelBorderSide &side) {
    return side.width > 0 && std::isfinite(side.width);
}

void drawBorders(const ExcelSceneCell &cell, QPainter &painter) {
    const auto &borders = cell.style.borders;
    const Rect &r = cell.rect;
    const QPointF topLeft(r.minX(), r.minY()), topRight(r.maxX(), r.minY());
    const QPointF bottomLeft(r.minX(), r.maxY()), bottomRight(r.maxX(), r.maxY());
    if (drawsSide(borders.left))
        strokeBorderSide(borders.left, painter, topLeft, bottomLeft);
    if (drawsSide(borders.right))
        strokeBorderSide(borders.right, painter, topRight, bottomRight);
    if (drawsSide(borders.top))
        strokeBorderSide(borders.top, painter, topLeft, topRight);
    if (drawsSide(borders.bottom))
        strokeBorderSide(borders.bottom, painter, bottomLeft, bottomRight);
    if (borders.diagonalUp && drawsSide(borders.diagonal))
        strokeBorderSide(borders.diagonal, painter, bottomLeft, topRight);
    if (borders.diagonalDown && drawsSide(borders.diagonal))
        strokeBorderSide(borders.diagonal, painter, topLeft, bottomRight);
}

void drawPicture(const excelmodel::ExcelSceneImage &image, QPainter &painter) {
    if (image.vector) {
        ExcelVectorPainter::paint(*image.vector, painter, image.rect);
        return;
    }
    const QPaintDevice *device = painter.device();
    const auto decoded =
        ExcelCanvasRenderer::decodedPicture(image, device ? device->devicePixelRatioF() : 1);
    if (!decoded)
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(detail::toQRectF(image.rect), decoded->value);
    painter.restore();
}

// A shape without fill on the dark canvas: its black text and outline take the canvas's text
// colour, as a cell's text does.
void drawShapeFor(const excelmodel::ExcelSceneShape &shape, QPainter &painter,
                  ExcelAppearance appearance) {
    const ExcelColor &black = ExcelColor::black();
    const bool bare = !shape.fill && shape.gradient.isNone();
    const bool anyBlack =
        shape.font.color == black || shape.outline.color == black
        || std::any_of(shape.runs.begin(), shape.runs.end(),
                       [&](const ExcelTextRun &r) { return r.font.color == black; });
    if (appearance != ExcelAppearance::dark || !bare || !anyBlack) {
        ExcelCanvasRenderer::drawShape(shape, painter);
        return;
    }
    const ExcelColor &text = excelmodel::foreground(appearance);
    excelmodel::ExcelSceneShape lit = shape;
    if (lit.font.color == black)
        lit.font.color = text;
    if (lit.outline.color == black)
        lit.outline.color = text;
    for (auto &run : lit.runs)
        if (run.font.color == black)
            run.font.color = text;
    ExcelCanvasRenderer::drawShape(lit, painter);
}

} // namespace

void ExcelCanvasRenderer::render(const ExcelScene &scene, QPainter &painter,
                                 ExcelAppearance appearance, double scale) {
    const double zoom = clampedZoom(scale);
    const Rect &viewport = scene.viewport;
    if (!detail::isFinite(viewport))
        return;
    painter.save();
    const QRectF shown = detail::toQRectF(viewport);
    painter.fillRect(QRectF(0, 0, shown.width() * zoom, shown.height() * zoom),
                     detail::toQColor(excelmodel::background(appearance)));
    painter.scale(zoom, zoom);
    painter.translate(-shown.left(), -shown.top());
    painter.setClipRect(shown, Qt::IntersectClip);
    drawContent(scene, painter, appearance);
    painter.restore();
}

void ExcelCanvasRenderer::drawContent(const ExcelScene &scene, QPainter &painter,
                                      ExcelAppearance appearance) {
    const Rect &viewport = scene.viewport;
    painter.save();
    if (scene.showsGridLines)
        drawGridLines(scene, painter, appearance);

    // Texts that may overflow are painted after every fill, so a neighbour's fill never covers
    // them, and before every border, which lies over them.
    std::vector<std::size_t> overflowing;
    for (std::size_t i = 0; i < scene.cells.size(); ++i) {
        const ExcelSceneCell &cell = scene.cells[i];
        const bool bodyShows = meets(cell.rect, viewport);
        if (!bodyShows && !(cell.textOverflowRect && meets(*cell.textOverflowRect, viewport)))
            continue;
        if (cell.textOverflowRect)
            overflowing.push_back(i);
        if (bodyShows)
            drawCellBody(cell, CellInk(cell, appearance), painter, appearance);
    }
    for (std::size_t i : overflowing) {
        const ExcelSceneCell &cell = scene.cells[i];
        const CellInk ink(cell, appearance);
        drawText(cell.text, *ink.runs, *ink.style, painter,
                 inset(*cell.textOverflowRect, textInsetX, textInsetY), textInsetY,
                 TopSetting::belowLineGap);
    }

    Rect reach = viewport;
    reach.x -= borderMargin;
    reach.y -= borderMargin;
    reach.width += 2 * borderMargin;
    reach.height += 2 * borderMargin;
    for (const ExcelSceneCell &cell : scene.cells)
        if (meets(cell.rect, reach))
            drawBorders(cell, painter);

    for (const auto &image : scene.images)
        if (meets(image.rect, viewport))
            drawPicture(image, painter);
    for (const auto &shape : scene.shapes)
        drawShapeFor(shape, painter, appearance);
    for (const auto &chart : scene.charts)
        if (meets(chart.rect, viewport))
            drawChart(chart, painter);
    painter.restore();
}

std::shared_ptr<const ImageBox>
ExcelCanvasRenderer::decodedPicture(const excelmodel::ExcelSceneImage &image, double deviceRatio) {
    if (image.data.empty() || !detail::isFinite(image.rect))
        return nullptr;
    const auto header = PictureDecoder::probe(image.data);
    if (!header)
        return nullptr;
    // The frame at the largest zoom on this device: a picture with more pixels than that never
    // shows them, so it is decoded smaller, and every zoom shares the one decode.
    const double ratio = std::isfinite(deviceRatio) ? std::clamp(deviceRatio, 1.0, 8.0) : 1.0;
    const auto side = [&](double points) {
        return int(
            std::ceil(std::clamp(std::abs(points) * largestZoom * ratio, 1.0, largestPictureSide)));
    };
    const QSize bounds(side(image.rect.width), side(image.rect.height));
    const QSize size = PictureDecoder::decodedSize(header->size, bounds);
    const ImageKey key{image.data, size.width(), size.height()};
    auto &cache = RenderResourceCache::shared().images;
    auto found = cache.find(key);
    if (!found) {
        QImage decoded = PictureDecoder::decode(image.data, {bounds, pictureByteBound});
        if (!decoded.isNull() && decoded.format() != QImage::Format_ARGB32_Premultiplied
            && decoded.format() != QImage::Format_RGB32)
            decoded = decoded.convertToFormat(decoded.hasAlphaChannel()
                                                  ? QImage::Format_ARGB32_Premultiplied
                                                  : QImage::Format_RGB32);
        // A picture that cannot be decoded is remembered too, so its bytes are read once.
        const std::size_t cost = std::max<std::size_t>(std::size_t(decoded.sizeInBytes()), 1);
        found = std::make_shared<const ImageBox>(std::move(decoded));
        cache.insert(key, found, cost);
    }
    return found->value.isNull() ? nullptr : found;
}

} // namespace excelrendering
