/*
 * Builds small ZIP archives in memory, damages chosen header fields or streams, and checks how
 * PreservingZIP opens, reads, edits and writes them. Test entries go through a builder into a byte
 * string, which is patched at fixed header offsets and then opened; a refusal is compared by its
 * exact sentence. Edits are checked by writing the package and opening the result again, in places
 * with a second ZIP reader as well. The patching relies on the entry order and name lengths of the
 * built archives, so a change to a shared builder moves the offsets used by the tests.
 */
#include "ExcelEngine/package/PreservingZIP.h"

#include "ExcelEngine/tests/support/ExcelErrorSentence.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/tests/support/ZipTestArchive.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace excelengine {
namespace {

// std::vector copies a copyable element when it grows if the element's move may throw, so losing
// noexcept here would turn cheap moves into copies without any error.
static_assert(std::is_nothrow_move_constructible_v<PreservingZIP>);

using testsupport::invalidPackageSentence;
using zedaridev::ByteBuffer;
using zedaridev::testsupport::rawDeflate;
using zedaridev::testsupport::TestArchive;
using zedaridev::testsupport::TestEntry;

// Callers pass temporaries and local strings and go on using the package after those are gone, as
// in zipBytesOf(twoEntryArchive()), so the result has to hold its own bytes and not a view.
ByteBuffer zipBytesOf(std::string_view text) {
    return ByteBuffer::copyOf(text);
}

// Reads two bytes, low byte first, without a bounds check. The casts to unsigned char matter where
// char is signed: the bytes FF 00 would otherwise sign-extend and read as 0xFFFF instead of
// 0x00FF.
std::uint16_t zipGet16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at])
                                      | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}
