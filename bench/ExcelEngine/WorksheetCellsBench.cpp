// Measures writing cells into the 35 MB worksheet tree of the benchmark workbook
// (BenchmarkWorkbook.h: 100,000 rows of 10 cells) through the row and cell searches of the
// worksheet edits. Targets: one cell in row 50,000 of a copy in at most 10 µs; one cell in
// each of 10,000 rows in at most 10 ms; every one of the 1,000,000 cells, one call each, in at
// most 1 s.
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/xml/PreservingXML.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "BenchmarkWorkbook.h"

namespace {

using excelengine::PreservingXML;
using excelengine::RowGrouping;
using excelengine::XMLPiece;
using zedaridev::ByteBuffer;
using zedaridev::CellRef;

const PreservingXML &sheetTree() {
    static const PreservingXML tree(
        ByteBuffer::copyOf(std::string_view(excelengine::benchsupport::worksheetText())),
        excelengine::worksheetKeying());
    return tree;
}

void styleCell(XMLPiece &cell, std::int64_t, std::int64_t) {
    cell.setAttribute("s", "1");
}

// Writes the grouping into a copy of the sheet; gives the copy.
PreservingXML writtenCopy(const RowGrouping &grouping) {
    PreservingXML copy = sheetTree();
    copy.root.editFirst("sheetData", [&](XMLPiece &data) {
        excelengine::writeEditedCellsIntoRows(data, styleCell, grouping);
    });
    return copy;
}

// The first write into a copy reads the shared tree's rows, which later copies reuse: done
// before the timed loop, so that no repetition's figure holds it.
void warmSheetTree() {
    benchmark::DoNotOptimize(writtenCopy({{1, {CellRef(1, 1)}}}));
}

// True when the written sheet holds `cell` as the styled element, in place.
bool holdsStyledCell(const PreservingXML &tree, const std::string &cell) {
    const std::string written(tree.data().view());
    const std::size_t at = written.find("<c r=\"" + cell + "\"");
    return at != std::string::npos && written.find(" s=\"1\"", at) < written.find('>', at)
           && written.size() == tree.length();
}

void BM_WriteOneCellIntoRows(benchmark::State &state) {
    const RowGrouping grouping = {{50'000, {CellRef(50'000, 3)}}};
    warmSheetTree();
    std::uint64_t lengths = 0;
    for (auto _ : state) {
        PreservingXML copy = writtenCopy(grouping);
        lengths += copy.length();
        benchmark::DoNotOptimize(copy);
    }
    if (lengths == 0 || !holdsStyledCell(writtenCopy(grouping), "C50000")
        || sheetTree().length() != excelengine::benchsupport::worksheetText().size())
        state.SkipWithError("the cell was not written into its row");
}
BENCHMARK(BM_WriteOneCellIntoRows);

void BM_WriteCellsIntoRows(benchmark::State &state) {
    RowGrouping grouping;
    for (std::int64_t row = 5; row <= 100'000; row += 10)
        grouping[row] = {CellRef(row, 3)};
    warmSheetTree();
    std::uint64_t lengths = 0;
    for (auto _ : state) {
        PreservingXML copy = writtenCopy(grouping);
        lengths += copy.length();
        benchmark::DoNotOptimize(copy);
    }
    const PreservingXML check = writtenCopy(grouping);
    if (grouping.size() != 10'000 || lengths == 0 || !holdsStyledCell(check, "C5")
        || !holdsStyledCell(check, "C99995")
        || check.length() != sheetTree().length() + 10'000 * std::string(" s=\"1\"").size())
        state.SkipWithError("the cells were not written into their rows");
}
BENCHMARK(BM_WriteCellsIntoRows)->Unit(benchmark::kMillisecond);

void BM_EditOneCellElementSheet(benchmark::State &state) {
    const auto edit = [](XMLPiece &cell) { cell.setAttribute("s", "1"); };
    PreservingXML last = sheetTree();
    for (auto _ : state) {
        PreservingXML copy = sheetTree();
        for (std::int64_t row = 1; row <= 100'000; ++row)
            for (std::int64_t column = 1; column <= 10; ++column)
                excelengine::editOneCellElement(copy.root, row, column, edit);
        last = copy;
        benchmark::DoNotOptimize(last);
    }
    // Every cell had an "s" already or gained one; no element was added.
    const std::string written(last.data().view());
    std::size_t cells = 0;
    for (std::size_t at = written.find("<c r="); at != std::string::npos;
         at = written.find("<c r=", at + 1))
        ++cells;
    if (cells != 1'000'000 || !holdsStyledCell(last, "J100000") || !holdsStyledCell(last, "A1"))
        state.SkipWithError("the cells were not edited in place");
}
BENCHMARK(BM_EditOneCellElementSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
