/*
 * Computes the geometry for editing pictures: moving and resizing frames, finding the SVG element
 * under a point and reshaping its path, along with checks for typed sizes and conversions for
 * swatch colours. The functions keep no state; they take the present values and return new ones.
 * For a path edit, svgElementAtPoint picks the element, elementTransform maps its units into the
 * frame, and pathNodes and controlLines supply the handles. draggedNodePoint then turns a shown
 * movement into a position in element units, which moveNode writes into a copy of the segments.
 */
#include "Tavelle/grid/PictureEditing.h"

#include "ExcelLayout/ExcelLayoutEngine.h"
#include "ExcelModel/ExcelVectorGraphic.h"
#include "ExcelRendering/ExcelVectorPainter.h"
#include "Tavelle/panels/ExcelColorPalette.h"

#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tavelle::PictureEditing {

namespace {

using Graphic = excelmodel::ExcelVectorGraphic;

QPointF qPoint(Point point) {
    return {point.x, point.y};
}

Point fromQPoint(QPointF point) {
    return {point.x(), point.y()};
}

Point offset(Point point, double dx, double dy) {
    return {point.x + dx, point.y + dy};
}

/// The element's outline as the painter builds it.
QPainterPath svgElementPath(const std::vector<Segment> &segments) {
    return excelrendering::ExcelVectorPainter::path(
        excellayout::ExcelLayoutEngine::vectorSegments(segments));
}

/// Whether `point` lies farther than `margin` outside the box of every point of `segments`
/// (control points included). A cubic lies inside the hull of its control points and a stroke
/// with round caps and joins reaches half its width from the outline, so such a point can hit
/// neither the fill nor the outline. Comparisons with NaN are false, so a non-finite outline is
/// never ruled out here.
bool clearlyOutside(const std::vector<Segment> &segments, QPointF point, double margin) {
    // The box starts inverted, so an outline without points counts as outside for any finite point
    // and is skipped.
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    const auto include = [&](Point p) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    };
    for (const Segment &segment : segments) {
        if (const Segment::Cubic *cubic = segment.asCubic()) {
            include(cubic->control1);
            include(cubic->control2);
            include(cubic->end);
        } else if (const std::optional<Point> end = segment.endPoint()) {
            include(*end);
        }
    }
    return point.x() < minX - margin || point.x() > maxX + margin || point.y() < minY - margin
           || point.y() > maxY + margin;
}

} // namespace

std::string_view toString(Role role) {
    switch (role) {
    case Role::anchor:
        return "anchor";
    case Role::control1:
        return "control1";
    case Role::control2:
        return "control2";
    }
    return "anchor";
}

// Gives for example "3-control1". It is unique within one path, since pathNodes yields each role
// at most once per segment.
std::string Node::identity() const {
    return std::to_string(segment) + "-" + std::string(toString(role));
}

Rect movedFrame(const Rect &frame, double dx, double dy) {
    return {frame.x + dx, frame.y + dy, frame.width, frame.height};
}

// Handles 0 to 3 are top left, top right, bottom left and bottom right, and the opposite corner
// stays fixed. A base of 100 by 50 at (10, 10) with handle 0 dragged by (20, 10) becomes 80 by 40
// at (30, 20).
Rect resizedFrame(const Rect &base, const Rect &current, int handle, double dx, double dy,
                  bool keepsAspect) {
    const bool right = handle == 1 || handle == 3;
    const bool bottom = handle == 2 || handle == 3;
    // Dragging a left or top handle outwards is a negative movement, hence the subtraction. The
    // lower limit stops a side from reaching zero or flipping when the handle crosses the opposite
    // corner.
    double width = std::max(right ? base.width + dx : base.width - dx, minimumSide);
    double height = std::max(bottom ? base.height + dy : base.height - dy, minimumSide);
    if (keepsAspect && current.height > 0) {
        // The proportion comes from `current`, while the changes are measured against `base`. The
        // side with the larger relative change leads, and width wins a tie: from 100 by 50, a drag
        // by (50, 5) gives 50% against 10%, so the height becomes 150 / 2 = 75. The minimum is
        // applied again to the derived side and takes precedence over the proportion.
        const double ratio = current.width / current.height;
        if (ratio > 0) {
            if (std::abs(height / base.height - 1) <= std::abs(width / base.width - 1))
                height = std::max(width / ratio, minimumSide);
            else
                width = std::max(height * ratio, minimumSide);
        }
    }
    // Placed last, because the fixed corner only holds once both sides are final.
    const double x = right ? base.minX() : base.maxX() - width;
    const double y = bottom ? base.minY() : base.maxY() - height;
    return {x, y, width, height};
}

// QTransform products apply the left factor first: the element's own transform, then the fit into
// the frame. Swapping them would apply the element's offsets in sheet units.
QTransform elementTransform(const excelengine::SVGGraphic &svg,
                            const excelengine::SVGGraphic::Element &element, const Rect &frame) {
    // Only the view box and the aspect rule take part in fitting; the items stay empty.
    Graphic fitted;
    fitted.viewBox = svg.viewBox;
    fitted.keepsAspectRatio = svg.keepsAspectRatio;
    const auto &t = element.transform;
    return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty)
           * excelrendering::ExcelVectorPainter::fitTransform(fitted, frame);
}

