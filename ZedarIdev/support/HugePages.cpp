/*
 * Obtains, resizes and returns anonymous memory in whole 2 MiB units. The mapping functions work
 * out the mapped size from the caller's length, so that length must be kept and passed back to
 * resize or unmap. For shared buffers, the owner carries the release that matches where the bytes
 * came from.
 */
#include "ZedarIdev/support/HugePages.h"

#include <new>

#include <sys/mman.h>

namespace zedaridev {

void adviseHugePages(void *start, std::size_t length) noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    // Rounding the start up and the end down keeps the advice inside the caller's range: 4 MiB
    // starting at address 1 MiB gives 2 MiB to 4 MiB, one huge page.
    const std::uintptr_t first = (address + hugePageSize - 1) & ~(hugePageSize - 1);
    const std::uintptr_t last = (address + length) & ~(hugePageSize - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
}

std::uint8_t *mapPages(std::size_t length) {
    const std::size_t mapped = hugePageLength(length);
    void *memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                          -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(memory, mapped, MADV_HUGEPAGE);
    return static_cast<std::uint8_t *>(memory);
}

std::uint8_t *remapPages(std::uint8_t *data, std::size_t oldLength, std::size_t newLength) {
    const std::size_t mapped = hugePageLength(newLength);
    void *memory = ::mremap(data, hugePageLength(oldLength), mapped, MREMAP_MAYMOVE);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(memory, mapped, MADV_HUGEPAGE);
    return static_cast<std::uint8_t *>(memory);
}

void unmapPages(std::uint8_t *data, std::size_t length) noexcept {
    if (data != nullptr)
        ::munmap(data, hugePageLength(length));
}

std::pair<std::shared_ptr<void>, std::uint8_t *> uninitializedBytes(std::size_t size) {
    if (size >= 2 * hugePageSize) {
        std::uint8_t *data = mapPages(size);
        // The deleter captures the size because unmapping needs the length again.
        std::shared_ptr<void> owner(data, [size](void *p) {
            unmapPages(static_cast<std::uint8_t *>(p), size);
        });
        return {std::move(owner), data};
    }
    std::shared_ptr<std::uint8_t[]> owner(new std::uint8_t[size == 0 ? 1 : size]);
    std::uint8_t *data = owner.get();
    return {std::move(owner), data};
}

} // namespace zedaridev
