/*
 * Hands out one entry in pieces while `m_position` moves through its range in the source. Stored
 * entries are taken straight from that range; deflated ones pass through `m_pending`, a compressed
 * chunk of which the decoder has taken the first `m_pendingOffset` bytes. For deflated entries
 * `nextPiece` allocates a buffer and leaves the work to `nextPieceInto`, and both share the same
 * state, so calls to them can be mixed. Exhaustion goes through `end`, which sets `m_done`.
 */
#include "ZedarIdev/zip/ZipEntryStream.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/OperationCancellation.h"

#include <algorithm>

namespace zedaridev {

ZipEntryStream::ZipEntryStream(ZipArchive archive, ZipArchive::Entry entry, ByteRange range)
    : m_archive(std::move(archive))
    , m_entry(std::move(entry))
    , m_range(range)
    , m_position(range.lower) {
    switch (m_entry.method) {
    case 8:
        // Whether `m_decoder` is set is what tells deflated entries from stored ones in the other
        // methods.
        m_decoder = std::make_unique<DeflateDecoder>(m_entry.uncompressedSize);
        break;
    case 0:
        if (m_entry.compressedSize != m_entry.uncompressedSize)
            throw SheetError::corruptedContainer("stored entry " + m_entry.name
                                                 + " declares two different sizes");
        break;
    default:
        throw SheetError::corruptedContainer("unsupported compression method "
                                             + integerText(m_entry.method) + " for "
                                             + m_entry.name);
    }
}

ZipEntryStream::ZipEntryStream(ZipEntryStream &&) noexcept = default;
ZipEntryStream &ZipEntryStream::operator=(ZipEntryStream &&) noexcept = default;
ZipEntryStream::~ZipEntryStream() = default;

std::size_t ZipEntryStream::deliver(std::size_t length) {
    m_largestPiece = std::max(m_largestPiece, static_cast<std::int64_t>(length));
    return length;
}

std::optional<std::size_t> ZipEntryStream::end() {
    // This comes before `m_done` is set, so a throw from the decoder's final check does not leave
    // the stream marked as properly ended.
    if (m_decoder)
        m_decoder->finish();
    m_done = true;
    return std::nullopt;
}

// Upper bound for the next piece. A stored entry of 2,500,000 bytes comes out as 1,048,576,
// 1,048,576 and 402,848. For a deflated entry it reaches 0 once the announced size is out.
std::int64_t ZipEntryStream::nextLength() const noexcept {
    if (!m_decoder)
        return std::min(m_range.upper - m_position, storedPieceSize);
    return std::min(m_decoder->expectedSize() - m_decoder->produced(), decodedPieceSize);
}

std::optional<ByteBuffer> ZipEntryStream::nextPiece() {
    if (m_done) {
        OperationCancellation::check();
        return std::nullopt;
    }
    if (!m_decoder) {
        // A stored piece is a slice of the source, not a copy.
        OperationCancellation::check();
        if (m_position >= m_range.upper) {
            end();
            return std::nullopt;
        }
        // At least 1 here, because the position is still below the end of the range.
        const std::int64_t length = nextLength();
        ByteBuffer piece = m_archive.source().data({m_position, m_position + length});
        m_position += length;
        deliver(piece.size());
        return piece;
    }
    // At least one byte of room, so that the end of the stream can still be seen.
    const auto room = static_cast<std::size_t>(std::max<std::int64_t>(nextLength(), 1));
    std::shared_ptr<std::uint8_t[]> bytes(new std::uint8_t[room]);
    const std::optional<std::size_t> written = nextPieceInto({bytes.get(), room});
    if (!written)
        return std::nullopt;
    // Taken before the call below, where `bytes` is moved and could already be empty when the
    // pointer is read.
    const std::uint8_t *data = bytes.get();
    return ByteBuffer(std::move(bytes), data, *written);
}

std::optional<std::size_t> ZipEntryStream::nextPieceInto(std::span<std::uint8_t> room) {
    OperationCancellation::check();
    if (m_done)
        return std::nullopt;
    // Zero means that nothing was asked for, not that the entry has ended; the stream does not
    // advance.
    if (room.empty())
        return 0;
    // A finished decoder leaves no length, but the end is still found with the room given.
    room = room.first(std::min(room.size(),
                               static_cast<std::size_t>(std::max<std::int64_t>(nextLength(), 1))));
    const ByteSource &source = m_archive.source();

    if (!m_decoder) {
        if (m_position >= m_range.upper)
            return end();
        // `room` was already cut to what the range has left, so this read cannot pass its end.
        const auto length = static_cast<std::int64_t>(room.size());
        const ByteBuffer piece = source.data({m_position, m_position + length});
        std::copy(piece.data(), piece.data() + piece.size(), room.data());
        m_position += length;
        return deliver(piece.size());
    }

    // Goes round again only when the decoder took input without producing output, or has just
    // finished.
    for (;;) {
        if (m_decoder->finished())
            return end();
        // A new chunk is read only after the previous one is used up, so no compressed bytes are
        // skipped.
        if (m_pendingOffset >= m_pending.size() && m_position < m_range.upper) {
            const std::int64_t length = std::min(m_range.upper - m_position, compressedChunkSize);
            m_pending = source.data({m_position, m_position + length});
            m_pendingOffset = 0;
            m_position += length;
        }
        if (m_pendingOffset < m_pending.size()) {
            const DeflateDecoder::Filled out =
                m_decoder->decodeInto(m_pending.span().subspan(m_pendingOffset), room);
            // The decoder may stop partway when `room` is full. If it takes 100,000 of 262,144
            // bytes, the next call offers it the remaining 162,144.
            m_pendingOffset += static_cast<std::size_t>(out.consumed);
            // Output is returned even if the decoder has just finished; the next call then finds
            // the end.
            if (out.written > 0)
                return deliver(out.written);
            if (out.consumed > 0 || m_decoder->finished())
                continue;
            // Neither input taken nor output made: the decoder is stuck on this input, so
            // treat it as all handed over and let the final check speak.
            m_pendingOffset = m_pending.size();
            m_position = m_range.upper;
        }
        // Reached with no input left to offer. The decoder may still hold output that did not fit
        // earlier, and a call with empty input fetches it.
        if (!m_decoder->finished() && m_decoder->hasLiveStream()
            && m_decoder->produced() < m_decoder->expectedSize()) {
            const std::size_t drained = m_decoder->decodeInto({}, room).written;
            if (drained > 0)
                return deliver(drained);
        }
        return end();
    }
}

} // namespace zedaridev
