/*
 * Gathers one drawing shape from parser events and turns it into a Shape. Start tags set flags for
 * the containers that are open, because the same colour and line elements occur in the shape's
 * properties, its outline, its style and its text. A colour is held as pending until its enclosing
 * element ends, since its modifiers arrive as children, and is then stored according to the flags.
 * makeShape is for the time after the last event, when it weighs directly stated fill and line
 * against those of the style.
 */
#include "DovevADAZ/reader/ShapeCollector.h"

#include "DovevADAZ/reader/AttributeParsing.h"

#include <cmath>
#include <utility>

namespace dovevadaz {

using detail::DrawingElement;
using zedaridev::Alignment;
using zedaridev::Color;
using zedaridev::Font;
using zedaridev::SAXAttributes;
using zedaridev::Shape;

// Maps a scheme colour name to its theme position, with the light colour of each pair before the
// dark one. Background and text names share the positions of their light and dark counterparts; an
// unknown name gives none.
std::optional<std::int64_t> themeColorIndex(std::string_view name) noexcept {
    if (name == "bg1" || name == "lt1")
        return 0;
    if (name == "tx1" || name == "dk1")
        return 1;
    if (name == "bg2" || name == "lt2")
        return 2;
    if (name == "tx2" || name == "dk2")
        return 3;
    // "accent1" to "accent6" become 4 to 9; "accent3", for instance, gives 4 + 2 = 6.
    if (name.size() == 7 && name.starts_with("accent") && name[6] >= '1' && name[6] <= '6')
        return 4 + (name[6] - '1');
    if (name == "hlink")
        return 10;
    if (name == "folHlink")
        return 11;
    return std::nullopt;
}

Font drawingRunFont(const SAXAttributes &attributes) {
    Font font;
    // The size is stored in hundredths of a point, so 1400 becomes 14.
    if (const auto size = decimalAttribute(attributes.value("sz")))
        font.size = *size / 100;
    font.bold = isTrueAttribute(attributes.value("b"));
    font.italic = isTrueAttribute(attributes.value("i"));
    // Any style other than "none" and "dbl", such as a wavy line, is reduced to a single
    // underline.
    if (const auto underline = attributes.value("u"); underline && *underline != "none")
        font.underline =
            *underline == "dbl" ? Font::Underline::doubleLine : Font::Underline::single;
    return font;
}

namespace {

// Any other text gives none, which leaves the shape's alignment open for a later paragraph to set.
std::optional<Alignment::Horizontal> shapeParagraphAlignment(std::string_view text) {
    if (text == "l")
        return Alignment::Horizontal::left;
    if (text == "ctr")
        return Alignment::Horizontal::center;
    if (text == "r")
        return Alignment::Horizontal::right;
    if (text == "just")
        return Alignment::Horizontal::justify;
    if (text == "dist")
        return Alignment::Horizontal::distributed;
    return std::nullopt;
}

std::optional<std::string> shapeAttributeText(std::optional<std::string_view> text) {
    if (!text)
        return std::nullopt;
    return std::string(*text);
}

} // namespace

// Resolves the name once and forwards it; a caller that already has the DrawingElement can use the
// other overload directly. The raw name goes along because styleSlot stores it.
void ShapeCollector::didStartElement(std::string_view name, const SAXAttributes &attributes) {
    didStartElement(detail::drawingElement(name), name, attributes);
}

void ShapeCollector::didEndElement(std::string_view name) {
    didEndElement(detail::drawingElement(name));
}

void ShapeCollector::didStartElement(DrawingElement element, std::string_view name,
                                     const SAXAttributes &attributes) {
    switch (element) {
    case DrawingElement::cNvPr:
        // The first name wins, so a later cNvPr does not replace it. The member needs this->
        // because the parameter hides it.
        if (!this->name)
            this->name = shapeAttributeText(attributes.value("name"));
        return;
    case DrawingElement::cNvSpPr:
        if (isTrueAttribute(attributes.value("txBox")))
            isTextBox = true;
        return;
    case DrawingElement::prstGeom:
        if (!preset)
            preset = shapeAttributeText(attributes.value("prst"));
        return;
    case DrawingElement::custGeom:
        hasCustomGeometry = true;
        return;
    case DrawingElement::spPr:
        inSpPr = true;
        return;
    case DrawingElement::ln:
        // Only the outline inside spPr is the shape's own; a text run can hold an ln too, which
        // must not change the shape's line.
        if (inSpPr) {
            inLn = true;
            // Records that an outline was given even if no colour follows, which keeps makeShape
            // from using the style's line.
            lineStated = true;
            lineWidthEMU = integerAttribute(attributes.value("w"));
        }
        return;
    case DrawingElement::style:
        inStyle = true;
        return;
    case DrawingElement::fillRef:
    case DrawingElement::lnRef:
    case DrawingElement::effectRef:
    case DrawingElement::fontRef:
        if (inStyle) {
            styleSlot = std::string(name);
            // A missing index counts as 0, and the end tag then ignores the reference.
            styleIndex = integerAttribute(attributes.value("idx")).value_or(0);
        }
        return;
    case DrawingElement::txBody:
        inTxBody = true;
        return;
    case DrawingElement::p:
        if (inTxBody) {
            inParagraph = true;
            paragraph.clear();
        }
        return;
    case DrawingElement::pPr:
        // The first paragraph with a recognised alignment decides for the whole shape.
        if (inParagraph && !alignment)
            if (const auto text = attributes.value("algn"))
                alignment = shapeParagraphAlignment(*text);
        return;
    case DrawingElement::rPr:
        if (inParagraph) {
            inRPr = true;
            runFont = drawingRunFont(attributes);
        }
        return;
    case DrawingElement::latin:
        if (inRPr && runFont)
            runFont->name = shapeAttributeText(attributes.value("typeface"));
        return;
    case DrawingElement::t:
        if (inParagraph)
            inText = true;
        return;
    case DrawingElement::br:
        // A line break inside a paragraph uses the same character that makeShape puts between
        // paragraphs.
        if (inParagraph)
            paragraph += '\n';
        return;
    case DrawingElement::noFill:
        // Tested before inSpPr because both flags are set inside an outline; the other order would
        // clear the fill instead of the line.
        if (inLn) {
            line.reset();
        } else if (inSpPr) {
            // An explicit "no fill" is still a statement: makeShape then leaves the fill empty and
            // does not take the style's.
            fillStated = true;
            fill.reset();
        }
        return;
    case DrawingElement::solidFill:
        if (inSpPr || inRPr) {
            // The solidFill of an outline lies inside spPr too, but says nothing about the shape's
            // fill.
            if (inSpPr && !inLn)
                fillStated = true;
            inColor = true;
            // Colour and modifiers start afresh, so a tint left over from an earlier colour is not
            // applied to this one.
            pendingColor.reset();
            lumMod.reset();
            lumOff.reset();
            shade.reset();
        }
        return;
    case DrawingElement::srgbClr:
        // In a style the colour sits directly in the reference, without a solidFill, hence the
        // second flag. Gradient stops in the shape's properties set neither, so their colours are
        // passed over.
        if (inColor || inStyle)
            if (const auto value = attributes.value("val"))
                pendingColor = Color::fromHex(*value);
        return;
    case DrawingElement::schemeClr:
        if (inColor || inStyle)
            if (const auto value = attributes.value("val"))
                if (const auto index = themeColorIndex(*value))
                    pendingColor = Color::theme(*index, 0);
        return;
    case DrawingElement::lumMod:
        lumMod = decimalAttribute(attributes.value("val"));
        return;
    case DrawingElement::lumOff:
        lumOff = decimalAttribute(attributes.value("val"));
        return;
    case DrawingElement::shade:
        shade = decimalAttribute(attributes.value("val"));
        return;
    default:
        return;
    }
}

// An RGB colour is returned unchanged, without its modifiers; only a theme colour can carry them,
// as a tint.
std::optional<Color> ShapeCollector::resolvedPendingColor() const {
    if (!pendingColor)
        return std::nullopt;
    const Color::Theme *theme = pendingColor->asTheme();
    if (!theme)
        return pendingColor;
    // The offset takes precedence: lumMod 60000 with lumOff 40000 gives 0.4. Alone, lumMod 75000
    // gives -0.25 and shade 50000 gives -0.5. Positive values lighten and negative ones darken.
    double tint = 0;
    if (lumOff)
        tint = *lumOff / 100'000;
    else if (lumMod)
        tint = *lumMod / 100'000 - 1;
    else if (shade)
        tint = *shade / 100'000 - 1;
    // std::round halves away from zero; the modifiers are finite, so the product is too.
    return Color::theme(theme->index, std::round(tint * 1000) / 1000);
}

void ShapeCollector::didEndElement(DrawingElement element) {
    switch (element) {
    case DrawingElement::spPr:
        inSpPr = false;
        return;
    case DrawingElement::ln:
        inLn = false;
        return;
    case DrawingElement::style:
        inStyle = false;
        return;
    case DrawingElement::txBody:
        inTxBody = false;
        return;
    case DrawingElement::p:
        if (inParagraph) {
            inParagraph = false;
            // An empty paragraph is stored as well, so blank lines survive in the text.
            paragraphs.push_back(std::move(paragraph));
            paragraph.clear();
        }
        return;
    case DrawingElement::t:
        inText = false;
        return;
    case DrawingElement::rPr:
        if (inRPr) {
            inRPr = false;
            // A shape has a single font, and the first run that closes its rPr inside a paragraph
            // supplies it; later runs are ignored.
            if (!fontTaken) {
                font = runFont;
                fontTaken = true;
            }
        }
        return;
    case DrawingElement::solidFill:
        if (inColor) {
            inColor = false;
            // Resolved at the end tag, when the modifiers nested in the colour have been read.
            std::optional<Color> color = resolvedPendingColor();
            // From the innermost container outwards: a run's colour goes to its font, and an
            // outline's to the line even though inSpPr is also set.
            if (inRPr) {
                if (runFont)
                    runFont->color = std::move(color);
            } else if (inLn) {
                line = std::move(color);
            } else if (inSpPr) {
                fill = std::move(color);
            }
        }
        return;
    case DrawingElement::fillRef:
    case DrawingElement::lnRef:
        // Index 0 refers to no theme style, so its colour is not used. For any other index, an
        // unresolved colour leaves the earlier value alone.
        if (inStyle && styleIndex > 0)
            if (std::optional<Color> color = resolvedPendingColor())
                (element == DrawingElement::fillRef ? styleFill : styleLine) = std::move(color);
        styleSlot.reset();
        pendingColor.reset();
        lumMod.reset();
        lumOff.reset();
        shade.reset();
        return;
    case DrawingElement::effectRef:
    case DrawingElement::fontRef:
        // Effect and font references give the shape nothing; their colour is discarded so that it
        // cannot reach the next reference.
        styleSlot.reset();
        pendingColor.reset();
        return;
    default:
        return;
    }
}

Shape ShapeCollector::makeShape() const {
    std::string geometry;
    // Custom geometry outranks the rest. A text box with no preset or "rect" becomes "textBox",
    // one with "ellipse" stays "ellipse", and a plain shape without a preset becomes "rect".
    if (isTextBox && !hasCustomGeometry)
        geometry = !preset || *preset == "rect" ? "textBox" : *preset;
    else if (hasCustomGeometry)
        geometry = "custom";
    else
        geometry = preset.value_or("rect");
    Shape shape(Shape::Geometry{std::move(geometry)});
    shape.name = name;
    // No paragraphs means no text at all, whereas one empty paragraph gives an empty text. "A" and
    // "B" are joined with a single line break and none at the end.
    if (!paragraphs.empty()) {
        std::string text;
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            if (i > 0)
                text += '\n';
            text += paragraphs[i];
        }
        shape.text = std::move(text);
    }
    shape.font = font;
    shape.textAlignment = alignment;
    // A stated fill counts even when it is empty. The style's fill is only a fallback, and a text
    // box does not take it.
    if (fillStated)
        shape.fill = fill;
    else if (!isTextBox)
        shape.fill = styleFill;
    // A stated line without a colour, whether from noFill or a colour that did not resolve, gives
    // no outline. Widths are in EMU at 12,700 to the point, so 19050 becomes 1.5; the default of
    // 0.75 equals 9525.
    if (lineStated) {
        if (line)
            shape.outline = Shape::Outline{*line, lineWidthEMU ? *lineWidthEMU / 12'700.0 : 0.75};
    } else if (!isTextBox && styleLine) {
        // The style supplies only a colour here, so the outline gets the default width.
        shape.outline = Shape::Outline{*styleLine, 0.75};
    }
    return shape;
}

} // namespace dovevadaz
