// Measures the application from a file on disk to its painted window, offscreen: the benchmark
// workbook of the document layer (one sheet of 1,000,000 cells) read through the document
// controller into a new 1280 × 820 window, whose whole widget tree is then painted once. Target:
// at most 1.5 × BM_OpenSaveUnchanged1M of bench/ExcelEngine.
#include "Tavelle/app/DocumentController.h"
#include "Tavelle/app/DocumentWindow.h"
#include "Tavelle/state/Preferences.h"

#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

#include "bench/ExcelEngine/BenchmarkWorkbook.h"
#include "bench/support/OffscreenApplication.h"

namespace {

void BM_OpenToFirstPaint1M(benchmark::State &state) {
    // WorkbookViewBench.cpp, which sorts first, may have made the application already.
    benchsupport::offscreenApplication();
    QTemporaryDir folder;
    const std::filesystem::path location =
        folder.filePath(QStringLiteral("cells.xlsx")).toStdString();
    {
        const zedaridev::ByteBuffer &bytes = excelengine::benchsupport::workbookPackage();
        std::ofstream(location, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    tavelle::Preferences preferences(std::make_unique<QSettings>(
        folder.filePath(QStringLiteral("ombrel.ini")), QSettings::IniFormat));
    tavelle::DocumentController controller(preferences, tavelle::DocumentPanels{});
    for (auto _ : state) {
        tavelle::DocumentWindow *window = controller.openDocument(location);
        if (!window) {
            state.SkipWithError("the benchmark workbook did not open");
            break;
        }
        const QPixmap painted = window->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.PauseTiming();
        delete window;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstPaint1M)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
