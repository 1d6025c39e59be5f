/*
 * Checks the checksum code against fixed text vectors and against zlib's crc32 over 100003 seeded
 * pseudo-random bytes. The one-shot result then becomes the reference for the running form, fed
 * the same bytes in two updates.
 */
#include "ZedarIdev/io/CRC32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string_view>
#include <vector>

using namespace zedaridev;

namespace {

std::span<const std::uint8_t> crcBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

} // namespace

TEST(CRC32, KnownVectors) {
    struct Case {
        std::string_view text;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {"", 0},
        {"a", 0xE8B7BE43},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CRC32::checksum(crcBytes(c.text)), c.crc);
    }
}

TEST(CRC32, PiecewiseEqualsWholeAndMatchesZlib) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(100003);
    for (auto &b : bytes)
        b = static_cast<std::uint8_t>(random());
    const std::uint32_t whole = CRC32::checksum(bytes);
    EXPECT_EQ(whole,
              static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))));
    // Splits 0 and bytes.size() make the first or the second update empty, so an empty span must
    // leave the running value unchanged; 1 and 4096 carry state across a real cut.
    for (std::size_t split : {std::size_t(0), std::size_t(1), std::size_t(4096), bytes.size()}) {
        SCOPED_TRACE(split);
        CRC32::Running running;
        running.update(std::span(bytes).first(split));
        running.update(std::span(bytes).subspan(split));
        EXPECT_EQ(running.value(), whole);
    }
}
