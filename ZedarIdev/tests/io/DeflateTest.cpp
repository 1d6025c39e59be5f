#include "ZedarIdev/io/Deflate.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/DeflateDecoder.h"
#include "ZedarIdev/io/DeflateEncoder.h"
#include "ZedarIdev/io/detail/InflateGrowing.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace zedaridev;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Text that compresses like a worksheet: repetitive markup around varying numbers.
Bytes sheetLikeBytes(std::size_t size, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size)
        text += "<c r=\"A" + std::to_string(random() % 100000) + "\"><v>" + std::to_string(random())
                + "</v></c>";
    text.resize(size);
    return Bytes(text.begin(), text.end());
}

// zlib itself as the reference compressor: raw DEFLATE at `level`, with a flush of the given
// kind after every `flushEvery` input bytes (0: none).
Bytes zlibDeflate(const Bytes &input, int level, int flushKind = Z_NO_FLUSH,
                  std::size_t flushEvery = 0) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes output(deflateBound(&z, static_cast<uLong>(input.size())) + input.size() / 100 + 1024);
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    std::size_t offset = 0;
    const std::size_t step = flushEvery == 0 ? input.size() : flushEvery;
    while (offset < input.size()) {
        const std::size_t n = std::min(step, input.size() - offset);
        z.next_in = const_cast<Bytef *>(input.data() + offset);
        z.avail_in = static_cast<uInt>(n);
        EXPECT_NE(deflate(&z, flushEvery == 0 ? Z_NO_FLUSH : flushKind), Z_STREAM_ERROR);
        EXPECT_EQ(z.avail_in, 0u);
        offset += n;
    }
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    output.resize(z.total_out);
    deflateEnd(&z);
    return output;
}

// zlib as the independent decoder of what this library compressed.
Bytes zlibInflate(std::span<const std::uint8_t> compressed, std::size_t size) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes output(size + 16);
    z.next_in = const_cast<Bytef *>(compressed.data());
    z.avail_in = static_cast<uInt>(compressed.size());
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    output.resize(z.total_out);
    inflateEnd(&z);
    return output;
}

// Feeds `compressed` to a decoder in `inputStep` slices with `cap` as the output cap, as the
// entry stream does, and returns everything produced; finishes the decoder.
Bytes decodeInPieces(std::span<const std::uint8_t> compressed, std::int64_t expectedSize,
                     std::size_t inputStep, std::int64_t cap, std::size_t *largest = nullptr) {
    DeflateDecoder decoder(expectedSize);
    Bytes output;
    std::size_t offset = 0;
    auto take = [&](const ByteBuffer &piece) {
        EXPECT_LE(static_cast<std::int64_t>(piece.size()), cap);
        if (largest)
            *largest = std::max(*largest, piece.size());
        output.insert(output.end(), piece.data(), piece.data() + piece.size());
    };
    while (!decoder.finished() && offset < compressed.size()) {
        const auto slice =
            compressed.subspan(offset, std::min(inputStep, compressed.size() - offset));
        std::size_t used = 0;
        while (used < slice.size() && !decoder.finished()) {
            auto piece = decoder.decode(slice.subspan(used), cap);
            used += static_cast<std::size_t>(piece.consumed);
            take(piece.bytes);
        }
        offset += used;
    }
    while (!decoder.finished() && decoder.hasLiveStream()) {
        const ByteBuffer piece = decoder.flush(cap);
        if (piece.empty())
            break;
        take(piece);
    }
    decoder.finish();
    return output;
}

} // namespace

TEST(DeflateOneShot, InflatesOnlyTheExactSize) {
    const Bytes original = sheetLikeBytes(50000);
    const Bytes compressed = zlibDeflate(original, 6);
    const auto n = static_cast<std::int64_t>(original.size());
    EXPECT_EQ(Deflate::inflateBytes(compressed, n).toVector(), original);
    EXPECT_EQ(detail::inflateGrowing(compressed, n).toVector(), original);
    for (std::int64_t claim : {n - 1, n + 1}) {
        SCOPED_TRACE(claim);
        const std::string expected = "corrupted container: inflate did not produce the "
                                     + std::to_string(claim) + " bytes the entry claims";
        EXPECT_EQ(testsupport::sheetErrorSentence(
                      [&] { (void)Deflate::inflateBytes(compressed, claim); }),
                  expected);
        EXPECT_EQ(testsupport::sheetErrorSentence(
                      [&] { (void)detail::inflateGrowing(compressed, claim); }),
                  expected);
    }
}

