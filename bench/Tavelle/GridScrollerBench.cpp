#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/app/GridScrollerView.h"
#include "Tavelle/app/HeaderStripView.h"
#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ExcelEngine/BenchmarkWorkbook.h"
#include "bench/support/OffscreenApplication.h"

namespace {

using tavelle::GridPane;

/// The grid over the million-cell workbook in a 1280 × 820 window at `zoom`, with its tiles
/// laid out by the editor state and painted on the shared tiles pool, and both header strips.
struct BenchGrid {
    tavelle::WorkbookFile file =
        tavelle::WorkbookFile::read(excelengine::benchsupport::workbookPackage(), "cells.xlsx",
                                    tavelle::WorkbookContentType::xlsx);
    tavelle::EditorState state;
    excellayout::SheetGeometry geometry{file.document.workbook().sheets[0], 200, 30};
    tavelle::GridScrollerView view;
    tavelle::HeaderStripView *columns = new tavelle::HeaderStripView();
    tavelle::HeaderStripView *rows = new tavelle::HeaderStripView();

    explicit BenchGrid(double zoom = 1) {
        updateTileGeneration(state, geometry, std::nullopt, zoom);
        const auto size = geometry.size();
        tavelle::GridScrollerModel model;
        model.contentSize = {zoom * size.width + 52, zoom * size.height + 32};
        model.tiles.generation = state.caches().tileGeneration();
        model.tiles.sheetSize = {zoom * size.width, zoom * size.height};
        model.tiles.zoom = zoom;
        model.tiles.scene = [this, zoom](GridPane pane, tavelle::TileKey key) {
            return tileScene(state, key.column, key.row, pane, file.document, geometry,
                             std::nullopt, zoom);
        };
        for (tavelle::HeaderStripView *strip : {columns, rows}) {
            tavelle::HeaderStripModel header;
            header.columns = strip == columns;
            header.geometry = geometry;
            header.zoom = zoom;
            header.leading = header.columns ? 52 : 32;
            header.selected = std::pair<std::int64_t, std::int64_t>{3, 5};
            header.flagged = {2, 7, 40};
            strip->setModel(std::move(header));
        }
        model.columnStrip = columns;
        model.rowStrip = rows;
        view.resize(1280, 820);
        view.show();
        view.apply(std::move(model));
        settle();
    }

    /// Lets the queued tiles be painted and installed, as the idle window would.
    void settle() {
        QElapsedTimer waited;
        waited.start();
        const auto &tiles = view.tiles(GridPane::main);
        do
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        while (!tiles.pending().empty() && waited.elapsed() < 5000);
    }
    double maximumY() const { return view.verticalScrollBar()->maximum(); }
};

// Main-thread time of one scroll step of 64 points: the pane layout and the tile pass it runs,
// with the tiles that entered the margin before already painted in the background, and both
// header strips drawn. Target: at most 8 ms, to keep up with a 120 Hz display, at zoom 1 and at
// zoom 0.25 (the argument, in percent), where the strips show the most headers.
void BM_ScrollFrame(benchmark::State &state) {
    (void)benchsupport::offscreenApplication();
    BenchGrid grid(static_cast<double>(state.range(0)) / 100);
    double y = 0;
    for (auto _ : state) {
        y += 64;
        if (y > grid.maximumY())
            y = 0;
        grid.view.scrollTo({0, y});
        grid.columns->repaint();
        grid.rows->repaint();
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    if (grid.view.clipBounds().y() != y || grid.view.tiles(GridPane::main).layers().empty())
        state.SkipWithError("the grid did not scroll");
    if (!grid.rows->isVisible() || grid.rows->offset() != y || grid.columns->width() < 1200)
        state.SkipWithError("the header strips were not in place");
}
BENCHMARK(BM_ScrollFrame)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

// Main-thread time of a jump to a far area: the scenes of every kept tile laid out, the six
// visible tiles painted now and the rest queued. Target: at most 16 ms on 8 cores, one 60 Hz
// frame.
void BM_JumpFrame(benchmark::State &state) {
    (void)benchsupport::offscreenApplication();
    BenchGrid grid;
    double y = 0;
    std::size_t drawn = 0;
    for (auto _ : state) {
        // Far enough that no tile of the last area is kept.
        y += 20'000;
        if (y > grid.maximumY())
            y = 10'000 + static_cast<double>(static_cast<long>(y) % 7'000);
        grid.view.scrollTo({0, y});
        state.PauseTiming();
        drawn += grid.view.tiles(GridPane::main).drawn().size();
        grid.settle();
        state.ResumeTiming();
    }
    // Six visible tiles show an image at the end of every jump's pass.
    if (drawn != 6 * static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("a jump did not paint its six tiles at once");
}
BENCHMARK(BM_JumpFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
