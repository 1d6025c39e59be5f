/*
 * Turns the child elements of a font description into fields of a `Font`, one call per child.
 * Flags and underline treat a missing "val" as meaningful, since the element's presence alone says
 * something, while the other fields become absent.
 */
#include "DovevADAZ/reader/FontAttributes.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "DovevADAZ/reader/RawValueTable.h"

namespace dovevadaz {

using zedaridev::Font;

std::optional<Font::Underline> underlineAttribute(std::optional<std::string_view> value) {
    if (!value)
        return Font::Underline::single;
    // Tested before the table lookup, whose fallback would turn any word it does not know into a
    // single underline.
    if (*value == "none")
        return std::nullopt;
    return rawValueCase<Font::Underline>(*value).value_or(Font::Underline::single);
}

void FontAttributes::apply(std::string_view element, const zedaridev::SAXAttributes &attributes) {
    // Set before the name is examined, so unknown children count as well.
    touched = true;
    const std::optional<std::string_view> value = attributes.value("val");
    if (element == "b") {
        font.bold = isNotFalseAttribute(value);
    } else if (element == "i") {
        font.italic = isNotFalseAttribute(value);
    } else if (element == "strike") {
        font.strikethrough = isNotFalseAttribute(value);
    } else if (element == "u") {
        font.underline = underlineAttribute(value);
    } else if (element == "sz") {
        font.size = decimalAttribute(value);
    } else if (element == "name" || element == "rFont") {
        // Both spellings fill the same field, so whichever comes last wins.
        font.name = value ? std::optional<std::string>(*value) : std::nullopt;
    } else if (element == "family") {
        font.family = integerAttribute(value);
    } else if (element == "scheme") {
        font.scheme = value ? rawValueCase<Font::Scheme>(*value) : std::nullopt;
    } else if (element == "vertAlign") {
        font.verticalAlignment =
            value ? rawValueCase<Font::VerticalAlignment>(*value) : std::nullopt;
    } else if (element == "charset") {
        font.charset = integerAttribute(value);
    } else if (element == "color") {
        // Color takes the whole attribute list instead of "val" alone.
        font.color = parseColorAttributes(attributes);
    }
}

} // namespace dovevadaz
