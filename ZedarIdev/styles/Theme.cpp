/*
 * Keeps a theme's palette in normalised text and shifts the lightness of colours by a tint. The
 * constructor and setColors both end in normalizeColors, so tintedColor can hand a stored entry
 * straight on once its index is checked. colorApplyingTint then takes the text through packed ARGB
 * to hue, saturation and lightness, changes the lightness alone, and goes back to eight upper-case
 * hex digits.
 */
#include "ZedarIdev/styles/Theme.h"

#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/styles/detail/StyleSupport.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zedaridev {

namespace {

// Exactly eight digits of four bits each fill the 32-bit value, so the shifts below never push a
// digit out.
std::optional<std::uint32_t> parseArgb(std::string_view text) {
    if (text.size() != 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return std::nullopt; // normalised text is upper case; anything else is not hex
        value = value << 4 | digit;
    }
    return value;
}

std::string argbText(std::uint32_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i) {
        // Filled from the right, since the lowest four bits are the last digit.
        text[static_cast<std::size_t>(i)] = digits[value & 0xF];
        value >>= 4;
    }
    return text;
}

// One channel of the lightness-changed colour, back from hue space.
double hueToChannel(double p, double q, double x) {
    // Callers pass a hue from 0 to 1 moved by at most a third, so one step either way brings it
    // back into range.
    if (x < 0)
        x += 1;
    if (x > 1)
        x -= 1;
    if (x < 1.0 / 6.0)
        return p + (q - p) * 6 * x;
    if (x < 0.5)
        return q;
    if (x < 2.0 / 3.0)
        return p + (q - p) * (2.0 / 3.0 - x) * 6;
    return p;
}

// Written as "not above 0" so that a NaN channel also becomes 0 instead of reaching the cast.
std::uint32_t channelByte(double v) {
    if (!(v > 0))
        return 0;
    // The cap at 1 keeps a tint above 1 from spilling into the neighbouring channel when the bytes
    // are packed.
    return static_cast<std::uint32_t>(std::round(std::min(v, 1.0) * 255));
}

} // namespace

std::string colorApplyingTint(std::string_view color, double tint) {
    std::string normal = normalizeHexColor(color);
    // A tint that is not finite carries no lightness change we could apply meaningfully.
    if (tint == 0 || !std::isfinite(tint))
        return normal;
    const std::optional<std::uint32_t> argb = parseArgb(normal);
    if (!argb)
        return normal;

    const std::uint32_t alpha = *argb >> 24;
    const double r = static_cast<double>(*argb >> 16 & 0xFF) / 255.0;
    const double g = static_cast<double>(*argb >> 8 & 0xFF) / 255.0;
    const double b = static_cast<double>(*argb & 0xFF) / 255.0;

    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double lightness = (max + min) * 0.5;
    double saturation = 0;
    double hue = 0;
    // Greys skip this block: their zero spread would divide by zero, and saturation 0 later marks
    // them as having no hue.
    if (max != min) {
        const double d = max - min;
        saturation = lightness > 0.5 ? d / (2 - max - min) : d / (max + min);
        // Hue is counted in sixths of the circle from the strongest channel. For FF4472C4 blue
        // leads, giving (68 - 114) / 128 + 4 = 3.64, or about 0.607 after the division by 6.
        if (max == r)
            hue = (g - b) / d + (g < b ? 6 : 0);
        else if (max == g)
            hue = (b - r) / d + 2;
        else
            hue = (r - g) / d + 4;
        hue /= 6;
    }

    // A negative tint scales lightness down and a positive one moves it towards 1. Black with tint
    // 0.5 gets 0 * 0.5 + 0.5 = 0.5, which ends as FF808080.
    const double tinted = tint < 0 ? lightness * (1 + tint) : lightness * (1 - tint) + tint;

    double red = tinted;
    double green = tinted;
    double blue = tinted;
    if (saturation != 0) {
        // q is the highest channel and p the lowest; their midpoint is the tinted lightness.
        const double q =
            tinted < 0.5 ? tinted * (1 + saturation) : tinted + saturation - tinted * saturation;
        const double p = 2 * tinted - q;
        red = hueToChannel(p, q, hue + 1.0 / 3.0);
        green = hueToChannel(p, q, hue);
        blue = hueToChannel(p, q, hue - 1.0 / 3.0);
    }
    return argbText(alpha << 24 | channelByte(red) << 16 | channelByte(green) << 8
                    | channelByte(blue));
}

Theme::Theme(std::vector<std::string> colors, std::optional<std::string> majorFont,
             std::optional<std::string> minorFont)
    : m_colors(std::move(colors))
    , m_majorFont(std::move(majorFont))
    , m_minorFont(std::move(minorFont)) {
    normalizeColors();
}

const Theme &Theme::defaultTheme() {
    // The entries have six digits here; the constructor normalises them to eight, with alpha.
    static const Theme theme({"FFFFFF", "000000", "E7E6E6", "44546A", "4472C4", "ED7D31", "A5A5A5",
                              "FFC000", "5B9BD5", "70AD47", "0563C1", "954F72"},
                             "Calibri Light", "Calibri");
    return theme;
}

void Theme::setColors(std::vector<std::string> colors) {
    m_colors = std::move(colors);
    normalizeColors();
}

void Theme::normalizeColors() {
    for (std::string &color : m_colors)
        color = normalizeHexColor(color);
}

std::optional<std::string> Theme::tintedColor(std::int64_t index, double tint) const {
    if (index < 0 || static_cast<std::uint64_t>(index) >= m_colors.size())
        return std::nullopt;
    return colorApplyingTint(m_colors[static_cast<std::size_t>(index)], tint);
}

void Theme::hashInto(Hasher &hasher) const {
    // The count goes first, so the hash input shows where the palette ends and the fonts begin.
    hasher.add(m_colors.size());
    for (const std::string &color : m_colors)
        hasher.add(std::string_view(color));
    detail::hashField(hasher, m_majorFont);
    detail::hashField(hasher, m_minorFont);
}

} // namespace zedaridev
