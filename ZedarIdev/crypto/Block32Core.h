#pragma once

#include <array>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace zedaridev {

/// A compression core over 32-bit words with 64-byte blocks (SHA-1, SHA-256). `compress`
/// absorbs one block into the chaining words `h`, using `w` (`scheduleLength` words, owned and
/// reused by the caller) as the message schedule.
template <typename C>
concept Block32Core = requires(std::uint32_t *h, const std::uint8_t *block, std::uint32_t *w) {
    { C::initialState } -> std::convertible_to<std::span<const std::uint32_t>>;
    { C::scheduleLength } -> std::convertible_to<std::size_t>;
    { C::digestWords } -> std::convertible_to<std::size_t>;
    C::compress(h, block, w);
};

namespace detail {

inline std::uint32_t loadBigEndian32(const std::uint8_t *bytes) noexcept {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16)
           | (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

inline void storeBigEndian32(std::uint8_t *bytes, std::uint32_t value) noexcept {
    bytes[0] = static_cast<std::uint8_t>(value >> 24);
    bytes[1] = static_cast<std::uint8_t>(value >> 16);
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    bytes[3] = static_cast<std::uint8_t>(value);
}

inline void storeBigEndian64(std::uint8_t *bytes, std::uint64_t value) noexcept {
    storeBigEndian32(bytes, static_cast<std::uint32_t>(value >> 32));
    storeBigEndian32(bytes + 4, static_cast<std::uint32_t>(value));
}

} // namespace detail

/// The running state of a 64-byte-block digest over a `Block32Core`. Whole blocks are
/// compressed straight from the caller's bytes; only a partial block is copied into `buffer`.
template <typename Core>
class Block32Hasher {
public:
    static constexpr std::size_t blockSize = 64;
    static constexpr std::size_t digestSize = Core::digestWords * 4;
    using Digest = std::array<std::uint8_t, digestSize>;

    Block32Hasher() noexcept {
        std::copy(Core::initialState.begin(), Core::initialState.end(), m_h.begin());
    }

    void update(std::span<const std::uint8_t> bytes) noexcept {
        assert(!m_finalized && "a finalized digest state is updated again");
        if (bytes.empty())
            return; // an empty span may have no storage at all
        const std::uint8_t *input = bytes.data();
        std::size_t remaining = bytes.size();
        m_length += remaining;
        if (m_buffered > 0) {
            const std::size_t taken = std::min(remaining, blockSize - m_buffered);
            std::memcpy(m_buffer.data() + m_buffered, input, taken);
            m_buffered += taken;
            input += taken;
            remaining -= taken;
            if (m_buffered < blockSize)
                return;
            Core::compress(m_h.data(), m_buffer.data(), m_w.data());
            m_buffered = 0;
        }
        for (; remaining >= blockSize; input += blockSize, remaining -= blockSize)
            Core::compress(m_h.data(), input, m_w.data());
        if (remaining > 0)
            std::memcpy(m_buffer.data(), input, remaining);
        m_buffered = remaining;
    }

    Digest finalize() noexcept {
        assert(!m_finalized && "a digest state is finalized twice");
        m_finalized = true;
        // 0x80, zeros up to 56 mod 64, then the bit length as a big-endian 64-bit integer.
        std::array<std::uint8_t, 2 * blockSize> tail{};
        std::memcpy(tail.data(), m_buffer.data(), m_buffered);
        tail[m_buffered] = 0x80;
        const std::size_t tailLength = m_buffered + 9 <= blockSize ? blockSize : 2 * blockSize;
        detail::storeBigEndian64(tail.data() + tailLength - 8, m_length * 8);
        for (std::size_t offset = 0; offset < tailLength; offset += blockSize)
            Core::compress(m_h.data(), tail.data() + offset, m_w.data());
        Digest digest;
        for (std::size_t i = 0; i < Core::digestWords; ++i)
            detail::storeBigEndian32(digest.data() + 4 * i, m_h[i]);
        return digest;
    }

private:
    std::array<std::uint32_t, Core::initialState.size()> m_h;
    std::array<std::uint8_t, blockSize> m_buffer{};
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0;
    std::array<std::uint32_t, Core::scheduleLength> m_w{};
    bool m_finalized = false;
};

} // namespace zedaridev
