/*
 * Paints small charts with ExcelCanvasRenderer and reads pixels back to check where columns, bars,
 * lines, slices and legend swatches land; axis labels are checked as text, without painting.
 * Series go through seriesOf and chartOf into paintedChart, whose image the tests probe with
 * chartPixelIs or measure with runsAlong. Positions are in points, and chartScale turns them into
 * pixels at the moment of reading. The expected numbers repeat the renderer's margins by hand, so
 * a change to its layout has to be carried into these tests as well.
 */
#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "ExcelRendering/tests/support/PaintingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace excelrendering {
namespace {

using excelmodel::ExcelChartSeries;
using excelmodel::ExcelColor;
using excelmodel::ExcelSceneChart;
using excelmodel::Rect;

const QColor chartRed(255, 0, 0);
const QColor chartBlue(0, 0, 255);
// Image pixels per point. Dividing by a power of two and multiplying back is exact in a double,
// which runsAlong relies on when it hands pixel columns to chartPixelIs as points.
constexpr double chartScale = 4;

// An empty optional is a category without a value. Colour components run from 0 to 1, so {1, 0, 0,
// 1} is painted as chartRed.
ExcelChartSeries seriesOf(std::vector<std::optional<double>> values, ExcelColor color) {
    ExcelChartSeries series;
    series.name = "S";
    series.values = std::move(values);
    series.color = color;
    return series;
}

// Title and legend keep their defaults, which leave the plot its full size; a test that needs
// either sets it on the returned chart.
ExcelSceneChart chartOf(ExcelSceneChart::Kind kind, std::vector<ExcelChartSeries> series,
                        Rect rect = Rect{0, 0, 200, 160}) {
    ExcelSceneChart chart;
    chart.rect = rect;
    chart.kind = kind;
    chart.series = std::move(series);
    return chart;
}

// The canvas size does not follow chart.rect: a chart larger than 200 × 160 needs matching
// arguments here, or probes in its outer part fall outside the image.
QImage paintedChart(const ExcelSceneChart &chart, double width = 200, double height = 160) {
    return painttest::painted(width, height, chartScale, [&](QPainter &painter) {
        ExcelCanvasRenderer::drawChart(chart, painter);
    });
}

bool chartPixelIs(const QImage &image, double x, double y, const QColor &color,
                  int tolerance = 10) {
    // Truncation picks the pixel that contains the point, so y 71.5 reads row 286. The point must
    // lie inside the image, and alpha is not compared.
    const QColor pixel = image.pixelColor(int(x * chartScale), int(y * chartScale));
    return std::abs(pixel.red() - color.red()) <= tolerance
           && std::abs(pixel.green() - color.green()) <= tolerance
           && std::abs(pixel.blue() - color.blue()) <= tolerance;
}

// The runs of `color` along the row at `y`, in points: (start, length) pairs.
std::vector<std::pair<double, double>> runsAlong(const QImage &image, double y,
                                                 const QColor &color) {
    std::vector<std::pair<double, double>> runs;
    int start = -1;
    const int row = int(y * chartScale);
    // The extra step past the last column counts as off, so a run touching the right edge is
    // closed too. Pixels 144 to 751, for example, become (36, 152).
    for (int x = 0; x <= image.width(); ++x) {
        const bool on =
            x < image.width() && chartPixelIs(image, x / chartScale, row / chartScale, color);
        if (on && start < 0)
            start = x;
        if (!on && start >= 0) {
            runs.push_back({start / chartScale, (x - start) / chartScale});
            start = -1;
        }
    }
    return runs;
}

TEST(ChartAxisLabel, FormatsLikeFourSignificantDigits) {
    struct Case {
        double value;
        const char *text;
    };
    // Exponents appear once a number has more than four digits before the point: 12345.6 rounds to
    // 1.235e+04, while 0.0001 still stays plain. Trailing zeros are dropped.
    for (const Case &c : {Case{0, "0"}, Case{0.25, "0.25"}, Case{0.75, "0.75"}, Case{1, "1"},
                          Case{-5, "-5"}, Case{3.75, "3.75"}, Case{12345.6, "1.235e+04"},
                          Case{1500000, "1.5e+06"}, Case{2000000, "2e+06"}, Case{0.0001, "0.0001"}})
        EXPECT_EQ(ExcelCanvasRenderer::chartAxisLabel(c.value), c.text) << c.value;
}

// Chart of 200 × 160 points without title or legend: the plot is (36, 14, 152, 115), its bottom
// at y 129.
TEST(ChartPreview, ColumnsStandOnTheValueRange) {
    struct Case {
        const char *name;
        std::vector<std::optional<double>> values;
        double zeroY;
    };
    const double bottom = 129, height = 115;
    // Values from 0.2 to 0.6 still give a range of 0 to 1. With -5 and 10 the range spans 15, so
    // zero lies a third of the height up, at 129 - 38.3 = 90.7.
    for (const Case &c : {Case{"0 to 1", {0.2, 0.4, 0.6}, bottom},
                          Case{"-5 to 10", {-5, 10, std::nullopt}, bottom - height / 3}}) {
        SCOPED_TRACE(c.name);
        const auto chart =
            chartOf(ExcelSceneChart::Kind::column, {seriesOf(c.values, {1, 0, 0, 1})});
        const QImage image = paintedChart(chart);
        double low = 0, high = 1;
        for (const auto &v : c.values)
            if (v) {
                low = std::min(low, *v);
                high = std::max(high, *v);
            }
        const double slot = 152.0 / 3;
        for (std::size_t k = 0; k < c.values.size(); ++k) {
            const double x = 36 + (double(k) + 0.5) * slot;
            // A gap has no column on either side of the zero line, so both sides are probed.
            if (!c.values[k]) {
                EXPECT_FALSE(chartPixelIs(image, x, c.zeroY - 5, chartRed));
                EXPECT_FALSE(chartPixelIs(image, x, c.zeroY + 5, chartRed));
                continue;
            }
            // The column of -5 hangs from 90.7 down to 129, and that of 10 rises from 90.7 to 14.
            // Sorting the two ends lets the same probes serve both directions.
            const double valueY = bottom - (*c.values[k] - low) / (high - low) * height;
            const double top = std::min(valueY, c.zeroY), end = std::max(valueY, c.zeroY);
            EXPECT_TRUE(chartPixelIs(image, x, top + 1, chartRed)) << k;
            EXPECT_TRUE(chartPixelIs(image, x, end - 1, chartRed)) << k;
            EXPECT_FALSE(chartPixelIs(image, x, top - 1, chartRed)) << k;
            // A column that ends at the plot's bottom is not probed below it, as that point is
            // outside the plot.
            if (end + 1 < bottom) {
                EXPECT_FALSE(chartPixelIs(image, x, end + 1, chartRed)) << k;
            }
        }
    }
}

TEST(ChartPreview, PutsTheColumnsOfTwoSeriesSideBySide) {
    const auto chart = chartOf(ExcelSceneChart::Kind::column, {seriesOf({1, 1, 1}, {1, 0, 0, 1}),
                                                               seriesOf({1, 1, 1}, {0, 0, 1, 1})});
    const QImage image = paintedChart(chart);
    // The columns of a category share 75 % of its slot: 50.67 * 0.75 / 2 = 19 for each series,
    // less 1 point of spacing, leaves 18.
    const double slot = 152.0 / 3, width = slot * 0.75 / 2 - 1;
    const auto red = runsAlong(image, 100, chartRed), blue = runsAlong(image, 100, chartBlue);
    // The counts are asserted because the loop below indexes three runs of each colour.
    ASSERT_EQ(red.size(), 3u);
    ASSERT_EQ(blue.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(red[k].second, width, 0.5);
        EXPECT_NEAR(blue[k].second, width, 0.5);
        // The pair is centred in its slot, so the first red column starts at 36 + 25.33 - 19 =
        // 42.33 and its blue neighbour 19 further right.
        EXPECT_NEAR(red[k].first, 36 + (k + 0.5) * slot - slot * 0.375, 0.5);
        EXPECT_NEAR(blue[k].first - red[k].first, slot * 0.375, 0.5);
    }
}

TEST(ChartPreview, BarsGrowFromTheLeftWithCategoryZeroOnTop) {
    const auto chart = chartOf(ExcelSceneChart::Kind::bar, {seriesOf({1, 0.5}, {1, 0, 0, 1})});
    const QImage image = paintedChart(chart);
    const double slot = 115.0 / 2;
    // The rows cross the middles of the two slots, at y 42.75 and 100.25. Value 1 fills the width
    // of 152 and 0.5 half of it.
    const auto top = runsAlong(image, 14 + slot * 0.5, chartRed);
    const auto second = runsAlong(image, 14 + slot * 1.5, chartRed);
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NEAR(top[0].first, 36, 0.5);
    EXPECT_NEAR(top[0].second, 152, 0.5);
    EXPECT_NEAR(second[0].second, 76, 0.5);
}

TEST(ChartPreview, BreaksLinesAtGapsAndDropsDotsFromSixtySlots) {
    // Values of 0.5 lie on the middle grid line, y = 129 - 57.5.
    const double y = 71.5;
    const auto lineChart = [](std::vector<std::optional<double>> values) {
        return paintedChart(
            chartOf(ExcelSceneChart::Kind::line, {seriesOf(std::move(values), {1, 0, 0, 1})}));
    };
    const double slot = 152.0 / 3;
    // The border between two slots is midway between their points, so red there comes from the
    // connecting line and not from a dot.
    EXPECT_TRUE(chartPixelIs(lineChart({0.5, 0.5, 0.5}), 36 + slot, y, chartRed));
    const QImage gap = lineChart({0.5, std::nullopt, 0.5});
    EXPECT_FALSE(chartPixelIs(gap, 36 + slot, y, chartRed));
    EXPECT_FALSE(chartPixelIs(gap, 36 + slot * 1.5, y, chartRed));
    EXPECT_TRUE(chartPixelIs(gap, 36 + slot * 0.5, y + 1.6, chartRed)); // the first dot

    for (std::size_t slotTotal : {59u, 60u}) {
        SCOPED_TRACE(slotTotal);
        const QImage image = lineChart(std::vector<std::optional<double>>(slotTotal, 0.5));
        // The first point's centre. Half a point to its right the line is present for both totals,
        // while 1.6 below the line is reached by a dot alone, which tells 59 slots from 60.
        const double x = 36 + 0.5 * 152.0 / double(slotTotal);
        EXPECT_TRUE(chartPixelIs(image, x + 0.5, y, chartRed));
        EXPECT_EQ(chartPixelIs(image, x, y + 1.6, chartRed), slotTotal < 60);
    }
}

TEST(ChartPreview, SlicesAPieClockwiseFromTheTopInPaletteOrder) {
    // 1 of 4 is a quarter turn, so the first slice fills the upper right quadrant and the value 3
    // the other three. The zero gets no slice but still uses up the second palette colour. The
    // series' own black is not used for the slices.
    const auto chart = chartOf(ExcelSceneChart::Kind::pie, {seriesOf({1, 0, 3}, {0, 0, 0, 1})});
    const QImage image = paintedChart(chart);
    // The pie's centre (112, 71.5), radius 57.5.
    const QColor first(0x44, 0x72, 0xC4), third(0xA5, 0xA5, 0xA5), second(0xED, 0x7D, 0x31);
    EXPECT_TRUE(chartPixelIs(image, 112 + 20, 71.5 - 20, first));
    EXPECT_TRUE(chartPixelIs(image, 112 + 20, 71.5 + 20, third));
    EXPECT_TRUE(chartPixelIs(image, 112 - 20, 71.5 + 20, third));
    EXPECT_TRUE(chartPixelIs(image, 112 - 20, 71.5 - 20, third));
    int orange = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            orange += chartPixelIs(image, x / chartScale, y / chartScale, second, 20) ? 1 : 0;
    EXPECT_EQ(orange, 0);

    // Zero, negative and missing values leave nothing to slice.
    const QImage empty =
        paintedChart(chartOf(ExcelSceneChart::Kind::pie, {seriesOf({0, -2, std::nullopt}, {})}));
    EXPECT_FALSE(chartPixelIs(empty, 112, 71.5, first));
}

TEST(ChartPreview, ReservesTheLegendAndListsTenSeries) {
    std::vector<ExcelChartSeries> series;
    for (int i = 0; i < 12; ++i)
        series.push_back(seriesOf({1}, i % 2 ? ExcelColor{0, 0, 1, 1} : ExcelColor{1, 0, 0, 1}));
    // Twelve rows of 17 points from y 14 would end at 218, so the height of 260 alone does not
    // hide the eleventh.
    auto chart = chartOf(ExcelSceneChart::Kind::column, series, Rect{0, 0, 200, 260});
    chart.legend = true;
    const QImage image = paintedChart(chart, 200, 260);
    // Legend width 50: the plot ends at 36 + 102 = 138 and the swatches start 9 further.
    const double swatch = 138 + 9 + 4;
    // Even rows are red and odd ones blue: row 8 is probed at y 158, row 9 at 175, and row 10,
    // which would be red, at 192.
    EXPECT_TRUE(chartPixelIs(image, swatch, 14 + 17 * 8 + 8, chartRed));
    EXPECT_TRUE(chartPixelIs(image, swatch, 14 + 17 * 9 + 8, chartBlue));
    EXPECT_FALSE(chartPixelIs(image, swatch, 14 + 17 * 10 + 8, chartRed));
    EXPECT_FALSE(chartPixelIs(image, 139, 100, chartRed)); // right of the plot
}

TEST(ChartPreview, MovesThePlotDownSixteenPointsForATitle) {
    auto chart = chartOf(ExcelSceneChart::Kind::column, {seriesOf({1}, {1, 0, 0, 1})});
    // Value 1 reaches the top of the plot, so the column's upper end shows where the plot begins:
    // at 14 without a title and at 30 with one.
    EXPECT_TRUE(chartPixelIs(paintedChart(chart), 112, 15, chartRed));
    chart.title = "Sales";
    const QImage titled = paintedChart(chart);
    EXPECT_FALSE(chartPixelIs(titled, 112, 29, chartRed));
    EXPECT_TRUE(chartPixelIs(titled, 112, 31, chartRed));
    EXPECT_TRUE(chartPixelIs(titled, 112, 127, chartRed)); // the bottom stays at 129
    // The rectangle is in image pixels, hence the factors of 4: it spans y 4 to 26 in points,
    // above the moved plot.
    EXPECT_GT(painttest::inkCount(titled, QRect(0, 4 * 4, 200 * 4, 22 * 4)), 20);
}

TEST(ChartPreview, DrawsTheCardAndAxesWithoutSeriesAndNothingWhenTooSmall) {
    const QImage bare = paintedChart(chartOf(ExcelSceneChart::Kind::line, {}));
    const QColor zeroLine(0x91, 0x97, 0x9F);
    EXPECT_TRUE(chartPixelIs(bare, 100, 129, zeroLine, 20));
    EXPECT_TRUE(chartPixelIs(bare, 100, 14, QColor(0xD9, 0xDD, 0xE2), 20));
    EXPECT_GT(painttest::inkCount(bare, QRect(0, 130 * 4, 200 * 4, 20 * 4)), 5); // the label "1"

    // A side of 40 is already too small, while the 41 used below is enough. NaN compares false
    // with any number, so a check such as width <= 40 would let it through.
    for (Rect rect : {Rect{0, 0, 40, 100}, Rect{0, 0, 100, 40}, Rect{0, 0, NAN, 100}}) {
        const QImage nothing = paintedChart(
            chartOf(ExcelSceneChart::Kind::column, {seriesOf({1}, {1, 0, 0, 1})}, rect));
        EXPECT_EQ(painttest::inkCount(nothing, nothing.rect()), 0);
    }
    const QImage card =
        paintedChart(chartOf(ExcelSceneChart::Kind::column, {}, Rect{0, 0, 41, 100}));
    EXPECT_GT(painttest::inkCount(card, card.rect()), 0);
}

} // namespace
} // namespace excelrendering
