#pragma once

#include <cstdint>

namespace zedaridev {

/// Conversions between cell sizes and pixels at 96 pixels per inch. A column width counts
/// characters of the default font (about 7 pixels each plus 5 of padding); a row height is in
/// points (0.75 point per pixel).
struct CellPixels {
    CellPixels() = delete;

    /// The width, in characters, of a column that has none of its own.
    static constexpr double defaultColumnWidth = 8.43;
    /// The height, in points, of a row that has none of its own.
    static constexpr double defaultRowHeight = 15.0;

    /// width × 7 + 5, rounded with halves away from zero (8.43 gives 64). Results beyond the
    /// 64-bit range, and NaN, are clamped (NaN gives 0).
    static std::int64_t pixelsForColumnWidth(double width) noexcept;
    /// height / 0.75, rounded with halves away from zero (15 gives 20); clamped as above.
    static std::int64_t pixelsForRowHeight(double height) noexcept;
    /// (pixels − 5) / 7, or 0 when that is not above 0.
    static double columnWidthForPixels(std::int64_t pixels) noexcept;
    /// pixels × 0.75, unrounded.
    static double rowHeightForPixels(std::int64_t pixels) noexcept;
};

} // namespace zedaridev
