// Measures the table's cell storage as the reader, the editor's undo history and the viewport
// use it: building 1M numeric cells row by row (target < 0.3 s and <= 48 bytes per cell), 100
// copy-then-edit steps keeping every copy (< 100 us and < 64 KB retained per edit), and reading a
// 100 x 30 window (< 200 us), inserting 10 rows at row 2 (< 300 ms), and writing 1M cells in
// reverse order (within 2x the bytes per cell of appends).
#include "ZedarIdev/cells/Table.h"

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <vector>

#include "bench/ZedarIdev/CopyEditHistory.h"

using namespace zedaridev;

namespace {

constexpr std::int64_t tableColumnsPerRow = 20;

Table buildTable(std::int64_t cellCount) {
    Table table;
    const std::int64_t rows = cellCount / tableColumnsPerRow;
    for (std::int64_t row = 1; row <= rows; ++row)
        for (std::int64_t column = 1; column <= tableColumnsPerRow; ++column)
            table.insertCell(Cell::withValue(CellValue::integer(row * 100 + column)), row, column);
    return table;
}

void BM_TableBuild(benchmark::State &state) {
    const std::int64_t cells = state.range(0);
    std::size_t memory = 0;
    std::size_t stored = 0;
    for (auto _ : state) {
        const std::size_t before = benchsupport::heapInUse();
        Table table = buildTable(cells);
        memory = benchsupport::heapInUse() - before;
        stored = table.storedCellCount();
        benchmark::DoNotOptimize(table);
    }
    if (stored != static_cast<std::size_t>(cells))
        state.SkipWithError("the table does not hold every cell");
    state.counters["bytesPerCell"] = static_cast<double>(memory) / static_cast<double>(cells);
    state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_TableBuild)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_TableEditCopy(benchmark::State &state) {
    const Table base = buildTable(1'000'000);
    std::size_t retained = 0;
    if (!benchsupport::timeCopyEdits(state, base, 1'000'000 / tableColumnsPerRow,
                                     tableColumnsPerRow, retained))
        state.SkipWithError("an edit leaked into another version");
    state.counters["bytesRetainedPerEdit"] = static_cast<double>(retained);
}
BENCHMARK(BM_TableEditCopy)->Unit(benchmark::kMicrosecond);

void BM_TableViewport(benchmark::State &state) {
    const Table table = buildTable(1'000'000);
    // Rows 20,001 to 20,100, columns 1 to 30 (the last 10 hold nothing).
    const CellRange window(20'001, 1, 20'100, 30);
    std::int64_t expected = 0;
    for (std::int64_t row = 20'001; row <= 20'100; ++row)
        for (std::int64_t column = 1; column <= tableColumnsPerRow; ++column)
            expected += row * 100 + column;
    std::int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        table.forEachStoredCell(window, [&](std::int64_t, std::int64_t, const Cell &cell) {
            sum += *cell.value()->integerValue();
        });
        benchmark::DoNotOptimize(sum);
    }
    if (sum != expected)
        state.SkipWithError("the window read the wrong cells");
    state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_TableViewport)->Unit(benchmark::kMicrosecond);

// Times `edit` on a fresh copy of `base` in every iteration (the copy is not timed); true when
// `check` accepts every result.
template <typename Edit, typename Check>
bool timeEditsOfCopies(benchmark::State &state, const Table &base, Edit edit, Check check) {
    bool correct = true;
    for (auto _ : state) {
        state.PauseTiming();
        Table table = base;
        state.ResumeTiming();
        edit(table);
        state.PauseTiming();
        correct = correct && check(table);
        benchmark::DoNotOptimize(table);
        state.ResumeTiming();
    }
    return correct;
}

void BM_TableInsertRows(benchmark::State &state) {
    const Table base = buildTable(state.range(0));
    const bool correct = timeEditsOfCopies(
        state, base, [](Table &table) { table.insertRows(2, 10, "Sheet1"); },
        [&](const Table &table) {
            return table.storedCellCount() == base.storedCellCount()
                   && table.value(1, 1) == base.value(1, 1) && !table.storedCell(2, 1)
                   && table.value(12, 1) == base.value(2, 1)
                   && table.nextAppendRow() == state.range(0) / tableColumnsPerRow + 11;
        });
    if (!correct)
        state.SkipWithError("the rows did not move as expected");
}
BENCHMARK(BM_TableInsertRows)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Writing 1M cells in reverse order (last row first, right to left) through the editing path:
// storage must stay within 2x the bytes per cell of the same cells appended in order.
void BM_TableFillReverse(benchmark::State &state) {
    const std::int64_t cells = state.range(0);
    const std::int64_t rows = cells / tableColumnsPerRow;
    const Table appended = buildTable(cells);
    const double appendedPerCell = static_cast<double>(appended.cellStorageMemory())
                                   / static_cast<double>(appended.storedCellCount());
    double reversePerCell = 0;
    bool correct = true;
    for (auto _ : state) {
        Table table;
        for (std::int64_t row = rows; row >= 1; --row)
            for (std::int64_t column = tableColumnsPerRow; column >= 1; --column)
                table.setValue(CellValue::integer(row * 100 + column), row, column);
        state.PauseTiming();
        reversePerCell = static_cast<double>(table.cellStorageMemory())
                         / static_cast<double>(table.storedCellCount());
        table.setNextAppendRow(appended.nextAppendRow()); // the readers' path leaves it at 1
        correct = correct && table == appended;
        benchmark::DoNotOptimize(table);
        state.ResumeTiming();
    }
    if (!correct)
        state.SkipWithError("the reversed fill does not hold the appended cells");
    else if (reversePerCell > 2 * appendedPerCell)
        state.SkipWithError("reverse order takes more than twice the bytes per cell of appends");
    state.counters["bytesPerCell"] = reversePerCell;
    state.counters["appendedBytesPerCell"] = appendedPerCell;
    state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_TableFillReverse)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Deleting row 1 under 5,000 dynamic arrays that each spill down 40 rows of their own column
// (200,000 cells): every spill dissolves, and the cost must grow with the cells, not with
// cells x spills.
void BM_TableDissolveSpills(benchmark::State &state) {
    constexpr std::int64_t spills = 5'000;
    constexpr std::int64_t spillRows = 40;
    Table base;
    std::map<CellRef, CellRange> formulas;
    std::set<CellRef> origins;
    for (std::int64_t row = 1; row <= spillRows; ++row)
        for (std::int64_t column = 1; column <= spills; ++column)
            base.insertCell(Cell::withValue(CellValue::integer(row)), row, column);
    for (std::int64_t column = 1; column <= spills; ++column) {
        formulas.emplace(CellRef(1, column), CellRange(1, column, spillRows, column));
        origins.insert(CellRef(1, column));
    }
    base.setArrayFormulas(std::move(formulas));
    base.setDynamicArrayOrigins(std::move(origins));
    const bool correct = timeEditsOfCopies(
        state, base, [](Table &table) { table.deleteRows(1, 1, "Sheet1"); },
        [](const Table &table) {
            return table.storedCellCount() == 0 && table.arrayFormulas().empty();
        });
    if (!correct)
        state.SkipWithError("the spills did not dissolve");
    state.SetItemsProcessed(state.iterations() * spills * spillRows);
}
BENCHMARK(BM_TableDissolveSpills)->Unit(benchmark::kMillisecond);

} // namespace
