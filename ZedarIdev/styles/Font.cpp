/*
 * Supplies the shared default font, the raw-text conversions for the three font enums, and the
 * hash of a font. Each enum has one text table that serves both directions, so parsing and writing
 * cannot drift apart.
 */
#include "ZedarIdev/styles/Font.h"

#include "ZedarIdev/styles/detail/StyleSupport.h"

namespace zedaridev {

namespace {

// Texts follow the order of the Underline cases; "double" sits second, in the place of doubleLine,
// so here text and case name differ.
constexpr std::array<std::string_view, 4> underlineTexts = {"single", "double", "singleAccounting",
                                                            "doubleAccounting"};
constexpr std::array<std::string_view, 2> schemeTexts = {"major", "minor"};
constexpr std::array<std::string_view, 3> verticalAlignmentTexts = {"baseline", "superscript",
                                                                    "subscript"};

} // namespace

const Font &Font::defaultFont() {
    // The lambda lets the font be filled field by field and still be const; it runs once, on the
    // first call, and later calls return the same object.
    static const Font font = [] {
        Font f;
        f.name = "Calibri";
        f.size = 11.0;
        f.color = Color::theme(1, 0.0);
        f.family = 2;
        f.scheme = Scheme::minor;
        return f;
    }();
    return font;
}

std::optional<Font::Underline> Font::underlineFromString(std::string_view text) noexcept {
    return fromRawText<Underline>(underlineTexts, text);
}

std::optional<Font::Scheme> Font::schemeFromString(std::string_view text) noexcept {
    return fromRawText<Scheme>(schemeTexts, text);
}

std::optional<Font::VerticalAlignment>
Font::verticalAlignmentFromString(std::string_view text) noexcept {
    return fromRawText<VerticalAlignment>(verticalAlignmentTexts, text);
}

std::string_view toString(Font::Underline underline) noexcept {
    return rawText(underlineTexts, underline);
}

std::string_view toString(Font::Scheme scheme) noexcept {
    return rawText(schemeTexts, scheme);
}

std::string_view toString(Font::VerticalAlignment alignment) noexcept {
    return rawText(verticalAlignmentTexts, alignment);
}

void Font::hashInto(Hasher &hasher) const {
    // All eleven fields go in, as equality compares them all; a new field belongs here too.
    detail::hashField(hasher, name);
    detail::hashField(hasher, size);
    hasher.add(bold).add(italic);
    detail::hashField(hasher, underline);
    hasher.add(strikethrough);
    detail::hashField(hasher, color);
    detail::hashField(hasher, family);
    detail::hashField(hasher, scheme);
    detail::hashField(hasher, verticalAlignment);
    detail::hashField(hasher, charset);
}

} // namespace zedaridev
