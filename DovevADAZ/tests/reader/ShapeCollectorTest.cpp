/*
 * Feeds small drawing parts through DrawingParser and compares the shape that comes out with one
 * built by hand. The helper readShape wraps an XML fragment in a part with a single anchor. Each
 * case of the main table starts from a plain rectangle and changes only what the fragment should
 * set, so the comparison also proves that the other properties stay at their defaults. Two smaller
 * tests cover the underline names and the mapping from scheme colour names to theme indices.
 */
#include "DovevADAZ/reader/ShapeCollector.h"

#include "DovevADAZ/reader/DrawingParser.h"
#include "DovevADAZ/tests/reader/DrawingPartText.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace dovevadaz {
namespace {

using zedaridev::Alignment;
using zedaridev::Color;
using zedaridev::Font;
using zedaridev::Shape;

// The shape read from one `sp` whose children are `content`, alone in a two-cell anchor.
std::optional<Shape> readShape(std::string_view content) {
    DrawingParser parser;
    zedaridev::SAXDriver::parseData(
        testsupport::drawingPartText("<xdr:twoCellAnchor><xdr:sp>" + std::string(content)
                                     + "</xdr:sp><xdr:clientData/></xdr:twoCellAnchor>"),
        "xl/drawings/drawing1.xml", parser);
    // Both a wrong number of anchors and an anchor of another kind come back as nullopt, which the
    // callers assert on before they look at the shape.
    if (parser.anchors().size() != 1)
        return std::nullopt;
    const auto *shape = std::get_if<ParsedDrawingAnchor::ShapeBox>(&parser.anchors()[0].kind);
    // The shape is copied out, because the parser that holds it is destroyed on return.
    return shape ? std::optional(**shape) : std::nullopt;
}

// Each item becomes one paragraph and may hold runs, breaks or paragraph properties. An empty item
// still makes a paragraph, which is how the cases tell empty text from no text body.
std::string paragraphs(std::initializer_list<std::string_view> runs) {
    std::string text = "<xdr:txBody><a:bodyPr/>";
    for (std::string_view run : runs)
        text += "<a:p>" + std::string(run) + "</a:p>";
    return text + "</xdr:txBody>";
}

// Sets the text box flag and also a name, so cases that use it expect "Box 1" as well.
constexpr std::string_view textBoxName =
    R"(<xdr:nvSpPr><xdr:cNvPr id="2" name="Box 1"/><xdr:cNvSpPr txBox="1"/></xdr:nvSpPr>)";
// The line colour carries a shade of 50,000 and the fill colour has no change, which lets the
// cases tell the two apart. The fontRef names a colour too, yet no case using this style expects a
// font.
constexpr std::string_view accentStyle =
    R"(<xdr:style><a:lnRef idx="2"><a:schemeClr val="accent1"><a:shade val="50000"/></a:schemeClr></a:lnRef>)"
    R"(<a:fillRef idx="1"><a:schemeClr val="accent1"/></a:fillRef>)"
    R"(<a:effectRef idx="0"><a:schemeClr val="accent1"/></a:effectRef>)"
    R"(<a:fontRef idx="minor"><a:schemeClr val="lt1"/></a:fontRef></xdr:style>)";

// With no size and no bold this is a default Font. As an expected value that still differs from no
// font: a run with properties gives a font even when none of them sets anything.
Font runFont(std::optional<double> size, bool bold = false) {
    Font font;
    font.size = size;
    font.bold = bold;
    return font;
}

TEST(ShapeCollector, ReadsWhatTheShapeModelHolds) {
    struct Case {
        std::string_view name;
        std::string content;
        // Turns the default rectangle into the expected shape; an empty body says the content must
        // leave no mark.
        std::function<void(Shape &)> expect;
    };
    const Case cases[] = {
        {"a bare shape is a rectangle", "", [](Shape &) {}},
        {"text box with a rect preset",
         std::string(textBoxName) + R"(<xdr:spPr><a:prstGeom prst="rect"/></xdr:spPr>)",
         [](Shape &s) {
             // The flag turns a rect preset into a text box, and the later case with an empty spPr
             // shows the same for an unstated geometry.
             s.geometry = Shape::Geometry::textBox();
             s.name = "Box 1";
         }},
        {"text box keeps another preset",
         std::string(textBoxName) + R"(<xdr:spPr><a:prstGeom prst="ellipse"/></xdr:spPr>)",
         [](Shape &s) {
             // Any stated preset other than rect would lose its form if the flag won, so here the
             // ellipse stays and only the name is added.
             s.geometry = Shape::Geometry::ellipse();
             s.name = "Box 1";
         }},
        {"custom geometry wins over the preset",
         R"(<xdr:spPr><a:custGeom><a:pathLst/></a:custGeom><a:prstGeom prst="ellipse"/></xdr:spPr>)",
         [](Shape &s) { s.geometry = Shape::Geometry{"custom"}; }},
        {"the style's fill and line colours apply when the properties state none",
         std::string(R"(<xdr:spPr><a:prstGeom prst="diamond"/></xdr:spPr>)")
             + std::string(accentStyle),
         [](Shape &s) {
             s.geometry = Shape::Geometry::diamond();
             s.fill = Color::theme(4, 0);
             // A shade of 50,000 is half, and 0.5 - 1 gives the tint -0.5. The lnRef supplies only
             // the colour: its idx is 2, but the width is the same 0.75 that an ln without a width
             // gets.
             s.outline = Shape::Outline{Color::theme(4, -0.5), 0.75};
         }},
        {"noFill beats the style's fillRef",
         std::string("<xdr:spPr><a:noFill/></xdr:spPr>") + std::string(accentStyle),
         [](Shape &s) {
             // The fill stays unset because noFill is a statement of its own. Nothing is said
             // about the line, so that still comes from the style.
             s.outline = Shape::Outline{Color::theme(4, -0.5), 0.75};
         }},
        {"a text box takes no colour from its style",
         std::string(textBoxName) + "<xdr:spPr/>" + std::string(accentStyle),
         [](Shape &s) {
             // The same style as above, but neither fill nor outline is expected.
             s.geometry = Shape::Geometry::textBox();
             s.name = "Box 1";
         }},
        {"a fillRef with idx 0 gives no colour",
         R"(<xdr:style><a:fillRef idx="0"><a:srgbClr val="00FF00"/></a:fillRef></xdr:style>)",
         [](Shape &) {}},
        {"an ln of two points with a colour",
         R"(<xdr:spPr><a:solidFill><a:srgbClr val="00ff00"/></a:solidFill>)"
         R"(<a:ln w="25400"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:ln></xdr:spPr>)",
         [](Shape &s) {
             s.fill = Color::fromHex("00ff00");
             // The width is in EMU, 12,700 to the point: 25400 / 12700 = 2.0.
             s.outline = Shape::Outline{Color::fromHex("FF0000"), 2.0};
         }},
        {"an ln without a colour gives no outline despite the style",
         std::string(R"(<xdr:spPr><a:ln w="25400"/></xdr:spPr>)") + std::string(accentStyle),
         [](Shape &s) { s.fill = Color::theme(4, 0); }},
        {"an ln with a colour and no width is three quarters of a point",
         R"(<xdr:spPr><a:ln><a:solidFill><a:schemeClr val="tx1"/></a:solidFill></a:ln></xdr:spPr>)",
         [](Shape &s) {
             // The scheme name tx1 maps to theme index 1, and a colour without modifiers has the
             // tint 0.
             s.outline = Shape::Outline{Color::theme(1, 0), 0.75};
         }},
        {"an ln with noFill has no outline",
         R"(<xdr:spPr><a:ln w="9525"><a:noFill/></a:ln></xdr:spPr>)", [](Shape &) {}},
        {"two paragraphs and a break",
         paragraphs(
             {"<a:r><a:t>A</a:t></a:r><a:br/><a:r><a:t>a</a:t></a:r>", "<a:r><a:t>B</a:t></a:r>"}),
         [](Shape &s) { s.text = "A\na\nB"; }},
        {"one empty paragraph is empty text", paragraphs({""}), [](Shape &s) { s.text = ""; }},
        {"only the first run's properties give the font",
         paragraphs(
             {R"(<a:r><a:rPr lang="en-US" sz="1400"><a:latin typeface="Arial"/></a:rPr><a:t>x</a:t></a:r>)"
              R"(<a:r><a:rPr sz="1800" b="1"/><a:t>y</a:t></a:r>)"}),
         [](Shape &s) {
             // Text comes from both runs, but the 18 point bold of the second leaves the font
             // untouched. Sizes are in hundredths of a point: 1400 gives 14.
             s.text = "xy";
             s.font = runFont(14);
             s.font->name = "Arial";
         }},
        {"accent1 with lumMod 75,000 is a tint of -0.25",
         paragraphs(
             {R"(<a:r><a:rPr i="true"><a:solidFill><a:schemeClr val="accent1"><a:lumMod val="75000"/></a:schemeClr></a:solidFill></a:rPr><a:t>x</a:t></a:r>)"}),
         [](Shape &s) {
             s.text = "x";
             s.font = runFont(std::nullopt);
             s.font->italic = true;
             // 75,000 of 100,000 is 0.75, and 0.75 - 1 gives -0.25.
             s.font->color = Color::theme(4, -0.25);
         }},
        {"lumOff decides the tint over lumMod, rounded to three places",
         paragraphs(
             {R"(<a:r><a:rPr><a:solidFill><a:schemeClr val="tx2"><a:lumMod val="60000"/><a:lumOff val="40004"/></a:schemeClr></a:solidFill></a:rPr></a:r>)"}),
         [](Shape &s) {
             // The run has no text element, yet its properties still give the font, and the
             // paragraph makes the text empty, not absent.
             s.text = "";
             s.font = runFont(std::nullopt);
             // 40004 / 100000 = 0.40004, rounded to 0.4. Had lumMod decided, the tint would be 0.6
             // - 1 = -0.4.
             s.font->color = Color::theme(3, 0.4);
         }},
        {"sizes of 1e999 and nan read as no number",
         paragraphs({R"(<a:r><a:rPr sz="1e999"/></a:r>)", R"(<a:r><a:rPr sz="nan"/></a:r>)"}),
         [](Shape &s) {
             // Two paragraphs without text leave just the break between them. The first run has
             // properties, so a font is present, but its size stays unset.
             s.text = "\n";
             s.font = runFont(std::nullopt);
         }},
        {"alignment from the first paragraph that states one",
         paragraphs({"<a:pPr/>", R"(<a:pPr algn="ctr"/>)", R"(<a:pPr algn="r"/>)"}),
         [](Shape &s) {
             // Three paragraphs give two breaks. The first pPr states no alignment and is passed
             // over, the second decides, and the third comes too late.
             s.text = "\n\n";
             s.textAlignment = Alignment::Horizontal::center;
         }},
        {"a second paragraph's alignment is ignored",
         paragraphs({R"(<a:pPr algn="just"/>)", R"(<a:pPr algn="ctr"/>)"}),
         [](Shape &s) {
             s.text = "\n";
             s.textAlignment = Alignment::Horizontal::justify;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no change made by one case leaks into the next.
        Shape expected(Shape::Geometry::rect());
        c.expect(expected);
        const std::optional<Shape> shape = readShape(c.content);
        ASSERT_TRUE(shape.has_value());
        EXPECT_EQ(*shape, expected);
    }
}

TEST(ShapeCollector, ReadsUnderlineTexts) {
    struct Case {
        std::string_view u;
        std::optional<Font::Underline> underline;
    };
    // A name outside the plain pair, such as wavy, still counts as underlined and reads as single;
    // only "none" leaves the underline unset.
    for (const Case &c :
         {Case{"sng", Font::Underline::single}, Case{"dbl", Font::Underline::doubleLine},
          Case{"none", std::nullopt}, Case{"wavy", Font::Underline::single}}) {
        SCOPED_TRACE(c.u);
        const auto shape = readShape(
            paragraphs({R"(<a:r><a:rPr u=")" + std::string(c.u) + R"("/><a:t>x</a:t></a:r>)"}));
        // The font must exist even for "none", since the run has properties. What is unset then is
        // the underline inside it.
        ASSERT_TRUE(shape && shape->font);
        EXPECT_EQ(shape->font->underline, c.underline);
    }
}

// Accents 1 to 6 take the indices 4 to 9, so the index is the number plus 3. The same sum for
// accent0 and accent7 would give 3 and 10, which belong to dk2 and hlink, so both must give
// nothing. Names are matched with their case, and the placeholder phClr has no index.
TEST(ThemeColorIndex, MapsSchemeNames) {
    struct Case {
        std::string_view name;
        std::optional<std::int64_t> index;
    };
    for (const Case &c :
         {Case{"bg1", 0}, Case{"lt1", 0}, Case{"dk1", 1}, Case{"tx1", 1}, Case{"bg2", 2},
          Case{"lt2", 2}, Case{"tx2", 3}, Case{"dk2", 3}, Case{"accent1", 4}, Case{"accent6", 9},
          Case{"hlink", 10}, Case{"folHlink", 11}, Case{"accent7", std::nullopt},
          Case{"accent0", std::nullopt}, Case{"phClr", std::nullopt},
          Case{"Accent1", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(themeColorIndex(c.name), c.index);
    }
}

} // namespace
} // namespace dovevadaz
