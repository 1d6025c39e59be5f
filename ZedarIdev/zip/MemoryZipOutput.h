#pragma once

#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/support/LargeBytes.h"
#include "ZedarIdev/zip/ZipOutput.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <utility>

namespace zedaridev {

/// A package collected in memory. A large package is mapped, so it grows without its bytes
/// being copied or its pages faulted in 4 KiB at a time.
class MemoryZipOutput final : public ZipOutput {
public:
    std::uint64_t count() const override { return m_size; }
    void write(std::span<const std::uint8_t> bytes) override {
        if (bytes.empty())
            return;
        if (bytes.size() > m_bytes.capacity() - m_size)
            m_bytes.grow(std::max(m_size + bytes.size(), 2 * m_bytes.capacity()));
        std::memcpy(m_bytes.data() + m_size, bytes.data(), bytes.size());
        m_size += bytes.size();
    }
    void patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        assert(offset <= m_size && bytes.size() <= m_size - offset
               && "patch past the bytes written");
        if (!bytes.empty())
            std::memcpy(m_bytes.data() + offset, bytes.data(), bytes.size());
    }

    /// Frees the bytes, leaving the output empty.
    void clear() noexcept {
        m_bytes.reset();
        m_size = 0;
    }
    /// Moves the bytes out, leaving the output empty.
    ByteBuffer take() {
        const std::size_t size = std::exchange(m_size, 0);
        auto owner = std::make_shared<LargeBytes>(std::move(m_bytes));
        const std::uint8_t *data = owner->data();
        return ByteBuffer(std::move(owner), data, size);
    }

private:
    LargeBytes m_bytes;
    std::size_t m_size = 0;
};

} // namespace zedaridev
