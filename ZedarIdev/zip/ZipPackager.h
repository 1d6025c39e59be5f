#pragma once

#include "ZedarIdev/zip/MemoryZipOutput.h"
#include "ZedarIdev/zip/ZipOutput.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

class BlockDeflater;
class ThreadPool;

/// Lays out a ZIP package on a `ZipOutput`: local headers and entry data as entries come, then
/// the central directory and end records at `finish`. ZIP64 fields are written only where a
/// size, offset or count needs them, or everywhere under `forceZip64`.
///
/// Entries come whole (`addEntry` checksums and deflates them; `writeEntry` copies bytes that
/// are already compressed), or streamed: `beginStreamedEntry`, any number of `writeStreamed`,
/// `endStreamedEntry`. A streamed entry is deflated as it arrives, in 128 KiB blocks on a thread
/// pool (`BlockDeflater`: the bytes never depend on the thread count). No data descriptor is
/// used: either the local header, which then always carries a ZIP64 field, is written first and
/// completed by patching, or, with `deferStreamedHeaders`, the compressed bytes are held until
/// the entry ends and the header is written then with a ZIP64 field only where a size needs
/// one (some readers refuse unneeded ones). Every entry carries the same stamp, 1 January 2026
/// 00:00. Whole entries and `finish` may not be used while a streamed entry is open
/// (`std::logic_error`).
///
/// `addEntry`, `beginStreamedEntry`, `writeStreamed` (also between the blocks of one call) and
/// `finish` check for cancellation (`OperationCancellation::check`). A failure leaves the output
/// as far as it was written; a failed streamed entry leaves no compression job running and
/// takes no more bytes.
class ZipPackager {
public:
    /// The central directory record of a completed entry.
    struct Entry {
        std::string name; ///< UTF-8
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t uncompressedSize = 0;
        std::uint64_t offset = 0; ///< of the local header
        bool localZip64 = false;
    };

    static constexpr std::uint16_t dosTime = 0;
    static constexpr std::uint16_t dosDate = 0x5C21;

    explicit ZipPackager(ZipOutput &output);
    ~ZipPackager();
    ZipPackager(const ZipPackager &) = delete;
    ZipPackager &operator=(const ZipPackager &) = delete;

    bool forceZip64() const noexcept { return m_forceZip64; }
    void setForceZip64(bool force) noexcept { m_forceZip64 = force; }
    /// Holds a streamed entry's compressed bytes until it ends, then writes header and data.
    void setDeferStreamedHeaders(bool defer) noexcept { m_deferStreamedHeaders = defer; }
    /// The pool streamed entries compress on; `ThreadPool::shared()` unless set. The pool must
    /// outlive every streamed entry begun after the call.
    void setThreadPool(ThreadPool &pool) noexcept { m_pool = &pool; }

    /// Adds `data`, deflated when it is longer than 64 bytes, `storeOnly` is false and the
    /// deflated form is strictly shorter; stored otherwise.
    void addEntry(std::string_view name, std::span<const std::uint8_t> data,
                  bool storeOnly = false);
    /// Adds `payload` unchanged, with the method, CRC-32 and uncompressed size the caller gives.
    void writeEntry(std::string_view name, std::span<const std::uint8_t> payload,
                    std::uint16_t method, std::uint32_t crc, std::uint64_t uncompressedSize);

    void beginStreamedEntry(std::string_view name);
    /// Feeds bytes to the open streamed entry; does nothing when none is open.
    void writeStreamed(std::span<const std::uint8_t> bytes);
    void writeStreamedText(std::string_view text);
    /// Completes the open streamed entry; does nothing when none is open.
    void endStreamedEntry();
    /// Ends the open streamed entry's compressor without completing the entry (for abandoning
    /// a package); its compression jobs are skipped or waited for.
    void dropEncoder() noexcept;

    /// Writes the central directory and the end records. Called once, last.
    void finish();

    const std::vector<Entry> &entries() const noexcept { return m_entries; }

    /// Whether the end records need the ZIP64 forms: forced, more than 65,534 entries, or a
    /// directory offset, directory size or entry that does not fit the 32-bit fields.
    static bool endNeedsZip64(bool forceZip64, std::uint64_t entryCount,
                              std::uint64_t directoryOffset, std::uint64_t directorySize,
                              bool anyEntryZip64) noexcept;

private:
    void requireNoStreamedEntry(const char *operation) const;

    ZipOutput &m_output;
    std::vector<Entry> m_entries;
    bool m_forceZip64 = false;
    bool m_deferStreamedHeaders = false;
    ThreadPool *m_pool = nullptr;
    std::optional<std::string> m_currentName;
    std::uint64_t m_currentOffset = 0;
    /// A streamed entry's compressed bytes while its header waits.
    MemoryZipOutput m_deferred;
    std::unique_ptr<BlockDeflater> m_deflater;
};

} // namespace zedaridev
