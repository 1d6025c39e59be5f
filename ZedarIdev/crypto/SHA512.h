#pragma once

#include "ZedarIdev/crypto/Block32Core.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zedaridev {

/// The SHA-512 digest. A namespace-like type with no instances; `State` is its running
/// computation over 128-byte blocks and 64-bit words.
struct SHA512 {
    SHA512() = delete;

    static constexpr std::size_t blockSize = 128;
    static constexpr std::size_t digestSize = 64;
    using Digest = std::array<std::uint8_t, digestSize>;

    /// A running SHA-512 computation; a value, like every digest state. Whole blocks are
    /// compressed straight from the caller's bytes; only a partial block is copied.
    class State {
    public:
        State() noexcept;
        void update(std::span<const std::uint8_t> bytes) noexcept;
        Digest finalize() noexcept;

    private:
        std::array<std::uint64_t, 8> m_h;
        detail::BlockBuffer<blockSize> m_message;
        std::array<std::uint64_t, 80> m_w{};
        bool m_finalized = false;
    };

    static Digest hash(std::span<const std::uint8_t> bytes) noexcept;
};

} // namespace zedaridev
