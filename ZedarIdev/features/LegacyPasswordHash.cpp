#include "ZedarIdev/features/LegacyPasswordHash.h"

#include "ZedarIdev/support/Unicode.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace zedaridev {

std::string LegacyPasswordHash::hash(std::string_view password) {
    const std::u32string scalars = decodeUTF8(password);
    std::uint64_t h = 0;
    std::uint64_t position = 0;
    for (char32_t scalar : scalars) {
        ++position;
        // Each character is rotated left within 15 bits by its position; for positions of 15
        // and more, bits also move above bit 15 or out of the 64-bit word.
        const std::uint64_t f = std::uint64_t{scalar} << (position % 64);
        h ^= (f & 0x7FFF) | (f >> 15);
    }
    h ^= scalars.size();
    h ^= 0xCE4B;

    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, h, 16).ptr;
    std::string text(digits, end);
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace zedaridev
