// Measures what the tiled grid adds to opening a workbook, offscreen: over the benchmark
// workbook of the document layer (one sheet of 1,000,000 cells), already read, a new 1280 × 820
// window appears, which lays the sheet out, builds the grid's model and paints and installs the
// visible tiles its first pass paints at once (the rest go to the workers, not timed). Target:
// at most 16 ms, so the grid costs the open at most one frame.
#include "Tavelle/app/GridScrollerView.h"
#include "Tavelle/app/WorkbookView.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "bench/ExcelEngine/BenchmarkWorkbook.h"
#include "bench/support/OffscreenApplication.h"

namespace {

void BM_FirstPaintTiles1M(benchmark::State &state) {
    (void)benchsupport::offscreenApplication();
    QTemporaryDir directory;
    tavelle::Preferences preferences(std::make_unique<QSettings>(
        directory.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat));
    tavelle::WorkbookFile file =
        tavelle::WorkbookFile::read(excelengine::benchsupport::workbookPackage(), "cells.xlsx",
                                    tavelle::WorkbookContentType::xlsx);
    std::size_t installed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<tavelle::WorkbookView>(tavelle::WorkbookBinding::to(file),
                                                            false, "cells", preferences);
        view->resize(1280, 820);
        state.ResumeTiming();
        view->show();
        state.PauseTiming();
        const auto &tiles = view->gridView().tiles(tavelle::GridPane::main);
        installed = 0;
        for (const auto &[key, layer] : tiles.layers())
            installed += layer.image != nullptr;
        // The queued tiles finish before the window goes, so they load no later round.
        for (int turn = 0; turn < 2000 && !tiles.pending().empty(); ++turn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QApplication::processEvents();
        }
        view.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    if (installed < 6)
        state.SkipWithError("the first pass did not install six tiles");
    state.counters["tiles"] = static_cast<double>(installed);
}
BENCHMARK(BM_FirstPaintTiles1M)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
