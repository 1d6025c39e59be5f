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

std::optional<ByteBuffer> ZipEntryStream::deliver(ByteBuffer piece) {
    m_largestPiece = std::max(m_largestPiece, static_cast<std::int64_t>(piece.size()));
    return piece;
}

std::optional<ByteBuffer> ZipEntryStream::end() {
    if (m_decoder)
        m_decoder->finish();
    m_done = true;
    return std::nullopt;
}

std::optional<ByteBuffer> ZipEntryStream::nextPiece() {
    OperationCancellation::check();
    if (m_done)
        return std::nullopt;
    const ByteSource &source = m_archive.source();

    if (!m_decoder) {
        if (m_position >= m_range.upper)
            return end();
        const std::int64_t length = std::min(m_range.upper - m_position, storedPieceSize);
        ByteBuffer piece = source.data({m_position, m_position + length});
        m_position += length;
        return deliver(std::move(piece));
    }

    for (;;) {
        if (m_decoder->finished())
            return end();
        if (m_pendingOffset >= m_pending.size() && m_position < m_range.upper) {
            const std::int64_t length = std::min(m_range.upper - m_position, compressedChunkSize);
            m_pending = source.data({m_position, m_position + length});
            m_pendingOffset = 0;
            m_position += length;
        }
        if (m_pendingOffset < m_pending.size()) {
            DeflateDecoder::Output out =
                m_decoder->decode(m_pending.span().subspan(m_pendingOffset), decodedPieceSize);
            m_pendingOffset += static_cast<std::size_t>(out.consumed);
            if (!out.bytes.empty())
                return deliver(std::move(out.bytes));
            if (out.consumed > 0 || m_decoder->finished())
                continue;
            // Neither input taken nor output made: the decoder is stuck on this input, so
            // treat it as all handed over and let the final check speak.
            m_pendingOffset = m_pending.size();
            m_position = m_range.upper;
        }
        if (!m_decoder->finished() && m_decoder->hasLiveStream()
            && m_decoder->produced() < m_decoder->expectedSize()) {
            ByteBuffer drained = m_decoder->flush(decodedPieceSize);
            if (!drained.empty())
                return deliver(std::move(drained));
        }
        return end();
    }
}

} // namespace zedaridev
