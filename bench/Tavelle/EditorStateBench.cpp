#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorFlags.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include <string>

#include "bench/ExcelEngine/BenchmarkWorkbook.h"
#include "bench/support/AllocationCounter.h"

namespace {

using tavelle::EditorState;
using tavelle::GridPane;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using zedaridev::CellRange;
using zedaridev::CellRef;

/// A 1280 × 820 window: 5 × 4 tiles of 256 points at zoom 1.
constexpr std::int64_t windowTileColumns = 5;
constexpr std::int64_t windowTileRows = 4;

WorkbookFile openedBenchmarkWorkbook() {
    return WorkbookFile::read(excelengine::benchsupport::workbookPackage(), "cells.xlsx",
                              tavelle::WorkbookContentType::xlsx);
}

excellayout::SheetGeometry shownGeometry(const WorkbookFile &file) {
    return excellayout::SheetGeometry(file.document.workbook().sheets[0], 200, 30);
}

/// What the window does after every change: a new generation and the scenes of its 20 tiles.
std::size_t layOutWindowTiles(EditorState &state, const WorkbookFile &file,
                              const excellayout::SheetGeometry &geometry) {
    updateTileGeneration(state, geometry, std::nullopt, 1.0);
    std::size_t cells = 0;
    for (std::int64_t row = 0; row < windowTileRows; ++row)
        for (std::int64_t column = 0; column < windowTileColumns; ++column)
            cells += tileScene(state, column, row, GridPane::main, file.document, geometry,
                               std::nullopt, 1.0)
                         .cells.size();
    return cells;
}

// The window's live heap (document, undo and redo stacks, calculation session, tile scenes and
// the layout cache) after 100 edits of the million-cell workbook, against the same after
// opening it: 90 committed cell entries, five range formats and five column widths. The inflated
// worksheet lies in mapped pages, not on the heap, so the opened figure is the smaller one and
// the ratio errs against the history.
void BM_EditorUndoMemory1M(benchmark::State &state) {
    const benchsupport::AllocationCounting counting;
    double ratio = 0;
    double openedMB = 0;
    bool correct = true;
    for (auto _ : state) {
        const std::int64_t before = benchsupport::countedHeapBytes();
        auto file = std::make_unique<WorkbookFile>(openedBenchmarkWorkbook());
        auto editor = std::make_unique<EditorState>();
        editor->display().setIsEditMode(true);
        const WorkbookBinding binding = WorkbookBinding::to(*file);
        const auto geometry = shownGeometry(*file);
        layOutWindowTiles(*editor, *file, geometry);
        (void)viewportScene(*editor, file->document, geometry, zedaridev::Rect{0, 0, 1280, 820});
        const std::int64_t opened = benchsupport::countedHeapBytes() - before;

        for (int edit = 0; edit < 100; ++edit) {
            const int step = edit % 20;
            if (step == 7) {
                performEdit(*editor, binding, false, [&](excelengine::ExcelDocument &document) {
                    document.updateCellStyles(
                        0, CellRange(edit + 1, 1, edit + 50, 4),
                        [](zedaridev::CellStyle &style) { style.font.bold = !style.font.bold; });
                });
            } else if (step == 13) {
                setColumnWidths(*editor, binding, 0, 1 + edit % 10, 12 + edit % 7);
            } else {
                const CellRef cell(1 + (edit * 997) % 100'000, 1 + edit % 10);
                applyDraftInput(*editor, binding, 0, false,
                                CellRange(cell.row, cell.column, cell.row, cell.column), nullptr,
                                nullptr, std::to_string(edit), cell);
            }
            layOutWindowTiles(*editor, *file, geometry);
        }
        (void)viewportScene(*editor, file->document, geometry, zedaridev::Rect{0, 0, 1280, 820});
        const std::int64_t edited = benchsupport::countedHeapBytes() - before;
        correct = correct && editor->history().revision().get() == 100
                  && editor->history().undoStack().get().size() == 100
                  && !editor->history().error().get();
        ratio = static_cast<double>(edited) / static_cast<double>(opened);
        openedMB = static_cast<double>(opened) / 1e6;
        state.PauseTiming();
        editor.reset();
        file.reset();
        state.ResumeTiming();
    }
    if (!correct)
        state.SkipWithError("an edit was refused");
    state.counters["opened_MB"] = openedMB;
    state.counters["edited_per_opened"] = ratio;
}
BENCHMARK(BM_EditorUndoMemory1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// From a committed number to the scenes of a 1280 × 820 window: the edit with its fresh
// session, a new tile generation and the 20 tiles laid out again. The geometry is the
// window's and is built once.
void BM_EditToTiles1M(benchmark::State &state) {
    WorkbookFile file = openedBenchmarkWorkbook();
    EditorState editor;
    editor.display().setIsEditMode(true);
    const WorkbookBinding binding = WorkbookBinding::to(file);
    const auto geometry = shownGeometry(file);
    // The first edit of a document parses its worksheet part once; the window has paid that
    // by the time its user types the next number.
    applyDraftInput(editor, binding, 0, false, CellRange(3, 2, 3, 2), nullptr, nullptr, "0",
                    CellRef(3, 2));
    layOutWindowTiles(editor, file, geometry);
    std::int64_t number = 1;
    std::size_t cells = 0;
    for (auto _ : state) {
        ++number;
        applyDraftInput(editor, binding, 0, false, CellRange(3, 2, 3, 2), nullptr, nullptr,
                        std::to_string(number), CellRef(3, 2));
        cells = layOutWindowTiles(editor, file, geometry);
    }
    if (editor.history().revision().get() != number || cells == 0)
        state.SkipWithError("the edit or the tiles are missing");
    state.counters["scene_cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_EditToTiles1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// Count and Sum of a whole column of the million-cell workbook, as every selection change asks
// before the frame; the key is changed each time so that nothing comes from the cache.
void BM_SelectionSummaryColumn1M(benchmark::State &state) {
    const WorkbookFile file = openedBenchmarkWorkbook();
    EditorState editor;
    editor.sheetSelection().setAxisSelection(CellRange(1, 2, zedaridev::CellRef::rowLimit, 2));
    (void)calculationSession(editor, file.document.workbook());
    tavelle::SelectionSummary summary;
    for (auto _ : state) {
        editor.display().setDisplayRevision(editor.display().displayRevision().get() + 1);
        summary = selectionSummary(editor, file.document.workbook());
    }
    if (summary.count == 0)
        state.SkipWithError("no number in the column");
    state.counters["count"] = static_cast<double>(summary.count);
}
BENCHMARK(BM_SelectionSummaryColumn1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// The temporary filter as the window runs it after every revision: column D (dates under
// yyyy-mm-dd) of all 100,000 rows of the million-cell workbook, keeping 15 of its 1,500 dates.
// The calculation session is the window's, made before; each run examines every row's date once
// and builds the shown sheet again.
void BM_TemporaryFilter100k(benchmark::State &state) {
    const WorkbookFile file = openedBenchmarkWorkbook();
    const zedaridev::Workbook &workbook = file.document.workbook();
    EditorState editor;
    tavelle::TemporaryFilter filter;
    filter.range = CellRange(1, 1, 100'000, 10);
    auto &kept = filter.columns[4];
    for (int day = 1; day <= 15; ++day)
        kept.insert("2020-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day));
    const std::string sheetName = workbook.sheets[0].name;
    editor.display().setTemporaryFilters({{sheetName, std::move(filter)}});
    (void)calculationSession(editor, workbook);
    for (auto _ : state)
        applyTemporaryFilter(editor, workbook);
    // Row r holds the date 2020-01-01 plus r mod 1500 days.
    std::size_t expected = 0;
    for (std::int64_t row = 2; row <= 100'000; ++row)
        expected += row % 1500 < 15 ? 1 : 0;
    const auto &applied = editor.display().temporaryFilters().get().at(sheetName);
    const std::size_t shown = 99'999 - applied.hiddenRows.size();
    if (shown != expected || !applied.displaySheet || applied.displaySheet->rowDimension(3).hidden
        || !applied.displaySheet->rowDimension(16).hidden)
        state.SkipWithError("the filter kept the wrong rows");
    state.counters["shown_rows"] = static_cast<double>(shown);
}
BENCHMARK(BM_TemporaryFilter100k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
