/*
 * Computes SHA-512 digests, in one call or piece by piece, over 128-byte blocks. A state's
 * `update` hands bytes to its block buffer, which calls back with blocks for `compress` to mix
 * into the eight chaining words. `finalize` pads the message through the same path and writes
 * those words out as the digest. The chaining words and the schedule scratch live in the state, so
 * `finalize` comes last and only once.
 */
#include "ZedarIdev/crypto/SHA512.h"

#include "ZedarIdev/crypto/Block32Core.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace zedaridev {
namespace {

constexpr std::array<std::uint64_t, 8> initialState{
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

constexpr std::array<std::uint64_t, 80> roundConstants{
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL,
};

// The first byte becomes the most significant: 01 02 03 04 05 06 07 08 loads as
// 0x0102030405060708. The high half is widened before the shift, because shifting a 32-bit value
// by 32 is undefined.
std::uint64_t loadBigEndian64(const std::uint8_t *bytes) noexcept {
    return (std::uint64_t{detail::loadBigEndian32(bytes)} << 32)
           | detail::loadBigEndian32(bytes + 4);
}

void compress(std::uint64_t *h, const std::uint8_t *block, std::uint64_t *w) noexcept {
    for (std::size_t t = 0; t < 16; ++t)
        w[t] = loadBigEndian64(block + 8 * t);
    // Each word reaches back as far as 16 places, so the block's own words must be loaded first:
    // w[16] = w[0] + s0 of w[1] + w[9] + s1 of w[14], modulo 2^64.
    for (std::size_t t = 16; t < 80; ++t) {
        const std::uint64_t s0 =
            std::rotr(w[t - 15], 1) ^ std::rotr(w[t - 15], 8) ^ (w[t - 15] >> 7);
        const std::uint64_t s1 =
            std::rotr(w[t - 2], 19) ^ std::rotr(w[t - 2], 61) ^ (w[t - 2] >> 6);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }

    std::uint64_t a = h[0], b = h[1], c = h[2], d = h[3];
    std::uint64_t e = h[4], f = h[5], g = h[6], hh = h[7];
    for (std::size_t t = 0; t < 80; ++t) {
        const std::uint64_t sum1 = std::rotr(e, 14) ^ std::rotr(e, 18) ^ std::rotr(e, 41);
        const std::uint64_t ch = (e & f) ^ (~e & g);
        const std::uint64_t temp1 = hh + sum1 + ch + roundConstants[t] + w[t];
        const std::uint64_t sum0 = std::rotr(a, 28) ^ std::rotr(a, 34) ^ std::rotr(a, 39);
        const std::uint64_t maj = (a & b) ^ (a & c) ^ (b & c);
        const std::uint64_t temp2 = sum0 + maj;
        // Runs from the last word to the first so that each source is read before it is
        // overwritten; `e` needs the old `d`.
        hh = g;
        g = f;
        f = e;
        e = d + temp1;
        d = c;
        c = b;
        b = a;
        a = temp1 + temp2;
    }
    // Adding the earlier chaining value keeps the rounds from simply being run backwards for a
    // known block.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
}

} // namespace

SHA512::State::State() noexcept
    : m_h(initialState) {}

void SHA512::State::update(std::span<const std::uint8_t> bytes) noexcept {
    assert(!m_finalized && "a finalized digest state is updated again");
    // The callback is built afresh per call and captures this object, so a copied state compresses
    // into its own words.
    m_message.absorb(
        bytes, [this](const std::uint8_t *block) { compress(m_h.data(), block, m_w.data()); });
}

SHA512::Digest SHA512::State::finalize() noexcept {
    assert(!m_finalized && "a digest state is finalized twice");
    m_finalized = true;
    // The length field is 128 bits wide; its high half is always zero here.
    m_message.finish(/*lengthFieldSize=*/16, [this](const std::uint8_t *block) {
        // Can run twice: a tail of 111 bytes fits one block with its padding (111 + 1 + 16 = 128),
        // while one of 112 needs a second.
        compress(m_h.data(), block, m_w.data());
    });
    // Needs no initial value, since the loop writes all 64 bytes, eight words of eight.
    Digest digest;
    for (std::size_t i = 0; i < 8; ++i)
        detail::storeBigEndian64(digest.data() + 8 * i, m_h[i]);
    return digest;
}

SHA512::Digest SHA512::hash(std::span<const std::uint8_t> bytes) noexcept {
    State state;
    state.update(bytes);
    return state.finalize();
}

} // namespace zedaridev
