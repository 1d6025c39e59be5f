/*
 * Supplies the swatches, labels and conversions behind choosing a text, fill or border colour.
 * paletteSwatches builds the palette from the theme, with tintRow picking tints by the lightness
 * of the theme's base colours. displayColor goes the other way, resolving a stored colour through
 * hexOf and lastSixDigits to the bytes to show. isCurrent and swatchTitle compare and name colours
 * by their stored form, while hexColor makes a new colour from components. The functions keep no
 * changing state; the tables are constants returned by reference.
 */
#include "Tavelle/panels/ExcelColorPalette.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace tavelle::ExcelColorPalette {

namespace {

/// The last six characters of `hex` (all of it when shorter) as an unsigned number; none when
/// empty or not hexadecimal.
std::optional<std::uint32_t> lastSixDigits(std::string_view hex) {
    // Dropping the front removes an alpha pair: "80FF8000" is read as "FF8000".
    const std::string_view digits = hex.size() > 6 ? hex.substr(hex.size() - 6) : hex;
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // std::from_chars stops without an error at the first character it cannot use, so "12G456"
    // would pass as 12 hexadecimal if the end were not checked.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// Brings the three stored forms of a colour down to hexadecimal text. An indexed colour outside
// the default palette, or a form not handled here, gives none, which displayColor turns into its
// fallback.
std::optional<std::string> hexOf(const zedaridev::Color &color, const zedaridev::Theme &theme) {
    if (const auto *rgb = color.asRgb())
        return rgb->text;
    if (const auto *entry = color.asTheme())
        return theme.tintedColor(entry->index, entry->tint);
    if (const auto *indexed = color.asIndexed()) {
        const auto &palette = zedaridev::Color::defaultIndexedColors();
        if (indexed->index >= 0 && static_cast<std::uint64_t>(indexed->index) < palette.size())
            return palette[static_cast<std::size_t>(indexed->index)];
    }
    return std::nullopt;
}

// The negated test sends NaN to 0 along with negative values, and the test against 1 keeps the
// cast within a byte. In between, 0.5 gives 127.5 and so 128.
std::uint8_t component(double value) {
    if (!(value > 0.0))
        return 0;
    if (value >= 1.0)
        return 255;
    // std::round rounds halves away from zero.
    return static_cast<std::uint8_t>(std::round(value * 255.0));
}

} // namespace

std::string_view kindTitle(Kind kind) noexcept {
    switch (kind) {
    case Kind::text:
        return "Text Color";
    case Kind::fill:
        return "Fill Color";
    case Kind::border:
        return "Border Color";
    }
    // Reached when the value matches none of the cases above, which an enum variable can hold
    // after a cast.
    return {};
}

std::string_view identifier(Kind kind) noexcept {
    switch (kind) {
    case Kind::text:
        return "quick-text-color";
    case Kind::fill:
        return "quick-fill-color";
    case Kind::border:
        return "quick-border-color";
    }
    return {};
}

std::string_view automaticTitle(Kind kind) noexcept {
    return kind == Kind::fill ? "No Fill" : "Automatic";
}

// The order here is the order of the last ten swatches. The texts carry no alpha, which is why
// swatchTitle puts "FF" in front before comparing.
const std::array<StandardColor, 10> &standardColors() noexcept {
    static constexpr std::array<StandardColor, 10> colors = {{
        {"C00000", "Dark Red"},
        {"FF0000", "Red"},
        {"FFC000", "Orange"},
        {"FFFF00", "Yellow"},
        {"92D050", "Light Green"},
        {"00B050", "Green"},
        {"00B0F0", "Light Blue"},
        {"0070C0", "Blue"},
        {"002060", "Dark Blue"},
        {"7030A0", "Purple"},
    }};
    return colors;
}

// The position is the theme colour index that swatchTitle looks up, so reordering the names would
// mislabel swatches.
const std::array<std::string_view, 10> &themeColorNames() noexcept {
    static constexpr std::array<std::string_view, 10> names = {
        "Background 1", "Text 1",   "Background 2", "Text 2",   "Accent 1",
        "Accent 2",     "Accent 3", "Accent 4",     "Accent 5", "Accent 6",
    };
    return names;
}

// The outer index is the lightness band chosen in tintRow (near white, light, near black, dark,
// everything between), the inner one the palette row less 1. Negative tints are titled as darker
// and positive ones as lighter.
const std::array<std::array<double, 5>, 5> &tintSteps() noexcept {
    static constexpr std::array<std::array<double, 5>, 5> steps = {{
        {-0.05, -0.15, -0.25, -0.35, -0.5},
        {-0.1, -0.25, -0.5, -0.75, -0.9},
        {0.5, 0.35, 0.25, 0.15, 0.05},
        {0.9, 0.75, 0.5, 0.25, 0.1},
        {0.8, 0.6, 0.4, -0.25, -0.5},
    }};
    return steps;
}

// A missing fill is fully transparent, while missing text and border colours show as opaque black.
// displayColor uses the same values for a colour it cannot resolve.
Rgba fallbackColor(Kind kind) noexcept {
    return kind == Kind::fill ? Rgba{0, 0, 0, 0} : Rgba{0, 0, 0, 255};
}

Rgba displayColor(Kind kind, const std::optional<zedaridev::Color> &color,
                  const zedaridev::Theme &theme) {
    if (!color)
        return fallbackColor(kind);
    const std::optional<std::string> hex = hexOf(*color, theme);
    const std::optional<std::uint32_t> value = hex ? lastSixDigits(*hex) : std::nullopt;
    if (!value)
        return fallbackColor(kind);
    // The alpha is fixed at 255, so a stored alpha pair has no effect on the colour shown.
    return Rgba{static_cast<std::uint8_t>((*value >> 16) & 255),
                static_cast<std::uint8_t>((*value >> 8) & 255),
                static_cast<std::uint8_t>(*value & 255), 255};
}

// The mean of the largest and smallest component: "4472C4" has 196 and 68, so (196 + 68) / 2 /
// 255, about 0.52. Unreadable text counts as black.
double lightness(std::string_view hex) {
    const std::optional<std::uint32_t> value = lastSixDigits(hex);
    if (!value)
        return 0.0;
    const double red = static_cast<double>((*value >> 16) & 255) / 255.0;
    const double green = static_cast<double>((*value >> 8) & 255) / 255.0;
    const double blue = static_cast<double>(*value & 255) / 255.0;
    return (std::max({red, green, blue}) + std::min({red, green, blue})) / 2.0;
}

// Rows run from 1 to 5; another row gives ten zero tints, which stand for the untinted colours.
std::array<double, 10> tintRow(const zedaridev::Theme &theme, int row) {
    std::array<double, 10> tints{};
    if (row < 1 || row > 5)
        return tints;
    for (std::size_t index = 0; index < tints.size(); ++index) {
        const double level = lightness(
            theme.tintedColor(static_cast<std::int64_t>(index), 0.0).value_or("FF000000"));
        // The stricter limit is tested first on both sides, since near white also exceeds 0.8 and
        // near black is also below 0.2. In row 1 a white base gets -0.05, a black one 0.5 and one
        // of lightness 0.52 gets 0.8.
        std::size_t band = 4;
        if (level > 0.99)
            band = 0;
        else if (level > 0.8)
            band = 1;
        else if (level < 0.01)
            band = 2;
        else if (level < 0.2)
            band = 3;
        tints[index] = tintSteps()[band][static_cast<std::size_t>(row - 1)];
    }
    return tints;
}

// The order is ten untinted theme colours, five tinted rows of ten, then the ten standard colours,
// 70 in total. Theme entries are stored as index and tint, not as resolved text.
std::vector<zedaridev::Color> paletteSwatches(const zedaridev::Theme &theme) {
    std::vector<zedaridev::Color> swatches;
    swatches.reserve(70);
    for (std::int64_t index = 0; index < 10; ++index)
        swatches.push_back(zedaridev::Color::theme(index, 0.0));
    for (int row = 1; row <= 5; ++row) {
        const std::array<double, 10> tints = tintRow(theme, row);
        for (std::size_t index = 0; index < tints.size(); ++index)
            swatches.push_back(
                zedaridev::Color::theme(static_cast<std::int64_t>(index), tints[index]));
    }
    for (const StandardColor &standard : standardColors())
        swatches.push_back(zedaridev::Color::fromHex(standard.hex));
    return swatches;
}

// Colours are compared within one stored form: an RGB colour that looks the same as a theme swatch
// does not match it. RGB texts must agree in length too, so an alpha pair counts.
bool isCurrent(const zedaridev::Color &swatch, const std::optional<zedaridev::Color> &current) {
    if (!current)
        return false;
    const auto *swatchRgb = swatch.asRgb();
    const auto *currentRgb = current->asRgb();
    if (swatchRgb && currentRgb)
        return std::equal(swatchRgb->text.begin(), swatchRgb->text.end(), currentRgb->text.begin(),
                          currentRgb->text.end(), [](char a, char b) {
                              return std::toupper(static_cast<unsigned char>(a))
                                     == std::toupper(static_cast<unsigned char>(b));
                          });
    const auto *swatchTheme = swatch.asTheme();
    const auto *currentTheme = current->asTheme();
    // The tolerance absorbs small differences in a stored tint, such as 0.3999 for 0.4. Tints
    // offered for one theme colour, 0 included, lie at least 0.05 apart, so two of them cannot
    // match together.
    if (swatchTheme && currentTheme)
        return swatchTheme->index == currentTheme->index
               && std::fabs(swatchTheme->tint - currentTheme->tint) < 0.01;
    return false;
}

// Index 4 with tint 0.8 reads "Accent 1, Lighter 80%", and with -0.25 "Accent 1, Darker 25%". An
// index without a name gives an empty title, as does a colour that is neither theme nor RGB.
std::string swatchTitle(const zedaridev::Color &color) {
    if (const auto *entry = color.asTheme()) {
        if (entry->index < 0 || entry->index >= static_cast<std::int64_t>(themeColorNames().size()))
            return {};
        std::string title(themeColorNames()[static_cast<std::size_t>(entry->index)]);
        // NaN is treated as no tint because std::llround has no meaningful result for it.
        if (entry->tint == 0.0 || std::isnan(entry->tint))
            return title;
        const long long percent = std::llround(std::fabs(entry->tint) * 100.0);
        title += entry->tint > 0 ? ", Lighter " : ", Darker ";
        title += std::to_string(percent) + "%";
        return title;
    }
    if (const auto *rgb = color.asRgb()) {
        std::string upper = rgb->text;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
            return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        });
        // A standard name needs the full opaque form: "ffff0000" is titled "Red", while "80FF0000"
        // falls through and is returned as its own text.
        for (const StandardColor &standard : standardColors())
            if (upper == "FF" + std::string(standard.hex))
                return std::string(standard.name);
        return rgb->text;
    }
    return {};
}

// Each byte is written as its high and then its low four bits: (1, 0.5, 0) becomes 255, 128, 0 and
// so "FF8000".
zedaridev::Color hexColor(double red, double green, double blue) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const double value : {red, green, blue}) {
        const std::uint8_t byte = component(value);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return zedaridev::Color::fromHex(hex);
}

} // namespace tavelle::ExcelColorPalette
