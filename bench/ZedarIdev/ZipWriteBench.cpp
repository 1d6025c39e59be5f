// Measures writing a package of 100 entries totalling 100 MB of worksheet-like XML at the
// default compression, beside zlib's raw deflate alone over the same bytes (the floor any
// zlib-based writer pays). Both report MB/s of uncompressed input.
#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/zip/ZipWriter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The two constants multiply to 100,000,000 bytes, the input of one iteration. Both benchmarks use
// that product for their throughput and their compression check, so the entries must come out at
// exactly this size.
constexpr std::size_t entryCount = 100;
constexpr std::size_t entrySize = 1'000'000;

// Builds the entries once, on the first call. Both benchmarks call it before their timed loop, so
// generation is not measured and both compress the same bytes.
const std::vector<std::vector<std::uint8_t>> &entries() {
    static const auto data = [] {
        // The fixed seed keeps the data, and so the compressed size, the same from run to run.
        std::mt19937 random(2026);
        std::vector<std::vector<std::uint8_t>> result;
        for (std::size_t i = 0; i < entryCount; ++i) {
            std::string text = "<worksheet><sheetData>";
            for (std::uint32_t row = 1; text.size() < entrySize; ++row) {
                text += "<row r=\"" + std::to_string(row) + "\">";
                for (char column = 'A'; column <= 'F'; ++column)
                    text += "<c r=\"" + std::string(1, column) + std::to_string(row) + "\" s=\""
                            + std::to_string(random() % 8) + "\"><v>"
                            + std::to_string(random() % 100000) + "</v></c>";
                text += "</row>";
            }
            // The loop tests the size only between rows, so the last row usually overshoots. The
            // cut may fall inside a tag, which is harmless because the text is only compressed,
            // never parsed.
            text.resize(entrySize);
            result.emplace_back(text.begin(), text.end());
        }
        return result;
    }();
    return data;
}

void BM_ZipWrite(benchmark::State &state) {
    const auto &data = entries();
    std::size_t packageSize = 0;
    for (auto _ : state) {
        zedaridev::ZipWriter writer;
        for (std::size_t i = 0; i < data.size(); ++i)
            writer.addEntry("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", data[i]);
        const zedaridev::ByteBuffer package = writer.finish();
        packageSize = package.size();
        benchmark::DoNotOptimize(package.data());
    }
    // Compressed XML of this kind shrinks well below a quarter; a package near the input size
    // means the entries were stored, not deflated.
    if (packageSize == 0 || packageSize > entryCount * entrySize / 3)
        state.SkipWithError("the package was not deflated");
    // Counts input rather than package bytes, so a better compression ratio does not change the
    // MB/s by itself.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(entryCount * entrySize));
    state.counters["package MB"] = static_cast<double>(packageSize) / 1e6;
}
BENCHMARK(BM_ZipWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZipEntriesZlibDeflate(benchmark::State &state) {
    const auto &data = entries();
    std::size_t compressedTotal = 0;
    // Allocated once, outside the timing. It must hold a whole compressed entry, since deflate is
    // called once per entry and gets no second buffer.
    std::vector<std::uint8_t> out(compressBound(entrySize) + 64);
    for (auto _ : state) {
        // Restarted in each iteration, so the total describes one package and not the sum of all
        // passes.
        compressedTotal = 0;
        for (const auto &entry : data) {
            z_stream stream{};
            // Negative window bits select raw deflate with a 32 KB window and no zlib header or
            // trailer, the form that ZIP entries hold.
            deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            stream.next_in = const_cast<Bytef *>(entry.data());
            stream.avail_in = static_cast<uInt>(entry.size());
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            const int result = deflate(&stream, Z_FINISH);
            compressedTotal += stream.total_out;
            // Runs before the result is tested, so the early return does not leak the stream's
            // state.
            deflateEnd(&stream);
            if (result != Z_STREAM_END) {
                state.SkipWithError("zlib deflate did not finish");
                return;
            }
            // A ZIP writer also checksums every entry.
            benchmark::DoNotOptimize(crc32(0, entry.data(), static_cast<uInt>(entry.size())));
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (compressedTotal == 0 || compressedTotal > entryCount * entrySize / 3)
        state.SkipWithError("zlib did not compress");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(entryCount * entrySize));
    // Only the deflate data is summed here, without ZIP headers or directory.
    state.counters["package MB"] = static_cast<double>(compressedTotal) / 1e6;
}
BENCHMARK(BM_ZipEntriesZlibDeflate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
