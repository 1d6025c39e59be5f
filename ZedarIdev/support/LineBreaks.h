#pragma once

#include <cstddef>
#include <string_view>

namespace zedaridev {

/// Whether UTF-8 `text` holds a character that breaks a line: line feed, vertical tab, form feed,
/// carriage return, U+0085, U+2028 or U+2029. Such a text starts a new line where it breaks,
/// whether or not its cell wraps.
inline bool holdsLineBreak(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x0A && byte <= 0x0D)
            return true;
        // U+0085 is C2 85; U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            return true;
        if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
            && (static_cast<unsigned char>(text[i + 2]) == 0xA8
                || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            return true;
    }
    return false;
}

} // namespace zedaridev
