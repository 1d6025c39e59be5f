#include "ZedarIdev/zip/ZipPackager.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/Deflate.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipFileWriter.h"
#include "ZedarIdev/zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <stop_token>

#include <unistd.h>

using namespace zedaridev;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> packagerBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

/// Bytes from hexadecimal text; spaces, line breaks and "|" separate nothing.
std::vector<std::uint8_t> fromHex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (char c : hex) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            continue;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    return bytes;
}

std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::uint32_t u32At(const std::vector<std::uint8_t> &bytes, std::size_t offset) {
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16)
           | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}
std::uint16_t packagerU16At(const std::vector<std::uint8_t> &bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

class PackagerScratch {
public:
    PackagerScratch() {
        std::string pattern = (fs::temp_directory_path() / "corvane-zip-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~PackagerScratch() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    fs::path operator/(const std::string &name) const { return m_path / name; }

private:
    fs::path m_path;
};

void writeFile(const fs::path &path, const std::vector<std::uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

bool toolAvailable(const char *tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

/// Runs the independent readers installed by the set-up script over a package: Info-ZIP's
/// `unzip -t` and `zipinfo -v`, and Python's zipfile (every entry read and checked). Returns
/// the names of the checks that failed; tools that are missing are skipped. `zipinfo -v` takes
/// seconds on tens of thousands of entries, so it can be left out for such a package.
std::vector<std::string> independentReadersRefuse(const fs::path &package,
                                                  bool withZipinfo = true) {
    std::vector<std::string> failures;
    const std::string quoted = "'" + package.string() + "'";
    if (toolAvailable("unzip")
        && std::system(("unzip -tqq " + quoted + " >/dev/null 2>&1").c_str()) != 0)
        failures.push_back("unzip -t");
    if (withZipinfo && toolAvailable("zipinfo")
        && std::system(("zipinfo -v " + quoted + " >/dev/null 2>&1").c_str()) != 0)
        failures.push_back("zipinfo -v");
    if (toolAvailable("python3")
        && std::system(("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                        "sys.exit(1 if z.testzip() is not None else 0)' "
                        + quoted + " >/dev/null 2>&1")
                           .c_str())
               != 0)
        failures.push_back("python zipfile");
    return failures;
}

std::vector<std::uint8_t> xmlLikeText(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < length)
        text += "<row r=\"" + std::to_string(random() % 100000) + "\"><c t=\"s\"><v>"
                + std::to_string(random() % 5000) + "</v></c></row>";
    text.resize(length);
    return packagerBytes(text);
}

} // namespace

TEST(ZipPackager, TinyPackageGoldenBytes) {
    ZipWriter writer;
    writer.addEntry("a.txt", packagerBytes("hello"));
    const ByteBuffer package = writer.finish();
    const auto expected = fromHex(
        // local header: signature, version 20, UTF-8 flag, stored, time 0, date 0x5C21,
        // crc 0x3610a686, sizes 5 and 5, name length 5, no extra; name; data
        "504b0304 1400 0008 0000 0000 215c 86a61036 05000000 05000000 0500 0000"
        "612e747874 68656c6c6f"
        // central header at 40: made by 20, needs 20, flag, method, time, date, crc, sizes,
        // name length, extra 0, comment 0, disk 0, internal 0, external 0, offset 0; name
        "504b0102 1400 1400 0008 0000 0000 215c 86a61036 05000000 05000000 0500 0000 0000"
        "0000 0000 00000000 00000000 612e747874"
        // end record: disks 0, 1 entry, 1 in total, directory of 51 bytes at 40
        "504b0506 0000 0000 0100 0100 33000000 28000000 0000");
    EXPECT_EQ(package.toVector(), expected);
}

TEST(ZipPackager, ForcedZip64GoldenBytes) {
    ZipWriter writer;
    writer.setForceZip64(true);
    writer.addEntry("a.txt", packagerBytes("hello"));
    const ByteBuffer package = writer.finish();
    const auto expected = fromHex(
        // local header: version 45, real sizes in the 32-bit fields, extra of 20 bytes
        "504b0304 2d00 0008 0000 0000 215c 86a61036 05000000 05000000 0500 1400 612e747874"
        "0100 1000 0500000000000000 0500000000000000 68656c6c6f"
        // central header at 60: markers in sizes and offset, extra of 28 bytes
        "504b0102 2d00 2d00 0008 0000 0000 215c 86a61036 ffffffff ffffffff 0500 1c00 0000"
        "0000 0000 00000000 ffffffff 612e747874"
        "0100 1800 0500000000000000 0500000000000000 0000000000000000"
        // ZIP64 end record at 139: size 44, versions 45, disks 0, 1 entry twice, directory
        // of 79 bytes at 60
        "504b0606 2c00000000000000 2d00 2d00 00000000 00000000 0100000000000000"
        "0100000000000000 4f00000000000000 3c00000000000000"
        // locator: disk 0, record at 139, 1 disk
        "504b0607 00000000 8b00000000000000 01000000"
        // end record
        "504b0506 0000 0000 0100 0100 4f000000 3c000000 0000");
    EXPECT_EQ(package.toVector(), expected);
}

TEST(ZipPackager, StreamedEntryGoldenBytes) {
    ZipWriter writer;
    writer.beginEntry("s.txt");
    writer.writeText("01234");
    writer.writeData(packagerBytes("56789"));
    writer.endEntry();
    const std::vector<std::uint8_t> package = writer.finish().toVector();

    // The compressed bytes come from the compressor; they must inflate to the text.
    ASSERT_GT(package.size(), 40u);
    const std::uint32_t compressedSize = u32At(package, 18);
    ASSERT_LT(compressedSize, package.size());
    const std::vector<std::uint8_t> compressed(package.begin() + 35,
                                               package.begin() + 35 + compressedSize);
    EXPECT_EQ(Deflate::inflateBytes(compressed, 10).toString(), "0123456789");

    const auto sizeHex = [](std::uint64_t value, int width) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return bytes;
    };
    // In memory the local header is written when the entry ends, so it needs no ZIP64 field.
    const auto expected = joined({
        // local header: version 20, crc 0xa684c7c6, compressed size, 10, no extra field
        fromHex("504b0304 1400 0008 0800 0000 215c c6c784a6"),
        sizeHex(compressedSize, 4),
        fromHex("0a000000 0500 0000 732e747874"),
        compressed,
        // central header: version 20, no extra field
        fromHex("504b0102 1400 1400 0008 0800 0000 215c c6c784a6"),
        sizeHex(compressedSize, 4),
        fromHex("0a000000 0500 0000 0000 0000 0000 00000000 00000000 732e747874"),
        fromHex("504b0506 0000 0000 0100 0100 33000000"),
        sizeHex(35 + compressedSize, 4),
        fromHex("0000"),
    });
    EXPECT_EQ(package, expected);
}

TEST(ZipPackager, ChoosesStoredOrDeflated) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> noise(1000);
    for (auto &byte : noise)
        byte = static_cast<std::uint8_t>(random());
    struct Case {
        const char *name;
        std::vector<std::uint8_t> data;
        bool storeOnly;
        std::uint16_t method;
    };
    const Case cases[] = {
        {"64 repeated bytes", std::vector<std::uint8_t>(64, 'x'), false, 0},
        {"65 repeated bytes", std::vector<std::uint8_t>(65, 'x'), false, 8},
        {"incompressible", noise, false, 0},
        {"store only", std::vector<std::uint8_t>(5000, 'x'), true, 0},
        {"empty", {}, false, 0},
    };
    ZipWriter writer;
    for (const Case &c : cases)
        writer.addEntry(c.name, c.data, c.storeOnly);
    const std::vector<std::uint8_t> package = writer.finish().toVector();

    std::size_t offset = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(u32At(package, offset), 0x04034b50u);
        EXPECT_EQ(packagerU16At(package, offset + 8), c.method);
        EXPECT_EQ(packagerU16At(package, offset + 10), 0);      // time
        EXPECT_EQ(packagerU16At(package, offset + 12), 0x5C21); // date
        EXPECT_EQ(u32At(package, offset + 22), c.data.size());
        const std::uint32_t compressedSize = u32At(package, offset + 18);
        if (c.method == 0)
            EXPECT_EQ(compressedSize, c.data.size());
        else
            EXPECT_LT(compressedSize, c.data.size());
        offset += 30 + packagerU16At(package, offset + 26) + compressedSize;
    }

    PackagerScratch scratch;
    writeFile(scratch / "choices.zip", package);
    EXPECT_EQ(independentReadersRefuse(scratch / "choices.zip"), std::vector<std::string>{});
}

