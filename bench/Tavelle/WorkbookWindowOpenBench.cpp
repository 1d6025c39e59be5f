// Measures the application from a file on disk to its painted window, offscreen: the benchmark
// workbook of the document layer (one sheet of 1,000,000 cells) read through the document
// controller into a new 1280 × 820 window, whose whole widget tree is then painted once. Target:
// at most 1.5 × BM_OpenSaveUnchanged1M of bench/ExcelEngine.
#include "Tavelle/Preferences.h"
#include "Tavelle/app/DocumentController.h"
#include "Tavelle/app/DocumentWindow.h"

#include <QApplication>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

#include "bench/ExcelEngine/BenchmarkWorkbook.h"

namespace {

/// The process has one application object: the one WorkbookViewBench.cpp made when its
/// benchmarks ran first (this file sorts after it), else one of our own.
void ensureOffscreenApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "ombrel-bench";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    static QApplication application(argc, argv);
}

void BM_OpenToFirstPaint1M(benchmark::State &state) {
    ensureOffscreenApplication();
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
