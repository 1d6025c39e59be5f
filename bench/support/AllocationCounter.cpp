/*
 * Replaces the global new and delete operators with versions built on malloc, aligned_alloc and
 * free. Each new passes through `counted` and each delete through `release`, which update shared
 * atomic totals only while at least one scope is open. The totals are never reset, so a caller
 * measures by subtracting two readings.
 */
#include "bench/support/AllocationCounter.h"

#include "ZedarIdev/support/BlockPool.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

// A count rather than a flag, so closing an inner scope leaves counting on for the outer one.
std::atomic<int> scopes{0};
std::atomic<std::uint64_t> allocations{0};
std::atomic<std::int64_t> heapBytes{0};

// Adds the usable size, not the requested one, because `release` has only the pointer and must
// subtract the same figure.
void *counted(void *pointer) {
    if (pointer == nullptr)
        throw std::bad_alloc();
    if (scopes.load(std::memory_order_relaxed) > 0) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        heapBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(pointer)),
                            std::memory_order_relaxed);
    }
    return pointer;
}

void *allocate(std::size_t size) {
    // malloc(0) may return null, which `counted` would report as out of memory.
    return counted(std::malloc(size == 0 ? 1 : size));
}

void *allocateAligned(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    // Rounds up to a multiple of the alignment for aligned_alloc: 100 bytes at alignment 64 become
    // 128.
    const std::size_t rounded = (size + align - 1) / align * align;
    return counted(std::aligned_alloc(align, rounded == 0 ? align : rounded));
}

void release(void *pointer) noexcept {
    // The size must be read before the block is freed. Blocks from before the scope are subtracted
    // too, so the signed total can fall below zero.
    if (pointer != nullptr && scopes.load(std::memory_order_relaxed) > 0)
        heapBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(pointer)),
                            std::memory_order_relaxed);
    std::free(pointer);
}

} // namespace

namespace benchsupport {

AllocationCounting::AllocationCounting() noexcept {
    scopes.fetch_add(1, std::memory_order_relaxed);
}

AllocationCounting::~AllocationCounting() {
    scopes.fetch_sub(1, std::memory_order_relaxed);
}

std::uint64_t allocationCount() noexcept {
    return allocations.load(std::memory_order_relaxed);
}

std::int64_t countedHeapBytes() noexcept {
    return heapBytes.load(std::memory_order_relaxed) + zedaridev::BlockPool::bytesInUse();
}

} // namespace benchsupport

void *operator new(std::size_t size) {
    return allocate(size);
}
void *operator new[](std::size_t size) {
    return allocate(size);
}
void *operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void *operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
// Every delete form can share `release`, as free accepts blocks from both malloc and
// aligned_alloc.
void operator delete(void *pointer) noexcept {
    release(pointer);
}
void operator delete[](void *pointer) noexcept {
    release(pointer);
}
void operator delete(void *pointer, std::size_t) noexcept {
    release(pointer);
}
void operator delete[](void *pointer, std::size_t) noexcept {
    release(pointer);
}
void operator delete(void *pointer, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete[](void *pointer, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete(void *pointer, std::size_t, std::align_val_t) noexcept {
    release(pointer);
}
void operator delete[](void *pointer, std::size_t, std::align_val_t) noexcept {
    release(pointer);
}
