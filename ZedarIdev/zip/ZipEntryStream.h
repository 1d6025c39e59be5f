#pragma once

#include "ZedarIdev/io/DeflateDecoder.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <memory>
#include <optional>
#include <span>

namespace zedaridev {

/// One entry of a `ZipArchive` read as bounded pieces, so that a large part is parsed while it
/// inflates and never held whole: stored pieces are at most 1 MiB, compressed input is read in
/// chunks of at most 256 KiB, and one decoded piece is at most 1 MiB.
///
/// A deflated entry ends with a check that exactly its announced size came out; bytes left in
/// its range after that are ignored. Cancellation is checked on every call. Belongs to one
/// caller; several streams over one archive may run on different threads. After a failure the
/// caller stops using the stream.
class ZipEntryStream {
public:
    static constexpr std::int64_t storedPieceSize = 1048576;
    static constexpr std::int64_t compressedChunkSize = 262144;
    static constexpr std::int64_t decodedPieceSize = 1048576;

    /// Made by `ZipArchive::openStream`. Refuses unknown methods and stored entries whose two
    /// sizes differ.
    ZipEntryStream(ZipArchive archive, ZipArchive::Entry entry, ByteRange range);
    ZipEntryStream(ZipEntryStream &&) noexcept;
    ZipEntryStream &operator=(ZipEntryStream &&) noexcept;
    ~ZipEntryStream();

    /// The next non-empty piece, or no result once the entry is exhausted (and on every call
    /// after that).
    [[nodiscard]] std::optional<ByteBuffer> nextPiece();
    /// Writes the next piece into `room` instead (at most its size and the piece bounds above;
    /// an empty room gets nothing) and says how many bytes; no result once the entry is
    /// exhausted. A deflated entry inflates straight into `room`.
    [[nodiscard]] std::optional<std::size_t> nextPieceInto(std::span<std::uint8_t> room);

    /// Length of the largest piece returned so far.
    std::int64_t largestPiece() const noexcept { return m_largestPiece; }
    const ZipArchive::Entry &entry() const noexcept { return m_entry; }

private:
    std::size_t deliver(std::size_t length);
    std::optional<std::size_t> end();
    std::int64_t nextLength() const noexcept;

    ZipArchive m_archive;
    ZipArchive::Entry m_entry;
    ByteRange m_range;
    std::int64_t m_position;
    std::unique_ptr<DeflateDecoder> m_decoder;
    ByteBuffer m_pending;
    std::size_t m_pendingOffset = 0;
    bool m_done = false;
    std::int64_t m_largestPiece = 0;
};

} // namespace zedaridev
