#pragma once

#include "ZedarIdev/zip/ZipOutput.h"

#include <cassert>
#include <vector>

namespace zedaridev {

/// A package collected in memory.
class MemoryZipOutput final : public ZipOutput {
public:
    std::uint64_t count() const override { return m_buffer.size(); }
    void write(std::span<const std::uint8_t> bytes) override {
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    }
    void patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        assert(offset <= m_buffer.size() && bytes.size() <= m_buffer.size() - offset
               && "patch past the bytes written");
        std::copy(bytes.begin(), bytes.end(),
                  m_buffer.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    const std::vector<std::uint8_t> &buffer() const noexcept { return m_buffer; }
    /// Moves the bytes out, leaving the output empty.
    std::vector<std::uint8_t> take() noexcept { return std::move(m_buffer); }

private:
    std::vector<std::uint8_t> m_buffer;
};

} // namespace zedaridev