// A segment without an end point adds no node but still uses up its index, so a node's `segment`
// can be passed straight to moveNode.
std::vector<Node> pathNodes(const std::vector<Segment> &segments) {
    std::vector<Node> nodes;
    nodes.reserve(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const int index = static_cast<int>(i);
        const Segment &segment = segments[i];
        if (const Segment::Cubic *cubic = segment.asCubic()) {
            nodes.push_back({index, Role::control1, cubic->control1});
            nodes.push_back({index, Role::control2, cubic->control2});
            nodes.push_back({index, Role::anchor, cubic->end});
        } else if (const std::optional<Point> end = segment.endPoint()) {
            nodes.push_back({index, Role::anchor, *end});
        }
    }
    return nodes;
}

// Joins each control point to the anchor it shapes: control1 to the point where the cubic begins,
// control2 to its end. The lines come back already mapped through `transform`.
std::vector<LineSegment> controlLines(const std::vector<Segment> &segments,
                                      const QTransform &transform) {
    const auto mapped = [&transform](Point p) { return fromQPoint(transform.map(qPoint(p))); };
    std::vector<LineSegment> lines;
    std::optional<Point> current;
    for (const Segment &segment : segments) {
        if (const Segment::Cubic *cubic = segment.asCubic()) {
            // A cubic with no point before it has no starting anchor, so only its second line is
            // drawn.
            if (current)
                lines.emplace_back(mapped(*current), mapped(cubic->control1));
            lines.emplace_back(mapped(cubic->end), mapped(cubic->control2));
            current = cubic->end;
        } else if (const std::optional<Point> end = segment.endPoint()) {
            current = *end;
        }
    }
    return lines;
}

// Works on a copy. An index out of range, or a control role on a segment that is not a cubic,
// returns the segments unchanged.
std::vector<Segment> moveNode(const std::vector<Segment> &base, int segment, Role role, Point to) {
    std::vector<Segment> result = base;
    if (segment < 0 || static_cast<std::size_t>(segment) >= result.size())
        return result;
    const std::size_t index = static_cast<std::size_t>(segment);
    // The first control point of a following cubic belongs to this anchor and travels with it.
    const auto carryNext = [&result, index](double dx, double dy) {
        if (index + 1 >= result.size())
            return;
        // Only control1 of the next cubic moves; its control2 and end belong to the anchor after
        // it. A following segment of another kind needs no change.
        if (const Segment::Cubic *next = result[index + 1].asCubic())
            result[index + 1] =
                Segment::cubic(offset(next->control1, dx, dy), next->control2, next->end);
    };
    const Segment &old = result[index];
    switch (old.kind()) {
    case Segment::Kind::move:
    case Segment::Kind::line: {
        if (role != Role::anchor)
            break;
        // Copied before the assignment, because `old` refers into `result` and would show the new
        // point afterwards.
        const Point from = *old.endPoint();
        result[index] = old.kind() == Segment::Kind::move ? Segment::move(to) : Segment::line(to);
        carryNext(to.x - from.x, to.y - from.y);
        break;
    }
    case Segment::Kind::cubic: {
        const Segment::Cubic cubic = *old.asCubic();
        // A control point moves alone; the handle on the other side of the anchor is not mirrored.
        if (role == Role::control1) {
            result[index] = Segment::cubic(to, cubic.control2, cubic.end);
        } else if (role == Role::control2) {
            result[index] = Segment::cubic(cubic.control1, to, cubic.end);
        } else {
            // Both handles keep their place relative to the anchor, so the curve meets it at the
            // same angles. Moving the end from (10, 10) to (13, 14) takes control2 from (8, 10) to
            // (11, 14) and the next control1 from (12, 10) to (15, 14).
            const double dx = to.x - cubic.end.x;
            const double dy = to.y - cubic.end.y;
            result[index] = Segment::cubic(cubic.control1, offset(cubic.control2, dx, dy), to);
            carryNext(dx, dy);
        }
        break;
    }
    case Segment::Kind::close:
        break;
    }
    return result;
}

// Adds the movement where the point is shown and maps the result back. With a plain scale of 2,
// start (5, 5) shows at (10, 10), and a move by (4, 0) ends at (7, 5). A transform that flattens
// the element has no way back and gives none.
std::optional<Point> draggedNodePoint(const QTransform &transform, Point start, double dx,
                                      double dy) {
    bool invertible = false;
    const QTransform inverse = transform.inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    const QPointF shown = transform.map(qPoint(start));
    return fromQPoint(inverse.map(QPointF(shown.x() + dx, shown.y() + dy)));
}

