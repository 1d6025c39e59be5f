/*
 * Builds ZIP packages in memory with chosen fields bent, opens them through ZipArchive and
 * compares the outcome with an exact error sentence or the expected contents. Refusals fall into
 * two stages: those raised while opening, from the end record, the directory and the declared
 * sizes, and those raised only when an entry is read. TestArchive produces the raw bytes, bytes()
 * turns them into a buffer, and sheetErrorSentence turns a thrown error into text. ZIP64 packages
 * are also read from files on disk, and two local helpers supply a huge entry and a source that
 * runs out of memory.
 */
#include "ZedarIdev/zip/ZipArchive.h"

#include "ZedarIdev/codec/FormatProbe.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/DataByteSource.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/tests/support/ZipTestArchive.h"
#include "ZedarIdev/zip/ZipEntryStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

// Designated initializers leave the fields they do not name at their defaults on purpose; GCC 12
// warns about every one of them under -Wextra.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace zedaridev;
using testsupport::rawDeflate;
using testsupport::TestArchive;
using testsupport::TestEntry;

namespace {

// The view carries its length, so zero bytes inside the package are kept and do not end it early.
ByteBuffer bytes(const std::string &text) {
    return ByteBuffer::copyOf(std::string_view(text));
}

// Opens the package and drops it at once, so only errors raised by the constructor are seen. A
// package that opens gives "(no error)".
std::string openSentence(const std::string &data, ZipLimits limits = {}) {
    return testsupport::sheetErrorSentence([&] { ZipArchive archive(bytes(data), limits); });
}

std::string text(const ByteBuffer &buffer) {
    return buffer.toString();
}

// The smallest value that does not fit a signed 64-bit integer. `top - 1` is the largest that
// does, so the rows below can test both sides of that edge.
constexpr std::uint64_t top = std::uint64_t(1) << 63;

} // namespace

