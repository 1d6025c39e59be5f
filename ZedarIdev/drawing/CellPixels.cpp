#include "ZedarIdev/drawing/CellPixels.h"

#include <cmath>
#include <limits>

namespace zedaridev {

namespace {

// std::round rounds halves away from zero; the clamp keeps the conversion defined for sizes read
// from a file, however large.
std::int64_t roundedPixels(double value) noexcept {
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    // 2^63 is exactly representable; everything at or above it is out of range.
    constexpr double limit = 9223372036854775808.0;
    if (rounded >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (rounded < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

} // namespace

std::int64_t CellPixels::pixelsForColumnWidth(double width) noexcept {
    return roundedPixels(width * 7 + 5);
}

std::int64_t CellPixels::pixelsForRowHeight(double height) noexcept {
    return roundedPixels(height / 0.75);
}

double CellPixels::columnWidthForPixels(std::int64_t pixels) noexcept {
    const double width = (static_cast<double>(pixels) - 5) / 7;
    return width > 0 ? width : 0;
}

double CellPixels::rowHeightForPixels(std::int64_t pixels) noexcept {
    return static_cast<double>(pixels) * 0.75;
}

} // namespace zedaridev
