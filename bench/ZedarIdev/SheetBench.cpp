// Measures a sheet as the editor's undo history uses it: copying a sheet of 1M cells and setting
// one cell through the sheet's forwarder, 100 times, keeping every copy (target < 100 us per
// edit, like the table's own copy-and-edit).
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include <random>
#include <utility>
#include <vector>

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
    const std::int64_t rows = 1'000'000 / columnsPerRow;
    std::mt19937_64 random(29);
    bool correct = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Sheet> history;
        history.reserve(101);
        history.push_back(base);
        std::vector<std::pair<std::int64_t, std::int64_t>> edits;
        for (int i = 0; i < 100; ++i)
            edits.emplace_back(1 + static_cast<std::int64_t>(random() % rows),
                               1 + static_cast<std::int64_t>(random() % columnsPerRow));
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) {
            Sheet next = history.back();
            next.setValue(CellValue::integer(-i), edits[i].first, edits[i].second);
            history.push_back(std::move(next));
        }
        state.PauseTiming();
        // Every version keeps its own value; the base never changes.
        for (int i = 0; i < 100; ++i) {
            const auto [row, column] = edits[i];
            correct = correct && history[i + 1].value(row, column) == CellValue::integer(-i)
                      && base.value(row, column) == CellValue::integer(row * 100 + column);
        }
        benchmark::DoNotOptimize(history);
        history.clear();
        state.ResumeTiming();
    }
    if (!correct)
        state.SkipWithError("an edit leaked into another version");
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_SheetCopyEdit)->Unit(benchmark::kMicrosecond);

} // namespace
