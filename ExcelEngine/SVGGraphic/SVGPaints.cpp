// What the reader resolves for each shape: lengths against the viewBox, paints, gradients
// through their href chains, and the outlines of the basic shapes.

#include "ExcelEngine/SVGGraphic/SVGGraphicReader.h"
#include "ExcelEngine/SVGGraphic/detail/SVGText.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>
#include <cmath>

namespace excelengine {

namespace {

/// The control point distance of a quarter arc, per unit of radius. This literal value, not the
/// more precise 0.5522847498307936, so that outlines agree with those written elsewhere.
constexpr double circleFactor = 0.5522847498;

/// The maximum length of a gradient chain: references never leave the document, and a chain of
/// links is cut after this many elements.
constexpr std::size_t maximumGradientChain = 8;

/// A percentage ("50%") as a fraction; none when the text has no "%" at its end or its number
/// does not convert.
std::optional<double> percentageFraction(std::string_view text) {
    // The "%" has to be the very last character, so callers trim the text first.
    if (!text.ends_with('%'))
        return std::nullopt;
    const auto value = zedaridev::parseDouble(text.substr(0, text.size() - 1));
    if (!value)
        return std::nullopt;
    return *value / 100;
}

// Cuts characters of the given set from both ends and returns a view into `text`, so the source
// string must outlive the result.
std::string_view trimmedOf(std::string_view text, std::string_view characters) {
    const auto begin = text.find_first_not_of(characters);
    // A text made up wholly of such characters, or an empty one, gives an empty view; without this
    // return, `substr` would throw for a start at `npos`.
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(characters);
    return text.substr(begin, end - begin + 1);
}

// The view borrows the optional's string. A temporary argument is therefore good only until the
// end of the full expression, which is how `shapeSegments` and `gradientOfChain` use it.
std::optional<std::string_view> optionalView(const std::optional<std::string> &text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

/// A gradient coordinate in bounding-box units: a percentage, a whole number or `unreadable`.
double boundingBoxCoordinate(std::string_view text, double unreadable) {
    // An unreadable percentage gives 0, not `unreadable`: for x2, whose `unreadable` is 1, "x%"
    // gives 0 while "x" gives 1.
    if (text.ends_with('%'))
        return percentageFraction(text).value_or(0);
    return zedaridev::parseDouble(text).value_or(unreadable);
}

double clampedStopNumber(std::optional<double> value, double fallback) {
    if (!value)
        return fallback;
    if (!(*value >= 0))
        return 0;
    return std::min(*value, 1.0);
}

} // namespace

double SVGGraphic::Reader::resolveLength(std::optional<std::string_view> text, Axis axis,
                                         double fallback) const {
    if (!text)
        return fallback;
    const auto trimmed = detail::trimmedSpacesAndTabs(*text);
    if (trimmed.empty())
        return fallback;
    // Percentages go first. They scale the size of the viewBox and do not add its origin: with x
    // 10 and width 200, a horizontal "50%" is 100, not 110. On the diagonal of a 100 by 100 box,
    // √20000 / √2 is 100, so "50%" is 50.
    if (const auto fraction = percentageFraction(trimmed)) {
        const auto &box = graphic.viewBox;
        switch (axis) {
        case Axis::horizontal:
            return *fraction * box.width;
        case Axis::vertical:
            return *fraction * box.height;
        case Axis::diagonal:
            return *fraction * std::sqrt(box.width * box.width + box.height * box.height)
                   / 1.4142135623730951;
        }
    }
    // Text that `parseLength` declines gets a second try as a plain number, and the fallback
    // applies when that fails too. A percentage whose number did not convert also ends up here.
    if (const auto length = parseLength(trimmed))
        return *length;
    return zedaridev::parseDouble(trimmed).value_or(fallback);
}

SVGGraphic::Paint SVGGraphic::Reader::resolvePaint(std::string_view text,
                                                   const std::optional<std::string> &currentColor) {
    // A value of url references with fallbacks is followed in a loop: each fallback is the rest
    // of the text, so a long list costs a step per reference and no stack.
    std::string_view value = detail::trimmedSpacesAndTabs(text);
    // The loop ends because each further pass works on a shorter text: the rest after a closing
    // bracket.
    while (true) {
        if (value == "none" || value == "transparent")
            return Paint::none();
        if (value == "currentColor") {
            // An unreadable current colour turns black without a note, while an unreadable colour
            // written in the value itself is noted below.
            const auto color = parseColor(currentColor ? std::string_view(*currentColor) : "black");
            return Paint::color(color.value_or("000000"));
        }
        if (!value.starts_with("url(")) {
            if (auto color = parseColor(value))
                return Paint::color(std::move(*color));
            return Paint::color(noteUnreadableColor(value));
        }
        // For "url(#a) red" the bracket is at 6, so the reference is "#a", trimmed to "a", and the
        // fallback is "red". With no closing bracket the whole rest is the reference and there is
        // no fallback.
        const auto close = value.find(')');
        const auto reference = trimmedOf(
            value.substr(4, close == std::string_view::npos ? std::string_view::npos : close - 4),
            "#'\" ");
        // A gradient that resolves wins at once, and the text after the bracket is not looked at.
        if (auto gradient = resolveGradient(reference))
            return Paint::gradient(std::move(*gradient));
        // The value was trimmed at its end already, so only the fallback's start needs it.
        const auto fallback = close == std::string_view::npos
                                  ? std::string_view()
                                  : detail::withoutLeadingSpacesAndTabs(value.substr(close + 1));
        if (fallback.empty()) {
            note("pattern fills");
            return Paint::none();
        }
        value = fallback;
    }
}

std::optional<std::string> SVGGraphic::Reader::chainAttribute(std::string_view name,
                                                              const std::vector<XMLPiece> &chain) {
    // The chain starts with the gradient first asked for, so its own attributes override those of
    // the elements it links to.
    for (const auto &element : chain)
        if (auto value = element.attribute(name))
            return value;
    return std::nullopt;
}

std::string SVGGraphic::Reader::noteUnreadableColor(std::string_view value) {
    // The value is part of the note, so two different unreadable colours leave two notes, while a
    // repeated one leaves a single note.
    note("color '" + std::string(value) + "'");
    return "000000";
}

std::optional<SVGGraphic::Gradient> SVGGraphic::Reader::resolveGradient(std::string_view id) {
    // A gradient reads the same wherever it is used, and its notes are recorded once anyway.
    const auto cached = m_resolvedGradients.find(std::string(id));
    // Failures are cached as well, as an empty optional. `gradients` must therefore be filled by
    // `collectRules` before the first lookup: a gradient added after its id was asked for would
    // not be seen.
    if (cached != m_resolvedGradients.end())
        return cached->second;

    std::vector<XMLPiece> chain;
    std::string current(id);
    // A link to an unknown id just ends the chain, and the elements gathered so far still make a
    // gradient.
    while (chain.size() < maximumGradientChain) {
        const auto found = gradients.find(current);
        if (found == gradients.end())
            break;
        // Cuts loops: when a links to b and b back to a, the chain is a, b and stops as a comes up
        // again. Without this it would repeat the pair up to the maximum length.
        if (std::any_of(chain.begin(), chain.end(), [&](const XMLPiece &element) {
                return element.attribute("id") == current;
            }))
            break;
        chain.push_back(found->second);
        // When an element has both link attributes, "xlink:href" wins over "href".
        auto link = found->second.attribute("xlink:href");
        if (!link)
            link = found->second.attribute("href");
        if (!link)
            break;
        current = std::string(trimmedOf(*link, "# "));
    }
    std::optional<Gradient> result;
    if (!chain.empty())
        result = gradientOfChain(chain);
    m_resolvedGradients.emplace(std::string(id), result);
    return result;
}

// The chain must not be empty, since its front decides whether the gradient is linear or radial. A
// radial gradient that links to a linear one stays radial and takes what it lacks from there.
// Members are filled in order: `userSpace` must be set before the coordinates are read.
SVGGraphic::Gradient SVGGraphic::Reader::gradientOfChain(const std::vector<XMLPiece> &chain) {
    Gradient gradient;
    gradient.radial = chain.front().localName() == "radialGradient";
    gradient.userSpace = chainAttribute("gradientUnits", chain) == "userSpaceOnUse";
    if (const auto spread = chainAttribute("spreadMethod", chain); spread && *spread != "pad")
        note("repeating gradients");

    // Stops come from the first element of the chain that has some; stops of different elements
    // are not merged.
    for (const auto &element : chain) {
        const auto stops = childrenNamed(element, "stop");
        if (stops.empty())
            continue;
        double previous = 0;
        for (const auto &stop : stops) {
            // The empty parent style means that a stop inherits nothing from the gradient element
            // around it.
            const auto style = computedStyle(stop, {});
            // This local holds the string that `offsetText` views, so it has to stay alive while
            // the offset is parsed.
            const auto offsetAttribute = stop.attribute("offset").value_or("0");
            const auto offsetText = detail::trimmedSpacesAndTabs(offsetAttribute);
            double offset = offsetText.ends_with('%')
                                ? percentageFraction(offsetText).value_or(0)
                                : zedaridev::parseDouble(offsetText).value_or(0);
            // Offsets may not decrease and end at 1 at most: 0.6, 0.4, 1.5 become 0.6, 0.6, 1. The
            // negated comparison also replaces NaN, and a negative first offset becomes 0.
            if (!(offset >= previous))
                offset = previous;
            offset = std::min(offset, 1.0);
            previous = offset;

            Gradient::Stop result;
            result.offset = offset;
            const auto colorEntry = style.find("stop-color");
            std::string colorText = colorEntry == style.end() ? "black" : colorEntry->second;
            // No current colour is looked up for stops, so the keyword reads as black here and
            // leaves no note.
            if (colorText == "currentColor")
                colorText = "black";
            auto color = parseColor(colorText);
            result.color = color ? std::move(*color) : noteUnreadableColor(colorText);
            const auto opacityEntry = style.find("stop-opacity");
            result.opacity = clampedStopNumber(opacityEntry == style.end()
                                                   ? std::nullopt
                                                   : zedaridev::parseDouble(opacityEntry->second),
                                               1);
            gradient.stops.push_back(std::move(result));
        }
        break;
    }
    gradient.transform = parseTransform(optionalView(chainAttribute("gradientTransform", chain)));

    const auto &box = graphic.viewBox;
    // Each coordinate: the chain's value on its axis, or its default when absent.
    const auto coordinate = [&](std::string_view name, Axis axis, double boundingBoxDefault,
                                double userSpaceDefault, double unreadable) {
        // An absent attribute takes the default of the unit system in force. One that is present
        // but unreadable gives 0 in user space and `unreadable` in bounding-box units.
        const auto text = chainAttribute(name, chain);
        if (!text)
            return gradient.userSpace ? userSpaceDefault : boundingBoxDefault;
        const auto trimmed = detail::trimmedSpacesAndTabs(*text);
        if (gradient.userSpace)
            return resolveLength(trimmed, axis, 0);
        return boundingBoxCoordinate(trimmed, unreadable);
    };
    if (gradient.radial) {
        // The centre is read before the focal point because it is the default of fx and fy. With
        // no attributes and a viewBox of 0 0 200 100, user space gives centre (100, 50) and radius
        // 100, while bounding-box units give (0.5, 0.5) and 0.5.
        const double cx = coordinate("cx", Axis::horizontal, 0.5, box.x + 0.5 * box.width, 0.5);
        const double cy = coordinate("cy", Axis::vertical, 0.5, box.y + 0.5 * box.height, 0.5);
        const double fx = coordinate("fx", Axis::horizontal, cx, cx, 0.5);
        const double fy = coordinate("fy", Axis::vertical, cy, cy, 0.5);
        gradient.radius = coordinate("r", Axis::diagonal, 0.5, 0.5 * box.width, 0.5);
        // For a radial gradient `start` is the centre and `end` the focal point; for a linear one
        // they are the two ends of its axis.
        gradient.start = {cx, cy};
        gradient.end = {fx, fy};
    } else {
        gradient.start = {coordinate("x1", Axis::horizontal, 0, box.x, 0),
                          coordinate("y1", Axis::vertical, 0, box.y, 0)};
        gradient.end = {coordinate("x2", Axis::horizontal, 1, box.x + box.width, 1),
                        coordinate("y2", Axis::vertical, 0, box.y, 0)};
    }
    return gradient;
}

// Picks the outline by the element's local name. A name not handled here, or a shape without
// usable size, gives an empty list.
std::vector<SVGGraphic::Segment> SVGGraphic::Reader::shapeSegments(const XMLPiece &element) const {
    const auto name = element.localName();
    const auto length = [&](std::string_view attribute, Axis axis) {
        return resolveLength(optionalView(element.attribute(attribute)), axis, 0);
    };
    // Tells an absent attribute from one that is 0, which `length` cannot do as it gives 0 for
    // both.
    const auto hasAttribute = [&](std::string_view attribute) {
        return element.attributeValueRange(attribute).has_value();
    };
    std::vector<Segment> segments;
    // Four quarter arcs from the rightmost point towards greater y and back. For radius 10 about
    // (0, 0) the first cubic has controls (10, 5.52) and (5.52, 10) and ends at (0, 10).
    const auto ellipse = [&](double cx, double cy, double rx, double ry) {
        const double kx = circleFactor * rx;
        const double ky = circleFactor * ry;
        segments = {
            Segment::move({cx + rx, cy}),
            Segment::cubic({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry}),
            Segment::cubic({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy}),
            Segment::cubic({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry}),
            Segment::cubic({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy}),
            Segment::close(),
        };
    };

    if (name == "path") {
        if (const auto data = element.attribute("d"))
            segments = parsePathData(*data);
    } else if (name == "rect") {
        const double x = length("x", Axis::horizontal);
        const double y = length("y", Axis::vertical);
        const double w = length("width", Axis::horizontal);
        const double h = length("height", Axis::vertical);
        // Written as negations so that a NaN size draws nothing, like zero and negative ones.
        if (!(w > 0) || !(h > 0))
            return segments;
        const bool hasRx = hasAttribute("rx");
        const bool hasRy = hasAttribute("ry");
        const auto rxValue = hasRx ? length("rx", Axis::horizontal) : 0;
        const auto ryValue = hasRy ? length("ry", Axis::vertical) : 0;
        // A corner radius that is not given copies the other one, so rx="5" alone rounds by 5 both
        // ways.
        const double horizontal = hasRx ? rxValue : ryValue;
        const double vertical = hasRy ? ryValue : rxValue;
        double rx = 0;
        double ry = 0;
        if ((hasRx || hasRy) && !(vertical < 0)) {
            // Radii stop at half a side so that opposite corners cannot overlap: a 20 by 10 rect
            // with rx 8 alone gets 8 across and min(8, 5) = 5 down.
            rx = std::min(std::max(horizontal, 0.0), w / 2);
            ry = std::min(vertical, h / 2);
        }
        const double right = x + w;
        const double bottom = y + h;
        // Rounding needs both radii above 0; if one is 0 the corners are square.
        if (!(rx > 0) || !(ry > 0)) {
            segments = {Segment::move({x, y}), Segment::line({right, y}),
                        Segment::line({right, bottom}), Segment::line({x, bottom}),
                        Segment::close()};
            return segments;
        }
        const double kx = circleFactor * rx;
        const double ky = circleFactor * ry;
        // Begins after the top left corner and goes along the top, right, bottom and left sides.
        // When a radius is half a side, the straight line between two corners has length 0 but is
        // still written.
        segments = {
            Segment::move({x + rx, y}),
            Segment::line({right - rx, y}),
            Segment::cubic({right - rx + kx, y}, {right, y + ry - ky}, {right, y + ry}),
            Segment::line({right, bottom - ry}),
            Segment::cubic({right, bottom - ry + ky}, {right - rx + kx, bottom},
                           {right - rx, bottom}),
            Segment::line({x + rx, bottom}),
            Segment::cubic({x + rx - kx, bottom}, {x, bottom - ry + ky}, {x, bottom - ry}),
            Segment::line({x, y + ry}),
            Segment::cubic({x, y + ry - ky}, {x + rx - kx, y}, {x + rx, y}),
            Segment::close(),
        };
    } else if (name == "circle") {
        const double r = length("r", Axis::diagonal);
        if (r > 0)
            ellipse(length("cx", Axis::horizontal), length("cy", Axis::vertical), r, r);
    } else if (name == "ellipse") {
        const bool hasRx = hasAttribute("rx");
        const bool hasRy = hasAttribute("ry");
        // With neither radius given nothing is drawn; with one, the other copies it below,
        // percentages still being taken on the axis of the attribute that was given.
        if (!hasRx && !hasRy)
            return segments;
        const double rx = hasRx ? length("rx", Axis::horizontal) : length("ry", Axis::vertical);
        const double ry = hasRy ? length("ry", Axis::vertical) : rx;
        if (rx > 0 && ry > 0)
            ellipse(length("cx", Axis::horizontal), length("cy", Axis::vertical), rx, ry);
    } else if (name == "line") {
        segments = {Segment::move({length("x1", Axis::horizontal), length("y1", Axis::vertical)}),
                    Segment::line({length("x2", Axis::horizontal), length("y2", Axis::vertical)})};
    } else if (name == "polyline" || name == "polygon") {
        const auto numbers = parseNumberList(element.attribute("points").value_or(""));
        // Fewer than four numbers are fewer than two points, which make no line.
        if (numbers.size() < 4)
            return segments;
        segments.push_back(Segment::move({numbers[0], numbers[1]}));
        // An odd number left at the end is dropped: "0 0 10 0 10" gives the points (0, 0) and (10,
        // 0).
        for (std::size_t at = 2; at + 1 < numbers.size(); at += 2)
            segments.push_back(Segment::line({numbers[at], numbers[at + 1]}));
        if (name == "polygon")
            segments.push_back(Segment::close());
    }
    return segments;
}

} // namespace excelengine
