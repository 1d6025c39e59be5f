#pragma once

#include "ZedarIdev/zip/FileZipOutput.h"
#include "ZedarIdev/zip/ZipPackager.h"

#include <filesystem>
#include <span>
#include <string_view>

namespace zedaridev {

/// Writes a ZIP package straight into a file, for the streaming workbook writer; entries cost
/// bounded memory whatever their size. Ends with `finish` (a complete package, file closed) or
/// `abandon` (the partial file is closed and left where it is: removing it is the caller's
/// business, usually through an `AtomicFileTarget`).
class ZipFileWriter {
public:
    /// Creates or truncates the file; throws `ioFailure` "cannot open <name> for writing".
    explicit ZipFileWriter(const std::filesystem::path &location)
        : m_sink(location)
        , m_packager(m_sink) {}
    ZipFileWriter(const ZipFileWriter &) = delete;
    ZipFileWriter &operator=(const ZipFileWriter &) = delete;

    bool forceZip64() const noexcept { return m_packager.forceZip64(); }
    void setForceZip64(bool force) noexcept { m_packager.setForceZip64(force); }

    void addEntry(std::string_view name, std::span<const std::uint8_t> data,
                  bool storeOnly = false) {
        m_packager.addEntry(name, data, storeOnly);
    }
    void writeEntry(std::string_view name, std::span<const std::uint8_t> payload,
                    std::uint16_t method, std::uint32_t crc, std::uint64_t uncompressedSize) {
        m_packager.writeEntry(name, payload, method, crc, uncompressedSize);
    }
    void beginEntry(std::string_view name) { m_packager.beginStreamedEntry(name); }
    void writeData(std::span<const std::uint8_t> bytes) { m_packager.writeStreamed(bytes); }
    void writeText(std::string_view text) { m_packager.writeStreamedText(text); }
    void endEntry() { m_packager.endStreamedEntry(); }

    /// Checks for cancellation, completes the package and closes the file, reporting a close
    /// failure. When completing fails the file stays open for `abandon`.
    void finish();
    /// Ends any open compression stream and closes the file, ignoring errors. Never throws.
    void abandon() noexcept;

private:
    FileZipOutput m_sink;
    ZipPackager m_packager;
};

} // namespace zedaridev