// One row per refusal while opening; each archive is built with exactly one fault.
TEST(ZipArchiveOpen, RefusesMalformedPackages) {
    const TestEntry a{.name = "a.txt", .data = "hello"};
    // Not a valid DEFLATE stream, although rows below label it method 8. That is enough here,
    // because these rows are refused for the sizes they declare.
    const std::string zeros(10000, '\0');
    struct Case {
        std::string_view name;
        std::string data;
        std::string detail;
        // Defaulted so that only the rows about a limit have to name one.
        ZipLimits limits = {};
    };
    // Some numbers behind the rows: an end record takes 22 bytes, so 21 are too few. A directory
    // record is 46 bytes plus the name, so 46 + 5 - 3 cuts "a.txt" three bytes short. The
    // overrunning extra block announces 0x40, or 64, bytes and holds none. 20,000,000 bytes from
    // 10,000 is 2000-fold, and 2^63-1 divided by 10,000 rounds down to 922337203685477. Two
    // entries of 60 bytes make 120, above the limit of 100. Offset 5 puts b.txt inside the local
    // header of a.txt.
    const Case cases[] = {
        {"21 bytes", std::string(21, 'x'), "file too small"},
        {"no end record", std::string(100, '\0'), "end of central directory not found"},
        {"ZIP64 record past the end",
         TestArchive{.entries = {a}, .zip64End = true, .zip64RecordOffset = 1u << 20}.build(),
         "ZIP64 end of central directory lies outside the file"},
        {"ZIP64 record offset with top bit",
         TestArchive{.entries = {a}, .zip64End = true, .zip64RecordOffset = top}.build(),
         "ZIP64 end of central directory lies outside the file"},
        {"ZIP64 record signature",
         TestArchive{.entries = {a}, .zip64End = true, .zip64RecordOffset = 0}.build(),
         "bad ZIP64 end of central directory"},
        {"ZIP64 count with top bit",
         TestArchive{.entries = {a}, .entryCount = top, .zip64End = true}.build(),
         "ZIP64 central directory value out of range"},
        {"0xFFFF entries without locator",
         TestArchive{.entries = {a}, .entryCount = 0xFFFF}.build(),
         "ZIP64 markers without a ZIP64 record"},
        {"directory past the end",
         TestArchive{.entries = {a}, .directoryOffset = 0xFFFFFFF0}.build(),
         "corrupt central directory"},
        {"directory size past the end", TestArchive{.entries = {a}, .directorySize = 5000}.build(),
         "corrupt central directory"},
        // The directory holds no valid record: the count is refused before any is read.
        {"100,001 entries",
         TestArchive{.entryCount = 100001, .directorySize = 0, .zip64End = true}.build(),
         "the package declares 100001 entries, above the limit of 100000"},
        {"fewer records than declared", TestArchive{.entries = {a}, .entryCount = 2}.build(),
         "bad central directory entry"},
        {"record cut by the directory size",
         TestArchive{.entries = {a}, .directorySize = 46 + 5 - 3}.build(),
         "central directory entry runs past the end of the file"},
        {"extra block overruns",
         TestArchive{.entries = {{.name = "a.txt",
                                  .data = "hello",
                                  .zip64 = true,
                                  .centralExtra = std::string("\x01\x00\x40\x00", 4)}}}
             .build(),
         "extra field runs past its entry"},
        {"placeholder without ZIP64 block",
         TestArchive{.entries = {{.name = "a.txt",
                                  .data = "hello",
                                  .zip64 = true,
                                  .centralExtra = std::string("\x55\x54\x00\x00", 4)}}}
             .build(),
         "ZIP64 placeholder without a ZIP64 extra field"},
        {"ZIP64 block too short",
         TestArchive{.entries = {{.name = "a.txt",
                                  .data = "hello",
                                  .zip64 = true,
                                  .centralExtra = std::string("\x01\x00\x08\x00", 4)
                                                  + std::string("\x05\0\0\0\0\0\0\0", 8)}}}
             .build(),
         "ZIP64 extra field too short"},
        {"ZIP64 value with top bit",
         TestArchive{
             .entries =
                 {{.name = "a.txt", .data = "hello", .compressedSize = top + 5, .zip64 = true}}}
             .build(),
         "ZIP64 value out of range"},
        {"local header offset past the end",
         TestArchive{.entries = {{.name = "a.txt", .data = "hello", .offset = 0x7FFFFFF0}}}.build(),
         "local header offset past the end of the file"},
        {"data past the end",
         TestArchive{.entries = {{.name = "a.txt", .data = "hello", .compressedSize = 1000}}}
             .build(),
         "entry a.txt runs past the end of the file"},
        {"compressed size 2^63-1",
         TestArchive{
             .entries =
                 {{.name = "a.txt", .data = "hello", .compressedSize = top - 1, .zip64 = true}}}
             .build(),
         "entry a.txt runs past the end of the file"},
        {"data with no compressed bytes",
         TestArchive{.entries = {{.name = "a.txt", .data = "", .uncompressedSize = 5}}}.build(),
         "entry a.txt declares data with no compressed bytes"},
        {"2000-fold expansion",
         TestArchive{
             .entries =
                 {{.name = "big.bin", .data = zeros, .method = 8, .uncompressedSize = 20000000}}}
             .build(),
         "entry big.bin claims to expand 2000-fold, above the limit of 1000"},
        {"uncompressed size 2^63-1",
         TestArchive{.entries = {{.name = "big.bin",
                                  .data = zeros,
                                  .method = 8,
                                  .uncompressedSize = top - 1,
                                  .zip64 = true}}}
             .build(),
         "entry big.bin claims to expand 922337203685477-fold, above the limit of 1000"},
        {"total above the limit",
         TestArchive{.entries = {{.name = "a.txt", .data = std::string(60, 'a')},
                                 {.name = "b.txt", .data = std::string(60, 'b')}}}
             .build(),
         "the package would expand to more than 100 bytes", ZipLimits{.maxExpandedBytes = 100}},
        {"negative total limit", TestArchive{.entries = {a}}.build(),
         "the package would expand to more than -1 bytes", ZipLimits{.maxExpandedBytes = -1}},
        {"overlapping entries",
         TestArchive{.entries = {a, {.name = "b.txt", .data = "second", .offset = 5}}}.build(),
         "entries a.txt and b.txt overlap"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openSentence(c.data, c.limits), "corrupted container: " + c.detail);
        // A format probe under the same limits is no error, and a package that starts as a
        // ZIP but is refused is not recognised by its name either.
        const auto source = std::make_shared<DataByteSource>(bytes(c.data));
        // Runs for every row, even those that do not start as a ZIP, because an exception from the
        // probe would fail the test.
        const FormatProbe probe = FormatProbe::probe(source, "a.xlsx", c.limits);
        // The range is clipped to the source's length, so a source shorter than four bytes would
        // not be asked for more than it holds. Rows such as the 21 letters do not look like a ZIP
        // and skip the check inside.
        if (source->withBytes(ByteRange{0, std::min<std::int64_t>(4, source->count())},
                              Zip::looksLikeZip, "head")) {
            EXPECT_EQ(probe, FormatProbe::unrecognized());
        }
    }
}

