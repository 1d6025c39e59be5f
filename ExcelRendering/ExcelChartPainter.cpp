/*
 * Paints one chart onto a QPainter as a bordered white card with an optional title, a plot area
 * and an optional legend. drawChart lays out the card, finds the value range and hands the plot
 * rectangle to the pie or the series painter. The series painter draws the axes first, so columns,
 * bars and lines cover the grid. Axes and marks derive their positions separately from the same
 * range and slot count, so a change to either formula must be made in both. Missing and non-finite
 * values are skipped throughout.
 */
#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "ExcelRendering/detail/PainterSupport.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace excelrendering {

namespace {

using excelmodel::ExcelCellStyle;
using excelmodel::ExcelColor;
using excelmodel::ExcelHorizontalAlignment;
using excelmodel::ExcelSceneChart;
using excelmodel::ExcelVerticalAlignment;
using excelmodel::Rect;

// Both sides must be larger than this; a side of exactly 40 draws nothing.
constexpr double smallestChartSide = 40;
// Series charts ignore values past this position when drawing, though drawChart still counts them
// in the axis range. Pies are not capped.
constexpr std::size_t mostSlots = 2000;
constexpr std::size_t mostLegendEntries = 10;
constexpr std::size_t dotlessSlots = 60;

const ExcelColor &chartBorderColor() {
    return ExcelColor::chartGridLine();
}

const ExcelColor &zeroLineColor() {
    static const ExcelColor color = ExcelColor::fromHex("91979F");
    return color;
}

// Colours repeat after seven slices, so index 7 gets the colour of index 0.
const ExcelColor &pieColor(std::size_t index) {
    static const std::array<ExcelColor, 7> palette = {
        ExcelColor::fromHex("4472C4"), ExcelColor::fromHex("ED7D31"), ExcelColor::fromHex("A5A5A5"),
        ExcelColor::fromHex("FFC000"), ExcelColor::fromHex("5B9BD5"), ExcelColor::fromHex("70AD47"),
        ExcelColor::fromHex("8064A2")};
    return palette[index % palette.size()];
}

ExcelCellStyle chartTextStyle(double size, bool bold, ExcelHorizontalAlignment horizontal) {
    ExcelCellStyle style;
    style.font.size = size;
    style.font.bold = bold;
    style.horizontal = horizontal;
    style.vertical = ExcelVerticalAlignment::center;
    return style;
}

void drawChartText(const std::string &text, const ExcelCellStyle &style, QPainter &painter,
                   const Rect &rect) {
    static const std::vector<excelmodel::ExcelTextRun> noRuns;
    ExcelCanvasRenderer::drawText(text, noRuns, style, painter, rect);
}

// The flat cap ends a line exactly at the plot edge, where Qt's default square cap would overshoot
// by half the pen width. The pen stays set on the painter, so callers wrap this in save and
// restore.
void strokeChartLine(QPainter &painter, QPointF from, QPointF to, const ExcelColor &color,
                     double width) {
    QPen pen(detail::toQColor(color), width);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.drawLine(QLineF(from, to));
}

// One NaN or infinity let through would spoil the coordinates computed from it.
bool usable(const std::optional<double> &value) {
    return value && std::isfinite(*value);
}

// The longest series sets the count. The minimum of 1 keeps slot sizes, which divide by it,
// defined when there are no values.
std::size_t slotCount(const ExcelSceneChart &chart) {
    std::size_t slotTotal = 1;
    for (const auto &series : chart.series)
        slotTotal = std::max(slotTotal, series.values.size());
    return std::min(slotTotal, mostSlots);
}

} // namespace

// Independent of the process's locale, unlike printf.
std::string ExcelCanvasRenderer::chartAxisLabel(double value) {
    std::array<char, 32> buffer{};
    // Four significant digits, switching to an exponent for large or tiny values: 0.25 gives
    // "0.25" and 12000 gives "1.2e+04". Such text fits easily in 32 characters.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 4);
    // to_chars writes no terminating null, so the end pointer sets the length.
    return std::string(buffer.data(), result.ptr);
}

