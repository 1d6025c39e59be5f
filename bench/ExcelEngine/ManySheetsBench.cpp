// Measures one cell edit in a workbook of many sheets, where an edit must not cost the square
// of the sheet count (finding the sheet's part among the workbook's relationships, keeping sheet
// names unique). Target: BM_EditCellManySheets/20000 at most 0.5 s per edit.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

using excelengine::ExcelDocument;

// A document of `count` sheets of one cell each, after a first edit gave it its package.
const ExcelDocument &manySheets(std::int64_t count) {
    static std::map<std::int64_t, ExcelDocument> documents;
    if (const auto found = documents.find(count); found != documents.end())
        return found->second;
    std::vector<zedaridev::Sheet> sheets;
    sheets.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 1; i <= count; ++i) {
        sheets.emplace_back("Sheet" + std::to_string(i));
        sheets.back().setValue(zedaridev::CellValue::integer(i), 1, 1);
    }
    ExcelDocument document =
        ExcelDocument::initFromWorkbook(zedaridev::Workbook(std::move(sheets)));
    document.editCell(0, zedaridev::CellRef(2, 1), "0");
    return documents.emplace(count, std::move(document)).first->second;
}

void BM_EditCellManySheets(benchmark::State &state) {
    const std::int64_t count = state.range(0);
    const ExcelDocument &start = manySheets(count);
    std::int64_t written = 0;
    for (auto _ : state) {
        ExcelDocument document = start;
        document.editCell(0, zedaridev::CellRef(1, 1), std::to_string(++written));
        benchmark::DoNotOptimize(document);
        if (document.workbook().sheets[0].value(1, 1) != zedaridev::CellValue::integer(written))
            state.SkipWithError("the edit did not reach the sheet");
    }
    state.counters["sheets"] = static_cast<double>(count);
}
BENCHMARK(BM_EditCellManySheets)
    ->Arg(2'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
