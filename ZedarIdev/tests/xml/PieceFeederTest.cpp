/*
 * Checks that parsing XML in pieces gives the same events, captures and errors as parsing it in
 * one buffer. SlicedSource cuts a buffer at chosen offsets and offers it either as a callback that
 * returns pieces or as one that fills a given room. wholeOutcome supplies the reference result and
 * piecewiseOutcome the result of both callbacks, each as recorded events plus an error text. The
 * tests on large input compare EventDigest hashes instead of event lists. Others fix error
 * offsets, the number of requests and the size of the carry for hand-built input.
 */
#include "ZedarIdev/xml/PieceFeeder.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/tests/support/GeneratedWorksheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/tests/support/ZipTestArchive.h"
#include "ZedarIdev/tests/xml/EventDigest.h"
#include "ZedarIdev/tests/xml/EventRecorder.h"
#include "ZedarIdev/zip/ZipArchive.h"
#include "ZedarIdev/zip/ZipEntryStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace zedaridev;
using zedaridev::testsupport::EventDigest;
using zedaridev::testsupport::EventRecorder;

namespace {

/// Hands out `whole` cut at the given offsets, as slices of one buffer, counting requests.
struct SlicedSource {
    ByteBuffer whole;
    // Ascending offsets where one piece ends and the next begins; n cuts describe n + 1 pieces.
    std::vector<std::size_t> cuts;
    // Shared, not copied, so that the count made inside the returned callback can be read here
    // after the parse.
    std::shared_ptr<std::size_t> requests = std::make_shared<std::size_t>(0);

    // Each call returns a callback that starts at the first piece, since the position lives in the
    // lambda. With 10 bytes and cuts {4, 7} it hands out bytes 0-3, 4-6 and 7-9, and the fourth
    // request ends the stream.
    SAXDriver::PieceSource source() const {
        return [whole = whole, cuts = cuts, requests = requests,
                next = std::size_t{0}]() mutable -> std::optional<ByteBuffer> {
            ++*requests;
            if (next > cuts.size())
                return std::nullopt;
            const std::size_t from = next == 0 ? 0 : cuts[next - 1];
            const std::size_t to = next < cuts.size() ? cuts[next] : whole.size();
            ++next;
            // An empty last piece becomes the end of the stream, so with no bytes and no cuts the
            // first request already returns nullopt. Empty pieces before the last are still handed
            // out.
            if (from >= whole.size() && next > cuts.size())
                return std::nullopt;
            return whole.slice(from, to - from);
        };
    }

    /// The same pieces written into the feeder's room; a piece longer than the room goes in
    /// room-sized parts.
    SAXDriver::PieceFill fill() const {
        // `from` is kept between calls, so a piece that exceeds the room continues where the last
        // call stopped: a 10-byte piece and a room of 4 give 4, 4 and 2 bytes. Requests are not
        // counted here.
        return [whole = whole, cuts = cuts, next = std::size_t{0}, from = std::size_t{0}](
                   std::span<std::uint8_t> room) mutable -> std::optional<std::size_t> {
            // With an empty room the length below would be 0 and `from` would not advance.
            EXPECT_FALSE(room.empty());
            while (next <= cuts.size()) {
                const std::size_t to = next < cuts.size() ? cuts[next] : whole.size();
                if (from < to) {
                    const std::size_t length = std::min(to - from, room.size());
                    std::copy_n(whole.data() + from, length, room.data());
                    from += length;
                    return length;
                }
                // Reached when the current piece is used up or was empty; empty pieces are passed
                // over here instead of being reported as 0 bytes.
                ++next;
            }
            return std::nullopt;
        };
    }
};

SlicedSource inPieces(std::string_view text, std::vector<std::size_t> cuts) {
    return {ByteBuffer::copyOf(text), std::move(cuts)};
}

// Makes pieces of one byte: size 3 gives {1, 2}, while sizes 0 and 1 give no cuts.
std::vector<std::size_t> everyByte(std::size_t size) {
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < size; ++i)
        cuts.push_back(i);
    return cuts;
}

// No piece is longer than 2048 bytes, and the same seed gives the same cuts, so a failure can be
// repeated.
std::vector<std::size_t> randomCuts(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<std::size_t> cuts;
    for (std::size_t at = 1 + random() % 2048; at < size; at += 1 + random() % 2048)
        cuts.push_back(at);
    return cuts;
}

