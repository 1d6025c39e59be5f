/*
 * Feeds a transform to a hasher in a fixed field order, with a presence flag before each optional
 * value. The flag makes an absent rotation and a rotation of 0 feed different sequences, matching
 * their inequality under operator==.
 */
#include "ZedarIdev/drawing/DrawingTransform.h"

namespace zedaridev {

namespace {

void addPoint(Hasher &hasher, const std::optional<DrawingTransform::Point> &point) {
    hasher.add(point.has_value());
    if (point)
        hasher.add(point->x).add(point->y);
}

void addSize(Hasher &hasher, const std::optional<DrawingTransform::Size> &size) {
    hasher.add(size.has_value());
    if (size)
        hasher.add(size->width).add(size->height);
}

} // namespace

void DrawingTransform::hashInto(Hasher &hasher) const {
    addPoint(hasher, offset);
    addSize(hasher, extent);
    addPoint(hasher, childOffset);
    addSize(hasher, childExtent);
    hasher.add(rotation.has_value());
    if (rotation)
        hasher.add(*rotation);
    hasher.add(isHorizontallyFlipped).add(isVerticallyFlipped);
}

} // namespace zedaridev
