// The window commands a user waits on after choosing them: Clear Values over six whole rows and
// Fill Down over a block of 100,000 cells, each from the command to the stored document.
#include "Tavelle/commands/WindowCommands.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorNavigation.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using excelengine::ExcelDocument;
using tavelle::WindowCommands;
using tavelle::WorkbookFile;
using zedaridev::CellRef;

constexpr std::int64_t blockRows = 1000;
constexpr std::int64_t blockColumns = 100;

/// 1,000 × 100 cells, the left half numbers and the right half formulas over them (the first
/// row's unlike the others), the first row in ten bands of columns with a font size each; read back
/// from its own bytes, as a file is.
const ExcelDocument &blockDocument() {
    static const ExcelDocument document = [] {
        zedaridev::Sheet sheet("Data");
        for (std::int64_t row = 1; row <= blockRows; ++row) {
            for (std::int64_t column = 1; column <= blockColumns; ++column) {
                if (column <= blockColumns / 2)
                    sheet.setValue(zedaridev::CellValue::integer(row * column), row, column);
                else
                    sheet.setValue(zedaridev::CellValue::formula(
                                       "A" + std::to_string(row) + (row == 1 ? "*2+$B$1" : "+1"),
                                       zedaridev::SheetFormat::xlsx),
                                   row, column);
            }
        }
        for (std::int64_t column = 1; column <= blockColumns; ++column)
            sheet.setStyle(1, column, [column](zedaridev::CellStyle &style) {
                style.font.size = 10.0 + static_cast<double>((column - 1) / 10);
            });
        const ExcelDocument made =
            ExcelDocument::initFromWorkbook(zedaridev::Workbook({std::move(sheet)}));
        return ExcelDocument::open(made.save(), "block.xlsx");
    }();
    return document;
}

/// A window in editing mode over a copy of the block document.
struct BenchWindow {
    QTemporaryDir folder;
    tavelle::Preferences preferences{std::make_unique<QSettings>(
        folder.filePath(QStringLiteral("Ombrel.conf")), QSettings::IniFormat)};
    WorkbookFile file{blockDocument(), std::nullopt, true};
    tavelle::WorkbookViewState view{
        tavelle::WorkbookBinding::to(file), true, "Block", preferences,
        [](std::string_view, const excelmodel::ExcelFont &, std::optional<double>) {
            return zedaridev::Size{10, 10};
        }};
    WindowCommands commands{view, {}};

    BenchWindow() { view.appear(); }
    const zedaridev::Sheet &sheet() const { return file.document.workbook().sheets[0]; }
};

void BM_ClearValuesSixRows(benchmark::State &state) {
    bool cleared = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<BenchWindow>();
        selectHeader(window->view.state(), 3, /*columns=*/false, false);
        selectHeader(window->view.state(), 8, /*columns=*/false, true);
        state.ResumeTiming();
        window->commands.clearValues();
        state.PauseTiming();
        const auto emptied = window->sheet().storedCell(8, blockColumns);
        const auto kept = window->sheet().storedCell(9, 1);
        cleared = cleared && !window->view.state().history().error().peek()
                  && (!emptied || !emptied->value()) && kept && kept->value();
        window.reset();
        state.ResumeTiming();
    }
    if (!cleared)
        state.SkipWithError("Clear Values did not empty exactly rows 3 to 8.");
}
BENCHMARK(BM_ClearValuesSixRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FillDown100k(benchmark::State &state) {
    bool filled = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<BenchWindow>();
        select(window->view.state(), CellRef(1, 1), false);
        select(window->view.state(), CellRef(blockRows, blockColumns), true);
        state.ResumeTiming();
        window->commands.fillSelection(tavelle::FillDirection::down);
        state.PauseTiming();
        const auto last = window->sheet().storedCell(blockRows, blockColumns);
        filled = filled && !window->view.state().history().error().peek() && last
                 && last->value()->displayText() == "=A1000*2+$B$1"
                 && last->style() == window->sheet().cell(1, blockColumns).style()
                 && window->sheet().cell(blockRows, 1).value()->displayText() == "1";
        window.reset();
        state.ResumeTiming();
    }
    if (!filled)
        state.SkipWithError("Fill Down did not copy the first row into the block.");
}
BENCHMARK(BM_FillDown100k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
