/*
 * Replaces the global operator new and operator delete, so heap use by C++ code in the executable
 * can be tallied. The forms of new defined here go through one of two helpers, which bump a shared
 * atomic counter, take memory from malloc or aligned_alloc, and throw std::bad_alloc on failure.
 * Both sources are released with std::free, so sized, array and aligned deletes can share one
 * body. The counter only grows, and it also counts attempts that end in bad_alloc.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::uint64_t> allocations{0};

void *allocate(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for a failure and throw, so an empty request
    // asks for one byte.
    if (void *pointer = std::malloc(size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}

void *allocateAligned(std::size_t size, std::align_val_t alignment) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(alignment);
    // Rounds up to a multiple of the alignment, the size aligned_alloc expects: 100 bytes at
    // alignment 64 give (100 + 63) / 64 * 64 = 128. Size 0 stays 0 and is replaced by one full
    // alignment unit below.
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void *pointer = std::aligned_alloc(align, rounded == 0 ? align : rounded))
        return pointer;
    throw std::bad_alloc();
}

} // namespace

namespace dovevadaz::benchsupport {

std::uint64_t allocationCount() noexcept {
    return allocations.load(std::memory_order_relaxed);
}

} // namespace dovevadaz::benchsupport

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
void operator delete(void *pointer) noexcept {
    std::free(pointer);
}
void operator delete[](void *pointer) noexcept {
    std::free(pointer);
}
void operator delete(void *pointer, std::size_t) noexcept {
    std::free(pointer);
}
void operator delete[](void *pointer, std::size_t) noexcept {
    std::free(pointer);
}
void operator delete(void *pointer, std::align_val_t) noexcept {
    std::free(pointer);
}
void operator delete[](void *pointer, std::align_val_t) noexcept {
    std::free(pointer);
}
void operator delete(void *pointer, std::size_t, std::align_val_t) noexcept {
    std::free(pointer);
}
void operator delete[](void *pointer, std::size_t, std::align_val_t) noexcept {
    std::free(pointer);
}
