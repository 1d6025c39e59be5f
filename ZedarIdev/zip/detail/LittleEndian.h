/*
 * Assembles integers from single bytes, lowest first, so the result depends on neither the host's
 * byte order nor alignment. The range checks are asserts, which vanish under `NDEBUG`.
 */
#pragma once

#include <cassert>
#include <cstdint>
#include <span>

namespace zedaridev::detail {

/// Little-endian fields of ZIP records. The caller has checked that the bytes are there.
inline std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    assert(at + 2 <= bytes.size() && "field past the end of its record");
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    assert(at + 4 <= bytes.size() && "field past the end of its record");
    // Each byte is widened before shifting; as a promoted `int`, 0x80 shifted by 24 would reach
    // the sign bit.
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8
           | static_cast<std::uint32_t>(bytes[at + 2]) << 16
           | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

inline std::uint64_t readU64(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return static_cast<std::uint64_t>(readU32(bytes, at))
           | static_cast<std::uint64_t>(readU32(bytes, at + 4)) << 32;
}

} // namespace zedaridev::detail
