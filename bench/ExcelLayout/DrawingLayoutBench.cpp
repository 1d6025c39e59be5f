// Measures the drawing steps of a tile layout over the cells benchmark workbook (one sheet of
// 100,000 rows by 10 columns, 1,000,000 cells, read through the XLSX reader), with the session
// already warm as for the window's tiles.
//
// BM_LayoutTileSVG: one 256-point tile that an SVG picture of 5,000 elements covers, laid out
// with a fresh memo each time, so the picture is converted every time (the first tile of a
// revision). BM_LayoutTileChart: the same tile under a line chart over A1:A5000, of which 2,000
// values are read. Target for both: at most 2 ms, the bound of one tile (six tiles of a jump in
// one 16 ms frame).
#include "DovevADAZ/XLSXCodec.h"
#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/document/SourcePicture.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelLayout/ExcelLayoutEngine.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ZedarIdev/codec/ReadOptions.h"
#include "ZedarIdev/codec/ReadResult.h"
#include "ZedarIdev/drawing/Chart.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/support/WorksheetCellsPackage.h"

namespace drawinglayoutbench {

using excellayout::ExcelLayoutEngine;
using excellayout::SheetGeometry;
using excelmodel::Rect;

constexpr double tileSide = 256;
constexpr double tileTop = 50'000 * 15.0;
constexpr int svgElements = 5'000;

void fail(benchmark::State &state, const char *reason) {
    state.SkipWithError(reason);
    std::abort();
}

// The benchmark workbook, with a line chart over A1:A5000 on the tile when `withChart`.
zedaridev::Workbook readWorkbook(bool withChart) {
    zedaridev::Workbook workbook =
        dovevadaz::XLSXCodec::read(benchsupport::worksheetCellsPackage(), {}).workbook;
    if (withChart)
        workbook.modifySheet(0, [](zedaridev::Sheet &sheet) {
            zedaridev::Chart chart(zedaridev::Chart::Kind::line(), "Trend");
            chart.addSeries("A1:A5000", "B1:B5000");
            chart.setFrame(zedaridev::CanvasRect{{20, tileTop + 20}, 400, 300});
            sheet.charts.write().push_back(chart);
        });
    return workbook;
}

// 5,000 small paths, each with a fill, a stroke and a transform.
excelengine::SVGGraphic largeSVG() {
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1000 1000'>";
    for (int i = 0; i < svgElements; ++i) {
        const std::string x = std::to_string(i % 100 * 10);
        const std::string y = std::to_string(i / 100 * 20);
        text += "<path transform='translate(" + x + " " + y
                + ")' fill='#3366cc' stroke='black' stroke-width='0.5' "
                  "d='M0 0 L8 0 C8 4 4 8 0 8 Z'/>";
    }
    text += "</svg>";
    return excelengine::SVGGraphic::parse(zedaridev::ByteBuffer::copyOf(text));
}

void BM_LayoutTileSVG(benchmark::State &state) {
    const zedaridev::Workbook workbook = readWorkbook(false);
    const SheetGeometry geometry(workbook.sheets[0], 200, 30);
    excelengine::FormulaEvaluator::Session session(workbook);
    const Rect tile{0, tileTop, tileSide, tileSide};
    excelengine::SourcePicture picture;
    picture.name = "Map";
    picture.anchor = excelengine::SourceDrawing::Anchor::absolute(0, tileTop - 100, 600, 600);
    picture.svg = largeSVG();
    if (picture.svg->elements.size() != svgElements)
        fail(state, "the SVG lost elements");
    ExcelLayoutEngine::layout(workbook, 0, geometry, false, &session, {}, {&picture, 1}, tile);
    excelmodel::ExcelScene scene;
    for (auto _ : state) {
        excellayout::ExcelLayoutMemo memo;
        scene = ExcelLayoutEngine::layout(workbook, 0, geometry, false, &session, {}, {&picture, 1},
                                          tile, {.memo = &memo});
        benchmark::DoNotOptimize(scene);
    }
    if (scene.images.size() != 1 || !scene.images[0].vector
        || scene.images[0].vector->items.size() != svgElements || scene.cells.size() < 50)
        fail(state, "the tile lost its picture or cells");
}
BENCHMARK(BM_LayoutTileSVG)->Unit(benchmark::kMicrosecond);

void BM_LayoutTileChart(benchmark::State &state) {
    const zedaridev::Workbook workbook = readWorkbook(true);
    const SheetGeometry geometry(workbook.sheets[0], 200, 30);
    excelengine::FormulaEvaluator::Session session(workbook);
    const Rect tile{0, tileTop, tileSide, tileSide};
    ExcelLayoutEngine::layout(workbook, 0, geometry, false, &session, {}, {}, tile);
    excelmodel::ExcelScene scene;
    for (auto _ : state) {
        scene = ExcelLayoutEngine::layout(workbook, 0, geometry, false, &session, {}, {}, tile);
        benchmark::DoNotOptimize(scene);
    }
    if (scene.charts.size() != 1 || scene.charts[0].series.size() != 1
        || scene.charts[0].series[0].values.size() != 2000
        || !scene.charts[0].series[0].values.back() || scene.cells.size() < 50)
        fail(state, "the tile lost its chart values or cells");
}
BENCHMARK(BM_LayoutTileChart)->Unit(benchmark::kMicrosecond);

} // namespace drawinglayoutbench
