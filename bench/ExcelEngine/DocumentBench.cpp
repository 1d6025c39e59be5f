// Measures the editable document on the benchmark workbook (BenchmarkWorkbook.h: one sheet of
// 1,000,000 cells, 35 MB of XML, with 10,000 formulas). Targets: opening it and saving it
// unchanged in at most 0.3 s; reading the model again after one stored part in at most
// 0.35 s; the formula note over 10,000 formulas in at most 5 ms; a sheet edit (a tab colour,
// which rewrites the large worksheet, writes the package and opens it again) in at most 0.4 s.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/Color.h"

#include <benchmark/benchmark.h>

#include <string>

#include "BenchmarkWorkbook.h"

namespace {

using excelengine::ExcelDocument;
using excelengine::PreservingXML;
using excelengine::XMLPiece;
using zedaridev::ByteBuffer;

void BM_OpenSaveUnchanged1M(benchmark::State &state) {
    const ByteBuffer &bytes = excelengine::benchsupport::workbookPackage();
    ByteBuffer saved;
    for (auto _ : state) {
        const ExcelDocument document = ExcelDocument::initFromPackage(bytes);
        saved = document.save();
        benchmark::DoNotOptimize(saved.data());
    }
    if (saved.view() != bytes.view())
        state.SkipWithError("the unchanged save differs from the source");
}
BENCHMARK(BM_OpenSaveUnchanged1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReloadModel1M(benchmark::State &state) {
    const std::string sheetName(excelengine::benchsupport::worksheetPartName);
    ExcelDocument edited =
        ExcelDocument::initFromPackage(excelengine::benchsupport::workbookPackage());
    PreservingXML sheet = edited.parsedPart(sheetName);
    sheet.root.editFirst("c", [](XMLPiece &cell) {
        cell.setChild(0, XMLPiece::raw("<v>424242</v>"));
        cell.setAttribute("t", std::nullopt);
    });
    edited.storePart(sheetName, sheet);
    ExcelDocument reloaded = edited;
    for (auto _ : state) {
        reloaded = edited;
        reloaded.reloadModelFromPackage();
        benchmark::DoNotOptimize(reloaded.workbook);
    }
    const std::optional<zedaridev::CellValue> first = reloaded.workbook.sheets[0].value(1, 1);
    if (!first || first->integerValue() != 424242)
        state.SkipWithError("the reloaded model lacks the stored edit");
}
BENCHMARK(BM_ReloadModel1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SheetEditReopen1M(benchmark::State &state) {
    const ExcelDocument opened =
        ExcelDocument::initFromPackage(excelengine::benchsupport::workbookPackage());
    ExcelDocument edited = opened;
    for (auto _ : state) {
        edited = opened;
        edited.applySheetEdit(excelengine::SheetEdit::color({0}, "00B050"));
        benchmark::DoNotOptimize(edited.workbook);
    }
    const zedaridev::Sheet &sheet = edited.workbook.sheets[0];
    if (sheet.tabColor() != zedaridev::Color::rgb("FF00B050") || !sheet.value(1, 1))
        state.SkipWithError("the reopened sheet lacks its tab colour or its cells");
}
BENCHMARK(BM_SheetEditReopen1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FormulaNote(benchmark::State &state) {
    // 10,000 formulas over the cells beside them; every 100th calls an unknown function.
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    workbook.modifySheet(std::size_t(0), [](zedaridev::Sheet &sheet) {
        for (std::int64_t row = 1; row <= 10'000; ++row) {
            const std::string r = std::to_string(row);
            const std::string text =
                row % 100 == 0 ? "NOSUCHFUNCTION(A" + r + ")" : "SUM(A" + r + ":B" + r + ")*2";
            sheet.setValue(zedaridev::CellValue::integer(row), row, 1);
            sheet.setValue(zedaridev::CellValue::formula(text, zedaridev::SheetFormat::xlsx), row,
                           3);
        }
    });
    ExcelDocument document = ExcelDocument::initFromWorkbook(workbook);
    for (auto _ : state) {
        document.refreshFormulaDiagnostics();
        benchmark::DoNotOptimize(document.diagnostics.data());
    }
    if (document.diagnostics != std::vector<std::string>{ExcelDocument::formulaNote(100)})
        state.SkipWithError("the note does not count the 100 unknown calls");
}
BENCHMARK(BM_FormulaNote)->Unit(benchmark::kMillisecond);

} // namespace
