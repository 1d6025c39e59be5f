// Measures entering text into cells of the benchmark workbook (BenchmarkWorkbook.h: one sheet of
// 1,000,000 cells, 35 MB of XML). Targets: one number into a copy of the document left by an
// earlier edit (model, worksheet tree, stored part and calcPr) in at most 100 µs; saving the
// edited document (write and read-back) in at most 0.4 s; pasting a block of 1,000 rows by 100
// columns of numbers and texts in at most 0.3 s; 100 edits kept as 100 documents, as the undo
// history keeps them, adding at most the heap of one document.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "BenchmarkWorkbook.h"
#include "bench/support/AllocationCounter.h"

namespace {

using excelengine::ExcelDocument;
using zedaridev::CellRef;
using zedaridev::CellValue;

// The benchmark workbook after one edit, so the gate, the part lookups and the worksheet tree
// are warm as they are for every edit after the first.
const ExcelDocument &editedOnce() {
    static const ExcelDocument document = [] {
        ExcelDocument opened =
            ExcelDocument::initFromPackage(excelengine::benchsupport::workbookPackage());
        opened.editCell(0, CellRef(1, 1), "1");
        return opened;
    }();
    return document;
}

// Each edit works on the document the previous one gave, as typing does, so the worksheet tree
// comes from the parsed-part cache; the undo history would keep every document.
void BM_EditCell1M(benchmark::State &state) {
    ExcelDocument edited = editedOnce();
    std::int64_t value = 0;
    for (auto _ : state) {
        ExcelDocument next = edited;
        next.editCell(0, CellRef(50'000, 3), std::to_string(++value));
        edited = std::move(next);
        benchmark::DoNotOptimize(edited.workbook());
    }
    const std::string sheet(
        edited.package()->read(excelengine::benchsupport::worksheetPartName).view());
    if (edited.workbook().sheets[0].value(50'000, 3) != CellValue::integer(value)
        || sheet.find("<c r=\"C50000\"") == std::string::npos
        || sheet.find("<v>" + std::to_string(value) + "</v>") == std::string::npos)
        state.SkipWithError("the edit is missing from the model or the worksheet");
}
BENCHMARK(BM_EditCell1M)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SaveAfterEdit1M(benchmark::State &state) {
    ExcelDocument edited = editedOnce();
    edited.editCell(0, CellRef(50'000, 3), "424242");
    zedaridev::ByteBuffer saved;
    for (auto _ : state) {
        saved = edited.save();
        benchmark::DoNotOptimize(saved.data());
    }
    const ExcelDocument reopened = ExcelDocument::initFromPackage(saved);
    if (reopened.workbook().sheets[0].value(50'000, 3) != CellValue::integer(424242))
        state.SkipWithError("the saved package lacks the edit");
}
BENCHMARK(BM_SaveAfterEdit1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PasteBlock(benchmark::State &state) {
    std::vector<ExcelDocument::CellEntry> block;
    for (std::int64_t row = 1; row <= 1'000; ++row)
        for (std::int64_t column = 1; column <= 100; ++column)
            block.emplace_back(CellRef(row, column), column % 2 == 0
                                                         ? std::to_string(row * column)
                                                         : "text " + std::to_string(row));
    ExcelDocument edited = editedOnce();
    for (auto _ : state) {
        ExcelDocument next = edited;
        next.editCells(0, block);
        edited = std::move(next);
        benchmark::DoNotOptimize(edited.workbook());
    }
    const zedaridev::Sheet &sheet = edited.workbook().sheets[0];
    if (sheet.value(1'000, 100) != CellValue::integer(100'000)
        || sheet.value(999, 99) != CellValue::text("text 999"))
        state.SkipWithError("the block is missing from the model");
}
BENCHMARK(BM_PasteBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration makes 100 consecutive edits of random cells and keeps every document they
// give, as the editor's undo history does; only the edits are timed. The heap the history
// keeps is compared with that of the document it started from, opened and edited once (its
// model, its kept package and the parsed worksheet tree), both counted by the allocator. The
// inflated worksheet bytes lie in mapped pages, not on the heap, so the document's figure is
// smaller than its whole footprint and the comparison errs against the history.
void BM_UndoHistory1M(benchmark::State &state) {
    const benchsupport::AllocationCounting counting;
    std::int64_t documentBytes = 0;
    const auto opened = [&] {
        const std::int64_t before = benchsupport::countedHeapBytes();
        ExcelDocument document =
            ExcelDocument::initFromPackage(excelengine::benchsupport::workbookPackage());
        document.editCell(0, CellRef(1, 1), "1");
        documentBytes = benchsupport::countedHeapBytes() - before;
        return document;
    }();
    std::mt19937_64 random(29);
    std::int64_t historyBytes = 0;
    bool correct = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<ExcelDocument> history;
        history.reserve(101);
        history.push_back(opened);
        std::vector<CellRef> cells;
        for (int i = 0; i < 100; ++i)
            cells.emplace_back(1 + static_cast<std::int64_t>(random() % 100'000),
                               1 + static_cast<std::int64_t>(random() % 10));
        const std::int64_t before = benchsupport::countedHeapBytes();
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) {
            ExcelDocument next = history.back();
            next.editCell(0, cells[i], std::to_string(-i - 1));
            history.push_back(std::move(next));
        }
        state.PauseTiming();
        historyBytes = benchsupport::countedHeapBytes() - before;
        // Every document holds its own edit, and the next edit does not reach it.
        for (int i = 0; i < 100; ++i) {
            const zedaridev::Sheet &sheet = history[i + 1].workbook().sheets[0];
            correct =
                correct && sheet.value(cells[i].row, cells[i].column) == CellValue::integer(-i - 1);
            const CellRef next = cells[i + 1 < 100 ? i + 1 : 0];
            if (next != cells[i])
                correct = correct
                          && sheet.value(next.row, next.column)
                                 == history[i].workbook().sheets[0].value(next.row, next.column);
        }
        benchmark::DoNotOptimize(history);
        history.clear();
        state.ResumeTiming();
    }
    if (!correct)
        state.SkipWithError("an edit is missing from its document or shows in an earlier one");
    state.counters["document_MB"] = static_cast<double>(documentBytes) / 1e6;
    state.counters["history_MB"] = static_cast<double>(historyBytes) / 1e6;
    state.counters["history_per_document"] =
        static_cast<double>(historyBytes) / static_cast<double>(documentBytes);
}
BENCHMARK(BM_UndoHistory1M)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
