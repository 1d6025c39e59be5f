// Measures the PNG fallback the window draws for an SVG picture, on the main thread at every SVG
// insertion and at every stored recolour or path edit.
//
// BM_RenderFallback: the fallback of a 3,000 × 1,000-point picture (2,048 × 683 pixels, the
// largest the window draws) of 400 filled and stroked curved shapes in three colours, from a
// fixed seed: drawing and PNG encoding. Target: at most 60 ms, since a longer stall shows.
#include "Tavelle/grid/PictureInsertion.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "bench/support/OffscreenApplication.h"

namespace {

excelengine::SVGGraphic fallbackBenchSVG(int count) {
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> placeX(0, 3900);
    std::uniform_int_distribution<int> placeY(0, 1250);
    std::uniform_int_distribution<int> extent(20, 200);
    const char *fills[] = {"#1F77B4", "#FF7F0E", "#2CA02C"};
    std::string text =
        "<svg xmlns='http://www.w3.org/2000/svg' width='4000' height='1333' viewBox='0 0 4000 "
        "1333'>";
    for (int i = 0; i < count; ++i) {
        const int x = placeX(random), y = placeY(random), w = extent(random), h = extent(random);
        text += std::string("<path fill='") + fills[i % 3]
                + "' stroke='black' stroke-width='3' d='M" + std::to_string(x) + " "
                + std::to_string(y) + " C" + std::to_string(x + w) + " " + std::to_string(y) + " "
                + std::to_string(x + w) + " " + std::to_string(y + h) + " "
                + std::to_string(x + w / 2) + " " + std::to_string(y + h) + " L" + std::to_string(x)
                + " " + std::to_string(y + h) + " Z'/>";
    }
    text += "</svg>";
    return excelengine::SVGGraphic::parse(zedaridev::ByteBuffer::copyOf(text));
}

void BM_RenderFallback(benchmark::State &state) {
    (void)benchsupport::offscreenApplication();
    const excelengine::SVGGraphic svg = fallbackBenchSVG(400);
    if (svg.elements.size() != 400) {
        state.SkipWithError("the picture did not read as 400 elements");
        return;
    }
    zedaridev::ByteBuffer png;
    for (auto _ : state) {
        png = tavelle::PictureInsertion::renderPictureFallback(svg, 3000, 1000);
        benchmark::DoNotOptimize(png.view().data());
    }
    // The header's width and height: 2,048 × 683.
    const std::string_view bytes = png.view();
    const auto side = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    if (bytes.size() < 24 || side(16) != 2048 || side(20) != 683)
        state.SkipWithError("the fallback is not 2,048 × 683 pixels");
    state.counters["pngBytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_RenderFallback)->Unit(benchmark::kMillisecond);

} // namespace
