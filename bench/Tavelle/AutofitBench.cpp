#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "Tavelle/state/SheetSizes.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "bench/support/OffscreenApplication.h"

namespace {

/// A sheet whose column 2 holds `count` distinct texts of 3 to 40 characters in nine fonts
/// (three families at 8, 11 and 20 points, every third bold), from a fixed seed; the longest
/// is a 40-character text in the largest font.
zedaridev::Workbook autofitWorkbook(std::int64_t count) {
    static constexpr std::array<const char *, 3> families = {"Carlito", "Liberation Sans",
                                                             "Caladea"};
    static constexpr std::array<double, 3> sizes = {8, 11, 20};
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> length(3, 39);
    std::uniform_int_distribution<int> letter('a', 'z');
    zedaridev::Sheet sheet("Sheet1");
    for (std::int64_t row = 1; row <= count; ++row) {
        std::string text = std::to_string(row) + ' ';
        for (int i = length(random); i > 0; --i)
            text += char(letter(random));
        sheet.setValue(zedaridev::CellValue::text(text.substr(0, 39)), row, 2);
        const auto kind = std::size_t(row % 9);
        sheet.setStyle(row, 2, [&](zedaridev::CellStyle &style) {
            style.font.name = families[kind % 3];
            style.font.size = sizes[kind / 3];
            style.font.bold = row % 3 == 0;
        });
    }
    sheet.setValue(zedaridev::CellValue::text(std::string(40, 'W')), count + 1, 2);
    sheet.setStyle(count + 1, 2, [](zedaridev::CellStyle &style) {
        style.font.name = "Carlito";
        style.font.size = 20;
    });
    return zedaridev::Workbook({std::move(sheet)});
}

// A double click on a column header's edge over 100,000 text cells in mixed fonts: the draft
// commit, every cell's shown text measured in its own font through the renderer's text engine,
// and the width set as one edit. Target: 0.5 s, the wait a user accepts for a large fill. Each
// round starts from the unfitted document with a fresh window, whose calculation session is
// made inside the timed part as the first fit of a window's life makes it.
void BM_AutofitColumn100k(benchmark::State &state) {
    (void)benchsupport::offscreenApplication();
    QTemporaryDir directory;
    tavelle::Preferences preferences(std::make_unique<QSettings>(
        directory.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat));
    const auto count = state.range(0);
    const tavelle::WorkbookFile original{
        excelengine::ExcelDocument::initFromWorkbook(autofitWorkbook(count)), std::nullopt, false};
    double width = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tavelle::WorkbookFile file = original;
        auto view = std::make_unique<tavelle::WorkbookViewState>(
            tavelle::WorkbookBinding::to(file), true, "Fonts", preferences,
            &excelrendering::ExcelCanvasRenderer::textSize,
            &excelrendering::ExcelCanvasRenderer::widestCharacter);
        view->appear();
        state.ResumeTiming();
        tavelle::autofitColumn(*view, 2);
        state.PauseTiming();
        width = file.document.workbook().sheets[0].columnDimension(2).width.value_or(0);
        benchmark::DoNotOptimize(width);
        view.reset();
        state.ResumeTiming();
    }
    // 40 wide letters at 20 points are far past 60 characters and below the cap.
    if (!(width > 60 && width < 255))
        state.SkipWithError("the fitted width is not that of the widest text");
    state.counters["width"] = width;
}
BENCHMARK(BM_AutofitColumn100k)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace
