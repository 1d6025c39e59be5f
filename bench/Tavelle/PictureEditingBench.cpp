// Measures the picture overlay's work on large SVG pictures, per user action.
//
// BM_HitTestSVG5000: one click on a picture of 5,000 small filled and stroked elements (every
// third one unfilled), choosing the element under the pointer with the window's tolerance of 12
// screen points at zoom 1. The elements fill the left 70 % of the picture; the clicks cycle
// through fixed points, half among the elements and half on the empty right side, where every
// element is tried and missed. Target: at most 8 ms per click, so the selection shows within a
// frame.
//
// BM_NodeDragPreview: one pointer move while dragging an anchor of a 10,000-segment element: the
// dragged point carried into the element, the outline rebuilt around it, and the control lines
// of the new outline. Target: at most 4 ms per move, leaving the frame to painting.
#include "Tavelle/grid/PictureEditing.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

using tavelle::PictureEditing::Point;
using tavelle::PictureEditing::Rect;
using tavelle::PictureEditing::Segment;

excelengine::SVGGraphic hitTestBenchSVG(int count) {
    std::mt19937 random(20261215);
    // Whole coordinates, so the text needs no number formatting.
    std::uniform_int_distribution<int> placeX(0, 680);
    std::uniform_int_distribution<int> placeY(0, 980);
    std::uniform_int_distribution<int> extent(4, 20);
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1000 1000'>";
    for (int i = 0; i < count; ++i) {
        const int x = placeX(random);
        const int y = placeY(random);
        const int w = extent(random);
        const int h = extent(random);
        const std::string fill = i % 3 == 2 ? "none" : (i % 3 == 0 ? "#1F77B4" : "#FF7F0E");
        text += "<path fill='" + fill + "' stroke='black' stroke-width='0.5' d='M"
                + std::to_string(x) + " " + std::to_string(y) + " C" + std::to_string(x + w) + " "
                + std::to_string(y) + " " + std::to_string(x + w) + " " + std::to_string(y + h)
                + " " + std::to_string(x + w / 2) + " " + std::to_string(y + h) + " L"
                + std::to_string(x) + " " + std::to_string(y + h) + " Z'/>";
    }
    text += "</svg>";
    return excelengine::SVGGraphic::parse(zedaridev::ByteBuffer::copyOf(text));
}

void BM_HitTestSVG5000(benchmark::State &state) {
    const excelengine::SVGGraphic svg = hitTestBenchSVG(5000);
    if (svg.elements.size() != 5000) {
        state.SkipWithError("the picture did not read as 5,000 elements");
        return;
    }
    const Rect frame{0, 0, 1000, 1000};
    std::vector<Point> clicks;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> among(0, 700);
    std::uniform_real_distribution<double> empty(720, 1000);
    std::uniform_real_distribution<double> down(0, 1000);
    for (int i = 0; i < 64; ++i)
        clicks.push_back({i % 2 == 0 ? among(random) : empty(random), down(random)});
    std::size_t next = 0;
    std::int64_t hits = 0;
    for (auto _ : state) {
        const std::optional<int> found = tavelle::PictureEditing::svgElementAtPoint(
            svg, clicks[next++ % clicks.size()], frame, 12);
        benchmark::DoNotOptimize(found);
        hits += found ? 1 : 0;
    }
    // A broken hit test that never finds anything must not pass for a fast one.
    if (state.iterations() >= static_cast<benchmark::IterationCount>(clicks.size()) && hits == 0)
        state.SkipWithError("no click hit an element");
    state.counters["hitShare"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_HitTestSVG5000)->Unit(benchmark::kMillisecond);

void BM_NodeDragPreview(benchmark::State &state) {
    constexpr int cubicCount = 9999;
    std::vector<Segment> segments{Segment::move({0, 0})};
    for (int i = 0; i < cubicCount; ++i) {
        const double x = i * 0.1;
        segments.push_back(Segment::cubic({x + 0.03, 1}, {x + 0.07, -1}, {x + 0.1, 0}));
    }
    const int dragged = 5000;
    const QTransform transform =
        QTransform::fromScale(0.5, 0.5) * QTransform::fromTranslate(10, 10);
    const Point start = *segments[dragged].endPoint();
    double travel = 0;
    std::size_t lineCount = 0;
    for (auto _ : state) {
        travel += 0.25;
        const std::optional<Point> to =
            tavelle::PictureEditing::draggedNodePoint(transform, start, travel, travel);
        const std::vector<Segment> moved = tavelle::PictureEditing::moveNode(
            segments, dragged, tavelle::PictureEditing::Role::anchor, *to);
        const auto lines = tavelle::PictureEditing::controlLines(moved, transform);
        lineCount = lines.size();
        benchmark::DoNotOptimize(lines.data());
    }
    // The move before the first cubic makes a current point, so every cubic gives two lines.
    if (lineCount != 2 * cubicCount)
        state.SkipWithError("the control lines do not match the outline");
}
BENCHMARK(BM_NodeDragPreview)->Unit(benchmark::kMillisecond);

} // namespace
