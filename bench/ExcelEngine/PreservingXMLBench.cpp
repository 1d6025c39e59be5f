// Measures the verbatim XML tree on the 35 MB worksheet of the benchmark workbook
// (BenchmarkWorkbook.h: 100,000 rows of 10 cells). Targets: parsing in at most 70 ms with the
// tree's own memory (the source bytes aside) at most 3 times the part; writing at 1 GB/s or more;
// copying the tree, replacing one cell in row 50,000 and asking the length in at most 5 µs.
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/xml/PreservingXML.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "BenchmarkWorkbook.h"
#include <malloc.h>

namespace {

using excelengine::PreservingXML;
using excelengine::worksheetKeying;
using excelengine::XMLPiece;
using zedaridev::ByteBuffer;

// Bytes the allocator has handed out and not taken back, to weigh what a parse keeps.
std::int64_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

const ByteBuffer &sheetBytes() {
    static const ByteBuffer bytes =
        ByteBuffer::copyOf(std::string_view(excelengine::benchsupport::worksheetText()));
    return bytes;
}

void BM_ParseWorksheetTree(benchmark::State &state) {
    const ByteBuffer &bytes = sheetBytes();
    for (auto _ : state) {
        PreservingXML tree(bytes, worksheetKeying());
        benchmark::DoNotOptimize(tree);
    }
    const std::int64_t before = heapInUse();
    const PreservingXML tree(bytes, worksheetKeying());
    const std::int64_t treeBytes = heapInUse() - before;
    if (tree.data() != bytes || tree.root.firstElement("sheetData")->childCount() != 100'000)
        state.SkipWithError("the parsed tree does not give the sheet back");
    state.counters["partMB"] = double(bytes.size()) / 1e6;
    state.counters["treeMB"] = double(treeBytes) / 1e6;
    state.counters["treePerPart"] = double(treeBytes) / double(bytes.size());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseWorksheetTree)->Unit(benchmark::kMillisecond);

// Replaces cell `column` of row `row` with a boolean cell.
void replaceCell(PreservingXML &tree, std::uint32_t row, std::uint32_t column,
                 const std::string &reference) {
    tree.root.editFirst("sheetData", [&](XMLPiece &data) {
        data.editChild(*data.indexOfKeyedChild(row), [&](XMLPiece &rowPiece) {
            rowPiece.setChild(*rowPiece.indexOfKeyedChild(column),
                              XMLPiece("c", {{"r", reference}, {"t", "b"}}, {XMLPiece::raw("1")}));
        });
    });
}

void BM_WriteWorksheetTree(benchmark::State &state) {
    PreservingXML tree(sheetBytes(), worksheetKeying());
    replaceCell(tree, 25'000, 3, "C25000");
    ByteBuffer written;
    for (auto _ : state) {
        written = tree.data();
        benchmark::DoNotOptimize(written.data());
    }
    if (written.size() != tree.length() || PreservingXML(written).data() != written
        || written.view().find("<c r=\"C25000\" t=\"b\">1</c>") == std::string_view::npos)
        state.SkipWithError("the written tree is wrong");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(written.size()));
}
BENCHMARK(BM_WriteWorksheetTree)->Unit(benchmark::kMillisecond);

void BM_TreeEditOneRow(benchmark::State &state) {
    const PreservingXML tree(sheetBytes(), worksheetKeying());
    std::uint64_t lengths = 0;
    for (auto _ : state) {
        PreservingXML copy = tree;
        replaceCell(copy, 50'000, 10, "J50000");
        lengths += copy.length();
        benchmark::DoNotOptimize(copy);
    }
    PreservingXML check = tree;
    replaceCell(check, 50'000, 10, "J50000");
    const ByteBuffer written = check.data();
    if (lengths == 0 || written.size() != check.length()
        || written.view().find("<c r=\"J50000\" t=\"b\">1</c>") == std::string_view::npos
        || tree.data() != sheetBytes())
        state.SkipWithError("the edit did not land in the copy alone");
}
BENCHMARK(BM_TreeEditOneRow);

} // namespace
