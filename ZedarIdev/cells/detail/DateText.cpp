/*
 * Turns integers into zero-padded decimal text and reads exact-length digit runs back.
 */
#include "ZedarIdev/cells/detail/DateText.h"

#include <charconv>

namespace zedaridev::detail {

void appendZeroPadded(std::string &out, std::int64_t value, int width) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion always fits
    // and its error code needs no check.
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
    if (!text.empty() && text.front() == '-') {
        out.push_back('-');
        text.remove_prefix(1);
        --width;
    }
    for (auto length = static_cast<int>(text.size()); length < width; ++length)
        out.push_back('0');
    out.append(text);
}

std::optional<std::int64_t> readDigits(std::string_view piece, std::size_t length) {
    if (piece.size() != length)
        return std::nullopt;
    // Up to 18 digits cannot overflow; an empty piece with `length` 0 reads as 0.
    std::int64_t value = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace zedaridev::detail
