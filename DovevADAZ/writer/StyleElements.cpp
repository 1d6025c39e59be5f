/*
 * Turns style values into SpreadsheetML element text, one function per kind of element. Small
 * helpers append single attributes or children, and the larger writers build on them and on the
 * colour writer, whose empty result for an absent colour lets callers append it unconditionally.
 * The differential writer reuses the fill, alignment, border and protection writers but renders
 * its font itself, because its switches have three states. The functions share no state, so the
 * same input gives the same text.
 */
#include "DovevADAZ/writer/StyleElements.h"

#include "ZedarIdev/styles/NumberFormat.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/xml/XML.h"

#include <cmath>
#include <variant>

namespace dovevadaz {

using zedaridev::Alignment;
using zedaridev::Border;
using zedaridev::Color;
using zedaridev::DifferentialStyle;
using zedaridev::Fill;
using zedaridev::Font;
using zedaridev::GradientFill;
using zedaridev::PatternFill;
using zedaridev::Protection;
using zedaridev::Side;
using zedaridev::XML;

namespace {

/// ` name="number"`, or nothing for a value that is not finite.
void appendNumberAttribute(std::string &out, std::string_view name, double value) {
    if (!std::isfinite(value))
        return;
    out.append(" ").append(name).append("=\"").append(XML::numberText(value)).append("\"");
}

/// An empty child `<name val="value"/>`; the value is escaped.
void appendValElement(std::string &out, std::string_view name, std::string_view value) {
    out.append("<").append(name).append(" val=\"").append(XML::escape(value)).append("\"/>");
}

// Serves both the full font and the differential font, so the two treat a missing or non-finite
// size alike: no element.
void appendSizeElement(std::string &out, const std::optional<double> &size) {
    if (!size || !std::isfinite(*size))
        return;
    out.append("<sz val=\"").append(XML::numberText(*size)).append("\"/>");
}

} // namespace

std::string colorElementXML(std::string_view name, const std::optional<Color> &color) {
    if (!color)
        return {};
    std::string out = "<" + std::string(name);
    // The visitor tests the payload type at compile time. The last branch takes whatever is
    // neither RGB, theme nor indexed and writes it as automatic, so a new kind of payload would
    // end up there too unless it gets its own branch.
    std::visit(
        [&out](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Color::Rgb>) {
                out.append(" rgb=\"").append(value.text).append("\"");
            } else if constexpr (std::is_same_v<T, Color::Theme>) {
                // The index is written even when it is 0. Theme 4 with a tint of -0.25 gives
                // theme="4" tint="-0.25", and with a tint of 0 just theme="4".
                out.append(" theme=\"").append(std::to_string(value.index)).append("\"");
                // Negative zero compares equal to zero and is left out with it.
                if (value.tint != 0.0 && std::isfinite(value.tint))
                    out.append(" tint=\"")
                        .append(zedaridev::shortestDoubleText(value.tint))
                        .append("\"");
            } else if constexpr (std::is_same_v<T, Color::Indexed>) {
                out.append(" indexed=\"").append(std::to_string(value.index)).append("\"");
            } else {
                out.append(" auto=\"1\"");
            }
        },
        color->payload());
    out.append("/>");
    return out;
}

// The element names come from the caller because a cell font and a rich-text run hold the same
// children under different names. The closing tag reuses the same name, so the pair matches.
std::string fontElementXML(const Font &font, std::string_view element,
                           std::string_view nameElement) {
    std::string out = "<" + std::string(element) + ">";
    // A switch that is off is left out instead of being written as 0, since absence already means
    // off in a full font. The differential font below differs on this point.
    if (font.bold)
        out.append("<b val=\"1\"/>");
    if (font.italic)
        out.append("<i val=\"1\"/>");
    if (font.strikethrough)
        out.append("<strike val=\"1\"/>");
    if (font.underline)
        appendValElement(out, "u", toString(*font.underline));
    if (font.verticalAlignment)
        appendValElement(out, "vertAlign", toString(*font.verticalAlignment));
    appendSizeElement(out, font.size);
    out.append(colorElementXML("color", font.color));
    if (font.name)
        appendValElement(out, nameElement, *font.name);
    if (font.family)
        appendValElement(out, "family", std::to_string(*font.family));
    if (font.charset)
        appendValElement(out, "charset", std::to_string(*font.charset));
    if (font.scheme)
        appendValElement(out, "scheme", toString(*font.scheme));
    out.append("</").append(element).append(">");
    return out;
}

std::string fillContentXML(const Fill &fill) {
    std::string out;
    // The pointer is null for a fill that is not a pattern. The code after this block then
    // dereferences the gradient without a test, so it relies on a fill being one or the other.
    if (const PatternFill *pattern = fill.patternFill()) {
        out.append("<patternFill");
        // A pattern of type none that does carry a colour still gets its colour children. Just the
        // type attribute is dropped.
        if (pattern->patternType != PatternFill::PatternType::none)
            out.append(" patternType=\"").append(toString(pattern->patternType)).append("\"");
        // One colour is enough to need the open form. The missing one then adds nothing, so a
        // solid fill with just a foreground holds a single fgColor child.
        if (!pattern->foregroundColor && !pattern->backgroundColor)
            return out.append("/>");
        out.append(">");
        out.append(colorElementXML("fgColor", pattern->foregroundColor));
        out.append(colorElementXML("bgColor", pattern->backgroundColor));
        return out.append("</patternFill>");
    }
    const GradientFill &gradient = *fill.gradientFill();
    out.append("<gradientFill");
    if (gradient.kind == GradientFill::Kind::path)
        out.append(" type=\"path\"");
    const std::pair<std::string_view, double> values[] = {{"degree", gradient.degree},
                                                          {"left", gradient.left},
                                                          {"right", gradient.right},
                                                          {"top", gradient.top},
                                                          {"bottom", gradient.bottom}};
    // Zero is the default of all five values and is left out. NaN compares unequal to zero and
    // passes this test, but appendNumberAttribute then drops it.
    for (const auto &[name, value] : values) {
        if (value != 0.0)
            appendNumberAttribute(out, name, value);
    }
    if (gradient.stops.empty())
        return out.append("/>");
    out.append(">");
    for (const GradientFill::Stop &stop : gradient.stops) {
        out.append("<stop");
        // Unlike the values above, a position of 0 is written, because the first stop usually sits
        // there and the attribute has no default to fall back on.
        appendNumberAttribute(out, "position", stop.position);
        out.append(">").append(colorElementXML("color", stop.color)).append("</stop>");
    }
    return out.append("</gradientFill>");
}

