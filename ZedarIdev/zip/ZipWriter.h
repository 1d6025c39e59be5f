#pragma once

#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/zip/MemoryZipOutput.h"
#include "ZedarIdev/zip/ZipPackager.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zedaridev {

/// Collects a ZIP package in memory; the whole-workbook writers use it. The operations are the
/// packager's (see `ZipPackager`); only its cancellation checks can throw here, with
/// `OperationCancelled`.
class ZipWriter {
public:
    /// How a part's bytes are already compressed.
    struct Compression {
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t uncompressedSize = 0;
    };

    ZipWriter()
        : m_packager(m_sink) {}
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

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
    /// With `compression` the bytes are written as they are; without, they go through
    /// `addEntry`.
    void addPart(std::string_view name, std::span<const std::uint8_t> bytes,
                 std::optional<Compression> compression, bool storeOnly = false) {
        if (compression)
            writeEntry(name, bytes, compression->method, compression->crc,
                       compression->uncompressedSize);
        else
            addEntry(name, bytes, storeOnly);
    }

    void beginEntry(std::string_view name) { m_packager.beginStreamedEntry(name); }
    void writeData(std::span<const std::uint8_t> bytes) { m_packager.writeStreamed(bytes); }
    void writeText(std::string_view text) { m_packager.writeStreamedText(text); }
    void endEntry() { m_packager.endStreamedEntry(); }

    /// Completes the package and returns its bytes.
    ByteBuffer finish() {
        m_packager.finish();
        return ByteBuffer(m_sink.take());
    }

private:
    MemoryZipOutput m_sink;
    ZipPackager m_packager;
};

} // namespace zedaridev
