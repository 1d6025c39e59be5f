// Measures widths and axis formatting on the benchmark workbook (BenchmarkWorkbook.h: one
// sheet of 100,000 rows by 10 columns, 35 MB of XML). Targets: a column width after an earlier
// edit (the stored tree comes back from the cache) in at most 100 us; bold rows 1 to 10,
// reading the model again, in at most 0.4 s; the sheet scope over its 1,000,000 cells,
// without the reload, in at most 1 s.
#include "ExcelEngine/document/AxisEdits.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "BenchmarkWorkbook.h"

namespace {

using excelengine::ExcelDocument;
using zedaridev::CellRange;
using zedaridev::CellStyle;

void makeBold(CellStyle &style) {
    style.font.bold = true;
}

const ExcelDocument &openedWorkbook() {
    static const ExcelDocument opened =
        ExcelDocument::initFromPackage(excelengine::benchsupport::workbookPackage());
    return opened;
}

void BM_SetColumnWidth1M(benchmark::State &state) {
    // Edits follow each other as a user's resizes do: each starts from the tree the one before
    // stored, which the parsed-part cache hands back without writing or parsing the part.
    ExcelDocument document = openedWorkbook();
    document.setColumnWidth(0, 2, 20);
    double width = 1;
    for (auto _ : state) {
        document.setColumnWidth(0, 3, width);
        width = width < 200 ? width + 1 : 1;
        benchmark::DoNotOptimize(document.workbook());
    }
    const std::string part(excelengine::detail::DocumentInternals::package(document)
                               ->read(excelengine::benchsupport::worksheetPartName)
                               .view());
    if (!document.workbook().sheets[0].columnDimension(3).width
        || part.find("<cols><col customWidth=\"1\" hidden=\"0\" max=\"2\" min=\"2\" width=\"20.0\">"
                     "</col><col customWidth=\"1\"")
               == std::string::npos)
        state.SkipWithError("the width did not reach the model and the part");
}
BENCHMARK(BM_SetColumnWidth1M)->Unit(benchmark::kMicrosecond);

void BM_FormatRowsReload1M(benchmark::State &state) {
    const ExcelDocument &opened = openedWorkbook();
    // The worksheet tree is parsed once, as by any earlier edit of the document; each click
    // then finds it in the cache.
    benchmark::DoNotOptimize(excelengine::detail::DocumentInternals::parsedPart(
                                 opened, excelengine::benchsupport::worksheetPartName)
                                 .root.childCount());
    ExcelDocument document = opened;
    for (auto _ : state) {
        document = opened;
        document.updateAxisStyles(0, CellRange(1, 1, 10, 16'384), ExcelDocument::FormatScope::rows,
                                  makeBold);
        benchmark::DoNotOptimize(document.workbook());
    }
    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    if (!sheet.style(10, 10).font.bold || sheet.style(11, 10).font.bold
        || !sheet.rowDimension(1).style)
        state.SkipWithError("rows 1 to 10 and only they should be bold");
}
BENCHMARK(BM_FormatRowsReload1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FormatSheetScope(benchmark::State &state) {
    ExcelDocument gated = openedWorkbook();
    excelengine::PackageEdit(gated).commit(excelengine::PackageEdit::Model::patched);
    ExcelDocument document = gated;
    for (auto _ : state) {
        // Dropping the previous result frees a million pieces; that is not the edit's cost.
        state.PauseTiming();
        document = gated;
        std::optional<excelengine::PackageEdit> transaction;
        transaction.emplace(document);
        state.ResumeTiming();
        excelengine::writeAxisStyles(*transaction, 0, CellRange(),
                                     ExcelDocument::FormatScope::sheet, makeBold);
        transaction->commit(excelengine::PackageEdit::Model::patched);
        benchmark::DoNotOptimize(excelengine::detail::DocumentInternals::package(document));
    }
    excelengine::PackageEdit(document).commit(excelengine::PackageEdit::Model::reloaded);
    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    if (!sheet.style(100'000, 10).font.bold || !sheet.style(1, 1).font.bold
        || !sheet.columnDimension(16'384).style)
        state.SkipWithError("the whole sheet should be bold");
}
BENCHMARK(BM_FormatSheetScope)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