/// A cut after the first byte of every multi-byte character, plus one every 4 KiB.
std::vector<std::size_t> cutsInsideCharacters(const ByteBuffer &bytes) {
    std::vector<std::size_t> cuts;
    // In UTF-8 a byte from 0xC0 up starts a multi-byte character: for E2 82 AC at offset 5 the cut
    // at 6 leaves E2 alone at the end of its piece. Comparing i + 1 keeps cuts inside the buffer
    // and avoids wrapping below zero when it is empty.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] >= 0xC0 || i % 4096 == 4095)
            cuts.push_back(i + 1);
    return cuts;
}

/// The pieces as one list of texts, cut after each.
SlicedSource fromPieces(const std::vector<std::string> &pieces) {
    std::string whole;
    std::vector<std::size_t> cuts;
    for (const std::string &piece : pieces) {
        whole += piece;
        cuts.push_back(whole.size());
    }
    // The last cut equals the total size and would describe an extra, empty piece: "ab" and "c"
    // give {2, 3}, of which only 2 stays.
    if (!cuts.empty())
        cuts.pop_back();
    return {ByteBuffer::copyOf(whole), cuts};
}

// Turns a thrown SheetError into its message and success into an empty string, so that outcomes
// compare as plain text. Other exceptions pass through.
std::string errorOf(const std::function<void()> &action) {
    try {
        action();
    } catch (const SheetError &error) {
        return error.what();
    }
    return "";
}

/// Events and error of parsing in one buffer, and of parsing the same bytes in pieces.
struct Outcome {
    std::vector<std::string> events;
    std::string error;
};

// The recorder lives outside the action, so events delivered before an error are kept and compared
// too.
Outcome wholeOutcome(std::string_view xml) {
    Outcome outcome;
    EventRecorder recorder;
    recorder.captureNames = {"keep"};
    outcome.error = errorOf([&] { SAXDriver::parseData(xml, "p", recorder); });
    outcome.events = recorder.events;
    return outcome;
}

// `largestCarry` is written only when the parse returns normally; after an error the caller's
// value is unchanged.
Outcome piecewiseOutcome(const SlicedSource &pieces, std::size_t *largestCarry = nullptr) {
    Outcome outcome;
    EventRecorder recorder;
    recorder.captureNames = {"keep"};
    outcome.error = errorOf([&] {
        const std::size_t carry = SAXDriver::parseStream(pieces.source(), "p", recorder);
        if (largestCarry != nullptr)
            *largestCarry = carry;
    });
    outcome.events = recorder.events;
    // The handler must be detached from its driver whether the parse succeeded or threw.
    EXPECT_EQ(recorder.driver(), nullptr);

    // Pieces written into the feeder's own room give the same.
    EventRecorder filled;
    filled.captureNames = {"keep"};
    EXPECT_EQ(errorOf([&] { (void)SAXDriver::parseStream(pieces.fill(), "p", filled); }),
              outcome.error);
    // Compared without merging text, so both callbacks must also lead to the same splits of a text
    // run.
    EXPECT_EQ(filled.events, outcome.events);
    return outcome;
}

// Its length of 300 makes the expected error offsets easy to derive: after the padding and `<a>`
// the next byte is 303.
const std::string padding(300, ' ');

} // namespace

