/*
 * Checks the SVG reader at two depths. Whole documents go through SVGGraphic::parse or the
 * constructor and are judged by the sizes, elements, colours and notes they yield. Single stages
 * such as lengths, paints, gradients, outlines and rule matching are called directly on a Reader,
 * which must first have its rules and gradients collected. Helpers turn errors and paints into
 * plain strings, so that a table row can state its outcome as text. Tests that loop over a table
 * name the current row with SCOPED_TRACE, so a failure tells which case broke.
 */
#include "ExcelEngine/SVGGraphic/SVGGraphicReader.h"

#include "ExcelEngine/ExcelError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;
using Paint = SVGGraphic::Paint;
using Segment = SVGGraphic::Segment;
using Axis = SVGGraphic::Reader::Axis;

// A refusal leaves here as an ExcelError, so a test that expects one must go through refusalOf or
// EXPECT_THROW; otherwise the exception ends the test.
SVGGraphic readSVG(std::string_view text) {
    return SVGGraphic::parse(ByteBuffer::copyOf(text));
}

/// The sentence of the invalidInput error reading throws, "(no error)", or the other case marked.
std::string refusalOf(std::string_view text) {
    // An exception of another type is not caught and makes gtest fail the test, so it cannot be
    // mistaken for a refusal.
    try {
        (void)readSVG(text);
    } catch (const ExcelError &error) {
        // The mark keeps an error of the wrong kind from passing merely because its sentence
        // matches.
        if (error.kind() != ExcelError::Kind::invalidInput)
            return "(not invalidInput) " + error.description();
        return error.description();
    }
    return "(no error)";
}

/// A reader over a document with its rules and gradients collected, as the walk sees them.
SVGGraphic::Reader collectedReader(std::string_view text) {
    auto graphic = readSVG(text);
    // Must be fetched before the move below, which leaves the local graphic unusable. rootPath[0]
    // is the root's index among the top-level nodes, not always 0, because a comment ahead of the
    // svg element counts too.
    const auto root = graphic.xml.root.child(static_cast<std::size_t>(graphic.rootPath[0]));
    SVGGraphic::Reader reader(std::move(graphic));
    // Takes the path from the reader's own graphic, since the local one has been moved from.
    // Without this call the reader would know no style rules and no gradient ids.
    reader.collectRules(root, reader.graphic.rootPath);
    return reader;
}

// Reduces a paint to one word for comparison. A gradient gives "gradient" whatever its stops are,
// so tests that care about the stops must look at the gradient itself.
std::string colorOf(const Paint &paint) {
    if (const auto *color = paint.asColor())
        return color->text;
    return paint.kind() == Paint::Kind::none ? "none" : "gradient";
}

/// The colour of the fill of each drawn element, in order.
std::vector<std::string> fillsOf(const SVGGraphic &graphic) {
    std::vector<std::string> fills;
    for (const auto &element : graphic.elements)
        fills.push_back(colorOf(element.fill));
    return fills;
}

// The svg element is the first level, so both loops start at 1 and run levels - 1 times:
// nested(128) is one svg around 127 groups.
std::string nested(int levels) {
    std::string text = "<svg>";
    for (int level = 1; level < levels; ++level)
        text += "<g>";
    for (int level = 1; level < levels; ++level)
        text += "</g>";
    return text + "</svg>";
}

// Spaces after the root keep the document readable, so its length is the one thing under test. The
// size must be at least the 39 characters of the short document; a smaller one would wrap the
// unsigned subtraction round to a huge count.
std::string paddedTo(std::size_t size) {
    std::string text = "<svg><rect width='1' height='1'/></svg>";
    text += std::string(size - text.size(), ' ');
    return text;
}

// Fixes the borders of what is accepted. The size limit and the nesting limit are both inclusive,
// a prefixed root still counts as svg, and a DOCTYPE passes as long as it has no internal subset.
// Entities are refused along with that subset, so the nested ones are never expanded.
TEST(SVGGraphicParse, RefusesWithTheThreeSentences) {
    const std::string tooLarge = "SVG images larger than 16 MB are not supported.";
    const std::string notSVG = "The file is not an SVG image.";
    // Just the first half of a sentence: the rows append the reason the XML reading gave.
    const std::string unreadable = "The SVG image could not be read: ";
    struct Case {
        std::string_view name;
        // Owns its characters because paddedTo and nested return temporaries, which a string_view
        // would outlive.
        std::string text;
        std::string sentence;
    } cases[] = {
        {"exactly 16 MiB", paddedTo(SVGGraphic::maximumDataSize), "(no error)"},
        {"one byte more", paddedTo(SVGGraphic::maximumDataSize + 1), tooLarge},
        {"html around svg", "<html><body><svg/></body></html>", notSVG},
        {"svg prefix", "<svg:svg xmlns:svg='http://www.w3.org/2000/svg'/>", "(no error)"},
        {"after declaration, doctype and comment",
         "<?xml version='1.0'?><!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
         "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'>\n<!-- c --><svg/>",
         "(no error)"},
        {"only a comment and text", "<!-- svg --><other/>", notSVG},
        {"internal subset", "<!DOCTYPE svg [<!ELEMENT svg ANY>]><svg/>",
         unreadable + "XML entities and DTDs are not supported."},
        {"billion laughs",
         "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol 'lol'><!ENTITY lol2 "
         "'&lol;&lol;&lol;'>]><svg><text>&lol2;</text></svg>",
         unreadable + "XML entities and DTDs are not supported."},
        {"128 levels", nested(128), "(no error)"},
        {"129 levels", nested(129), unreadable + "The XML nesting limit was exceeded."},
        {"empty", "", unreadable + "Empty XML part."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalOf(c.text), c.sentence);
    }
    // An element under an unknown prefix is passed over with its whole content, so the inner
    // svg:rect is not drawn either. It leaves no note, which is why canRedraw stays true.
    const auto prefixed = readSVG("<svg:svg xmlns:svg='http://www.w3.org/2000/svg'>"
                                  "<svg:rect width='2' height='2'/><x:rect width='2' height='2'>"
                                  "<svg:rect width='1' height='1'/></x:rect></svg:svg>");
    ASSERT_EQ(prefixed.elements.size(), 1u);
    // A node path starts at the top level: 0 is the svg element and the second 0 its first child.
    EXPECT_EQ(prefixed.elements[0].node, (std::vector<int>{0, 0}));
    EXPECT_TRUE(prefixed.canRedraw());
}

