// Measures the XLSX streaming writer on the cells benchmark layout (100,000 rows of ten
// columns, 1,000,000 cells: integers, decimals, three columns of repeated texts, dates,
// negative integers and one column of formulas or halves), appended row by row through
// `StreamingWriter::appendValues` into a file (target: at most 0.6 s on 8 cores). The rows are
// made inside the loop, as a caller streaming them would.
#include "DovevADAZ/XLSXCodec.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/support/ProcessCPU.h"
#include "bench/support/WorksheetCellsRows.h"
#include <unistd.h>

namespace {

constexpr std::int64_t streamedRowCount = 100'000;

void BM_StreamingWrite1M(benchmark::State &state) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "corvane-stream-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::filesystem::path directory = pattern;
    const std::filesystem::path file = directory / "stream.xlsx";
    const zedaridev::CodecSet codecs{dovevadaz::xlsxCodec()};
    benchsupport::WorksheetCellsRow row;
    const double cpuBefore = benchsupport::processCPUSeconds();
    for (auto _ : state) {
        zedaridev::StreamingWriter writer = codecs.streamingWriter(
            file, zedaridev::SheetFormat::xlsx, "Data", zedaridev::DateEpoch(), {});
        for (std::int64_t r = 1; r <= streamedRowCount; ++r) {
            benchsupport::worksheetCellsRow(r, row);
            writer.appendValues(row);
        }
        benchmark::DoNotOptimize(writer.close());
    }
    state.counters["cpuSecondsAllThreads"] =
        (benchsupport::processCPUSeconds() - cpuBefore) / static_cast<double>(state.iterations());
    // The last package must hold the whole sheet: its last row and formula.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    state.counters["fileMB"] = static_cast<double>(bytes.size()) / 1e6;
    const zedaridev::ZipArchive archive(zedaridev::ByteBuffer::copyOf(bytes));
    const zedaridev::ByteBuffer sheet = archive.read("xl/worksheets/sheet1.xml");
    const std::string_view xml(reinterpret_cast<const char *>(sheet.data()), sheet.size());
    if (xml.find("<c r=\"J100000\"><f>A100000+E100000</f><v>100900</v></c></row></sheetData>")
        == std::string_view::npos)
        state.SkipWithError("the written sheet does not end with row 100000");
    state.counters["sheetMB"] = static_cast<double>(sheet.size()) / 1e6;
    std::filesystem::remove_all(directory);
}
BENCHMARK(BM_StreamingWrite1M)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
