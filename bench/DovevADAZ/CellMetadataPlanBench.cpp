// Planning the cell metadata of a save: the 1,000,000-cell benchmark workbook with 1,000
// dynamic-array origins (=SEQUENCE(3) every hundredth row of column K). Target: at most 40 ms,
// a tenth of the whole save of that workbook.
#include "DovevADAZ/reader/DynamicArrayMetadata.h"
#include "ZedarIdev/cells/Cell.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/support/WorksheetCellsModel.h"

namespace {

zedaridev::Workbook workbookWithOrigins() {
    zedaridev::Workbook workbook = benchsupport::worksheetCellsModel(100'000);
    workbook.sheets.modify(0, [](zedaridev::Sheet &sheet) {
        zedaridev::Table &table = sheet.primaryTableForWriting();
        std::map<zedaridev::CellRef, zedaridev::CellRange> arrays;
        std::set<zedaridev::CellRef> origins;
        // Rows 1, 101, 201 up to 99,901, so 1,000 origins; the check after the benchmark loop
        // relies on that number.
        for (std::int64_t row = 1; row <= 100'000; row += 100) {
            table.setValue(zedaridev::CellValue::formula("SEQUENCE(3)",
                                                         zedaridev::SheetFormat::xlsx,
                                                         zedaridev::CellValue::integer(1)),
                           row, 11);
            // SEQUENCE(3) fills three rows downwards, so the origin in K101 gets the range
            // K101:K103. The range and the origin must name the same cell, here the one whose
            // formula was just set.
            arrays[zedaridev::CellRef(row, 11)] = zedaridev::CellRange(row, 11, row + 2, 11);
            origins.insert(zedaridev::CellRef(row, 11));
        }
        table.setArrayFormulas(std::move(arrays));
        table.setDynamicArrayOrigins(std::move(origins));
    });
    return workbook;
}

// The workbook is built once before the loop, so only the planning is timed. The map of kept parts
// stays empty, so the plan starts with no parts carried over.
void BM_PlanCellMetadata1M(benchmark::State &state) {
    const zedaridev::Workbook workbook = workbookWithOrigins();
    const std::map<std::string, zedaridev::OpaquePart> kept;
    std::size_t marked = 0;
    for (auto _ : state) {
        const dovevadaz::DynamicArrayMetadata::Plan plan =
            dovevadaz::DynamicArrayMetadata::planCellMetadata(workbook, false, kept);
        // An empty plan counts as zero marks, so it ends in the error below instead of indexing
        // past the end. The origins are all on the first sheet, hence index 0.
        marked = plan.sheets.empty() ? 0 : plan.sheets[0].size();
        benchmark::DoNotOptimize(marked);
    }
    if (marked != 1'000)
        state.SkipWithError("the plan did not mark every origin");
}

} // namespace

BENCHMARK(BM_PlanCellMetadata1M)->Unit(benchmark::kMillisecond);
