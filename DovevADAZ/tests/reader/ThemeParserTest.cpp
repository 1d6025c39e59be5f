/*
 * These tests feed small theme parts through the SAX driver into a ThemeParser and check what it
 * gathers. A helper wraps the elements under test in a theme root, runs the parse and hands back
 * the parser, so a test can look at two stages: the raw colour slots as written, and the finished
 * theme with defaults and alpha filled in. The parser must have seen the whole part before either
 * stage is read.
 */
#include "DovevADAZ/reader/ThemeParser.h"

#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace dovevadaz {
namespace {

using zedaridev::SAXDriver;

std::string themePart(std::string_view elements) {
    return R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="T">)"
           "<a:themeElements>"
           + std::string(elements) + "</a:themeElements></a:theme>";
}

constexpr std::string_view fonts =
    R"(<a:fontScheme name="Office"><a:majorFont><a:latin typeface="Cambria"/>)"
    R"(<a:ea typeface="EastAsia"/><a:cs typeface="Complex"/></a:majorFont>)"
    R"(<a:minorFont><a:latin typeface=""/><a:ea typeface="Body EA"/></a:minorFont></a:fontScheme>)";

// Returns the parser through a pointer because the tests query it after the parse has ended. The
// path argument names the part being parsed.
std::unique_ptr<ThemeParser> parseTheme(std::string_view elements) {
    auto parser = std::make_unique<ThemeParser>();
    SAXDriver::parseData(themePart(elements), "xl/theme/theme1.xml", *parser);
    return parser;
}

TEST(ThemeParser, ReadsSchemeInIndexOrderAndFillsMissingSlots) {
    const auto parser =
        parseTheme(R"(<a:clrScheme name="Office">)"
                   R"(<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>)"
                   R"(<a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>)"
                   R"(<a:dk2><a:srgbClr val="1f497d"/></a:dk2>)"
                   R"(<a:lt2><a:sysClr val="window"/></a:lt2>)"
                   R"(<a:accent1><a:schemeClr val="accent2"/></a:accent1>)"
                   R"(<a:accent2><a:srgbClr val="C0504D"/><a:srgbClr val="112233"/></a:accent2>)"
                   R"(<a:hlink><a:srgbClr val="0000FF"/></a:hlink>)"
                   R"(</a:clrScheme>)"
                   + std::string(fonts));
    // The part's texts as written: no case change, no alpha.
    EXPECT_EQ(parser->schemeColors()[0], "FFFFFF");
    // Slots follow index order, not document order: lt1 and dk1 take 0 and 1, lt2 and dk2 take 2
    // and 3, although the part lists each dark colour first.
    EXPECT_EQ(parser->schemeColors()[1], "000000");
    EXPECT_EQ(parser->schemeColors()[3], "1f497d");
    EXPECT_EQ(parser->schemeColors()[2], std::nullopt); // sysClr without lastClr
    EXPECT_EQ(parser->schemeColors()[4], std::nullopt); // scheme colour sets nothing
    EXPECT_EQ(parser->schemeColors()[5], "112233");     // the later colour of a slot wins

    const auto theme = parser->theme();
    ASSERT_TRUE(theme.has_value());
    // Slots 2, 4, 6 to 9 and 11 were left unset and show the default palette; the others gain an
    // FF alpha and upper case, as 1f497d becomes FF1F497D.
    const std::vector<std::string> expected = {"FFFFFFFF", "FF000000", "FFE7E6E6", "FF1F497D",
                                               "FF4472C4", "FF112233", "FFA5A5A5", "FFFFC000",
                                               "FF5B9BD5", "FF70AD47", "FF0000FF", "FF954F72"};
    EXPECT_EQ(theme->colors(), expected);
    EXPECT_EQ(theme->majorFont(), "Cambria");
    EXPECT_EQ(theme->minorFont(), std::nullopt); // empty typeface; ea and cs are never read
}

TEST(ThemeParser, NoColorSchemeGivesNoTheme) {
    EXPECT_EQ(parseTheme(fonts)->theme(), std::nullopt);
    // A dk1 colour with no clrScheme around it does not count as a scheme, so the result is still
    // no theme.
    EXPECT_EQ(parseTheme(R"(<a:dk1><a:srgbClr val="123456"/></a:dk1>)")->theme(), std::nullopt);
}

TEST(ThemeParser, ColoursOutsideASlotAndLaterSchemes) {
    const auto parser = parseTheme(
        R"(<a:clrScheme name="A"><a:srgbClr val="999999"/><a:accent6><a:srgbClr val="AAAAAA"/>)"
        R"(</a:accent6></a:clrScheme><a:extraSchemes><a:clrScheme name="B"><a:accent6>)"
        R"(<a:srgbClr val="BBBBBB"/></a:accent6></a:clrScheme></a:extraSchemes>)"
        R"(<a:latin typeface="Outside"/>)");
    const auto theme = parser->theme();
    ASSERT_TRUE(theme.has_value());
    // The 999999 colour sits directly in the scheme, outside a slot, so slot 0 keeps its default.
    EXPECT_EQ(theme->colors()[0], "FFFFFFFF");
    // Accent6 is slot 9; scheme B overwrites the AAAAAA of scheme A even though it is nested in
    // another element.
    EXPECT_EQ(theme->colors()[9], "FFBBBBBB");
    EXPECT_EQ(theme->majorFont(), std::nullopt);
    EXPECT_EQ(theme->minorFont(), std::nullopt);
}

} // namespace
} // namespace dovevadaz
