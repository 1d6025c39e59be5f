// Measures the CSV streaming reader and both CSV writers.
//
// BM_CSVStreamRead100MB walks the reader benchmark's text (1,000,000 rows of ten columns, about
// 102 MB, see bench/support/CSVReadWorkload.h) from a file with type inference on and neither
// encoding nor dialect given (target: at most 0.8 s, and at most 16 MB of resident memory above
// what the process held before the walk: the counter peakAboveStartMB).
//
// BM_CSVWrite1M writes the cells benchmark workbook (100,000 rows of ten columns, 1,000,000
// cells, see bench/support/WorksheetCellsRows.h) with `CSVCodec::write` (target: at most
// 0.25 s); BM_CSVStreamWrite1M streams the same rows into a file through the CSV streaming
// writer, the rows made inside the loop as a caller would (target: at most 0.3 s with memory
// that does not grow with the rows: peakAboveStartMB stays small).
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZevuzOZA/CSVCodec.h"
#include "ZevuzOZA/CSVStreamingReader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/support/CSVReadWorkload.h"
#include "bench/support/PeakResident.h"
#include "bench/support/WorksheetCellsModel.h"
#include "bench/support/WorksheetCellsRows.h"
#include <unistd.h>

namespace {

using zedaridev::CellValue;

constexpr std::int64_t readRows = 1'000'000;
constexpr std::int64_t writeRows = 100'000;

// A fresh temporary directory, removed when the benchmark ends.
struct TemporaryDirectory {
    std::filesystem::path path;
    TemporaryDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "corvane-csv-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~TemporaryDirectory() {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
};

// Starts the peak resident set afresh; the returned resident set is what the peak is
// measured above.
long long startPeak(benchmark::State &state) {
    if (!benchsupport::resetPeakResident())
        state.SkipWithError("the peak resident set cannot be reset");
    return benchsupport::residentKiB();
}

void reportPeak(benchmark::State &state, long long startKiB) {
    state.counters["peakAboveStartMB"] =
        static_cast<double>(benchsupport::peakResidentKiB() - startKiB) / 1024.0;
}

void BM_CSVStreamRead100MB(benchmark::State &state) {
    const TemporaryDirectory directory;
    const std::filesystem::path file = directory.path / "workload.csv";
    {
        // Written a megabyte at a time, so the text never lives in this process whole.
        std::ofstream out(file, std::ios::binary);
        std::string text(benchsupport::csvWorkloadHeader);
        for (std::int64_t r = 1; r <= readRows; ++r) {
            benchsupport::appendCSVWorkloadRow(text, r);
            if (text.size() >= 1 << 20 || r == readRows) {
                out.write(text.data(), static_cast<std::streamsize>(text.size()));
                text.clear();
            }
        }
        if (!out)
            state.SkipWithError("cannot write the workload file");
    }
    zedaridev::CSVReadOptions options;
    options.inferTypes = true;
    const long long startKiB = startPeak(state);
    std::int64_t cells = 0;
    for (auto _ : state) {
        const zevuzoza::CSVStreamingReader reader(file, options);
        std::int64_t records = 0;
        cells = 0;
        bool right = true;
        reader.forEachRecord([&](const zevuzoza::CSVStreamingReader::Values &values) {
            ++records;
            cells += static_cast<std::int64_t>(values.size());
            if (records == 2)
                right = right && values[0] == CellValue::integer(1)
                        && values[3]->kind() == CellValue::Kind::date;
            if (records == readRows + 1)
                right = right && values[7] == CellValue::integer(-readRows);
        });
        if (!right || records != readRows + 1)
            state.SkipWithError("wrong records");
    }
    reportPeak(state, startKiB);
    state.counters["cells"] = static_cast<double>(cells);
    state.SetBytesProcessed(state.iterations()
                            * static_cast<std::int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_CSVStreamRead100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The start and the end every write of the cells workbook must have.
bool writtenWhole(std::string_view text) {
    return text.starts_with("1,79.19,item-31,2020-01-02,3,cat-01,0.25,-1,name-13,0.5\r\n")
           && text.ends_with(",-100000,name-0,100900\r\n");
}

void BM_CSVWrite1M(benchmark::State &state) {
    const zedaridev::Workbook workbook = benchsupport::worksheetCellsModel(writeRows);
    std::size_t bytes = 0;
    bool whole = true;
    for (auto _ : state) {
        const zedaridev::WriteResult result = zevuzoza::CSVCodec::write(workbook, {});
        bytes = result.data.size();
        whole = whole
                && writtenWhole(std::string_view(
                    reinterpret_cast<const char *>(result.data.data()), result.data.size()));
    }
    if (!whole)
        state.SkipWithError("the written text does not hold the workbook's rows");
    state.counters["textMB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_CSVWrite1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CSVStreamWrite1M(benchmark::State &state) {
    const TemporaryDirectory directory;
    const std::filesystem::path file = directory.path / "stream.csv";
    const zedaridev::CodecSet codecs{zevuzoza::csvCodec()};
    benchsupport::WorksheetCellsRow row;
    const long long startKiB = startPeak(state);
    for (auto _ : state) {
        zedaridev::StreamingWriter writer =
            codecs.streamingWriter(file, zedaridev::SheetFormat::csv, "Data");
        for (std::int64_t r = 1; r <= writeRows; ++r) {
            benchsupport::worksheetCellsRow(r, row);
            writer.appendValues(row);
        }
        benchmark::DoNotOptimize(writer.close());
    }
    reportPeak(state, startKiB);
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!writtenWhole(text))
        state.SkipWithError("the written file does not hold the rows");
    state.counters["fileMB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_CSVStreamWrite1M)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
