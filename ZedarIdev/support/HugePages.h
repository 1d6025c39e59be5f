#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace zedaridev {

/// Memory for large buffers that asks the kernel for 2 MiB pages.
///
/// A large read touches tens of megabytes of fresh memory. Taken 4 KiB at a time, each page
/// costs a page fault, and on a virtual machine those faults cost more than filling the bytes.
/// Huge pages take one fault per 2 MiB. The advice is only advice: where the kernel gives no
/// huge pages the memory works the same, page by page.

/// The size of a huge page.
inline constexpr std::size_t hugePageSize = std::size_t{2} << 20;

/// `length` rounded up to whole huge pages.
constexpr std::size_t hugePageLength(std::size_t length) noexcept {
    return (length + hugePageSize - 1) & ~(hugePageSize - 1);
}

/// Advises huge pages for the whole huge pages that lie inside `length` bytes from `start`.
void adviseHugePages(void *start, std::size_t length) noexcept;

/// Anonymous memory of `hugePageLength(length)` bytes advised as huge pages, uninitialised (the
/// system gives zeroed pages); throws `std::bad_alloc` when there is none. Give it back with
/// `unmapPages` and the same length.
std::uint8_t *mapPages(std::size_t length);
/// Grows or shrinks mapped memory, moving it without copying when it must; throws
/// `std::bad_alloc`, leaving the memory as it was, when there is none.
std::uint8_t *remapPages(std::uint8_t *data, std::size_t oldLength, std::size_t newLength);
void unmapPages(std::uint8_t *data, std::size_t length) noexcept;

/// `size` bytes that the caller fills completely, so they are not zeroed first, with the owner
/// that frees them. From 4 MiB they are mapped with huge pages. Throws `std::bad_alloc`.
std::pair<std::shared_ptr<void>, std::uint8_t *> uninitializedBytes(std::size_t size);

} // namespace zedaridev
