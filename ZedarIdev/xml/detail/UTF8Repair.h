#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zedaridev::detail {

/// Appends `bytes` to `out` as UTF-8 text, each invalid or truncated sequence (its maximal
/// valid prefix) replaced by U+FFFD. Returns true when a replacement was made.
bool appendRepairedUTF8(std::string &out, const std::uint8_t *bytes, std::size_t size);

/// The bytes as text: a view of them when they are well-formed UTF-8, otherwise `scratch`
/// filled with their repaired form. The view lives as long as the bytes or `scratch`.
std::string_view repairedUTF8View(const std::uint8_t *bytes, std::size_t size,
                                  std::string &scratch);

/// Appends the UTF-8 form of a scalar value (the caller has checked it is one).
inline void appendUTF8(std::string &out, std::uint32_t scalar) {
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

} // namespace zedaridev::detail
