#include "ZedarIdev/support/BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using zedaridev::BlockPool;

namespace {

// Each block carries its own number in every word, so two blocks that overlap, or a block
// written after it was handed out again, show as a wrong stamp.
void stamp(void *block, std::size_t size, std::uint64_t value) {
    auto *words = static_cast<std::uint64_t *>(block);
    for (std::size_t i = 0; i < size / sizeof(std::uint64_t); ++i)
        words[i] = value;
}

bool hasStamp(const void *block, std::size_t size, std::uint64_t value) {
    const auto *words = static_cast<const std::uint64_t *>(block);
    for (std::size_t i = 0; i < size / sizeof(std::uint64_t); ++i)
        if (words[i] != value)
            return false;
    return true;
}

} // namespace

TEST(BlockPool, BlocksAcrossChunksAreAlignedDistinctAndReused) {
    for (const std::size_t size : {std::size_t{48}, std::size_t{1024}, std::size_t{4096}}) {
        SCOPED_TRACE(size);
        BlockPool pool(size);
        // Aligned to the size when it is a power of two, else to 16 bytes.
        const std::size_t alignment = (size & (size - 1)) == 0 ? size : 16;
        // Two and a half chunks' worth, so blocks come from fresh chunks, and after the frees
        // below from free lists in the middle of chunks.
        const std::size_t count = BlockPool::chunkSize / size * 5 / 2;
        std::vector<void *> blocks(count);
        for (std::size_t i = 0; i < count; ++i) {
            blocks[i] = pool.allocate();
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(blocks[i]) % alignment, 0u);
            stamp(blocks[i], size, i);
        }
        for (std::size_t i = 0; i < count; i += 2)
            pool.deallocate(blocks[i]);
        for (std::size_t i = 0; i < count; i += 2) {
            blocks[i] = pool.allocate();
            stamp(blocks[i], size, count + i);
        }
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_TRUE(hasStamp(blocks[i], size, i % 2 == 0 ? count + i : i)) << "block " << i;
        // Emptied chunks are kept; filling them again gives whole, distinct blocks.
        for (void *block : blocks)
            pool.deallocate(block);
        for (std::size_t i = 0; i < count; ++i) {
            blocks[i] = pool.allocate();
            stamp(blocks[i], size, 2 * count + i);
        }
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_TRUE(hasStamp(blocks[i], size, 2 * count + i)) << "block " << i;
        for (void *block : blocks)
            pool.deallocate(block);
    }
}

TEST(BlockPool, PooledBlocksHoldTheirSizeBesideEachOther) {
    // Sizes at and around the rounding steps and the largest pooled size, and past it (heap).
    for (const std::size_t size : {1, 16, 32, 33, 200, 208, 1000, 1024, 1025, 5000}) {
        SCOPED_TRACE(size);
        const std::size_t count = 3000;
        std::vector<void *> blocks(count);
        for (std::size_t i = 0; i < count; ++i) {
            blocks[i] = zedaridev::allocatePooled(size);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(blocks[i]) % 16, 0u);
            std::memset(blocks[i], static_cast<int>(i % 251), size);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const auto *bytes = static_cast<const unsigned char *>(blocks[i]);
            ASSERT_EQ(bytes[0], i % 251) << "block " << i;
            ASSERT_EQ(bytes[size - 1], i % 251) << "block " << i;
        }
        for (std::size_t i = 0; i < count; ++i)
            zedaridev::deallocatePooled(blocks[i], size);
    }
    std::vector<int, zedaridev::PooledAllocator<int>> grown;
    for (int i = 0; i < 10'000; ++i)
        grown.push_back(i);
    EXPECT_EQ(grown[9'999], 9'999);
    EXPECT_EQ(grown[300], 300);
}

TEST(BlockPool, ThreadsShareOnePool) {
    BlockPool pool(1024);
    const auto work = [&pool](std::uint64_t thread, bool &intact) {
        std::vector<void *> blocks;
        for (std::uint64_t round = 0; round < 4; ++round) {
            for (std::uint64_t i = 0; i < 1500; ++i) {
                blocks.push_back(pool.allocate());
                stamp(blocks.back(), 1024, thread << 32 | i);
            }
            for (std::uint64_t i = 0; i < blocks.size(); ++i)
                intact = intact && hasStamp(blocks[i], 1024, thread << 32 | i);
            for (void *block : blocks)
                pool.deallocate(block);
            blocks.clear();
        }
    };
    bool intact[4] = {true, true, true, true};
    {
        std::vector<std::jthread> threads;
        for (std::uint64_t t = 0; t < 4; ++t)
            threads.emplace_back(work, t, std::ref(intact[t]));
    }
    for (const bool each : intact)
        EXPECT_TRUE(each);
}

// Small blocks pass through a cache per thread: blocks made on one thread and freed on another
// stay intact, and what the threads' caches hold goes back to the pools when they end.
TEST(SmallBlocks, ThreadsFreeEachOthersBlocksAndReturnTheirCaches) {
    namespace smallblocks = zedaridev::smallblocks;
    const std::int64_t before = BlockPool::bytesInUse();
    // 80 bytes is larger than any pooled size and comes from the heap.
    const std::size_t sizes[] = {16, 32, 40, 48, 64, 80};
    constexpr std::uint64_t perSize = 5000;
    std::vector<std::pair<void *, std::size_t>> made[2];
    {
        std::vector<std::jthread> makers;
        for (std::uint64_t t = 0; t < 2; ++t)
            makers.emplace_back([&, t] {
                for (std::uint64_t i = 0; i < perSize; ++i)
                    for (const std::size_t size : sizes) {
                        void *block = smallblocks::allocate(size);
                        stamp(block, size / 16 * 16, t << 40 | i << 8 | size);
                        made[t].emplace_back(block, size);
                    }
            });
    }
    bool intact[2] = {true, true};
    {
        // Each thread frees what the other made.
        std::vector<std::jthread> freers;
        for (std::uint64_t t = 0; t < 2; ++t)
            freers.emplace_back([&, t] {
                std::uint64_t i = 0;
                for (const auto &[block, size] : made[1 - t]) {
                    const std::uint64_t expected = (1 - t) << 40 | i++ / 6 << 8 | size;
                    intact[t] = intact[t] && hasStamp(block, size / 16 * 16, expected);
                    smallblocks::deallocate(block, size);
                }
            });
    }
    EXPECT_TRUE(intact[0] && intact[1]);
    EXPECT_EQ(BlockPool::bytesInUse(), before);
}
