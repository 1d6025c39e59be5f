/*
 * Converts text to bytes and bytes to lowercase hex, so tests can compare digests with published
 * strings.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev::testsupport {

inline std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

inline std::string hexOf(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : bytes) {
        // High four bits first: 0xab becomes "ab".
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace zedaridev::testsupport
