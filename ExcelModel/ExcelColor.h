#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace excelmodel {

/// An sRGB colour with four components, each normally 0...1. A plain value: equal when all four
/// components are equal as doubles.
struct ExcelColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    /// The colour of RRGGBB or AARRGGBB text; never fails. Every "#" at either end is removed
    /// (one inside stays), and the rest is read as an unsigned 64-bit hexadecimal number with an
    /// optional leading "+". Empty text, any other character, a leading "-" or a number past 64
    /// bits reads as 0. Red, green and blue are bits 16-23, 8-15 and 0-7 over 255 (higher bits
    /// are ignored, so "1FF0000" is red); alpha is bits 24-31 over 255 only when exactly eight
    /// characters remain, else 1. Short text is not expanded: "FFF" is 0x000FFF.
    static ExcelColor fromHex(std::string_view text);

    /// Opaque black ("000000"): default text and border colour, and the colour of anything
    /// whose source colour is missing.
    static const ExcelColor &black();
    /// Opaque white ("FFFFFF").
    static const ExcelColor &white();
    /// The grid lines and frame of chart previews ("D9DDE2").
    static const ExcelColor &chartGridLine();

    /// Each component moved from this colour towards `other` by `fraction`, which is clamped to
    /// 0...1 first (NaN counts as 0): 0 gives this colour, 1 gives `other`.
    ExcelColor mixed(const ExcelColor &other, double fraction) const noexcept;

    friend bool operator==(const ExcelColor &, const ExcelColor &) = default;
};

} // namespace excelmodel

template <>
struct std::hash<excelmodel::ExcelColor> {
    std::size_t operator()(const excelmodel::ExcelColor &color) const noexcept;
};
