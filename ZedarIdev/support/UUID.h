#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zedaridev {

/// A 128-bit universally unique identifier.
class UUID {
public:
    /// The nil UUID, all zero.
    UUID() = default;
    explicit UUID(const std::array<std::uint8_t, 16> &bytes)
        : m_bytes(bytes) {}

    /// A fresh version-4 UUID from the system's cryptographically secure random source.
    static UUID random();

    const std::array<std::uint8_t, 16> &bytes() const noexcept { return m_bytes; }
    /// The standard 36-character form in upper case, 8-4-4-4-12 hexadecimal digits.
    std::string text() const;

    friend bool operator==(const UUID &, const UUID &) = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace zedaridev
