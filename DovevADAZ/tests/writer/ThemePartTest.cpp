/*
 * Checks the theme XML produced by themePartXML and defaultThemePartXML against one complete
 * expected text. The first test pins the default output, the second shows how a theme's own
 * colours and font names take their places in it, and the last requires concurrent callers to get
 * the same string object. Pieces of the output are cut out with between, so that the second test
 * can look at the colour and font schemes alone.
 */
#include "DovevADAZ/writer/ThemePart.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::Theme;

// The comparison is exact, so a change in attribute order, spacing or an empty element in the
// writer's output fails the tests. It is also the source of the default colour scheme that the
// short palette is compared with below.
const std::string defaultText =
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "name=\"Office Theme\"><a:themeElements><a:clrScheme name=\"Office\">"
    "<a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
    "<a:dk2><a:srgbClr val=\"44546A\"/></a:dk2><a:lt2><a:srgbClr val=\"E7E6E6\"/></a:lt2>"
    "<a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1>"
    "<a:accent2><a:srgbClr val=\"ED7D31\"/></a:accent2>"
    "<a:accent3><a:srgbClr val=\"A5A5A5\"/></a:accent3>"
    "<a:accent4><a:srgbClr val=\"FFC000\"/></a:accent4>"
    "<a:accent5><a:srgbClr val=\"5B9BD5\"/></a:accent5>"
    "<a:accent6><a:srgbClr val=\"70AD47\"/></a:accent6>"
    "<a:hlink><a:srgbClr val=\"0563C1\"/></a:hlink>"
    "<a:folHlink><a:srgbClr val=\"954F72\"/></a:folHlink></a:clrScheme>"
    "<a:fontScheme name=\"Office\">"
    "<a:majorFont><a:latin typeface=\"Calibri Light\"/><a:ea typeface=\"\"/>"
    "<a:cs typeface=\"\"/></a:majorFont>"
    "<a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/>"
    "<a:cs typeface=\"\"/></a:minorFont></a:fontScheme>"
    "<a:fmtScheme name=\"Office\"><a:fillStyleLst>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:fillStyleLst><a:lnStyleLst>"
    "<a:ln w=\"6350\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:prstDash val=\"solid\"/><a:miter lim=\"800000\"/></a:ln>"
    "<a:ln w=\"12700\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:prstDash val=\"solid\"/><a:miter lim=\"800000\"/></a:ln>"
    "<a:ln w=\"19050\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:prstDash val=\"solid\"/><a:miter lim=\"800000\"/></a:ln></a:lnStyleLst>"
    "<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle>"
    "<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>"
    "</a:effectStyleLst><a:bgFillStyleLst>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:bgFillStyleLst>"
    "</a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>";

// The result includes both markers, and the end marker is searched for from the start marker on.
// In "x<a>1</a>y" with "<a>" and "</a>", start is 1 and end is 5, so 5 - 1 + 4 = 8 characters give
// "<a>1</a>". If either marker is absent the result is "(missing)", which makes the comparison
// fail instead of letting substr throw.
std::string between(const std::string &text, const std::string &from, const std::string &to) {
    const std::size_t start = text.find(from);
    const std::size_t end = text.find(to, start);
    if (start == std::string::npos || end == std::string::npos)
        return "(missing)";
    return text.substr(start, end - start + to.size());
}

TEST(ThemePartXML, DefaultThemeIsTheGoldenText) {
    // The ready-made default text and the one built from the default theme have to agree, so a
    // change to one path alone is caught.
    EXPECT_EQ(defaultThemePartXML(), defaultText);
    EXPECT_EQ(themePartXML(Theme::defaultTheme()), defaultText);
    // A theme without font names and a full palette writes the same defaults.
    EXPECT_EQ(themePartXML(Theme(Theme::defaultTheme().colors(), std::nullopt, std::nullopt)),
              defaultText);
}

TEST(ThemePartXML, PaletteAndFontsComeFromTheTheme) {
    // This is a copy, so the edits below leave the default theme's own colours alone.
    std::vector<std::string> twelve = Theme::defaultTheme().colors();
    twelve[0] = "123456";         // Six digits: normalised to FF123456, written 123456.
    twelve[1] = "80ABCDEF";       // An alpha pair is dropped.
    twelve.push_back("FF999999"); // A thirteenth entry is ignored.
    // The ampersand in the heading font checks that names are escaped: it has to appear as "&amp;"
    // in the attribute.
    const std::string own = themePartXML(Theme(twelve, "Head & Co", "Body"));
    // The palette lists the light colour first while the XML writes the dark one first. Entry 0,
    // 123456, therefore lands in lt1, and entry 1, 80ABCDEF, lands in dk1 without its alpha.
    EXPECT_EQ(between(own, "<a:dk1>", "</a:lt1>"),
              "<a:dk1><a:srgbClr val=\"ABCDEF\"/></a:dk1><a:lt1><a:srgbClr val=\"123456\"/>"
              "</a:lt1>");
    EXPECT_EQ(own.find("999999"), std::string::npos);
    // Comparing the whole font scheme pins which name goes where: the first to the major font, the
    // second to the minor one.
    EXPECT_EQ(between(own, "<a:fontScheme", "</a:fontScheme>"),
              "<a:fontScheme name=\"Office\"><a:majorFont><a:latin typeface=\"Head &amp; Co\"/>"
              "<a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont><a:minorFont>"
              "<a:latin typeface=\"Body\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>"
              "</a:minorFont></a:fontScheme>");

    // Eleven colours fall back to the whole default palette but keep their font names.
    std::vector<std::string> eleven(11, "FF111111");
    const std::string shortPalette = themePartXML(Theme(eleven, "M", "N"));
    // The expected scheme is known to be in the default text, so a scheme absent from the output
    // cannot match by both sides being "(missing)".
    EXPECT_EQ(between(shortPalette, "<a:clrScheme", "</a:clrScheme>"),
              between(defaultText, "<a:clrScheme", "</a:clrScheme>"));
    // These two searches show only that the names are present; their places are pinned by the font
    // scheme check above.
    EXPECT_NE(shortPalette.find("<a:latin typeface=\"M\"/>"), std::string::npos);
    EXPECT_NE(shortPalette.find("<a:latin typeface=\"N\"/>"), std::string::npos);
}

TEST(ThemePartXMLConcurrent, FirstUseFromEightThreadsGivesOneText) {
    // Each thread stores into its own slot, so the array needs no lock.
    std::array<const std::string *, 8> seen{};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &defaultThemePartXML(); });
    // Joining comes before the slots are read, which makes the threads' writes visible here and
    // keeps a running thread from being destroyed.
    for (std::thread &thread : threads)
        thread.join();
    for (const std::string *text : seen) {
        // Equal addresses show that all callers share one string rather than holding equal copies;
        // the next check covers its content.
        EXPECT_EQ(text, seen[0]);
        EXPECT_EQ(*text, defaultText);
    }
}

} // namespace
} // namespace dovevadaz
