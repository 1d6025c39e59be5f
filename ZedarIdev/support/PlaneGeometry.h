#pragma once

#include <algorithm>

/// Plain values of two-dimensional geometry in points, y growing downward: what the drawing
/// scene, the sheet geometry and vector pictures measure with.
namespace zedaridev {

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

/// An affine transform mapping (x, y) to (a·x + c·y + tx, b·x + d·y + ty), in the row-vector
/// convention and handed to the drawing service in field order; the default is the identity.
struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static constexpr AffineTransform identity() noexcept { return {}; }

    Point apply(Point p) const noexcept { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    /// This transform followed by `next` (the product this·next).
    AffineTransform then(const AffineTransform &next) const noexcept {
        return {a * next.a + b * next.c,
                a * next.b + b * next.d,
                c * next.a + d * next.c,
                c * next.b + d * next.d,
                tx * next.a + ty * next.c + next.tx,
                tx * next.b + ty * next.d + next.ty};
    }

    friend bool operator==(const AffineTransform &, const AffineTransform &) = default;
};

} // namespace zedaridev
