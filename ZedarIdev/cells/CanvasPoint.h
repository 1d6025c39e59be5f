#pragma once

#include "ZedarIdev/support/Hash.h"

namespace zedaridev {

/// A point on a sheet's drawing canvas, in points.
struct CanvasPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const CanvasPoint &, const CanvasPoint &) = default;
};

/// A rectangle on a sheet's drawing canvas: chart frames and absolutely placed pictures.
struct CanvasRect {
    CanvasPoint origin;
    double width = 0;
    double height = 0;

    friend bool operator==(const CanvasRect &, const CanvasRect &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CanvasPoint> {
    std::size_t operator()(const zedaridev::CanvasPoint &point) const noexcept {
        return zedaridev::Hasher().add(point.x).add(point.y).value();
    }
};

template <>
struct std::hash<zedaridev::CanvasRect> {
    std::size_t operator()(const zedaridev::CanvasRect &rect) const noexcept {
        return zedaridev::Hasher().add(rect.origin).add(rect.width).add(rect.height).value();
    }
};