TEST(DeflateOneShot, SizeEdgeCases) {
    const Bytes garbage = {1, 2, 3};
    EXPECT_TRUE(Deflate::inflateBytes(garbage, 0).empty());
    EXPECT_TRUE(Deflate::inflateBytes({}, 0).empty());
    EXPECT_EQ(testsupport::sheetErrorSentence([] { (void)Deflate::inflateBytes({}, 5); }),
              "corrupted container: no compressed bytes for 5 bytes of content");
    EXPECT_EQ(testsupport::sheetErrorSentence([&] { (void)Deflate::inflateBytes(garbage, -1); }),
              "corrupted container: negative uncompressed size");
    EXPECT_FALSE(Deflate::deflate({}).has_value());
}

// A claim that the compressed bytes cannot possibly produce is not allocated up front: before
// the fix a 1 TiB claim over a few bytes asked the allocator for 1 TiB.
TEST(DeflateOneShot, ImplausibleClaimIsNotAllocated) {
    const Bytes compressed = zlibDeflate(sheetLikeBytes(1000), 6);
    for (std::int64_t claim : {std::int64_t(1) << 40, std::numeric_limits<std::int64_t>::max()}) {
        SCOPED_TRACE(claim);
        EXPECT_EQ(testsupport::sheetErrorSentence(
                      [&] { (void)Deflate::inflateBytes(compressed, claim); }),
                  "corrupted container: inflate did not produce the " + std::to_string(claim)
                      + " bytes the entry claims");
    }
}

TEST(DeflateOneShot, ZlibStreamsAtEveryLevelAndWithFlushes) {
    const Bytes original = sheetLikeBytes(300000, 3);
    const auto n = static_cast<std::int64_t>(original.size());
    for (int level = 0; level <= 9; ++level) {
        for (int flushKind : {Z_NO_FLUSH, Z_SYNC_FLUSH, Z_FULL_FLUSH}) {
            SCOPED_TRACE("level " + std::to_string(level) + " flush " + std::to_string(flushKind));
            const Bytes compressed =
                zlibDeflate(original, level, flushKind, flushKind == Z_NO_FLUSH ? 0 : 7777);
            EXPECT_EQ(Deflate::inflateBytes(compressed, n).toVector(), original);
            EXPECT_EQ(decodeInPieces(compressed, n, 4096, 65536), original);
        }
    }
}

TEST(DeflateOneShot, OutputInflatesWithZlib) {
    const Bytes original = sheetLikeBytes(200000, 5);
    const auto compressed = Deflate::deflate(original);
    ASSERT_TRUE(compressed.has_value());
    EXPECT_LT(compressed->size(), original.size() / 2);
    EXPECT_EQ(zlibInflate(compressed->span(), original.size()), original);

    // Random bytes barely compress; a result, when there is one, must still inflate back.
    std::mt19937 random(9);
    Bytes noise(10000);
    for (auto &b : noise)
        b = static_cast<std::uint8_t>(random());
    if (const auto stored = Deflate::deflate(noise)) {
        EXPECT_EQ(zlibInflate(stored->span(), noise.size()), noise);
    }
}

TEST(DeflateEncoder, StreamedOutputInflatesWithAnIndependentDecoder) {
    const Bytes original = sheetLikeBytes(500000, 11);
    DeflateEncoder encoder;
    Bytes compressed;
    for (std::size_t offset = 0; offset < original.size(); offset += 30000) {
        const auto piece = encoder.encode(std::span(original).subspan(
            offset, std::min<std::size_t>(30000, original.size() - offset)));
        compressed.insert(compressed.end(), piece.data(), piece.data() + piece.size());
    }
    const ByteBuffer tail = encoder.finish();
    compressed.insert(compressed.end(), tail.data(), tail.data() + tail.size());
    EXPECT_TRUE(encoder.finish().empty());
    EXPECT_TRUE(encoder.encode(original).empty());

    EXPECT_EQ(zlibInflate(compressed, original.size()), original);
    // libdeflate, a second engine, agrees.
    EXPECT_EQ(
        Deflate::inflateBytes(compressed, static_cast<std::int64_t>(original.size())).toVector(),
        original);
}

TEST(DeflateEncoder, EmptyStreamIsValid) {
    DeflateEncoder encoder;
    EXPECT_TRUE(encoder.encode({}).empty());
    const ByteBuffer compressed = encoder.finish();
    EXPECT_FALSE(compressed.empty());
    EXPECT_TRUE(zlibInflate(compressed.span(), 0).empty());
}

