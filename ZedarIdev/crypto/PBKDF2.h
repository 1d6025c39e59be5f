#pragma once

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/crypto/HMAC.h"

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace zedaridev {

/// Password-based key derivation (RFC 8018, section 5.2) with HMAC over `H` as its
/// pseudo-random function.
template <HashFunction H>
struct PBKDF2 {
    PBKDF2() = delete;

    /// The first `keyLength` bytes of T1 || T2 || ..., where Ti XORs the `iterations` chained
    /// codes of block i. An iteration count of 1 or less gives the first code of each block; a
    /// key length of 0 or less gives an empty key. Throws `unsupportedFeature` when the key
    /// would need more blocks than the 32-bit block index can number.
    static std::vector<std::uint8_t> derive(std::span<const std::uint8_t> password,
                                            std::span<const std::uint8_t> salt,
                                            std::int64_t iterations, std::int64_t keyLength) {
        if (keyLength <= 0)
            return {};
        const std::uint64_t blocks =
            (static_cast<std::uint64_t>(keyLength) + H::digestSize - 1) / H::digestSize;
        if (blocks > std::numeric_limits<std::uint32_t>::max())
            throw SheetError::unsupportedFeature("a derived key longer than 4294967295 digests");

        const HMAC<H> hmac(password);
        std::vector<std::uint8_t> output;
        output.reserve(static_cast<std::size_t>(blocks) * H::digestSize);
        std::vector<std::uint8_t> firstMessage(salt.begin(), salt.end());
        firstMessage.resize(salt.size() + 4);
        for (std::uint32_t index = 1; output.size() < static_cast<std::uint64_t>(keyLength);
             ++index) {
            std::uint8_t *counter = firstMessage.data() + salt.size();
            counter[0] = static_cast<std::uint8_t>(index >> 24);
            counter[1] = static_cast<std::uint8_t>(index >> 16);
            counter[2] = static_cast<std::uint8_t>(index >> 8);
            counter[3] = static_cast<std::uint8_t>(index);
            auto u = hmac.authenticationCode(firstMessage);
            auto t = u;
            for (std::int64_t i = 1; i < iterations; ++i) {
                u = hmac.authenticationCode(u);
                for (std::size_t j = 0; j < t.size(); ++j)
                    t[j] ^= u[j];
            }
            output.insert(output.end(), t.begin(), t.end());
        }
        output.resize(static_cast<std::size_t>(keyLength));
        return output;
    }
};

} // namespace zedaridev