// One row per refusal after a successful open.
TEST(ZipArchiveRead, RefusesBrokenEntries) {
    const std::string body = "hello";
    const ByteBuffer plain =
        bytes(TestArchive{.entries = {{.name = "a.txt", .data = body}}}.build());
    // Opens a package holding just this entry. Opening has to succeed: an exception here would end
    // the test before the table of read errors is reached.
    const auto archiveOf = [](TestEntry entry) {
        return ZipArchive(bytes(TestArchive{.entries = {std::move(entry)}}.build()));
    };
    // The directory points two bytes into the local header, so the signature is not found where it
    // is expected, although the offset itself lies inside the file.
    const ZipArchive badHeader = archiveOf({.name = "a.txt", .data = "hello world", .offset = 2});
    // Only the local header lies about its extra field, which opening does not notice. This
    // package is 30 + 5 + 5 bytes of entry, 51 of directory and 22 of end record, 113 in all. An
    // extra length of 65535 runs far past that; the 76 used next ends at 111 and leaves two bytes
    // for five of data.
    const ZipArchive longExtra =
        archiveOf({.name = "a.txt", .data = body, .localExtraLength = 0xFFFF});
    // Room for the local fields but not for the data after them.
    const ZipArchive shortData = archiveOf({.name = "a.txt", .data = body, .localExtraLength = 76});
    // A stored entry is not compressed, so its two sizes should agree; here they are 5 and 3. The
    // package still opens, and read and openStream are what refuse it.
    const ZipArchive twoSizes =
        archiveOf({.name = "a.txt", .data = body, .method = 0, .uncompressedSize = 3});
    const ZipArchive method12 = archiveOf({.name = "a.txt", .data = body, .method = 12});
    // The low three bits of 0xFF announce a final block of the reserved type 3, so inflating fails
    // at the first byte.
    const ZipArchive damaged =
        archiveOf({.name = "a.txt", .data = "\xff\xff\xff", .method = 8, .uncompressedSize = 5});
    const ZipArchive archive(plain);
    // A changed copy of a good entry. Opening would refuse such an offset, but dataRange takes the
    // entry from its caller and has to check it again against the 113-byte file.
    ZipArchive::Entry farAway = *archive.find("a.txt");
    farAway.localHeaderOffset = 1000;

    struct Case {
        std::string_view name;
        std::function<void()> action;
        std::string detail;
    };
    // The actions capture the archives above by reference and run later, in the loop. The same
    // fault appears under several calls where read, compressedEntry and openStream each have to
    // refuse it on their own.
    const Case cases[] = {
        {"missing", [&] { (void)archive.read("nothere.xml"); }, "missing part nothere.xml"},
        {"missing compressed", [&] { (void)archive.compressedEntry("x"); }, "missing part x"},
        {"missing stream", [&] { (void)archive.openStream("x"); }, "missing part x"},
        {"header outside", [&] { (void)archive.dataRange(farAway); },
         "local header of a.txt lies outside the file"},
        {"bad header", [&] { (void)badHeader.read("a.txt"); }, "bad local header for a.txt"},
        {"header fields past the end", [&] { (void)longExtra.read("a.txt"); },
         "truncated local header for a.txt"},
        {"data past the end", [&] { (void)shortData.read("a.txt"); }, "truncated data for a.txt"},
        {"stored sizes differ", [&] { (void)twoSizes.read("a.txt"); },
         "stored entry a.txt declares two different sizes"},
        {"stored sizes differ, stream", [&] { (void)twoSizes.openStream("a.txt"); },
         "stored entry a.txt declares two different sizes"},
        {"method 12", [&] { (void)method12.read("a.txt"); },
         "unsupported compression method 12 for a.txt"},
        {"method 12, compressed", [&] { (void)method12.compressedEntry("a.txt"); },
         "unsupported compression method 12 for a.txt"},
        {"method 12, stream", [&] { (void)method12.openStream("a.txt"); },
         "unsupported compression method 12 for a.txt"},
        {"damaged deflate", [&] { (void)damaged.read("a.txt"); },
         "inflate did not produce the 5 bytes the entry claims"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testsupport::sheetErrorSentence(c.action), "corrupted container: " + c.detail);
    }
    // A failed read leaves the archive usable; compressedEntry does not compare stored sizes.
    EXPECT_EQ(text(archive.read("a.txt")), body);
    // Returns all five stored bytes although the entry declares an uncompressed size of 3.
    EXPECT_EQ(text(twoSizes.compressedEntry("a.txt").data), body);
}