// Constructs that span many pieces are searched from where the last piece left off; the events,
// captures and errors must be exactly those of one buffer however the bytes are cut.
TEST(PieceFeeder, ResumedConstructsGiveTheEventsOfOneBuffer) {
    // Two random pieces hold at most 4096 bytes, so this run always spans three or more of them.
    const std::string longText(5000, 'x');
    const std::string longValue(3000, 'v');
    // The rows hold no expected result; the one-buffer parse supplies it, including the error text
    // of malformed rows.
    const struct Case {
        std::string_view name;
        std::string xml;
    } cases[] = {
        {"text with references and line ends",
         "<a>" + longText + "&amp;\r\n&#233;" + longText + "&#x1F600;</a>"},
        {"comment, CDATA and instruction",
         "<a><!--" + longText + "-- ->--><![CDATA[" + longText + "]]]]><?p " + longText
             + "?" "?></a>"},
        {"declaration with quoted brackets",
         "<!DOCTYPE a [<!ENTITY e '" + longText + "]>'>]><a/>"},
        {"start tag with quotes, slashes and many attributes",
         "<a\n x='" + longValue + "\">/' y = \"" + longValue + "'/>\" z='&lt;'"
             + std::string(2000, ' ') + "/><a2 k='1'\t></a2 >"},
        {"capture spanning the document",
         "<r><keep a='1'>" + longText + "<b c='" + longValue + "'/><!--c--></keep><n/></r>"},
        {"multi-byte names and values", "<\xC3\xA9 v='\xE2\x82\xAC" + longValue + "'>\xF0\x9F\x98\x80</\xC3\xA9>"},
        {"unterminated comment", "<a><!--" + longText},
        {"unterminated tag value", "<a><b x='" + longValue},
        {"attribute without quotes after a long run", "<a " + longText + "=1>"},
        {"slash not followed by >", "<a" + std::string(3000, ' ') + "/ >"},
        {"mismatched end tag", "<a>" + longText + "</b" + std::string(100, ' ') + ">"},
        {"end tag with a stray byte", "<a></a" + std::string(100, ' ') + "x>"},
        {"reference out of range", "<a>" + longText + "&#x110000;</a>"},
        {"never closed", "<a>" + longText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome whole = wholeOutcome(c.xml);
        for (const auto &cuts : {everyByte(c.xml.size()), randomCuts(c.xml.size(), 7),
                                 cutsInsideCharacters(ByteBuffer::copyOf(c.xml))}) {
            const Outcome pieces = piecewiseOutcome(inPieces(c.xml, cuts));
            // The two ways of parsing may split a text run differently, so adjacent text is joined
            // first; all other events must match line for line.
            EXPECT_EQ(testsupport::mergedText(pieces.events), testsupport::mergedText(whole.events));
            EXPECT_EQ(pieces.error, whole.error);
        }
    }
}

TEST(PieceFeeder, EdgeCases) {
    // Pieces shorter than the sniffed stretch are joined before scanning, so the first piece
    // of each row is padded past 256 bytes to put the cut where the row says.
    const struct Case {
        std::string_view name;
        std::vector<std::string> pieces;
        std::vector<std::string> events;
        std::string error;
        std::size_t requestsAtEnd;
        bool measured;
    } cases[] = {
        {"two-byte character split across pieces",
         {padding + "<a>\xC3", "\xA9</a>"},
         {"start a", "text \xC3\xA9", "end a"},
         "",
         3,
         true},
        {"invalid byte 10 bytes before the end of the first piece fails at once, after the "
         "events before it",
         {padding + "<a>\xFF" + "123456789", "</a>"},
         {"start a"},
         "malformed part p: byte 303 is not valid UTF-8",
         1,
         true},
        {"invalid byte among the last 3 fails when the next piece arrives",
         {padding + "<a>12\xFF", "3456</a>"},
         {"start a"},
         "malformed part p: byte 305 is not valid UTF-8",
         2,
         true},
        {"invalid byte among the last 3 fails at the end of the stream",
         {padding + "<a>12\xFF"},
         {"start a"},
         "malformed part p: byte 305 is not valid UTF-8",
         2,
         true},
        // Before the fix the scanner skipped the bytes after the root and the feeder dropped
        // them unchecked, so the part was accepted.
        {"invalid byte cut at the boundary after the root",
         {padding + "<a/>12\xFF", "345"},
         {"start a", "end a"},
         "malformed part p: byte 306 is not valid UTF-8",
         2,
         true},
        {"entry with no bytes", {}, {}, "malformed part p: no root element at byte 0", 1, true},
        {"scanner positions count dropped bytes",
         {padding + "<a>", "xyz</b>"},
         {"start a", "text xyz"},
         "malformed part p: end tag </b> does not match the open element at byte 306",
         2,
         true},
        {"a short first piece cannot hide a legacy declaration",
         {"<?x", "ml version='1.0' encoding='windows-1252'?><a>\xE9</a>"},
         {"start a", "text \xC3\xA9", "end a"},
         "",
         3,
         false},
        {"UTF-16 byte-order mark",
         {std::string("\xFF\xFE<\0a\0/\0>\0", 10)},
         {"start a", "end a"},
         "",
         2,
         false},
        {"declaration naming UTF-16 over a UTF-8 body",
         {"<?xml version='1.0' encoding='UTF-16'?><a>\xC3\xA9</a>"},
         {"start a", "text \xC3\xA9", "end a"},
         "",
         2,
         false},
        {"unknown encoding declared behind a UTF-8 mark",
         {"\xEF\xBB\xBF<?xml version='1.0' encoding='ebcdic-x'?><a/>"},
         {},
         "malformed part p: encoding \"ebcdic-x\" is not one this library can decode",
         2,
         true},
        {"legacy encoding declared behind a UTF-8 mark is repaired, not refused",
         {"\xEF\xBB\xBF<?xml version='1.0' encoding='windows-1252'?><a>\xE9</a>"},
         {"start a", "text \xEF\xBF\xBD", "end a"},
         "",
         2,
         true},
        {"declaration naming utf8 goes to the foundation engine",
         {"<?xml version='1.0' encoding='utf8'?>" + padding + "<a>x</a>"},
         {"start a", "text x", "end a"},
         "",
         2,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SlicedSource source = fromPieces(c.pieces);
        std::size_t carry = 0;
        const Outcome outcome = piecewiseOutcome(source, &carry);
        // Not merged here, so a row also fixes how text is split: the two bytes of a divided
        // character must arrive in one event.
        EXPECT_EQ(outcome.events, c.events);
        EXPECT_EQ(outcome.error, c.error);
        // Only source() counts, so the second parse inside piecewiseOutcome does not change the
        // number. The request that finds the end is included: two pieces read to the end give 3,
        // an error found in the first piece gives 1.
        EXPECT_EQ(*source.requests, c.requestsAtEnd);
        // After an error no carry was returned and the variable is still 0, so it says nothing.
        // For successful rows with `measured` false the carry must be exactly 0.
        if (c.error.empty()) {
            EXPECT_EQ(carry > 0, c.measured) << "carry " << carry;
        }
    }
}

TEST(PieceFeeder, HandlerFailureStopsFeedingAfterThePiece) {
    EventRecorder recorder;
    recorder.onStart = [](EventRecorder &handler, std::string_view name) {
        if (name == "b")
            SAXDriver::fail(handler, SheetError::malformedPart("p", "stop here"));
    };
    // Without the stop, the mismatched end tag in the last piece would be the error.
    const SlicedSource source = fromPieces({padding + "<a><b/><c/>", "<d/>", "</x>"});
    EXPECT_EQ(errorOf([&] { SAXDriver::parseStream(source.source(), "p", recorder); }),
              "malformed part p: stop here");
    // The recorder stores the start line and then calls onStart, which is why `start b` is still
    // listed. The end of `b` and the element `c` follow in the same piece but must no longer be
    // delivered.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start a", "start b"}));
    EXPECT_EQ(*source.requests, 1u);
    EXPECT_EQ(recorder.driver(), nullptr);
}

TEST(PieceFeeder, OverlongConstructFailsBeforeTheCarryGrows) {
    // 1 MiB, the 1048576 of the expected messages, reached after sixteen pieces of 64 KiB.
    constexpr std::size_t limit = 1u << 20;
    constexpr std::size_t piece = 1u << 16;
    // Twice the limit, so the limit is passed long before the end of the construct arrives.
    const std::string run(2 * limit, 'x');
    // The overlong constructs begin right after `<a>`, hence byte 3 in each message. The last row
    // stays one byte under the limit and must pass.
    const struct Case {
        std::string_view name;
        std::string xml;
        std::string error;
    } cases[] = {
        {"text run", "<a>" + run + "</a>",
         "malformed part p: a text run or tag starting at byte 3 is longer than 1048576 bytes"},
        {"tag", "<a><b c='" + run + "'/></a>",
         "malformed part p: a text run or tag starting at byte 3 is longer than 1048576 bytes"},
        {"comment", "<a><!--" + run + "--></a>",
         "malformed part p: a text run or tag starting at byte 3 is longer than 1048576 bytes"},
        {"run that fits", "<a>" + std::string(limit - 1, 'x') + "</a>", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> cuts;
        for (std::size_t at = piece; at < c.xml.size(); at += piece)
            cuts.push_back(at);
        EventRecorder recorder;
        // Driver and feeder are set up by hand so that the test can choose the limit and still
        // read the carry after an error. The handler therefore has to be attached here, and
        // detached again before the driver is destroyed.
        SAXDriver driver(recorder);
        recorder.setDriver(&driver);
        const std::string error = errorOf([&] {
            SAXDriver::PieceFeeder feeder(driver, inPieces(c.xml, cuts).source(), "p", limit);
            while (feeder.feedNext()) {
            }
        });
        recorder.setDriver(nullptr);
        EXPECT_EQ(error, c.error);
        // Checked for the failing rows too. The bound is the limit plus one piece, 1048576 + 65536
        // = 1114112 bytes, well below the 2 MiB run.
        EXPECT_LE(driver.largestCarry(), limit + piece);
    }
}

TEST(PieceFeeder, MillionCellWorksheetKeepsASmallCarry) {
    const std::string &xml = testsupport::generatedWorksheetXML();
    testsupport::TestArchive package;
    testsupport::TestEntry entry;
    entry.name = "xl/worksheets/sheet1.xml";
    entry.data = testsupport::rawDeflate(xml, 1);
    // Method 8 is deflate in the ZIP format and has to agree with the raw deflate data above.
    entry.method = 8;
    entry.uncompressedSize = xml.size();
    package.entries.push_back(entry);
    const ZipArchive archive(ByteBuffer::copyOf(package.build()));
    ZipEntryStream stream = archive.openStream("xl/worksheets/sheet1.xml");

    EventDigest pieces;
    const std::size_t carry = SAXDriver::parseStream(stream, "xl/worksheets/sheet1.xml", pieces);
    EventDigest whole;
    SAXDriver::parseData(xml, "xl/worksheets/sheet1.xml", whole);
    EXPECT_LT(carry, 2u << 20);
    // EdgeCases has inputs whose carry is reported as 0; if this sheet were one of them, the upper
    // bound above would prove nothing.
    EXPECT_GT(carry, 0u);
    EXPECT_EQ(pieces.hash, whole.hash);
    // Counts a start and an end for each cell, since equal hashes alone could also come from two
    // parses that delivered next to nothing.
    EXPECT_GT(pieces.events, 2u * testsupport::generatedRowCount * testsupport::generatedColumnCount);
}

// Every XML part of a dozen real packages, fed in 1-byte pieces, in random pieces and in pieces
// cut inside characters, gives the events and captures of one buffer.
TEST(PieceFeederCorpus, PiecesGiveTheEventsAndCapturesOfOneBuffer) {
    const auto manifest = testsupport::readTable(testsupport::corpusPath() / "MANIFEST.tsv");
    if (manifest.empty())
        GTEST_SKIP() << "no corpus at " << testsupport::corpusPath();
    // Packages spread evenly over the manifest, so that the dozen come from many writers.
    std::vector<std::string> paths;
    for (const auto &row : manifest)
        if (!row.empty() && (row[0].ends_with(".xlsx") || row[0].ends_with(".xlsm")))
            paths.push_back(row[0]);
    std::size_t packages = 0;
    std::size_t parts = 0;
    for (std::size_t pick = 0; pick < paths.size() && packages < 12; pick += paths.size() / 12) {
        const std::string &path = paths[pick];
        std::unique_ptr<ZipArchive> archive;
        // A package that cannot be opened is passed over and does not count towards the twelve.
        try {
            archive = std::make_unique<ZipArchive>(
                std::make_shared<FileByteSource>(testsupport::corpusPath() / path));
        } catch (const SheetError &) {
            continue;
        }
        ++packages;
        for (const std::string &name : archive->names()) {
            if (!(name.ends_with(".xml") || name.ends_with(".rels") || name.ends_with(".vml")))
                continue;
            SCOPED_TRACE(path + " " + name);
            const ByteBuffer part = archive->read(name);
            const auto digestOf = [&](const std::function<void(EventDigest &)> &parse) {
                EventDigest digest;
                // Every fifth element started outside a capture is captured. The 5th start gives 5
                // / 5 = 1, which is odd, so its events are delivered; the 10th gives 2, and its
                // events are withheld.
                digest.captureEvery = 5;
                const std::string error = errorOf([&] { parse(digest); });
                // The error belongs to the result: a part that fails in one buffer must fail in
                // pieces with the same message and the same hash.
                return std::make_tuple(digest.hash, digest.captures, error);
            };
            const auto whole = digestOf([&](EventDigest &digest) {
                SAXDriver::parseData(part.span(), name, digest);
            });
            ++parts;
            // The running part number is the seed, so the random cuts differ between parts of
            // equal size but repeat on each run over the same corpus.
            for (const auto &cuts : {everyByte(part.size()), randomCuts(part.size(), parts),
                                     cutsInsideCharacters(part)}) {
                const SlicedSource source{part, cuts};
                EXPECT_EQ(digestOf([&](EventDigest &digest) {
                              (void)SAXDriver::parseStream(source.source(), name, digest);
                          }),
                          whole);
                EXPECT_EQ(digestOf([&](EventDigest &digest) {
                              (void)SAXDriver::parseStream(source.fill(), name, digest);
                          }),
                          whole);
            }
        }
    }
    // The loop stops at twelve, so this fails when fewer packages could be opened.
    EXPECT_EQ(packages, 12u);
    EXPECT_GT(parts, 50u);
}
