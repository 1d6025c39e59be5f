// Measures CSV documents on the CSV reader's text (CSVReadWorkload.h: 1,000,000 rows of ten
// columns, about 102 MB, CR LF). Targets: BM_OpenCSVDocument100MB (the layout scan, then the
// codec read without type inference) at most 1.2 s; BM_SaveCSVDocument100MB (the save after one
// cell edit: every other row looked up and written as read) at most 0.5 s.
// BM_FirstEditPackageCSVDocument100MB gives the time the first edit of such a document spends
// writing its model as an XLSX package, beside BM_WriteXLSXOfCSVDocument100MB, the XLSX writer
// on the same cells; when the kept package refuses the written worksheet part (its entry limit),
// it reports that refusal as its error instead of a time.
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/tests/document/DocumentFields.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "bench/support/CSVReadWorkload.h"

namespace {

using excelengine::ExcelDocument;
using zedaridev::ByteBuffer;

const ByteBuffer &workloadBytes() {
    static const ByteBuffer bytes = ByteBuffer::copyOf(benchsupport::csvWorkload(1'000'000));
    return bytes;
}

zedaridev::Sheet sheetTemplate() {
    zedaridev::Sheet sheet("workload");
    sheet.sheetFormat.defaultColumnWidth = 16.0;
    sheet.sheetFormat.defaultRowHeight = 28.0;
    return sheet;
}

const ExcelDocument &openedDocument() {
    static const ExcelDocument document =
        ExcelDocument::initFromCSV(workloadBytes(), sheetTemplate());
    return document;
}

void BM_OpenCSVDocument100MB(benchmark::State &state) {
    const ByteBuffer &bytes = workloadBytes();
    std::int64_t rows = 0;
    for (auto _ : state) {
        const ExcelDocument document = ExcelDocument::initFromCSV(bytes, sheetTemplate());
        rows = excelengine::detail::DocumentInternals::csvLayout(document)->sourceRowCount;
        benchmark::DoNotOptimize(rows);
    }
    if (rows != 1'000'001)
        state.SkipWithError(("the layout counts " + std::to_string(rows) + " records").c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_OpenCSVDocument100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveCSVDocument100MB(benchmark::State &state) {
    ExcelDocument edited = openedDocument();
    // The model is changed directly: the first cell edit would also write the whole package.
    excelengine::testsupport::Fields::workbook(edited).sheets.modify(
        0, [](zedaridev::Sheet &sheet) {
            sheet.setValue(zedaridev::CellValue::text("edited, once"), 500'000, 3);
        });
    excelengine::testsupport::Fields::changed(edited) = true;
    ByteBuffer saved;
    for (auto _ : state) {
        saved = edited.save();
        benchmark::DoNotOptimize(saved.data());
    }
    const ByteBuffer &source = workloadBytes();
    std::string expected(source.view());
    const std::string row = "499999,";
    const std::size_t line = expected.find("\r\n" + row) + 2;
    const std::size_t third = expected.find(',', expected.find(',', line) + 1) + 1;
    expected.replace(third, expected.find(',', third) - third, "\"edited, once\"");
    if (saved.view() != expected)
        state.SkipWithError("the save differs from the source beyond the edited cell");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(saved.size()));
}
BENCHMARK(BM_SaveCSVDocument100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstEditPackageCSVDocument100MB(benchmark::State &state) {
    for (auto _ : state) {
        ExcelDocument opened = openedDocument();
        std::optional<excelengine::PackageEdit> gate;
        try {
            gate.emplace(opened);
        } catch (const excelengine::ExcelError &error) {
            state.SkipWithError(error.what());
            return;
        }
        const ExcelDocument &copy = gate->working();
        // Checked inside the loop: a count carried out of it read 0 here once the edit succeeded.
        if (!excelengine::detail::DocumentInternals::package(copy)
            || excelengine::detail::DocumentInternals::package(copy)->entryCount() == 0) {
            state.SkipWithError("no package was made");
            return;
        }
    }
}
BENCHMARK(BM_FirstEditPackageCSVDocument100MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_WriteXLSXOfCSVDocument100MB(benchmark::State &state) {
    const zedaridev::Workbook &workbook = openedDocument().workbook();
    std::size_t size = 0;
    for (auto _ : state) {
        const ByteBuffer written =
            excelengine::packageCodecSet()
                .write(workbook, zedaridev::SheetFormat::xlsx,
                       excelengine::detail::DocumentInternals::packageWriteOptions())
                .data;
        size = written.size();
        benchmark::DoNotOptimize(size);
    }
    if (size == 0)
        state.SkipWithError("nothing was written");
}
BENCHMARK(BM_WriteXLSXOfCSVDocument100MB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
