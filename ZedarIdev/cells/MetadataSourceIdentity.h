#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace zedaridev {

/// Which workbook file a table's cell-metadata references point into.
///
/// Deliberately transparent to equality: any two identities are equal and hashing feeds nothing,
/// so the identity never makes two otherwise equal tables or stores differ. Use `isSameSource`
/// to compare sources.
class MetadataSourceIdentity {
public:
    using UUID = std::array<std::uint8_t, 16>;

    /// An identity that names no source.
    MetadataSourceIdentity() noexcept = default;
    /// A new identity holding a random (version 4) UUID from the system's random source.
    static MetadataSourceIdentity fresh();

    const std::optional<UUID> &identifier() const noexcept { return m_identifier; }

    /// True only when both hold an identifier and the identifiers are equal; an identity without
    /// one is the same source as nothing, not even itself.
    bool isSameSource(const MetadataSourceIdentity &other) const noexcept {
        return m_identifier && other.m_identifier && *m_identifier == *other.m_identifier;
    }

    friend bool operator==(const MetadataSourceIdentity &,
                           const MetadataSourceIdentity &) noexcept {
        return true;
    }

private:
    std::optional<UUID> m_identifier;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::MetadataSourceIdentity> {
    std::size_t operator()(const zedaridev::MetadataSourceIdentity &) const noexcept { return 0; }
};
