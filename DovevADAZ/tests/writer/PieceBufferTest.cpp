/*
 * Checks when a PieceBuffer passes its bytes to the sink it was built with, and that a WarningSink
 * keeps what it is given. The buffer tests write strings of chosen lengths, record the pieces the
 * sink receives, and compare them and pendingSize() around flush(). Bytes below the threshold stay
 * pending until flush(), so a writer has to end with it.
 */
#include "DovevADAZ/writer/PieceBuffer.h"

#include "DovevADAZ/writer/WarningSink.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

// The function from sink() captures this, so the object must outlive the buffer using it and must
// not move. Each piece is copied out of the span, independent of the buffer's memory.
struct RecordingSink {
    std::vector<std::string> pieces;
    PieceBuffer::Sink sink() {
        return [this](std::span<const std::uint8_t> bytes) {
            pieces.emplace_back(bytes.begin(), bytes.end());
        };
    }
};

TEST(PieceBuffer, HandsOverAtTheThresholdOnly) {
    struct Case {
        std::string_view name;
        std::vector<std::size_t> writes;
        std::vector<std::size_t> piecesBeforeFlush;
        std::size_t pendingAfter;
    };
    // The threshold is 65,536 bytes and does not cut pieces: 40,000 stays pending, then 30,000
    // more makes 70,000, which goes whole.
    const std::vector<Case> cases = {
        {"one byte short stays", {65'535}, {}, 65'535},
        {"exactly the threshold goes", {65'536}, {65'536}, 0},
        {"crossing it in two writes goes at once", {40'000, 30'000}, {70'000}, 0},
        {"a large write is one piece", {200'000, 10}, {200'000}, 10},
        {"an empty write changes nothing", {0, 0}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink recording;
        PieceBuffer buffer(recording.sink());
        for (const std::size_t size : c.writes)
            buffer.write(std::string(size, 'x'));
        std::vector<std::size_t> sizes;
        for (const std::string &piece : recording.pieces)
            sizes.push_back(piece.size());
        EXPECT_EQ(sizes, c.piecesBeforeFlush);
        EXPECT_EQ(buffer.pendingSize(), c.pendingAfter);

        buffer.flush();
        EXPECT_EQ(buffer.pendingSize(), 0U);
        // Writes of 200,000 and 10 give one piece before the flush and one at it; with nothing
        // pending, flush() must not call the sink.
        const std::size_t expectedPieces = c.piecesBeforeFlush.size() + (c.pendingAfter ? 1 : 0);
        EXPECT_EQ(recording.pieces.size(), expectedPieces) << "no empty piece at the flush";
    }
}

TEST(PieceBuffer, KeepsBytesInOrderAndCountsUTF8Bytes) {
    RecordingSink recording;
    PieceBuffer buffer(recording.sink());
    // 32,768 two-byte characters are 65,536 bytes: the buffer must count bytes.
    std::string text;
    for (int i = 0; i < 32'768; ++i)
        text += "\xC3\xA9";
    buffer.write("<a>");
    buffer.write(text);
    buffer.write("</a>");
    buffer.flush();
    // The first piece has 3 + 65,536 = 65,539 bytes. Counting characters would give 32,771, below
    // the threshold, and everything would arrive as one piece at the flush.
    ASSERT_EQ(recording.pieces.size(), 2U);
    EXPECT_EQ(recording.pieces[0], "<a>" + text);
    EXPECT_EQ(recording.pieces[1], "</a>");
}

TEST(PieceBuffer, FailingSinkKeepsItsBytes) {
    int calls = 0;
    bool failing = true;
    std::string received;
    PieceBuffer buffer([&](std::span<const std::uint8_t> bytes) {
        ++calls;
        if (failing)
            throw std::runtime_error("disk full");
        received.assign(bytes.begin(), bytes.end());
    });
    buffer.write("head");
    EXPECT_THROW(buffer.write(std::string(65'536, 'r')), std::runtime_error);
    // The failed write has still added its bytes, 4 + 65,536, so a caller retries with flush() and
    // not by writing them again.
    EXPECT_EQ(buffer.pendingSize(), 65'540U);
    EXPECT_THROW(buffer.flush(), std::runtime_error);
    EXPECT_EQ(buffer.pendingSize(), 65'540U);
    failing = false;
    buffer.flush();
    // One call came from write() and two from flush(). As received is overwritten on each success,
    // the match below shows that one call delivered everything.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(received, "head" + std::string(65'536, 'r'));
}

TEST(WarningSink, KeepsEveryWarningInOrder) {
    using zedaridev::ConversionWarning;
    WarningSink sink;
    EXPECT_TRUE(sink.warnings.empty());
    sink.add(ConversionWarning::Kind::dropped, ConversionWarning::Subject::objects, "Data",
             std::nullopt, std::nullopt, "chart dropped");
    // The same warning again must give a second entry, not be merged.
    sink.add(ConversionWarning::Kind::dropped, ConversionWarning::Subject::objects, "Data",
             std::nullopt, std::nullopt, "chart dropped");
    ConversionWarning direct;
    direct.kind = ConversionWarning::Kind::truncated;
    direct.location = zedaridev::CellRef(2, 3);
    direct.message = "text cut";
    direct.context =
        ConversionWarning::Context{ConversionWarning::Code::drawingRebuilt(),
                                   "xl/drawings/drawing1.xml", std::nullopt, std::nullopt};
    sink.warnings.push_back(direct);

    ASSERT_EQ(sink.warnings.size(), 3U);
    EXPECT_EQ(sink.warnings[0], sink.warnings[1]);
    EXPECT_EQ(sink.warnings[0].sheet, std::optional<std::string>("Data"));
    EXPECT_EQ(sink.warnings[0].message, "chart dropped");
    EXPECT_EQ(sink.warnings[0].subject, ConversionWarning::Subject::objects);
    EXPECT_EQ(sink.warnings[2], direct);
}

} // namespace
} // namespace dovevadaz
