#include "ZedarIdev/crypto/SHA256.h"

#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#define CORVANE_SHA256_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace zedaridev {

namespace {

#if CORVANE_SHA256_X86
/// Whether the processor has the SHA extensions (CPUID leaf 7, EBX bit 29) and SSE4.1 (leaf 1,
/// ECX bit 19), which the rounds below use.
bool processorHasSHA() noexcept {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & (1u << 19)))
        return false;
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & (1u << 29)) != 0;
}

#define CORVANE_SHA_TARGET __attribute__((target("sha,sse4.1")))

/// Four rounds: the words W[t..t+3] of `message` with their constants, through two
/// SHA256RNDS2. The chaining words are held as ABEF and CDGH, the order the instruction wants.
CORVANE_SHA_TARGET inline __attribute__((always_inline)) void
fourRounds(__m128i &abef, __m128i &cdgh, __m128i message, int group) {
    __m128i rounds = _mm_add_epi32(
        message,
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(&SHA256::roundConstants[4 * group])));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, rounds);
    rounds = _mm_shuffle_epi32(rounds, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, rounds);
}

/// W[t..t+3] from the sixteen words before them, four at a time: σ0 of `oldest` and `next`
/// (SHA256MSG1), the words seven back, then σ1 of `newest` (SHA256MSG2).
CORVANE_SHA_TARGET inline __attribute__((always_inline)) __m128i
nextWords(__m128i oldest, __m128i next, __m128i before, __m128i newest) {
    __m128i sum = _mm_sha256msg1_epu32(oldest, next);
    sum = _mm_add_epi32(sum, _mm_alignr_epi8(newest, before, 4));
    return _mm_sha256msg2_epu32(sum, newest);
}

/// One block through the SHA-256 instructions.
CORVANE_SHA_TARGET void compressWithInstructions(std::uint32_t *h, const std::uint8_t *block) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;

    const auto load = [&](int group) CORVANE_SHA_TARGET {
        return _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * group)), byteSwap);
    };
    __m128i w0 = load(0);
    fourRounds(abef, cdgh, w0, 0);
    __m128i w1 = load(1);
    fourRounds(abef, cdgh, w1, 1);
    __m128i w2 = load(2);
    fourRounds(abef, cdgh, w2, 2);
    __m128i w3 = load(3);
    fourRounds(abef, cdgh, w3, 3);
    // The four registers take turns holding the oldest group, which each step replaces.
    for (int group = 4; group < 16; group += 4) {
        w0 = nextWords(w0, w1, w2, w3);
        fourRounds(abef, cdgh, w0, group);
        w1 = nextWords(w1, w2, w3, w0);
        fourRounds(abef, cdgh, w1, group + 1);
        w2 = nextWords(w2, w3, w0, w1);
        fourRounds(abef, cdgh, w2, group + 2);
        w3 = nextWords(w3, w0, w1, w2);
        fourRounds(abef, cdgh, w3, group + 3);
    }

    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(h), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Looked for once, at start-up; a digest taken before (by another file's static initializer)
// runs the portable rounds, which give the same words.
const bool hasInstructions = processorHasSHA();
#else
constexpr bool hasInstructions = false;
#endif

} // namespace

bool SHA256::usesProcessorInstructions() noexcept {
    return hasInstructions;
}

void SHA256::compress(std::uint32_t *h, const std::uint8_t *block, std::uint32_t *w) noexcept {
#if CORVANE_SHA256_X86
    if (hasInstructions) {
        compressWithInstructions(h, block);
        return;
    }
#endif
    compressPortable(h, block, w);
}

void SHA256::compressPortable(std::uint32_t *h, const std::uint8_t *block,
                              std::uint32_t *w) noexcept {
    for (std::size_t t = 0; t < 16; ++t)
        w[t] = detail::loadBigEndian32(block + 4 * t);
    for (std::size_t t = 16; t < scheduleLength; ++t) {
        const std::uint32_t s0 =
            std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 =
            std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }

    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    std::uint32_t e = h[4], f = h[5], g = h[6], hh = h[7];
    for (std::size_t t = 0; t < 64; ++t) {
        const std::uint32_t sum1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t ch = (e & f) ^ (~e & g);
        const std::uint32_t temp1 = hh + sum1 + ch + roundConstants[t] + w[t];
        const std::uint32_t sum0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t temp2 = sum0 + maj;
        hh = g;
        g = f;
        f = e;
        e = d + temp1;
        d = c;
        c = b;
        b = a;
        a = temp1 + temp2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
}

SHA256::Digest SHA256::hash(std::span<const std::uint8_t> bytes) noexcept {
    State state;
    state.update(bytes);
    return state.finalize();
}

} // namespace zedaridev
