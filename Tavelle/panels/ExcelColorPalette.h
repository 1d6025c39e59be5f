#pragma once

#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/styles/Theme.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// What the colour picker shows, computed without a display: the kinds and their texts, the
/// theme grid with its tint rows, the standard colours, the colour a swatch or the bar paints,
/// which swatch is marked as current, the swatch titles, and the colour that a colour chosen in
/// the shared colour dialog becomes. The widget over these is `ExcelColorPicker`.
namespace tavelle::ExcelColorPalette {

/// Which colour a picker edits.
enum class Kind { text, fill, border };

/// The tooltip and accessibility label: "Text Color", "Fill Color" or "Border Color".
std::string_view kindTitle(Kind kind) noexcept;
/// The accessibility identifier, the same wherever the picker stands: "quick-text-color",
/// "quick-fill-color" or "quick-border-color".
std::string_view identifier(Kind kind) noexcept;
/// The first palette entry: "No Fill" for fill, else "Automatic".
std::string_view automaticTitle(Kind kind) noexcept;

/// One standard colour: six hex digits and its display name.
struct StandardColor {
    std::string_view hex;
    std::string_view name;
};
/// The ten standard colours in display order, Dark Red to Purple.
const std::array<StandardColor, 10> &standardColors() noexcept;
/// The names of theme indexes 0 to 9 ("Background 1" … "Accent 6"); higher indexes are never shown.
const std::array<std::string_view, 10> &themeColorNames() noexcept;

/// The five tints of rows 1 to 5 for each lightness band of a base colour, in the order the bands
/// are tested: L > 0.99, L > 0.8, L < 0.01, L < 0.2, else the middle band.
const std::array<std::array<double, 5>, 5> &tintSteps() noexcept;

/// An sRGB colour with 8-bit components, as the picker paints it.
struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    friend bool operator==(const Rgba &, const Rgba &) = default;
};

/// Transparent for a fill picker, opaque black otherwise: what a colour without a usable value
/// shows.
Rgba fallbackColor(Kind kind) noexcept;

/// The on-screen colour of `color`: rgb text, a theme entry with its tint on `theme`, or an entry
/// of the default indexed palette (the workbook's own palette is not consulted). Only the last six
/// hex digits count, so alpha digits are ignored and "#1f4e79" shows 1F4E79. Absent, automatic,
/// out-of-range and unparsable colours show the kind's fallback.
Rgba displayColor(Kind kind, const std::optional<zedaridev::Color> &color,
                  const zedaridev::Theme &theme);

/// (max + min) / 2 of the components of the last six hex digits of `hex`; 0 when they do not
/// parse.
double lightness(std::string_view hex);

/// The tint of each theme index 0 to 9 in tint row `row` (1 to 5): each column takes the band of
/// its own base colour's lightness, a missing theme entry counting as black.
std::array<double, 10> tintRow(const zedaridev::Theme &theme, int row);

/// The 70 swatches of the palette in reading order: theme indexes 0 to 9 with tint 0, the five
/// tint rows of `tintRow`, then the ten standard colours as "FF" + their hex.
std::vector<zedaridev::Color> paletteSwatches(const zedaridev::Theme &theme);

/// Whether the swatch `swatch` is marked as the current colour `current`: rgb texts equal ignoring
/// case, or the same theme index with tints less than 0.01 apart. Absent, automatic and indexed
/// current colours mark nothing.
bool isCurrent(const zedaridev::Color &swatch, const std::optional<zedaridev::Color> &current);

/// The tooltip of a swatch: a theme colour's name with ", Lighter n%" or ", Darker n%" for its
/// tint, a standard colour's name, other rgb text as it stands, and empty text for other colours.
std::string swatchTitle(const zedaridev::Color &color);

/// The rgb colour "FF" + six upper-case hex digits for sRGB components in 0 … 1 (rounded half away
/// from zero; values outside the range, NaN included, are clamped). Opacity plays no part.
zedaridev::Color hexColor(double red, double green, double blue);

} // namespace tavelle::ExcelColorPalette
