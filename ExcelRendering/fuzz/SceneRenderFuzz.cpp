// Renders scenes built from arbitrary bytes into a 96 × 96 image: cells with fills, borders,
// data bars, icons, notes and overflow, grid lines, pictures from hostile bytes, shapes and
// chart previews, at any scale and with non-finite geometry. Nothing may crash or hang, and
// `render` hands the painter back as it was given.
#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "ExcelRendering/fuzz/PainterFuzzInput.h"
#include "ExcelRendering/tests/support/PaintingTestSupport.h"

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using excelmodel::ExcelScene;
using excelrendering::painterfuzz::PainterFuzzInput;

// A PNG header declaring `side` pixels each way, with or without some real bytes after it.
zedaridev::ByteBuffer sceneFuzzPicture(PainterFuzzInput &input) {
    static const std::string png = "\x89PNG\r\n\x1a\n";
    std::string bytes;
    // The first byte picks what the picture starts with, the second how many bytes, 0 to 63,
    // follow. Past the end both are 0, which leaves the PNG signature alone.
    switch (input.byte() % 3) {
    case 0:
        bytes = png;
        break;
    case 1:
        bytes = "\xFF\xD8\xFF";
        break;
    default:
        break;
    }
    const int count = input.byte() % 64;
    for (int i = 0; i < count; ++i)
        bytes += char(input.byte());
    return zedaridev::ByteBuffer::copyOf(bytes);
}

excelmodel::ExcelBorderSide sceneFuzzSide(PainterFuzzInput &input) {
    excelmodel::ExcelBorderSide side;
    // A clear flag ends the side after one byte with its default values, so the five sides of a
    // cell without borders take five bytes.
    if (!input.flag())
        return side;
    side.width = input.number(4);
    side.color = input.color();
    side.doubleLine = input.flag();
    const int dashes = input.byte() % 4;
    for (int i = 0; i < dashes; ++i)
        side.dash.push_back(input.number(6));
    return side;
}

excelmodel::ExcelSceneCell sceneFuzzCell(PainterFuzzInput &input) {
    excelmodel::ExcelSceneCell cell;
    cell.rect = input.rect();
    cell.text = input.text();
    // The runs are cut from cell.text, so the text has to be set first.
    cell.runs = input.runs(cell.text);
    cell.style = input.style();
    // The style reader leaves the fill and the borders at their defaults; they are set from here
    // on.
    cell.style.fill = input.fill();
    auto &borders = cell.style.borders;
    borders.left = sceneFuzzSide(input);
    borders.right = sceneFuzzSide(input);
    borders.top = sceneFuzzSide(input);
    borders.bottom = sceneFuzzSide(input);
    borders.diagonal = sceneFuzzSide(input);
    borders.diagonalUp = input.flag();
    borders.diagonalDown = input.flag();
    if (input.flag())
        cell.dataBar = excelmodel::ExcelDataBar{input.number(2), input.color(), input.flag()};
    if (input.flag())
        cell.icon = input.text();
    cell.hasNote = input.flag();
    cell.isNumeric = input.flag();
    cell.isMerged = input.flag();
    // The overflow rectangle is read on its own and need not contain the cell's, or even touch it.
    if (input.flag())
        cell.textOverflowRect = input.rect();
    return cell;
}

excelmodel::ExcelSceneChart sceneFuzzChart(PainterFuzzInput &input) {
    excelmodel::ExcelSceneChart chart;
    chart.rect = input.rect();
    // The remainder gives 0...3, so allKinds has to hold at least four kinds.
    chart.kind = excelmodel::ExcelSceneChart::allKinds[input.byte() % 4];
    chart.title = input.text();
    chart.legend = input.flag();
    const int seriesCount = input.byte() % 14;
    for (int j = 0; j < seriesCount; ++j) {
        excelmodel::ExcelChartSeries series;
        series.name = input.text();
        series.color = input.color();
        // Now and then more values than a preview keeps.
        const int values = input.flag() ? 2100 : input.byte() % 12;
        // Each value takes a flag byte, then a number if the flag is set. Past the end the flag is
        // clear, so a long series fills up with gaps while the loop still runs its 2100 rounds.
        for (int k = 0; k < values; ++k)
            series.values.push_back(input.flag() ? std::optional<double>(input.number(10))
                                                 : std::nullopt);
        // Zero to three, whatever the number of values, so the two lists may differ in length.
        const int categories = input.byte() % 4;
        for (int k = 0; k < categories; ++k)
            series.categories.push_back(input.text());
        chart.series.push_back(std::move(series));
    }
    return chart;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    excelrendering::painttest::ensureGuiApplication();
    PainterFuzzInput input(data, size);
    ExcelScene scene;
    scene.viewport = input.rect();
    scene.showsGridLines = input.flag();
    const int lines = input.byte() % 40;
    // The flag is read before the number and picks the list, so each list keeps the order of the
    // bytes and its positions are not sorted.
    for (int i = 0; i < lines; ++i)
        (input.flag() ? scene.rowLines : scene.columnLines).push_back(input.number(96));
    const int cells = input.byte() % 8;
    for (int i = 0; i < cells; ++i)
        scene.cells.push_back(sceneFuzzCell(input));
    const int pictures = input.byte() % 3;
    for (int i = 0; i < pictures; ++i)
        scene.images.push_back({input.rect(), sceneFuzzPicture(input), nullptr});
    if (input.flag())
        scene.shapes.push_back(input.shape());
    const int charts = input.byte() % 3;
    for (int i = 0; i < charts; ++i)
        scene.charts.push_back(sceneFuzzChart(input));
    // Handed to render, not set on the painter. It can be zero, negative or not finite; with the
    // bytes used up it is (0 - 32) / 96 * 4, about -1.33.
    const double scale = input.number(4);
    const auto appearance =
        input.flag() ? excelmodel::ExcelAppearance::dark : excelmodel::ExcelAppearance::light;

    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform before = painter.transform();
    excelrendering::ExcelCanvasRenderer::render(scene, painter, appearance, scale);
    // The painter starts without a transform or a clip, so either one left behind is caught; other
    // state, such as the pen or the opacity, is not compared.
    if (painter.transform() != before || painter.hasClipping())
        std::abort();
    return 0;
}
