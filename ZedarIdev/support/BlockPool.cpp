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
    return allocateLocked();
}

void BlockPool::deallocate(void *block) noexcept {
    const std::lock_guard lock(m_mutex);
    deallocateLocked(block);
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
}

void BlockPool::deallocateMany(void *const *blocks, std::size_t count) noexcept {
    const std::lock_guard lock(m_mutex);
    for (std::size_t k = 0; k < count; ++k)
        deallocateLocked(blocks[k]);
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
    blockBytesInUse.fetch_add(static_cast<std::int64_t>(m_blockSize), std::memory_order_relaxed);
    return block;
}

void BlockPool::deallocateLocked(void *block) noexcept {
    auto *chunk = reinterpret_cast<Chunk *>(reinterpret_cast<std::uintptr_t>(block)
                                            & ~(chunkSize - 1));
    blockBytesInUse.fetch_sub(static_cast<std::int64_t>(m_blockSize), std::memory_order_relaxed);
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

namespace smallblocks {

namespace {

constexpr std::size_t classCount = 4; // 16, 32, 48 and 64 bytes
constexpr std::size_t largestPooled = 16 * classCount;
// A thread keeps at most `cacheCapacity` blocks of a size and moves `batch` at a time.
constexpr std::size_t cacheCapacity = 128;
constexpr std::size_t batch = 64;

BlockPool &pool(std::size_t sizeClass) {
    static BlockPool *const pools[classCount] = {new BlockPool(16), new BlockPool(32),
                                                 new BlockPool(48), new BlockPool(64)};
    return *pools[sizeClass];
}

// One thread's spare blocks of each size. When the thread ends they go back to the pools.
struct ThreadCache {
    void *blocks[classCount][cacheCapacity];
    std::size_t counts[classCount] = {};

    ~ThreadCache();
};

// Set once this thread's cache is destroyed: objects freed later, during the thread's or the
// program's end, go straight to the pools.
thread_local bool cacheGone = false;
thread_local ThreadCache cache;

ThreadCache::~ThreadCache() {
    cacheGone = true;
    for (std::size_t sizeClass = 0; sizeClass < classCount; ++sizeClass)
        pool(sizeClass).deallocateMany(blocks[sizeClass], counts[sizeClass]);
}

} // namespace

void *allocate(std::size_t size) {
    if (!pooled || size > largestPooled)
        return ::operator new(size);
    const std::size_t sizeClass = (size + 15) / 16 - 1;
    if (cacheGone)
        return pool(sizeClass).allocate();
    std::size_t &count = cache.counts[sizeClass];
    if (count == 0) {
        pool(sizeClass).allocateMany(cache.blocks[sizeClass], batch);
        count = batch;
    }
    return cache.blocks[sizeClass][--count];
}

void deallocate(void *block, std::size_t size) noexcept {
    if (!pooled || size > largestPooled) {
        ::operator delete(block);
        return;
    }
    const std::size_t sizeClass = (size + 15) / 16 - 1;
    if (cacheGone) {
        pool(sizeClass).deallocate(block);
        return;
    }
    std::size_t &count = cache.counts[sizeClass];
    if (count == cacheCapacity) {
        count -= batch;
        pool(sizeClass).deallocateMany(&cache.blocks[sizeClass][count], batch);
    }
    cache.blocks[sizeClass][count++] = block;
}

} // namespace smallblocks

namespace {

constexpr std::size_t pooledSizeCount = largestPooledBlock / pooledSizeStep;

// The pool of each rounded size; making one maps nothing until its first block, and they are
// never destroyed (see BlockPool).
BlockPool &pooledSize(std::size_t bytes) noexcept {
    static BlockPool *const *const pools = [] {
        auto **made = new BlockPool *[pooledSizeCount];
        for (std::size_t k = 0; k < pooledSizeCount; ++k)
            made[k] = new BlockPool(std::max<std::size_t>((k + 1) * pooledSizeStep, 16));
        return made;
    }();
    return *pools[(std::max<std::size_t>(bytes, 1) - 1) / pooledSizeStep];
}

} // namespace

void *allocatePooled(std::size_t bytes) {
    if (!pooled || bytes > largestPooledBlock)
        return ::operator new(bytes);
    return pooledSize(bytes).allocate();
}

void deallocatePooled(void *block, std::size_t bytes) noexcept {
    if (!block)
        return;
    if (!pooled || bytes > largestPooledBlock)
        ::operator delete(block);
    else
        pooledSize(bytes).deallocate(block);
}

} // namespace zedaridev
