#pragma once

#include "ExcelEngine/document/SourceDrawing.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/styles/Font.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The readers that turn the anchors, group shapes and shapes of a kept drawing part into
/// `SourceDrawing` values for display. They never fail: a missing element or attribute gives
/// its default, a number that does not read whole in the C locale counts as missing, and a
/// colour that cannot be read is left out.
///
/// Elements are matched by local name, so any namespace prefix is accepted; attributes by their
/// exact written name, values decoded. DrawingML lengths are EMU (12,700 to the point), angles
/// 60,000ths of a degree and positions 100,000ths.

namespace excelengine {

/// EMU per point.
inline constexpr double emuPerPoint = 12700;
/// Group shapes nested deeper than this are dropped with everything inside them.
inline constexpr std::size_t maximumGroupDepth = 32;

/// Presets the display draws exactly; any other gets a note that it is approximated.
inline constexpr std::array<std::string_view, 12> exactShapePresets = {
    "rect",       "textBox",   "ellipse", "roundRect",
    "diamond",    "triangle",  "line",    "straightConnector1",
    "rightArrow", "leftArrow", "upArrow", "downArrow"};

/// The note of a shape drawn with custom geometry.
inline constexpr std::string_view customGeometryDiagnostic =
    "Custom shape geometry is preserved but not yet rendered.";
/// The note of a preset the display only approximates.
inline constexpr std::string_view approximatedPresetDiagnostic =
    "This shape preset is approximated for display.";

/// The anchor element (`oneCellAnchor`, `twoCellAnchor`, anything else read as
/// `absoluteAnchor`) in sheet terms.
SourceDrawing::Anchor readSourceAnchor(const XMLPiece &anchor);

/// The marker element `name` ("from" or "to"), the first of that name in `anchor`: 1-based
/// column and row clamped to the sheet, offsets in points (not clamped). A missing marker is
/// column 1, row 1 at no offset.
SourceDrawing::Marker readAnchorMarker(std::string_view name, const XMLPiece &anchor);

/// The 0-based index that the text of a `col` or `row` element holds, made 1-based and clamped
/// to 1...`limit`; 1 when the element is missing or its text is not a number.
std::int64_t markerIndex(const std::optional<XMLPiece> &element, std::int64_t limit);

/// The attribute `attributeName` of the first `elementName` in `parent`, in points; 0 when the
/// parent, the element, the attribute or its number is missing.
double childAttributePoints(std::string_view elementName, std::string_view attributeName,
                            const std::optional<XMLPiece> &parent);

/// Appends to `result` the drawings of one object of an anchor: a group shape with all its
/// members (depth first, in document order), a shape or a connector. `groups` are the open
/// groups, outermost first; a group met when `maximumGroupDepth` are open is dropped with
/// everything in it, and every other object (pictures, chart frames, markup-compatibility
/// wrappers, the anchor's markers) contributes nothing.
void collectSourceDrawings(const XMLPiece &element, const std::vector<SourceDrawing::Group> &groups,
                           const SourceDrawing::Anchor &anchor, std::vector<SourceDrawing> &result);

/// The drawing of an `sp` (shape or text box) or `cxnSp` (connector) element standing at
/// `anchor`: geometry and its note, rotation and flips, fill, gradient, line, text runs with
/// their fonts, alignment and insets. `localFrame` and `groups` are left empty for the caller.
SourceDrawing readSourceShape(const XMLPiece &shape, const SourceDrawing::Anchor &anchor);

/// The colour inside a fill-like element (`solidFill`, a gradient stop, a style reference):
/// an RGB colour from `srgbClr` or `sysClr`, or a theme colour with the tint of its `lumMod`
/// and `lumOff`; none for a preset or unknown colour, or no element.
std::optional<zedaridev::Color> readDrawingColor(const std::optional<XMLPiece> &element);

/// `base` with the run properties of an `rPr` or `defRPr` element applied: size, bold, italic,
/// Latin typeface (a theme font reference sets the scheme and keeps the name), colour and
/// underline (any kind but "none" gives a single one). No element gives `base`.
zedaridev::Font applyRunProperties(const std::optional<XMLPiece> &properties, zedaridev::Font base);

/// A line of `color` whose width is the line element's `w` in points, 0.75 points when there
/// is no element or no readable width.
zedaridev::Shape::Outline readOutline(zedaridev::Color color, const std::optional<XMLPiece> &line);

/// The text inset `name` ("lIns", "tIns", "rIns", "bIns") of a `bodyPr` element in points;
/// the default inset (7.2 points left and right, 3.6 top and bottom) when it is missing.
double readBodyInset(std::string_view name, const std::optional<XMLPiece> &bodyProperties);

/// The decoded value of the element's first attribute, in written order, whose qualified name
/// ends in ":embed" (normally r:embed); none without one.
std::optional<std::string> embedAttributeValue(const XMLPiece &element);

} // namespace excelengine
