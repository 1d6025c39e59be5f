/*
 * Pins SHA1, SHA256 and SHA512 to fixed digests and checks that the ways of reaching a digest
 * agree. One-shot `hash` results are compared with listed vectors and with a table whose messages
 * `referenceMessage` rebuilds from their lengths. Once the one-shot form is pinned, it serves as
 * the expected value for feeding a `State` in pieces and for continuing a copied `State`. The last
 * test goes one level lower and compares two SHA-256 compression routines block by block.
 */
#include "ZedarIdev/crypto/HashFunction.h"

#include "ZedarIdev/crypto/SHA1.h"
#include "ZedarIdev/crypto/SHA256.h"
#include "ZedarIdev/crypto/SHA512.h"
#include "ZedarIdev/tests/crypto/CryptoTestSupport.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace zedaridev;
using zedaridev::testsupport::hexOf;

// These checks run at compile time, so a type that stops meeting a concept or changes a size
// breaks the build before a test runs. The piece sizes further down are chosen around the 64 and
// 128 byte blocks stated here.
static_assert(HashFunction<SHA1> && HashFunction<SHA256> && HashFunction<SHA512>);
static_assert(Block32Core<SHA1> && Block32Core<SHA256>);
static_assert(SHA1::blockSize == 64 && SHA256::blockSize == 64 && SHA512::blockSize == 128);
static_assert(SHA1::digestSize == 20 && SHA256::digestSize == 32 && SHA512::digestSize == 64);

namespace {

// The message of the committed reference table: a 32-bit linear congruential sequence seeded
// with the length, one byte (its top 8 bits) per step. make-digests.py builds the same bytes.
std::vector<std::uint8_t> referenceMessage(std::size_t length) {
    std::uint32_t state = static_cast<std::uint32_t>(length);
    std::vector<std::uint8_t> bytes(length);
    for (auto &byte : bytes) {
        // Unsigned 32-bit arithmetic wraps modulo 2^32, which the sequence depends on. For length
        // 1 the state becomes 1103515245 + 12345 = 1103527590, and its top 8 bits give the byte
        // 65. Changing the constants, the seed or the shift would make the bytes disagree with the
        // digests in the table.
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// Feeds the message to one `State` in consecutive slices and returns the digest as hex. The last
// slice is cut to what is left: 700 bytes in pieces of 129 make five full slices and one of 55. An
// empty message causes no update at all. `pieceSize` must be above zero, or the offset would never
// advance.
template <HashFunction H>
std::string hashInPieces(const std::vector<std::uint8_t> &message, std::size_t pieceSize) {
    typename H::State state;
    for (std::size_t offset = 0; offset < message.size(); offset += pieceSize)
        state.update(
            std::span(message).subspan(offset, std::min(pieceSize, message.size() - offset)));
    return hexOf(state.finalize());
}

} // namespace

TEST(HashFunction, PublishedVectors) {
    struct Case {
        std::string message;
        const char *sha1;
        const char *sha256;
        const char *sha512;
    };
    // A null digest means that the row has no expectation for that algorithm. The 56-byte message
    // needs a second 64-byte block, because 56 bytes, one marker byte and an 8-byte length make
    // 65. The 112-byte message does the same to SHA-512, whose length field has 16 bytes: 112 + 1
    // + 16 = 129.
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2"
         "877eec2f63b931bd47417a81a538327af927da3e"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23"
         "a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1", nullptr},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         nullptr, nullptr,
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99de"
         "c4b5433ac7d329eeb6dd26545e96e55b874be909"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
         "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432c"
         "e577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
    };
    for (const Case &c : cases) {
        // Cutting the label to 20 characters keeps the message of a million letters out of the
        // failure output. Taking a substring at position 0 is valid for the empty message too.
        SCOPED_TRACE(c.message.substr(0, 20));
        const auto message = testsupport::bytesOf(c.message);
        if (c.sha1) {
            EXPECT_EQ(hexOf(SHA1::hash(message)), c.sha1);
        }
        if (c.sha256) {
            EXPECT_EQ(hexOf(SHA256::hash(message)), c.sha256);
        }
        if (c.sha512) {
            EXPECT_EQ(hexOf(SHA512::hash(message)), c.sha512);
        }
    }
}