// The end record can be followed by a comment, so its place is not fixed and it has to be searched
// for from the end of the file.
TEST(ZipArchiveOpen, EndRecordSearch) {
    const TestEntry a{.name = "a.txt", .data = "hello"};
    // Only an end record: opens with no entries, but is not recognised as a ZIP by its start.
    const std::string empty = TestArchive{}.build();
    ASSERT_EQ(empty.size(), 22u);
    EXPECT_TRUE(ZipArchive(bytes(empty)).names().empty());
    EXPECT_FALSE(Zip::looksLikeZip(bytes(empty).span()));

    // A 2,000-byte comment puts the end record outside the first 1,024-byte window.
    const ZipArchive commented(
        bytes(TestArchive{.entries = {a}, .comment = std::string(2000, 'c')}.build()));
    EXPECT_EQ(text(commented.read("a.txt")), "hello");

    // A stray end record in the comment, nearest the end, wins: it declares no entries.
    const std::string stray = TestArchive{}.build() + std::string(30, ' ');
    // The comment is a 22-byte end record followed by 30 spaces. The stray record declares no
    // comment of its own, yet it is accepted with 30 bytes behind it: the search does not require
    // a record to reach the end of the file.
    const ZipArchive strayWins(bytes(TestArchive{.entries = {a}, .comment = stray}.build()));
    EXPECT_FALSE(strayWins.contains("a.txt"));
}

