// Measures the filter panel and the data map over sheets of a million rows, offscreen.
//
// BM_FilterPanelOpen1M: opens the filter panel on a column of 1,000,000 data rows holding 10,000
// distinct values (numbers and texts), each read as the grid shows it (the General number
// format), then lays it out and paints it once. Target: at most 150 ms, without a felt pause.
// BM_FilterToggle: one value's toggle switched with the space key and the list repainted.
// Target: at most 16 ms, a tap answered within a frame.
// BM_DataMapOpen1M: builds the data map's model over 1,000,000 populated cells and paints the
// panel once. Target: at most 30 ms.
#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "Tavelle/app/SheetDataMap.h"
#include "Tavelle/app/WorkbookFilter.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QListView>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include "bench/support/OffscreenApplication.h"

namespace {

constexpr std::int64_t panelBenchRows = 1'000'000;
constexpr std::int64_t filterDistinctValues = 10'000;

/// Column A a header and 1,000,000 values cycling through 10,000 distinct ones: even ones
/// numbers, odd ones texts.
const zedaridev::Sheet &filterBenchSheet() {
    static const zedaridev::Sheet sheet = [] {
        zedaridev::Sheet made("Orders");
        made.setValue(zedaridev::CellValue::text("Customer"), 1, 1);
        for (std::int64_t row = 2; row <= panelBenchRows + 1; ++row) {
            const std::int64_t kind = row % filterDistinctValues;
            made.setValue(kind % 2 == 0
                              ? zedaridev::CellValue(kind * 7)
                              : zedaridev::CellValue::text("Customer " + std::to_string(kind)),
                          row, 1);
        }
        return made;
    }();
    return sheet;
}

tavelle::WorkbookFilter::Inputs filterBenchInputs(const zedaridev::Sheet &sheet) {
    tavelle::WorkbookFilter::Inputs inputs;
    inputs.range = zedaridev::CellRange(1, 1, panelBenchRows + 1, 1);
    inputs.value = [&sheet](zedaridev::CellRef cell) {
        return excelengine::ExcelFormulaTextFormatter::displayText(
            sheet.value(cell.row, cell.column), "General", zedaridev::DateEpoch::system1900());
    };
    inputs.apply = [](std::int64_t, std::optional<tavelle::FilterSelection>) {};
    inputs.clear = [] {};
    inputs.column = 1;
    return inputs;
}

void BM_FilterPanelOpen1M(benchmark::State &state) {
    benchsupport::offscreenApplication();
    const zedaridev::Sheet &sheet = filterBenchSheet();
    std::size_t listed = 0;
    for (auto _ : state) {
        tavelle::WorkbookFilter panel(filterBenchInputs(sheet));
        panel.resize(340, 520);
        panel.show();
        const QImage image = panel.grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
        listed = panel.shownTexts().size();
    }
    if (listed != std::size_t(filterDistinctValues))
        state.SkipWithError("the panel did not list every distinct value");
    state.counters["values"] = double(listed);
}
BENCHMARK(BM_FilterPanelOpen1M)->Unit(benchmark::kMillisecond);

void BM_FilterToggle(benchmark::State &state) {
    benchsupport::offscreenApplication();
    tavelle::WorkbookFilter panel(filterBenchInputs(filterBenchSheet()));
    panel.resize(340, 520);
    panel.show();
    auto *list = panel.findChild<QListView *>(QStringLiteral("filter-values"));
    list->setCurrentIndex(list->model()->index(3, 0));
    std::size_t selected = 0;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(list, &press);
        QApplication::sendEvent(list, &release);
        const QImage image = list->viewport()->grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
        selected = panel.selected().size();
    }
    // Every toggle switches one value; the count alternates around the full set.
    if (selected != std::size_t(filterDistinctValues)
        && selected != std::size_t(filterDistinctValues - 1))
        state.SkipWithError("the toggle did not switch one value");
}
BENCHMARK(BM_FilterToggle)->Unit(benchmark::kMillisecond);

void BM_DataMapOpen1M(benchmark::State &state) {
    benchsupport::offscreenApplication();
    // 10,000 rows of 100 columns.
    static const zedaridev::Sheet sheet = [] {
        zedaridev::Sheet made("Grid");
        for (std::int64_t row = 1; row <= 10'000; ++row)
            for (std::int64_t column = 1; column <= 100; ++column)
                made.setValue(zedaridev::CellValue(row * column), row, column);
        return made;
    }();
    std::int64_t count = 0;
    for (auto _ : state) {
        tavelle::SheetDataMap panel(sheet, zedaridev::CellRef(5000, 50), [](zedaridev::CellRef) {});
        panel.resize(480, 600);
        panel.show();
        const QImage image = panel.grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
        count = panel.model() ? panel.model()->count : 0;
    }
    if (count != panelBenchRows)
        state.SkipWithError("the map did not count every populated cell");
}
BENCHMARK(BM_DataMapOpen1M)->Unit(benchmark::kMillisecond);

} // namespace
