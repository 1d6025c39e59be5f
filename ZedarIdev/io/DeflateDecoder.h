#pragma once

#include "ZedarIdev/support/ByteBuffer.h"

#include <cstdint>
#include <memory>
#include <span>

namespace zedaridev {

namespace detail::Backend {
class InflateStream;
}

/// Streaming raw DEFLATE decompression of an entry whose uncompressed size was announced.
///
/// Output never exceeds the announced size: a stream holding more stops there, and input offered
/// after that is refused. `finish` verifies that exactly the announced size came out. Each call
/// of `decode` reserves at most 1 MiB of output up front, whatever the cap; `decodeInto` writes
/// into the caller's memory. Belongs to one caller at a time.
/// Failures are `SheetError::corruptedContainer` ("inflate failed", "inflate produced more than
/// the <n> bytes the entry claims", "inflate produced <p> of the <n> bytes the entry claims").
class DeflateDecoder {
public:
    struct Output {
        ByteBuffer bytes;
        std::int64_t consumed = 0;
    };
    struct Filled {
        std::size_t written = 0;
        std::int64_t consumed = 0;
    };

    /// Throws "negative uncompressed size" (corruptedContainer) or "cannot start the
    /// decompressor" (ioFailure).
    explicit DeflateDecoder(std::int64_t expectedSize);
    ~DeflateDecoder();
    DeflateDecoder(const DeflateDecoder &) = delete;
    DeflateDecoder &operator=(const DeflateDecoder &) = delete;

    /// Decodes from `input`, producing at most `maxOutput` bytes; says how much input it used.
    Output decode(std::span<const std::uint8_t> input, std::int64_t maxOutput);
    /// Decodes from `input` straight into `room`, writing at most all of it; says how much it
    /// wrote and how much input it used. Reserves nothing.
    Filled decodeInto(std::span<const std::uint8_t> input, std::span<std::uint8_t> room);
    /// One decode of `input` with no cap on the output (which still stops at the expected size).
    ByteBuffer decode(std::span<const std::uint8_t> input);
    /// Decodes output still held by the stream, with no further input.
    ByteBuffer flush(std::int64_t maxOutput);
    /// Verifies the total and drops the stream.
    void finish();

    std::int64_t expectedSize() const noexcept { return m_expectedSize; }
    std::int64_t produced() const noexcept { return m_produced; }
    bool finished() const noexcept { return m_finished; }
    /// True while the stream is open and has not reported its end.
    bool hasLiveStream() const noexcept;

private:
    bool accepting(std::span<const std::uint8_t> input) const;
    void account(bool ended, std::size_t written);

    std::unique_ptr<detail::Backend::InflateStream> m_stream;
    std::int64_t m_expectedSize;
    std::int64_t m_produced = 0;
    bool m_finished;
};

} // namespace zedaridev
