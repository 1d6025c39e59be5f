/*
 * Compresses a byte sequence piece by piece: encode feeds m_stream and returns what has come out
 * so far, and finish runs it once more without input to get the rest. An empty m_stream marks the
 * encoder as finished.
 */
#include "ZedarIdev/io/DeflateEncoder.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/detail/Backend.h"

#include <vector>

namespace zedaridev {

DeflateEncoder::DeflateEncoder()
    : m_stream(std::make_unique<detail::Backend::Stream>()) {
    if (!m_stream->live())
        throw SheetError::ioFailure("cannot start the compressor");
}

DeflateEncoder::~DeflateEncoder() = default;

ByteBuffer DeflateEncoder::encode(std::span<const std::uint8_t> bytes) {
    // Empty input returns early without running the stream; the end is signalled by finish alone.
    if (!m_stream || bytes.empty())
        return ByteBuffer();
    std::vector<std::uint8_t> output;
    if (!m_stream->process(bytes, false, output))
        throw SheetError::ioFailure("compression failed");
    return ByteBuffer(std::move(output));
}

ByteBuffer DeflateEncoder::finish() {
    if (!m_stream)
        return ByteBuffer();
    // Taken out first: a later call finds no stream, whatever happens below.
    const std::unique_ptr<detail::Backend::Stream> stream = std::move(m_stream);
    std::vector<std::uint8_t> output;
    if (!stream->process({}, true, output))
        throw SheetError::ioFailure("compression failed");
    stream->end();
    return ByteBuffer(std::move(output));
}

} // namespace zedaridev
