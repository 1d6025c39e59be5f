// Measures whole-entry inflate, deflate and CRC-32 over the worksheet XML of a generated
// 1,000,000-cell sheet, against bare zlib over the same bytes. The library's one-shot paths
// should beat zlib's: inflate by at least 1.5x, CRC-32 by at least 2x; deflate is there to show
// that libdeflate earns its place for whole buffers too.
//
// BM_InflateLarge reads a 300 MB worksheet entry whole: `read` from a package should take at
// most 1.2x the one-shot inflate of the same stream. The growing path (for claims it cannot
// trust) is shown beside them.
#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/io/Deflate.h"
#include "ZedarIdev/io/detail/InflateGrowing.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipWriter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace zedaridev;

namespace {

// Generates worksheet XML in memory, compresses it with bare zlib and times inflate, deflate and
// CRC-32 on it. The XML, its raw deflate stream and its checksum are kept together and built once
// on first use, so benchmarks share them and the building stays outside the timed loops. Because
// stream and checksum come from zlib, the library's inflate and CRC-32 are checked against another
// implementation; deflated output is inflated again and compared with the XML. The large-entry
// benchmark instead takes its stream out of a package written by ZipWriter.
struct SheetXml {
    std::vector<std::uint8_t> xml;
    std::vector<std::uint8_t> compressed;
    std::uint32_t crc = 0;
};

// Takes a zero-based column and builds its letters from the last to the first. There is no zero
// digit, hence the c - 1 in both steps: column 27 starts as c = 28, gives B, goes on with c = 1,
// gives A, and ends as AB.
std::string columnName(int column) {
    std::string name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

// `rows` rows of 100 cells: numbers, shared-string indexes and a few formulas.
SheetXml makeSheet(int rows) {
    // The fixed seed gives the same sheet on every run, so timings of different runs compare.
    std::mt19937 random(2024);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                       "2006/main\"><sheetData>";
    for (int row = 1; row <= rows; ++row) {
        const std::string r = std::to_string(row);
        text += "<row r=\"" + r + "\" spans=\"1:100\">";
        for (int column = 0; column < 100; ++column) {
            const std::string ref = columnName(column) + r;
            // Of four equally likely draws one makes a shared-string cell, one a formula cell and
            // two a plain number, so about half of the cells are numbers.
            switch (random() % 4) {
            case 0:
                text += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(random() % 5000)
                        + "</v></c>";
                break;
            case 1:
                // The stored result is a random number, not the sum; nothing here calculates the
                // formula.
                text += "<c r=\"" + ref + "\"><f>SUM(A" + r + ":C" + r + ")</f><v>"
                        + std::to_string(random() % 100000) + "</v></c>";
                break;
            default:
                text += "<c r=\"" + ref + "\" s=\"3\"><v>" + std::to_string(random() % 1000000)
                        + "." + std::to_string(random() % 100) + "</v></c>";
            }
        }
        text += "</row>";
    }
    text += "</sheetData></worksheet>";
    SheetXml result;
    result.xml.assign(text.begin(), text.end());
    z_stream z{};
    // Negative window bits make zlib write a raw deflate stream without header or trailer, the
    // form that zip entries hold. The inflating side has to use -15 as well.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream, and room of that size lets the single Z_FINISH
    // call below write everything.
    result.compressed.resize(deflateBound(&z, static_cast<uLong>(text.size())));
    z.next_in = result.xml.data();
    z.avail_in = static_cast<uInt>(result.xml.size());
    z.next_out = result.compressed.data();
    z.avail_out = static_cast<uInt>(result.compressed.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer from the upper bound down to the bytes really written.
    result.compressed.resize(z.total_out);
    deflateEnd(&z);
    result.crc = static_cast<std::uint32_t>(
        crc32(0, result.xml.data(), static_cast<uInt>(result.xml.size())));
    return result;
}

// 10,000 rows of 100 cells make the 1,000,000 cells. The static is built by whichever benchmark
// calls first; each calls before its loop, so the building is not timed.
const SheetXml &sheet() {
    static const SheetXml data = makeSheet(10000);
    return data;
}

void BM_InflateOneShot(benchmark::State &state) {
    const SheetXml &data = sheet();
    ByteBuffer out;
    for (auto _ : state) {
        out = Deflate::inflateBytes(data.compressed, static_cast<std::int64_t>(data.xml.size()));
        benchmark::DoNotOptimize(out.data());
    }
    // The comparison runs once, on the result of the last pass, and outside the measured time.
    if (out.toVector() != data.xml)
        state.SkipWithError("inflated bytes differ");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.xml.size()));
}
BENCHMARK(BM_InflateOneShot)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State &state) {
    const SheetXml &data = sheet();
    // Allocated once at the full size and reused, so the zlib figure includes no output
    // allocation.
    std::vector<std::uint8_t> out(data.xml.size());
    for (auto _ : state) {
        z_stream z{};
        // Setting up and ending the stream belong to each pass, so both are part of the measured
        // time.
        inflateInit2(&z, -15);
        // next_in is a pointer to non-const data unless ZLIB_CONST is defined; inflate only reads
        // through it.
        z.next_in = const_cast<Bytef *>(data.compressed.data());
        z.avail_in = static_cast<uInt>(data.compressed.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        // One call is enough because the whole input is present and the output has room for the
        // whole XML.
        const int status = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != data.xml)
        state.SkipWithError("inflated bytes differ");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.xml.size()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

struct LargeEntry {
    SheetXml sheet;
    ByteBuffer package;
};

// About 300 MB of worksheet XML, alone in a package.
const LargeEntry &largeEntry() {
    static const LargeEntry data = [] {
        // 85,000 rows of 100 cells, 8.5 times the rows of sheet().
        LargeEntry entry{makeSheet(85000), {}};
        ZipWriter writer;
        writer.addEntry("xl/worksheets/sheet1.xml", entry.sheet.xml, false);
        entry.package = writer.finish();
        return entry;
    }();
    return data;
}

// Arg 0: ZipArchive::read; 1: the one-shot inflate of the same stream; 2: the growing path.
void BM_InflateLarge(benchmark::State &state) {
    const LargeEntry &data = largeEntry();
    // Opening the archive and fetching the compressed bytes happen before the loop, so argument 0
    // times only the read of the entry.
    const ZipArchive archive(data.package);
    const auto size = static_cast<std::int64_t>(data.sheet.xml.size());
    // Taken from the package and not from sheet.compressed, so that all three paths inflate the
    // very same stream.
    const ByteBuffer compressed = archive.compressedEntry("xl/worksheets/sheet1.xml").data;
    ByteBuffer out;
    for (auto _ : state) {
        // Lets go of the previous result first; otherwise it would still be held while the next
        // 300 MB are produced.
        out = ByteBuffer();
        switch (state.range(0)) {
        case 0:
            out = archive.read("xl/worksheets/sheet1.xml");
            break;
        case 1:
            out = Deflate::inflateBytes(compressed.span(), size);
            break;
        default:
            out = detail::inflateGrowing(compressed.span(), size);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // The size is compared first because std::equal takes its length from the XML and would run
    // past the end of a shorter result. Comparing in place also avoids another copy of 300 MB.
    if (out.size() != data.sheet.xml.size()
        || !std::equal(data.sheet.xml.begin(), data.sheet.xml.end(), out.data()))
        state.SkipWithError("inflated bytes differ");
    state.SetLabel(state.range(0) == 0 ? "read" : state.range(0) == 1 ? "one-shot" : "growing");
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_InflateLarge)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Crc32(benchmark::State &state) {
    const SheetXml &data = sheet();
    std::uint32_t crc = 0;
    for (auto _ : state) {
        crc = CRC32::checksum(data.xml);
        benchmark::DoNotOptimize(crc);
    }
    // The expected value was computed by zlib in makeSheet, so this compares two implementations.
    if (crc != data.crc)
        state.SkipWithError("wrong checksum");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.xml.size()));
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32(benchmark::State &state) {
    const SheetXml &data = sheet();
    uLong crc = 0;
    for (auto _ : state) {
        // 0 is the starting value of a new CRC-32; passing the previous result would continue that
        // checksum.
        crc = crc32(0, data.xml.data(), static_cast<uInt>(data.xml.size()));
        benchmark::DoNotOptimize(crc);
    }
    if (crc != data.crc)
        state.SkipWithError("wrong checksum");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.xml.size()));
}
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);