TEST(ZipPackager, EmptyPackageIsTheEndRecordAlone) {
    ZipWriter writer;
    EXPECT_EQ(writer.finish().toVector(),
              fromHex("504b0506 0000 0000 0000 0000 00000000 00000000 0000"));
}

// Entry counts above 65,534 do not fit the end record, which then says 0xFFFF and the ZIP64
// end records carry the count.
TEST(ZipPackager, EntryCountsDecideTheZip64EndRecords) {
    PackagerScratch scratch;
    for (std::size_t count : {std::size_t{65534}, std::size_t{65535}}) {
        SCOPED_TRACE(count);
        ZipWriter writer;
        for (std::size_t i = 0; i < count; ++i)
            writer.addEntry("e" + std::to_string(i), {});
        const std::vector<std::uint8_t> package = writer.finish().toVector();
        const std::size_t end = package.size() - 22;
        ASSERT_EQ(u32At(package, end), 0x06054b50u);
        const bool zip64 = count == 65535;
        EXPECT_EQ(packagerU16At(package, end + 8), zip64 ? 0xFFFF : count);
        EXPECT_EQ(packagerU16At(package, end + 10), zip64 ? 0xFFFF : count);
        EXPECT_EQ(u32At(package, end - 20) == 0x07064b50u, zip64);
        if (zip64) {
            EXPECT_EQ(u32At(package, end - 76), 0x06064b50u);
            EXPECT_EQ(u32At(package, end - 76 + 24), count); // total entry count, low half
        }
        const ZipArchive archive{ByteBuffer::copyOf(std::span<const std::uint8_t>(package))};
        EXPECT_EQ(archive.names().size(), count);
        EXPECT_EQ(archive.names().back(), "e" + std::to_string(count - 1));
        const fs::path path = scratch / ("entries-" + std::to_string(count) + ".zip");
        writeFile(path, package);
        EXPECT_EQ(independentReadersRefuse(path, zip64), std::vector<std::string>{});
    }
}