void ExcelCanvasRenderer::drawChart(const ExcelSceneChart &chart, QPainter &painter) {
    const Rect &r = chart.rect;
    if (!detail::isFinite(r))
        return;
    const double minX = r.minX(), minY = r.minY();
    const double width = r.maxX() - minX, height = r.maxY() - minY;
    // The negated comparisons also reject NaN. Returning here, before save, keeps save and restore
    // paired.
    if (!(width > smallestChartSide) || !(height > smallestChartSide))
        return;
    painter.save();
    const QRectF card = detail::toQRectF(r);
    // Intersecting keeps a clip the caller has already set, while stopping the chart's contents at
    // the card edge.
    painter.setClipRect(card, Qt::IntersectClip);
    painter.fillRect(card, Qt::white);
    QPen border(detail::toQColor(chartBorderColor()), 0.75);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(card);

    const bool titled = !chart.title.empty();
    if (titled)
        drawChartText(chart.title, chartTextStyle(12, true, ExcelHorizontalAlignment::center),
                      painter, Rect{minX + 8, minY + 4, width - 16, 22});
    // A quarter of the card up to 90: a width of 200 gives 50, a width of 400 gives 90.
    const double legendWidth = chart.legend ? std::min(width * 0.25, 90.0) : 0;
    const double top = titled ? 30 : 14;
    const double bottom = titled ? 61 : 45;
    // The margins hold value labels on the left and category labels below. A titled 400 by 300
    // chart with a legend gets a plot 262 wide and 239 high. The floor of 1 matters just above the
    // minimum size, where a width of 41 would otherwise give -7.
    const Rect plot{minX + 36, minY + top, std::max(width - 48 - legendWidth, 1.0),
                    std::max(height - bottom, 1.0)};

    if (chart.kind == ExcelSceneChart::Kind::pie) {
        drawPieChart(chart, painter, plot);
    } else {
        // Starting from 0 and 1 keeps zero on the axis and the range at least 1. Values from 5 to
        // 8 give an axis from 0 to 8, and values from -5 to -2 give one from -5 to 1.
        double low = 0, high = 1;
        for (const auto &series : chart.series)
            for (const auto &value : series.values)
                if (usable(value)) {
                    low = std::min(low, *value);
                    high = std::max(high, *value);
                }
        drawSeriesChart(chart, painter, plot, low, high);
    }

    if (chart.legend) {
        const auto style = chartTextStyle(9, false, ExcelHorizontalAlignment::left);
        const std::size_t entries = std::min(chart.series.size(), mostLegendEntries);
        for (std::size_t i = 0; i < entries; ++i) {
            const double y = plot.minY() + 17 * double(i);
            // The swatch and name sit in the strip left free when legendWidth was taken off the
            // plot width.
            painter.fillRect(QRectF(plot.maxX() + 9, y + 4, 8, 8),
                             detail::toQColor(chart.series[i].color));
            drawChartText(chart.series[i].name, style, painter,
                          Rect{plot.maxX() + 21, y, std::max(legendWidth - 20, 1.0), 16});
        }
    }
    painter.restore();
}

void ExcelCanvasRenderer::drawPieChart(const ExcelSceneChart &chart, QPainter &painter,
                                       const Rect &plot) {
    if (chart.series.empty())
        return;
    // A pie shows the first series alone.
    const auto &values = chart.series.front().values;
    // Missing, non-finite, zero and negative values count as nothing, both in the sum and as
    // slices.
    const auto size = [](const std::optional<double> &value) {
        return usable(value) && *value > 0 ? *value : 0.0;
    };
    double sum = 0;
    for (const auto &value : values)
        sum += size(value);
    // Adding finite values can still overflow to infinity, which would shrink each share to zero;
    // a zero sum would divide by zero.
    if (!(sum > 0) || !std::isfinite(sum))
        return;
    const QPointF centre((plot.minX() + plot.maxX()) / 2, (plot.minY() + plot.maxY()) / 2);
    const double radius = std::min(plot.maxX() - plot.minX(), plot.maxY() - plot.minY()) * 0.5;
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    painter.save();
    painter.setPen(Qt::NoPen);
    // Qt's angles are degrees counter-clockwise from three o'clock on a y-down device; the
    // slices turn clockwise from the top, so both angles change sign.
    double start = -90;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Values 1 and 3 sweep 90 and 270 degrees, so the first slice runs from twelve to three
        // o'clock.
        const double sweep = size(values[i]) / sum * 360;
        if (sweep <= 0)
            continue;
        QPainterPath wedge;
        wedge.setFillRule(Qt::WindingFill);
        wedge.moveTo(centre);
        // arcTo first joins the centre to the start of the arc with a straight line; closing the
        // path adds the other edge.
        wedge.arcTo(circle, -start, -sweep);
        wedge.closeSubpath();
        // Skipped values still use up their index, so a slice's colour follows its position in the
        // series.
        painter.fillPath(wedge, detail::toQColor(pieColor(i)));
        start += sweep;
    }
    painter.restore();
}

