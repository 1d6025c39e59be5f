#include "ZedarIdev/support/BlockPool.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace zedaridev {

namespace {

// AddressSanitizer builds take small objects from the heap, so that it sees each one.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool pooled = false;
#else
constexpr bool pooled = true;
#endif

/// Bytes of the blocks that every pool has handed out and not taken back.
std::atomic<std::int64_t> blockBytesInUse{0};

} // namespace

/// The header of a chunk, at its start, before the first block.
struct BlockPool::Chunk {
    Chunk *previous = nullptr;
    Chunk *next = nullptr;
    /// Freed blocks, each holding the address of the next.
    void *freeBlocks = nullptr;
    /// Blocks handed out and not freed.
    std::size_t live = 0;
    /// Blocks ever handed out from the chunk's tail; those after them were never touched.
    std::size_t used = 0;
    bool isOpen = false;
};

namespace {

std::size_t roundedUp(std::size_t size, std::size_t unit) noexcept {
    return (size + unit - 1) / unit * unit;
}


} // namespace

BlockPool::BlockPool(std::size_t blockSize) noexcept
    : m_blockSize(blockSize)
    , m_firstBlock(roundedUp(sizeof(Chunk), blockSize))
    , m_blocksPerChunk((chunkSize - m_firstBlock) / blockSize) {
    assert(blockSize >= 16 && blockSize <= 65536 && blockSize % 16 == 0
           && "block sizes are multiples of 16 bytes from 16 bytes to 64 KiB");
}

BlockPool::Chunk *BlockPool::newChunk() {
    // Twice the size, so that an aligned chunk lies inside; the rest is given back at once.
    void *mapped = mmap(nullptr, 2 * chunkSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + chunkSize - 1) & ~(chunkSize - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::uintptr_t end = start + 2 * chunkSize; end > aligned + chunkSize)
        munmap(reinterpret_cast<void *>(aligned + chunkSize), end - aligned - chunkSize);
    adviseHugePages(reinterpret_cast<void *>(aligned), chunkSize);
    return new (reinterpret_cast<void *>(aligned)) Chunk();
}

void BlockPool::link(Chunk *chunk) noexcept {
    chunk->previous = nullptr;
    chunk->next = m_open;
    if (m_open)
        m_open->previous = chunk;
    m_open = chunk;
    chunk->isOpen = true;
}

void BlockPool::unlink(Chunk *chunk) noexcept {
    if (chunk->previous)
        chunk->previous->next = chunk->next;
    else
        m_open = chunk->next;
    if (chunk->next)
        chunk->next->previous = chunk->previous;
    chunk->previous = chunk->next = nullptr;
    chunk->isOpen = false;
}

void *BlockPool::allocate() {
    const std::lock_guard lock(m_mutex);
    void *block = allocateLocked();
    blockBytesInUse.fetch_add(static_cast<std::int64_t>(m_blockSize), std::memory_order_relaxed);
    return block;
}

void BlockPool::deallocate(void *block) noexcept {
    const std::lock_guard lock(m_mutex);
    deallocateLocked(block);
    blockBytesInUse.fetch_sub(static_cast<std::int64_t>(m_blockSize), std::memory_order_relaxed);
}

void BlockPool::allocateMany(void **blocks, std::size_t count) {
    const std::lock_guard lock(m_mutex);
    std::size_t made = 0;
    try {
        for (; made < count; ++made)
            blocks[made] = allocateLocked();
    } catch (...) {
        while (made > 0)
            deallocateLocked(blocks[--made]);
        throw;
    }
    blockBytesInUse.fetch_add(static_cast<std::int64_t>(m_blockSize * count),
                              std::memory_order_relaxed);
}

void BlockPool::deallocateMany(void *const *blocks, std::size_t count) noexcept {
    const std::lock_guard lock(m_mutex);
    for (std::size_t k = 0; k < count; ++k)
        deallocateLocked(blocks[k]);
    blockBytesInUse.fetch_sub(static_cast<std::int64_t>(m_blockSize * count),
                              std::memory_order_relaxed);
}

void *BlockPool::allocateLocked() {
    Chunk *chunk = m_open;
    if (!chunk) {
        if (m_spare) {
            chunk = m_spare;
            m_spare = chunk->next;
            *chunk = Chunk();
        } else {
            chunk = newChunk();
        }
        link(chunk);
    }
    void *block;
    if (chunk->freeBlocks) {
        block = chunk->freeBlocks;
        chunk->freeBlocks = *static_cast<void **>(block);
    } else {
        block = reinterpret_cast<char *>(chunk) + m_firstBlock + m_blockSize * chunk->used++;
    }
    ++chunk->live;
    if (!chunk->freeBlocks && chunk->used == m_blocksPerChunk)
        unlink(chunk);
    return block;
}

void BlockPool::deallocateLocked(void *block) noexcept {
    auto *chunk = reinterpret_cast<Chunk *>(reinterpret_cast<std::uintptr_t>(block)
                                            & ~(chunkSize - 1));
    assert(chunk->live > 0 && "a block freed twice or not from this pool");
    if (--chunk->live == 0) {
        if (chunk->isOpen)
            unlink(chunk);
        // The chunk stays mapped for later blocks: a tree dropped and another built soon after
        // (every edit of a large part does so) then reuses warm pages instead of faulting fresh
        // ones in.
        *chunk = Chunk();
        chunk->next = m_spare;
        m_spare = chunk;
        return;
    }
    *static_cast<void **>(block) = chunk->freeBlocks;
    chunk->freeBlocks = block;
    if (!chunk->isOpen)
        link(chunk);
}

