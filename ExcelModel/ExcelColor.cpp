/*
 * Builds colours from hexadecimal text, blends them and hashes them. Parsing trims the text, turns
 * it into one integer and then cuts that into bytes, so malformed text yields a colour rather than
 * an error. The named colours go through the same parser once, on first use.
 */
#include "ExcelModel/ExcelColor.h"

#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace excelmodel {

namespace {

bool isASCII(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The whole text as an unsigned 64-bit hexadecimal number with an optional "+", or 0.
std::uint64_t hexNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return 0;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = zedaridev::hexDigitValue(c);
        // Checked before the shift: a value above 0x0FFFFFFFFFFFFFFF would lose its top four bits.
        // Leading zeros cost nothing, so sixteen significant digits still fit.
        if (digit < 0 || value > (std::numeric_limits<std::uint64_t>::max() >> 4))
            return 0;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

double channel(std::uint64_t value, int shift) {
    return static_cast<double>((value >> shift) & 0xFF) / 255.0;
}

} // namespace

ExcelColor ExcelColor::fromHex(std::string_view text) {
    while (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '#')
        text.remove_suffix(1);
    const std::uint64_t value = hexNumber(text);
    // The length is counted in characters; only text outside ASCII needs the long count.
    const std::size_t length = isASCII(text) ? text.size() : zedaridev::graphemeCount(text);
    // For "80FF0000" red is 255/255 = 1 and alpha is 128/255, about 0.5. The length still counts a
    // leading "+", and eight unreadable characters give value 0, hence black with alpha 0.
    return {channel(value, 16), channel(value, 8), channel(value, 0),
            length == 8 ? channel(value, 24) : 1.0};
}

const ExcelColor &ExcelColor::black() {
    static const ExcelColor color = fromHex("000000");
    return color;
}

const ExcelColor &ExcelColor::white() {
    static const ExcelColor color = fromHex("FFFFFF");
    return color;
}

const ExcelColor &ExcelColor::chartGridLine() {
    static const ExcelColor color = fromHex("D9DDE2");
    return color;
}

ExcelColor ExcelColor::mixed(const ExcelColor &other, double fraction) const noexcept {
    // NaN needs its own test because std::clamp would pass it through into every component.
    const double t = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const auto mix = [t](double from, double to) { return from + (to - from) * t; };
    return {mix(red, other.red), mix(green, other.green), mix(blue, other.blue),
            mix(alpha, other.alpha)};
}

} // namespace excelmodel

// Covers the same four components that equality compares; a hash may not depend on anything
// equality ignores.
std::size_t
std::hash<excelmodel::ExcelColor>::operator()(const excelmodel::ExcelColor &color) const noexcept {
    return zedaridev::Hasher()
        .add(color.red)
        .add(color.green)
        .add(color.blue)
        .add(color.alpha)
        .value();
}
