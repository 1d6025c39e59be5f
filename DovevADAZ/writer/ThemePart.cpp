/*
 * Builds the XML of a theme by appending to one string from front to back. The colour scheme, font
 * scheme and format scheme follow each other in the order the schema fixes, so the append steps
 * cannot be swapped. Colours and fonts are read from the theme passed in, while the format scheme
 * is constant text. The default theme goes through the same function once and is then served from
 * a static string.
 */
#include "DovevADAZ/writer/ThemePart.h"

#include "ZedarIdev/xml/XML.h"

#include <string_view>

namespace dovevadaz {

namespace {

// Both the length of schemeColors and the shortest palette themePartXML accepts, which keeps the
// table's largest index, 11, in range.
constexpr std::size_t paletteSize = 12;

/// The scheme names the dark colour before the light one, while theme indexes count the light
/// one first: each entry is an element and the palette index it shows.
constexpr std::pair<std::string_view, std::size_t> schemeColors[paletteSize] = {
    {"a:dk1", 1},     {"a:lt1", 0},     {"a:dk2", 3},     {"a:lt2", 2},
    {"a:accent1", 4}, {"a:accent2", 5}, {"a:accent3", 6}, {"a:accent4", 7},
    {"a:accent5", 8}, {"a:accent6", 9}, {"a:hlink", 10},  {"a:folHlink", 11}};

// phClr is a placeholder: the shape that refers to the style supplies the actual colour.
constexpr std::string_view solidFill = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";

// The element name is inserted as it stands because callers pass fixed names; the typeface comes
// from the theme and is escaped.
void appendFont(std::string &out, std::string_view element, std::string_view typeface) {
    out.append("<").append(element).append("><a:latin typeface=\"");
    out.append(zedaridev::XML::escape(typeface));
    out.append("\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></").append(element).append(">");
}

} // namespace

std::string themePartXML(const zedaridev::Theme &theme) {
    const std::vector<std::string> &colors = theme.colors().size() >= paletteSize
                                                 ? theme.colors()
                                                 : zedaridev::Theme::defaultTheme().colors();
    std::string out = "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
                      " name=\"Office Theme\"><a:themeElements><a:clrScheme name=\"Office\">";
    for (const auto &[element, index] : schemeColors) {
        // The index is the palette position, not the loop position: a:dk1 comes first but reads
        // colors[1].
        const std::string_view color = colors[index];
        out.append("<").append(element).append("><a:srgbClr val=\"");
        // "FF4472C4" has eight characters, so substr(2) leaves "4472C4"; a text of six or fewer is
        // written whole.
        out.append(color.size() > 6 ? color.substr(color.size() - 6) : color);
        out.append("\"/></").append(element).append(">");
    }
    out.append("</a:clrScheme><a:fontScheme name=\"Office\">");
    // The fallback covers only an absent name; a name that is present but empty is kept.
    appendFont(out, "a:majorFont", theme.majorFont().value_or("Calibri Light"));
    appendFont(out, "a:minorFont", theme.minorFont().value_or("Calibri"));
    out.append("</a:fontScheme><a:fmtScheme name=\"Office\"><a:fillStyleLst>");
    // The schema asks for at least three entries in each of the four style lists, hence the
    // repeated ones.
    for (int i = 0; i < 3; ++i)
        out.append(solidFill);
    out.append("</a:fillStyleLst><a:lnStyleLst>");
    // Widths are in EMU, 12700 to the point: 0.5, 1 and 1.5 points.
    for (const int width : {6350, 12700, 19050}) {
        out.append("<a:ln w=\"").append(std::to_string(width));
        out.append("\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">").append(solidFill);
        out.append("<a:prstDash val=\"solid\"/><a:miter lim=\"800000\"/></a:ln>");
    }
    out.append("</a:lnStyleLst><a:effectStyleLst>");
    for (int i = 0; i < 3; ++i)
        out.append("<a:effectStyle><a:effectLst/></a:effectStyle>");
    out.append("</a:effectStyleLst><a:bgFillStyleLst>");
    for (int i = 0; i < 3; ++i)
        out.append(solidFill);
    out.append("</a:bgFillStyleLst></a:fmtScheme></a:themeElements>"
               "<a:objectDefaults/><a:extraClrSchemeLst/></a:theme>");
    return out;
}

const std::string &defaultThemePartXML() {
    // A function-local static: built once, under the language's thread-safe initialisation.
    static const std::string text = themePartXML(zedaridev::Theme::defaultTheme());
    return text;
}

} // namespace dovevadaz
