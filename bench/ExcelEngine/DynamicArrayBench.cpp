// Measures the save step that marks spilling formulas. Targets: on the benchmark workbook
// (BenchmarkWorkbook.h: 1,000,000 cells, 10,000 formulas, none of which may give an array) the
// step costs one pass over the cells and reads no part, in at most 2 ms; marking 1,000
// SEQUENCE anchors of 10 cells each on a 10,000-row sheet, with a new metadata part, takes at
// most 50 ms.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include <string>

#include "BenchmarkWorkbook.h"

namespace {

using excelengine::ExcelDocument;
using zedaridev::CellValue;

// This is the case with nothing to mark: what is timed is the search for spilling formulas,
// together with the copy of the document and the commit.
void BM_SaveSpillScan1M(benchmark::State &state) {
    const ExcelDocument opened =
        ExcelDocument::initFromPackage(excelengine::benchsupport::workbookPackage());
    ExcelDocument copy = opened;
    for (auto _ : state) {
        copy = opened;
        // The edit works on `copy`, so `opened` keeps the package the check compares against. The
        // metadata step has to come before the commit, and the package is read only after it.
        excelengine::PackageEdit transaction(copy);
        transaction.writeDynamicArrayMetadata();
        transaction.commit(excelengine::PackageEdit::Model::patched);
        benchmark::DoNotOptimize(excelengine::detail::DocumentInternals::package(copy));
    }
    const std::string sheet(excelengine::benchsupport::worksheetPartName);
    // Two things could show an unwanted write: a replaced entry for the large sheet, or an
    // additional part such as the metadata, which the entry count reveals.
    if (excelengine::detail::DocumentInternals::package(copy)->entryNamed(sheet)
            != excelengine::detail::DocumentInternals::package(opened)->entryNamed(sheet)
        || excelengine::detail::DocumentInternals::package(copy)->entryCount()
               != excelengine::detail::DocumentInternals::package(opened)->entryCount())
        state.SkipWithError("the step changed a package without array formulas");
}
BENCHMARK(BM_SaveSpillScan1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MarkSpills(benchmark::State &state) {
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    workbook.modifySheet(std::size_t(0), [](zedaridev::Sheet &sheet) {
        for (std::int64_t row = 1; row <= 10'000; ++row) {
            sheet.setValue(CellValue::integer(row), row, 1);
            // Anchors stand in rows 1, 11, 21 and so on up to 9,991, which makes 1,000. The one in
            // B11 reads 11 from A11 and fills B11:B20 with 11 to 20, so each spill ends right
            // above the next anchor and none blocks another.
            if (row % 10 == 1)
                sheet.setValue(CellValue::formula("=SEQUENCE(10,1,A" + std::to_string(row) + ")",
                                                  zedaridev::SheetFormat::xlsx),
                               row, 2);
        }
    });
    ExcelDocument document = ExcelDocument::initFromWorkbook(workbook);
    // This commit comes before the loop, so its cost is not measured. The iterations copy the
    // document as it stands afterwards, with no anchor marked yet.
    excelengine::PackageEdit(document).commit(excelengine::PackageEdit::Model::patched);
    ExcelDocument copy = document;
    for (auto _ : state) {
        copy = document;
        excelengine::PackageEdit transaction(copy);
        transaction.writeDynamicArrayMetadata();
        transaction.commit(excelengine::PackageEdit::Model::patched);
        benchmark::DoNotOptimize(excelengine::detail::DocumentInternals::package(copy));
    }
    // The text is copied into a string because the buffer `read` returns may be gone at the end of
    // this statement, while the searches below still need the characters.
    const std::string sheet(excelengine::detail::DocumentInternals::package(copy)
                                ->read("xl/worksheets/sheet1.xml")
                                .view());
    std::size_t marks = 0;
    // The leading space keeps the search from matching the end of a longer attribute name, and the
    // closing quote rules out values such as 10.
    for (std::size_t at = sheet.find(" cm=\"1\""); at != std::string::npos;
         at = sheet.find(" cm=\"1\"", at + 1))
        ++marks;
    // B10000 is the last cell of the last spill: the anchor in B9991 starts at 9,991, and nine
    // rows further down the value is 10,000. Finding it shows that spilled values are written too,
    // not only the anchors.
    if (marks != 1'000 || sheet.find("<c r=\"B10000\"><v>10000</v></c>") == std::string::npos
        || !excelengine::detail::DocumentInternals::package(copy)->entryNamed("xl/metadata.xml"))
        state.SkipWithError("the anchors or their values are missing");
}
BENCHMARK(BM_MarkSpills)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
