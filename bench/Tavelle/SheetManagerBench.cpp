// Measures the sheet manager over a workbook of 1,000 sheets, offscreen.
//
// BM_SheetManagerOpen1000: builds the manager, lays it out and paints it once (the first paint).
// Target: at most 30 ms, opening without a felt pause.
// BM_SheetManagerSearch: one keystroke in the search field, the filtered list and its repaint;
// the text alternates between "sheet 1" (111 rows) and "sheet 12" (11 rows).
// Target: at most 16 ms, key to filtered list within a frame.
#include "Tavelle/app/SheetManager.h"
#include "ZedarIdev/cells/CellValue.h"

#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include "bench/support/OffscreenApplication.h"

namespace {

constexpr int managerSheetCount = 1000;

tavelle::SheetManagerInputs managerBenchInputs() {
    std::vector<zedaridev::Sheet> sheets;
    sheets.reserve(managerSheetCount);
    for (int index = 0; index < managerSheetCount; ++index) {
        sheets.emplace_back("Sheet " + std::to_string(index));
        sheets.back().setValue(zedaridev::CellValue(index), 1 + index % 40, 1 + index % 7);
        if (index % 10 == 3)
            sheets.back().state = zedaridev::SheetState::hidden;
        if (index % 5 == 1)
            sheets.back().setTabColor(zedaridev::Color::rgb("FFED7D31"));
    }
    tavelle::SheetManagerInputs inputs;
    inputs.workbook = zedaridev::Workbook(std::move(sheets));
    inputs.canEdit = true;
    inputs.activeIndex = 0;
    return inputs;
}

tavelle::SheetManagerWindow managerBenchWindow() {
    return {[](std::optional<std::string>) {}, [](const std::string &) {}, [](std::int64_t) {},
            [](const excelengine::SheetEdit &) {}, [] {}};
}

void BM_SheetManagerOpen1000(benchmark::State &state) {
    benchsupport::offscreenApplication();
    const tavelle::SheetManagerInputs inputs = managerBenchInputs();
    int rows = 0;
    for (auto _ : state) {
        tavelle::SheetManager manager([&inputs] { return inputs; }, managerBenchWindow());
        manager.resize(420, 620);
        manager.show();
        const QImage image = manager.grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
        rows = manager.list()->model()->rowCount();
    }
    if (rows != managerSheetCount)
        state.SkipWithError("the manager did not list every sheet");
}
BENCHMARK(BM_SheetManagerOpen1000)->Unit(benchmark::kMillisecond);

void BM_SheetManagerSearch(benchmark::State &state) {
    benchsupport::offscreenApplication();
    const tavelle::SheetManagerInputs inputs = managerBenchInputs();
    tavelle::SheetManager manager([&inputs] { return inputs; }, managerBenchWindow());
    manager.resize(420, 620);
    manager.show();
    (void)manager.grab();
    auto *search = manager.findChild<QLineEdit *>(QStringLiteral("sheet-search"));
    bool longer = false;
    int rowsShort = 0;
    int rowsLong = 0;
    for (auto _ : state) {
        longer = !longer;
        search->setText(longer ? QStringLiteral("sheet 12") : QStringLiteral("sheet 1"));
        const QImage image = manager.grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
        (longer ? rowsLong : rowsShort) = manager.list()->model()->rowCount();
    }
    if (rowsLong != 11 || (state.iterations() > 1 && rowsShort != 111))
        state.SkipWithError("the search listed the wrong sheets");
}
BENCHMARK(BM_SheetManagerSearch)->Unit(benchmark::kMillisecond);

} // namespace
