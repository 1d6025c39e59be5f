// Measures reading a large SVG picture: a 7 MB document of 20,000 paths of eight cubics, styled
// by two class rules. Target: at most 80 ms and 40 MB at peak, so that inserting or showing a
// large SVG picture stays prompt. Recolouring the same document (the edit and the reading of the
// edited bytes): at most 150 ms, so that a swatch of a large picture changes within the picture
// tools' commit delay.
#include "ExcelEngine/SVGGraphic/SVGGraphic.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

using excelengine::SVGGraphic;
using zedaridev::ByteBuffer;

std::int64_t svgHeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

const ByteBuffer &largeDocument() {
    static const ByteBuffer bytes = [] {
        std::mt19937 random(1215);
        std::uniform_int_distribution<int> coordinate(0, 99999);
        const auto number = [&] {
            const int value = coordinate(random);
            return std::to_string(value / 100) + "." + std::to_string(value % 100);
        };
        std::string text = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1000 1000'>"
                           "<style>.a{fill:#336699;stroke:#000}.b{fill:red;opacity:.5}</style>\n";
        for (int path = 0; path < 20000; ++path) {
            text += path % 2 ? "<path class=\"a\" d=\"M" : "<path class=\"b\" d=\"M";
            text += number() + " " + number();
            for (int cubic = 0; cubic < 8; ++cubic) {
                text += " C";
                for (int value = 0; value < 6; ++value)
                    text += (value ? " " : "") + number();
            }
            text += " Z\"/>\n";
        }
        return ByteBuffer::copyOf(text + "</svg>");
    }();
    return bytes;
}

void BM_ParseSVGDocument(benchmark::State &state) {
    const ByteBuffer &bytes = largeDocument();
    for (auto _ : state) {
        auto graphic = SVGGraphic::parse(bytes);
        benchmark::DoNotOptimize(graphic);
    }
    const std::int64_t before = svgHeapInUse();
    const auto graphic = SVGGraphic::parse(bytes);
    const std::int64_t held = svgHeapInUse() - before;
    if (graphic.elements.size() != 20000 || graphic.elements[1].segments.size() != 10
        || graphic.colors != std::vector<std::string>{"FF0000", "336699", "000000"}
        || !graphic.canRedraw())
        state.SkipWithError("the document was not read as written");
    state.counters["documentMB"] = double(bytes.size()) / 1e6;
    state.counters["graphicMB"] = double(held) / 1e6;
}
BENCHMARK(BM_ParseSVGDocument)->Unit(benchmark::kMillisecond);

void BM_RecolorSVG(benchmark::State &state) {
    auto graphic = SVGGraphic::parse(largeDocument());
    // Red and green in turn, so that every iteration rewrites the style sheet ("red" becomes
    // "#00FF00", four bytes longer, and later "#FF0000").
    bool red = true;
    for (auto _ : state) {
        graphic.replaceColor(red ? "FF0000" : "00FF00", red ? "00FF00" : "FF0000");
        red = !red;
    }
    const auto expected = std::vector<std::string>{red ? "FF0000" : "00FF00", "336699", "000000"};
    if (graphic.elements.size() != 20000 || graphic.colors != expected
        || graphic.data.size() != largeDocument().size() + 4)
        state.SkipWithError("the recoloured document was not read as written");
}
BENCHMARK(BM_RecolorSVG)->Unit(benchmark::kMillisecond);

} // namespace
