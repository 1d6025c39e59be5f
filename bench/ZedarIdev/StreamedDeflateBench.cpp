// Measures a streamed ZIP entry of the benchmark workbook's sheet (about 35 MB of XML,
// bench/support/WorksheetCellsWorkbook.h) fed in 64 KiB pieces, deflated
// in parallel blocks on pools of 1, 2, 4 and 8 threads (target: at most 0.25 s on 8 cores), beside
// zlib's one raw stream at the same level over the same bytes. Each reports MB/s of input;
// the parallel runs also report their size relative to the one stream (target: within 1%).
#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/support/ThreadPool.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipWriter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/ProcessCPU.h"
#include "bench/support/WorksheetCellsWorkbook.h"

namespace {

constexpr std::size_t streamedPieceSize = 64 * 1024;

/// The large sheet of the benchmark workbook, as bytes.
const std::vector<std::uint8_t> &sheetXML() {
    static const auto data = [] {
        const std::string &text = benchsupport::worksheetCellsSheetXML();
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }();
    return data;
}

using benchsupport::processCPUSeconds;

/// zlib's default level in one raw stream, the size the parallel form is held against.
std::size_t oneStreamSize(const std::vector<std::uint8_t> &data) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> output(deflateBound(&stream, data.size()));
    stream.next_in = const_cast<std::uint8_t *>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    deflate(&stream, Z_FINISH);
    const std::size_t size = stream.total_out;
    deflateEnd(&stream);
    return size;
}

void BM_StreamedEntryDeflate(benchmark::State &state) {
    const auto &data = sheetXML();
    zedaridev::ThreadPool pool(static_cast<unsigned>(state.range(0)));
    zedaridev::ByteBuffer package;
    const double cpuBefore = processCPUSeconds();
    for (auto _ : state) {
        zedaridev::ZipWriter writer;
        writer.setThreadPool(pool);
        writer.beginEntry("xl/worksheets/sheet1.xml");
        for (std::size_t offset = 0; offset < data.size(); offset += streamedPieceSize)
            writer.writeData(
                std::span(data).subspan(offset, std::min(streamedPieceSize, data.size() - offset)));
        writer.endEntry();
        package = writer.finish();
        benchmark::DoNotOptimize(package.data());
    }
    // The CPU time of every thread per entry: on a machine whose cores are busy with other work
    // the wall time says little, while this shows what the entry costs in all.
    state.counters["cpuSecondsAllThreads"] =
        (processCPUSeconds() - cpuBefore) / static_cast<double>(state.iterations());
    const zedaridev::ZipArchive archive(package);
    const auto entry = archive.compressedEntry("xl/worksheets/sheet1.xml");
    if (archive.read("xl/worksheets/sheet1.xml").toVector() != data
        || entry.entry.crc32 != zedaridev::CRC32::checksum(data))
        throw std::runtime_error("the streamed entry does not read back");
    state.counters["sizeVsOneStream"] =
        static_cast<double>(entry.data.size()) / static_cast<double>(oneStreamSize(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_StreamedEntryDeflate)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_OneStreamDeflate(benchmark::State &state) {
    const auto &data = sheetXML();
    std::size_t size = 0;
    for (auto _ : state) {
        size = oneStreamSize(data);
        benchmark::DoNotOptimize(size);
    }
    if (size == 0 || size >= data.size())
        throw std::runtime_error("zlib did not compress");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_OneStreamDeflate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
