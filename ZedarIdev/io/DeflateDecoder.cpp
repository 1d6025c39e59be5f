#include "ZedarIdev/io/DeflateDecoder.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/detail/Backend.h"
#include "ZedarIdev/support/NumberText.h"

#include <limits>

namespace zedaridev {

namespace {

std::int64_t checkedSize(std::int64_t expectedSize) {
    if (expectedSize < 0)
        throw SheetError::corruptedContainer("negative uncompressed size");
    return expectedSize;
}

} // namespace

DeflateDecoder::DeflateDecoder(std::int64_t expectedSize)
    : m_expectedSize(checkedSize(expectedSize))
    , m_finished(expectedSize == 0) {
    m_stream = std::make_unique<detail::Backend::InflateStream>();
    if (!m_stream->live())
        throw SheetError::ioFailure("cannot start the decompressor");
}

DeflateDecoder::~DeflateDecoder() = default;

bool DeflateDecoder::hasLiveStream() const noexcept {
    return m_stream && m_stream->live();
}

DeflateDecoder::Output DeflateDecoder::decode(std::span<const std::uint8_t> input,
                                              std::int64_t maxOutput) {
    if (!m_finished && m_produced < m_expectedSize) {
        if (!m_stream)
            return {ByteBuffer(), static_cast<std::int64_t>(input.size())};
        auto step = m_stream->process(input, m_expectedSize - m_produced, maxOutput);
        if (step.status == detail::Backend::InflateStream::Status::error)
            throw SheetError::corruptedContainer("inflate failed");
        m_produced += static_cast<std::int64_t>(step.output.size());
        if (step.status == detail::Backend::InflateStream::Status::ended
            || m_produced == m_expectedSize)
            m_finished = true;
        return {ByteBuffer(std::move(step.output)), static_cast<std::int64_t>(step.consumed)};
    }
    if (input.empty())
        return {};
    throw SheetError::corruptedContainer("inflate produced more than the "
                                         + integerText(m_expectedSize) + " bytes the entry claims");
}

ByteBuffer DeflateDecoder::decode(std::span<const std::uint8_t> input) {
    return decode(input, std::numeric_limits<std::int64_t>::max()).bytes;
}

ByteBuffer DeflateDecoder::flush(std::int64_t maxOutput) {
    return decode({}, maxOutput).bytes;
}

void DeflateDecoder::finish() {
    m_stream.reset();
    if (m_produced == m_expectedSize)
        return;
    throw SheetError::corruptedContainer("inflate produced " + integerText(m_produced) + " of the "
                                         + integerText(m_expectedSize) + " bytes the entry claims");
}

} // namespace zedaridev