TEST(DeflateDecoder, CapsPiecesAndReservesLittle) {
    // Compressible enough that one 256 KiB chunk of input holds more than a 1 MiB piece.
    Bytes original;
    for (int row = 0; original.size() < 3000000; ++row) {
        const std::string text =
            "<row r=\"" + std::to_string(row % 10) + "\"><c><v>1</v></c></row>";
        original.insert(original.end(), text.begin(), text.end());
    }
    const Bytes compressed = zlibDeflate(original, 9);
    std::size_t largest = 0;
    EXPECT_EQ(decodeInPieces(compressed, static_cast<std::int64_t>(original.size()), 262144,
                             1048576, &largest),
              original);
    EXPECT_EQ(largest, 1048576u);
    // The no-cap form takes everything in one call.
    DeflateDecoder decoder(static_cast<std::int64_t>(original.size()));
    EXPECT_EQ(decoder.decode(compressed).toVector(), original);
    EXPECT_TRUE(decoder.finished());
    EXPECT_NO_THROW(decoder.finish());
}

TEST(DeflateDecoder, SizeMismatches) {
    const Bytes original = sheetLikeBytes(100000, 17);
    const Bytes compressed = zlibDeflate(original, 6);
    const auto n = static_cast<std::int64_t>(original.size());

    // Zero bytes: finished from the start.
    DeflateDecoder empty(0);
    EXPECT_TRUE(empty.finished());
    EXPECT_NO_THROW(empty.finish());
    EXPECT_EQ(testsupport::sheetErrorSentence([] { DeflateDecoder(-1); }),
              "corrupted container: negative uncompressed size");

    // A longer stream stops at the claim; further input is refused.
    {
        DeflateDecoder decoder(n - 10);
        const auto out = decoder.decode(compressed, std::numeric_limits<std::int64_t>::max());
        EXPECT_EQ(out.bytes.size(), static_cast<std::size_t>(n - 10));
        EXPECT_TRUE(decoder.finished());
        EXPECT_EQ(testsupport::sheetErrorSentence(
                      [&] { (void)decoder.decode(std::span(compressed).last(1), 100); }),
                  "corrupted container: inflate produced more than the " + std::to_string(n - 10)
                      + " bytes the entry claims");
        EXPECT_NO_THROW(decoder.finish());
    }
    // The no-cap form is one decode too: it stops at the claim and leaves the rest unread
    // instead of offering it again and failing.
    {
        DeflateDecoder decoder(n - 10);
        EXPECT_EQ(decoder.decode(compressed).toVector(),
                  Bytes(original.begin(), original.end() - 10));
        EXPECT_TRUE(decoder.finished());
        EXPECT_NO_THROW(decoder.finish());
    }
    // A truncated stream is caught by finish.
    {
        const auto truncated = std::span(compressed).first(compressed.size() / 2);
        EXPECT_EQ(testsupport::sheetErrorSentence([&] {
                      (void)decodeInPieces(truncated, n, 1000, 65536);
                  }).substr(0, 37),
                  "corrupted container: inflate produced");
        DeflateDecoder decoder(n);
        const ByteBuffer out = decoder.decode(truncated);
        EXPECT_EQ(testsupport::sheetErrorSentence([&] { decoder.finish(); }),
                  "corrupted container: inflate produced " + std::to_string(out.size()) + " of the "
                      + std::to_string(n) + " bytes the entry claims");
    }
    // Damaged data.
    {
        Bytes damaged = compressed;
        damaged[0] = 0xFF; // block type 3 does not exist
        DeflateDecoder decoder(n);
        EXPECT_EQ(testsupport::sheetErrorSentence([&] { (void)decoder.decode(damaged); }),
                  "corrupted container: inflate failed");
    }
}

namespace {

// Writes a DEFLATE bit stream by hand: fields least significant bit first, Huffman codes most
// significant bit first.
struct BitWriter {
    Bytes bytes;
    int used = 8;
    BitWriter &bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1u) << used++);
        }
        return *this;
    }
    BitWriter &code(std::uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i)
            bits(value >> i, 1);
        return *this;
    }
    BitWriter &alignedBytes(std::initializer_list<std::uint8_t> values) {
        used = 8;
        bytes.insert(bytes.end(), values);
        return *this;
    }
};

// A final block with the fixed codes: literal 'a' is the 8-bit code 0x30 + 'a', lengths
// 257..279 are 7-bit codes from 1, distances are 5-bit codes, end of block is seven zeros.
BitWriter fixedBlock() {
    return BitWriter().bits(1, 1).bits(1, 2);
}

