// Measures entering text into cells of the benchmark workbook (BenchmarkWorkbook.h: one sheet of
// 1,000,000 cells, 35 MB of XML). Targets: one number into a copy of the document left by an
// earlier edit (model, worksheet tree, stored part and calcPr) in at most 100 µs; saving the
// edited document (write and read-back) in at most 0.4 s, into at most 1.25 times the source's
// bytes; pasting a block of 1,000 rows by 100 columns of numbers and texts in at most 0.3 s; 100
// edits kept as 100 documents, as the undo history keeps them, adding at most the heap of one
// document. Entering one number into a freshly opened workbook of 1,000,000 or 10,000,000 cells
// and saving it costs the same time per million cells within 15%, and its peak resident memory
// stays within four times the package plus the model: a large workbook must not save slower per
// cell, nor need memory for copies.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "BenchmarkWorkbook.h"
#include "bench/support/AllocationCounter.h"
#include "bench/support/PeakResident.h"
#include "bench/support/WorksheetCellsPackage.h"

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
    const std::string sheet(excelengine::detail::DocumentInternals::package(edited)
                                ->read(excelengine::benchsupport::worksheetPartName)
                                .view());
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
    state.counters["saved_per_source"] =
        static_cast<double>(saved.size())
        / static_cast<double>(excelengine::benchsupport::workbookPackage().size());
}
BENCHMARK(BM_SaveAfterEdit1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// The benchmark workbook's layout with `rows` rows. The sheet's text is moved, not copied, into
// the parts, which at 1,000,000 rows hold 350 MB.
zedaridev::ByteBuffer scaledPackage(std::uint32_t rows) {
    ::benchsupport::detail::WorksheetCellsParts parts =
        ::benchsupport::detail::makeWorksheetCellsParts(rows);
    std::string sheet = std::exchange(parts.sheet, std::string());
    auto list = ::benchsupport::detail::makeWorksheetCellsPackageParts(parts, 1);
    list.back().second = std::move(sheet);
    return ::benchsupport::packageOf(list);
}

// Makes the peak resident set (VmHWM) start again from the current one.
void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Each iteration opens the package (untimed), enters one number in the middle of the sheet and
// saves (write and read-back). The peak resident set is the process's during the timed part,
// and what it added to the resident set of the opened document; the model is the heap the
// opened document holds.
void editAndSave(benchmark::State &state, std::uint32_t rows) {
    const zedaridev::ByteBuffer source = scaledPackage(rows);
    const auto row = static_cast<std::int64_t>(rows / 2);
    std::int64_t modelBytes = 0;
    long long peakKiB = 0;
    long long addedKiB = 0;
    zedaridev::ByteBuffer saved;
    for (auto _ : state) {
        state.PauseTiming();
        saved = {};
        std::optional<ExcelDocument> document;
        {
            const benchsupport::AllocationCounting counting;
            const std::int64_t before = benchsupport::countedHeapBytes();
            document.emplace(ExcelDocument::initFromPackage(source));
            modelBytes = benchsupport::countedHeapBytes() - before;
        }
        resetPeakResident();
        const long long residentKiB = ::benchsupport::statusKiB("VmRSS");
        state.ResumeTiming();
        document->editCell(0, CellRef(row, 3), "424242");
        saved = document->save();
        state.PauseTiming();
        peakKiB = std::max(peakKiB, ::benchsupport::peakResidentKiB());
        addedKiB = std::max(addedKiB, ::benchsupport::peakResidentKiB() - residentKiB);
        document.reset();
        state.ResumeTiming();
    }
    const ExcelDocument reopened = ExcelDocument::initFromPackage(saved);
    if (reopened.workbook().sheets[0].value(row, 3) != CellValue::integer(424242))
        state.SkipWithError("the saved package lacks the edit");
    // Inverted rate: seconds per iteration over millions of cells, in milliseconds.
    const double cells = 10.0 * rows;
    state.counters["ms_per_Mcells"] = benchmark::Counter(
        cells / 1e9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["source_MB"] = static_cast<double>(source.size()) / 1e6;
    state.counters["saved_MB"] = static_cast<double>(saved.size()) / 1e6;
    state.counters["model_MB"] = static_cast<double>(modelBytes) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peakKiB) * 1024 / 1e6;
    state.counters["added_MB"] = static_cast<double>(addedKiB) * 1024 / 1e6;
    state.counters["limit_MB"] =
        (4 * static_cast<double>(source.size()) + static_cast<double>(modelBytes)) / 1e6;
}

void BM_EditSave1M(benchmark::State &state) {
    editAndSave(state, 100'000);
}
BENCHMARK(BM_EditSave1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Needs about 2 GB; run it alone (--benchmark_filter=BM_EditSave10M), as the peak is the
// process's.
void BM_EditSave10M(benchmark::State &state) {
    editAndSave(state, 1'000'000);
}
BENCHMARK(BM_EditSave10M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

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
