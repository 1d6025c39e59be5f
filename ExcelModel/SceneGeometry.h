#pragma once

#include <algorithm>

/// The plain geometry values of a scene: points, sizes and rectangles in sheet points at zoom 1,
/// origin at the top-left corner of cell A1, y growing downward.
namespace excelmodel {

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point &, const Point &) = default;
};

struct Size {
    double width = 0;
    double height = 0;

    friend bool operator==(const Size &, const Size &) = default;
};

/// A rectangle at (x, y) with a width and height. The minimum and maximum edges are read as the
/// smaller and larger of the two edges, so a rectangle with a negative size still has ordered
/// edges. The zero rectangle (all four fields 0) is the neutral answer of rectangle queries.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const noexcept { return std::min(x, x + width); }
    double maxX() const noexcept { return std::max(x, x + width); }
    double minY() const noexcept { return std::min(y, y + height); }
    double maxY() const noexcept { return std::max(y, y + height); }

    friend bool operator==(const Rect &, const Rect &) = default;
};

} // namespace excelmodel