std::optional<int> svgElementAtPoint(const excelengine::SVGGraphic &svg, Point point,
                                     const Rect &frame, double tolerance) {
    Graphic fitted;
    fitted.viewBox = svg.viewBox;
    fitted.keepsAspectRatio = svg.keepsAspectRatio;
    // The fit depends only on the picture and the frame, so one computation serves all elements.
    const QTransform fit = excelrendering::ExcelVectorPainter::fitTransform(fitted, frame);
    // Runs from the last element to the first, since later SVG elements are painted over earlier
    // ones and the topmost should win.
    for (std::size_t i = svg.elements.size(); i-- > 0;) {
        const excelengine::SVGGraphic::Element &element = svg.elements[i];
        const auto &t = element.transform;
        const QTransform transform = QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty) * fit;
        // The determinant is the area scale, so its root is the mean length scale; abs allows for
        // mirrored elements. At scale 2 in both directions it is 4, and a tolerance of 4 becomes a
        // width of 2 units, reaching 1 unit to each side of the outline. Zero means the element is
        // flattened and cannot be hit.
        const double det = transform.m11() * transform.m22() - transform.m12() * transform.m21();
        if (det == 0)
            continue;
        bool invertible = false;
        const QTransform inverse = transform.inverted(&invertible);
        if (!invertible)
            continue;
        const QPointF local = inverse.map(qPoint(point));
        // The tolerance is in sheet points; the transform's mean scale turns it into the
        // element's own units.
        const double width =
            std::max(element.strokeWidth, tolerance / std::max(std::sqrt(std::abs(det)), 0.0001));
        // Most elements of a large picture lie far from the click: skip them before building
        // and stroking their outline, which is where the time goes.
        if (clearlyOutside(element.segments, local, width / 2))
            continue;
        QPainterPath path = svgElementPath(element.segments);
        // Without a fill, only the outline below can be hit. The fill rule has to be set before
        // the test, as it decides whether a hole counts as inside.
        if (element.fill.kind() != excelengine::SVGGraphic::Paint::Kind::none) {
            path.setFillRule(element.evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
            if (path.contains(local))
                return static_cast<int>(i);
        }
        // The outline is tested whether or not the element has a visible stroke, which gives thin
        // shapes and open lines a width to click on.
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        stroker.setMiterLimit(4);
        QPainterPath outline = stroker.createStroke(path);
        // Where the stroke overlaps itself, the odd-even rule could leave holes; winding keeps
        // those places inside.
        outline.setFillRule(Qt::WindingFill);
        if (outline.contains(local))
            return static_cast<int>(i);
    }
    return std::nullopt;
}

// With the aspect kept, a given width wins over a given height: 200 by 100 with width 300 becomes
// 300 by 150. With neither given, the current size goes through the same range check.
std::optional<Size> applySize(Size current, bool keepsAspect, std::optional<double> width,
                              std::optional<double> height) {
    // Both sides serve as divisors below, so zero is refused; the negated form refuses NaN as
    // well.
    if (!(current.width > 0) || !(current.height > 0))
        return std::nullopt;
    Size result = current;
    if (!keepsAspect) {
        result = {width.value_or(current.width), height.value_or(current.height)};
    } else if (width) {
        result = {*width, current.height * *width / current.width};
    } else if (height) {
        result = {current.width * *height / current.height, *height};
    }
    const auto accepted = [](double side) {
        return side >= smallestBarSide && side <= largestBarSide;
    };
    // A size out of range is refused, not clamped, and a side derived from the aspect counts too.
    // NaN fails both comparisons and is refused.
    if (!accepted(result.width) || !accepted(result.height))
        return std::nullopt;
    return result;
}

// Any positive `decimals` rounds to tenths: 12.34 gives 12.3, and 12.5 with 0 gives 13.
double roundedSide(double value, int decimals) {
    // std::round rounds halves away from zero.
    return decimals <= 0 ? std::round(value) : std::round(value * 10) / 10;
}

// Reads hexadecimal digits after an optional plus sign and keeps the lowest 24 bits, so "FF1A2B3C"
// gives 26, 43, 60 and its leading pair is dropped. Unreadable text gives black.
QColor pictureSwatchColor(std::string_view key) {
    std::string_view digits = key;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    std::uint64_t number = 0;
    bool readable = !digits.empty();
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        // Checked before the shift, which would otherwise push the top bits out. Leading zeros do
        // not count towards this limit.
        if (digit < 0 || number > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
            readable = false;
            break;
        }
        number = number << 4 | static_cast<std::uint64_t>(digit);
    }
    if (!readable)
        number = 0;
    return QColor(static_cast<int>(number >> 16 & 0xFF), static_cast<int>(number >> 8 & 0xFF),
                  static_cast<int>(number & 0xFF));
}

// An invalid colour stays at the zeros set here and is written as black. Other colour models are
// converted to RGB before their parts are read.
std::string pictureSwatchHex(const QColor &color) {
    double red = 0;
    double green = 0;
    double blue = 0;
    if (color.isValid()) {
        const QColor srgb = color.toRgb();
        red = srgb.redF();
        green = srgb.greenF();
        blue = srgb.blueF();
    }
    const zedaridev::Color hex = ExcelColorPalette::hexColor(red, green, blue);
    // The palette writes opaque "FF" and the six digits.
    return hex.asRgb()->text.substr(2);
}

} // namespace tavelle::PictureEditing
