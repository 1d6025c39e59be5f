#pragma once

#include "ZedarIdev/support/ByteBuffer.h"

#include <cstdint>
#include <span>

namespace zedaridev::detail {

/// `Deflate::inflateBytes` for claims too large or implausible to allocate up front: the output
/// grows with the bytes actually produced, up to one byte past the claim.
ByteBuffer inflateGrowing(std::span<const std::uint8_t> compressed, std::int64_t expectedSize);

} // namespace zedaridev::detail
