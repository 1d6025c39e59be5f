/*
 * Turns the drawing markup under a sheet anchor into `SourceDrawing` values. `anchorOf` reads
 * where the anchor sits, then `collectDrawings` goes down through groups and calls `shapeOf` for
 * each shape or connector, which puts the drawing together from the colour, font, outline, inset
 * and text readers. Missing elements travel through the lookups as empty optionals, so most
 * readers end in a default instead of an error. Lengths in EMU become points on the way. The only
 * things shared are the constant tables and the result list that `collectDrawings` appends to.
 */
#pragma once

#include "ExcelEngine/document/SourceDrawing.h"
#include "ExcelEngine/document/SourceDrawingReader.h"
#include "ExcelEngine/document/detail/DrawingLookups.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/styles/Font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The drawing readers of SourceDrawingReader.h, written once over any element type with the
/// lookups of `XMLPiece` (localName, attribute, text, firstElement, children): the public
/// functions read pieces, the sheet listing reads `WrittenElement`s, and a test holds the two
/// equal on the corpus.
namespace excelengine::detail {

// The theme colour names in the order of the theme's colour indexes.
inline constexpr std::array<std::string_view, 12> themeColorNames = {
    "lt1",     "dk1",     "lt2",     "dk2",     "accent1", "accent2",
    "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};

// Scheme colour names that stand for a theme colour name.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> schemeColorAliases = {
    {
        {"tx1", "dk1"},
        {"bg1", "lt1"},
        {"tx2", "dk2"},
        {"bg2", "lt2"},
    }};

// The children of a paragraph that hold text.
inline constexpr std::array<std::string_view, 2> textRunElements = {"r", "fld"};

// Each body inset with its default in EMU.
inline constexpr std::array<std::pair<std::string_view, double>, 4> bodyInsetNames = {{
    {"lIns", 91440},
    {"tIns", 45720},
    {"rIns", 91440},
    {"bIns", 45720},
}};

// The width of a line that names none: 9,525 EMU.
inline constexpr double defaultLineWidth = 0.75;

// A linear search, meant for short constant tables; the elements need only compare with a
// `string_view`.
template <typename List>
bool listHolds(const List &list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Zero for a missing element, a missing attribute or unreadable text alike, so a caller that must
// tell these from a real 0 has to read the attribute itself, as `outlineOf` and `insetOf` do. At
// 12,700 EMU to the point, "914400" gives 72.
template <typename Element>
double emuAttributePoints(const std::optional<Element> &element, std::string_view name) {
    return numberOf(attributeOf(element, name)).value_or(0) / emuPerPoint;
}

// The same conversion for elements such as `colOff`, which carry the number as their text and not
// in an attribute.
template <typename Element>
double emuTextPoints(const std::optional<Element> &element) {
    return element ? numberOf(element->text()).value_or(0) / emuPerPoint : 0;
}

// The element is looked for at any depth below `parent`, and `parent` itself counts when it has
// that name.
template <typename Element>
double attributePoints(std::string_view elementName, std::string_view attributeName,
                       const std::optional<Element> &parent) {
    return emuAttributePoints(firstNamed(parent, elementName), attributeName);
}

// The offset and extent of an xfrm (off and ext, or chOff and chExt) in points.
template <typename Element>
SourceDrawing::Frame frameOf(const std::optional<Element> &transform, std::string_view offset,
                             std::string_view extent) {
    return {attributePoints(offset, "x", transform), attributePoints(offset, "y", transform),
            attributePoints(extent, "cx", transform), attributePoints(extent, "cy", transform)};
}

// Turns a zero-based index from the markup into a one-based one kept within 1 to `limit`: "4"
// gives 5, "-3" and missing text give 1, and a value far past the sheet gives `limit`.
template <typename Element>
std::int64_t markerIndexOf(const std::optional<Element> &element, std::int64_t limit) {
    const double value = element ? numberOf(element->text()).value_or(0) : 0;
    // `std::clamp` lets a NaN through, and converting that to an integer is undefined.
    if (!std::isfinite(value))
        return 1;
    // Clamped before the conversion, so no text can make it overflow.
    const double clamped = std::clamp(value, 0.0, static_cast<double>(limit - 1));
    // The conversion drops any fraction, so "2.7" becomes 2 and then 3. Clamping to `limit - 1`
    // above is what keeps this addition within `limit`.
    return static_cast<std::int64_t>(clamped) + 1;
}

// A marker that is absent yields column 1, row 1 and no offsets, since the empty optional passes
// through each lookup. The values stand in the order of the marker's fields, column before row.
template <typename Element>
SourceDrawing::Marker markerOf(std::string_view name, const Element &anchor) {
    const std::optional<Element> marker = anchor.firstElement(name);
    return {markerIndexOf(firstNamed(marker, "col"), zedaridev::CellRef::columnLimit),
            markerIndexOf(firstNamed(marker, "row"), zedaridev::CellRef::rowLimit),
            emuTextPoints(firstNamed(marker, "colOff")),
            emuTextPoints(firstNamed(marker, "rowOff"))};
}

// Any name other than the two cell anchors is read as an absolute anchor, so the caller decides
// which elements are anchors at all.
template <typename Element>
SourceDrawing::Anchor anchorOf(const Element &anchor) {
    const std::string_view kind = anchor.localName();
    // Returns before any extent is read, because the two markers already fix the size.
    if (kind == "twoCellAnchor")
        return SourceDrawing::Anchor::cells(markerOf("from", anchor), markerOf("to", anchor));
    // Only a direct child counts: the shape inside can have an `ext` in its own `xfrm`, which a
    // deep search would take when the anchor has none.
    const std::optional<Element> extent = childNamed(std::optional<Element>(anchor), "ext");
    const double width = emuAttributePoints(extent, "cx");
    const double height = emuAttributePoints(extent, "cy");
    if (kind == "oneCellAnchor")
        return SourceDrawing::Anchor::cell(markerOf("from", anchor), width, height);
    const std::optional<Element> position = anchor.firstElement("pos");
    return SourceDrawing::Anchor::absolute(emuAttributePoints(position, "x"),
                                           emuAttributePoints(position, "y"), width, height);
}

// The lightness a `shade` modifier leaves of a colour, 1 without one. A shade scales the colour
// in linear light; on the sRGB curve that keeps the fraction its encoding gives of full white,
// so 50 % darkens white to BCBCBC, the grey of a text box's default outline.
template <typename Element>
double shadeLightness(const std::optional<Element> &shade) {
    const std::optional<double> value = numberOf(attributeOf(shade, "val"));
    // A factor of 1 leaves the product in `schemeColorOf` unchanged.
    if (!value || !std::isfinite(*value))
        return 1;
    // The value is in thousandths of a percent, so "50000" is 0.5, which the curve below turns
    // into about 0.735.
    const double linear = std::clamp(*value / 100000, 0.0, 1.0);
    // The sRGB curve is a straight line close to black and a power function above it.
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// Gives a theme index and a tint rather than fixed RGB, so the colour still depends on the theme.
// None for a missing or unknown name.
template <typename Element>
std::optional<zedaridev::Color> schemeColorOf(const Element &scheme) {
    const std::optional<std::string> value = scheme.attribute("val");
    if (!value)
        return std::nullopt;
    std::string_view name = *value;
    // The loop may run on after a match because no target in the table is itself an alias.
    for (const auto &[alias, target] : schemeColorAliases)
        if (name == alias)
            name = target;
    // The position in the table is the theme index, so its order must not change: "tx1" becomes
    // "dk1", which is index 1.
    const auto found = std::find(themeColorNames.begin(), themeColorNames.end(), name);
    if (found == themeColorNames.end())
        return std::nullopt;
    const double modulation =
        numberOf(attributeOf(scheme.firstElement("lumMod"), "val")).value_or(100000);
    const std::optional<double> offset =
        numberOf(attributeOf(scheme.firstElement("lumOff"), "val"));
    // A positive `lumOff` alone sets a lightening tint: "60000" gives 0.6. Otherwise the
    // modulation, times any shade, gives a darkening one: `lumMod` "75000" gives 0.75 - 1 = -0.25,
    // and no modifier at all gives 0.
    const double tint =
        offset && *offset > 0
            ? *offset / 100000
            : modulation / 100000 * shadeLightness(scheme.firstElement("shade")) - 1;
    return zedaridev::Color::theme(found - themeColorNames.begin(), tint);
}

// Tries the kinds of colour in a fixed order, whatever their order in the markup, and searches the
// whole subtree for each. Pass the narrowest element that holds the colour, or one belonging to
// something else may be found.
template <typename Element>
std::optional<zedaridev::Color> colorOf(const std::optional<Element> &element) {
    using zedaridev::Color;
    if (!element)
        return std::nullopt;
    if (const std::optional<std::string> rgb = attributeOf(element->firstElement("srgbClr"), "val"))
        return Color::fromHex(*rgb);
    // Once a scheme colour is present its result is final: an unknown name gives none, and no
    // system colour is tried.
    if (const std::optional<Element> scheme = element->firstElement("schemeClr"))
        return schemeColorOf(*scheme);
    if (const std::optional<Element> system = element->firstElement("sysClr")) {
        // Uses the RGB value stored beside the system colour, so the result does not depend on the
        // machine reading it.
        if (const std::optional<std::string> last = system->attribute("lastClr"))
            return Color::fromHex(*last);
    }
    return std::nullopt;
}

// Lays the properties that are present over `base` and leaves the others as inherited.
// `readShapeText` chains it: the shape's font, then the paragraph's `defRPr`, then the run's
// `rPr`.
template <typename Element>
zedaridev::Font runFontOf(const std::optional<Element> &properties, zedaridev::Font base) {
    using zedaridev::Font;
    if (!properties)
        return base;
    // Sizes are in hundredths of a point: "1100" is 11.
    if (const std::optional<double> size = numberOf(properties->attribute("sz")))
        base.size = *size / 100;
    // Assigned whenever the attribute is there, so "0" switches off an inherited bold; a missing
    // attribute keeps it. Italic works the same way.
    if (const std::optional<std::string> bold = properties->attribute("b"))
        base.bold = isTrueAttribute(bold);
    if (const std::optional<std::string> italic = properties->attribute("i"))
        base.italic = isTrueAttribute(italic);
    if (const std::optional<std::string> typeface =
            attributeOf(properties->firstElement("latin"), "typeface")) {
        // These prefixes refer to the theme's major and minor fonts and are not font names, so
        // they set the scheme and leave the name alone.
        if (typeface->starts_with("+mj-"))
            base.scheme = Font::Scheme::major;
        else if (typeface->starts_with("+mn-"))
            base.scheme = Font::Scheme::minor;
        else
            base.name = *typeface;
    }
    if (std::optional<zedaridev::Color> color = colorOf(properties->firstElement("solidFill")))
        base.color = std::move(color);
    // Every underline style is reduced to a single line, the wavy and double ones included.
    const std::optional<std::string> underline = properties->attribute("u");
    if (underline && *underline != "none")
        base.underline = Font::Underline::single;
    return base;
}

// An explicit width of 0 is kept; only a missing or unreadable one gets the default. "12700" gives
// 1 point.
template <typename Element>
zedaridev::Shape::Outline outlineOf(zedaridev::Color color, const std::optional<Element> &line) {
    const std::optional<double> width = numberOf(attributeOf(line, "w"));
    return {std::move(color), width ? *width / emuPerPoint : defaultLineWidth};
}

// A written inset wins even when it is 0. Otherwise the table's default applies: 7.2 points for
// left and right, 3.6 for top and bottom. A name outside the table gives 0.
template <typename Element>
double insetOf(std::string_view name, const std::optional<Element> &bodyProperties) {
    if (const std::optional<double> inset = numberOf(attributeOf(bodyProperties, name)))
        return *inset / emuPerPoint;
    for (const auto &[inset, standard] : bodyInsetNames)
        if (inset == name)
            return standard / emuPerPoint;
    return 0;
}

// The shape's text font before any run properties: Aptos 11, with the colour and theme font
// of the shape style's font reference.
template <typename Element>
zedaridev::Font shapeFontOf(const std::optional<Element> &fontReference) {
    using zedaridev::Font;
    Font font(std::string("Aptos"), 11.0, /*bold=*/false, /*italic=*/false, std::nullopt,
              /*strikethrough=*/false, std::nullopt);
    font.color = colorOf(fontReference);
    const std::optional<std::string> index = attributeOf(fontReference, "idx");
    // A missing `idx` equals neither text, so the scheme then stays as constructed.
    if (index == "major")
        font.scheme = Font::Scheme::major;
    else if (index == "minor")
        font.scheme = Font::Scheme::minor;
    return font;
}

// Fills `runs` first and then joins them into `text`, so the two agree only if `drawing` arrives
// with both empty, as in `shapeOf`.
template <typename Element>
void readShapeText(const std::optional<Element> &textBody, const zedaridev::Font &baseFont,
                   SourceDrawing &drawing) {
    if (!textBody)
        return;
    std::size_t paragraph = 0;
    for (const Element &p : textBody->children()) {
        if (p.localName() != "p")
            continue;
        const zedaridev::Font paragraphFont = runFontOf(p.firstElement("defRPr"), baseFont);
        // The break goes before each paragraph but the first, so none trails at the end:
        // paragraphs "A", empty and "B" give "A\n\nB". It is counted by paragraph and not by run,
        // so an empty first paragraph still gets its break.
        if (paragraph++ != 0)
            drawing.runs.emplace_back("\n", paragraphFont);
        for (const Element &run : p.children()) {
            const std::string_view name = run.localName();
            if (name == "br") {
                drawing.runs.emplace_back("\n", paragraphFont);
            } else if (listHolds(textRunElements, name)) {
                // A run without a `t` still adds an empty run, which keeps its font in the list.
                const std::optional<Element> text = run.firstElement("t");
                drawing.runs.emplace_back(text ? text->text() : std::string(),
                                          runFontOf(run.firstElement("rPr"), paragraphFont));
            }
        }
    }
    for (const auto &run : drawing.runs)
        drawing.text += run.first;
}

// Reads one `sp` or `cxnSp`. Some lookups take direct children only and others search deep; the
// difference matters where a line, a fill and a style can hold elements of the same name.
template <typename Element>
SourceDrawing shapeOf(const Element &shape, const SourceDrawing::Anchor &anchor) {
    using zedaridev::Color;
    const std::optional<Element> properties = childNamed(std::optional<Element>(shape), "spPr");
    const std::optional<Element> transform = firstNamed(properties, "xfrm");
    // Everything about the line is looked up under this element, so a shape without one falls back
    // to its style and the defaults.
    const std::optional<Element> line = childNamed(properties, "ln");
    const std::optional<Element> textBody = shape.firstElement("txBody");
    const std::optional<Element> bodyProperties = firstNamed(textBody, "bodyPr");
    const bool textBox = isTrueAttribute(attributeOf(shape.firstElement("cNvSpPr"), "txBox"));

    SourceDrawing drawing;
    drawing.anchor = anchor;

    // A text box keeps its own name whatever preset it carries; any other shape without a preset
    // counts as "rect".
    drawing.geometry =
        textBox ? "textBox"
                : attributeOf(firstNamed(properties, "prstGeom"), "prst").value_or("rect");
    // Tested first, because a custom outline normally has no preset and would otherwise pass as
    // the default "rect".
    if (firstNamed(properties, "custGeom"))
        drawing.diagnostic = std::string(customGeometryDiagnostic);
    else if (!listHolds(exactShapePresets, drawing.geometry))
        drawing.diagnostic = std::string(approximatedPresetDiagnostic);

    drawing.name = attributeOf(shape.firstElement("cNvPr"), "name").value_or("Shape");
    // Angles are in 60,000ths of a degree: "5400000" is 90.
    drawing.rotation = numberOf(attributeOf(transform, "rot")).value_or(0) / 60000;
    drawing.flipH = isTrueAttribute(attributeOf(transform, "flipH"));
    drawing.flipV = isTrueAttribute(attributeOf(transform, "flipV"));

    // The shape's own fill wins over the style's, which stays beside a gradient or pattern.
    if (!childNamed(properties, "noFill")) {
        // Direct children only, since the `ln` inside `spPr` can hold a `solidFill` that belongs
        // to the line. Once a `solidFill` is there the style is not asked, even if its colour
        // cannot be read.
        if (const std::optional<Element> solid = childNamed(properties, "solidFill"))
            drawing.fill = colorOf(solid);
        else
            drawing.fill = colorOf(shape.firstElement("fillRef"));
    }

    // Searched through all of spPr, so a gradient line of a shape without a gradient fill
    // gives the gradient.
    if (const std::optional<Element> gradient = firstNamed(properties, "gradFill")) {
        // Stops keep their order in the markup, and one without a readable colour is left out.
        // Position "50000" becomes 0.5.
        for (const Element &stop : elementsNamed(*gradient, "gs"))
            if (std::optional<Color> color = colorOf(std::optional<Element>(stop)))
                drawing.gradient.emplace_back(numberOf(stop.attribute("pos")).value_or(0) / 100000,
                                              std::move(*color));
        drawing.gradientAngle =
            numberOf(attributeOf(gradient->firstElement("lin"), "ang")).value_or(0) / 60000;
    }

    // A style reference of index 0 names no line of the theme.
    std::optional<Element> lineReference = shape.firstElement("lnRef");
    // A missing or unreadable `idx` is an empty optional and so unequal to 0.0, which keeps the
    // reference.
    if (numberOf(attributeOf(lineReference, "idx")) == 0.0)
        lineReference.reset();
    const std::optional<Element> lineFill = firstNamed(line, "solidFill");
    std::optional<Color> lineColor = colorOf(lineFill ? lineFill : lineReference);
    // An explicit `noFill` on the line also suppresses a colour that came from the style. The
    // width is still read from `line`, so a styled outline without an `ln` gets the default width.
    if (lineColor && !firstNamed(line, "noFill"))
        drawing.outline = outlineOf(std::move(*lineColor), line);
    drawing.dash = attributeOf(firstNamed(line, "prstDash"), "val").value_or("solid");
    drawing.head = attributeOf(firstNamed(line, "headEnd"), "type").value_or("none");
    drawing.tail = attributeOf(firstNamed(line, "tailEnd"), "type").value_or("none");

    readShapeText(textBody, shapeFontOf(shape.firstElement("fontRef")), drawing);
    // The first `pPr` found speaks for the whole shape, so differing alignments of later
    // paragraphs are not kept.
    drawing.horizontal =
        attributeOf(firstNamed(textBody, "pPr"), "algn").value_or(textBox ? "l" : "ctr");
    drawing.vertical = attributeOf(bodyProperties, "anchor").value_or("t");
    drawing.verticalOverflow = attributeOf(bodyProperties, "vertOverflow").value_or("overflow");
    drawing.insets.reserve(bodyInsetNames.size());
    // Stored in table order, left, top, right, bottom, so readers can go by position.
    for (const auto &[name, standard] : bodyInsetNames)
        drawing.insets.push_back(insetOf(name, bodyProperties));
    return drawing;
}

// Call it with the children of an anchor: an anchor element matches none of the names below and
// would yield nothing. `groups` lists the enclosing groups from the outermost in, and drawings are
// appended in document order after whatever `result` already holds.
template <typename Element>
void collectDrawings(const Element &element, const std::vector<SourceDrawing::Group> &groups,
                     const SourceDrawing::Anchor &anchor, std::vector<SourceDrawing> &result) {
    const std::string_view name = element.localName();
    if (name == "grpSp") {
        // Recursion is bounded by the group limit: a deeper group is not entered at all.
        if (groups.size() >= maximumGroupDepth)
            return;
        const std::optional<Element> transform =
            firstNamed(childNamed(std::optional<Element>(element), "grpSpPr"), "xfrm");
        // A copy, so that siblings of this group do not inherit its entry.
        std::vector<SourceDrawing::Group> inner = groups;
        // The first frame is where the group lies in its parent, the second the coordinate space
        // its children are written in; both are needed to map a child outward.
        inner.push_back({frameOf(transform, "off", "ext"), frameOf(transform, "chOff", "chExt"),
                         numberOf(attributeOf(transform, "rot")).value_or(0) / 60000,
                         isTrueAttribute(attributeOf(transform, "flipH")),
                         isTrueAttribute(attributeOf(transform, "flipV"))});
        for (const Element &child : element.children())
            collectDrawings(child, inner, anchor, result);
        return;
    }
    // Other elements, pictures among them, are passed over without a diagnostic.
    if (name != "sp" && name != "cxnSp")
        return;
    SourceDrawing drawing = shapeOf(element, anchor);
    // Only a grouped shape needs its own frame, which is given in the innermost group's child
    // coordinates; outside groups the anchor alone places it.
    if (!groups.empty()) {
        drawing.groups = groups;
        drawing.localFrame = frameOf(
            firstNamed(childNamed(std::optional<Element>(element), "spPr"), "xfrm"), "off", "ext");
    }
    result.push_back(std::move(drawing));
}

} // namespace excelengine::detail
