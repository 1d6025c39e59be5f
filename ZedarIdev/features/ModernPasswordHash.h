#pragma once

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/crypto/SHA512.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zedaridev {

/// The salted, spun SHA-512 password hash of the protection elements: SHA-512 over the salt and
/// the UTF-16LE password, then `spinCount` more rounds over the previous digest followed by the
/// round number as a 32-bit little-endian integer.
struct ModernPasswordHash {
    ModernPasswordHash() = delete;

    /// The algorithm name written with every hash this library makes.
    static constexpr std::string_view algorithmName = "SHA-512";
    static constexpr std::int64_t defaultSpinCount = 100'000;
    /// The largest spin count the file format allows. Stored counts above it are refused
    /// rather than verified, so a crafted file cannot make a check run for minutes.
    static constexpr std::int64_t maximumSpinCount = 10'000'000;

    using Salt = std::array<std::uint8_t, 16>;

    /// The 64-byte hash of `password` (UTF-8). Costs spinCount + 1 SHA-512 computations.
    /// Throws `unsupportedFeature` unless spinCount lies in 1...4294967295.
    static SHA512::Digest hash(std::string_view password, std::span<const std::uint8_t> salt,
                               std::int64_t spinCount);

    /// The one refusal of a spin count outside 1...maximum, whether hashing, setting or
    /// verifying: "unsupported: a password spin count of N (it must lie between 1 and M)".
    static SheetError refusedSpinCount(std::int64_t spinCount, std::int64_t maximum);

    /// 16 fresh bytes from the system's cryptographically secure random source.
    static Salt makeSalt();
};

} // namespace zedaridev
