/*
 * Holds a buffer on the heap or in a mapping, and moves it to a mapping once it grows large
 * enough. No flag records which one is in use: the capacity alone tells. Pointer and capacity must
 * therefore change together, and the old capacity must be tested before it is overwritten.
 */
#include "ZedarIdev/support/LargeBytes.h"

#include "ZedarIdev/support/HugePages.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace zedaridev {

namespace {

bool isMapped(std::size_t capacity) noexcept {
    return capacity >= LargeBytes::mappedFrom;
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
    // The new capacity exceeds the present one, so below the threshold the old block is also from
    // the heap, or null.
    if (!isMapped(capacity)) {
        void *grown = std::realloc(m_data, capacity);
        if (grown == nullptr)
            throw std::bad_alloc();
        m_data = static_cast<std::uint8_t *>(grown);
    } else if (isMapped(m_capacity)) {
        m_data = remapPages(m_data, m_capacity, capacity);
    } else {
        // Mapping comes first because it can throw, and the old block must then still be intact.
        std::uint8_t *mapped = mapPages(capacity);
        if (m_capacity > 0)
            std::memcpy(mapped, m_data, m_capacity);
        std::free(m_data);
        m_data = mapped;
    }
    m_capacity = capacity;
}

void LargeBytes::reset() noexcept {
    if (isMapped(m_capacity))
        unmapPages(m_data, m_capacity);
    else
        std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
}

} // namespace zedaridev
