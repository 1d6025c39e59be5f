#pragma once

#include "ZedarIdev/zip/ZipPackager.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace zedaridev::detail {

/// The entry operations shared by the memory and file ZIP writers: a packager over a sink of
/// type `Sink` that the writer owns. The operations are the packager's (see `ZipPackager`).
template <typename Sink>
class ZipPackagerFront {
public:
    ZipPackagerFront(const ZipPackagerFront &) = delete;
    ZipPackagerFront &operator=(const ZipPackagerFront &) = delete;

    bool forceZip64() const noexcept { return m_packager.forceZip64(); }
    void setForceZip64(bool force) noexcept { m_packager.setForceZip64(force); }
    /// The pool streamed entries compress on (see `ZipPackager::setThreadPool`).
    void setThreadPool(ThreadPool &pool) noexcept { m_packager.setThreadPool(pool); }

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

protected:
    /// Builds the sink from the arguments; the packager writes into it.
    template <typename... Args>
    explicit ZipPackagerFront(Args &&...sinkArguments)
        : m_sink(std::forward<Args>(sinkArguments)...)
        , m_packager(m_sink) {}
    ~ZipPackagerFront() = default;

    Sink m_sink; // declared first: the packager refers to it
    ZipPackager m_packager;
};

} // namespace zedaridev::detail
