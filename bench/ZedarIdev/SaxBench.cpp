// Measures reading worksheet XML through the SAX driver (the scanner engine, encoding check
// included) against Expat over the same bytes, both with a handler that only counts events.
// Then piece-fed reading: long constructs fed in 64 KiB pieces against the same bytes in one
// buffer (pieces must run at no less than a third of the one-buffer speed), and a
// 1,000,000-cell worksheet entry inflated and scanned piece by piece (target 250 MB/s of XML).
#include "ZedarIdev/tests/support/GeneratedWorksheet.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/tests/support/ZipTestArchive.h"
#include "ZedarIdev/xml/SAXHandler.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipEntryStream.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>

namespace {

using zedaridev::ByteBuffer;
using zedaridev::SAXDriver;

// The worksheet checks below all build on these two counts, so a change of the generated size
// moves the expected events with it.
constexpr int rowCount = zedaridev::testsupport::generatedRowCount;
constexpr int columnCount = zedaridev::testsupport::generatedColumnCount;

const std::string &worksheetXML() { return zedaridev::testsupport::generatedWorksheetXML(); }

struct Counts {
    std::uint64_t starts = 0;
    std::uint64_t ends = 0;
    // Bytes of character data plus one for each attribute, so a single sum covers both in the
    // checks.
    std::uint64_t textBytes = 0;
};

class CountingHandler : public zedaridev::SAXHandler {
public:
    Counts counts;
    void didStartElement(std::string_view, const zedaridev::SAXAttributes &attributes) override {
        ++counts.starts;
        // Here size() is the number of attributes, not their bytes. The Expat handler adds the
        // same one per attribute, which keeps the work of the two handlers alike.
        counts.textBytes += attributes.size();
    }
    void foundCharacters(std::string_view text) override { counts.textBytes += text.size(); }
    void didEndElement(std::string_view) override { ++counts.ends; }
};

// Gives a lower bound, since only some cells carry an f element. With 50,000 rows of 20 cells it
// is 4 + 50,000 + 2,000,000 = 2,050,004 starts. The ends must match the starts exactly; the text
// is not checked.
bool plausible(const Counts &counts) {
    // worksheet, dimension, sheetData, pageMargins, rows, and per cell c and v (f for some).
    const std::uint64_t least = 4 + rowCount + 2ull * rowCount * columnCount;
    return counts.starts >= least && counts.starts == counts.ends;
}

void BM_SaxScanner(benchmark::State &state) {
    const std::string &xml = worksheetXML();
    Counts last;
    for (auto _ : state) {
        // A fresh handler in each iteration keeps the counts to one pass, so the check after the
        // loop sees a single document whatever the number of iterations.
        CountingHandler handler;
        zedaridev::SAXDriver::parseData(xml, "xl/worksheets/sheet1.xml", handler);
        last = handler.counts;
        benchmark::DoNotOptimize(last);
    }
    if (!plausible(last))
        state.SkipWithError("the scanner delivered the wrong number of events");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
    state.counters["events"] = static_cast<double>(last.starts + last.ends);
}
BENCHMARK(BM_SaxScanner)->Unit(benchmark::kMillisecond);

void BM_SaxExpat(benchmark::State &state) {
    const std::string &xml = worksheetXML();
    Counts last;
    for (auto _ : state) {
        // Declared before the parser, which holds a pointer to it, so it is destroyed after the
        // parser.
        Counts counts;
        // Creating and freeing the parser are part of the measured time. The deleter also frees it
        // on the early return below.
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
            XML_ParserCreate(nullptr), &XML_ParserFree);
        XML_SetUserData(parser.get(), &counts);
        // Expat takes plain function pointers, so the lambdas capture nothing and reach the counts
        // through the user data pointer.
        XML_SetElementHandler(
            parser.get(),
            [](void *data, const XML_Char *, const XML_Char **attributes) {
                auto &c = *static_cast<Counts *>(data);
                ++c.starts;
                // Expat passes names and values alternately in an array ended by a null pointer,
                // so a step of two visits each attribute once.
                for (const XML_Char **a = attributes; *a != nullptr; a += 2)
                    ++c.textBytes;
            },
            [](void *data, const XML_Char *) { ++static_cast<Counts *>(data)->ends; });
        // Expat may split one text run over several calls, so the lengths are added up and the
        // calls are not counted.
        XML_SetCharacterDataHandler(parser.get(), [](void *data, const XML_Char *, int length) {
            static_cast<Counts *>(data)->textBytes += static_cast<std::uint64_t>(length);
        });
        // The whole document goes in as one final piece. The length parameter is an int, so the
        // worksheet's size must fit in one.
        if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE)
            != XML_STATUS_OK) {
            state.SkipWithError("Expat refused the worksheet");
            return;
        }
        last = counts;
        benchmark::DoNotOptimize(last);
    }
    if (!plausible(last))
        state.SkipWithError("Expat delivered the wrong number of events");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
    state.counters["events"] = static_cast<double>(last.starts + last.ends);
}
BENCHMARK(BM_SaxExpat)->Unit(benchmark::kMillisecond);

