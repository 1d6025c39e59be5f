/*
 * Builds small ZIP packages in memory with ZipWriter and reads them back with ZipArchive,
 * comparing names, contents, checksums and compression methods. A first package supplies one
 * deflated entry, whose compressed bytes are then handed to the package under test without being
 * inflated. Entries reach that package in one call, in pieces between beginEntry and endEntry, or
 * already compressed, and finish yields the bytes the reader opens. The same sequence runs twice,
 * with forced ZIP64 off and then on.
 */
#include "ZedarIdev/zip/ZipWriter.h"

#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace zedaridev;

namespace {

std::vector<std::uint8_t> writerBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The loop overshoots and resize cuts the text to exactly `length`, so the last cell element may
// end mid-tag; the text is only compared as bytes, never parsed. The same seed gives the same text
// on each run.
std::vector<std::uint8_t> worksheetText(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < length)
        text += "<c r=\"B" + std::to_string(random() % 100000) + "\"><v>" + std::to_string(random())
                + "</v></c>";
    text.resize(length);
    return writerBytes(text);
}

} // namespace

// Everything the writer produces reads back through the library's own reader: whole, stored,
// streamed and copied-through entries, with and without forced ZIP64, names and order kept.
TEST(ZipWriter, PackagesReadBackThroughTheReader) {
    std::mt19937 random(11);
    std::vector<std::uint8_t> noise(3000);
    for (auto &byte : noise)
        byte = static_cast<std::uint8_t>(random());
    const auto sheet = worksheetText(2'500'000, 5);

    // An entry copied through still compressed, as a package rewrite does.
    ZipWriter source;
    source.addEntry("xl/styles.xml", worksheetText(20'000, 9));
    const ZipArchive sourceArchive(source.finish());
    const auto copied = sourceArchive.compressedEntry("xl/styles.xml");
    // The copied entry is declared below as method 8 (deflate), so the test stops here if the
    // source package stored it another way.
    ASSERT_EQ(copied.entry.method, 8);

    for (bool forceZip64 : {false, true}) {
        SCOPED_TRACE(forceZip64 ? "forced ZIP64" : "plain");
        ZipWriter writer;
        writer.setForceZip64(forceZip64);
        writer.addEntry("[Content_Types].xml", writerBytes("<Types/>"));
        writer.addEntry("xl/media/noise.bin", noise);
        writer.beginEntry("xl/worksheets/sheet1.xml");
        // 2,500,000 bytes in steps of 65,537 make 39 calls: 38 full pieces and a last one of 9,594
        // bytes, which is why the length is clamped with std::min.
        for (std::size_t offset = 0; offset < sheet.size(); offset += 65'537)
            writer.writeData(std::span(sheet).subspan(
                offset, std::min<std::size_t>(65'537, sheet.size() - offset)));
        writer.endEntry();
        writer.beginEntry("xl/empty.xml");
        writer.endEntry();
        writer.addPart(
            "xl/styles.xml", copied.data.span(),
            ZipWriter::Compression{8, copied.entry.crc32,
                                   static_cast<std::uint64_t>(copied.entry.uncompressedSize)});
        // The literal is split after \xBC because a hex escape takes as many hex digits as follow
        // it, and the "be" of "bersicht" would be read as part of the escape. The two bytes are
        // the UTF-8 form of "ü".
        writer.addEntry("docProps/\xC3\xBC"
                        "bersicht.xml",
                        writerBytes("<x/>"), true);

        const ZipArchive archive(writer.finish());
        const std::vector<std::string> expectedNames = {"[Content_Types].xml",
                                                        "xl/media/noise.bin",
                                                        "xl/worksheets/sheet1.xml",
                                                        "xl/empty.xml",
                                                        "xl/styles.xml",
                                                        "docProps/\xC3\xBC"
                                                        "bersicht.xml"};
        EXPECT_EQ(archive.names(), expectedNames);
        EXPECT_EQ(archive.read("[Content_Types].xml").toString(), "<Types/>");
        EXPECT_EQ(archive.read("xl/media/noise.bin").toVector(), noise);
        EXPECT_EQ(archive.read("xl/worksheets/sheet1.xml").toVector(), sheet);
        EXPECT_TRUE(archive.read("xl/empty.xml").empty());
        EXPECT_EQ(archive.read("xl/styles.xml"), sourceArchive.read("xl/styles.xml"));
        for (const std::string &name : archive.names()) {
            SCOPED_TRACE(name);
            const ZipArchive::Entry *entry = archive.find(name);
            ASSERT_NE(entry, nullptr);
            // Checks the recorded checksum against one computed afresh from the bytes read, which
            // also covers the copied entry, whose CRC was passed in by the caller.
            EXPECT_EQ(entry->crc32, CRC32::checksum(archive.read(name).span()));
        }
        // Random bytes gain nothing from deflate, so the noise is expected to be stored (method
        // 0), while the repetitive sheet text is expected to be deflated (method 8).
        EXPECT_EQ(archive.find("xl/media/noise.bin")->method, 0);
        EXPECT_EQ(archive.find("xl/worksheets/sheet1.xml")->method, 8);
    }
}
