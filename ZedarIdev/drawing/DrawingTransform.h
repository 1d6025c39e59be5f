#pragma once

#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace zedaridev {

/// A DrawingML transform (`xfrm`) of a shape or group as the file states it: lengths in EMU,
/// rotation clockwise in degrees. A default-built transform has every optional field absent and
/// no flips; an absent rotation differs from a rotation of 0.
struct DrawingTransform {
    struct Point {
        std::int64_t x = 0;
        std::int64_t y = 0;
        friend bool operator==(const Point &, const Point &) = default;
    };
    struct Size {
        std::int64_t width = 0;
        std::int64_t height = 0;
        friend bool operator==(const Size &, const Size &) = default;
    };

    std::optional<Point> offset;
    std::optional<Size> extent;
    /// A group's child coordinate origin and extent.
    std::optional<Point> childOffset;
    std::optional<Size> childExtent;
    std::optional<double> rotation;
    bool isHorizontallyFlipped = false;
    bool isVerticallyFlipped = false;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const DrawingTransform &, const DrawingTransform &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::DrawingTransform> {
    std::size_t operator()(const zedaridev::DrawingTransform &transform) const noexcept {
        zedaridev::Hasher hasher;
        transform.hashInto(hasher);
        return hasher.value();
    }
};