// A central directory too large for 32 bits needs the ZIP64 end records even when nothing else
// does; without them the end record would carry markers that no record explains.
TEST(ZipPackager, EndRecordZip64Decision) {
    struct Case {
        bool force;
        std::uint64_t entries;
        std::uint64_t directoryOffset;
        std::uint64_t directorySize;
        bool anyEntryZip64;
        bool expected;
    };
    const Case cases[] = {
        {false, 3, 1000, 200, false, false},        {true, 3, 1000, 200, false, true},
        {false, 65534, 1000, 200, false, false},    {false, 65535, 1000, 200, false, true},
        {false, 3, 0xFFFFFFFE, 200, false, false},  {false, 3, 0xFFFFFFFF, 200, false, true},
        {false, 3, 1000, 0xFFFFFFFE, false, false}, {false, 3, 1000, 0xFFFFFFFF, false, true},
        {false, 3, 1000, 200, true, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ZipPackager::endNeedsZip64(c.force, c.entries, c.directoryOffset, c.directorySize,
                                             c.anyEntryZip64),
                  c.expected)
            << c.entries << " entries, directory at " << c.directoryOffset << " of "
            << c.directorySize;
    }
}

// An output whose first byte lies just below 4 GiB, so entries land at offsets that need ZIP64
// without writing gigabytes. Only the bytes past the base are kept.
class HighOffsetOutput final : public ZipOutput {
public:
    static constexpr std::uint64_t base = 0xFFFFFF00;
    std::uint64_t count() const override { return base + bytes.size(); }
    void write(std::span<const std::uint8_t> data) override {
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    void patch(std::uint64_t offset, std::span<const std::uint8_t> data) override {
        std::copy(data.begin(), data.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(offset - base));
    }
    std::vector<std::uint8_t> bytes;
};

TEST(ZipPackager, OffsetsPastFourGibibytesUseZip64) {
    HighOffsetOutput output;
    ZipPackager packager(output);
    packager.addEntry("low", packagerBytes(std::string(300, 'L')), true); // header at base
    packager.addEntry("high", packagerBytes("H"));                        // header past 4 GiB
    packager.finish();
    const auto &bytes = output.bytes;

    // The first entry's offset fits; the second's does not and moves into the extra field.
    const std::size_t firstCentral = 30 + 3 + 300 + 30 + 4 + 1;
    ASSERT_EQ(u32At(bytes, firstCentral), 0x02014b50u);
    EXPECT_EQ(packagerU16At(bytes, firstCentral + 4), 20);
    EXPECT_EQ(u32At(bytes, firstCentral + 42), HighOffsetOutput::base);
    const std::size_t secondCentral = firstCentral + 46 + 3;
    ASSERT_EQ(u32At(bytes, secondCentral), 0x02014b50u);
    EXPECT_EQ(packagerU16At(bytes, secondCentral + 4), 45);
    EXPECT_EQ(u32At(bytes, secondCentral + 42), 0xFFFFFFFFu);
    EXPECT_EQ(packagerU16At(bytes, secondCentral + 30), 28);
    const std::size_t extra = secondCentral + 46 + 4;
    EXPECT_EQ(u32At(bytes, extra + 20) | (std::uint64_t{u32At(bytes, extra + 24)} << 32),
              HighOffsetOutput::base + 30 + 3 + 300);

    // The directory itself starts past 4 GiB: ZIP64 end records and a marker in the end record.
    const std::size_t end = bytes.size() - 22;
    EXPECT_EQ(u32At(bytes, end - 20), 0x07064b50u);
    EXPECT_EQ(u32At(bytes, end + 16), 0xFFFFFFFFu);
    const std::size_t record = end - 76;
    ASSERT_EQ(u32At(bytes, record), 0x06064b50u);
    EXPECT_EQ(u32At(bytes, record + 48) | (std::uint64_t{u32At(bytes, record + 52)} << 32),
              HighOffsetOutput::base + firstCentral);
}

// The file writer patches a local header written up front (always with a ZIP64 field), the
// memory writer writes it when the entry ends; entries, payloads and checksums are the same.
TEST(ZipFileWriter, WritesTheSameEntriesAsTheMemoryWriter) {
    PackagerScratch scratch;
    const auto big = xmlLikeText(3'000'000, 1);
    const auto run = [&](auto &writer) {
        writer.addEntry("[Content_Types].xml", packagerBytes("<Types/>"));
        writer.beginEntry("xl/worksheets/sheet1.xml");
        for (std::size_t offset = 0; offset < big.size(); offset += 100'000)
            writer.writeData(std::span(big).subspan(
                offset, std::min<std::size_t>(100'000, big.size() - offset)));
        writer.endEntry();
        writer.beginEntry("xl/empty.xml");
        writer.endEntry();
        writer.addEntry("xl/workbook.xml", xmlLikeText(5000, 2));
        writer.writeEntry("docProps/raw.bin", packagerBytes("raw"), 0, 0x1ab3db55, 3);
    };
    ZipWriter memory;
    run(memory);
    const std::vector<std::uint8_t> expected = memory.finish().toVector();

    const fs::path path = scratch / "streamed.xlsx";
    ZipFileWriter file(path);
    run(file);
    file.finish();
    const std::string written = testsupport::readFileBytes(path);
    const ZipArchive fromMemory{ByteBuffer(expected)};
    const ZipArchive fromFile{ByteBuffer(std::vector<std::uint8_t>(written.begin(), written.end()))};
    for (const char *name : {"[Content_Types].xml", "xl/worksheets/sheet1.xml", "xl/empty.xml",
                             "xl/workbook.xml", "docProps/raw.bin"}) {
        SCOPED_TRACE(name);
        const auto memoryEntry = fromMemory.compressedEntry(name);
        const auto fileEntry = fromFile.compressedEntry(name);
        EXPECT_EQ(fileEntry.data.toVector(), memoryEntry.data.toVector());
        EXPECT_EQ(fileEntry.entry.crc32, memoryEntry.entry.crc32);
        EXPECT_EQ(fileEntry.entry.uncompressedSize, memoryEntry.entry.uncompressedSize);
    }
    EXPECT_EQ(written.size(), expected.size() + 2 * 20) << "one ZIP64 field per streamed entry";
    EXPECT_EQ(independentReadersRefuse(path), std::vector<std::string>{});

    PackagerScratch forced;
    ZipFileWriter forcedWriter(forced / "forced.xlsx");
    forcedWriter.setForceZip64(true);
    run(forcedWriter);
    forcedWriter.finish();
    EXPECT_EQ(independentReadersRefuse(forced / "forced.xlsx"), std::vector<std::string>{});
}

TEST(ZipFileWriter, AbandonLeavesThePartialFile) {
    PackagerScratch scratch;
    const fs::path path = scratch / "partial.xlsx";
    {
        ZipFileWriter writer(path);
        writer.addEntry("first.xml", packagerBytes("<first/>"));
        writer.beginEntry("second.xml");
        writer.writeData(xmlLikeText(200'000, 3));
        writer.abandon();
        writer.abandon(); // a second abandon is harmless
    }
    const std::string bytes = testsupport::readFileBytes(path);
    // The first entry and the second's header are there; no central directory or end record.
    ASSERT_GE(bytes.size(), 38u + 8u + 30u + 10u + 20u);
    EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(bytes.substr(30 + 9 + 8, 4), "PK\x03\x04");
    EXPECT_EQ(bytes.find("PK\x05\x06"), std::string::npos);
    EXPECT_EQ(bytes.find("PK\x01\x02"), std::string::npos);
}

TEST(ZipFileWriter, OpenFailureSentence) {
    PackagerScratch scratch;
    try {
        ZipFileWriter writer(scratch / "missing" / "Book.xlsx");
        FAIL() << "a file in a missing folder was opened";
    } catch (const SheetError &error) {
        EXPECT_STREQ(error.what(), "input/output failure: cannot open Book.xlsx for writing");
    }
}

// Cancellation is checked when an entry is added or begun, for each streamed piece, and when
// the package is finished; completing an entry already begun is not cut short.
TEST(ZipPackager, CancellationFiresAtEachNamedPoint) {
    PackagerScratch scratch;
    struct Case {
        const char *point;
        bool cancels;
        std::function<void(ZipFileWriter &)> prepare;
        std::function<void(ZipFileWriter &)> act;
    };
    const auto noPreparation = [](ZipFileWriter &) {};
    const auto openEntry = [](ZipFileWriter &writer) { writer.beginEntry("s.xml"); };
    const Case cases[] = {
        {"addEntry", true, noPreparation,
         [](ZipFileWriter &w) { w.addEntry("a", packagerBytes("x")); }},
        {"beginEntry", true, noPreparation, [](ZipFileWriter &w) { w.beginEntry("s.xml"); }},
        {"writeData", true, openEntry, [](ZipFileWriter &w) { w.writeText("<x/>"); }},
        {"finish", true, noPreparation, [](ZipFileWriter &w) { w.finish(); }},
        {"writeEntry", false, noPreparation,
         [](ZipFileWriter &w) { w.writeEntry("r", packagerBytes("x"), 0, 0x8cdc1683, 1); }},
        {"endEntry", false, openEntry, [](ZipFileWriter &w) { w.endEntry(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.point);
        std::stop_source source;
        ZipFileWriter writer(scratch / "cancelled.zip");
        OperationCancellation::run(source.get_token(), [&] {
            c.prepare(writer);
            source.request_stop();
            if (c.cancels)
                EXPECT_THROW(c.act(writer), OperationCancelled);
            else
                EXPECT_NO_THROW(c.act(writer));
        });
        writer.abandon();
    }
}

TEST(ZipPackager, RefusesAnEntryNameTooLongForItsHeader) {
    ZipWriter writer;
    try {
        writer.addEntry(std::string(65536, 'n'), std::vector<std::uint8_t>{1}, false);
        ADD_FAILURE() << "a 65536-byte name was accepted";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "a ZIP entry name is longer than 65535 bytes");
    }
}