// The upper half is widened to 32 bits before the shift, because a 16-bit value promotes to int
// and shifting one of 0x8000 or more by 16 would not fit there.
std::uint32_t get32(std::string_view bytes, std::size_t at) {
    return zipGet16(bytes, at) | (static_cast<std::uint32_t>(zipGet16(bytes, at + 2)) << 16);
}
// Overwrites two bytes in place, low byte first. The length of the archive stays the same, so
// offsets worked out before a patch still hold after it.
void set16(std::string &bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}
// Writes the low half first, so 0x12345678 becomes the bytes 78 56 34 12, the order get32 reads
// back.
void set32(std::string &bytes, std::size_t at, std::uint32_t value) {
    set16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
    set16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Where the first central record of a built archive without comment starts.
std::size_t firstCentralRecord(const std::string &zip) {
    // The end record is 22 bytes long without a comment and holds the directory offset at byte 16,
    // which is 6 bytes before the end of the archive. With a comment these bytes would be
    // something else.
    return get32(zip, zip.size() - 6);
}

const std::string sheetXML = "<sheetData><row r=\"1\"><c r=\"A1\"><v>42</v></c></row></sheetData>";

// The data goes in as given, whatever the method says. Passing method 8 with filler bytes
// therefore gives an entry whose headers can be tested at opening, though its data is no real
// deflate stream.
TestEntry stored(std::string name, std::string data, std::uint16_t method = 0) {
    TestEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    entry.method = method;
    return entry;
}

// CRC and expanded size describe the text before compression, while the entry's data is already
// the raw stream, so both must be set here from the text. Tests then override one of them to make
// a header that lies.
TestEntry deflated(std::string name, const std::string &text) {
    TestEntry entry = stored(std::move(name), rawDeflate(text), 8);
    entry.crc = PreservingZIP::checksum(zipBytesOf(text).span());
    entry.uncompressedSize = text.size();
    return entry;
}

// Several tests count on this layout: no archive comment, the first local header at byte 0, a
// deflated xl/workbook.xml as entry 0 and a stored docProps/app.xml as entry 1.
std::string twoEntryArchive() {
    TestArchive archive;
    archive.entries = {deflated("xl/workbook.xml", "<workbook/>"),
                       stored("docProps/app.xml", "app")};
    return archive.build();
}

// A package built by `make`, opened, and the sentence of that opening.
struct OpenCase {
    std::string_view name;
    // Called in the loop and not while the table is built, so just one crafted archive exists at a
    // time; the largest holds more than 21 million bytes of filler.
    std::function<std::string()> make;
    std::string_view sentence;
};

// The cases run roughly in the order of the structures they damage: end record, central directory,
// then local headers. Where the sentence names a part, the expected name also shows which entry
// tripped the check, which matters for the limits on all parts together.
TEST(PreservingZIPOpen, RefusesMalformedDirectoriesWithTheirSentence) {
    const auto archiveOf = [](std::vector<TestEntry> entries) {
        TestArchive archive;
        archive.entries = std::move(entries);
        return archive;
    };
    // Changes one 16-bit field of the first central record, that of xl/workbook.xml. Offset 0 hits
    // the lower half of the signature, 8 the flags and 32 the comment length.
    const auto patchedCentral = [](std::size_t offset, std::uint16_t value) {
        std::string zip = twoEntryArchive();
        set16(zip, firstCentralRecord(zip) + offset, value);
        return zip;
    };
    const OpenCase cases[] = {
        {"21 bytes", [] { return std::string(21, '\0'); }, "The ZIP directory is missing."},
        {"no end record", [] { return std::string(100, 'x'); }, "The ZIP directory is missing."},
        {"comment one byte short of the end",
         [] {
             // The end record declares a comment of 4 bytes but 5 follow it. An end record counts
             // only when its comment reaches exactly to the end of the data, so none is found.
             TestArchive archive;
             archive.comment = "note";
             return archive.build() + "!";
         },
         "The ZIP directory is missing."},
        {"0xFFFF entries",
         [&] {
             // 0xFFFF in the 16-bit entry count is the ZIP64 marker that the real count is stored
             // elsewhere, so it is refused as a format and not read as 65,535 entries.
             TestArchive archive;
             archive.entryCount = 0xFFFF;
             return archive.build();
         },
         "Split and ZIP64 packages are not supported."},
        {"directory offset 0xFFFFFFFF",
         [&] {
             TestArchive archive;
             archive.directoryOffset = 0xFFFFFFFF;
             return archive.build();
         },
         "Split and ZIP64 packages are not supported."},
        {"second disk",
         [] {
             std::string zip = twoEntryArchive();
             // Byte 4 of the 22-byte end record, 18 before the end, is the number of this disk;
             // anything but 0 means a split archive.
             set16(zip, zip.size() - 18, 1);
             return zip;
         },
         "Split and ZIP64 packages are not supported."},
        {"directory past the end record",
         [] {
             std::string zip = twoEntryArchive();
             // The directory size is at byte 12 of the end record, 10 before the end. One more
             // byte makes offset plus size reach into the end record itself.
             set32(zip, zip.size() - 10, get32(zip, zip.size() - 10) + 1);
             return zip;
         },
         "Invalid ZIP directory bounds."},
        {"record signature", [&] { return patchedCentral(0, 0x1234); },
         "Invalid ZIP directory entry."},
        {"comment length past the directory", [&] { return patchedCentral(32, 500); },
         "Invalid or duplicate ZIP part name."},
        {"leading slash", [&] { return archiveOf({stored("/xl/a.xml", "a")}).build(); },
         "Invalid or duplicate ZIP part name."},
        {"dot-dot segment", [&] { return archiveOf({stored("xl/../a.xml", "a")}).build(); },
         "Invalid or duplicate ZIP part name."},
        {"bare dot-dot", [&] { return archiveOf({stored("..", "a")}).build(); },
         "Invalid or duplicate ZIP part name."},
        {"repeated name",
         [&] {
             return archiveOf({stored("a.xml", "1"), stored("a.xml", "2")}).build();
         },
         "Invalid or duplicate ZIP part name."},
        {"NFC and NFD spellings",
         [&] {
             // The first name spells the letter as one code point (C3 A9), the second as e
             // followed by a combining accent (65 CC 81). The bytes differ, yet the names are
             // canonically equivalent and lookup could not tell the entries apart, so they count
             // as duplicates.
             return archiveOf({stored("x/\xC3\xA9.xml", "1"), stored("x/e\xCC\x81.xml", "2")})
                 .build();
         },
         "Invalid or duplicate ZIP part name."},
        {"name not UTF-8", [&] { return archiveOf({stored("a\xFF.xml", "a")}).build(); },
         "Invalid or duplicate ZIP part name."},
        {"encrypted", [&] { return patchedCentral(8, 0x0001); },
         "Encrypted or unsupported ZIP compression in xl/workbook.xml."},
        {"method 12",
         [&] {
             // Three bytes of data are enough, as the method is refused at opening, before the
             // data is read.
             TestEntry entry = stored("a.xml", "BZh", 12);
             return archiveOf({entry}).build();
         },
         "Encrypted or unsupported ZIP compression in a.xml."},
        {"one byte over 128 MiB",
         [&] {
             // The stream for a single x is a few bytes long, so the ratio allowance for larger
             // parts cannot apply and the plain size limit decides.
             TestEntry entry = deflated("big.xml", "x");
             entry.uncompressedSize = PreservingZIP::maxPartSize + 1;
             return archiveOf({entry}).build();
         },
         "ZIP size or local entry limit exceeded in big.xml."},
        {"over 128 MiB at more than 1,000 times its stored bytes",
         [&] {
             // 140,000 stored bytes allow 140,000,000 expanded ones at 1,000 to 1; the declared
             // size is one byte more. The accepted twin of this case is in
             // AcceptsShapesAtTheLimits.
             TestEntry entry = stored("big.xml", std::string(140'000, 'x'), 8);
             entry.uncompressedSize = 140'000'001;
             return archiveOf({entry}).build();
         },
         "ZIP size or local entry limit exceeded in big.xml."},
        {"over 16 GiB together, each part within the ratio",
         [&] {
             std::vector<TestEntry> entries;
             for (int i = 1; i <= 5; ++i) {
                 // Each part may expand to 4,300,000,000 bytes by the ratio and declares
                 // 4,294,967,294, so no part fails alone. Four add up to 17,179,869,176, which is
                 // 8 bytes below 16 GiB, and the fifth crosses it. 0xFFFFFFFE is used because
                 // 0xFFFFFFFF is the ZIP64 marker.
                 TestEntry entry =
                     stored("part" + std::to_string(i) + ".xml", std::string(4'300'000, 'x'), 8);
                 entry.uncompressedSize = 0xFFFFFFFE;
                 entries.push_back(entry);
             }
             return archiveOf(entries).build();
         },
         "ZIP size or local entry limit exceeded in part5.xml."},
        {"over 512 MiB together",
         [&] {
             std::vector<TestEntry> entries;
             for (int i = 1; i <= 5; ++i) {
                 // Four parts of 128 MiB make exactly 512 MiB, which is still accepted, so the
                 // refusal has to name the fifth. The tiny streams keep the ratio allowance out of
                 // play.
                 TestEntry entry = deflated("part" + std::to_string(i) + ".xml", "x");
                 entry.uncompressedSize = PreservingZIP::maxPartSize;
                 entries.push_back(entry);
             }
             return archiveOf(entries).build();
         },
         "ZIP size or local entry limit exceeded in part5.xml."},
        {"local header past the end",
         [&] {
             TestEntry entry = stored("a.xml", "a");
             // The whole archive is far shorter than 1,000 bytes, so there is no room for a local
             // header at the offset the central record gives.
             entry.offset = 1000;
             return archiveOf({entry}).build();
         },
         "ZIP size or local entry limit exceeded in a.xml."},
        {"local signature",
         [] {
             std::string zip = twoEntryArchive();
             zip[0] = 'Q';
             return zip;
         },
         "ZIP size or local entry limit exceeded in xl/workbook.xml."},
        {"data past the end",
         [&] {
             TestEntry entry = stored("a.xml", "abc");
             entry.compressedSize = 500;
             return archiveOf({entry}).build();
         },
         "Truncated ZIP part a.xml."},
        {"local extra past the end",
         [&] {
             TestEntry entry = stored("a.xml", "abc");
             // The data starts after the local header's own name and extra field, so this length
             // pushes the start 65,535 bytes on, past the end, although the central record is in
             // order.
             entry.localExtraLength = 0xFFFF;
             return archiveOf({entry}).build();
         },
         "Truncated ZIP part a.xml."},
        {"local name differs",
         [] {
             std::string zip = twoEntryArchive();
             // Byte 30 is the first letter of the name after the 30 fixed bytes of the local
             // header. The sentence still shows xl/workbook.xml, the name from the central record.
             zip[30] = 'X';
             return zip;
         },
         "ZIP headers disagree in xl/workbook.xml."},
        {"local method differs",
         [] {
             std::string zip = twoEntryArchive();
             // Byte 8 of the first local header is its method. It becomes 0 (stored) while the
             // central record goes on saying 8 (deflate).
             set16(zip, 8, 0);
             return zip;
         },
         "ZIP headers disagree in xl/workbook.xml."},
        {"fewer entries than the directory holds",
         [&] {
             TestArchive archive = archiveOf({stored("a.xml", "1"), stored("b.xml", "2")});
             // Reading the one announced record stops before the end of the directory, and the
             // bytes left over give the mismatch away. Otherwise b.xml would vanish from the
             // package unnoticed.
             archive.entryCount = 1;
             return archive.build();
         },
         "ZIP directory length disagrees."},
        {"zero entries but a directory",
         [&] {
             TestArchive archive = archiveOf({stored("a.xml", "1")});
             archive.entryCount = 0;
             return archive.build();
         },
         "ZIP directory length disagrees."},
    };
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string zip = c.make();
        EXPECT_EQ(invalidPackageSentence([&] { PreservingZIP package(zipBytesOf(zip)); }),
                  c.sentence);
    }
}

TEST(PreservingZIPOpen, AcceptsShapesAtTheLimits) {
    // Returns the package after its archive string has gone out of scope, which works only because
    // the package is given bytes of its own. An entry that breaks a rule throws here and fails the
    // test.
    const auto opens = [](std::vector<TestEntry> entries, std::string comment = {}) {
        TestArchive archive;
        archive.entries = std::move(entries);
        archive.comment = std::move(comment);
        const std::string zip = archive.build();
        return PreservingZIP(zipBytesOf(zip));
    };
    // An empty segment is accepted and the name is kept as written, unlike the leading slash and
    // the dot-dot segments refused above.
    EXPECT_EQ(opens({stored("xl//a.xml", "a")}).partNames(), std::vector<std::string>{"xl//a.xml"});
    EXPECT_EQ(opens({}).entryCount(), 0u);

    TestEntry largest = deflated("big.xml", "x");
    // The stream really expands to one byte. Opening succeeds all the same, because it judges the
    // declared size and leaves the data to be checked by read and check.
    largest.uncompressedSize = PreservingZIP::maxPartSize;
    EXPECT_EQ(opens({largest}).entry(0).expandedSize(), PreservingZIP::maxPartSize);

    // The copies need names of their own, or they would be refused as duplicates before the total
    // of exactly 512 MiB is tested.
    std::vector<TestEntry> fourLargest(4, largest);
    for (int i = 0; i < 4; ++i)
        fourLargest[i].name = "part" + std::to_string(i) + ".xml";
    EXPECT_EQ(opens(fourLargest).entryCount(), 4u);

    // Beyond 128 MiB a part opens while it expands to at most 1,000 times its stored bytes, and
    // so do parts beyond 512 MiB together: the shape of the package that the first edit of a
    // large CSV document makes of its sheet. Before, such a package was refused.
    TestEntry sheet = stored("xl/worksheets/sheet1.xml", std::string(140'000, 'x'), 8);
    sheet.uncompressedSize = 140'000'000;
    EXPECT_EQ(opens({sheet}).entry(0).expandedSize(), 140'000'000u);
    // Together these declare 700,000,000 bytes, well above 512 MiB (536,870,912), and open only
    // because each stays at the ratio of 1,000 to 1.
    std::vector<TestEntry> fiveSheets(5, sheet);
    for (int i = 0; i < 5; ++i)
        fiveSheets[i].name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    EXPECT_EQ(opens(fiveSheets).entryCount(), 5u);

    // The longest comment sits right after the end record and comes back unchanged.
    const std::string comment(0xFFFF, 'c');
    const PreservingZIP commented = opens({stored("a.xml", "a")}, comment);
    EXPECT_EQ(commented.comment().view(), comment);
    const ByteBuffer written = commented.write();
    EXPECT_EQ(written.view().substr(written.size() - comment.size()), comment);
    EXPECT_EQ(PreservingZIP(written).comment().view(), comment);
}

// read returns the expanded bytes and check only verifies them, so both are held to the same
// sentence for a name the package does not have.
TEST(PreservingZIPRead, InflatesAndChecksEveryPart) {
    const std::string text = sheetXML + sheetXML + "<end/>";
    TestArchive archive;
    archive.entries = {deflated("xl/sheet.xml", text), stored("stored.txt", "as is"),
                       deflated("empty.xml", "")};
    const std::string zip = archive.build();
    const PreservingZIP package(zipBytesOf(zip));
    EXPECT_EQ(package.read("xl/sheet.xml").view(), text);
    EXPECT_EQ(package.read("stored.txt").view(), "as is");
    EXPECT_EQ(package.read("empty.xml").size(), 0u);
    EXPECT_EQ(invalidPackageSentence([&] { (void)package.read("xl/other.xml"); }),
              "Missing package part xl/other.xml.");
    EXPECT_EQ(invalidPackageSentence([&] { package.check("xl/other.xml"); }),
              "Missing package part xl/other.xml.");

    // A check passes the data through a window; a part of several windows is checked whole.
    std::string large;
    // The rows add up to nearly a million bytes of text, enough to need several windows.
    for (int i = 0; i < 12'000; ++i)
        large += "<row r=\"" + std::to_string(i) + "\">" + sheetXML + "</row>";
    archive.entries.push_back(deflated("xl/large.xml", large));
    TestEntry damaged = deflated("xl/damaged.xml", large);
    // Flipping one bit of the CRC leaves the stream itself intact, so the damage can be noticed
    // only after the last window has gone through the checksum.
    damaged.crc = *damaged.crc ^ 0x80000000;
    archive.entries.push_back(damaged);
    const std::string withLarge = archive.build();
    const PreservingZIP checked(zipBytesOf(withLarge));
    for (const char *name : {"xl/sheet.xml", "stored.txt", "empty.xml", "xl/large.xml"})
        EXPECT_NO_THROW(checked.check(name)) << name;
    EXPECT_EQ(invalidPackageSentence([&] { checked.check("xl/damaged.xml"); }),
              "CRC mismatch in xl/damaged.xml.");
}

TEST(PreservingZIPRead, FindsNamesByCanonicalEquivalence) {
    TestArchive archive;
    archive.entries = {stored("x/caf\xC3\xA9.xml", "nfc")};
    const std::string zip = archive.build();
    const PreservingZIP package(zipBytesOf(zip));
    EXPECT_EQ(package.read("x/cafe\xCC\x81.xml").view(), "nfc");
    EXPECT_TRUE(package.identity("x/cafe\xCC\x81.xml").has_value());
    // Repairing an ill-formed name would turn it into "x/caf\uFFFD.xml"; it names nothing.
    TestArchive replaced;
    replaced.entries = {stored("x/caf\xEF\xBF\xBD.xml", "U+FFFD")};
    const std::string zipWithReplacement = replaced.build();
    EXPECT_FALSE(PreservingZIP(zipBytesOf(zipWithReplacement)).identity("x/caf\xFF.xml"));
}

// Each entry here has acceptable headers and opens, then fails both in read and in check with the
// same sentence. A stream that is not exactly as long as declared, on either the stored or the
// expanded side, counts as invalid compressed data; a wrong CRC has a sentence of its own.
TEST(PreservingZIPRead, RefusesDamagedData) {
    const std::string text = "<sheetData><row r=\"1\"/></sheetData>";
    struct Case {
        std::string_view name;
        TestEntry entry;
        std::string_view sentence;
    };
    TestEntry wrongCRC = deflated("a.xml", text);
    wrongCRC.crc = *wrongCRC.crc ^ 1;
    TestEntry trailingByte = deflated("a.xml", text);
    trailingByte.data += 'x';
    TestEntry cutShort = deflated("a.xml", text);
    cutShort.data.pop_back();
    TestEntry longerThanClaimed = deflated("a.xml", text);
    // A declared size one too small must fail instead of cutting the text short, and the next
    // case, one too large, must fail instead of leaving the last byte unfilled.
    longerThanClaimed.uncompressedSize = text.size() - 1;
    TestEntry shorterThanClaimed = deflated("a.xml", text);
    shorterThanClaimed.uncompressedSize = text.size() + 1;
    TestEntry emptyWithoutStream = deflated("a.xml", "");
    // Even empty text deflates to a few bytes that mark the end of the stream, so a deflated entry
    // with no data at all is invalid although both its declared and its real content are empty.
    emptyWithoutStream.data.clear();
    TestEntry emptyWithTrailingByte = deflated("a.xml", "");
    emptyWithTrailingByte.data += '\0';
    TestEntry impossibleRatio = deflated("a.xml", "x");
    // Deflate reaches about 1,032 to 1 at best, so the few bytes for x can never give 100,000. The
    // size is far below 128 MiB, which is why the entry still opens.
    impossibleRatio.uncompressedSize = 100000;
    TestEntry storedWrongSize = stored("a.xml", "abc");
    // A stored part has no stream that could be invalid, so three bytes declared as four are
    // reported with the CRC sentence.
    storedWrongSize.uncompressedSize = 4;
    const Case cases[] = {
        {"wrong stored CRC", wrongCRC, "CRC mismatch in a.xml."},
        {"stored size differs", storedWrongSize, "CRC mismatch in a.xml."},
        {"byte after the stream", trailingByte, "Invalid compressed ZIP part a.xml."},
        {"stream cut short", cutShort, "Invalid compressed ZIP part a.xml."},
        {"more than the declared size", longerThanClaimed, "Invalid compressed ZIP part a.xml."},
        {"less than the declared size", shorterThanClaimed, "Invalid compressed ZIP part a.xml."},
        {"empty part without a stream", emptyWithoutStream, "Invalid compressed ZIP part a.xml."},
        {"empty part with a byte after its stream", emptyWithTrailingByte,
         "Invalid compressed ZIP part a.xml."},
        {"size no stream of this length can reach", impossibleRatio,
         "Invalid compressed ZIP part a.xml."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestArchive archive;
        archive.entries = {c.entry};
        const std::string zip = archive.build();
        const PreservingZIP package(zipBytesOf(zip)); // damage shows only when the part is read
        EXPECT_EQ(invalidPackageSentence([&] { (void)package.read("a.xml"); }), c.sentence);
        EXPECT_EQ(invalidPackageSentence([&] { package.check("a.xml"); }), c.sentence);
    }
}

// Covers a deflated entry, a stored entry and the archive comment at once: without an edit, write
// must give back the source byte for byte, headers included.
TEST(PreservingZIPWrite, UnchangedPackageIsByteIdentical) {
    TestArchive archive;
    archive.entries = {deflated("xl/workbook.xml", sheetXML), stored("a.txt", "a")};
    archive.comment = "kept";
    const std::string zip = archive.build();
    EXPECT_EQ(PreservingZIP(zipBytesOf(zip)).write().view(), zip);
}

// Field values of the headers of entry `index` in written bytes, read at fixed offsets.
struct WrittenHeaders {
    std::string local;   // fixed part only
    std::string central; // fixed part only
};

// Opens the written bytes again, so a package that can't be opened fails here first. The fixed
// parts, 30 bytes local and 46 central, are copied out because the reopened package ends with this
// function.
WrittenHeaders headersOf(const ByteBuffer &written, std::size_t index) {
    const PreservingZIP reopened(written);
    const PreservingZIP::Entry &entry = reopened.entry(index);
    return {entry.local().toString().substr(0, 30), entry.central().toString().substr(0, 46)};
}

// Rows enough for several of the deflater's blocks, so that later blocks refer back into
// earlier ones.
std::string largeSheetXML() {
    std::string text = "<worksheet><sheetData>";
    // The values vary so that the text is not one repeated row: row 1 gets 7919, and row 13 gives
    // 102,947, cut to 2947. The largest product, 12,000 times 7919, is 95,028,000 and fits an int.
    for (int r = 1; r <= 12'000; ++r)
        text += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>"
                + std::to_string(r * 7919 % 100'000) + "</v></c></row>";
    return text + "</sheetData></worksheet>";
}

TEST(PreservingZIPWrite, ReplacedPartIsDeflatedWithItsNewFields) {
    // The length is given because the fourth byte is zero; built from the literal alone, the
    // string would end after three bytes.
    const std::string extra = std::string("\x55\x54\x05\x00\x03\x01\x02\x03\x04", 9);
    TestArchive archive;
    archive.entries = {deflated("xl/workbook.xml", sheetXML), stored("docProps/app.xml", "app")};
    archive.entries[0].centralExtra = extra;
    std::string zip = archive.build();
    // A time, a date and a data-descriptor flag in both headers of the first entry.
    const std::size_t central = firstCentralRecord(zip);
    // Offsets 6, 10 and 12 are the flags, time and date of the local header at byte 0; the central
    // record holds them at 8, 12 and 14. The flags 0x0808 combine bit 3, the data descriptor, with
    // bit 11, UTF-8 names, so the expected 0x0800 shows that only bit 3 is cleared.
    for (const auto &[at, value] : {std::pair<std::size_t, std::uint16_t>{6, 0x0808},
                                    {10, 0x1234},
                                    {12, 0x5678},
                                    {central + 8, 0x0808},
                                    {central + 12, 0x1234},
                                    {central + 14, 0x5678}})
        set16(zip, at, value);
    // The stored entry says it needs version 1.0 and was made on Unix.
    const std::size_t appCentral = central + 46 + 15 + extra.size();
    const std::size_t appLocal = get32(zip, appCentral + 42);
    set16(zip, appLocal + 4, 10);
    // The high byte 3 stands for Unix and the low byte 0x14 is 20, version 2.0. Writing must leave
    // this field alone while it raises the needed version from 10 to 20.
    set16(zip, appCentral + 4, 0x0314);
    set16(zip, appCentral + 6, 10);

    PreservingZIP package(zipBytesOf(zip));
    const std::string edited = largeSheetXML();
    package.replace("xl/workbook.xml", zipBytesOf(edited));
    package.replace("docProps/app.xml", zipBytesOf("<Properties/>"));
    const ByteBuffer written = package.write();
    const WrittenHeaders headers = headersOf(written, 0);
    const std::uint32_t crc = PreservingZIP::checksum(zipBytesOf(edited).span());
    const PreservingZIP reopened(written);
    const std::uint32_t deflatedSize = std::uint32_t(reopened.entry(0).compressed().size());
    // Proves that the part was really compressed; storing the text would also pass the checks on
    // CRC and sizes.
    EXPECT_LT(deflatedSize, edited.size() / 4);

    struct Field {
        std::string_view name;
        // Refers to a string inside headers and does not copy it, so headers has to outlive the
        // table.
        const std::string &header;
        std::size_t at;
        std::uint32_t width;
        std::uint32_t expected;
    };
    const Field fields[] = {
        {"local flags: bit 3 cleared, the rest kept", headers.local, 6, 2, 0x0800},
        {"local method", headers.local, 8, 2, 8},
        {"local time", headers.local, 10, 2, 0x1234},
        {"local date", headers.local, 12, 2, 0x5678},
        {"local CRC", headers.local, 14, 4, crc},
        {"local stored size", headers.local, 18, 4, deflatedSize},
        {"local expanded size", headers.local, 22, 4, std::uint32_t(edited.size())},
        {"central flags", headers.central, 8, 2, 0x0800},
        {"central method", headers.central, 10, 2, 8},
        {"central time", headers.central, 12, 2, 0x1234},
        {"central date", headers.central, 14, 2, 0x5678},
        {"central CRC", headers.central, 16, 4, crc},
        {"central stored size", headers.central, 20, 4, deflatedSize},
        {"central expanded size", headers.central, 24, 4, std::uint32_t(edited.size())},
        {"central extra length", headers.central, 30, 2, std::uint32_t(extra.size())},
    };
    for (const Field &f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.width == 2 ? zipGet16(f.header, f.at) : get32(f.header, f.at), f.expected);
    }
    // Behind the 46 fixed bytes come the name and then the extra field, which a replacement has to
    // carry over unchanged.
    EXPECT_EQ(reopened.entry(0).central().view().substr(46), "xl/workbook.xml" + extra);
    EXPECT_EQ(reopened.read("xl/workbook.xml").view(), edited);
    // Deflate needs version 2.0; the host byte of "made by" stays.
    const WrittenHeaders app = headersOf(written, 1);
    EXPECT_EQ(zipGet16(app.local, 4), 20);
    EXPECT_EQ(zipGet16(app.central, 4), 0x0314);
    EXPECT_EQ(zipGet16(app.central, 6), 20);
    EXPECT_EQ(zipGet16(app.central, 10), 8);
    // An independent reader agrees on both.
    const zedaridev::ZipArchive independent(written);
    EXPECT_EQ(independent.read("xl/workbook.xml").view(), edited);
    EXPECT_EQ(independent.read("docProps/app.xml").view(), "<Properties/>");
}

// The first part grows from a few bytes to a large sheet, which moves everything behind it. The
// second entry may differ only in the four bytes at 42 of its central record, the offset of its
// local header.
TEST(PreservingZIPWrite, UntouchedEntryKeepsItsBytesBesideADeflatedOne) {
    PreservingZIP package(zipBytesOf(twoEntryArchive()));
    package.replace("xl/workbook.xml", zipBytesOf(largeSheetXML()));
    const PreservingZIP reopened(package.write());
    EXPECT_EQ(reopened.entry(1).local(), package.entry(1).local());
    EXPECT_EQ(reopened.entry(1).compressed(), package.entry(1).compressed());
    const std::string central = reopened.entry(1).central().toString();
    const std::string before = package.entry(1).central().toString();
    // All but the local header offset, which moved.
    EXPECT_EQ(central.substr(0, 42), before.substr(0, 42));
    EXPECT_EQ(central.substr(46), before.substr(46));
    EXPECT_NE(get32(central, 42), get32(before, 42));
}

// An added part has no earlier header to take fields from, so all are set anew: version 2.0, zero
// time and date, no extra field. The UTF-8 flag 0x0800 is expected although this name is plain
// ASCII.
TEST(PreservingZIPWrite, AddedPartGetsFreshHeaders) {
    PreservingZIP package(zipBytesOf(twoEntryArchive()));
    package.add("xl/new part.xml", zipBytesOf("<new/>"));
    EXPECT_EQ(package.partNames().back(), "xl/new part.xml");
    const ByteBuffer written = package.write();
    const WrittenHeaders headers = headersOf(written, 2);
    struct Field {
        std::string_view name;
        const std::string &header;
        std::size_t at;
        std::uint16_t expected;
    };
    const Field fields[] = {
        {"local version needed", headers.local, 4, 20},
        {"local flags", headers.local, 6, 0x0800},
        {"local time", headers.local, 10, 0},
        {"local date", headers.local, 12, 0},
        {"made by", headers.central, 4, 20},
        {"central version", headers.central, 6, 20},
        {"central flags", headers.central, 8, 0x0800},
        {"central time", headers.central, 12, 0},
        {"central date", headers.central, 14, 0},
        {"extra length", headers.central, 30, 0},
    };
    for (const Field &f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(zipGet16(f.header, f.at), f.expected);
    }
    EXPECT_EQ(zedaridev::ZipArchive(written).read("xl/new part.xml").view(), "<new/>");
}

TEST(PreservingZIPEdit, RefusesBadReplacementsAndAdditions) {
    // Content that only claims a length, so limits can be tried without allocating them.
    struct Claimed final : PartContent {
        explicit Claimed(std::uint64_t length)
            : m_length(length) {}
        std::uint64_t length() const override { return m_length; }
        // Returns nothing whatever length was claimed, so a package holding such content must not
        // be written. The loop below writes only after a refusal, when the content was not taken
        // in.
        ByteBuffer bytes() const override { return {}; }
        std::uint64_t m_length;
    };
    const auto claimed = [](std::uint64_t length) { return std::make_shared<Claimed>(length); };
    // 65,535 bytes is the most that the 16-bit name length of a ZIP header can express; the cases
    // try this name and one a byte longer.
    const std::string longestName(0xFFFF, 'n');
    struct Case {
        std::string_view name;
        std::function<void(PreservingZIP &)> edit;
        std::string_view sentence;
    };
    const Case cases[] = {
        {"replace at the limit",
         [&](PreservingZIP &p) {
             // The claimed lengths mark the borders: an edit may pass maxPartSize, which binds
             // parts at opening, but 4,294,967,296 does not fit the 32-bit size field and is
             // refused.
             p.replace("docProps/app.xml", claimed(PreservingZIP::maxPartSize));
         },
         "(no error)"},
        // A part edited past the size any part may have at open is kept (its size is known, not
        // a claim); before, a cell edit of a large sheet was refused here.
        {"replace past the open limit",
         [&](PreservingZIP &p) {
             p.replace("docProps/app.xml", claimed(PreservingZIP::maxPartSize + 1));
         },
         "(no error)"},
        {"replace past what an entry without ZIP64 holds",
         [&](PreservingZIP &p) { p.replace("docProps/app.xml", claimed(std::uint64_t{1} << 32)); },
         "The edited part exceeds the size limit."},
        {"replace a missing part", [](PreservingZIP &p) { p.replace("x.xml", zipBytesOf("x")); },
         "Cannot replace missing part x.xml."},
        {"add an existing name",
         [](PreservingZIP &p) { p.add("docProps/app.xml", zipBytesOf("")); },
         "Invalid added package part."},
        {"add a leading slash", [](PreservingZIP &p) { p.add("/x.xml", zipBytesOf("")); },
         "Invalid added package part."},
        {"add a dot-dot segment", [](PreservingZIP &p) { p.add("a/../x.xml", zipBytesOf("")); },
         "Invalid added package part."},
        {"add ill-formed UTF-8", [](PreservingZIP &p) { p.add("x\xC3.xml", zipBytesOf("")); },
         "Invalid added package part."},
        {"add past the open limit",
         [&](PreservingZIP &p) { p.add("x.xml", claimed(PreservingZIP::maxPartSize + 1)); },
         "(no error)"},
        {"add past what an entry without ZIP64 holds",
         [&](PreservingZIP &p) { p.add("x.xml", claimed(std::uint64_t{1} << 32)); },
         "Invalid added package part."},
        {"add a 65,536-byte name",
         [&](PreservingZIP &p) { p.add(longestName + "n", zipBytesOf("")); },
         "Package part name is too long."},
        {"add a 65,535-byte name", [&](PreservingZIP &p) { p.add(longestName, zipBytesOf("")); },
         "(no error)"},
    };
    const PreservingZIP original(zipBytesOf(twoEntryArchive()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits a fresh copy, so an accepted edit can't affect the next case and the
        // original stays available for comparison.
        PreservingZIP package = original;
        EXPECT_EQ(invalidPackageSentence([&] { c.edit(package); }), c.sentence);
        if (c.sentence != "(no error)") {
            EXPECT_EQ(package.write(), original.write()); // a refusal changes nothing
        }
    }
    PreservingZIP package = original;
    EXPECT_EQ(invalidPackageSentence([&] { package.add("xl/Workbook.xml", zipBytesOf("")); }),
              "(no error)"); // names differing in case are different names
}

TEST(PreservingZIPEdit, RemovesEveryEntryOfExactlyOneName) {
    TestArchive archive;
    archive.entries = {stored("xl/calcChain.xml", "chain"), stored("x/caf\xC3\xA9.xml", "c"),
                       stored("b.xml", "b")};
    const std::string zip = archive.build();
    PreservingZIP package(zipBytesOf(zip));
    // Removal matches the exact bytes of a name, whereas read and identity also accept a
    // canonically equivalent spelling. The same spelling removes nothing here and still finds the
    // part below.
    EXPECT_EQ(package.removeAll("x/cafe\xCC\x81.xml"), 0u); // equivalent, not the same bytes
    EXPECT_EQ(package.removeAll("xl/calcChain.xml"), 1u);
    EXPECT_EQ(package.partNames(), (std::vector<std::string>{"x/caf\xC3\xA9.xml", "b.xml"}));
    // Names after the removed entry are still found at their new places.
    EXPECT_EQ(package.read("b.xml").view(), "b");
    EXPECT_EQ(package.read("x/cafe\xCC\x81.xml").view(), "c");
    // The name must be gone from lookup as well as from the list, or the add that follows would be
    // refused as a duplicate.
    EXPECT_FALSE(package.identity("xl/calcChain.xml").has_value());
    package.add("xl/calcChain.xml", zipBytesOf("new"));
    EXPECT_EQ(PreservingZIP(package.write()).read("xl/calcChain.xml").view(), "new");
}

// 65,534 is the highest count the 16-bit field can hold, since 65,535 is the ZIP64 marker that
// opening refuses. The limit is enforced by write and not by add, so the extra part goes in
// without an error.
TEST(PreservingZIPWrite, RefusesMoreThan65534Entries) {
    TestArchive archive;
    for (int i = 0; i < 65534; ++i)
        archive.entries.push_back(stored("p" + std::to_string(i), ""));
    const std::string zip = archive.build();
    PreservingZIP package(zipBytesOf(zip));
    EXPECT_EQ(PreservingZIP(package.write()).entryCount(), 65534u);
    package.add("one more", zipBytesOf(""));
    EXPECT_EQ(invalidPackageSentence([&] { (void)package.write(); }), "Too many ZIP entries.");
}

// Counts what the package asks of a replacement, to show that storing it costs nothing.
class CountingContent final : public PartContent {
public:
    explicit CountingContent(std::string text)
        : m_text(std::move(text)) {}
    std::uint64_t length() const override { return m_text.size(); }
    // The counters change inside const methods, which is why they are mutable.
    ByteBuffer bytes() const override {
        ++bytesCalls;
        return zipBytesOf(m_text);
    }
    // Hands the text over in runs of three bytes, as a tree of pieces would in runs of any size.
    void visitRuns(const std::function<void(std::span<const std::uint8_t>)> &visit) const override {
        // Counts calls of visitRuns, not runs. Text of 29 bytes arrives as nine runs of three and
        // a last one of two, which the minimum keeps within the text; empty text gives no run at
        // all.
        ++visitCalls;
        const auto *data = reinterpret_cast<const std::uint8_t *>(m_text.data());
        for (std::size_t at = 0; at < m_text.size(); at += 3)
            visit({data + at, std::min<std::size_t>(3, m_text.size() - at)});
    }
    mutable std::atomic<int> bytesCalls{0};
    mutable std::atomic<int> visitCalls{0};

private:
    std::string m_text;
};

// Follows one replacement through its life: replace must not fetch the bytes, the first identity
// fetches them once for the CRC, the second uses the remembered result, and write goes through
// visitRuns without calling bytes again.
TEST(PreservingZIPEdit, ContentIsAskedForBytesOnlyWhenNeeded) {
    const std::string text = "<worksheet>edited</worksheet>";
    auto content = std::make_shared<CountingContent>(text);
    PreservingZIP package(zipBytesOf(twoEntryArchive()));
    package.replace("xl/workbook.xml", content);
    EXPECT_EQ(content->bytesCalls.load(), 0);
    // A part's identity is the CRC and length of its expanded content, so it can be compared
    // without looking at the stored form.
    const PartIdentity expected{PreservingZIP::checksum(zipBytesOf(text).span()), text.size()};
    EXPECT_EQ(package.identity("xl/workbook.xml"), expected);
    EXPECT_EQ(package.identity("xl/workbook.xml"), expected);
    EXPECT_EQ(content->bytesCalls.load(), 1); // the CRC is computed once
    const ByteBuffer written = package.write();
    EXPECT_EQ(content->visitCalls.load(), 1);
    EXPECT_EQ(content->bytesCalls.load(), 1);
    EXPECT_EQ(zedaridev::ZipArchive(written).read("xl/workbook.xml").view(), text);
}

// Copying a package must behave like a snapshot: replacing or adding in the copy leaves the
// original's output the same to the byte, while entries nobody touched keep equal identities and
// the same storage.
TEST(PreservingZIPEdit, CopiesAreIndependent) {
    const PreservingZIP original(zipBytesOf(twoEntryArchive()));
    const ByteBuffer before = original.write();
    PreservingZIP copy = original;
    copy.replace("docProps/app.xml", zipBytesOf("changed"));
    copy.add("extra.xml", zipBytesOf("<x/>"));
    EXPECT_EQ(original.write(), before);
    EXPECT_EQ(original.read("docProps/app.xml").view(), "app");
    EXPECT_EQ(copy.read("docProps/app.xml").view(), "changed");
    EXPECT_NE(original.identity("docProps/app.xml"), copy.identity("docProps/app.xml"));
    EXPECT_EQ(original.identity("xl/workbook.xml"), copy.identity("xl/workbook.xml"));
    // Untouched entries are shared, not copied.
    EXPECT_TRUE(copy.entry(0).compressed().identity(original.entry(0).compressed()));
}

TEST(PreservingZIPConcurrent, SavesOnAnotherThreadWhileACopyIsEdited) {
    // Both threads meet the same replacement before its CRC is known.
    std::string text;
    // A long text makes it likelier that the save and the identity call below overlap while the
    // CRC of the shared replacement is still being worked out.
    for (int i = 0; i < 20000; ++i)
        text += "<c r=\"A" + std::to_string(i) + "\"/>";
    PreservingZIP document(zipBytesOf(twoEntryArchive()));
    document.replace("xl/workbook.xml", BytePartContent::make(zipBytesOf(text)));
    const PreservingZIP saved = document;
    ByteBuffer written;
    // The thread uses saved and written by reference, so both must stay alive and written must not
    // be touched here until the join.
    std::thread saver([&] { written = saved.write(); });
    PreservingZIP working = document;
    // Asks for the CRC of the same content object the saver may be reading at that moment; both
    // threads have to arrive at the right result whichever comes first.
    const std::optional<PartIdentity> identity = working.identity("xl/workbook.xml");
    working.replace("docProps/app.xml", zipBytesOf("edited on the window's thread"));
    saver.join();
    EXPECT_EQ(identity->crc, PreservingZIP::checksum(zipBytesOf(text).span()));
    EXPECT_EQ(PreservingZIP(written).read("xl/workbook.xml").view(), text);
    // The saved copy was taken before the edit, so it must hold the old text even though the edit
    // ran while the save was under way.
    EXPECT_EQ(PreservingZIP(written).read("docProps/app.xml").view(), "app");
    EXPECT_EQ(working.read("docProps/app.xml").view(), "edited on the window's thread");
}

// Uses archives that keep CRC and sizes behind the data and flag this with bit 3. After writing,
// the local headers must hold the values themselves and the flag must be cleared in both headers,
// for the untouched entries as well as for the replaced one.
TEST(PreservingZIPDataDescriptor, WrittenHeadersCarryCRCAndSizes) {
    for (const char *fixture :
         {"package/python-streamed-descriptors.xlsx", "package/infozip-descriptors.xlsx"}) {
        SCOPED_TRACE(fixture);
        const std::string source =
            zedaridev::testsupport::readFileBytes(zedaridev::testsupport::testdataPath(fixture));
        ASSERT_FALSE(source.empty());
        PreservingZIP package(zipBytesOf(source));
        // Reads each part before the edit, which shows that the sizes and CRC are found even where
        // the local header does not give them.
        for (const std::string &name : package.partNames())
            EXPECT_NO_THROW((void)package.read(name)) << name;
        package.replace("[Content_Types].xml", zipBytesOf("<Types/>"));
        const ByteBuffer written = package.write();
        const PreservingZIP reopened(written);
        ASSERT_EQ(reopened.entryCount(), 3u);
        for (std::size_t i = 0; i < reopened.entryCount(); ++i) {
            const std::string local = reopened.entry(i).local().toString();
            const std::string central = reopened.entry(i).central().toString();
            SCOPED_TRACE(reopened.entry(i).name());
            EXPECT_EQ(zipGet16(local, 6) & 0x8, 0);
            EXPECT_EQ(zipGet16(central, 8) & 0x8, 0);
            // The twelve bytes from 14 in the local header and from 16 in the central record are
            // the same three fields. Equality alone would also hold if both were zero, so the next
            // check asks for a CRC other than 0.
            EXPECT_EQ(local.substr(14, 12), central.substr(16, 12)); // CRC and both sizes
            EXPECT_NE(get32(local, 14), 0u);
            EXPECT_NO_THROW((void)reopened.read(reopened.entry(i).name()));
        }
        EXPECT_EQ(reopened.read("[Content_Types].xml").view(), "<Types/>");
    }
}

} // namespace
} // namespace excelengine