std::string borderElementXML(const Border &border) {
    std::string out = "<border";
    if (border.diagonalUp)
        out.append(" diagonalUp=\"1\"");
    if (border.diagonalDown)
        out.append(" diagonalDown=\"1\"");
    // Outline is on by default, so the attribute appears just to switch it off, the reverse of the
    // two diagonal flags.
    if (!border.outline)
        out.append(" outline=\"0\"");
    out.append(">");
    // The schema fixes the sequence of these children, so new sides cannot simply be added at the
    // end. The table holds pointers to avoid copying the sides.
    const std::pair<std::string_view, const Side *> sides[] = {{"left", &border.left},
                                                               {"right", &border.right},
                                                               {"top", &border.top},
                                                               {"bottom", &border.bottom},
                                                               {"diagonal", &border.diagonal}};
    for (const auto &[name, side] : sides) {
        out.append("<").append(name);
        // A colour without a line style draws nothing, so it is not written.
        if (!side->style) {
            // The element itself stays even without a style, so a default border still lists all
            // five sides.
            out.append("/>");
            continue;
        }
        out.append(" style=\"").append(toString(*side->style)).append("\">");
        out.append(colorElementXML("color", side->color));
        out.append("</").append(name).append(">");
    }
    return out.append("</border>");
}

std::string alignmentElementXML(const Alignment &alignment) {
    std::string out = "<alignment";
    if (alignment.horizontal)
        out.append(" horizontal=\"").append(toString(*alignment.horizontal)).append("\"");
    if (alignment.vertical)
        out.append(" vertical=\"").append(toString(*alignment.vertical)).append("\"");
    out.append(XML::flagAttribute("wrapText", alignment.wrapsText));
    out.append(XML::flagAttribute("shrinkToFit", alignment.shrinksToFit));
    // Zero is the default for indent and rotation, so an untouched alignment comes out as an
    // element without these attributes.
    if (alignment.indent != 0)
        out.append(XML::intAttribute("indent", alignment.indent));
    if (alignment.textRotation != 0)
        out.append(XML::intAttribute("textRotation", alignment.textRotation));
    return out.append("/>");
}

std::string protectionElementXML(const Protection &protection) {
    std::string out = "<protection locked=\"";
    out.append(protection.locked ? "1" : "0").append("\" hidden=\"");
    return out.append(protection.hidden ? "1" : "0").append("\"/>");
}

std::string dxfElementXML(const DifferentialStyle &dxf) {
    std::string out = "<dxf>";
    if (dxf.font && !dxf.font->isEmpty()) {
        const zedaridev::DifferentialFont &font = *dxf.font;
        out.append("<font>");
        // The outer pointer leads to an optional, so one dereference asks whether the switch is
        // set and two give its value. Bold set to false writes b with val="0", which turns off the
        // bold of the cell beneath. An unset bold writes nothing and leaves the cell's own setting
        // in force.
        const std::pair<std::string_view, const std::optional<bool> *> switches[] = {
            {"b", &font.bold}, {"i", &font.italic}, {"strike", &font.strikethrough}};
        for (const auto &[name, value] : switches) {
            if (*value)
                appendValElement(out, name, **value ? "1" : "0");
        }
        if (font.underline)
            appendValElement(out, "u", toString(*font.underline));
        if (font.verticalAlignment)
            appendValElement(out, "vertAlign", toString(*font.verticalAlignment));
        appendSizeElement(out, font.size);
        out.append(colorElementXML("color", font.color));
        if (font.name)
            appendValElement(out, "name", *font.name);
        out.append("</font>");
    }
    if (dxf.numberFormat) {
        // The code is written next to the id in either case, so the format can be read from the
        // dxf alone, without an entry in the numFmts list.
        const std::int64_t id = zedaridev::NumberFormat::builtinID(*dxf.numberFormat)
                                    .value_or(zedaridev::NumberFormat::firstCustomID);
        out.append("<numFmt numFmtId=\"").append(std::to_string(id)).append("\" formatCode=\"");
        out.append(XML::escape(*dxf.numberFormat)).append("\"/>");
    }
    // The wrapper is added here because fillContentXML returns just the inner element.
    if (dxf.fill)
        out.append("<fill>").append(fillContentXML(*dxf.fill)).append("</fill>");
    if (dxf.alignment)
        out.append(alignmentElementXML(*dxf.alignment));
    if (dxf.border)
        out.append(borderElementXML(*dxf.border));
    if (dxf.protection)
        out.append(protectionElementXML(*dxf.protection));
    return out.append("</dxf>");
}

} // namespace dovevadaz
