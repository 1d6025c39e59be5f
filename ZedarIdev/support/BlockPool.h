#pragma once

#include "ZedarIdev/support/HugePages.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zedaridev {

/// Blocks of one fixed size, carved from 2 MiB chunks that ask the kernel for huge pages.
///
/// Reading a large workbook creates tens of megabytes of same-sized objects (the leaves of a
/// table's cells). Taken from the general heap that memory
/// arrives one 4 KiB page at a time, each with its own page fault, and on a virtual machine
/// those faults cost more than the reading itself. Chunks of huge pages take one fault per
/// 2 MiB.
///
/// A chunk goes back to the system when its last block is freed; one empty chunk is kept so
/// that a structure growing and shrinking around a chunk boundary does not map and unmap
/// repeatedly. Block sizes are multiples of 16 bytes from 16 bytes to 64 KiB; blocks are
/// aligned to 16 bytes, and to their size when it is a power of two. Thread-safe: one lock per
/// pool, taken once per block. The pools in use are never destroyed (blocks may be freed during
/// static destruction): make them with `new` and keep them in a function-local static.
class BlockPool {
public:
    static constexpr std::size_t chunkSize = hugePageSize;

    explicit BlockPool(std::size_t blockSize) noexcept;
    BlockPool(const BlockPool &) = delete;
    BlockPool &operator=(const BlockPool &) = delete;

    std::size_t blockSize() const noexcept { return m_blockSize; }
    /// A block of `blockSize()` bytes; throws `std::bad_alloc` when the system has no memory.
    [[nodiscard]] void *allocate();
    /// Returns a block that `allocate` of this pool gave.
    void deallocate(void *block) noexcept;
    /// Fills `blocks` with `count` blocks under one lock; throws as `allocate` does, having
    /// handed out none.
    void allocateMany(void **blocks, std::size_t count);
    /// Returns `count` blocks of this pool under one lock.
    void deallocateMany(void *const *blocks, std::size_t count) noexcept;

    /// The bytes of the blocks that all pools have handed out and not taken back: memory the
    /// program holds that heap accounting does not see.
    static std::int64_t bytesInUse() noexcept;

private:
    struct Chunk;

    Chunk *newChunk();
    void *allocateLocked();
    void deallocateLocked(void *block) noexcept;
    void link(Chunk *chunk) noexcept;
    void unlink(Chunk *chunk) noexcept;

    std::mutex m_mutex;
    const std::size_t m_blockSize;
    /// Where the first block starts: the chunk's header comes before it.
    const std::size_t m_firstBlock;
    const std::size_t m_blocksPerChunk;
    /// Chunks with a free or never used block.
    Chunk *m_open = nullptr;
    /// One empty chunk kept for reuse.
    Chunk *m_spare = nullptr;
};

/// Small objects that a program makes by the million (the boxes of cell values), in blocks of
/// 16, 32, 48 or 64 bytes from block pools, through a cache of blocks per thread so that the
/// pool's lock is taken once per batch, not once per object.
///
/// Threads that make many small objects at once each grow a heap of their own page by page, and
/// every step of that growth stops the other threads' page faults; blocks from huge-page chunks
/// avoid it. Larger sizes, and every size in builds with AddressSanitizer (so that it sees each
/// object), come from the general heap.
namespace smallblocks {

/// `size` bytes, aligned to 16; throws `std::bad_alloc` when the system has no memory.
[[nodiscard]] void *allocate(std::size_t size);
/// Frees what `allocate(size)` gave, from any thread.
void deallocate(void *block, std::size_t size) noexcept;

} // namespace smallblocks

} // namespace zedaridev
