/*
 * These tests read ZIP entries piece by piece through ZipEntryStream and compare the joined bytes
 * with the text the entry was built from. Archives are built in memory from TestEntry lists, with
 * text that depends only on a size and a seed. The cases cover stored and deflated entries, size
 * claims that don't match the data, reads into a caller's buffer and cancellation. The last test
 * writes its archive to a temporary file and lets several threads read it through one shared
 * ZipArchive.
 */
#include "ZedarIdev/zip/ZipEntryStream.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/tests/support/ZipTestArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <unistd.h>

// Designated initializers leave the fields they do not name at their defaults on purpose; GCC 12
// warns about every one of them under -Wextra.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace zedaridev;
using testsupport::rawDeflate;
using testsupport::TestArchive;
using testsupport::TestEntry;

namespace {

ByteBuffer entryBytes(const std::string &text) {
    return ByteBuffer::copyOf(std::string_view(text));
}

ZipArchive archiveOf(std::vector<TestEntry> entries) {
    return ZipArchive(entryBytes(TestArchive{.entries = std::move(entries)}.build()));
}

// Every piece of a stream, joined; the piece sizes go to `sizes` when given.
std::string drain(ZipEntryStream &stream, std::vector<std::size_t> *sizes = nullptr) {
    std::string all;
    while (auto piece = stream.nextPiece()) {
        // The end is signalled by a missing piece, not by one of length zero, so an empty piece
        // inside the loop counts as a failure.
        EXPECT_FALSE(piece->empty());
        if (sizes)
            sizes->push_back(piece->size());
        all += piece->view();
    }
    return all;
}

// The generator is seeded with a fixed number, so a failing comparison can be repeated on the next
// run with the same text.
std::string entrySheetText(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size)
        text += "<c r=\"B" + std::to_string(random() % 9999) + "\"><v>" + std::to_string(random())
                + "</v></c>";
    // The loop overshoots by part of a cell, and the cut brings the text to exactly the requested
    // size. It may therefore end in the middle of a tag, which is fine because the tests compare
    // bytes and don't parse XML.
    text.resize(size);
    return text;
}

} // namespace

TEST(ZipEntryStream, StoredEntryComesInMebibytePieces) {
    const std::string body = entrySheetText(2500000, 1);
    ZipArchive archive = archiveOf({{.name = "big.xml", .data = body}});
    ZipEntryStream stream = archive.openStream("big.xml");
    std::vector<std::size_t> sizes;
    EXPECT_EQ(drain(stream, &sizes), body);
    // Two full pieces of 1048576 bytes make 2097152, which leaves 402848 of the 2500000 for the
    // last one.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1048576, 1048576, 402848}));
    EXPECT_EQ(stream.largestPiece(), 1048576);
    EXPECT_FALSE(stream.nextPiece().has_value());
}

TEST(ZipEntryStream, DeflatedEntryMatchesWholeRead) {
    const std::string body = entrySheetText(3000000, 2);
    // The data handed over is already compressed, so the size before compression has to be stated
    // separately.
    ZipArchive archive = archiveOf({{.name = "s.xml",
                                     .data = rawDeflate(body),
                                     .method = 8,
                                     .uncompressedSize = body.size()}});
    ZipEntryStream stream = archive.openStream("s.xml");
    EXPECT_EQ(drain(stream), body);
    EXPECT_LE(stream.largestPiece(), ZipEntryStream::decodedPieceSize);
    // Without this lower bound, a largestPiece that stayed at zero would also satisfy the limit
    // above.
    EXPECT_GT(stream.largestPiece(), 0);
    EXPECT_EQ(archive.read("s.xml").toString(), body);
}

