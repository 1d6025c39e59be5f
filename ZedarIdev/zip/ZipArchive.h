#pragma once

#include "ZedarIdev/io/ByteSource.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/zip/ZipLimits.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zedaridev {

class ZipEntryStream;

/// A ZIP package opened over a byte source: the whole central directory is read and validated
/// once, then entries are handed out by name, inflated, still compressed, or as a stream.
///
/// Opening checks every count, size, offset and ratio against the source's length and the
/// `ZipLimits` before anything is allocated or inflated from it, and supports ZIP64. Every
/// refusal is `SheetError::corruptedContainer` with a detail naming what is wrong; byte-source,
/// inflate and cancellation errors pass through unchanged. A whole read of an entry declaring
/// more than `ZipLimits::maxWholeReadBytes` is refused (`unsupportedFeature`), and running out
/// of memory during a whole read is `ioFailure`: both ask the caller to stream the entry.
///
/// An archive never changes after opening. Copies share the source and the entry table, and
/// several threads may read entries of one archive at once. Stored CRC-32 values are kept but
/// not verified. Names are the central directory's bytes as UTF-8 (ill-formed sequences replaced
/// by U+FFFD) and are compared byte for byte.
class ZipArchive {
public:
    struct Entry {
        std::string name;
        std::uint16_t method = 0; ///< 0 stored, 8 deflated; others are refused when read
        std::uint32_t crc32 = 0;
        std::int64_t compressedSize = 0;
        std::int64_t uncompressedSize = 0;
        std::int64_t localHeaderOffset = 0;
        std::int64_t nameLength = 0; ///< bytes of the name as stored

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    struct CompressedEntry {
        ByteBuffer data; ///< the stored bytes, still deflated for method 8
        Entry entry;
    };

    /// Opens and validates the package. Cancellation is checked before each directory record.
    ZipArchive(std::shared_ptr<const ByteSource> source, ZipLimits limits = {});
    /// Opens a package held in memory.
    explicit ZipArchive(ByteBuffer data, ZipLimits limits = {});

    bool contains(std::string_view name) const;
    /// The entry of that name, or null.
    const Entry *find(std::string_view name) const;
    /// The entry names in central-directory order, each once.
    const std::vector<std::string> &names() const noexcept;
    const ZipLimits &limits() const noexcept { return m_limits; }
    const ByteSource &source() const noexcept { return *m_source; }

    /// The whole uncompressed contents of an entry, at most `ZipLimits::maxWholeReadBytes`.
    ByteBuffer read(std::string_view name) const;
    /// The entry's bytes exactly as stored, with its record.
    CompressedEntry compressedEntry(std::string_view name) const;
    /// A stream of the entry's contents in bounded pieces.
    ZipEntryStream openStream(std::string_view name) const;
    /// The source positions holding the entry's stored bytes (past its local header).
    ByteRange dataRange(const Entry &entry) const;

private:
    struct Directory;

    const Entry &require(std::string_view name) const;

    std::shared_ptr<const ByteSource> m_source;
    std::shared_ptr<const Directory> m_directory;
    ZipLimits m_limits;
};

namespace Zip {

/// True when the bytes start with a local file header (50 4B 03 04). An empty archive that
/// holds only an end record is not recognised.
bool looksLikeZip(std::span<const std::uint8_t> bytes) noexcept;

} // namespace Zip

/// A forgiving read-only view of a package in memory: opening still throws, but `data` gives
/// no result for an entry that is missing or cannot be read.
class ZipInspection {
public:
    explicit ZipInspection(ByteBuffer data);

    const ZipArchive &archive() const noexcept { return m_archive; }
    bool looksLikeZip() const noexcept;
    bool contains(std::string_view name) const { return m_archive.contains(name); }
    [[nodiscard]] std::optional<ByteBuffer> data(std::string_view name) const;

private:
    ByteBuffer m_bytes;
    ZipArchive m_archive;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::ZipArchive::Entry> {
    std::size_t operator()(const zedaridev::ZipArchive::Entry &entry) const noexcept;
};

// Callers of openStream need the stream's full type.
#include "ZedarIdev/zip/ZipEntryStream.h"
