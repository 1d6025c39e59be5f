/*
 * Turns the text of SVG path data into move, line, cubic and close segments with absolute
 * coordinates. The text is decoded to scalars once, and one index then runs over them, shared by
 * the scanners for separators, numbers and arc flags. A loop picks the command letter, or repeats
 * the last one, and hands over to a step that reads its numbers, appends segments and moves the
 * current point. Quadratic curves and arcs are rewritten as cubics. At the first thing that cannot
 * be read the parse stops, and the segments already appended are kept.
 */
#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/SVGGraphic/detail/SVGNumberToken.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace excelengine {

namespace {

using Point = SVGGraphic::Point;
using Segment = SVGGraphic::Segment;

// Vector arithmetic on points, for relative coordinates, mirrored control points and the controls
// of converted curves.
Point operator+(Point p, Point q) {
    return {p.x + q.x, p.y + q.y};
}
Point operator-(Point p, Point q) {
    return {p.x - q.x, p.y - q.y};
}
Point operator*(double k, Point p) {
    return {k * p.x, k * p.y};
}

// May leave the index at the end of the text, so callers check the range before they read a
// scalar.
void skipSeparators(std::u32string_view scalars, std::size_t &index) {
    while (index < scalars.size() && detail::isNumberSeparator(scalars[index]))
        ++index;
}

/// An arc flag: one "0" or "1", after optional separators; it needs no separator after it.
std::optional<bool> scanFlag(std::u32string_view scalars, std::size_t &index) {
    skipSeparators(scalars, index);
    if (index < scalars.size() && (scalars[index] == U'0' || scalars[index] == U'1'))
        return scalars[index++] == U'1';
    return std::nullopt;
}

// `readCommand` fills this by position, in the order in which path data lists the values, so
// reordering the members would silently swap them.
struct ArcParameters {
    double rx = 0;
    double ry = 0;
    double rotationDegrees = 0;
    bool largeArc = false;
    bool sweep = false;
};

/// Appends the cubics of an elliptical arc from `p0` to `p` (the endpoint parameterisation
/// turned into centre form), in pieces of at most a quarter turn.
void appendArc(std::vector<Segment> &segments, Point p0, Point p, ArcParameters arc) {
    if (p == p0)
        return;
    // An arc with a zero radius is a straight line, and the divisions below need radii other than
    // 0.
    if (arc.rx == 0 || arc.ry == 0) {
        segments.push_back(Segment::line(p));
        return;
    }
    double rx = std::abs(arc.rx);
    double ry = std::abs(arc.ry);
    const double phi = arc.rotationDegrees * std::numbers::pi / 180.0;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    const double dx = (p0.x - p.x) / 2;
    const double dy = (p0.y - p.y) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    // Radii too small to span the two points grow together until they just do. From (0, 0) to (10,
    // 0) with radii of 1, `x1` is -5 and `lambda` 25, so both radii become 5.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After such growth the numerator is 0 up to rounding and may come out slightly negative,
    // hence the limit before the root.
    double s = std::sqrt(std::max(0.0, numerator / denominator));
    // Two ellipses of this size pass through both points; the sign of `s` picks the centre that
    // fits the two flags.
    if (arc.largeArc == arc.sweep)
        s = -s;
    const double cx1 = s * rx * y1 / ry;
    const double cy1 = -s * ry * x1 / rx;
    const Point centre{cosPhi * cx1 - sinPhi * cy1 + (p0.x + p.x) / 2,
                       sinPhi * cx1 + cosPhi * cy1 + (p0.y + p.y) / 2};
    const Point u{(x1 - cx1) / rx, (y1 - cy1) / ry};
    const Point v{(-x1 - cx1) / rx, (-y1 - cy1) / ry};
    const double theta1 = std::atan2(u.y, u.x);
    double delta = std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y);
    // `atan2` gives the angle within half a turn either way. A full turn is added or taken off so
    // that its sign matches the sweep flag.
    if (arc.sweep && delta < 0)
        delta += 2 * std::numbers::pi;
    else if (!arc.sweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    // Non-finite input (a denominator of 0 cannot occur once p differs from p0, but huge radii
    // can overflow) must not turn into a huge piece count.
    if (!std::isfinite(delta) || !std::isfinite(theta1) || !std::isfinite(centre.x)
        || !std::isfinite(centre.y)) {
        segments.push_back(Segment::line(p));
        return;
    }
    // The 0.001 keeps a quarter turn that rounding made slightly larger from being split in two,
    // and `max` keeps one piece for tiny arcs. A half turn gives ceil(2 - 0.001) = 2 pieces.
    const int pieces =
        std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 0.001)));
    const double step = delta / pieces;
    // Control distance along the derivative for one piece. For a quarter turn it is 4/3 · tan(π/8)
    // ≈ 0.5523; for a negative step it is negative too, so both directions share the formula.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const auto pointAt = [&](double theta) {
        return Point{centre.x + cosPhi * rx * std::cos(theta) - sinPhi * ry * std::sin(theta),
                     centre.y + sinPhi * rx * std::cos(theta) + cosPhi * ry * std::sin(theta)};
    };
    const auto derivativeAt = [&](double theta) {
        return Point{-cosPhi * rx * std::sin(theta) - sinPhi * ry * std::cos(theta),
                     -sinPhi * rx * std::sin(theta) + cosPhi * ry * std::cos(theta)};
    };
    double theta = theta1;
    for (int piece = 0; piece < pieces; ++piece) {
        const double next = theta + step;
        // The last piece ends exactly at `p`, not at a computed point, so the outline meets the
        // current point that the next command starts from.
        const Point end = piece + 1 == pieces ? p : pointAt(next);
        segments.push_back(Segment::cubic(pointAt(theta) + k * derivativeAt(theta),
                                          pointAt(next) - k * derivativeAt(next), end));
        theta = next;
    }
}

