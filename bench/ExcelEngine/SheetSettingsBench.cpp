// Measures the outline edit without the model reload that follows it (BM_ReloadModel1M in
// DocumentBench.cpp measures that). Target: grouping rows 1 to 100,000 of the benchmark
// workbook (BenchmarkWorkbook.h: 100,000 rows of 10 cells), with the worksheet tree the
// previous edit stored found in the parsed-part cache, every row found by key, the highest
// level read and the tree stored, in at most 0.15 s.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/SheetSettings.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include <string>

#include "BenchmarkWorkbook.h"

namespace {

using excelengine::ExcelDocument;
using excelengine::PreservingXML;

void BM_OutlineRows100k(benchmark::State &state) {
    const std::string sheetName(excelengine::benchsupport::worksheetPartName);
    ExcelDocument edited =
        ExcelDocument::initFromPackage(excelengine::benchsupport::workbookPackage());
    // The model before the edits: every iteration groups from level 0, as the reload that is
    // left out would not have run.
    const zedaridev::Sheet sheet = edited.workbook().sheets[0];
    const auto group = [&] {
        excelengine::PackageEdit transaction(edited);
        PreservingXML tree = transaction.parsedPart(sheetName);
        excelengine::writeOutline(tree.root, sheet, 1, 100'000, /*columns=*/false,
                                  ExcelDocument::OutlineAction::group);
        transaction.storePart(sheetName, tree);
        transaction.commit(excelengine::PackageEdit::Model::patched);
    };
    // The first edit parses the worksheet; every later one finds the tree the one before it
    // stored, as consecutive edits of a document do.
    group();
    for (auto _ : state) {
        group();
        benchmark::DoNotOptimize(excelengine::detail::DocumentInternals::package(edited));
    }
    const std::string part(
        excelengine::detail::DocumentInternals::package(edited)->read(sheetName).view());
    const std::size_t last = part.find("<row r=\"100000\"");
    const std::string lastTag =
        last == std::string::npos ? "" : part.substr(last, part.find('>', last) - last);
    if (lastTag.find(" outlineLevel=\"1\"") == std::string::npos
        || part.find("outlineLevelRow=\"1\"") == std::string::npos)
        state.SkipWithError("the rows were not grouped");
}
BENCHMARK(BM_OutlineRows100k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
