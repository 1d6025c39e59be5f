#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zedaridev {

/// What a ZIP package may declare before the reader refuses it. Every value is checked before
/// anything is allocated or inflated from it.
struct ZipLimits {
    /// Most entries the central directory may declare.
    std::int64_t maxEntries = 100'000;
    /// Most uncompressed bytes all entries together may declare (16 GiB).
    std::int64_t maxExpandedBytes = std::int64_t(16) << 30;
    /// Largest uncompressed / compressed ratio (integer division) of one entry...
    std::int64_t maxCompressionRatio = 1'000;
    /// ...checked only for entries declaring at least this many uncompressed bytes (16 MiB).
    std::int64_t ratioFloor = std::int64_t(16) << 20;
    /// Most uncompressed bytes one entry may declare to be read whole (1 GiB); larger entries
    /// are read as streams.
    std::int64_t maxWholeReadBytes = std::int64_t(1) << 30;

    friend bool operator==(const ZipLimits &, const ZipLimits &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::ZipLimits> {
    std::size_t operator()(const zedaridev::ZipLimits &limits) const noexcept;
};