/// The state of one reading of path data.
class PathDataReader {
public:
    // Keeps a view, so the scalars must outlive the reader.
    explicit PathDataReader(std::u32string_view scalars)
        : m_scalars(scalars) {}

    std::vector<Segment> read() {
        // A segment per command letter, as most path data is written: the list then grows at
        // most for repeated arguments and arcs.
        m_segments.reserve(static_cast<std::size_t>(
            std::count_if(m_scalars.begin(), m_scalars.end(), [](char32_t scalar) {
                // "e" and "E" are left out because they occur as exponents in numbers.
                return scalar < 0x80 && scalar != 'e' && scalar != 'E'
                       && ((scalar | 0x20) >= 'a' && (scalar | 0x20) <= 'z');
            })));
        char32_t command = 0;
        while (true) {
            skipSeparators(m_scalars, m_index);
            if (m_index == m_scalars.size())
                break;
            const char32_t next = m_scalars[m_index];
            // A letter replaces the command; anything else is taken as more arguments for the
            // previous one, so "L1 1 2 2" draws two lines.
            if ((next >= U'a' && next <= U'z') || (next >= U'A' && next <= U'Z')) {
                command = next;
                ++m_index;
            } else if (command == 0 || command == U'Z' || command == U'z') {
                // Path data begins with a command, and Z takes no numbers.
                break;
            }
            if (!readCommand(command))
                break;
            // Further pairs after a move are lines: "M0 0 10 10" moves to (0, 0) and draws to (10,
            // 10). The case is kept, so relative stays relative.
            if (command == U'M')
                command = U'L';
            else if (command == U'm')
                command = U'l';
        }
        // Moves the list out, so `read` is meant to be called once per reader.
        return std::move(m_segments);
    }

private:
    std::optional<double> number() { return SVGGraphic::scanNumber(m_scalars, m_index); }

    std::optional<Point> point(bool relative, Point origin) {
        const auto x = number();
        if (!x)
            return std::nullopt;
        const auto y = number();
        if (!y)
            return std::nullopt;
        return relative ? origin + Point{*x, *y} : Point{*x, *y};
    }