constexpr std::size_t pieceSize = 65536;

// The returned closure keeps its own buffer object and read position, so it can be drained once
// and then keeps returning nullopt. A buffer of 64 MiB + 7 bytes gives 1,024 full pieces and a
// last one of 7 bytes.
SAXDriver::PieceSource slicesOf(const ByteBuffer &whole) {
    return [whole, at = std::size_t{0}]() mutable -> std::optional<ByteBuffer> {
        if (at >= whole.size())
            return std::nullopt;
        const std::size_t length = std::min(pieceSize, whole.size() - at);
        at += length;
        return whole.slice(at - length, length);
    };
}

/// Parses `xml` in one buffer (argument 0) or in 64 KiB pieces (argument 1) and checks the
/// events against `expected` (starts, text bytes).
void parseLongConstruct(benchmark::State &state, const ByteBuffer &xml, std::uint64_t starts,
                        std::uint64_t textBytes) {
    const bool pieces = state.range(0) != 0;
    Counts last;
    for (auto _ : state) {
        CountingHandler handler;
        // Each iteration needs a new source, because a drained one would deliver nothing.
        if (pieces)
            benchmark::DoNotOptimize(SAXDriver::parseStream(slicesOf(xml), "p", handler));
        else
            SAXDriver::parseData(xml.span(), "p", handler);
        last = handler.counts;
    }
    // Both ways of reading must reach the same exact counts, so a construct cut or doubled at a
    // piece boundary fails the run. One expected number serves starts and ends.
    if (last.starts != starts || last.ends != starts || last.textBytes != textBytes)
        state.SkipWithError("the construct was not read whole");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}

void BM_LongTextRun(benchmark::State &state) {
    // Static, so the buffer is built once, outside the timed loop, and shared by the runs for both
    // arguments.
    static const ByteBuffer xml =
        ByteBuffer::copyOf("<a>" + std::string(64u << 20, 'x') + "</a>");
    parseLongConstruct(state, xml, 1, 64u << 20);
}
BENCHMARK(BM_LongTextRun)->ArgName("pieces")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The shifts run left to right: 16,777,216 >> 4 = 1,048,576 attributes.
constexpr std::size_t longTagAttributes = 16u << 20 >> 4;