void ExcelCanvasRenderer::drawSeriesChart(const ExcelSceneChart &chart, QPainter &painter,
                                          const Rect &plot, double low, double high) {
    drawChartAxes(chart, painter, plot, low, high);
    // A chart without series still shows its empty axes.
    if (chart.series.empty())
        return;
    const double range = std::max(high - low, 1e-12);
    const std::size_t slotTotal = slotCount(chart);
    const double seriesCount = double(chart.series.size());
    const double plotWidth = plot.maxX() - plot.minX();
    const double plotHeight = plot.maxY() - plot.minY();
    // Where zero lies as a fraction of the range: -5 to 15 gives 0.25.
    const double zero = (0 - low) / range;
    const double slotWidth = plotWidth / double(slotTotal);
    painter.save();
    for (std::size_t j = 0; j < chart.series.size(); ++j) {
        const auto &series = chart.series[j];
        const QColor color = detail::toQColor(series.color);
        QPainterPath line;
        bool previousDrawn = false;
        const std::size_t count = std::min(series.values.size(), slotTotal);
        for (std::size_t k = 0; k < count; ++k) {
            const auto &value = series.values[k];
            if (!usable(value)) {
                // Breaks the line here, so the next usable point starts a new stretch instead of
                // bridging the gap.
                previousDrawn = false;
                continue;
            }
            const double f = (*value - low) / range;
            const double x = plot.minX() + (double(k) + 0.5) * slotWidth;
            const double valueY = plot.maxY() - f * plotHeight;
            const double zeroY = plot.maxY() - zero * plotHeight;
            switch (chart.kind) {
            case ExcelSceneChart::Kind::column: {
                // The series share three quarters of the slot, centred on x. With a slot of 40 and
                // two series, each share is 15, and the columns start at x - 15 and x, 14 wide.
                // The floors of 0.5 keep thin columns and zero values visible.
                const double share = slotWidth * 0.75 / seriesCount;
                painter.fillRect(QRectF(x - slotWidth * 0.375 + share * double(j),
                                        std::min(zeroY, valueY), std::max(share - 1, 0.5),
                                        std::max(std::abs(zeroY - valueY), 0.5)),
                                 color);
                break;
            }
            case ExcelSceneChart::Kind::bar: {
                // Slots run down from the top of the plot, with an eighth of a slot left free
                // above and below each group.
                const double slotHeight = plotHeight / double(slotTotal);
                const double thickness = slotHeight * 0.75 / seriesCount;
                const double valueX = plot.minX() + f * plotWidth;
                const double zeroX = plot.minX() + zero * plotWidth;
                painter.fillRect(QRectF(std::min(valueX, zeroX),
                                        plot.minY() + slotHeight * double(k) + slotHeight * 0.125
                                            + thickness * double(j),
                                        std::max(std::abs(valueX - zeroX), 0.5),
                                        std::max(thickness - 1, 0.5)),
                                 color);
                break;
            }
            default: {
                const QPointF point(x, valueY);
                if (previousDrawn)
                    line.lineTo(point);
                else
                    line.moveTo(point);
                // Dots also reveal a point with gaps on both sides, which the stroked line would
                // not show.
                if (slotTotal < dotlessSlots) {
                    QPainterPath dot;
                    dot.addEllipse(point, 2, 2);
                    painter.fillPath(dot, color);
                }
                break;
            }
            }
            previousDrawn = true;
        }
        // Stroked once per series after its points are collected, so the line lies over its own
        // dots.
        if (chart.kind == ExcelSceneChart::Kind::line && !line.isEmpty()) {
            painter.setPen(QPen(color, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(line);
        }
    }
    painter.restore();
}

void ExcelCanvasRenderer::drawChartAxes(const ExcelSceneChart &chart, QPainter &painter,
                                        const Rect &plot, double low, double high) {
    const double range = std::max(high - low, 1e-12);
    const bool bars = chart.kind == ExcelSceneChart::Kind::bar;
    const double plotWidth = plot.maxX() - plot.minX();
    const double plotHeight = plot.maxY() - plot.minY();
    const auto &gridColor = ExcelColor::chartGridLine();
    const auto centred = chartTextStyle(8, false, ExcelHorizontalAlignment::center);
    const auto rightAligned = chartTextStyle(8, false, ExcelHorizontalAlignment::right);
    painter.save();
    for (int i = 0; i <= 4; ++i) {
        // Five grid lines split the range into quarters: 0 to 8 is labelled 0, 2, 4, 6 and 8.
        const double step = double(i) / 4;
        const std::string label = chartAxisLabel(low + range * step);
        if (bars) {
            const double x = plot.minX() + step * plotWidth;
            strokeChartLine(painter, {x, plot.minY()}, {x, plot.maxY()}, gridColor, 0.5);
            drawChartText(label, centred, painter, Rect{x - 22, plot.maxY() + 4, 44, 17});
        } else {
            const double y = plot.maxY() - step * plotHeight;
            strokeChartLine(painter, {plot.minX(), y}, {plot.maxX(), y}, gridColor, 0.5);
            drawChartText(label, rightAligned, painter, Rect{plot.minX() - 34, y - 7, 29, 14});
        }
    }
    // Drawn after the grid so that it covers a grid line at the same place.
    const double zero = (0 - low) / range;
    if (bars) {
        const double x = plot.minX() + zero * plotWidth;
        strokeChartLine(painter, {x, plot.minY()}, {x, plot.maxY()}, zeroLineColor(), 0.75);
    } else {
        const double y = plot.maxY() - zero * plotHeight;
        strokeChartLine(painter, {plot.minX(), y}, {plot.maxX(), y}, zeroLineColor(), 0.75);
    }

    const std::size_t slotTotal = slotCount(chart);
    // Roughly how many category labels fit: one per 16 units of height for bars, or one per 55 of
    // width, just over the 54-wide label box.
    const double density = bars ? plotHeight * 0.0625 : plotWidth / 55;
    // Rounding up avoids crowding. With 20 slots on a plot 262 wide, about 4.8 labels fit, so
    // every fifth slot is labelled.
    const std::size_t step = std::max<std::size_t>(
        std::size_t(std::ceil(double(slotTotal) / std::max(density, 1.0))), 1);
    static const std::vector<std::string> noCategories;
    const auto &categories = chart.series.empty() ? noCategories : chart.series.front().categories;
    for (std::size_t v = 0; v < slotTotal; v += step) {
        // The first series names the slots for the whole chart; slots beyond its categories show
        // their position counted from 1.
        const std::string label = v < categories.size() ? categories[v] : std::to_string(v + 1);
        // Each label box is centred on the middle of its slot, the offsets 7 and 27 being half the
        // box height and width.
        if (bars)
            drawChartText(label, rightAligned, painter,
                          Rect{plot.minX() - 34,
                               plot.minY() + (double(v) + 0.5) * plotHeight / double(slotTotal) - 7,
                               29, 14});
        else
            drawChartText(label, centred, painter,
                          Rect{plot.minX() + (double(v) + 0.5) * plotWidth / double(slotTotal) - 27,
                               plot.maxY() + 4, 54, 17});
    }
    painter.restore();
}

} // namespace excelrendering