    /// Reads one command's numbers and appends its segments; false when the parse stops.
    bool readCommand(char32_t letter) {
        const bool relative = letter >= U'a' && letter <= U'z';
        const char32_t command = relative ? letter - U'a' + U'A' : letter;
        // The current point at the start of the command. Relative control points and end points of
        // a curve are all taken from it, not from one another.
        const Point origin = m_current;
        bool cubicBefore = false;
        bool quadraticBefore = false;
        switch (command) {
        case U'M': {
            const auto p = point(relative, origin);
            if (!p)
                return false;
            m_segments.push_back(Segment::move(*p));
            m_current = m_subpathStart = *p;
            break;
        }
        case U'L': {
            const auto p = point(relative, origin);
            if (!p)
                return false;
            m_segments.push_back(Segment::line(*p));
            m_current = *p;
            break;
        }
        case U'H':
        case U'V': {
            const auto value = number();
            if (!value)
                return false;
            Point p = origin;
            // The other coordinate keeps its value: from (3, 4), "h5" goes to (8, 4) and "V5" to
            // (3, 5).
            double &coordinate = command == U'H' ? p.x : p.y;
            coordinate = relative ? coordinate + *value : *value;
            m_segments.push_back(Segment::line(p));
            m_current = p;
            break;
        }
        case U'C':
        case U'S': {
            Point control1 = origin;
            if (command == U'C') {
                const auto c1 = point(relative, origin);
                if (!c1)
                    return false;
                control1 = *c1;
            } else if (m_cubicBefore) {
                // A smooth curve mirrors the previous second control point about the current
                // point: after a cubic ending at (10, 0) with control (10, 10) it starts with (10,
                // -10). With no cubic just before, the control is the current point itself.
                control1 = 2.0 * origin - m_lastCubicControl;
            }
            const auto control2 = point(relative, origin);
            if (!control2)
                return false;
            const auto p = point(relative, origin);
            if (!p)
                return false;
            m_segments.push_back(Segment::cubic(control1, *control2, *p));
            m_lastCubicControl = *control2;
            m_current = *p;
            cubicBefore = true;
            break;
        }
        case U'Q':
        case U'T': {
            Point control = origin;
            if (command == U'Q') {
                const auto q = point(relative, origin);
                if (!q)
                    return false;
                control = *q;
            } else if (m_quadraticBefore) {
                control = 2.0 * origin - m_lastQuadraticControl;
            }
            const auto p = point(relative, origin);
            if (!p)
                return false;
            constexpr double twoThirds = 2.0 / 3.0;
            // The exact cubic for a quadratic has its controls two thirds of the way to the
            // quadratic one: (0, 0), (3, 3), (6, 0) gives (2, 2) and (4, 2).
            m_segments.push_back(Segment::cubic(origin + twoThirds * (control - origin),
                                                *p + twoThirds * (control - *p), *p));
            // Keeps the quadratic control, not the cubic ones, so that a run of T commands mirrors
            // the right point.
            m_lastQuadraticControl = control;
            m_current = *p;
            quadraticBefore = true;
            break;
        }
        case U'A': {
            const auto rx = number();
            // Each value is read only if the one before it was, so testing `sweep` covers all
            // five. Flags take one character each: in "A5 5 0 0110 0" they are 0 and 1, and the
            // end point is (10, 0).
            const auto ry = rx ? number() : std::nullopt;
            const auto rotation = ry ? number() : std::nullopt;
            const auto largeArc = rotation ? scanFlag(m_scalars, m_index) : std::nullopt;
            const auto sweep = largeArc ? scanFlag(m_scalars, m_index) : std::nullopt;
            if (!sweep)
                return false;
            const auto p = point(relative, origin);
            if (!p)
                return false;
            appendArc(m_segments, origin, *p, {*rx, *ry, *rotation, *largeArc, *sweep});
            m_current = *p;
            break;
        }
        case U'Z':
            m_segments.push_back(Segment::close());
            // After a close, drawing goes on from the start of the subpath.
            m_current = m_subpathStart;
            break;
        default:
            return false;
        }
        // Set from locals that start false, so a command of another kind in between ends the
        // mirroring.
        m_cubicBefore = cubicBefore;
        m_quadraticBefore = quadraticBefore;
        return true;
    }

    std::u32string_view m_scalars;
    std::size_t m_index = 0;
    std::vector<Segment> m_segments;
    Point m_current;
    Point m_subpathStart;
    // Absolute, and meaningful only while `m_cubicBefore` is true.
    Point m_lastCubicControl;
    bool m_cubicBefore = false;
    Point m_lastQuadraticControl;
    bool m_quadraticBefore = false;
};

} // namespace

std::optional<double> SVGGraphic::scanNumber(std::u32string_view scalars, std::size_t &index) {
    // Separators are skipped even when no number follows; the number itself is passed only once it
    // has proved finite.
    skipSeparators(scalars, index);
    const auto end = detail::numberTokenEnd(scalars, index, /*exponentNeedsDigits=*/true);
    if (end == index)
        return std::nullopt;
    const auto value = detail::numberTokenValue(scalars, index, end);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    index = end;
    return value;
}

std::vector<SVGGraphic::Segment> SVGGraphic::parsePathData(std::string_view text) {
    // The reader views this string, which lives until the finished list has been returned.
    const std::u32string scalars = zedaridev::decodeUTF8(text);
    return PathDataReader(scalars).read();
}

} // namespace excelengine
