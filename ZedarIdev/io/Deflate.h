#pragma once

#include "ZedarIdev/support/ByteBuffer.h"

#include <cstdint>
#include <optional>
#include <span>

namespace zedaridev {

/// One-shot raw DEFLATE (RFC 1951, no wrapper) of whole buffers.
namespace Deflate {

/// The compressed form of `bytes`, or none when there is nothing to compress or the result
/// would not fit in the input's length + 64 bytes (the caller then stores the bytes as they
/// are). Never throws.
[[nodiscard]] std::optional<ByteBuffer> deflate(std::span<const std::uint8_t> bytes);

/// Inflates `compressed` to exactly `expectedSize` bytes.
///
/// Throws `SheetError::corruptedContainer` with "negative uncompressed size", "no compressed
/// bytes for <n> bytes of content", or "inflate did not produce the <n> bytes the entry claims"
/// when the stream is damaged or yields any other length. An expected size of 0 returns an
/// empty buffer without looking at the input.
///
/// The announced size comes from a file, so it is trusted for an up-front allocation only when
/// the compressed length could produce it (DEFLATE expands at most 1032-fold) and it is
/// at most 1 GiB (pages are committed only as they are written); otherwise the output grows
/// in place with the bytes actually produced. Running out of memory throws std::bad_alloc.
ByteBuffer inflateBytes(std::span<const std::uint8_t> compressed, std::int64_t expectedSize);
inline ByteBuffer inflate(const ByteBuffer &compressed, std::int64_t expectedSize) {
    return inflateBytes(compressed.span(), expectedSize);
}

} // namespace Deflate

} // namespace zedaridev
