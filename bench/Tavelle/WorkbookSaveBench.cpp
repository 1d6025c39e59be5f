// Measures a window's save to its own file of the benchmark workbook (one sheet of 1,000,000
// cells), offscreen: the whole save from an edit in the window to the file replaced, and the
// stamp's share of it (the SHA-256 of the bytes written and one check of the file on disk, its
// bytes read through one descriptor and digested; a save checks twice). Target: the stamp's
// pair in at most 2 % of the save.
#include "Tavelle/app/DocumentController.h"
#include "Tavelle/app/DocumentWindow.h"
#include "Tavelle/document/FileAccess.h"
#include "Tavelle/state/Preferences.h"
#include "ZedarIdev/cells/CellRef.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench/ExcelEngine/BenchmarkWorkbook.h"
#include "bench/support/OffscreenApplication.h"

namespace {

std::filesystem::path storedBenchmarkWorkbook(const QTemporaryDir &folder) {
    const std::filesystem::path location =
        folder.filePath(QStringLiteral("cells.xlsx")).toStdString();
    const zedaridev::ByteBuffer &bytes = excelengine::benchsupport::workbookPackage();
    std::ofstream(location, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return location;
}

// The stamp of the bytes written, and the check of the file on disk against it, as a save of
// the 1M workbook takes them.
void BM_FileStampOfSave1M(benchmark::State &state) {
    QTemporaryDir folder;
    const std::filesystem::path location = storedBenchmarkWorkbook(folder);
    const zedaridev::ByteBuffer &bytes = excelengine::benchsupport::workbookPackage();
    for (auto _ : state) {
        const tavelle::FileStamp stamp = tavelle::FileStamp::of(bytes);
        const tavelle::FileStamp::Check found = stamp.check(location);
        if (found.kind != tavelle::FileStamp::Check::unchanged) {
            state.SkipWithError("the stored workbook does not match its stamp");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()) * 2);
}
BENCHMARK(BM_FileStampOfSave1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// One edit in the window of the 1M workbook, then its save to its own file: the document's
// bytes, the stamp checked before the write and after the sync, the temporary file written,
// synced and renamed, and the new stamp.
void BM_WindowSaveToOwnFile1M(benchmark::State &state) {
    benchsupport::offscreenApplication();
    QTemporaryDir folder;
    const std::filesystem::path location = storedBenchmarkWorkbook(folder);
    tavelle::Preferences preferences(std::make_unique<QSettings>(
        folder.filePath(QStringLiteral("ombrel.ini")), QSettings::IniFormat));
    tavelle::DocumentController controller(preferences, tavelle::DocumentPanels{});
    tavelle::DocumentWindow *window = controller.openDocument(location);
    if (!window) {
        state.SkipWithError("the benchmark workbook did not open");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const tavelle::WorkbookBinding binding = window->binding();
        tavelle::WorkbookFile file = binding.get();
        file.document.editCell(0, zedaridev::CellRef(1, 1), std::to_string(++round));
        binding.set(std::move(file));
        state.ResumeTiming();
        bool saved = false;
        bool done = false;
        controller.save(*window, [&](bool succeeded) {
            saved = succeeded;
            done = true;
        });
        while (!done)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!saved) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    delete window;
    QApplication::processEvents();
}
BENCHMARK(BM_WindowSaveToOwnFile1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

} // namespace
