#include "ZedarIdev/support/LargeBytes.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace zedaridev {

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

bool isMapped(std::size_t capacity) noexcept {
    return capacity >= LargeBytes::mappedFrom;
}

std::size_t mappedLength(std::size_t capacity) noexcept {
    return (capacity + hugePage - 1) & ~(hugePage - 1);
}

std::uint8_t *mapBytes(std::size_t capacity) {
    void *mapped = mmap(nullptr, mappedLength(capacity), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    // Only advice: without huge pages the buffer works the same, page by page.
    madvise(mapped, mappedLength(capacity), MADV_HUGEPAGE);
    return static_cast<std::uint8_t *>(mapped);
}

} // namespace

LargeBytes::LargeBytes(LargeBytes &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_capacity(std::exchange(other.m_capacity, 0)) {}

LargeBytes &LargeBytes::operator=(LargeBytes &&other) noexcept {
    if (this != &other) {
        reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void LargeBytes::grow(std::size_t capacity) {
    if (capacity <= m_capacity)
        return;
    if (!isMapped(capacity)) {
        void *grown = std::realloc(m_data, capacity);
        if (grown == nullptr)
            throw std::bad_alloc();
        m_data = static_cast<std::uint8_t *>(grown);
    } else if (isMapped(m_capacity)) {
        const std::size_t length = mappedLength(capacity);
        void *grown = mremap(m_data, mappedLength(m_capacity), length, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED)
            throw std::bad_alloc();
        madvise(grown, length, MADV_HUGEPAGE);
        m_data = static_cast<std::uint8_t *>(grown);
    } else {
        std::uint8_t *mapped = mapBytes(capacity);
        if (m_capacity > 0)
            std::memcpy(mapped, m_data, m_capacity);
        std::free(m_data);
        m_data = mapped;
    }
    m_capacity = capacity;
}

void LargeBytes::reset() noexcept {
    if (isMapped(m_capacity))
        munmap(m_data, mappedLength(m_capacity));
    else
        std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
}

} // namespace zedaridev