TEST(SVGGraphicParse, ConstructorReadsAsParseDoes) {
    const SVGGraphic graphic(ByteBuffer::copyOf("<!-- a --><svg><circle r='2'/></svg>"));
    // The comment takes index 0 among the top-level nodes, which moves the svg element to 1.
    EXPECT_EQ(graphic.rootPath, std::vector<int>{1});
    ASSERT_EQ(graphic.elements.size(), 1u);
    EXPECT_EQ(graphic.elements[0].node, (std::vector<int>{1, 0}));
    // The data is the whole input and not just the root element: 10 characters of comment and 26
    // of svg.
    EXPECT_EQ(graphic.data.size(), 36u);
    EXPECT_THROW(SVGGraphic(ByteBuffer::copyOf("<p/>")), ExcelError);
}

// A missing width or height is worked out from the viewBox ratio: width 50 over a 40 by 20 box
// gives 50 * 20 / 40 = 25. Without a viewBox, each side falls back on its own to 300 or 150.
// Percentages, zero and negative lengths count as missing.
TEST(SVGGraphicParse, WorksOutSizeAndViewBox) {
    using Rect = SVGGraphic::Rect;
    using Size = SVGGraphic::Size;
    struct Case {
        std::string_view attributes;
        // Each side is at least 1, so 0.5 becomes 1. Units turn into pixels at 96 to the inch: 3pt
        // is 3 * 96 / 72 = 4.
        Size size;
        // A viewBox with a zero side or fewer than four numbers is ignored and replaced by 0 0 and
        // the final size. A valid one is kept as written, even when the size was raised: 0.25 by
        // 0.5 stays while the size becomes 1 by 1.
        Rect viewBox;
    } cases[] = {
        {"", {300, 150}, {0, 0, 300, 150}},
        {"width='50' viewBox='0 0 40 20'", {50, 25}, {0, 0, 40, 20}},
        {"width='100%' viewBox='0 0 40 20'", {40, 20}, {0, 0, 40, 20}},
        {"width='80'", {80, 150}, {0, 0, 80, 150}},
        {"height='60'", {300, 60}, {0, 0, 300, 60}},
        {"height='60' viewBox='5 5 40 20'", {120, 60}, {5, 5, 40, 20}},
        {"width='0.5' height='0.5'", {1, 1}, {0, 0, 1, 1}},
        {"width='1in' height='3pt'", {96, 4}, {0, 0, 96, 4}},
        {"width='-4' height='0' viewBox='0 0 40 20'", {40, 20}, {0, 0, 40, 20}},
        {"width='20' height='10' viewBox='0 0 0 10'", {20, 10}, {0, 0, 20, 10}},
        {"width='20' height='10' viewBox='0 0 30'", {20, 10}, {0, 0, 20, 10}},
        {"viewBox='-1,-2 3e2 4'", {300, 4}, {-1, -2, 300, 4}},
        {"viewBox='0 0 0.25 0.5'", {1, 1}, {0, 0, 0.25, 0.5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.attributes);
        const auto graphic = readSVG("<svg " + std::string(c.attributes) + "/>");
        EXPECT_EQ(graphic.size, c.size);
        EXPECT_EQ(graphic.viewBox, c.viewBox);
    }
}

// The two outcomes are independent: "none slice" both gives up the ratio and records the slice.
// The word "none" is matched in lower case after leading white space, so "NONE" keeps the ratio.
TEST(SVGGraphicParse, ReadsPreserveAspectRatio) {
    struct Case {
        std::string_view value;
        bool keeps;
        bool sliced;
    } cases[] = {
        {"", true, false},
        {"none", false, false},
        {" \tnone", false, false},
        {"xMidYMid meet", true, false},
        {"xMinYMin slice", true, true},
        {"none slice", false, true},
        {"NONE", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const auto graphic = readSVG("<svg preserveAspectRatio='" + std::string(c.value) + "'/>");
        EXPECT_EQ(graphic.keepsAspectRatio, c.keeps);
        // Slicing is only noted; the document is still read.
        EXPECT_EQ(graphic.unsupported, c.sliced ? std::vector<std::string>{"sliced aspect ratio"}
                                                : std::vector<std::string>{});
    }
}

TEST(SVGGraphicWalk, MultipliesAndClampsOpacities) {
    struct Case {
        std::string_view group;
        std::string_view shape;
        double opacity;
    } cases[] = {
        {"0.5", "0.5", 0.25}, {"1", "2", 1},       {"1", "-1", 0}, {"1", "50%", 1},
        {"0.5", "", 0.5},     {"2", "0.25", 0.25}, {"", "nan", 1}, {"1", " 0.5", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.group) + " / " + std::string(c.shape));
        // An empty table entry leaves the attribute out altogether, so it tests absence and not an
        // empty value.
        const auto groupAttribute =
            c.group.empty() ? std::string() : " opacity='" + std::string(c.group) + "'";
        const auto shapeAttribute =
            c.shape.empty() ? std::string() : " opacity='" + std::string(c.shape) + "'";
        const auto graphic = readSVG("<svg><g" + groupAttribute + "><rect" + shapeAttribute
                                     + " width='1' height='1'/></g></svg>");
        ASSERT_EQ(graphic.elements.size(), 1u);
        EXPECT_DOUBLE_EQ(graphic.elements[0].opacity, c.opacity);
    }
    // Fill and stroke opacity are clamped on their own and stay separate from the element's
    // opacity instead of being multiplied into it.
    const auto styled = readSVG("<svg><rect width='1' height='1' fill-opacity='-2' "
                                "stroke-opacity='7' style='opacity:.5'/></svg>");
    EXPECT_EQ(styled.elements[0].fillOpacity, 0);
    EXPECT_EQ(styled.elements[0].strokeOpacity, 1);
    EXPECT_EQ(styled.elements[0].opacity, 0.5);
}

// The two properties work differently. display='none' drops the whole subtree, along with the
// notes its content would have caused. visibility is inherited, but a child may turn it back on,
// so the blue rect shows inside a hidden group. "collapse" hides as "hidden" does.
TEST(SVGGraphicWalk, HonoursDisplayAndVisibility) {
    const auto graphic =
        readSVG("<svg>"
                "<g display='none'><rect id='a' fill='red' width='1' height='1'/></g>"
                "<g style='visibility:hidden'>"
                "<rect fill='lime' width='1' height='1'/>"
                "<rect fill='blue' visibility='visible' width='1' height='1'/>"
                "<g><rect fill='navy' width='1' height='1' visibility='collapse'/></g>"
                "</g>"
                "<rect fill='teal' width='1' height='1' style='display:none'/>"
                "<g display='inline'><text>x</text></g>"
                "<g display='none'><text>hidden text is not noted</text></g>"
                "</svg>");
    EXPECT_EQ(fillsOf(graphic), std::vector<std::string>{"0000FF"});
    EXPECT_EQ(graphic.unsupported, std::vector<std::string>{"text elements"});
}

// Transforms gather from the outermost group inwards and the innermost acts first: (1,1) is
// doubled to (2,2), then moved to (7,2). The other order would give (12,2), and counting the
// root's scale would multiply the result by ten.
TEST(SVGGraphicWalk, AppliesGroupTransformsButNotTheRoots) {
    const auto graphic = readSVG("<svg transform='scale(10)'>"
                                 "<g transform='translate(5,0)'>"
                                 "<rect transform='scale(2)' width='1' height='1'/>"
                                 "<g transform='rotate(90)'><rect width='1' height='1'/></g>"
                                 "</g></svg>");
    ASSERT_EQ(graphic.elements.size(), 2u);
    const auto first = graphic.elements[0].transform.apply({1, 1});
    EXPECT_EQ(first, (SVGGraphic::Point{7, 2}));
    const auto second = graphic.elements[1].transform.apply({1, 0});
    // Compared with a tolerance because a rotation goes through sine and cosine, which are not
    // exact in doubles. On paper (1,0) turns to (0,1) and moves to (5,1).
    EXPECT_NEAR(second.x, 5, 1e-12);
    EXPECT_NEAR(second.y, 1, 1e-12);
    EXPECT_EQ(graphic.elements[1].node, (std::vector<int>{0, 0, 1, 0}));
}

// Repeated causes give one note, and the list comes out sorted by text and not in document order.
// A mask or filter of "none" causes no note, so the first group is noted for its filter='x' alone.
TEST(SVGGraphicWalk, RecordsEachNoteOnceInOrder) {
    const auto graphic =
        readSVG("<svg>\n"
                "<text>a</text><text>b</text><image href='x.png'/><image/><use href='#a'/>"
                "<use/><foreignObject><p/></foreignObject><svg/><svg><rect/></svg>"
                "<tspan>loose</tspan><unknown><text/></unknown>"
                "<rect clip-path='url(#c)' width='1' height='1'/><g mask='none' filter='x'/>"
                "<g filter='none'/><rect fill='hsl(0,0,0)' width='1' height='1'/>"
                "<rect fill='url(#missing)' width='1' height='1'/>"
                "<x:text xmlns:x='urn:x'/><x:g><text/></x:g>"
                "</svg>");
    EXPECT_EQ(graphic.unsupported,
              (std::vector<std::string>{"clip paths, masks or filters", "color 'hsl(0,0,0)'",
                                        "embedded HTML", "image elements", "nested SVG viewports",
                                        "pattern fills", "text elements", "use elements"}));
    // The rects around the unsupported parts are still read, yet the graphic no longer counts as
    // one that can be redrawn.
    EXPECT_FALSE(graphic.canRedraw());
    // An unreadable colour falls back to black, while a reference to a missing paint without a
    // fallback gives no paint at all.
    EXPECT_EQ(fillsOf(graphic), (std::vector<std::string>{"000000", "000000", "none"}));
}

// A percentage width goes by the diagonal of the viewBox: sqrt((200² + 100²) / 2) is about 158.11,
// and 10% of that is 15.811. A negative width becomes 0, whereas an unreadable one takes the
// default of 1.
TEST(SVGGraphicWalk, ReadsStrokeSettings) {
    struct Case {
        std::string_view attributes;
        double width;
        // Negative entries are dropped first, then a list of odd length is repeated once: "5 3 2"
        // becomes six entries, but "4,-1,2" becomes {4, 2} and stays at two. A list of zeros alone
        // counts as no dash.
        std::vector<double> dash;
        // The cap is handed on as written, without a check or a change of case, so "Square" stays
        // "Square".
        std::string_view cap;
        double miter;
        // Only the exact lower-case "evenodd" sets this.
        bool evenOdd;
    } cases[] = {
        {"", 1, {}, "butt", 4, false},
        {"stroke-width='10%' stroke-dasharray='5 3 2'",
         15.811388300841896,
         {5, 3, 2, 5, 3, 2},
         "butt",
         4,
         false},
        {"stroke-width='-3' stroke-dasharray='0 0'", 0, {}, "butt", 4, false},
        {"stroke-width='auto' stroke-dasharray='none'", 1, {}, "butt", 4, false},
        {"stroke-width='2in' stroke-dasharray='4,-1,2' stroke-linecap='round'",
         192,
         {4, 2},
         "round",
         4,
         false},
        // A unit ends the number list.
        {"stroke-dasharray='3px 1' stroke-miterlimit='9' fill-rule='evenodd'",
         1,
         {3, 3},
         "butt",
         9,
         true},
        {"stroke-miterlimit='x' fill-rule='EVENODD' stroke-linecap='Square'",
         1,
         {},
         "Square",
         4,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.attributes);
        const auto graphic = readSVG("<svg viewBox='0 0 200 100'><path d='M0 0L1 1' "
                                     + std::string(c.attributes) + "/></svg>");
        ASSERT_EQ(graphic.elements.size(), 1u);
        const auto &element = graphic.elements[0];
        EXPECT_NEAR(element.strokeWidth, c.width, 1e-9);
        EXPECT_EQ(element.dash, c.dash);
        EXPECT_EQ(element.lineCap, c.cap);
        EXPECT_EQ(element.lineJoin, "miter");
        EXPECT_EQ(element.miterLimit, c.miter);
        EXPECT_EQ(element.evenOdd, c.evenOdd);
        // No row names a stroke paint, so the settings above are read whether or not the stroke is
        // painted.
        EXPECT_EQ(element.stroke, Paint::none());
    }
}

// Percentages take the width, height or diagonal of the viewBox and ignore its origin: 50% across
// is 100 here, not 110. The fallback 7 appears nowhere else in the table as a true result, so a 7
// means that the text was refused.
TEST(SVGReaderResolveLength, TakesPercentagesUnitsAndPlainNumbers) {
    const auto reader = collectedReader("<svg viewBox='10 10 200 100'/>");
    struct Case {
        // Tells an absent attribute from an empty one; both give the fallback. A negative plain
        // number or percentage is kept, but a negative number with a unit is refused.
        std::optional<std::string_view> text;
        Axis axis;
        double length;
    } cases[] = {
        {std::nullopt, Axis::horizontal, 7}, {"", Axis::horizontal, 7},
        {" \t", Axis::horizontal, 7},        {"50%", Axis::horizontal, 100},
        {"50%", Axis::vertical, 50},         {"10%", Axis::diagonal, 15.811388300841896},
        {" 25% ", Axis::vertical, 25},       {"-10%", Axis::horizontal, -20},
        {"x%", Axis::horizontal, 7},         {"2in", Axis::horizontal, 192},
        {"1.5 em", Axis::horizontal, 24},    {"-3", Axis::horizontal, -3},
        {"0", Axis::horizontal, 0},          {"-3px", Axis::horizontal, 7},
        {"auto", Axis::horizontal, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        EXPECT_NEAR(reader.resolveLength(c.text, c.axis, 7), c.length, 1e-9);
    }
}

// What follows a failed reference is read as a paint of its own, so it can be another reference.
// The pattern note is made only when there is no such fallback. currentColor without a usable
// colour is black and leaves no note, but it must be spelled exactly so: "currentcolor" is
// reported as an unknown colour.
TEST(SVGReaderResolvePaint, FollowsReferencesFallbacksAndCurrentColor) {
    struct Case {
        std::string_view text;
        std::optional<std::string> current;
        std::string paint;
        std::vector<std::string> notes;
    } cases[] = {
        {"none", std::nullopt, "none", {}},
        {" transparent ", std::nullopt, "none", {}},
        {"url(#missing) red", std::nullopt, "FF0000", {}},
        {"url(#missing) url(#g)", std::nullopt, "gradient", {}},
        {"url(#missing)", std::nullopt, "none", {"pattern fills"}},
        {"url(#missing", std::nullopt, "none", {"pattern fills"}},
        {"url('#g')", std::nullopt, "gradient", {}},
        {"url( #g )", std::nullopt, "gradient", {}},
        {"url(\"#g\") red", std::nullopt, "gradient", {}},
        {"currentColor", std::string("blue"), "0000FF", {}},
        {"currentColor", std::nullopt, "000000", {}},
        {"currentColor", std::string("nonsense"), "000000", {}},
        {"currentcolor", std::nullopt, "000000", {"color 'currentcolor'"}},
        {"  #12345G ", std::nullopt, "000000", {"color '#12345G'"}},
        {"url(#nowhere) wrong", std::nullopt, "000000", {"color 'wrong'"}},
        {"#0f0", std::nullopt, "00FF00", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Each row needs its own reader, because resolvePaint adds to the reader's notes and those
        // of earlier rows would otherwise pile up.
        auto fresh = collectedReader("<svg><defs><linearGradient id='g'><stop stop-color='red'/>"
                                     "</linearGradient></defs></svg>");
        EXPECT_EQ(colorOf(fresh.resolvePaint(c.text, c.current)), c.paint);
        EXPECT_EQ(fresh.unsupported, c.notes);
    }
}

// Eight counts the gradients read, the first one included: g1 to g8 contribute and g9 is out of
// reach.
TEST(SVGReaderResolveGradient, FollowsChainsOfAtMostEight) {
    // g1 links to g2 ... g9: each sets one attribute first, so what arrives shows how far the
    // chain reached.
    std::string chain = "<svg viewBox='0 0 10 10'><defs>";
    for (int index = 1; index <= 9; ++index) {
        chain += "<linearGradient id='g" + std::to_string(index) + "' xlink:href='#g"
                 + std::to_string(index + 1) + "'";
        if (index == 3)
            chain += " x2='0.25'";
        if (index == 8)
            chain += " y2='0.5'";
        // Both attributes lie beyond the limit, so if the chain went one step further, the start
        // would be (0.75, 0) and userSpace would be true.
        if (index == 9)
            chain += " x1='0.75' gradientUnits='userSpaceOnUse'";
        chain += index == 5 ? "><stop offset='0.2' stop-color='#00f'/></linearGradient>" : "/>";
    }
    chain += "</defs></svg>";
    auto reader = collectedReader(chain);
    const auto gradient = reader.resolveGradient("g1");
    ASSERT_TRUE(gradient);
    EXPECT_FALSE(gradient->radial);
    EXPECT_FALSE(gradient->userSpace);
    EXPECT_EQ(gradient->start, (SVGGraphic::Point{0, 0}));
    // Each attribute is looked up along the chain by itself, so one point can have two sources: x
    // from g3 and y from g8.
    EXPECT_EQ(gradient->end, (SVGGraphic::Point{0.25, 0.5}));
    ASSERT_EQ(gradient->stops.size(), 1u);
    EXPECT_EQ(gradient->stops[0], (SVGGraphic::Gradient::Stop{0.2, "0000FF", 1}));

    // The two gradients name each other, so resolving must end although the links do not. It also
    // shows href and xlink:href working alike.
    auto loop = collectedReader(
        "<svg><linearGradient id='a' href='#b' x1='0.1'/><linearGradient id='b' "
        "xlink:href=' #a' spreadMethod='reflect' gradientTransform='translate(1 2)'>"
        "<stop stop-color='red'/></linearGradient></svg>");
    const auto looped = loop.resolveGradient("a");
    ASSERT_TRUE(looped);
    EXPECT_EQ(looped->start.x, 0.1);
    EXPECT_EQ(looped->transform, (SVGGraphic::Transform{1, 0, 0, 1, 1, 2}));
    // The stops of b are taken once and not again for each turn of the loop.
    EXPECT_EQ(looped->stops.size(), 1u);
    // spreadMethod is noted as unsupported, but the gradient is still returned.
    EXPECT_EQ(loop.unsupported, std::vector<std::string>{"repeating gradients"});
    EXPECT_FALSE(loop.resolveGradient("c"));
    EXPECT_EQ(SVGGraphic::Reader::chainAttribute("x1", {}), std::nullopt);
}

// Covers what a gradient makes of missing and bad values, first in its stops and then in its
// geometry. Children other than stops are skipped.
TEST(SVGReaderResolveGradient, ReadsStopsAndDefaults) {
    auto reader = collectedReader(
        "<svg viewBox='10 20 200 100'><style>.s{stop-color:lime}</style>"
        "<linearGradient id='stops' color='red'>"
        "<stop offset='0.5' stop-color='red' stop-opacity='2'/>"
        "<stop offset='0.2' class='s' style='stop-opacity:.5'/>"
        "<stop offset='150%'/><other/>"
        "<stop stop-color='currentColor' stop-opacity='-1'/>"
        "<stop offset='x' stop-color='bad' stop-opacity='y'/></linearGradient>"
        "<linearGradient id='box'/><linearGradient id='user' gradientUnits='userSpaceOnUse'/>"
        "<radialGradient id='rbox' fx='x' r='25%'/>"
        "<radialGradient id='ruser' gradientUnits='userSpaceOnUse' cx='50%'/>"
        "</svg>");
    const auto stops = reader.resolveGradient("stops");
    ASSERT_TRUE(stops);
    using Stop = SVGGraphic::Gradient::Stop;
    // Offsets are clamped to 0...1 and never run backwards: 0.2 after 0.5 is raised to 0.5, and
    // after 150%, clamped to 1, the last two stops also land on 1. A bad colour keeps its stop in
    // black, and a bad opacity counts as 1.
    EXPECT_EQ(stops->stops, (std::vector<Stop>{{0.5, "FF0000", 1},
                                               {0.5, "00FF00", 0.5},
                                               {1, "000000", 1},
                                               {1, "000000", 0},
                                               {1, "000000", 1}}));
    EXPECT_EQ(reader.unsupported, std::vector<std::string>{"color 'bad'"});

    // Without userSpaceOnUse the numbers are fractions of the painted box. With it, defaults come
    // from the viewBox, origin included: the line runs from 10 to 10 + 200 = 210, and the missing
    // cy becomes 20 + 50 = 70. The unreadable fx falls back to the centre, so both points of
    // "rbox" agree.
    struct Case {
        std::string_view id;
        bool radial;
        bool userSpace;
        SVGGraphic::Point start;
        SVGGraphic::Point end;
        double radius;
    } cases[] = {
        {"box", false, false, {0, 0}, {1, 0}, 0},
        {"user", false, true, {10, 20}, {210, 20}, 0},
        {"rbox", true, false, {0.5, 0.5}, {0.5, 0.5}, 0.25},
        {"ruser", true, true, {100, 70}, {100, 70}, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const auto gradient = reader.resolveGradient(c.id);
        ASSERT_TRUE(gradient);
        EXPECT_EQ(gradient->radial, c.radial);
        EXPECT_EQ(gradient->userSpace, c.userSpace);
        EXPECT_EQ(gradient->start, c.start);
        EXPECT_EQ(gradient->end, c.end);
        EXPECT_EQ(gradient->radius, c.radius);
        EXPECT_TRUE(gradient->stops.empty());
    }
}

// Corner radii have rules of their own. A negative rx counts as absent, a missing radius copies
// the other, and each is capped at half its side: rx='100' on a 20 by 40 rect gives 10 and 20. If
// either radius is 0, the corners are square. Edges that shrink to nothing are still emitted, so a
// rounded rect keeps one fixed sequence of segments.
TEST(SVGReaderShapeSegments, OutlinesTheBasicShapes) {
    // The share of the radius by which the control points of a quarter arc stand off its ends: for
    // a circle of radius 2 that is 2 * k.
    const double k = 0.5522847498;
    struct Case {
        std::string_view element;
        // Empty means nothing to draw: a zero or negative size, fewer than two points, or an
        // element that is no basic shape. In a point list an odd last number is dropped and a word
        // ends the list, so "0,0 1,1 x 2 2" keeps two points. A line of no length is kept all the
        // same.
        std::vector<Segment> segments;
    } cases[] = {
        {"<rect x='1' y='2' width='3' height='4'/>",
         {Segment::move({1, 2}), Segment::line({4, 2}), Segment::line({4, 6}),
          Segment::line({1, 6}), Segment::close()}},
        {"<rect width='0' height='4'/>", {}},
        {"<rect width='20' height='40' rx='-1'/>",
         {Segment::move({0, 0}), Segment::line({20, 0}), Segment::line({20, 40}),
          Segment::line({0, 40}), Segment::close()}},
        {"<rect width='20' height='40' rx='100'/>",
         {Segment::move({10, 0}), Segment::line({10, 0}),
          Segment::cubic({10 + k * 10, 0}, {20, 20 - k * 20}, {20, 20}), Segment::line({20, 20}),
          Segment::cubic({20, 20 + k * 20}, {10 + k * 10, 40}, {10, 40}), Segment::line({10, 40}),
          Segment::cubic({10 - k * 10, 40}, {0, 20 + k * 20}, {0, 20}), Segment::line({0, 20}),
          Segment::cubic({0, 20 - k * 20}, {10 - k * 10, 0}, {10, 0}), Segment::close()}},
        {"<rect width='20' height='20' ry='5' rx='0'/>",
         {Segment::move({0, 0}), Segment::line({20, 0}), Segment::line({20, 20}),
          Segment::line({0, 20}), Segment::close()}},
        {"<circle r='0'/>", {}},
        {"<circle cx='1' cy='1' r='2'/>",
         {Segment::move({3, 1}), Segment::cubic({3, 1 + 2 * k}, {1 + 2 * k, 3}, {1, 3}),
          Segment::cubic({1 - 2 * k, 3}, {-1, 1 + 2 * k}, {-1, 1}),
          Segment::cubic({-1, 1 - 2 * k}, {1 - 2 * k, -1}, {1, -1}),
          Segment::cubic({1 + 2 * k, -1}, {3, 1 - 2 * k}, {3, 1}), Segment::close()}},
        {"<ellipse cx='5' cy='5'/>", {}},
        {"<ellipse rx='4' ry='-1'/>", {}},
        {"<ellipse ry='4'/>",
         {Segment::move({4, 0}), Segment::cubic({4, 4 * k}, {4 * k, 4}, {0, 4}),
          Segment::cubic({-4 * k, 4}, {-4, 4 * k}, {-4, 0}),
          Segment::cubic({-4, -4 * k}, {-4 * k, -4}, {0, -4}),
          Segment::cubic({4 * k, -4}, {4, -4 * k}, {4, 0}), Segment::close()}},
        {"<line x1='1' y1='1' x2='1' y2='1'/>", {Segment::move({1, 1}), Segment::line({1, 1})}},
        {"<polyline points='0 0 10'/>", {}},
        {"<polygon points='0 0 10 0 10 10 5'/>",
         {Segment::move({0, 0}), Segment::line({10, 0}), Segment::line({10, 10}),
          Segment::close()}},
        {"<polyline points='0,0 1,1 x 2 2'/>", {Segment::move({0, 0}), Segment::line({1, 1})}},
        {"<path d='M1 2 L3 4 z'/>",
         {Segment::move({1, 2}), Segment::line({3, 4}), Segment::close()}},
        {"<path/>", {}},
        {"<tspan x='1'/>", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.element);
        const auto reader =
            collectedReader("<svg viewBox='0 0 100 100'>" + std::string(c.element) + "</svg>");
        // The first index is the svg element and the second the shape, which holds because the
        // text has no comment or white space between them.
        const auto element = reader.graphic.xml.root.child(0).child(0);
        EXPECT_EQ(reader.shapeSegments(element), c.segments);
    }
    // A rect with only rx has equal corners; a percentage takes the viewBox axis.
    const auto reader = collectedReader("<svg viewBox='0 0 200 100'><rect width='50%' "
                                        "height='40' rx='5'/></svg>");
    const auto segments = reader.shapeSegments(reader.graphic.xml.root.child(0).child(0));
    // One move, four pairs of edge and corner, and one close.
    ASSERT_EQ(segments.size(), 10u);
    EXPECT_EQ(segments[0], Segment::move({5, 0}));
    // The width is 50% of 200, so the top edge ends at 100 - 5 = 95.
    EXPECT_EQ(segments[1], Segment::line({95, 0}));
    EXPECT_EQ(segments[3], Segment::line({100, 35}));
}

// Rules are ranked by specificity, with ids at 100, classes at 10 and a type at 1, and the later
// of two equals wins. The style attribute stands above all rules, and presentation attributes
// stand below them.
TEST(SVGReaderCascade, OrdersRulesBySpecificityThenOrder) {
    struct Case {
        std::string_view name;
        std::string_view sheet;
        // An open tag without its end: the loop adds a size, so that the shape has something to
        // draw, and closes it.
        std::string_view element;
        // Black is the default fill, so "000000" shows that no usable fill reached the element.
        std::string fill;
    } cases[] = {
        {"id beats type and two classes", "#i{fill:red} rect.a.b{fill:blue}",
         "<rect id='i' class='a b'", "FF0000"},
        {"id beats, written first or last", "rect.a.b{fill:blue} #i{fill:red}",
         "<rect id='i' class='b a'", "FF0000"},
        {"type and class beat class", "rect.a{fill:blue} .a{fill:red}", "<rect class='a'",
         "0000FF"},
        {"later of equals wins", ".a{fill:blue} .b{fill:red}", "<rect class='b a'", "FF0000"},
        {"style attribute wins", "#i{fill:red}", "<rect id='i' style='fill:lime'", "00FF00"},
        {"rule beats presentation attribute", "*{fill:red}", "<rect fill='blue'", "FF0000"},
        {"important gives no precedence", ".a{fill:red!important} rect{fill:blue}",
         "<rect class='a'", "FF0000"},
        {"star with a class is 10", "*.a{fill:red} rect{fill:blue}", "<rect class='a'", "FF0000"},
        {"two ids keep the last", "#x#y{fill:red}", "<rect id='y'", "FF0000"},
        {"first of two ids does not match", "#x#y{fill:red}", "<rect id='x'", "000000"},
        {"comparisons are case-sensitive", "RECT{fill:red} .A{fill:red}", "<rect class='a'",
         "000000"},
        {"prefixed tag matches its local part", "rect{fill:red}", "<svg:rect", "FF0000"},
        {"selector list gives two rules", "circle, rect{fill:red}", "<rect", "FF0000"},
        {"empty selector dropped", ",, rect ,{fill:red}", "<rect", "FF0000"},
        {"unsupported selector leaves its siblings", "g rect, .a{fill:red}", "<rect class='a'",
         "FF0000"},
        {"descendant combinator ignored", "g rect{fill:red}", "<rect", "000000"},
        {"at-rule block passed over", "@font-face{fill:red}", "<rect", "000000"},
        {"rules inside an at-rule apply", "@media print{rect{fill:red}}", "<rect", "FF0000"},
        {"comments removed", "/* rect{fill:blue} */rect{fill:/**/red}", "<rect", "FF0000"},
        {"CDATA markers removed", "<![CDATA[rect{fill:red}]]>", "<rect", "FF0000"},
        {"property case folded", "rect{FILL:red}", "<rect style='Fill:blue'", "0000FF"},
        {"presentation attribute name is exact", "", "<rect FILL='red'", "000000"},
        {"entities stay undecoded in sheets", "rect{fill:&#114;ed}", "<rect", "000000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto graphic =
            readSVG("<svg xmlns:svg='x'><style>" + std::string(c.sheet) + "</style>"
                    + std::string(c.element) + " width='1' height='1'/></svg>");
        // Stops the row when nothing was drawn, since the next line reads the first element.
        ASSERT_EQ(graphic.elements.size(), 1u);
        EXPECT_EQ(colorOf(graphic.elements[0].fill), c.fill);
    }
}

// Looks at the collected rules themselves: each selector in a list becomes a rule, and unsupported
// selectors are left out with one shared note.
TEST(SVGReaderCascade, NotesSelectorsAndCollectsRuleFields) {
    auto reader = collectedReader(
        "<svg><defs><style>rect.a.b#i#j, *.c {fill:red;stroke:blue} g > rect{} a:hover{} "
        "[x]{} @import x; p{}</style></defs><g display='none'><style>g{opacity:1}</style>"
        "<radialGradient id='hidden'/></g></svg>");
    EXPECT_EQ(reader.unsupported, std::vector<std::string>{"CSS selectors"});
    ASSERT_EQ(reader.rules.size(), 3u);
    const auto &first = reader.rules[0];
    EXPECT_EQ(first.tag, "rect");
    // A later id in a selector replaces the earlier one.
    EXPECT_EQ(first.id, "j");
    EXPECT_EQ(first.classes, (std::vector<std::string>{"a", "b"}));
    // 100 for the id, counted once although two were written, 20 for the two classes and 1 for the
    // type.
    EXPECT_EQ(first.specificity, 121);
    EXPECT_EQ(first.order, 0);
    EXPECT_EQ(first.declarations.at("stroke"), "blue");
    EXPECT_EQ(reader.rules[1].tag, std::nullopt);
    // A star sets no tag and adds nothing, which leaves the 10 of the class.
    EXPECT_EQ(reader.rules[1].specificity, 10);
    EXPECT_EQ(reader.rules[1].order, 1);
    EXPECT_EQ(reader.rules[1].declarations, first.declarations);
    // "@import x; p" is one selector that begins with "@"; the hidden group's sheet counts.
    EXPECT_EQ(reader.rules[2].tag, "g");
    // The order runs on from one style element to the next, so rules in a later sheet win ties
    // against an earlier one.
    EXPECT_EQ(reader.rules[2].order, 2);
    // Gradients under display='none' are still collected.
    EXPECT_TRUE(reader.gradients.contains("hidden"));
}

TEST(SVGReaderCascade, InheritsAndResolvesInherit) {
    const auto graphic =
        readSVG("<svg><g fill='red' opacity='0.5' stroke-width='3' display='inline'>"
                "<rect style='fill:inherit' width='1' height='1'/>"
                "<rect style='opacity:inherit' fill='blue' width='1' height='1'/>"
                "</g><rect style='fill:inherit' width='1' height='1'/></svg>");
    // The last rect asks to inherit where no ancestor sets a fill, so it gets the default black.
    EXPECT_EQ(fillsOf(graphic), (std::vector<std::string>{"FF0000", "0000FF", "000000"}));
    // opacity is not inherited, but "inherit" takes the parent's value all the same.
    EXPECT_EQ(graphic.elements[0].opacity, 0.5);
    // The rect takes 0.5 from its group and is then multiplied by that group's own 0.5.
    EXPECT_EQ(graphic.elements[1].opacity, 0.25);
    EXPECT_EQ(graphic.elements[0].strokeWidth, 3);

    auto reader =
        collectedReader("<svg><rect x='1' fill='red' display='none' color='blue'/></svg>");
    // Mixes properties that pass down, such as stroke, with display and opacity, which must not.
    // The result keeps the parent's stroke, drops its opacity and lets the element's own fill and
    // display win; x is no style property and stays out.
    const SVGGraphic::Reader::Style parent{
        {"fill", "green"}, {"display", "inline"}, {"stroke", "blue"}, {"opacity", "0.2"}};
    const auto style = reader.computedStyle(reader.graphic.xml.root.child(0).child(0), parent);
    EXPECT_EQ(style,
              (SVGGraphic::Reader::Style{
                  {"fill", "red"}, {"display", "none"}, {"stroke", "blue"}, {"color", "blue"}}));
}

// The index hands out what a pass over every rule would: random sheets over a few names.
TEST(SVGReaderCascade, IndexedMatchingEqualsAScan) {
    // A fixed seed gives the same sheets on each run, so a failure can be repeated.
    std::mt19937 random(424242);
    const std::string_view names[] = {"a", "b", "c"};
    const std::string_view tags[] = {"rect", "g", "*", ""};
    auto pick = [&](auto &list) { return list[random() % std::size(list)]; };
    for (int round = 0; round < 200; ++round) {
        std::string sheet;
        for (int count = 0; count < 20; ++count) {
            std::string selector(pick(tags));
            // Adds none to three parts, about a third of them ids. With only three names, rules
            // and elements overlap often.
            for (int part = random() % 4; part > 0; --part)
                selector += std::string(random() % 3 == 0 ? "#" : ".") + std::string(pick(names));
            // An empty tag with no parts would leave no selector at all, and the reader drops
            // those.
            if (selector.empty())
                selector = "*";
            sheet += selector + "{fill:red}";
        }
        auto reader = collectedReader("<svg><style>" + sheet + "</style></svg>");
        for (int element = 0; element < 20; ++element) {
            // The elements are made up and exist in no document; matching needs only their tag, id
            // and classes.
            const std::string_view tag = random() % 2 ? "rect" : "g";
            std::optional<std::string_view> id;
            if (random() % 2)
                id = pick(names);
            // Names may repeat, as in "a a", which would expose an index that hands out a rule
            // once per class entry.
            std::vector<std::string_view> classes;
            for (int count = random() % 4; count > 0; --count)
                classes.push_back(pick(names));
            // Stops at the first difference and prints the sheet that caused it.
            ASSERT_EQ(reader.matchingRules(tag, id, classes),
                      reader.matchingRulesByScan(tag, id, classes))
                << sheet;
        }
    }
}

TEST(SVGGraphicParse, ListsColorsOfShapesAndStops) {
    const auto graphic =
        readSVG("<svg><linearGradient id='g'><stop stop-color='#00f'/><stop stop-color='red'/>"
                "</linearGradient><rect fill='red' stroke='url(#g)' width='1' height='1'/>"
                "<circle r='1' fill='lime' stroke='blue'/></svg>");
    // Each colour is listed once, in order of first use and not of definition: the rect's fill
    // comes first, then the stops its stroke refers to, then the circle. The gradient stands
    // earlier in the text, yet its blue comes second.
    EXPECT_EQ(graphic.colors, (std::vector<std::string>{"FF0000", "0000FF", "00FF00"}));
    EXPECT_TRUE(graphic.canRedraw());
}

} // namespace
} // namespace excelengine
