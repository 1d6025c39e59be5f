/*
 * Turns one shape or connector element into a display value by layering what the shape itself
 * writes over what its style references give. The shape reader looks up the property, line and
 * text elements once, then fills geometry, transform, fill, line and text from them. Absent
 * elements travel on as empty optionals, so each lookup ends in a default rather than a failure.
 * Fonts build up in three steps, from the shape to the paragraph to the run, and one colour reader
 * serves fills, gradient stops, lines and fonts.
 */
#include "ExcelEngine/document/SourceDrawingReader.h"
#include "ExcelEngine/document/detail/DrawingLookups.h"

#include <algorithm>
#include <utility>

namespace excelengine {

using detail::attributeOf;
using detail::childNamed;
using detail::firstNamed;
using detail::isTrueAttribute;
using detail::numberOf;
using zedaridev::Color;
using zedaridev::Font;

namespace {

// The theme colour names in the order of the theme's colour indexes.
constexpr std::array<std::string_view, 12> themeColorNames = {
    "lt1",     "dk1",     "lt2",     "dk2",     "accent1", "accent2",
    "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};

// Scheme colour names that stand for a theme colour name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> schemeColorAliases = {{
    {"tx1", "dk1"},
    {"bg1", "lt1"},
    {"tx2", "dk2"},
    {"bg2", "lt2"},
}};

// The children of a paragraph that hold text.
constexpr std::array<std::string_view, 2> textRunElements = {"r", "fld"};

// Each body inset with its default in EMU.
constexpr std::array<std::pair<std::string_view, double>, 4> bodyInsetNames = {{
    {"lIns", 91440},
    {"tIns", 45720},
    {"rIns", 91440},
    {"bIns", 45720},
}};

// The width of a line that names none: 9,525 EMU.
constexpr double defaultLineWidth = 0.75;

template <typename List>
bool listHolds(const List &list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Resolves the name to its position in the theme list and folds the luminance children into a
// single tint. A missing or unknown name gives no colour.
std::optional<Color> schemeColor(const XMLPiece &scheme) {
    const std::optional<std::string> value = scheme.attribute("val");
    if (!value)
        return std::nullopt;
    std::string_view name = *value;
    // No alias target is itself an alias, so letting the loop run on after a match cannot map a
    // name twice.
    for (const auto &[alias, target] : schemeColorAliases)
        if (name == alias)
            name = target;
    const auto found = std::find(themeColorNames.begin(), themeColorNames.end(), name);
    if (found == themeColorNames.end())
        return std::nullopt;
    const double modulation =
        numberOf(attributeOf(scheme.firstElement("lumMod"), "val")).value_or(100000);
    const std::optional<double> offset =
        numberOf(attributeOf(scheme.firstElement("lumOff"), "val"));
    // A positive offset alone sets the tint, and the modulation is then ignored: lumMod 40000 with
    // lumOff 60000 gives 0.6. Without one, the modulation darkens: lumMod 75000 gives -0.25, and a
    // missing lumMod gives 0, the plain theme colour.
    const double tint = offset && *offset > 0 ? *offset / 100000 : modulation / 100000 - 1;
    // The distance from the start of the list is the theme index, so "tx2" becomes "dk2" and then
    // 3. Reordering the list would change the colours.
    return Color::theme(found - themeColorNames.begin(), tint);
}

// The shape's text font before any run properties: Aptos 11, with the colour and theme font
// of the shape style's font reference.
Font shapeFont(const std::optional<XMLPiece> &fontReference) {
    Font font(std::string("Aptos"), 11.0, /*bold=*/false, /*italic=*/false, std::nullopt,
              /*strikethrough=*/false, std::nullopt);
    font.color = readDrawingColor(fontReference);
    const std::optional<std::string> index = attributeOf(fontReference, "idx");
    // An absent index equals neither name, so the scheme then stays as constructed.
    if (index == "major")
        font.scheme = Font::Scheme::major;
    else if (index == "minor")
        font.scheme = Font::Scheme::minor;
    return font;
}

// Appends the runs of the body in document order and then joins them into the plain text. It
// expects a drawing without runs or text, since it adds to both.
void readText(const std::optional<XMLPiece> &textBody, const Font &baseFont,
              SourceDrawing &drawing) {
    if (!textBody)
        return;
    std::size_t paragraph = 0;
    const std::size_t count = textBody->childCount();
    for (std::size_t i = 0; i < count; ++i) {
        const XMLPiece p = textBody->child(i);
        if (p.localName() != "p")
            continue;
        const Font paragraphFont = applyRunProperties(p.firstElement("defRPr"), baseFont);
        // Only paragraphs are counted, so elements before the first one cause no leading break.
        // Empty paragraphs still count: "A", an empty one and "B" give "A\n\nB".
        if (paragraph++ != 0)
            drawing.runs.emplace_back("\n", paragraphFont);
        const std::size_t runCount = p.childCount();
        for (std::size_t j = 0; j < runCount; ++j) {
            const XMLPiece run = p.child(j);
            const std::string_view name = run.localName();
            if (name == "br") {
                drawing.runs.emplace_back("\n", paragraphFont);
            } else if (listHolds(textRunElements, name)) {
                const std::optional<XMLPiece> text = run.firstElement("t");
                // A run without a text element is kept as an empty string with its own font.
                drawing.runs.emplace_back(
                    text ? text->text() : std::string(),
                    applyRunProperties(run.firstElement("rPr"), paragraphFont));
            }
        }
    }
    // Paragraph and line breaks are runs too, so the joined text contains them at the same places.
    for (const auto &run : drawing.runs)
        drawing.text += run.first;
}

} // namespace

// The kinds are tried in a fixed order and the first usable one decides. A scheme colour with an
// unknown name therefore ends the search with no colour, while an RGB element without a value lets
// it go on.
std::optional<Color> readDrawingColor(const std::optional<XMLPiece> &element) {
    if (!element)
        return std::nullopt;
    if (const std::optional<std::string> rgb = attributeOf(element->firstElement("srgbClr"), "val"))
        return Color::fromHex(*rgb);
    if (const std::optional<XMLPiece> scheme = element->firstElement("schemeClr"))
        return schemeColor(*scheme);
    if (const std::optional<XMLPiece> system = element->firstElement("sysClr")) {
        // The system colour's name is not resolved; the RGB value stored beside it is used, and
        // without that there is no colour.
        if (const std::optional<std::string> last = system->attribute("lastClr"))
            return Color::fromHex(*last);
    }
    return std::nullopt;
}

// Overwrites only what the element states, so everything else is inherited from the base. This is
// what lets the same function serve first for paragraph defaults and then for runs.
Font applyRunProperties(const std::optional<XMLPiece> &properties, Font base) {
    if (!properties)
        return base;
    // The size is written in hundredths of a point, so 1800 becomes 18.
    if (const std::optional<double> size = numberOf(properties->attribute("sz")))
        base.size = *size / 100;
    // Presence is tested apart from the value: a written "0" switches inherited bold off, while a
    // missing attribute keeps it.
    if (const std::optional<std::string> bold = properties->attribute("b"))
        base.bold = isTrueAttribute(bold);
    if (const std::optional<std::string> italic = properties->attribute("i"))
        base.italic = isTrueAttribute(italic);
    if (const std::optional<std::string> typeface =
            attributeOf(properties->firstElement("latin"), "typeface")) {
        if (typeface->starts_with("+mj-"))
            base.scheme = Font::Scheme::major;
        else if (typeface->starts_with("+mn-"))
            base.scheme = Font::Scheme::minor;
        else
            base.name = *typeface;
    }
    // A colour that cannot be read leaves the inherited one in place.
    if (std::optional<Color> color = readDrawingColor(properties->firstElement("solidFill")))
        base.color = std::move(color);
    const std::optional<std::string> underline = properties->attribute("u");
    if (underline && *underline != "none")
        base.underline = Font::Underline::single;
    return base;
}

zedaridev::Shape::Outline readOutline(Color color, const std::optional<XMLPiece> &line) {
    const std::optional<double> width = numberOf(attributeOf(line, "w"));
    // A width of 25400 becomes 2 points. A written 0 stays 0 and does not fall back to the
    // default.
    return {std::move(color), width ? *width / emuPerPoint : defaultLineWidth};
}

double readBodyInset(std::string_view name, const std::optional<XMLPiece> &bodyProperties) {
    if (const std::optional<double> inset = numberOf(attributeOf(bodyProperties, name)))
        return *inset / emuPerPoint;
    // Reached only without a readable value; 91440 then gives 7.2 points and 45720 gives 3.6. A
    // name outside the table gives 0.
    for (const auto &[inset, standard] : bodyInsetNames)
        if (inset == name)
            return standard / emuPerPoint;
    return 0;
}

SourceDrawing readSourceShape(const XMLPiece &shape, const SourceDrawing::Anchor &anchor) {
    const std::optional<XMLPiece> properties = childNamed(shape, "spPr");
    const std::optional<XMLPiece> transform = firstNamed(properties, "xfrm");
    const std::optional<XMLPiece> line = childNamed(properties, "ln");
    const std::optional<XMLPiece> textBody = shape.firstElement("txBody");
    const std::optional<XMLPiece> bodyProperties = firstNamed(textBody, "bodyPr");
    const bool textBox = isTrueAttribute(attributeOf(shape.firstElement("cNvSpPr"), "txBox"));

    SourceDrawing drawing;
    drawing.anchor = anchor;

    // The text box flag outranks any preset. A shape without a preset, including one with custom
    // geometry, is given "rect".
    drawing.geometry =
        textBox ? "textBox"
                : attributeOf(firstNamed(properties, "prstGeom"), "prst").value_or("rect");
    if (firstNamed(properties, "custGeom"))
        drawing.diagnostic = std::string(customGeometryDiagnostic);
    else if (!listHolds(exactShapePresets, drawing.geometry))
        drawing.diagnostic = std::string(approximatedPresetDiagnostic);

    drawing.name = attributeOf(shape.firstElement("cNvPr"), "name").value_or("Shape");
    // Angles are stored in 60,000ths of a degree, so 5400000 becomes 90.
    drawing.rotation = numberOf(attributeOf(transform, "rot")).value_or(0) / 60000;
    drawing.flipH = isTrueAttribute(attributeOf(transform, "flipH"));
    drawing.flipV = isTrueAttribute(attributeOf(transform, "flipV"));

    // The shape's own fill wins over the style's, which stays beside a gradient or pattern.
    if (!childNamed(properties, "noFill")) {
        // Only direct children are considered, because the line element inside the same properties
        // can hold a solid fill of its own, which must not colour the shape.
        if (const std::optional<XMLPiece> solid = childNamed(properties, "solidFill"))
            drawing.fill = readDrawingColor(solid);
        else
            drawing.fill = readDrawingColor(shape.firstElement("fillRef"));
    }

    // Searched through all of spPr, so a gradient line of a shape without a gradient fill
    // gives the gradient.
    if (const std::optional<XMLPiece> gradient = firstNamed(properties, "gradFill")) {
        // A stop whose colour cannot be read is dropped. Positions are 100,000ths, so 50000
        // becomes 0.5, and a missing one counts as 0.
        for (const XMLPiece &stop : elementsNamed(*gradient, "gs"))
            if (std::optional<Color> color = readDrawingColor(stop))
                drawing.gradient.emplace_back(numberOf(stop.attribute("pos")).value_or(0) / 100000,
                                              std::move(*color));
        drawing.gradientAngle =
            numberOf(attributeOf(gradient->firstElement("lin"), "ang")).value_or(0) / 60000;
    }

    // A solid fill on the line replaces the style's reference altogether; if its colour cannot be
    // read, the style is not consulted and there is no outline.
    const std::optional<XMLPiece> lineFill = firstNamed(line, "solidFill");
    std::optional<Color> lineColor =
        readDrawingColor(lineFill ? lineFill : shape.firstElement("lnRef"));
    // An explicit noFill on the line also suppresses a colour that came from the style.
    if (lineColor && !firstNamed(line, "noFill"))
        drawing.outline = readOutline(std::move(*lineColor), line);
    drawing.dash = attributeOf(firstNamed(line, "prstDash"), "val").value_or("solid");
    drawing.head = attributeOf(firstNamed(line, "headEnd"), "type").value_or("none");
    drawing.tail = attributeOf(firstNamed(line, "tailEnd"), "type").value_or("none");

    readText(textBody, shapeFont(shape.firstElement("fontRef")), drawing);
    // The first paragraph properties found set the alignment of the whole drawing. Without one,
    // text boxes go left and other shapes are centred.
    drawing.horizontal =
        attributeOf(firstNamed(textBody, "pPr"), "algn").value_or(textBox ? "l" : "ctr");
    drawing.vertical = attributeOf(bodyProperties, "anchor").value_or("t");
    drawing.insets.reserve(bodyInsetNames.size());
    // The table's order is the left, top, right, bottom order of the result, and four values are
    // stored even when there is no text body.
    for (const auto &[name, standard] : bodyInsetNames)
        drawing.insets.push_back(readBodyInset(name, bodyProperties));
    return drawing;
}

} // namespace excelengine