TEST(ZipArchiveOpen, AcceptsWhatTheLimitsAllow) {
    // Ratio 2,000 below the 16 MiB floor is accepted.
    const std::string zeros(500, '\0');
    // 1,000,000 bytes from 500 is 2000-fold, twice the limit of 1000, but far below 16,777,216
    // bytes. The 2000-fold row in the refusal table declares 20,000,000 and so lies above that
    // floor. The package opens although its data is no valid DEFLATE stream, so opening does not
    // inflate.
    const ZipArchive small(bytes(TestArchive{
        .entries = {{.name = "z.bin", .data = zeros, .method = 8, .uncompressedSize = 1000000}}}
                                     .build()));
    EXPECT_EQ(small.find("z.bin")->uncompressedSize, 1000000);

    // Duplicate names: the later record is read, the name is listed once in its first place.
    const ZipArchive duplicates(bytes(TestArchive{.entries = {{.name = "a.txt", .data = "first"},
                                                              {.name = "b.txt", .data = "b"},
                                                              {.name = "a.txt", .data = "later"}}}
                                          .build()));
    EXPECT_EQ(duplicates.names(), (std::vector<std::string>{"a.txt", "b.txt"}));
    // Both records stay in the package; only the lookup by name settles on the later one.
    EXPECT_EQ(text(duplicates.read("a.txt")), "later");

    // Invalid UTF-8 in a name is repaired and looked up by the repaired text.
    const ZipArchive oddName(
        bytes(TestArchive{.entries = {{.name = "a\xff.txt", .data = "x"}}}.build()));
    // The single bad byte 0xFF becomes U+FFFD, whose UTF-8 form is the three bytes EF BF BD.
    EXPECT_TRUE(oddName.contains("a\xEF\xBF\xBD.txt"));
    EXPECT_EQ(text(oddName.read("a\xEF\xBF\xBD.txt")), "x");

    // A wrong stored CRC-32 is not checked.
    const ZipArchive wrongCrc(
        bytes(TestArchive{.entries = {{.name = "a.txt", .data = "data", .crc = 1}}}.build()));
    EXPECT_EQ(text(wrongCrc.read("a.txt")), "data");
    // The entry reports the declared checksum, not one computed from the data.
    EXPECT_EQ(wrongCrc.find("a.txt")->crc32, 1u);
}

TEST(ZipArchiveOpen, ReadsDeflatedAndStoredEntries) {
    const std::string xml = "<row><c><v>1</v></c></row>";
    // The data of x.xml is already compressed, so its uncompressed size has to be given by hand;
    // s.txt is stored and can leave it to the default.
    const ByteBuffer data = bytes(TestArchive{
        .entries = {
            {.name = "x.xml", .data = rawDeflate(xml), .method = 8, .uncompressedSize = xml.size()},
            {.name = "s.txt",
             .data = "plain"}}}.build());
    const ZipArchive archive(data);
    EXPECT_EQ(text(archive.read("x.xml")), xml);
    EXPECT_EQ(text(archive.read("s.txt")), "plain");
    const auto compressed = archive.compressedEntry("x.xml");
    // The bytes come back exactly as they lie in the package, still deflated, and the entry
    // returned with them tells the caller which method to undo.
    EXPECT_EQ(text(compressed.data), rawDeflate(xml));
    EXPECT_EQ(compressed.entry.method, 8);

    const ZipInspection inspection(data);
    EXPECT_TRUE(inspection.looksLikeZip());
    EXPECT_EQ(text(*inspection.data("x.xml")), xml);
    // A missing part gives an empty optional here, where ZipArchive::read throws an error.
    EXPECT_FALSE(inspection.data("missing").has_value());
    // Three bytes of the four-byte signature are not enough.
    EXPECT_FALSE(Zip::looksLikeZip(bytes("PK\x03").span()));
}

// ZIP64 packages from two independent writers, with and without a comment long enough to push
// the ZIP64 locator out of the first search window (before the fix the Info-ZIP one was
// refused with "ZIP64 markers without a ZIP64 record").
TEST(ZipArchiveOpen, Zip64FromIndependentWriters) {
    // Rebuilds the sheet stored in the fixtures, so the text must stay byte for byte what they
    // contain: 200 identical rows.
    std::string row;
    for (int i = 0; i < 200; ++i)
        row += "<row r=\"1\"><c r=\"A1\"><v>42</v></c></row>";
    // A 990-byte comment and the 22-byte end record fill 1012 bytes of the first 1024-byte window.
    // The remaining 12 cannot hold the 20-byte ZIP64 locator that stands before the end record.
    for (const char *name : {"zip64-python.zip", "zip64-python-comment-990.zip",
                             "zip64-infozip.zip", "zip64-infozip-comment-990.zip"}) {
        SCOPED_TRACE(name);
        const ZipArchive archive(std::make_shared<FileByteSource>(
            testsupport::testdataPath(std::string("zip/") + name)));
        // Checks the order as well as the names, since they are listed in directory order.
        EXPECT_EQ(archive.names(),
                  (std::vector<std::string>{"[Content_Types].xml", "xl/worksheets/sheet1.xml",
                                            "docProps/stored.txt"}));
        EXPECT_EQ(text(archive.read("[Content_Types].xml")), "<?xml version=\"1.0\"?><Types/>");
        EXPECT_EQ(text(archive.read("xl/worksheets/sheet1.xml")), row);
        EXPECT_EQ(text(archive.read("docProps/stored.txt")), "kept as it is\n");
    }
}

