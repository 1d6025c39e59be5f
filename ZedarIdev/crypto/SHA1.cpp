/*
 * Provides the SHA-1 block step and a one-shot digest that runs its bytes through a fresh `State`.
 */
#include "ZedarIdev/crypto/SHA1.h"

#include <bit>

namespace zedaridev {

// `h` carries the chaining value from block to block, so blocks must come in message order. `w`
// needs room for 80 words, but its old contents don't matter: each entry is written before it is
// read.
void SHA1::compress(std::uint32_t *h, const std::uint8_t *block, std::uint32_t *w) noexcept {
    for (std::size_t t = 0; t < 16; ++t)
        w[t] = detail::loadBigEndian32(block + 4 * t);
    for (std::size_t t = 16; t < scheduleLength; ++t)
        w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (std::size_t t = 0; t < 80; ++t) {
        std::uint32_t f;
        std::uint32_t k;
        if (t < 20) {
            f = (b & c) ^ (~b & d); // Ch
            k = roundConstants[0];
        } else if (t < 40) {
            f = b ^ c ^ d; // Parity
            k = roundConstants[1];
        } else if (t < 60) {
            f = (b & c) ^ (b & d) ^ (c & d); // Maj
            k = roundConstants[2];
        } else {
            f = b ^ c ^ d;
            k = roundConstants[3];
        }
        const std::uint32_t temp = std::rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = temp;
    }
    // The sums wrap modulo 2^32, as do those in the rounds.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

SHA1::Digest SHA1::hash(std::span<const std::uint8_t> bytes) noexcept {
    State state;
    state.update(bytes);
    return state.finalize();
}

} // namespace zedaridev
