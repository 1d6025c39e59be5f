#pragma once

#include "ZedarIdev/crypto/Block32Core.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zedaridev {

/// The SHA-1 digest. A namespace-like type with no instances: it is both the
/// `HashFunction` and the `Block32Core` that its `State` runs on.
struct SHA1 {
    SHA1() = delete;

    static constexpr std::size_t blockSize = 64;
    static constexpr std::size_t digestSize = 20;
    static constexpr std::size_t scheduleLength = 80;
    static constexpr std::size_t digestWords = 5;
    static constexpr std::array<std::uint32_t, 5> initialState{0x67452301, 0xefcdab89, 0x98badcfe,
                                                               0x10325476, 0xc3d2e1f0};
    static constexpr std::array<std::uint32_t, 4> roundConstants{0x5a827999, 0x6ed9eba1, 0x8f1bbcdc,
                                                                 0xca62c1d6};

    using Digest = std::array<std::uint8_t, digestSize>;
    using State = Block32Hasher<SHA1>;

    /// Absorbs one 64-byte block into `h`; `w` is the caller's schedule scratch.
    static void compress(std::uint32_t *h, const std::uint8_t *block, std::uint32_t *w) noexcept;

    static Digest hash(std::span<const std::uint8_t> bytes) noexcept;
};

} // namespace zedaridev
