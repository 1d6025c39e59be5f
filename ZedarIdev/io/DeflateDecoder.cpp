/*
 * Inflates an entry of announced size piece by piece. Each decode first asks accepting whether
 * output is still owed, then runs the stream with the rest of the announced size as its limit, and
 * lets account add up what came out. Callers advance their input by the returned consumed count
 * and end with finish, which compares the total with the claim.
 */
#include "ZedarIdev/io/DeflateDecoder.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/detail/Backend.h"
#include "ZedarIdev/support/NumberText.h"

#include <limits>

namespace zedaridev {

namespace {

// Runs in the initializer list, so a negative size throws before a stream is made.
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

// Defined here because the header only forward-declares InflateStream, and unique_ptr needs the
// complete type to delete it.
DeflateDecoder::~DeflateDecoder() = default;

bool DeflateDecoder::hasLiveStream() const noexcept {
    return m_stream && m_stream->live();
}

bool DeflateDecoder::accepting(std::span<const std::uint8_t> input) const {
    if (!m_finished && m_produced < m_expectedSize)
        return true;
    // Empty input stays allowed after the end, so an extra flush gets empty output instead of an
    // error.
    if (input.empty())
        return false;
    throw SheetError::corruptedContainer("inflate produced more than the "
                                         + integerText(m_expectedSize) + " bytes the entry claims");
}

void DeflateDecoder::account(bool ended, std::size_t written) {
    m_produced += static_cast<std::int64_t>(written);
    if (ended || m_produced == m_expectedSize)
        m_finished = true;
}

DeflateDecoder::Output DeflateDecoder::decode(std::span<const std::uint8_t> input,
                                              std::int64_t maxOutput) {
    if (!accepting(input))
        return {};
    // The stream is gone while output is still owed: finish has thrown on a short total. The input
    // counts as consumed, so a caller looping until it is used up stops.
    if (!m_stream)
        return {ByteBuffer(), static_cast<std::int64_t>(input.size())};
    auto step = m_stream->process(input, m_expectedSize - m_produced, maxOutput);
    if (step.status == detail::Backend::InflateStream::Status::error)
        throw SheetError::corruptedContainer("inflate failed");
    account(step.status == detail::Backend::InflateStream::Status::ended, step.output.size());
    return {ByteBuffer(std::move(step.output)), static_cast<std::int64_t>(step.consumed)};
}

DeflateDecoder::Filled DeflateDecoder::decodeInto(std::span<const std::uint8_t> input,
                                                  std::span<std::uint8_t> room) {
    if (!accepting(input))
        return {};
    if (!m_stream)
        return {0, static_cast<std::int64_t>(input.size())};
    const auto remaining = static_cast<std::uint64_t>(m_expectedSize - m_produced);
    // With 10 bytes announced and 6 produced, a room of 8 is cut to 4, so the total cannot pass
    // the claim.
    if (room.size() > remaining)
        room = room.first(static_cast<std::size_t>(remaining));
    const auto step = m_stream->processInto(input, room);
    if (step.status == detail::Backend::InflateStream::Status::error)
        throw SheetError::corruptedContainer("inflate failed");
    account(step.status == detail::Backend::InflateStream::Status::ended, step.written);
    return {step.written, static_cast<std::int64_t>(step.consumed)};
}

ByteBuffer DeflateDecoder::decode(std::span<const std::uint8_t> input) {
    return decode(input, std::numeric_limits<std::int64_t>::max()).bytes;
}

ByteBuffer DeflateDecoder::flush(std::int64_t maxOutput) {
    return decode({}, maxOutput).bytes;
}

void DeflateDecoder::finish() {
    // Dropped before the check, so the stream is released even when the total is wrong.
    m_stream.reset();
    if (m_produced == m_expectedSize)
        return;
    throw SheetError::corruptedContainer("inflate produced " + integerText(m_produced) + " of the "
                                         + integerText(m_expectedSize) + " bytes the entry claims");
}

} // namespace zedaridev
