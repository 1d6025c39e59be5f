// The painting of laid-out scenes of the 1,000,000-cell benchmark workbook.
//
// BM_RenderTile: one 256-point tile at scale 2 with warm caches. Target 3 ms, so that the six
// tiles of a jump that hold no pictures paint within the 16 ms of a jump frame on 8 cores.
// BM_FirstPaintViewport1M: geometry, layout and paint of a 1280 x 820-point viewport at scale 1,
// each with a fresh session and empty resource caches. Target 30 ms, the window's share of
// opening to first paint and of each repaint after an edit (50 ms).
// BM_RenderViewportFrame: that viewport painted again from its laid-out scene, as a scroll frame
// of the first window does. Target 16 ms.
#include "DovevADAZ/XLSXCodec.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelLayout/ExcelLayoutEngine.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "ExcelRendering/RenderResourceCache.h"
#include "ZedarIdev/codec/ReadResult.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/support/WorksheetCellsPackage.h"

namespace {

using excellayout::ExcelLayoutEngine;
using excellayout::SheetGeometry;
using excelmodel::ExcelAppearance;
using excelmodel::ExcelScene;
using excelmodel::Rect;

// Rows around 50,000, well inside the data.
constexpr double renderTop = 50'000 * 15.0;

void ensureRenderApplication() {
    static QGuiApplication *application = [] {
        if (!std::getenv("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "ExcelRenderingBench";
        static char *argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)application;
}

const zedaridev::Workbook &renderWorkbook() {
    static const zedaridev::Workbook workbook =
        dovevadaz::XLSXCodec::read(benchsupport::worksheetCellsPackage(), {}).workbook;
    return workbook;
}

ExcelScene laidOut(const Rect &rect) {
    const zedaridev::Workbook &workbook = renderWorkbook();
    const SheetGeometry geometry(workbook.sheets[0], 200, 30);
    excelengine::FormulaEvaluator::Session session(workbook);
    return ExcelLayoutEngine::layout(workbook, 0, geometry, false, &session, {}, {}, rect);
}

void paintInto(QImage &image, const ExcelScene &scene, double scale) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    excelrendering::ExcelCanvasRenderer::render(scene, painter, ExcelAppearance::light, scale);
}

void requireSceneCells(benchmark::State &state, const ExcelScene &scene, std::size_t minimum) {
    if (scene.cells.size() < minimum) {
        state.SkipWithError("the layout lost cells");
        std::abort();
    }
}

void BM_RenderTile(benchmark::State &state) {
    ensureRenderApplication();
    const ExcelScene scene = laidOut(Rect{0, renderTop, 256, 256});
    requireSceneCells(state, scene, 80);
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    paintInto(image, scene, 2);
    for (auto _ : state) {
        paintInto(image, scene, 2);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderTile)->Unit(benchmark::kMillisecond);

void BM_FirstPaintViewport1M(benchmark::State &state) {
    ensureRenderApplication();
    const zedaridev::Workbook &workbook = renderWorkbook();
    const Rect viewport{0, renderTop, 1280, 820};
    QImage image(1280, 820, QImage::Format_ARGB32_Premultiplied);
    auto &cache = excelrendering::RenderResourceCache::shared();
    for (auto _ : state) {
        state.PauseTiming();
        // Cold caches: the painters use the shared cache, so its fonts and lines are pushed out
        // by throwaway entries (Qt's own font database stays warm).
        for (std::size_t i = 0; i < excelrendering::RenderResourceCache::lineCountLimit; ++i)
            cache.lines.insert(std::to_string(i),
                               std::make_shared<const excelrendering::LineBox>(0, 0, 0, 0));
        for (std::size_t i = 0; i < excelrendering::RenderResourceCache::fontCountLimit; ++i)
            cache.fonts.insert(std::to_string(i),
                               std::make_shared<const excelrendering::FontBox>(QFont()));
        state.ResumeTiming();
        const SheetGeometry geometry(workbook.sheets[0], 200, 30);
        excelengine::FormulaEvaluator::Session session(workbook);
        const ExcelScene scene =
            ExcelLayoutEngine::layout(workbook, 0, geometry, false, &session, {}, {}, viewport);
        paintInto(image, scene, 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FirstPaintViewport1M)->Unit(benchmark::kMillisecond);

void BM_RenderViewportFrame(benchmark::State &state) {
    ensureRenderApplication();
    const ExcelScene scene = laidOut(Rect{0, renderTop, 1280, 820});
    requireSceneCells(state, scene, 400);
    QImage image(1280, 820, QImage::Format_ARGB32_Premultiplied);
    paintInto(image, scene, 1);
    for (auto _ : state) {
        paintInto(image, scene, 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderViewportFrame)->Unit(benchmark::kMillisecond);

} // namespace
