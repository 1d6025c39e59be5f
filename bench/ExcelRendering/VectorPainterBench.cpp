// A tile over an SVG picture: 1,000 items of an icon-like drawing painted into 512 x 512 pixels,
// most of them filled shapes with curves, some stroked, some dashed, some with gradients and a few
// translucent with both fill and stroke (each of those goes through a layer of its own).
// Target: at most 5 ms, so that such a tile paints within a frame.
#include "ExcelRendering/ExcelVectorPainter.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

using excelmodel::ExcelColor;
using VectorGraphic = excelmodel::ExcelVectorGraphic;

VectorGraphic benchmarkDrawing(int itemCount) {
    std::mt19937 random(20261215);
    auto uniform = [&](double low, double high) {
        return low + (high - low) * (double(random()) / double(std::mt19937::max()));
    };
    auto color = [&] { return ExcelColor{uniform(0, 1), uniform(0, 1), uniform(0, 1), 1}; };

    VectorGraphic graphic;
    graphic.viewBox = {0, 0, 512, 512};
    for (int i = 0; i < itemCount; ++i) {
        const double x = uniform(0, 480);
        const double y = uniform(0, 480);
        const double size = uniform(8, 40);
        VectorGraphic::Item item;
        item.segments = {
            VectorGraphic::Move{{x, y}},
            VectorGraphic::Line{{x + size, y + uniform(0, size / 2)}},
            VectorGraphic::Cubic{
                {x + size, y + size}, {x + size / 2, y + size * 1.2}, {x, y + size}},
            VectorGraphic::Close{},
        };
        const int kind = i % 20;
        if (kind < 12) {
            item.fill = color();
        } else if (kind < 15) {
            item.fill = color();
            item.stroke = color();
            item.strokeWidth = uniform(1, 4);
            item.lineJoin = kind % 3;
        } else if (kind < 17) {
            VectorGraphic::Gradient gradient;
            gradient.radial = kind == 16;
            gradient.boundingBox = true;
            gradient.stops = {{0, color()}, {0.5, color()}, {1, color()}};
            gradient.start = {0.5, 0.5};
            gradient.end = kind == 16 ? excelmodel::Point{0.4, 0.4} : excelmodel::Point{1, 1};
            gradient.radius = 0.5;
            item.fill = gradient;
        } else if (kind < 19) {
            item.stroke = color();
            item.strokeWidth = 2;
            item.lineCap = 1;
            item.dash = {6, 3};
        } else {
            item.fill = color();
            item.stroke = color();
            item.strokeWidth = 3;
            item.opacity = 0.6;
        }
        graphic.items.push_back(std::move(item));
    }
    return graphic;
}

void BM_VectorPaint(benchmark::State &state) {
    const VectorGraphic graphic = benchmarkDrawing(int(state.range(0)));
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        excelrendering::ExcelVectorPainter::paint(graphic, painter, {0, 0, 512, 512});
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    // A broken painter that draws nothing must not look fast: the drawing covers much of the
    // tile.
    int painted = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4)
            painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    if (painted < 128 * 128 / 2)
        state.SkipWithError("The drawing covered less than half of the tile.");
}
BENCHMARK(BM_VectorPaint)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