namespace {

// A raw DEFLATE stream of `chunks` times 64 KiB of zeros, built from one flushed 64 KiB block
// repeated, so that a 16 GiB entry costs 18 MB of memory and no 16 GiB of work.
std::string zeroBomb(std::uint64_t chunks) {
    // One compressor serves both calls of the lambda below, so the second block is compressed with
    // the zeros of the first still in its window.
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> zeros(65536, 0);
    std::vector<std::uint8_t> out(65536);
    // Compresses the next 64 KiB of zeros and returns just the bytes produced. The sync flush ends
    // them on a byte boundary without a final block, which is what lets the pieces be joined as
    // plain strings.
    const auto flushed = [&] {
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(zeros.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_SYNC_FLUSH);
        return std::string(out.begin(), out.begin() + (out.size() - z.avail_out));
    };
    // The first block starts with a literal; the second only copies from the zeros before it,
    // so it can follow any number of zero blocks.
    const std::string first = flushed();
    const std::string steady = flushed();
    deflateEnd(&z);
    std::string stream;
    stream.reserve(first.size() + steady.size() * chunks + 2);
    stream += first;
    // Starts at 1 because `first` already stands for one chunk. `chunks` must therefore be at
    // least 1; a value of 0 would still yield 64 KiB.
    for (std::uint64_t i = 1; i < chunks; ++i)
        stream += steady;
    // Read from the low end, 0x03 gives a set final bit and block type 1; the seven zero bits
    // after them are the end-of-block code. Without this block the inflater would wait for more
    // input after the last zeros.
    stream += std::string("\x03\x00", 2); // a final fixed-code block holding only its end
    return stream;
}

// Refuses to lend a range of one size (an entry's data), as if memory had run out.
class StarvedSource final : public ByteSource {
public:
    // Takes over the buffer, so the source stays valid without the caller's copy. `starvedSize`
    // should differ from the length of every range needed for opening, or the archive could not be
    // opened at all.
    StarvedSource(ByteBuffer data, std::int64_t starvedSize)
        : m_data(std::move(data))
        , m_starvedSize(starvedSize) {}
    std::int64_t count() const noexcept override {
        return static_cast<std::int64_t>(m_data.size());
    }

protected:
    void lend(ByteRange range, std::string_view label, BodyRef body) const override {
        // Checked before the size test, so a range outside the data is reported as such and not as
        // a lack of memory. It also makes the casts to unsigned below sound.
        checkRange(range, count(), label);
        if (range.size() == m_starvedSize)
            throw std::bad_alloc();
        // Lends a view into the buffer without copying it, valid only as long as this source
        // lives.
        body(m_data.span().subspan(static_cast<std::size_t>(range.lower),
                                   static_cast<std::size_t>(range.size())));
    }

private:
    ByteBuffer m_data;
    std::int64_t m_starvedSize;
};

} // namespace

