/*
 * Checks that a byte block keeps its contents when it grows, within and across the heap and mapped
 * forms, and that moving it passes on the same memory. The tests write a position-dependent
 * pattern and read it back, so lost or shifted bytes show up.
 */
#include "ZedarIdev/support/LargeBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <utility>

using zedaridev::LargeBytes;

namespace {

// i * 7 alone repeats every 256 bytes, so a page copied to the wrong place would go unnoticed.
// Adding i / 4096 makes neighbouring pages differ: byte 0 holds 0, byte 4096 holds 1.
void fill(LargeBytes &bytes, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        bytes.data()[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
}

bool holdsFill(const LargeBytes &bytes, std::size_t to) {
    for (std::size_t i = 0; i < to; ++i)
        if (bytes.data()[i] != static_cast<std::uint8_t>(i * 7 + i / 4096))
            return false;
    return true;
}

} // namespace

TEST(LargeBytes, GrowingKeepsTheBytesOnEveryPath) {
    constexpr std::size_t mapped = LargeBytes::mappedFrom;
    struct Case {
        std::string_view name;
        std::size_t first;
        std::size_t second;
    };
    // The first two rows match their names only while mappedFrom is above 70,000.
    const Case cases[] = {
        {"heap to heap", 1000, 70'000},
        {"heap to mapped", 70'000, mapped + 1},
        {"mapped within its last huge page", mapped + 1, mapped + 4096},
        {"mapped to a larger mapping", mapped + 1, 3 * mapped},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LargeBytes bytes(c.first);
        ASSERT_EQ(bytes.capacity(), c.first);
        fill(bytes, 0, c.first);
        bytes.grow(c.second);
        ASSERT_EQ(bytes.capacity(), c.second);
        EXPECT_TRUE(holdsFill(bytes, c.first));
        // The new room is writable to its last byte.
        fill(bytes, c.first, c.second);
        // Checks from byte 0 again, so that writes to the new room cannot have touched the old
        // bytes.
        EXPECT_TRUE(holdsFill(bytes, c.second));
        // Asking for less keeps what is there.
        bytes.grow(c.first);
        EXPECT_EQ(bytes.capacity(), c.second);
    }
}

TEST(LargeBytes, MovesHandOverTheBytes) {
    LargeBytes source(LargeBytes::mappedFrom + 10);
    fill(source, 0, source.capacity());
    const std::uint8_t *data = source.data();
    LargeBytes moved(std::move(source));
    EXPECT_EQ(moved.data(), data);
    EXPECT_EQ(source.capacity(), 0u);
    LargeBytes assigned(100);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.data(), data);
    EXPECT_TRUE(holdsFill(assigned, assigned.capacity()));
    assigned.reset();
    EXPECT_EQ(assigned.capacity(), 0u);
    EXPECT_EQ(assigned.data(), nullptr);
}
