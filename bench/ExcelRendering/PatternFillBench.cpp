// A tile of a "gray125" merged cell of 2,000 × 100,000 points at scale 2: a 256-point tile is a
// 512 × 512-pixel image. Jump tiles paint on the main thread, so the tile must paint within a
// frame. Target: 2 ms.
#include "ExcelRendering/ExcelCanvasRenderer.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using excelmodel::ExcelColor;
using excelmodel::ExcelFill;

void BM_PatternFillLargeMerge(benchmark::State &state) {
    const ExcelFill fill =
        ExcelFill::pattern("gray125", ExcelColor::black(), ExcelColor{1, 1, 1, 1});
    const excelmodel::Rect merge{0, 0, 2000, 100000};
    QImage tile(512, 512, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(2, 2);
        // The tile at column 3, row 150 of the sheet's 256-point grid.
        painter.translate(-3 * 256, -150 * 256);
        excelrendering::ExcelCanvasRenderer::drawFill(fill, painter, merge);
        painter.end();
        benchmark::ClobberMemory();
    }
    // Dots every 3 points from the merge's corner: (768, 38400) is on one, (769.5, 38401.5)
    // between them.
    if (qGray(tile.pixel(1, 1)) > 64 || qGray(tile.pixel(4, 4)) < 192)
        state.SkipWithError("the tile does not show the pattern's dots");
}
BENCHMARK(BM_PatternFillLargeMerge)->Unit(benchmark::kMillisecond);

} // namespace
