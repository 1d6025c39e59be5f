#pragma once

#include "ZedarIdev/support/ByteBuffer.h"

#include <memory>
#include <span>

namespace zedaridev {

namespace detail::Backend {
class Stream;
}

/// Streaming raw DEFLATE compression through a 65,536-byte output window.
///
/// `encode` returns what the compressor has emitted so far (input may stay buffered inside
/// it); `finish` flushes the rest and ends the stream. After `finish`, both return empty output.
/// Belongs to one caller at a time.
class DeflateEncoder {
public:
    /// Throws `SheetError::ioFailure` "cannot start the compressor".
    DeflateEncoder();
    ~DeflateEncoder();
    DeflateEncoder(const DeflateEncoder &) = delete;
    DeflateEncoder &operator=(const DeflateEncoder &) = delete;

    /// Throws `SheetError::ioFailure` "compression failed".
    ByteBuffer encode(std::span<const std::uint8_t> bytes);
    ByteBuffer finish();

private:
    std::unique_ptr<detail::Backend::Stream> m_stream;
};

} // namespace zedaridev
