/*
 * Pins the exact XML text produced for colors, fonts, fills, borders, alignment, protection and
 * differential formats. The tests build model values by hand and compare whole strings, so
 * attribute order, child order and the spelling of numbers are all part of the contract. Together
 * they show when a part is left out, when it becomes an empty element and when it is written
 * although it holds its default. The tests share only the two non-finite constants and do not
 * depend on each other.
 */
#include "DovevADAZ/writer/StyleElements.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::Alignment;
using zedaridev::Border;
using zedaridev::Color;
using zedaridev::DifferentialFont;
using zedaridev::DifferentialStyle;
using zedaridev::Fill;
using zedaridev::Font;
using zedaridev::GradientFill;
using zedaridev::PatternFill;
using zedaridev::Protection;
using zedaridev::Side;

// Neither value has a finite decimal spelling. The cases that use them expect the attribute or
// element to be left out while the rest of the element is still written.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ColorElementXML, WritesEachCase) {
    struct Case {
        const char *label;
        std::optional<Color> color;
        std::string xml;
    };
    // A tint equal to zero is left out, and -0.0 counts as zero. Other tints use the shortest
    // digits that read back as the same double, and an integral tint keeps its fraction: -1.0
    // becomes "-1.0", whereas a font size of 11 is written as "11". The rgb text is expected
    // exactly as stored, with its letter case unchanged.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, ""},
        {"rgb as stored", Color::rgb("ff00&AA"), "<c rgb=\"ff00&AA\"/>"},
        {"theme without tint", Color::theme(4), "<c theme=\"4\"/>"},
        {"negative zero tint", Color::theme(4, -0.0), "<c theme=\"4\"/>"},
        {"shortest tint", Color::theme(1, -0.249977111117893),
         "<c theme=\"1\" tint=\"-0.249977111117893\"/>"},
        {"integral tint", Color::theme(0, -1.0), "<c theme=\"0\" tint=\"-1.0\"/>"},
        {"tiny tint", Color::theme(0, 0.00001), "<c theme=\"0\" tint=\"1e-05\"/>"},
        {"non-finite tint", Color::theme(2, nan), "<c theme=\"2\"/>"},
        {"indexed", Color::indexed(64), "<c indexed=\"64\"/>"},
        {"automatic", Color::automatic(), "<c auto=\"1\"/>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(colorElementXML("c", c.color), c.xml) << c.label;
}

// The element name and the tag of the font name are arguments because rich text runs use rPr and
// rFont where the style sheet uses font and name; the other children are the same in both.
TEST(FontElementXML, WritesChildrenInFixedOrder) {
    EXPECT_EQ(fontElementXML(Font::defaultFont(), "font", "name"),
              "<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/>"
              "<family val=\"2\"/><scheme val=\"minor\"/></font>");

    // Every field is set, so one comparison fixes the order of all the children. That order is not
    // the constructor's: strike comes before the underline, and the font name comes after size and
    // color.
    Font all("A&B", 10.5, true, true, Font::Underline::doubleAccounting, true,
             Color::rgb("FFFF0000"));
    all.verticalAlignment = Font::VerticalAlignment::superscript;
    all.family = 3;
    all.charset = 238;
    all.scheme = Font::Scheme::major;
    EXPECT_EQ(fontElementXML(all, "rPr", "rFont"),
              "<rPr><b val=\"1\"/><i val=\"1\"/><strike val=\"1\"/>"
              "<u val=\"doubleAccounting\"/><vertAlign val=\"superscript\"/><sz val=\"10.5\"/>"
              "<color rgb=\"FFFF0000\"/><rFont val=\"A&amp;B\"/><family val=\"3\"/>"
              "<charset val=\"238\"/><scheme val=\"major\"/></rPr>");

    // Font() has nothing set and is not the same as Font::defaultFont(), which writes five
    // children. An infinite size is dropped as if it were absent.
    EXPECT_EQ(fontElementXML(Font(), "font", "name"), "<font></font>");
    Font infinite;
    infinite.size = inf;
    EXPECT_EQ(fontElementXML(infinite, "font", "name"), "<font></font>");
}

