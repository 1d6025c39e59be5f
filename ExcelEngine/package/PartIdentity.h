#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace excelengine {

/// Names one version of a part's content by its CRC-32 and expanded size: two reads of a part
/// with equal identities are taken to give the same bytes, so parsed parts can be cached by it.
struct PartIdentity {
    std::uint32_t crc = 0;
    std::uint64_t size = 0;

    friend bool operator==(const PartIdentity &, const PartIdentity &) = default;
};

} // namespace excelengine

template <>
struct std::hash<excelengine::PartIdentity> {
    std::size_t operator()(const excelengine::PartIdentity &identity) const noexcept {
        const std::uint64_t mixed =
            (identity.size * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(identity.crc) << 1);
        return std::hash<std::uint64_t>{}(mixed);
    }
};