TEST(ZipEntryStream, SizeEdgeCases) {
    const std::string body = entrySheetText(100000, 3);
    const std::string compressed = rawDeflate(body);
    // "short" and "long" share the same compressed bytes and differ only in the claimed size:
    // 100007 and 99993 for a body of 100000.
    ZipArchive archive = archiveOf({
        {.name = "empty-stored", .data = ""},
        {.name = "empty-deflated", .data = rawDeflate(""), .method = 8, .uncompressedSize = 0},
        {.name = "short", .data = compressed, .method = 8, .uncompressedSize = body.size() + 7},
        {.name = "long", .data = compressed, .method = 8, .uncompressedSize = body.size() - 7},
    });
    for (const char *name : {"empty-stored", "empty-deflated"}) {
        SCOPED_TRACE(name);
        ZipEntryStream stream = archive.openStream(name);
        EXPECT_FALSE(stream.nextPiece().has_value());
        // The second call checks that the end is lasting: asking again after the end gives no
        // piece and no error.
        EXPECT_FALSE(stream.nextPiece().has_value());
    }
    // Inflating to fewer bytes than claimed fails on the call after the last piece.
    ZipEntryStream shortStream = archive.openStream("short");
    // The loop is written out here instead of calling drain, because an exception would discard
    // the text drain had joined so far, and the bytes delivered before the failure are checked
    // too.
    std::string got;
    std::string failure;
    try {
        while (auto piece = shortStream.nextPiece())
            got += piece->view();
    } catch (const SheetError &error) {
        failure = error.what();
    }
    EXPECT_EQ(got, body);
    EXPECT_EQ(failure, "corrupted container: inflate produced " + std::to_string(body.size())
                           + " of the " + std::to_string(body.size() + 7)
                           + " bytes the entry claims");
    // More than claimed: exactly the claim comes out, then the stream ends quietly.
    ZipEntryStream longStream = archive.openStream("long");
    EXPECT_EQ(drain(longStream), body.substr(0, body.size() - 7));
}

TEST(ZipEntryStream, PiecesWrittenIntoTheCallersRoomMatchThePieces) {
    const std::string body = entrySheetText(1200000, 5);
    const std::string compressed = rawDeflate(body);
    ZipArchive archive = archiveOf({
        {.name = "stored", .data = body},
        {.name = "deflated", .data = compressed, .method = 8, .uncompressedSize = body.size()},
        {.name = "short", .data = compressed, .method = 8, .uncompressedSize = body.size() + 7},
        {.name = "long", .data = compressed, .method = 8, .uncompressedSize = body.size() - 7},
    });
    // The buffer is filled with this value beforehand, so a write past the room shows up as a
    // changed byte.
    constexpr std::uint8_t guard = 0xA5;
    const std::string shortFailure = "corrupted container: inflate produced "
                                     + std::to_string(body.size()) + " of the "
                                     + std::to_string(body.size() + 7) + " bytes the entry claims";
    // An empty failure text means that the read must finish without an exception.
    const struct {
        const char *name;
        std::string expected;
        std::string failure;
    } cases[] = {
        {"stored", body, ""},
        {"deflated", body, ""},
        {"short", body, shortFailure},
        {"long", body.substr(0, body.size() - 7), ""},
    };
    for (const auto &[name, expected, expectedFailure] : cases) {
        // The rooms are 13 bytes, 65536 bytes and 3145728 bytes; the last is larger than the whole
        // body, so there the piece limit decides and not the room.
        for (const std::size_t roomSize : {std::size_t{13}, std::size_t{65536},
                                           std::size_t{3} << 20}) {
            SCOPED_TRACE(std::string(name) + " room " + std::to_string(roomSize));
            ZipEntryStream stream = archive.openStream(name);
            // An empty room gives zero, which is distinct from the missing value that marks the
            // end. It must not consume data either, since the full text is still expected
            // afterwards.
            EXPECT_EQ(stream.nextPieceInto({}), std::optional<std::size_t>(0));
            std::vector<std::uint8_t> buffer(roomSize + 16, guard);
            std::string got;
            std::string failure;
            try {
                while (const auto written =
                           stream.nextPieceInto(std::span(buffer).first(roomSize))) {
                    // A zero for a room that has space would keep this loop running without
                    // progress.
                    ASSERT_GT(*written, 0u);
                    ASSERT_LE(*written, std::min<std::size_t>(roomSize, 1048576));
                    // Each call writes to the start of the same buffer, so the bytes must be taken
                    // out before the next call.
                    got.append(reinterpret_cast<const char *>(buffer.data()), *written);
                }
                // Reached only when the loop ended normally; the "short" case leaves through the
                // exception instead.
                EXPECT_FALSE(stream.nextPieceInto(std::span(buffer).first(roomSize)));
            } catch (const SheetError &error) {
                failure = error.what();
            }
            EXPECT_EQ(got, expected);
            EXPECT_EQ(failure, expectedFailure);
            for (std::size_t i = roomSize; i < buffer.size(); ++i)
                ASSERT_EQ(buffer[i], guard) << "written past the room at " << i;
        }
    }
}

