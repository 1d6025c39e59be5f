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
/// A chunk whose last block is freed stays mapped for later blocks, so that a structure
/// dropped and built again, or growing and shrinking around a chunk boundary, reuses its warm
/// pages instead of faulting fresh ones in: memory a pool once held stays with the process, as
/// the general heap's does (giving pages back and faulting them in again costs an edit of a
/// large part more than the edit itself). Block sizes are multiples of 16 bytes from 16 bytes
/// to 64 KiB; blocks are aligned to 16 bytes, and to their size when it is a power of two.
/// Thread-safe: one lock per pool, taken once per block. The pools in use are never destroyed
/// (blocks may be freed during static destruction): make them with `new` and keep them in a
/// function-local static.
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
    /// Empty chunks kept for reuse, linked by `next`.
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

/// The largest block `allocatePooled` takes from a pool; sizes up to it are rounded up to a
/// multiple of `pooledSizeStep`.
inline constexpr std::size_t largestPooledBlock = 1024;
inline constexpr std::size_t pooledSizeStep = 32;

/// A block of at least `bytes` bytes, aligned to 16, for the many objects of a few sizes up to
/// 1 KiB that a structure makes and drops in bulk (the nodes of an edited tree and their arrays):
/// each rounded size comes from a `BlockPool` of its own, so that they cost neither the
/// general heap's search nor a page fault per 4 KiB. Larger sizes, and every size in
/// AddressSanitizer builds (so that it sees each block), come from the heap. Free it with
/// `deallocatePooled` and the same size. Thread-safe.
[[nodiscard]] void *allocatePooled(std::size_t bytes);
void deallocatePooled(void *block, std::size_t bytes) noexcept;

/// A standard allocator over `allocatePooled`, for the arrays of such structures.
template <typename T>
struct PooledAllocator {
    using value_type = T;
    static_assert(alignof(T) <= 16, "pooled blocks are aligned to 16 bytes");

    PooledAllocator() noexcept = default;
    template <typename U>
    PooledAllocator(const PooledAllocator<U> &) noexcept {}

    T *allocate(std::size_t n) { return static_cast<T *>(allocatePooled(n * sizeof(T))); }
    void deallocate(T *p, std::size_t n) noexcept { deallocatePooled(p, n * sizeof(T)); }
    friend bool operator==(const PooledAllocator &, const PooledAllocator &) noexcept {
        return true;
    }
};

/// Base of a type whose objects are made with `new` from the pools of `allocatePooled`.
struct PooledObject {
    static void *operator new(std::size_t bytes) { return allocatePooled(bytes); }
    static void operator delete(void *block, std::size_t bytes) noexcept {
        deallocatePooled(block, bytes);
    }
};

} // namespace zedaridev
