#pragma once

#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace excelengine::detail {

/// Commas and Unicode white space (line breaks included) separate the numbers of SVG values.
inline bool isNumberSeparator(char32_t scalar) {
    return scalar == U',' || zedaridev::isWhiteSpace(scalar);
}

template <typename Char>
bool isDigitAt(std::basic_string_view<Char> text, std::size_t at) {
    return at < text.size() && text[at] >= Char('0') && text[at] <= Char('9');
}

/// The end of the number token that starts at `start`, or `start` when none starts there: an
/// optional sign, digits or a point followed by a digit, more digits with at most one point, and
/// an exponent. A point after digits belongs to the number even without digits after it, and a
/// second point ends it ("0.5.5" is 0.5 and .5). With `exponentNeedsDigits` the "e" joins only
/// when a digit follows it (or its sign); otherwise "e" and a sign always join, so "1e" is a token
/// that does not convert.
template <typename Char>
std::size_t numberTokenEnd(std::basic_string_view<Char> text, std::size_t start,
                           bool exponentNeedsDigits) {
    std::size_t at = start;
    if (at < text.size() && (text[at] == Char('+') || text[at] == Char('-')))
        ++at;
    if (!isDigitAt(text, at)
        && !(at < text.size() && text[at] == Char('.') && isDigitAt(text, at + 1)))
        return start;
    bool seenPoint = false;
    while (at < text.size()) {
        if (isDigitAt(text, at)) {
            ++at;
        } else if (text[at] == Char('.') && !seenPoint) {
            seenPoint = true;
            ++at;
        } else {
            break;
        }
    }
    if (at < text.size() && (text[at] == Char('e') || text[at] == Char('E'))) {
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == Char('+') || text[exponent] == Char('-')))
            ++exponent;
        if (isDigitAt(text, exponent) || !exponentNeedsDigits) {
            while (isDigitAt(text, exponent))
                ++exponent;
            at = exponent;
        }
    }
    return at;
}

/// The value of the token [start, end) read in the C locale; none when it does not convert or
/// overflows.
template <typename Char>
std::optional<double> numberTokenValue(std::basic_string_view<Char> text, std::size_t start,
                                       std::size_t end) {
    std::string token;
    token.reserve(end - start);
    for (std::size_t at = start; at < end; ++at)
        token.push_back(static_cast<char>(text[at]));
    return zedaridev::parseDouble(token);
}

} // namespace excelengine::detail
