#pragma once

#include "ExcelEngine/SVGGraphic/SVGGraphic.h"

#include <QColor>
#include <QTransform>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The geometry and value rules behind the picture overlay and the picture bar: moving and
/// resizing a picture's frame, the draggable points of one SVG element and how dragging one
/// changes the outline, the element under a click, the sizes the bar accepts and its colour
/// keys. Pure functions of their arguments, so they are tested without widgets; positions are in
/// sheet points unless a function says otherwise.
namespace tavelle::PictureEditing {

using Point = excelengine::SVGGraphic::Point;
using Rect = excelengine::SVGGraphic::Rect;
using Size = excelengine::SVGGraphic::Size;
using Segment = excelengine::SVGGraphic::Segment;

/// No side of a picture is resized below this many sheet points.
inline constexpr double minimumSide = 4;
/// The bar accepts sizes from 1 to 5000 points on each side, both included.
inline constexpr double smallestBarSide = 1;
inline constexpr double largestBarSide = 5000;

/// Which point of a segment a node stands for.
enum class Role { anchor, control1, control2 };

/// The case name ("anchor", "control1", "control2").
std::string_view toString(Role role);

/// One draggable point of an element's outline, in the element's own coordinates.
struct Node {
    /// Index of the segment in the element's segment list.
    int segment = 0;
    Role role = Role::anchor;
    Point point;

    /// The segment index, "-" and the role (4-control2): keeps node handles apart across updates.
    std::string identity() const;

    friend bool operator==(const Node &, const Node &) = default;
};

/// A straight line between two points.
using LineSegment = std::pair<Point, Point>;

/// `frame` moved by (dx, dy).
Rect movedFrame(const Rect &frame, double dx, double dy);

/// The frame after dragging resize handle `handle` (0 top-left, 1 top-right, 2 bottom-left,
/// 3 bottom-right) by (dx, dy) from `base`: no side below `minimumSide`, the opposite corner
/// kept. With `keepsAspect`, the ratio of `current` (the frame as now shown) is kept by the side
/// that changed relatively more; a frame of zero height resizes freely.
Rect resizedFrame(const Rect &base, const Rect &current, int handle, double dx, double dy,
                  bool keepsAspect);

/// Element coordinates to sheet points: the element's own transform, then the graphic's view box
/// fitted into `frame` as the painter fits it.
QTransform elementTransform(const excelengine::SVGGraphic &svg,
                            const excelengine::SVGGraphic::Element &element, const Rect &frame);

/// The nodes of a segment list in order: one anchor for a move or line; control1, control2 and
/// the anchor for a cubic; none for a close.
std::vector<Node> pathNodes(const std::vector<Segment> &segments);

/// The handle lines of the cubics, carried through `transform`: from the current point to the
/// first control point (when there is a current point) and from the end point to the second
/// control point.
std::vector<LineSegment> controlLines(const std::vector<Segment> &segments,
                                      const QTransform &transform);

/// `base` with the point of segment `segment` in role `role` moved to `to`. An anchor carries the
/// second control point of its own cubic and the first control point of a cubic that follows; a
/// control point moves alone; a close, a control role on a move or line, and an index outside
/// the list change nothing.
std::vector<Segment> moveNode(const std::vector<Segment> &base, int segment, Role role, Point to);

/// Where a node dragged by (dx, dy) sheet points lands in element coordinates: the inverse of
/// `transform` applied to the shown point moved by the drag. None when `transform` cannot be
/// inverted (an element flattened to a line).
std::optional<Point> draggedNodePoint(const QTransform &transform, Point start, double dx,
                                      double dy);

/// The index of the topmost element of `svg` under `point` when the graphic is fitted into
/// `frame`, or none. An element counts when its fill (unless `none`, under its own fill rule)
/// holds the point, or when the point lies within half the larger of its stroke width and
/// `tolerance` (in sheet points, carried into the element's units) of its outline, stroked or
/// not. Elements whose transform flattens them are never hit.
std::optional<int> svgElementAtPoint(const excelengine::SVGGraphic &svg, Point point,
                                     const Rect &frame, double tolerance);

/// The size the bar's fields ask for, or none when nothing is to change. `width` comes from
/// Return in the width field, `height` from Return in the height field. With `keepsAspect` the
/// other side follows the current ratio; without it the other side keeps its current size.
/// Refused: a current size that is not positive, and a result with a side outside 1…5000.
std::optional<Size> applySize(Size current, bool keepsAspect, std::optional<double> width,
                              std::optional<double> height);

/// `value` rounded to `decimals` (0 or 1) places, halves away from zero.
double roundedSide(double value, int decimals);

/// The opaque colour a colour key stands for: the text read as an unsigned 64-bit hexadecimal
/// number (a leading "+" allowed, no "#"), of which the low 24 bits are red, green and blue.
/// Text that does not read, or overflows, is black.
QColor pictureSwatchColor(std::string_view key);

/// Six upper-case hexadecimal digits of `color` in sRGB (black when it cannot be converted),
/// each component clamped to 0…1 and rounded half away from zero (FF8000).
std::string pictureSwatchHex(const QColor &color);

} // namespace tavelle::PictureEditing
