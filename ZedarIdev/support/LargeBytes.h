#pragma once

#include <cstddef>
#include <cstdint>

namespace zedaridev {

/// An owned, growable run of raw bytes for buffers that can be megabytes long: the bytes of a
/// whole file, the carry of a long construct fed in pieces.
///
/// Up to `mappedFrom` bytes live on the heap. Larger buffers are mapped directly, in whole
/// 2 MiB units, with advice to use huge pages: the kernel then fills them a huge page at a
/// time instead of taking a page fault per 4 KiB, which on a virtual machine costs more than
/// copying the bytes. Growing a mapped buffer remaps it, so its bytes are not copied. The
/// bytes are not initialised. Move-only; not safe to grow from two threads at once.
class LargeBytes {
public:
    /// Buffers of at least this many bytes are mapped.
    static constexpr std::size_t mappedFrom = std::size_t{4} << 20;

    LargeBytes() = default;
    /// A buffer of `capacity` bytes; throws `std::bad_alloc` when there is no memory.
    explicit LargeBytes(std::size_t capacity) { grow(capacity); }
    LargeBytes(LargeBytes &&other) noexcept;
    LargeBytes &operator=(LargeBytes &&other) noexcept;
    LargeBytes(const LargeBytes &) = delete;
    LargeBytes &operator=(const LargeBytes &) = delete;
    ~LargeBytes() { reset(); }

    std::uint8_t *data() const noexcept { return m_data; }
    std::size_t capacity() const noexcept { return m_capacity; }

    /// Makes room for `capacity` bytes, keeping the first `capacity()` of them; a smaller
    /// capacity than the present one changes nothing. Throws `std::bad_alloc`, leaving the
    /// buffer as it was, when there is no memory.
    void grow(std::size_t capacity);
    /// Frees the bytes; the capacity is 0 afterwards.
    void reset() noexcept;

private:
    std::uint8_t *m_data = nullptr;
    std::size_t m_capacity = 0;
};

} // namespace zedaridev