TEST(ZipEntryStream, CancellationStopsTheNextCall) {
    const std::string body = entrySheetText(2500000, 4);
    ZipArchive archive = archiveOf({{.name = "big.xml", .data = body}});
    std::stop_source source;
    std::size_t piecesBeforeStop = 0;
    EXPECT_THROW(OperationCancellation::run(source.get_token(),
                                            [&] {
                                                ZipEntryStream stream =
                                                    archive.openStream("big.xml");
                                                while (stream.nextPiece()) {
                                                    ++piecesBeforeStop;
                                                    // The stop is requested after the first of three
                                                    // pieces, so the second call must throw and the
                                                    // counter stays at one.
                                                    source.request_stop();
                                                }
                                            }),
                 OperationCancelled);
    EXPECT_EQ(piecesBeforeStop, 1u);
    // Outside run a stopped token does not cut a read short.
    OperationCancellation::Binding task(source.get_token());
    EXPECT_EQ(archive.read("big.xml").size(), body.size());
}

TEST(ZipArchiveConcurrent, ThreadsReadOneFileArchive) {
    std::vector<TestEntry> entries;
    std::vector<std::string> bodies;
    for (int i = 0; i < 12; ++i) {
        bodies.push_back(entrySheetText(200000 + i * 5000, 10 + i));
        // This reference is valid only until the next push_back, so it is used within this round
        // alone.
        const std::string &b = bodies.back();
        if (i % 3 == 0)
            entries.push_back({.name = "s" + std::to_string(i), .data = b});
        else
            entries.push_back({.name = "s" + std::to_string(i),
                               .data = rawDeflate(b),
                               .method = 8,
                               .uncompressedSize = b.size()});
    }
    // The process number keeps test processes running at the same time from sharing a file.
    const auto path = std::filesystem::temp_directory_path()
                      / ("corvane-zip-concurrent-" + std::to_string(::getpid()) + ".zip");
    {
        // The enclosing block closes the stream, so all bytes are written out before the archive
        // opens the file.
        std::ofstream out(path, std::ios::binary);
        out << TestArchive{.entries = entries}.build();
    }
    const ZipArchive archive(std::make_shared<FileByteSource>(path));
    std::filesystem::remove(path); // the open descriptor keeps the bytes readable

    // All six slots exist before the threads start and each thread appends only to its own, so no
    // lock is needed.
    std::vector<std::vector<std::string>> results(6);
    {
        // The jthread destructors join at the end of this block, so the results are complete
        // before they are compared.
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < results.size(); ++t)
            threads.emplace_back([&, t] {
                for (std::size_t i = 0; i < bodies.size(); ++i) {
                    // Each thread starts at a different entry and wraps around: thread 5 begins
                    // with s5 and ends with s4. Different entries are thus likely to be read at
                    // the same time.
                    const std::string name = "s" + std::to_string((i + t) % bodies.size());
                    // Even threads read entries whole and odd ones stream them, which mixes both
                    // ways of reading on the one archive.
                    if (t % 2 == 0) {
                        results[t].push_back(archive.read(name).toString());
                    } else {
                        ZipEntryStream stream = archive.openStream(name);
                        results[t].push_back(drain(stream));
                    }
                }
            });
    }
    for (std::size_t t = 0; t < results.size(); ++t)
        for (std::size_t i = 0; i < bodies.size(); ++i)
            EXPECT_EQ(results[t][i], bodies[(i + t) % bodies.size()]) << t << " " << i;
}