// A final dynamic block of 257 literal/length codes and one distance code, whose code-length
// code gives lengths 0 and 2 one bit each ("0" and "1"); `twoBitSymbols` get length 2 and all
// others length 0; the distance code has length 0.
BitWriter dynamicBlock(std::initializer_list<int> twoBitSymbols) {
    BitWriter w;
    w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(14, 4);
    // Code-length code lengths in their transmitted order 16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
    // 11, 4, 12, 3, 13, 2, 14, 1: only 0 and 2 are used.
    for (int position = 0; position < 18; ++position)
        w.bits(position == 3 || position == 15 ? 1 : 0, 3);
    for (int symbol = 0; symbol < 257; ++symbol)
        w.code(std::find(twoBitSymbols.begin(), twoBitSymbols.end(), symbol) != twoBitSymbols.end()
                   ? 1
                   : 0,
               1);
    return w.code(0, 1);
}

} // namespace

// Streams that break a rule of the format fail the same way whether decoded in one call or fed
// a byte at a time into one-byte rooms; the first row shows the hand-made streams are sound.
TEST(DeflateDecoder, RefusesStreamsThatBreakTheFormat) {
    const struct {
        const char *name;
        Bytes stream;
        std::string expected; // the output, or empty for "inflate failed"
    } cases[] = {
        {"literal and a copy",
         fixedBlock().code(0x30 + 'a', 8).code(1, 7).code(0, 5).code(0, 7).bytes, "aaaa"},
        {"stored lengths that disagree",
         BitWriter()
             .bits(1, 1)
             .bits(0, 2)
             .alignedBytes({5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'})
             .bytes,
         ""},
        {"reserved block type", BitWriter().bits(1, 1).bits(3, 2).bits(0, 16).bytes, ""},
        {"copy before any output", fixedBlock().code(1, 7).code(0, 5).code(0, 7).bytes, ""},
        {"copy from before the start",
         fixedBlock().code(0x30 + 'a', 8).code(1, 7).code(1, 5).code(0, 7).bytes, ""},
        {"length symbol 286", fixedBlock().code(0xC6, 8).code(0, 7).bytes, ""},
        {"distance symbol 30",
         fixedBlock().code(0x30 + 'a', 8).code(1, 7).code(30, 5).code(0, 7).bytes, ""},
        {"over-subscribed code-length code",
         [] {
             BitWriter w;
             w.bits(1, 1).bits(2, 2).bits(0, 5).bits(0, 5).bits(15, 4);
             for (int i = 0; i < 19; ++i)
                 w.bits(1, 3);
             return w.bits(0, 32).bytes;
         }(),
         ""},
        {"no end-of-block code", dynamicBlock({'a', 'b'}).code(0, 2).code(1, 2).bits(0, 16).bytes,
         ""},
        {"code not in the table",
         dynamicBlock({'a', 256}).code(0, 2).code(3, 2).code(1, 2).bits(0, 16).bytes, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto claim = static_cast<std::int64_t>(c.expected.empty() ? 100 : c.expected.size());
        const std::string failure = "corrupted container: inflate failed";
        if (c.expected.empty()) {
            EXPECT_EQ(testsupport::sheetErrorSentence(
                          [&] { (void)DeflateDecoder(claim).decode(c.stream); }),
                      failure);
            EXPECT_EQ(testsupport::sheetErrorSentence(
                          [&] { (void)decodeInPieces(c.stream, claim, 1, 1); }),
                      failure);
        } else {
            const Bytes expected(c.expected.begin(), c.expected.end());
            EXPECT_EQ(DeflateDecoder(claim).decode(c.stream).toVector(), expected);
            EXPECT_EQ(decodeInPieces(c.stream, claim, 1, 1), expected);
        }
    }
}

// Garbage must end quickly with an error or with exactly the claimed bytes, never hang, crash
// or read out of bounds (run under the sanitizers).
TEST(DeflateDecoder, RandomGarbageTerminates) {
    std::mt19937 random(21);
    for (int round = 0; round < 300; ++round) {
        Bytes garbage(1 + random() % 2000);
        for (auto &b : garbage)
            b = static_cast<std::uint8_t>(random());
        const std::int64_t claim = 1 + random() % 100000;
        try {
            EXPECT_EQ(static_cast<std::int64_t>(Deflate::inflateBytes(garbage, claim).size()),
                      claim);
        } catch (const SheetError &error) {
            EXPECT_EQ(error.kind(), SheetError::Kind::corruptedContainer);
        }
        try {
            EXPECT_EQ(static_cast<std::int64_t>(decodeInPieces(garbage, claim, 97, 4096).size()),
                      claim);
        } catch (const SheetError &error) {
            EXPECT_EQ(error.kind(), SheetError::Kind::corruptedContainer);
        }
    }
}
