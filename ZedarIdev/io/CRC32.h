#pragma once

#include <cstdint>
#include <span>

namespace zedaridev {

/// The CRC-32 of the ZIP format (ISO-HDLC), the value zlib's crc32 gives.
namespace CRC32 {

/// A checksum built up piece by piece: updating with two halves gives the checksum of the whole.
struct Running {
    std::uint32_t state = 0;

    void update(std::span<const std::uint8_t> bytes) noexcept;
    std::uint32_t value() const noexcept { return state; }
};

/// The checksum of one buffer; 0 for an empty one.
std::uint32_t checksum(std::span<const std::uint8_t> bytes) noexcept;

} // namespace CRC32

} // namespace zedaridev