void BM_LongTag(benchmark::State &state) {
    // 16 MiB of attributes of 16 bytes each: ` a1234567="xyz"`.
    static const ByteBuffer xml = [] {
        std::string out = "<a><b";
        for (std::size_t i = 0; i < longTagAttributes; ++i) {
            // Set anew for every attribute, so digits of the previous number cannot remain on the
            // left.
            char name[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};
            // Right-aligned hexadecimal, so every attribute is 16 bytes and every name unique.
            char digits[8];
            // to_chars writes neither leading zeros nor a terminator, so the returned end is the
            // only record of the length. The largest index, 0xFFFFF, takes five digits.
            const auto end = std::to_chars(digits, digits + sizeof digits, i, 16).ptr;
            // Ends the digits at the seventh character: for i = 255 the two digits "ff" land at
            // name + 5 and give "00000ff". The names have to differ because XML forbids repeating
            // an attribute in one tag.
            std::copy(digits, end, name + 7 - (end - digits));
            out += " a";
            out.append(name, 7);
            out += "=\"xy\"";
        }
        out += "/></a>";
        return ByteBuffer::copyOf(out);
    }();
    // Two starts for a and b. There is no character data, so the expected text count is just the
    // number of attributes.
    parseLongConstruct(state, xml, 2, longTagAttributes);
}
BENCHMARK(BM_LongTag)->ArgName("pieces")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LongComment(benchmark::State &state) {
    static const ByteBuffer xml =
        ByteBuffer::copyOf("<a><!--" + std::string(16u << 20, '-') + " --></a>");
    // Only the element a is counted. Any part of the comment delivered as characters would make
    // the text count differ from 0.
    parseLongConstruct(state, xml, 1, 0);
}
BENCHMARK(BM_LongComment)->ArgName("pieces")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/// A package holding the generated worksheet, deflated.
const zedaridev::ZipArchive &worksheetPackage() {
    static const zedaridev::ZipArchive archive = [] {
        const std::string &xml = worksheetXML();
        zedaridev::testsupport::TestArchive package;
        zedaridev::testsupport::TestEntry entry;
        entry.name = "xl/worksheets/sheet1.xml";
        // The data is already compressed here, so the method (8 is deflate) and the uncompressed
        // size have to be given beside it.
        entry.data = zedaridev::testsupport::rawDeflate(xml);
        entry.method = 8;
        entry.uncompressedSize = xml.size();
        package.entries.push_back(entry);
        return zedaridev::ZipArchive(ByteBuffer::copyOf(package.build()));
    }();
    return archive;
}

// Inflating the entry alone, for comparison with parsing it piece by piece.
void BM_InflateWorksheetStream(benchmark::State &state) {
    const zedaridev::ZipArchive &archive = worksheetPackage();
    std::size_t total = 0;
    for (auto _ : state) {
        // Reset in each iteration, so that after the loop it holds the size of one inflated entry
        // and not the sum of all passes.
        total = 0;
        zedaridev::ZipEntryStream stream = archive.openStream("xl/worksheets/sheet1.xml");
        while (const auto piece = stream.nextPiece())
            total += piece->size();
        benchmark::DoNotOptimize(total);
    }
    if (total != worksheetXML().size())
        state.SkipWithError("the entry did not inflate whole");
    // Counts inflated bytes, as the parsing benchmark below does, so the two rates can be compared
    // directly.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total));
}
BENCHMARK(BM_InflateWorksheetStream)->Unit(benchmark::kMillisecond);

void BM_ParseStreamWorksheet(benchmark::State &state) {
    const std::string &xml = worksheetXML();
    const zedaridev::ZipArchive &archive = worksheetPackage();
    Counts last;
    std::size_t carry = 0;
    for (auto _ : state) {
        CountingHandler handler;
        // Opened inside the loop because parsing consumes the stream, so the time covers opening,
        // inflating and scanning.
        zedaridev::ZipEntryStream stream = archive.openStream("xl/worksheets/sheet1.xml");
        carry = SAXDriver::parseStream(stream, "xl/worksheets/sheet1.xml", handler);
        last = handler.counts;
    }
    // A complete read is not enough: the carry returned by parseStream must also stay below
    // 2,097,152 bytes, or the run is reported as an error.
    if (!plausible(last) || carry >= (2u << 20))
        state.SkipWithError("the worksheet was not read whole within a small carry");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
    state.counters["largestCarry"] = static_cast<double>(carry);
}
BENCHMARK(BM_ParseStreamWorksheet)->Unit(benchmark::kMillisecond);

} // namespace