TEST(FillContentXML, WritesPatternsAndGradients) {
    GradientFill path = GradientFill::path(Color::theme(4, 0.5), Color::indexed(9), 0.25);
    GradientFill linear = GradientFill::linear(Color::rgb("FF000000"), Color::automatic(), 90);
    // Built with the constructor, because the factories used above take two colors and so cannot
    // give a gradient without stops or a stop whose position is NaN.
    GradientFill noStops(GradientFill::Kind::linear, {}, 0, 0, 0, 0, 0);
    GradientFill badValues(GradientFill::Kind::linear, {{nan, Color::indexed(1)}}, inf, 0, 0, 0, 0);
    struct Case {
        const char *label;
        Fill fill;
        std::string xml;
    };
    // A solid fill writes its one color as foreground and background. The pattern type none is
    // left out even when a background color is present. A linear gradient of zero degrees writes
    // no degree, and a stop with a NaN position loses the position but keeps its color.
    const std::vector<Case> cases = {
        {"empty", Fill::none(), "<patternFill/>"},
        {"gray125", Fill(PatternFill{PatternFill::PatternType::gray125, {}, {}}),
         "<patternFill patternType=\"gray125\"/>"},
        {"solid", Fill::solid(Color::indexed(5)),
         "<patternFill patternType=\"solid\"><fgColor indexed=\"5\"/><bgColor indexed=\"5\"/>"
         "</patternFill>"},
        {"none with background",
         Fill(PatternFill{PatternFill::PatternType::none, {}, Color::automatic()}),
         "<patternFill><bgColor auto=\"1\"/></patternFill>"},
        {"linear", Fill(linear),
         "<gradientFill degree=\"90\"><stop position=\"0\"><color rgb=\"FF000000\"/></stop>"
         "<stop position=\"1\"><color auto=\"1\"/></stop></gradientFill>"},
        {"path", Fill(path),
         "<gradientFill type=\"path\" left=\"0.25\" right=\"0.25\" top=\"0.25\" "
         "bottom=\"0.25\"><stop position=\"0\"><color theme=\"4\" tint=\"0.5\"/></stop>"
         "<stop position=\"1\"><color indexed=\"9\"/></stop></gradientFill>"},
        {"no stops", Fill(noStops), "<gradientFill/>"},
        {"non-finite values", Fill(badValues),
         "<gradientFill><stop><color indexed=\"1\"/></stop></gradientFill>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fillContentXML(c.fill), c.xml) << c.label;
}

TEST(BorderElementXML, WritesSidesInOrder) {
    EXPECT_EQ(borderElementXML(Border()),
              "<border><left/><right/><top/><bottom/><diagonal/></border>");

    // The style decides whether a side has content. The top has a style without a color and gets
    // an opening and a closing tag; the bottom has a color without a style and is written as an
    // empty element, without the color. The outline attribute appears because it is false here;
    // the default border above writes none.
    Border border;
    border.left = {Side::Style::doubleLine, Color::indexed(8)};
    border.top = {Side::Style::mediumDashDotDot, std::nullopt};
    border.bottom = {std::nullopt, Color::rgb("FF00FF00")};
    border.diagonal = {Side::Style::hair, Color::theme(3, 0.25)};
    border.diagonalUp = true;
    border.diagonalDown = true;
    border.outline = false;
    EXPECT_EQ(borderElementXML(border),
              "<border diagonalUp=\"1\" diagonalDown=\"1\" outline=\"0\">"
              "<left style=\"double\"><color indexed=\"8\"/></left><right/>"
              "<top style=\"mediumDashDotDot\"></top><bottom/>"
              "<diagonal style=\"hair\"><color theme=\"3\" tint=\"0.25\"/></diagonal></border>");
}

TEST(AlignmentAndProtectionXML, WriteWhatDiffersFromTheDefault) {
    EXPECT_EQ(alignmentElementXML(Alignment()), "<alignment/>");
    Alignment wrap;
    wrap.wrapsText = true;
    EXPECT_EQ(alignmentElementXML(wrap), "<alignment wrapText=\"1\"/>");
    // The values follow the declaration order of the fields. Both flags are true, so this case
    // alone would not notice them swapped; the wrapText case above tells them apart.
    Alignment all{Alignment::Horizontal::centerContinuous,
                  Alignment::Vertical::distributed,
                  true,
                  true,
                  2,
                  255};
    EXPECT_EQ(alignmentElementXML(all),
              "<alignment horizontal=\"centerContinuous\" vertical=\"distributed\" "
              "wrapText=\"1\" shrinkToFit=\"1\" indent=\"2\" textRotation=\"255\"/>");

    // Unlike alignment, protection writes both flags even when they hold their defaults.
    EXPECT_EQ(protectionElementXML(Protection()), "<protection locked=\"1\" hidden=\"0\"/>");
    EXPECT_EQ(protectionElementXML(Protection{false, true}),
              "<protection locked=\"0\" hidden=\"1\"/>");
}

TEST(DxfElementXML, WritesPresentPartsInOrder) {
    DifferentialFont font;
    // False is a set value here, not an absent one, so it is written as val="0". Strikethrough
    // stays unset and gives no element.
    font.bold = false;
    font.italic = true;
    font.underline = Font::Underline::single;
    font.size = 9;
    font.color = Color::theme(5);
    font.name = "Arial";
    DifferentialStyle all;
    all.font = font;
    all.numberFormat = "0.00%";
    all.fill = Fill::solid(Color::rgb("FFFFFF00"));
    // Assigning a default value makes the part present, so alignment and border are written
    // although they change nothing.
    all.alignment = Alignment();
    all.border = Border();
    all.protection = Protection{false, false};
    EXPECT_EQ(dxfElementXML(all),
              "<dxf><font><b val=\"0\"/><i val=\"1\"/><u val=\"single\"/><sz val=\"9\"/>"
              "<color theme=\"5\"/><name val=\"Arial\"/></font>"
              "<numFmt numFmtId=\"10\" formatCode=\"0.00%\"/>"
              "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/>"
              "<bgColor rgb=\"FFFFFF00\"/></patternFill></fill><alignment/>"
              "<border><left/><right/><top/><bottom/><diagonal/></border>"
              "<protection locked=\"0\" hidden=\"0\"/></dxf>");

    // A differential font with nothing set writes no font element, unlike the default alignment
    // above. The format code is not a built-in one and gets 164, the first custom id, while
    // "0.00%" has the built-in id 10.
    DifferentialStyle custom;
    custom.font = DifferentialFont();
    custom.numberFormat = "0.0\"<x>\"";
    EXPECT_EQ(dxfElementXML(custom),
              "<dxf><numFmt numFmtId=\"164\" formatCode=\"0.0&quot;&lt;x&gt;&quot;\"/></dxf>");
    EXPECT_EQ(dxfElementXML(DifferentialStyle()), "<dxf></dxf>");
}

} // namespace
} // namespace dovevadaz
