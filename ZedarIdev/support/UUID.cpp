/*
 * Builds UUIDs from 16 random bytes and formats their bytes as hexadecimal text.
 */
#include "ZedarIdev/support/UUID.h"

#include "ZedarIdev/crypto/RandomBytes.h"

#include <algorithm>
#include <vector>

namespace zedaridev {

UUID UUID::random() {
    const std::vector<std::uint8_t> random = RandomBytes::generate(16);
    std::array<std::uint8_t, 16> bytes{};
    std::copy(random.begin(), random.end(), bytes.begin());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    // Only the top two bits are forced, to 10: 0xFF becomes 0xBF, so the fourth text group starts
    // with 8, 9, A or B.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return UUID(bytes);
}

std::string UUID::text() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Two digits for each of 16 bytes plus four hyphens.
    text.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[m_bytes[i] >> 4];
        text += digits[m_bytes[i] & 15];
    }
    return text;
}

} // namespace zedaridev