// Every length 0...1000 crosses each padding boundary (55/56 and 119/120 bytes for the 64-byte
// blocks, 111/112 for SHA-512) and several whole-block counts.
TEST(HashFunction, MatchesIndependentReferenceForEveryLengthUpTo1000) {
    const auto rows = testsupport::readTable(testsupport::testdataPath("crypto/digests.tsv"));
    // Lengths 0 to 1000 make 1001 rows. Without this check an empty table would skip the loop and
    // the test would pass with nothing compared.
    ASSERT_EQ(rows.size(), 1001u);
    for (const auto &row : rows) {
        // The columns are length, SHA-1, SHA-256 and SHA-512. The assertion stops the test before
        // a short row is indexed out of range.
        ASSERT_EQ(row.size(), 4u);
        const auto message = referenceMessage(std::stoul(row[0]));
        SCOPED_TRACE("length " + row[0]);
        EXPECT_EQ(hexOf(SHA1::hash(message)), row[1]);
        EXPECT_EQ(hexOf(SHA256::hash(message)), row[2]);
        EXPECT_EQ(hexOf(SHA512::hash(message)), row[3]);
    }
}

TEST(HashFunction, PiecewiseUpdatesEqualOneUpdate) {
    const auto message = referenceMessage(700);
    // The sizes lie just below, at and just above both block lengths, so updates end short of a
    // block, exactly on it or inside the next one. The 700 bytes leave a remainder of 60 for
    // either block length, so finalizing also has a partial block to deal with.
    for (std::size_t pieceSize : {1, 63, 64, 65, 127, 128, 129}) {
        SCOPED_TRACE(pieceSize);
        EXPECT_EQ(hashInPieces<SHA1>(message, pieceSize), hexOf(SHA1::hash(message)));
        EXPECT_EQ(hashInPieces<SHA256>(message, pieceSize), hexOf(SHA256::hash(message)));
        EXPECT_EQ(hashInPieces<SHA512>(message, pieceSize), hexOf(SHA512::hash(message)));
    }
}

TEST(HashFunction, CopiedStateContinuesIndependently) {
    const auto message = referenceMessage(300);
    SHA512::State prefix;
    // 100 bytes are less than one 128-byte SHA-512 block, so the copy below must carry unfinished
    // input, not just chaining words. Both states are then updated before either is finalized, so
    // a buffer shared between them would spoil at least one digest.
    prefix.update(std::span(message).first(100));
    SHA512::State copy = prefix;
    prefix.update(std::span(message).subspan(100));
    copy.update(testsupport::bytesOf("another ending"));

    std::vector<std::uint8_t> other(message.begin(), message.begin() + 100);
    const auto ending = testsupport::bytesOf("another ending");
    other.insert(other.end(), ending.begin(), ending.end());
    EXPECT_EQ(hexOf(prefix.finalize()), hexOf(SHA512::hash(message)));
    EXPECT_EQ(hexOf(copy.finalize()), hexOf(SHA512::hash(other)));
}

// Where the processor has SHA instructions, `compress` runs on them: it gives the words of the
// portable rounds for any block and any chaining words. (Elsewhere both are the portable rounds;
// the published vectors above then cover them.)
TEST(HashFunction, SHA256InstructionsGiveThePortableWords) {
    if (!SHA256::usesProcessorInstructions())
        GTEST_SKIP() << "this processor has no SHA instructions";
    // A fixed seed repeats the same blocks and words on each run, so a failing trial number can be
    // reproduced. The seed must not be zero, because shifting and xoring zero gives zero forever.
    std::uint32_t seed = 2463534242u;
    const auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    std::array<std::uint32_t, SHA256::scheduleLength> schedule{};
    for (int trial = 0; trial < 2000; ++trial) {
        std::array<std::uint8_t, 64> block{};
        for (std::uint8_t &byte : block)
            byte = static_cast<std::uint8_t>(next() >> 24);
        std::array<std::uint32_t, 8> fast{};
        for (std::uint32_t &word : fast)
            word = next();
        // The copy has to be taken before `compress` runs, since the words are updated in place
        // and both routines must start from the same values.
        std::array<std::uint32_t, 8> portable = fast;
        SHA256::compress(fast.data(), block.data(), schedule.data());
        SHA256::compressPortable(portable.data(), block.data(), schedule.data());
        // A fatal assertion ends the test at the first mismatch, so a broken routine does not
        // report up to 2000 failures.
        ASSERT_EQ(fast, portable) << "trial " << trial;
    }
}
