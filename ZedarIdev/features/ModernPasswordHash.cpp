/*
 * Turns a password, a salt and a spin count into a SHA-512 digest, and makes the salts. The
 * password becomes UTF-16 bytes, is hashed once after the salt, and the digest is then fed back
 * through a fixed buffer for each round. The result depends on exact byte order throughout, so a
 * change to any layout here makes stored hashes fail to match.
 */
#include "ZedarIdev/features/ModernPasswordHash.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/crypto/RandomBytes.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <string>
#include <vector>

namespace zedaridev {

SHA512::Digest ModernPasswordHash::hash(std::string_view password,
                                        std::span<const std::uint8_t> salt,
                                        std::int64_t spinCount) {
    // The round counter is 32 bits wide; without this bound the cast to `rounds` would cut larger
    // counts, 4294967296 becoming 0 rounds.
    constexpr std::int64_t largestCount = 0xFFFF'FFFF;
    if (spinCount < 1 || spinCount > largestCount)
        throw refusedSpinCount(spinCount, largestCount);
    const std::u16string utf16 = utf16FromUTF8(password);
    std::vector<std::uint8_t> passwordBytes;
    passwordBytes.reserve(utf16.size() * 2);
    // Low byte first whatever the host's byte order: U+0041 gives 41 00. A character above U+FFFF
    // is two units and so gives four bytes.
    for (char16_t unit : utf16) {
        passwordBytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        passwordBytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }

    SHA512::State first;
    first.update(salt);
    first.update(passwordBytes);

    // Each round hashes the 64-byte digest and a 4-byte counter: one SHA-512 block, built in
    // place so the loop allocates nothing.
    std::array<std::uint8_t, SHA512::digestSize + 4> round;
    const SHA512::Digest initial = first.finalize();
    std::copy(initial.begin(), initial.end(), round.begin());
    const auto rounds = static_cast<std::uint32_t>(spinCount);
    for (std::uint32_t i = 0; i < rounds; ++i) {
        // The counter starts at 0 and fills bytes 64 to 67 behind the digest; when i is 256 they
        // are 00 01 00 00.
        round[64] = static_cast<std::uint8_t>(i);
        round[65] = static_cast<std::uint8_t>(i >> 8);
        round[66] = static_cast<std::uint8_t>(i >> 16);
        round[67] = static_cast<std::uint8_t>(i >> 24);
        SHA512::State state;
        state.update(round);
        const SHA512::Digest digest = state.finalize();
        std::copy(digest.begin(), digest.end(), round.begin());
    }
    SHA512::Digest result;
    std::copy(round.begin(), round.begin() + SHA512::digestSize, result.begin());
    return result;
}

ModernPasswordHash::Salt ModernPasswordHash::makeSalt() {
    // The count must match Salt's length, because the copy below runs to the end of `bytes`
    // without checking the room in `salt`.
    const std::vector<std::uint8_t> bytes = RandomBytes::generate(16);
    Salt salt{};
    std::copy(bytes.begin(), bytes.end(), salt.begin());
    return salt;
}

SheetError ModernPasswordHash::refusedSpinCount(std::int64_t spinCount, std::int64_t maximum) {
    return SheetError::unsupportedFeature("a password spin count of " + integerText(spinCount)
                                          + " (it must lie between 1 and " + integerText(maximum)
                                          + ")");
}

} // namespace zedaridev
