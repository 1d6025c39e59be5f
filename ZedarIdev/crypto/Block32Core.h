#pragma once

#include <algorithm>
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

/// The message side of a Merkle-Damgard digest: hands whole blocks to a compression function
/// straight from the caller's bytes, keeps only a partial block, and pads the end. The digest
/// states of SHA-1, SHA-256 and SHA-512 differ only in their block size and length field.
template <std::size_t BlockSize>
class BlockBuffer {
public:
    static constexpr std::size_t blockSize = BlockSize;

    /// Absorbs the bytes, calling `compress(block)` for every complete block.
    template <typename Compress>
    void absorb(std::span<const std::uint8_t> bytes, Compress &&compress) noexcept {
        if (bytes.empty())
            return; // an empty span may have no storage at all
        const std::uint8_t *input = bytes.data();
        std::size_t remaining = bytes.size();
        m_length += remaining;
        if (m_buffered > 0) {
            const std::size_t taken = std::min(remaining, BlockSize - m_buffered);
            std::memcpy(m_buffer.data() + m_buffered, input, taken);
            m_buffered += taken;
            input += taken;
            remaining -= taken;
            if (m_buffered < BlockSize)
                return;
            compress(m_buffer.data());
            m_buffered = 0;
        }
        for (; remaining >= BlockSize; input += BlockSize, remaining -= BlockSize)
            compress(input);
        if (remaining > 0)
            std::memcpy(m_buffer.data(), input, remaining);
        m_buffered = remaining;
    }

    /// Pads the message (0x80, zeros, then the bit length as a big-endian integer filling the
    /// last `lengthFieldSize` bytes of the final block) and compresses the one or two blocks
    /// that remain. Lengths are counted in 64 bits, so a wider field's high bytes are zero.
    template <typename Compress>
    void finish(std::size_t lengthFieldSize, Compress &&compress) noexcept {
        std::array<std::uint8_t, 2 * BlockSize> tail{};
        std::memcpy(tail.data(), m_buffer.data(), m_buffered);
        tail[m_buffered] = 0x80;
        const std::size_t tailLength =
            m_buffered + 1 + lengthFieldSize <= BlockSize ? BlockSize : 2 * BlockSize;
        storeBigEndian64(tail.data() + tailLength - 8, m_length * 8);
        for (std::size_t offset = 0; offset < tailLength; offset += BlockSize)
            compress(tail.data() + offset);
    }

private:
    std::array<std::uint8_t, BlockSize> m_buffer{};
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0;
};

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
        m_message.absorb(bytes, [this](const std::uint8_t *block) { compress(block); });
    }

    Digest finalize() noexcept {
        assert(!m_finalized && "a digest state is finalized twice");
        m_finalized = true;
        m_message.finish(/*lengthFieldSize=*/8,
                         [this](const std::uint8_t *block) { compress(block); });
        Digest digest;
        for (std::size_t i = 0; i < Core::digestWords; ++i)
            detail::storeBigEndian32(digest.data() + 4 * i, m_h[i]);
        return digest;
    }

private:
    void compress(const std::uint8_t *block) noexcept {
        Core::compress(m_h.data(), block, m_w.data());
    }

    std::array<std::uint32_t, Core::initialState.size()> m_h;
    detail::BlockBuffer<blockSize> m_message;
    std::array<std::uint32_t, Core::scheduleLength> m_w{};
    bool m_finalized = false;
};

} // namespace zedaridev
