#pragma once

#include "ZedarIdev/support/ByteBuffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace excelengine {

/// The content of a package part that an edit replaced or added: something that knows its
/// length and gives its bytes and CRC-32 when asked. An edited part can thus be stored in the
/// package as the edited object itself (an XML tree, say) and turned into bytes only when the
/// package is written or the part read, and every copy of the package shares that one object.
///
/// Content is immutable once made. `crc` is computed on first use and kept; concurrent first
/// calls from several threads are safe (each computes the same value; the first published one
/// stays). Implementations must give the same bytes every time and exactly `length()` of them.
class PartContent {
public:
    PartContent() = default;
    PartContent(const PartContent &) = delete;
    PartContent &operator=(const PartContent &) = delete;
    virtual ~PartContent();

    /// Number of bytes; must be cheap, because size limits are checked against it.
    virtual std::uint64_t length() const = 0;
    /// The bytes, `length()` of them.
    virtual zedaridev::ByteBuffer bytes() const = 0;
    /// Hands the bytes to `visit` in order, as runs that together are `bytes()`. The default
    /// hands over `bytes()` whole; a content that lies in pieces overrides it, so that writing
    /// a package never gathers a large part in one buffer.
    virtual void visitRuns(const std::function<void(std::span<const std::uint8_t>)> &visit) const;

    /// The CRC-32 of the bytes (the ZIP checksum), computed once.
    std::uint32_t crc() const;

protected:
    /// Computes the CRC-32; the default checksums `bytes()`.
    virtual std::uint32_t computeCrc() const;

private:
    // Bit 32 marks a known checksum in the low 32 bits.
    mutable std::atomic<std::uint64_t> m_crc{0};
};

/// Content that is a run of bytes already at hand.
class BytePartContent final : public PartContent {
public:
    explicit BytePartContent(zedaridev::ByteBuffer bytes)
        : m_bytes(std::move(bytes)) {}

    static std::shared_ptr<const PartContent> make(zedaridev::ByteBuffer bytes) {
        return std::make_shared<const BytePartContent>(std::move(bytes));
    }

    std::uint64_t length() const override { return m_bytes.size(); }
    zedaridev::ByteBuffer bytes() const override { return m_bytes; }

private:
    zedaridev::ByteBuffer m_bytes;
};

} // namespace excelengine
