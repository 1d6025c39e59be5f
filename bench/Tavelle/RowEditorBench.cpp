// Measures opening the row editor on a row across the widest sheet: the column span, the page
// that holds the selection, the page's twenty entries and the first paint, offscreen.
//
// BM_RowEditorPage: row 2 of a sheet whose used range spans all 16,384 columns (a number in
// every cell of the row, a title above each), the selection at column 8,000.
// Target: at most 16 ms, one frame.
#include "Tavelle/app/RowEditor.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <QImage>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include "bench/support/OffscreenApplication.h"

namespace {

constexpr std::int64_t rowEditorColumnCount = 16384;
constexpr std::int64_t rowEditorSelectedColumn = 8000;

zedaridev::Sheet rowEditorBenchSheet() {
    zedaridev::Sheet sheet("Wide");
    for (std::int64_t column = 1; column <= rowEditorColumnCount; ++column) {
        sheet.setValue(zedaridev::CellValue::fromInputText("Field " + std::to_string(column)), 1,
                       column);
        sheet.setValue(zedaridev::CellValue(column * 3), 2, column);
    }
    return sheet;
}

void BM_RowEditorPage(benchmark::State &state) {
    benchsupport::offscreenApplication();
    const zedaridev::Sheet sheet = rowEditorBenchSheet();
    std::int64_t page = 0;
    std::int64_t painted = 0;
    for (auto _ : state) {
        tavelle::RowEditor::Inputs inputs;
        inputs.sheet = sheet;
        inputs.row = 2;
        inputs.selection =
            zedaridev::CellRange(2, rowEditorSelectedColumn, 2, rowEditorSelectedColumn);
        inputs.value = [&sheet](zedaridev::CellRef cell) {
            return sheet.value(cell.row, cell.column);
        };
        inputs.spillOrigin = [](zedaridev::CellRef) { return std::optional<zedaridev::CellRef>(); };
        inputs.apply = [](const std::vector<tavelle::RowEditorFields::Change> &) {};
        tavelle::RowEditor editor(std::move(inputs));
        editor.resize(420, 640);
        editor.show();
        const QImage image = editor.grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
        page = editor.page();
        painted = image.width();
    }
    if (page != (rowEditorSelectedColumn - 1) / 20 || painted != 420)
        state.SkipWithError("the editor did not open on the selection's page");
    state.counters["page"] = static_cast<double>(page);
}
BENCHMARK(BM_RowEditorPage)->Unit(benchmark::kMillisecond);

} // namespace