void BM_DeflateOneShot(benchmark::State &state) {
    const SheetXml &data = sheet();
    // Deflating may yield no result, so the buffer is optional: an empty one fails the check below
    // and leaves out the ratio.
    std::optional<ByteBuffer> out;
    for (auto _ : state) {
        out = Deflate::deflate(data.xml);
        benchmark::DoNotOptimize(out);
    }
    // The test for an empty result has to come first, since the second half reads through out.
    if (!out
        || Deflate::inflateBytes(out->span(), static_cast<std::int64_t>(data.xml.size())).toVector()
               != data.xml)
        state.SkipWithError("deflated bytes do not inflate back");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.xml.size()));
    if (out)
        state.counters["ratio"] =
            static_cast<double>(data.xml.size()) / static_cast<double>(out->size());
}
BENCHMARK(BM_DeflateOneShot)->Unit(benchmark::kMillisecond);

void BM_ZlibDeflate(benchmark::State &state) {
    const SheetXml &data = sheet();
    // The source size plus 64 bytes is enough because this XML shrinks a lot; data that does not
    // compress could need more room.
    std::vector<std::uint8_t> out(data.xml.size() + 64);
    uLong written = 0;
    for (auto _ : state) {
        z_stream z{};
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        z.next_in = const_cast<Bytef *>(data.xml.data());
        z.avail_in = static_cast<uInt>(data.xml.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int status = deflate(&z, Z_FINISH);
        written = z.total_out;
        deflateEnd(&z);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(out.data());
    }
    // Only the first `written` bytes are the stream; the rest of the buffer is unused room.
    if (Deflate::inflateBytes(std::span(out).first(written),
                              static_cast<std::int64_t>(data.xml.size()))
            .toVector()
        != data.xml)
        state.SkipWithError("deflated bytes do not inflate back");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.xml.size()));
    // Uncompressed size over compressed size, so higher is better: 100 bytes packed into 25 give
    // 4.
    state.counters["ratio"] = static_cast<double>(data.xml.size()) / static_cast<double>(written);
}
BENCHMARK(BM_ZlibDeflate)->Unit(benchmark::kMillisecond);

} // namespace
