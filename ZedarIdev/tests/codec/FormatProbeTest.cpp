/*
 * Exercises the path that decides what kind of spreadsheet some bytes, an archive, a byte source
 * or a path on disk holds, and why a file can't be opened. Small builders make ZIP packages in
 * memory with chosen defects, and tables of cases feed them to the text sniffer, the compound-file
 * search and the probe. The probe's verdict and the plain format detection are checked side by
 * side because they differ on files that are recognised but refused. Later tests measure how much
 * data a probe reads and inflates, then turn to real directories and a corpus that may be absent.
 */
#include "ZedarIdev/codec/FormatProbe.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/codec/TextEncodingSniffer.h"
#include "ZedarIdev/io/DataByteSource.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/io/detail/Backend.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/tests/support/ZipTestArchive.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zedaridev {
namespace {

using testsupport::TestArchive;
using testsupport::TestEntry;

const std::string signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// The length is given because the text is full of NUL bytes, and a plain C string would end after
// the first letter. Sixteen letters at two bytes each, low byte first, make 32.
const std::string encryptedName("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
const std::string contentTypes =
    R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
// The marker sits inside an XML comment, so this part counts as macro-enabled only if the raw text
// is searched and not the parsed elements.
const std::string macroContentTypes =
    R"(<Types><!-- application/vnd.ms-excel.sheet.macroEnabled.main+xml --></Types>)";

ByteBuffer probeBytes(const std::string &text) {
    return ByteBuffer::copyOf(std::string_view(text));
}

// The span borrows the string's bytes. A temporary argument is fine within one expression, but a
// span kept longer would dangle.
std::span<const std::uint8_t> spanOf(const std::string &text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

TestEntry stored(std::string name, std::string data) {
    TestEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    return entry;
}

// The data must already be a DEFLATE stream, because it is stored as given under method 8. The
// declared size is written without a check, which lets a test state a size that differs from what
// the stream yields.
TestEntry deflated(std::string name, std::string data, std::uint64_t declaredSize) {
    TestEntry entry = stored(std::move(name), std::move(data));
    entry.method = 8;
    entry.uncompressedSize = declaredSize;
    return entry;
}

std::string package(std::vector<TestEntry> entries) {
    TestArchive archive;
    archive.entries = std::move(entries);
    return archive.build();
}

TEST(TextEncodingSnifferText, Cases) {
    // 65,534 letters and two bytes make 65,536. The byte 0xE2 opens a three-byte character, so the
    // last one lacks its final byte exactly where the sample ends.
    const std::string cutCharacter = std::string(65534, 'a') + "\xE2\x82"; // € cut short
    struct Case {
        std::string name;
        std::string bytes;
        bool complete;
        bool text;
    };
    // The same bytes can get opposite verdicts: an unfinished character at the end is excused in a
    // sample, where the rest may follow, but not in a whole file. Strings with a NUL inside carry
    // their length, or they would be cut there.
    const Case cases[] = {
        {"empty", "", true, true},
        {"plain ASCII with tab and line ends", "a,b\tc\r\n", true, true},
        {"byte 0x01", std::string("a\x01", 2), true, false},
        {"NUL", std::string("a\0b", 3), true, false},
        {"DEL and high bytes in valid UTF-8", "\x7F\xC3\xA9", true, true},
        {"UTF-8 mark then text", "\xEF\xBB\xBFname", true, true},
        {"character cut by the sample end", cutCharacter, false, true},
        {"the same bytes as a whole file", cutCharacter, true, false},
        {"invalid byte well before the end", "\xFF" + std::string(10, 'a'), false, false},
        {"UTF-16LE mark, unit, stray byte, sample", std::string("\xFF\xFE\x41\x00\x42", 5), false,
         true},
        {"UTF-16LE mark, unit, stray byte, whole", std::string("\xFF\xFE\x41\x00\x42", 5), true,
         false},
        {"UTF-16BE text", std::string("\xFE\xFF\x00\x41\x00\x0A", 6), true, true},
        {"UTF-16BE control unit", std::string("\xFE\xFF\x00\x01", 4), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextEncodingSniffer::looksLikeText(spanOf(c.bytes), c.complete), c.text);
    }
    // The next two checks depend on this size. At exactly the sample size the cut character is an
    // error, while with two more bytes the input becomes a sample: the cut is excused and the
    // control byte 0x01 behind it is not looked at.
    ASSERT_EQ(cutCharacter.size(), TextEncodingSniffer::textSampleSize);
    // The one-argument form treats a buffer of exactly the sample size as complete...
    EXPECT_FALSE(TextEncodingSniffer::looksLikeText(spanOf(cutCharacter)));
    // ...and looks only at the sample of a longer one.
    EXPECT_TRUE(TextEncodingSniffer::looksLikeText(spanOf(cutCharacter + "\xAC" + '\x01')));
}

TEST(TextEncodingSnifferUTF16, SurrogatesAndEnds) {
    struct Case {
        std::string name;
        std::string bytes; // little-endian units
        bool complete;
        bool plausible;
    };
    // The bytes 3D D8 are the high surrogate 0xD83D and 00 DE the low surrogate 0xDE00. Only a
    // high one at the very end of a sample is excused, since its partner may follow; a wrong
    // partner or a lone low one fails either way. The literal before the letter A is split because
    // A is a hex digit and would be taken into the escape.
    const Case cases[] = {
        {"empty", "", true, true},
        {"one byte, whole", "A", true, false},
        {"one byte, sample", "A", false, true},
        {"pair", std::string("\x3D\xD8\x00\xDE", 4), true, true},
        {"high surrogate at the end, whole", std::string("A\0\x3D\xD8", 4), true, false},
        {"high surrogate at the end, sample", std::string("A\0\x3D\xD8", 4), false, true},
        {"high surrogate then a letter", std::string("\x3D\xD8" "A\0", 4), false, false},
        {"lone low surrogate", std::string("\x00\xDE", 2), false, false},
        {"two high surrogates", std::string("\x3D\xD8\x3D\xD8", 4), false, false},
        {"carriage return and tab", std::string("\r\0\t\0", 4), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextEncodingSniffer::plausibleUTF16(spanOf(c.bytes), true, c.complete),
                  c.plausible);
        std::string bigEndian = c.bytes;
        // Swapping each pair of bytes gives the same units in big-endian order, so the verdict
        // must not change. The bound i + 1 < size leaves an odd last byte in place and handles the
        // empty string without underflow.
        for (std::size_t i = 0; i + 1 < bigEndian.size(); i += 2)
            std::swap(bigEndian[i], bigEndian[i + 1]);
        EXPECT_EQ(TextEncodingSniffer::plausibleUTF16(spanOf(bigEndian), false, c.complete),
                  c.plausible);
    }
}

TEST(UnopenableInputDetect, CompoundFiles) {
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<UnopenableInput> reason;
    };
    // Four matching bytes of the signature are enough and three are not, but in a short input
    // every byte present has to match, so a wrong seventh byte spoils it. The stream name counts
    // only after a signature and only in its two-byte form.
    const Case cases[] = {
        // A workbook cut inside its signature is still a legacy one (it passed for text).
        {"seven signature bytes", signature.substr(0, 7), UnopenableInput::legacyCompoundFile},
        {"four signature bytes", signature.substr(0, 4), UnopenableInput::legacyCompoundFile},
        {"three signature bytes", signature.substr(0, 3), std::nullopt},
        {"seven bytes, the last not the signature's", signature.substr(0, 6) + "x", std::nullopt},
        {"signature alone", signature, UnopenableInput::legacyCompoundFile},
        {"signature and stream name", signature + "xx" + encryptedName + "yy",
         UnopenableInput::encryptedOOXML},
        {"name in UTF-8 only", signature + "EncryptedPackage", UnopenableInput::legacyCompoundFile},
        {"stream name without signature", "PK" + encryptedName, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unopenableInput::detect(spanOf(c.bytes)), c.reason);
        // The source form searches window by window and must reach the same answer as the search
        // over one span.
        EXPECT_EQ(unopenableInput::detectInSource(DataByteSource(probeBytes(c.bytes))), c.reason);
    }
}

TEST(UnopenableInputDetect, NameAcrossWindowBoundaries) {
    // Place the name so that it straddles the first window's end at every possible split, and
    // also as the very last bytes of the source.
    const auto window = static_cast<std::size_t>(FormatProbe::searchWindow);
    // The signature and filler end `split` bytes before the window does, so that many bytes of the
    // name fall in the first window and the other 32 - split in the next. The splits 1, 6, 11 and
    // so on to 31 alternate between odd and even, so the cut falls both inside a two-byte unit and
    // between two units.
    for (std::size_t split = 1; split < encryptedName.size(); split += 5) {
        SCOPED_TRACE(split);
        std::string bytes = signature + std::string(window - signature.size() - split, 'x');
        bytes += encryptedName + std::string(100, 'y');
        EXPECT_EQ(unopenableInput::detectInSource(DataByteSource(probeBytes(bytes))),
                  UnopenableInput::encryptedOOXML);
    }
    // The name starts 8 bytes into the fourth window and ends with the source, so it is found only
    // if the search runs to the last byte.
    const std::string atEnd = signature + std::string(3 * window, 'z') + encryptedName;
    EXPECT_EQ(unopenableInput::detectInSource(DataByteSource(probeBytes(atEnd))),
              UnopenableInput::encryptedOOXML);
    // The same layout without the name shows that the signature alone gives the legacy verdict
    // once the whole source has been searched.
    const std::string without = signature + std::string(3 * window, 'z');
    EXPECT_EQ(unopenableInput::detectInSource(DataByteSource(probeBytes(without))),
              UnopenableInput::legacyCompoundFile);
}

TEST(FormatProbeArchive, FormatByEntries) {
    struct Case {
        std::string name;
        std::vector<TestEntry> entries;
        std::optional<SheetFormat> format;
    };
    // The rows fix the order of the tests: a spreadsheet media type first, then the content types,
    // then a Numbers index. An unsuitable or unreadable part passes the decision on, and white
    // space around the media type is ignored. The Numbers index is written first in the mixed row,
    // so the position of an entry in the package doesn't decide.
    const Case cases[] = {
        {"ods media type and a line break",
         {stored("mimetype", "application/vnd.oasis.opendocument.spreadsheet\n")},
         SheetFormat::ods},
        {"ods media type with spaces",
         {stored("mimetype", "  application/vnd.oasis.opendocument.spreadsheet \r\n")},
         SheetFormat::ods},
        {"text document media type falls through to content types",
         {stored("mimetype", "application/vnd.oasis.opendocument.text"),
          stored("[Content_Types].xml", contentTypes)},
         SheetFormat::xlsx},
        {"content types win over a Numbers index",
         {stored("Index/Document.iwa", "x"),
          stored("[Content_Types].xml", contentTypes)},
         SheetFormat::xlsx},
        {"macro marker inside a comment",
         {stored("[Content_Types].xml", macroContentTypes)},
         SheetFormat::xlsm},
        {"deflated content types",
         {deflated("[Content_Types].xml", testsupport::rawDeflate(macroContentTypes),
                   macroContentTypes.size())},
         SheetFormat::xlsm},
        {"Numbers document index", {stored("Index/Document.iwa", "x")},
         SheetFormat::numbers},
        {"Numbers zipped index", {stored("Index.zip", "x")}, SheetFormat::numbers},
        {"unreadable content types and no index",
         {deflated("[Content_Types].xml", "garbage", 500)},
         std::nullopt},
        {"nothing known", {stored("readme.txt", "hello")}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ZipArchive archive(probeBytes(package(c.entries)));
        EXPECT_EQ(FormatProbe::formatOfArchive(archive), c.format);
    }
}

TEST(FormatProbeFull, Verdicts) {
    // This package and the two damaged ones below each hold one good content-types entry, so it
    // would probe as a workbook if the directory data were not wrong.
    const std::string refusedPackage = [] {
        TestArchive archive;
        archive.entries = {stored("[Content_Types].xml", contentTypes)};
        archive.entryCount = 7; // the directory claims more records than it holds
        return archive.build();
    }();
    const std::string workbook = package({stored("[Content_Types].xml", contentTypes)});
    const std::string misplacedDirectory = [] {
        TestArchive archive;
        archive.entries = {stored("[Content_Types].xml", contentTypes)};
        // The true offset lies behind the entry's local header and data, so 3 can't be where the
        // directory starts.
        archive.directoryOffset = 3;
        return archive.build();
    }();
    const std::string tooManyEntries = [] {
        TestArchive archive;
        archive.entries = {stored("[Content_Types].xml", contentTypes)};
        archive.entryCount = 100'001;
        return archive.build();
    }();
    // The control byte keeps this from passing for text, so only the file name can still make it
    // CSV.
    std::string binary(200, 'b');
    binary[50] = '\x01';
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<std::string_view> filename;
        FormatProbe probe;
        std::optional<SheetFormat> detected;
    };
    // The last two columns differ where a file is recognised but can't be opened: an encrypted
    // OpenDocument file is still detected as ods, while the probe reports the encryption. Anything
    // that starts as a ZIP package is judged by its content alone, so a name such as book.xlsx
    // doesn't rescue a broken one. For other input, text wins over the extension, and the
    // extension is used only for bytes that are not text. A spreadsheet main type also outranks a
    // presentation or binary type listed beside it.
    const Case cases[] = {
        {"password hint after the format is found",
         package({stored(".iwph", "x"),
                  stored("[Content_Types].xml", contentTypes)}),
         std::nullopt, FormatProbe::unopenable(UnopenableInput::encryptedNumbers),
         SheetFormat::xlsx},
        {"encrypted OpenDocument",
         package({stored("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
                  stored("META-INF/manifest.xml", "<manifest:encryption-data manifest:checksum=\"x\"/>")}),
         std::nullopt, FormatProbe::unopenable(UnopenableInput::encryptedODF), SheetFormat::ods},
        // Both were read as workbooks without sheets.
        {"presentation renamed .xlsx",
         package({stored("[Content_Types].xml",
                         "<Types><Override PartName=\"/ppt/presentation.xml\" ContentType=\"application/"
                         "vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>"
                         "</Types>")}),
         "deck.xlsx", FormatProbe::unopenable(UnopenableInput::notASpreadsheet),
         SheetFormat::xlsx},
        {"macro-enabled text document",
         package({stored("[Content_Types].xml",
                         "<Types><Override ContentType=\"application/"
                         "vnd.ms-word.document.macroEnabled.main+xml\"/></Types>")}),
         std::nullopt, FormatProbe::unopenable(UnopenableInput::notASpreadsheet),
         SheetFormat::xlsx},
        {"binary workbook",
         package({stored("[Content_Types].xml",
                         "<Types><Default Extension=\"bin\" ContentType=\"application/"
                         "vnd.ms-excel.sheet.binary.macroEnabled.main\"/></Types>")}),
         "book.xlsb", FormatProbe::unopenable(UnopenableInput::binaryWorkbook), SheetFormat::xlsx},
        {"macro-enabled workbook with a binary part of that type",
         package({stored("[Content_Types].xml",
                         "<Types><Override ContentType=\"application/vnd.ms-excel.sheet."
                         "macroEnabled.main+xml\"/><Override PartName=\"/xl/embed.bin\" "
                         "ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/>"
                         "</Types>")}),
         std::nullopt, FormatProbe::spreadsheet(SheetFormat::xlsm), SheetFormat::xlsm},
        {"workbook that embeds a presentation",
         package({stored("[Content_Types].xml",
                         "<Types><Override ContentType=\"application/vnd.openxmlformats-"
                         "officedocument.spreadsheetml.sheet.main+xml\"/><Default Extension=\"pptx\" "
                         "ContentType=\"application/vnd.openxmlformats-officedocument."
                         "presentationml.presentation.main+xml\"/></Types>")}),
         std::nullopt, FormatProbe::spreadsheet(SheetFormat::xlsx), SheetFormat::xlsx},
        {"plain OpenDocument",
         package({stored("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
                  stored("META-INF/manifest.xml", "<manifest/>")}),
         std::nullopt, FormatProbe::spreadsheet(SheetFormat::ods), SheetFormat::ods},
        {"package without a known format", package({stored("a.txt", "hello")}),
         "book.xlsx", FormatProbe::unrecognized(), std::nullopt},
        {"package the reader refuses, extension not consulted", refusedPackage, "book.xlsx",
         FormatProbe::unrecognized(), std::nullopt},
        // Format detection alone does not look for compound files.
        {"misplaced directory", misplacedDirectory, "book.xlsx", FormatProbe::unrecognized(),
         std::nullopt},
        {"more entries than the limit", tooManyEntries, std::nullopt, FormatProbe::unrecognized(),
         std::nullopt},
        {"package cut inside its directory", workbook.substr(0, workbook.size() - 30), "book.xlsx",
         FormatProbe::unrecognized(), std::nullopt},
        {"local header alone", workbook.substr(0, 30), std::nullopt, FormatProbe::unrecognized(),
         std::nullopt},
        {"compound file", signature + std::string(100, '\0'), "book.xlsx",
         FormatProbe::unopenable(UnopenableInput::legacyCompoundFile), SheetFormat::xlsx},
        {"text named as a workbook", "a,b\n1,2\n", "data.xlsx",
         FormatProbe::spreadsheet(SheetFormat::csv), SheetFormat::csv},
        {"binary named csv", binary, "folder.d/data.csv",
         FormatProbe::spreadsheet(SheetFormat::csv), SheetFormat::csv},
        {"binary with upper-case tsv extension", binary, "DATA.TSV",
         FormatProbe::spreadsheet(SheetFormat::csv), SheetFormat::csv},
        {"binary without a name", binary, std::nullopt, FormatProbe::unrecognized(),
         std::nullopt},
        {"binary with an unknown extension", binary, "data.bin", FormatProbe::unrecognized(),
         std::nullopt},
        {"binary with no extension", binary, "Makefile", FormatProbe::unrecognized(),
         std::nullopt},
        {"empty input is text", "", std::nullopt, FormatProbe::spreadsheet(SheetFormat::csv),
         SheetFormat::csv},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both calls get their own buffer of the same bytes, and the name is passed on unchanged,
        // including its folder and upper-case letters.
        EXPECT_EQ(FormatProbe::probe(probeBytes(c.bytes), c.filename), c.probe);
        EXPECT_EQ(FormatProbe::detectFormat(probeBytes(c.bytes), c.filename), c.detected);
    }
}

// Counts the bytes a source lends, so a test can see how much of an entry a probe touched.
class CountingSource final : public ByteSource {
public:
    explicit CountingSource(ByteBuffer data) : m_inner(std::move(data)) {}
    // The size comes straight from the wrapped source and adds nothing to the tally, so asking for
    // it doesn't disturb a measurement.
    std::int64_t count() const noexcept override { return m_inner.count(); }
    std::int64_t lent() const noexcept { return m_lent; }

protected:
    // The tally grows by the whole requested range before the read is passed on, so a read that
    // then fails is counted too. Ranges that overlap or repeat are counted again each time.
    void lend(ByteRange range, std::string_view label, BodyRef body) const override {
        m_lent += range.size();
        m_inner.withBytes(range, [&](std::span<const std::uint8_t> bytes) { body(bytes); },
                          label);
    }

private:
    DataByteSource m_inner;
    // Lending is const, hence mutable, and the atomic keeps additions from several threads from
    // getting lost.
    mutable std::atomic<std::int64_t> m_lent = 0;
};

// A raw DEFLATE stream of one literal followed by `copies` back-references of 258 bytes at
// distance 1, in fixed Huffman codes: 13 bits per 258 bytes, so 1 GiB fits in about 6.8 MB.
std::string repeatedByteDeflate(std::uint64_t copies) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    auto put = [&](std::uint32_t value, int length) { // least significant bit first
        // No more than 7 bits are left over between calls and no call adds more than 8, so at most
        // 15 of the 32 bits are in use and the shift can't overflow. The value must have no bits
        // set above its length, or they would corrupt the next code.
        bits |= value << count;
        count += length;
        while (count >= 8) {
            out += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    auto putCode = [&](std::uint32_t code, int length) { // Huffman codes go most significant first
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1) << (length - 1 - i);
        put(reversed, length);
    };
    put(1, 1);                // final block
    put(1, 2);                // fixed Huffman codes
    // Literals up to 143 have the 8-bit code 0x30 plus their value, here 0x91. This first byte is
    // needed because a back-reference at distance 1 must have something to copy.
    putCode(0x30 + 'a', 8);   // literal 'a'
    for (std::uint64_t i = 0; i < copies; ++i) {
        // Codes from 280 on start at 0xC0, so 285 is 0xC5. Neither this length nor the distance
        // below takes extra bits, which gives 8 + 5 = 13 bits a round.
        putCode(0xC5, 8);     // length code 285: 258 bytes
        putCode(0, 5);        // distance code 0: distance 1
    }
    putCode(0, 7);            // end of block (code 256)
    // Between one and seven waiting bits are pushed out by seven zeros. If none are waiting, the
    // zeros stay behind in the accumulator and no extra byte is written.
    put(0, 7);                // flush the last byte
    return out;
}

TEST(FormatProbeArchive, HugeContentTypesAreNotInflated) {
    // The division rounds down to 4,161,789 copies, so with the first literal the stream yields
    // 1,073,741,563 bytes, 261 short of 1 GiB.
    const std::uint64_t copies = (std::uint64_t(1) << 30) / 258;
    // The inflated text is nothing but the letter a and has no macro marker, so the rows that do
    // read it expect xlsx and not xlsm.
    const std::string stream = repeatedByteDeflate(copies);
    const std::uint64_t inflated = 1 + copies * 258;
    const auto cap = static_cast<std::uint64_t>(FormatProbe::smallEntryLimit);
    struct Case {
        std::string name;
        std::uint64_t declared;
        std::optional<SheetFormat> format;
        std::int64_t inflatedBytes;
    };
    // Declared truthfully, or one byte past the probe's cap, the entry is never inflated, so the
    // package falls back to its Numbers index. Declared at most the cap, it reads as that many
    // bytes (an entry is what its directory record says) and the inflater stops there.
    const Case cases[] = {
        {"declared 1 GiB", inflated, SheetFormat::numbers, 0},
        {"declared one byte past the cap", cap + 1, SheetFormat::numbers, 0},
        {"declared at the cap", cap, SheetFormat::xlsx, FormatProbe::smallEntryLimit},
        {"declared 1,000 bytes", 1000, SheetFormat::xlsx, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The Numbers index gives the probe something to fall back on, which makes a skipped
        // content-types part visible as a different format. The test keeps its own share of the
        // source to read the tally while the archive uses it.
        const auto source = std::make_shared<CountingSource>(probeBytes(package(
            {deflated("[Content_Types].xml", stream, c.declared), stored("Index.zip", "x")})));
        const ZipArchive archive(source);
        // Opening the archive already reads from the source, so the tally is taken afterwards and
        // only the probe's own reads are compared.
        const std::int64_t lentAfterOpen = source->lent();
        // The counter belongs to the thread and may hold output from earlier work, so only the
        // difference counts, and inflation on another thread would not show up.
        const std::int64_t producedBefore = detail::Backend::InflateStream::producedOnThisThread();
        EXPECT_EQ(FormatProbe::formatOfArchive(archive), c.format);
        EXPECT_EQ(detail::Backend::InflateStream::producedOnThisThread() - producedBefore,
                  c.inflatedBytes);
        // At most a few compressed chunks of the 6.8 MB stream are read.
        EXPECT_LT(source->lent() - lentAfterOpen, 1 << 20);
        // For an entry over the cap not even compressed bytes may be read, so the refusal has to
        // rest on the size in the directory record.
        if (c.inflatedBytes == 0) {
            EXPECT_EQ(source->lent(), lentAfterOpen);
        }
    }
}

// A content-types part that opens but cannot be read is no content-types part: the probe moves
// on to the next test instead of failing.
TEST(FormatProbeArchive, UnreadableContentTypesFallThrough) {
    // The true stream is needed for the last case, where its first half is valid but stops before
    // the declared size is reached.
    const std::string deflatedTypes = testsupport::rawDeflate(contentTypes);
    const auto withTypes = [](TestEntry types) {
        // The index first, so that a damaged content-types record touches no other entry.
        return package({stored("Index.zip", "x"), std::move(types)});
    };
    const auto named = [](TestEntry entry) {
        // The name given earlier is overwritten, so the entries below can be made with an empty
        // one.
        entry.name = "[Content_Types].xml";
        return entry;
    };
    TestEntry longExtra = named(stored("", contentTypes));
    // The local header now claims 65,535 bytes of extra field, far more than this small package
    // holds, so the entry's data would start past the end.
    longExtra.localExtraLength = 0xFFFF;
    TestEntry twoSizes = named(stored("", contentTypes));
    // A stored entry is not compressed, so both of its sizes must agree. Declaring 3 bytes for the
    // much longer text contradicts that.
    twoSizes.uncompressedSize = 3;
    TestEntry method12 = named(stored("", contentTypes));
    // The method is neither 0 for stored nor 8 for DEFLATE, so there is no way to decode the
    // entry.
    method12.method = 12;
    struct Case {
        std::string name;
        std::string bytes;
    };
    const Case cases[] = {
        {"local header runs past the end", withTypes(longExtra)},
        {"stored with two sizes", withTypes(twoSizes)},
        {"unsupported method", withTypes(method12)},
        {"damaged deflate",
         withTypes(deflated("[Content_Types].xml", "\xff\xff\xff", contentTypes.size()))},
        {"deflate cut short", withTypes(deflated("[Content_Types].xml",
                                                 deflatedTypes.substr(0, deflatedTypes.size() / 2),
                                                 contentTypes.size()))},
    };
    // The archive, buffer and source forms must all reach the index. The buffer form also gets a
    // workbook name, which must not override what the package holds.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatProbe::formatOfArchive(ZipArchive(probeBytes(c.bytes))),
                  SheetFormat::numbers);
        EXPECT_EQ(FormatProbe::probe(probeBytes(c.bytes), "book.xlsx"),
                  FormatProbe::spreadsheet(SheetFormat::numbers));
        EXPECT_EQ(FormatProbe::probe(std::make_shared<DataByteSource>(probeBytes(c.bytes))),
                  FormatProbe::spreadsheet(SheetFormat::numbers));
    }
}

TEST(FormatProbeLocation, BundlesAndFiles) {
    // The process id keeps test runs at the same time out of each other's directory. Clearing it
    // first removes what an earlier run with the same id may have left, such as an index that
    // would turn the partial bundle into a real one.
    const auto root = std::filesystem::temp_directory_path()
                    / ("corvane-probe-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "zipped.numbers");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything probes it.
    std::ofstream(root / "zipped.numbers" / "Index.zip") << "x";
    std::filesystem::create_directories(root / "indexed.numbers" / "Index");
    std::ofstream(root / "indexed.numbers" / "Index" / "Document.iwa") << "x";
    // This directory has the right extension and an Index folder but no document inside, so
    // neither the name nor the folder alone may make it a bundle.
    std::filesystem::create_directories(root / "partial.numbers" / "Index");
    std::ofstream(root / "notes.xlsx") << "a,b\n";

    EXPECT_TRUE(NumbersBundle::isBundle(root / "zipped.numbers"));
    EXPECT_TRUE(NumbersBundle::isBundle(root / "indexed.numbers"));
    EXPECT_FALSE(NumbersBundle::isBundle(root / "partial.numbers"));
    EXPECT_FALSE(NumbersBundle::isDirectory(root / "notes.xlsx"));
    // A missing path simply gives false here, whereas probing one throws, as checked further down.
    EXPECT_FALSE(NumbersBundle::isDirectory(root / "missing"));
    EXPECT_EQ(FormatProbe::probe(root / "zipped.numbers"),
              FormatProbe::spreadsheet(SheetFormat::numbers));
    EXPECT_EQ(FormatProbe::probe(root / "partial.numbers"), FormatProbe::unrecognized());
    EXPECT_EQ(FormatProbe::detectFormat(root / "indexed.numbers"), SheetFormat::numbers);
    // The content is plain text, so the workbook extension is overruled for a file on disk just as
    // it is for a buffer.
    EXPECT_EQ(FormatProbe::probe(root / "notes.xlsx"), FormatProbe::spreadsheet(SheetFormat::csv));
    EXPECT_EQ(FormatProbe::detectFormat(root / "notes.xlsx"), SheetFormat::csv);
    EXPECT_THROW((void)FormatProbe::probe(root / "missing.xlsx"), SheetError);
    // The EXPECT checks above don't leave the test when they fail, so the directory is still
    // removed then.
    std::filesystem::remove_all(root);
}

TEST(FormatProbeCorpus, RealFilesProbeAsTheirKind) {
    const auto manifest = testsupport::readTable(testsupport::corpusPath() / "MANIFEST.tsv");
    // Without a corpus the test is skipped and not failed, because the exact counts at the end
    // could never be met.
    if (manifest.empty())
        GTEST_SKIP() << "no corpus at " << testsupport::corpusPath();
    int encrypted = 0;
    int workbooks = 0;
    for (const auto &row : manifest) {
        // This drops the heading row and any row too short for the features column, which is read
        // below as row[5].
        if (row.size() < 6 || row[0] == "path")
            continue;
        SCOPED_TRACE(row[0]);
        const auto path = testsupport::corpusPath() / row[0];
        const std::string &features = row[5];
        const FormatProbe probe = FormatProbe::probe(path);
        const std::string bytes = testsupport::readFileBytes(path);
        // The buffer form never throws and agrees with the file form.
        EXPECT_EQ(FormatProbe::probe(probeBytes(bytes), path.filename().string()), probe);
        // The first matching branch decides, so the order matters: the features and names that
        // mark special files come before the general ZIP branch, which would otherwise judge some
        // of them as ordinary workbooks. A file that matches no branch is still checked for
        // agreement between its two probes.
        if (features.find("encrypted") != std::string::npos) {
            ++encrypted;
            EXPECT_EQ(probe, FormatProbe::unopenable(UnopenableInput::encryptedOOXML));
        } else if (row[0] == "calamine/any_sheets.xls") {
            EXPECT_EQ(probe, FormatProbe::unopenable(UnopenableInput::legacyCompoundFile));
        } else if (row[0] == "xlnt/1_powerpoint_presentation.xlsx") {
            EXPECT_EQ(probe, FormatProbe::unopenable(UnopenableInput::notASpreadsheet));
        } else if (features.find("xlsb-binary") != std::string::npos) {
            EXPECT_EQ(probe, FormatProbe::unopenable(UnopenableInput::binaryWorkbook));
        } else if (row[0] == "calamine/any_sheets.ods") {
            EXPECT_EQ(probe, FormatProbe::spreadsheet(SheetFormat::ods));
        } else if (features.find("corrupt-zip") != std::string::npos) {
            EXPECT_EQ(probe, FormatProbe::unrecognized());
        } else if (Zip::looksLikeZip(spanOf(bytes.substr(0, 4)))) {
            const ZipArchive archive(probeBytes(bytes));
            const auto types = ZipInspection(probeBytes(bytes)).data("[Content_Types].xml");
            // A package without this part gives no expected format to compare with, so it is left
            // out of the workbook count.
            if (!types)
                continue;
            ++workbooks;
            // The expected format comes from a plain text search in the part itself and not from
            // the probe, so the two are worked out separately.
            const bool macro =
                types->view().find("ms-excel.sheet.macroEnabled.main+xml") != std::string::npos;
            EXPECT_EQ(probe, FormatProbe::spreadsheet(macro ? SheetFormat::xlsm : SheetFormat::xlsx));
        }
    }
    // The totals catch a corpus or manifest change that would leave a branch above without files,
    // since the loop would then pass without checking it.
    EXPECT_EQ(encrypted, 12);
    EXPECT_GT(workbooks, 250);
}

} // namespace
} // namespace zedaridev
