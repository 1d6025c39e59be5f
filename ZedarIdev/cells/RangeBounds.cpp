/*
 * Reads range text into optional column and row bounds, and hashes those bounds. Both parsers
 * upper-case the text first and leave the corner syntax to detail::readCorner. parseCorner keeps
 * the letters and digits as text, while parse takes their numeric values and adds the rules for
 * how two corners may combine.
 */
#include "ZedarIdev/cells/RangeBounds.h"

#include "ZedarIdev/cells/detail/A1Text.h"
#include "ZedarIdev/support/Hash.h"

namespace zedaridev {

std::optional<RangeBounds::Corner> RangeBounds::parseCorner(std::string_view text) {
    std::string storage;
    const auto ascii = detail::asciiAfterUpperCasing(text, storage);
    if (!ascii)
        return std::nullopt;
    std::string letters, digits;
    if (!detail::readCorner(*ascii, &letters, &digits))
        return std::nullopt;
    Corner corner;
    // An absent part stays without a value instead of becoming an empty string.
    if (!letters.empty())
        corner.letters = std::move(letters);
    if (!digits.empty())
        corner.digits = std::move(digits);
    return corner;
}

std::optional<RangeBounds> RangeBounds::parse(std::string_view text) {
    std::string storage;
    const auto ascii = detail::asciiAfterUpperCasing(text, storage);
    if (!ascii)
        return std::nullopt;

    const std::size_t colon = ascii->find(':');
    // Without a colon the count is npos, so this takes the whole text.
    const std::string_view firstText = ascii->substr(0, colon);
    if (colon != std::string_view::npos && ascii->find(':', colon + 1) != std::string_view::npos)
        return std::nullopt;
    const auto first = detail::readCorner(firstText);
    if (!first)
        return std::nullopt;

    RangeBounds bounds;
    if (colon == std::string_view::npos) {
        // readCorner accepts a corner with neither part, such as empty text or a lone "$", but
        // that names no range.
        if (first->letterCount == 0 && first->digitCount == 0)
            return std::nullopt;
        if (first->letterCount > 0)
            bounds.minColumn = bounds.maxColumn = first->column;
        if (first->digitCount > 0)
            bounds.minRow = bounds.maxRow = first->row;
    } else {
        const auto second = detail::readCorner(ascii->substr(colon + 1));
        if (!second)
            return std::nullopt;
        const bool firstLetters = first->letterCount > 0, firstDigits = first->digitCount > 0;
        // Both corners must agree on having letters and on having digits. A:C passes with letters
        // alone and A1:C fails on digits; the last test turns down ":", where the corners agree
        // only in being empty.
        if (firstLetters != (second->letterCount > 0) || firstDigits != (second->digitCount > 0)
            || (!firstLetters && !firstDigits))
            return std::nullopt;
        if (firstLetters) {
            bounds.minColumn = first->column;
            bounds.maxColumn = second->column;
        }
        if (firstDigits) {
            bounds.minRow = first->row;
            bounds.maxRow = second->row;
        }
    }
    // An open row bound holds no value and so never equals 0, which lets A:C through while A0 and
    // A1:B0 fail.
    if (bounds.minRow == 0 || bounds.maxRow == 0)
        return std::nullopt;
    return bounds;
}

} // namespace zedaridev

std::size_t
std::hash<zedaridev::RangeBounds>::operator()(const zedaridev::RangeBounds &bounds) const noexcept {
    zedaridev::Hasher hasher;
    // The fixed order matters: column 3 alone and row 3 alone feed the same number, but at
    // different places among the presence flags.
    for (const auto &bound : {bounds.minColumn, bounds.minRow, bounds.maxColumn, bounds.maxRow}) {
        hasher.add(bound.has_value());
        if (bound)
            hasher.add(*bound);
    }
    return hasher.value();
}