std::int64_t BlockPool::bytesInUse() noexcept {
    return blockBytesInUse.load(std::memory_order_relaxed);
}

namespace {

// One thread's spare blocks of each size of a family of pools, taken from and given back to the
// pools half a cache at a time, so that a pool's lock is taken once per batch, not once per block.
// A block freed on another thread than the one that made it joins the freeing thread's cache.
// When the thread ends its spare blocks go back to the pools. `Family` names the pools:
// `classCount` sizes, `capacity` blocks of each kept at most, and `pool(sizeClass)`.
template <typename Family>
class ThreadCache {
public:
    static void *allocate(std::size_t sizeClass) {
        if (t_gone)
            return Family::pool(sizeClass).allocate();
        std::size_t &count = t_cache.counts[sizeClass];
        if (count == 0) {
            Family::pool(sizeClass).allocateMany(t_cache.blocks[sizeClass], batch);
            count = batch;
        }
        return t_cache.blocks[sizeClass][--count];
    }

    static void deallocate(void *block, std::size_t sizeClass) noexcept {
        if (t_gone) {
            Family::pool(sizeClass).deallocate(block);
            return;
        }
        std::size_t &count = t_cache.counts[sizeClass];
        if (count == Family::capacity) {
            count -= batch;
            Family::pool(sizeClass).deallocateMany(&t_cache.blocks[sizeClass][count], batch);
        }
        t_cache.blocks[sizeClass][count++] = block;
    }

private:
    static constexpr std::size_t batch = Family::capacity / 2;

    struct Blocks {
        void *blocks[Family::classCount][Family::capacity];
        std::size_t counts[Family::classCount] = {};

        ~Blocks() {
            t_gone = true;
            for (std::size_t sizeClass = 0; sizeClass < Family::classCount; ++sizeClass)
                Family::pool(sizeClass).deallocateMany(blocks[sizeClass], counts[sizeClass]);
        }
    };

    // Set once this thread's cache is destroyed: blocks freed later, during the thread's or the
    // program's end, go straight to the pools.
    static thread_local bool t_gone;
    static thread_local Blocks t_cache;
};

template <typename Family>
thread_local bool ThreadCache<Family>::t_gone = false;
template <typename Family>
thread_local typename ThreadCache<Family>::Blocks ThreadCache<Family>::t_cache;

// 16, 32, 48 and 64 bytes: the boxes of cell values, made by the million.
struct SmallSizes {
    static constexpr std::size_t classCount = 4;
    static constexpr std::size_t capacity = 128;

    static BlockPool &pool(std::size_t sizeClass) {
        static BlockPool *const pools[classCount] = {new BlockPool(16), new BlockPool(32),
                                                     new BlockPool(48), new BlockPool(64)};
        return *pools[sizeClass];
    }
};

// Every `pooledSizeStep` up to `largestPooledBlock`: the nodes and arrays of edited trees. Fewer
// blocks of each are kept, as the sizes are many and larger.
struct PooledSizes {
    static constexpr std::size_t classCount = largestPooledBlock / pooledSizeStep;
    static constexpr std::size_t capacity = 32;

    // Making a pool maps nothing until its first block, and they are never destroyed (see
    // BlockPool).
    static BlockPool &pool(std::size_t sizeClass) noexcept {
        static BlockPool *const *const pools = [] {
            auto **made = new BlockPool *[classCount];
            for (std::size_t k = 0; k < classCount; ++k)
                made[k] = new BlockPool(std::max<std::size_t>((k + 1) * pooledSizeStep, 16));
            return made;
        }();
        return *pools[sizeClass];
    }
};

std::size_t pooledSizeClass(std::size_t bytes) noexcept {
    return (std::max<std::size_t>(bytes, 1) - 1) / pooledSizeStep;
}

} // namespace

namespace smallblocks {

namespace {
constexpr std::size_t largestPooled = 16 * SmallSizes::classCount;
} // namespace

void *allocate(std::size_t size) {
    if (!pooled || size > largestPooled)
        return ::operator new(size);
    return ThreadCache<SmallSizes>::allocate((size + 15) / 16 - 1);
}

void deallocate(void *block, std::size_t size) noexcept {
    if (!pooled || size > largestPooled) {
        ::operator delete(block);
        return;
    }
    ThreadCache<SmallSizes>::deallocate(block, (size + 15) / 16 - 1);
}

} // namespace smallblocks

void *allocatePooled(std::size_t bytes) {
    if (!pooled || bytes > largestPooledBlock)
        return ::operator new(bytes);
    return ThreadCache<PooledSizes>::allocate(pooledSizeClass(bytes));
}

void deallocatePooled(void *block, std::size_t bytes) noexcept {
    if (!block)
        return;
    if (!pooled || bytes > largestPooledBlock)
        ::operator delete(block);
    else
        ThreadCache<PooledSizes>::deallocate(block, pooledSizeClass(bytes));
}

} // namespace zedaridev
