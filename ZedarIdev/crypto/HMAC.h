#pragma once

#include "ZedarIdev/crypto/HashFunction.h"

#include <array>
#include <cstdint>
#include <span>

namespace zedaridev {

/// Keyed message authentication (RFC 2104) over any `HashFunction`. The padded key is absorbed
/// once, into `inner` and `outer`, when the value is built; every code then costs two copies of
/// a state and two finalizations. A value serves any number of messages under its key.
template <HashFunction H>
class HMAC {
public:
    using Code = typename H::Digest;

    explicit HMAC(std::span<const std::uint8_t> key) noexcept {
        std::array<std::uint8_t, H::blockSize> keyBlock{};
        if (key.size() > H::blockSize) {
            const auto digest = H::hash(key);
            std::copy(digest.begin(), digest.end(), keyBlock.begin());
        } else {
            std::copy(key.begin(), key.end(), keyBlock.begin());
        }
        std::array<std::uint8_t, H::blockSize> padded;
        for (std::size_t i = 0; i < H::blockSize; ++i)
            padded[i] = keyBlock[i] ^ 0x36;
        m_inner.update(padded);
        for (std::size_t i = 0; i < H::blockSize; ++i)
            padded[i] = keyBlock[i] ^ 0x5C;
        m_outer.update(padded);
    }

    /// The code of `message`; leaves this value unchanged.
    Code authenticationCode(std::span<const std::uint8_t> message) const noexcept {
        typename H::State inner = m_inner;
        inner.update(message);
        const auto innerDigest = inner.finalize();
        typename H::State outer = m_outer;
        outer.update(innerDigest);
        return outer.finalize();
    }

    static Code authenticationCode(std::span<const std::uint8_t> message,
                                   std::span<const std::uint8_t> key) noexcept {
        return HMAC(key).authenticationCode(message);
    }

private:
    typename H::State m_inner;
    typename H::State m_outer;
};

} // namespace zedaridev
