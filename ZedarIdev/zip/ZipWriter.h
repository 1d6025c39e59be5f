#pragma once

#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/zip/MemoryZipOutput.h"
#include "ZedarIdev/zip/ZipPackager.h"
#include "ZedarIdev/zip/detail/ZipPackagerFront.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zedaridev {

/// Collects a ZIP package in memory; the whole-workbook writers use it. The operations are the
/// packager's (see `ZipPackager`); only its cancellation checks can throw here, with
/// `OperationCancelled`.
class ZipWriter : public detail::ZipPackagerFront<MemoryZipOutput> {
public:
    /// How a part's bytes are already compressed.
    struct Compression {
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t uncompressedSize = 0;
    };

    /// Streamed entries get their local header when they end, so a ZIP64 field appears only
    /// where a size needs it.
    ZipWriter() { m_packager.setDeferStreamedHeaders(true); }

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

    /// Completes the package and returns its bytes.
    ByteBuffer finish() {
        m_packager.finish();
        return ByteBuffer(m_sink.take());
    }
};

} // namespace zedaridev