// An entry that passes every default limit may still be far too large to hold in memory: the
// whole read is refused with a sentence that says to stream, and streaming still works.
TEST(ZipArchiveRead, WholeReadsStopAtTheirCeiling) {
    // 17,179,869,184 bytes, or 262,144 chunks of 64 KiB, which is the count passed to zeroBomb.
    constexpr std::uint64_t claim = std::uint64_t(16) << 30;
    const std::string stream = zeroBomb(claim / 65536);
    // Stops here if the stream became too small, because opening would then refuse the package for
    // its ratio and the whole-read ceiling would never be reached.
    ASSERT_LE(claim / stream.size(), 1000u) << "the package must pass the ratio limit";
    const ZipArchive archive(bytes(TestArchive{
        .entries = {{.name = "xl/worksheets/sheet1.xml",
                     .data = stream,
                     .method = 8,
                     .uncompressedSize = claim,
                     .zip64 = true}}}.build()));
    EXPECT_EQ(
        testsupport::sheetErrorSentence([&] { (void)archive.read("xl/worksheets/sheet1.xml"); }),
        "unsupported: reading xl/worksheets/sheet1.xml whole: it declares 17179869184 "
        "bytes, above the limit of 1073741824 for a whole read \u2014 read it as a stream");
    ZipEntryStream entry = archive.openStream("xl/worksheets/sheet1.xml");
    // Takes one piece and stops; inflating the entry to its end would mean producing all 16 GiB.
    const std::optional<ByteBuffer> piece = entry.nextPiece();
    ASSERT_TRUE(piece.has_value());
    EXPECT_EQ(piece->toVector(), std::vector<std::uint8_t>(piece->size(), 0));

    // The ceiling is a limit like the others: raised, a moderate entry reads whole.
    const ZipArchive small(bytes(TestArchive{.entries = {{.name = "z.bin",
                                                          .data = zeroBomb(40),
                                                          .method = 8,
                                                          .uncompressedSize = 40 * 65536}}}
                                     .build()),
                           ZipLimits{.maxWholeReadBytes = 40 * 65536});
    // The entry and its ceiling are both 40 * 65536 = 2,621,440 bytes, so a whole read is allowed
    // right up to the ceiling.
    EXPECT_EQ(small.read("z.bin").size(), 40u * 65536);
}

TEST(ZipArchiveRead, RunningOutOfMemoryIsASheetError) {
    const std::string data(5000, 'x');
    // The entry is stored, so reading it asks for its 5000 data bytes as one range, and that is
    // the size the source refuses. The headers and the directory are read in ranges of other
    // sizes, which lets the opening succeed.
    auto source = std::make_shared<StarvedSource>(
        bytes(TestArchive{.entries = {{.name = "a.txt", .data = data}}}.build()), 5000);
    const ZipArchive archive(source);
    // The std::bad_alloc from the source must not escape as it is. It is reported as an
    // input/output failure, not as a corrupted container, because the package itself is sound.
    EXPECT_EQ(testsupport::sheetErrorSentence([&] { (void)archive.read("a.txt"); }),
              "input/output failure: not enough memory to read a.txt whole (5000 bytes) \u2014 "
              "read it as a stream");
}

// A count is refused only when it is greater than the limit: 0 is above -1 but not above 0, so an
// empty package opens under a limit of 0.
TEST(ZipArchiveOpen, NegativeEntryLimitRefusesEvenAnEmptyPackage) {
    EXPECT_EQ(openSentence(TestArchive{}.build(), ZipLimits{.maxEntries = -1}),
              "corrupted container: the package declares 0 entries, above the limit of -1");
    EXPECT_EQ(openSentence(TestArchive{}.build(), ZipLimits{.maxEntries = 0}), "(no error)");
}

TEST(ZipArchiveEntry, HashFollowsEquality) {
    const ZipArchive archive(bytes(
        TestArchive{.entries = {{.name = "a.txt", .data = "x"}, {.name = "b.txt", .data = "x"}}}
            .build()));
    const ZipArchive::Entry a = *archive.find("a.txt");
    ZipArchive::Entry copy = a;
    EXPECT_EQ(std::hash<ZipArchive::Entry>{}(copy), std::hash<ZipArchive::Entry>{}(a));
    // Flips the lowest bit of one field and leaves the rest equal, so the hash has to take the
    // checksum into account.
    copy.crc32 ^= 1;
    EXPECT_NE(std::hash<ZipArchive::Entry>{}(copy), std::hash<ZipArchive::Entry>{}(a));
    // `a` is given twice and kept once. b.txt has the same contents but is a separate entry, which
    // leaves two.
    const std::unordered_set<ZipArchive::Entry> entries = {a, a, *archive.find("b.txt")};
    EXPECT_EQ(entries.size(), 2u);
}
