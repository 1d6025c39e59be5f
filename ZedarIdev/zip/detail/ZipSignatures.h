#pragma once

#include <cstdint>

namespace zedaridev::detail {

/// The four-byte signatures that open each ZIP record, as read little-endian.
inline constexpr std::uint32_t localHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t centralHeaderSignature = 0x02014b50;
inline constexpr std::uint32_t zip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
inline constexpr std::uint32_t endSignature = 0x06054b50;

} // namespace zedaridev::detail
