// Measures a sheet as the editor's undo history uses it: copying a sheet of 1M cells and setting
// one cell through the sheet's forwarder, 100 times, keeping every copy (target < 100 us per
// edit, like the table's own copy-and-edit).
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include "bench/ZedarIdev/CopyEditHistory.h"

using namespace zedaridev;

namespace {

constexpr std::int64_t columnsPerRow = 20;

Sheet buildSheet(std::int64_t cellCount) {
    Sheet sheet("Data");
    sheet.modifyPrimaryTable([&](Table &table) {
        for (std::int64_t row = 1; row <= cellCount / columnsPerRow; ++row)
            for (std::int64_t column = 1; column <= columnsPerRow; ++column)
                table.insertCell(Cell::withValue(CellValue::integer(row * 100 + column)), row,
                                 column);
    });
    // Features and settings lists, so a copy has more than the grid to share.
    for (int i = 1; i <= 50; ++i)
        sheet.addSparkline(SparklineGroup::Kind::line(), "Data!A1:T1", CellRef(i, 21));
    sheet.printArea.assign({CellRange(1, 1, 50'000, 20)});
    return sheet;
}

void BM_SheetCopyEdit(benchmark::State &state) {
    const Sheet base = buildSheet(1'000'000);
    std::size_t retained = 0;
    if (!benchsupport::timeCopyEdits(state, base, 1'000'000 / columnsPerRow, columnsPerRow,
                                     retained))
        state.SkipWithError("an edit leaked into another version");
    state.counters["bytesRetainedPerEdit"] = static_cast<double>(retained);
}
BENCHMARK(BM_SheetCopyEdit)->Unit(benchmark::kMicrosecond);

} // namespace
