#pragma once

#include "ExcelModel/ExcelCellStyle.h"
#include "ExcelModel/ExcelColor.h"
#include "ExcelModel/ExcelFont.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zedaridev {
class CellValue;
class Color;
class Fill;
class Theme;
struct CellStyle;
struct Font;
struct Side;
} // namespace zedaridev

namespace excellayout {

/// What a cell shows, as far as the general alignment and the style cache care: a Boolean
/// (centred), a number, date, time or duration (right-aligned), or anything else (left).
enum class ValueKind : std::uint8_t { other = 0, boolean = 1, number = 2 };

/// The kind of a shown value: `boolean` for a Boolean or a formula whose cached result is one;
/// `number` for an integer, number, date, time or duration, or a formula whose cached result is
/// a date; `other` for no value (null), text, an error, rich text or any other formula.
ValueKind valueKind(const zedaridev::CellValue *value) noexcept;

/// Turns a workbook's formatting into what the painter draws: sRGB colours, fonts with a family,
/// size and baseline offset, border sides in points with dash patterns, fills, and definite
/// alignments. The rules are pure and never fail; they do not depend on the window's light or
/// dark look.
///
/// Holds references to the theme and the indexed palette it resolves against: both must outlive
/// the resolver (one layout call).
class DisplayStyleResolver {
public:
    /// `indexedColors` is the workbook's own palette, possibly empty; indexes it does not cover
    /// fall back to the built-in palette.
    DisplayStyleResolver(const zedaridev::Theme &theme,
                         const std::vector<std::string> &indexedColors) noexcept
        : m_theme(&theme)
        , m_indexedColors(&indexedColors) {}

    /// Always opaque: the last six characters of the ARGB text, of the tinted theme colour or
    /// of the palette entry; black for `auto`, a theme index outside the theme and an index
    /// outside both palettes.
    excelmodel::ExcelColor color(const zedaridev::Color &color) const;
    /// The theme's major or minor font for a font of that scheme when the theme names one, else
    /// its own name or "Calibri"; the size 11 when absent or not finite, else within 1...409;
    /// superscript and subscript drawn at 0.75 of that size, raised 0.3 or lowered 0.2 of it;
    /// every underline kind underlines; black when it has no colour.
    excelmodel::ExcelFont font(const zedaridev::Font &font) const;
    /// Width, dash pattern and double flag by line style, in the side's colour (black without
    /// one); a side without a style has width 0 and is black whatever its colour.
    excelmodel::ExcelBorderSide borderSide(const zedaridev::Side &side) const;
    /// A gradient keeps its stops in order (radial for a path gradient); a pattern of type none
    /// is no fill; a solid fill defaults to white; any other pattern keeps its name and defaults
    /// to black on white.
    excelmodel::ExcelFill fill(const zedaridev::Fill &fill) const;
    /// The whole display style of `style` for a value of `kind` ("general" or no horizontal
    /// alignment: left, centred or right by kind). Protection, number format and named style
    /// play no part.
    excelmodel::ExcelCellStyle displayStyle(const zedaridev::CellStyle &style,
                                            ValueKind kind) const;

private:
    const zedaridev::Theme *m_theme;
    const std::vector<std::string> *m_indexedColors;
};

} // namespace excellayout
