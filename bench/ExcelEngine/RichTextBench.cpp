// Measures the rich-text graft without the plain-text edit before it and the model reload after
// it. Target: two formatted runs written into a scratch package by the library's writer, their
// rich content taken from it and written into cell B2 of the benchmark workbook
// (BenchmarkWorkbook.h), with the worksheet tree the previous edit stored found in the
// parsed-part cache, in at most 2 ms.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/RichTextCell.h"
#include "ZedarIdev/cells/TextRun.h"
#include "ZedarIdev/styles/Font.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchmarkWorkbook.h"

namespace {

using excelengine::ExcelDocument;

void BM_RichTextEdit(benchmark::State &state) {
    const std::string sheetName(excelengine::benchsupport::worksheetPartName);
    ExcelDocument edited =
        ExcelDocument::initFromPackage(excelengine::benchsupport::workbookPackage());
    zedaridev::Font bold;
    bold.bold = true;
    bold.size = 14;
    const std::vector<zedaridev::TextRun> runs = {{"Total ", bold, std::nullopt},
                                                  {"for the year", std::nullopt, std::nullopt}};
    // The first edit parses the worksheet; every later one finds the tree the one before it
    // stored, as consecutive edits of a document do.
    excelengine::PackageEdit transaction(edited);
    excelengine::writeRichTextRuns(transaction, 0, 2, 2, runs);
    for (auto _ : state) {
        excelengine::writeRichTextRuns(transaction, 0, 2, 2, runs);
        benchmark::DoNotOptimize(transaction.package());
    }
    const std::string part(transaction.package().read(sheetName).view());
    const std::size_t cell = part.find("<c r=\"B2\"");
    const std::string written =
        cell == std::string::npos ? "" : part.substr(cell, part.find("</c>", cell) - cell);
    if (written.find("t=\"inlineStr\"") == std::string::npos
        || written.find("<is xmlns=") == std::string::npos
        || written.find("for the year") == std::string::npos)
        state.SkipWithError("the runs were not written into B2");
}
BENCHMARK(BM_RichTextEdit)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
