/*
 * Tests the edits that write back into an SVG's source text: recolouring, turning a shape into a
 * path, and the numbers and path text they produce. Successful edits are compared byte for byte
 * with splicedSource, so a change outside the listed texts fails. Refused edits go through
 * editRefusal, which turns the thrown error into text that a table of cases can hold. The style
 * scanner is compared with a regular expression over random text. The last test draws the edited
 * SVG with rsvg-convert and reads the pixels back through decodedPNG.
 */
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/SVGGraphic/SVGGraphic.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;
using Segment = SVGGraphic::Segment;

SVGGraphic graphicOf(std::string_view text) {
    return SVGGraphic::parse(ByteBuffer::copyOf(text));
}

// "(no error)", or the sentence of the ExcelError the edit throws, marked with its case.
std::string editRefusal(const std::function<void()> &edit) {
    try {
        edit();
    } catch (const ExcelError &error) {
        // The two cases these edits are expected to throw get their own mark; another case becomes
        // "other: " and so matches no expected refusal. An exception that is not an ExcelError is
        // not caught here and fails the test.
        const char *kind = error.kind() == ExcelError::Kind::invalidInput ? "invalidInput: "
                           : error.kind() == ExcelError::Kind::unsafeEdit ? "unsafeEdit: "
                                                                          : "other: ";
        return kind + error.description();
    }
    return "(no error)";
}

// `source` with each pair's first text, found in order after the previous one, replaced by its
// second: the edited bytes an edit that touches only those texts must give.
std::string splicedSource(std::string source,
                          const std::vector<std::pair<std::string, std::string>> &changes) {
    std::size_t from = 0;
    for (const auto &[before, after] : changes) {
        const auto at = source.find(before, from);
        // The message cannot equal an edited SVG, so a mistyped change makes the comparison fail
        // and names the text that was not found.
        if (at == std::string::npos)
            return "(not in the source: " + before + ")";
        source.replace(at, before.size(), after);
        // The search goes on behind the replacement, so text just inserted is never matched again.
        // The pairs must therefore stand in source order.
        from = at + after.size();
    }
    return source;
}

// Red is spelled five ways here: #FF0000, red, #F00, rgb(255,0,0) and &#114;ed, where character
// 114 is "r". White space and quotes vary as well. The blue stop and the url(#g) fill must come
// through an edit of red unchanged.
const std::string recolorSource =
    "<?xml version='1.0'?>\n"
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 10'>\n"
    "  <defs><linearGradient id='g'><stop offset='0' stop-color='#FF0000'/>"
    "<stop offset='1' stop-color='blue'/></linearGradient></defs>\n"
    "  <rect x='0' y='0' width='5' height='5'   fill = 'red' />\n"
    "  <rect x='5' y='0' width='5' height='5'\n\tfill='#F00'/>\n"
    "  <rect x='10' y='0' width='5' height='5' fill='none' stroke=\"rgb(255,0,0)\"/>\n"
    "  <rect x='15' y='0' width='5' height='5' fill='url(#g)'/>\n"
    "  <rect x='20' y='0' width='5' height='5' fill='&#114;ed'/>\n"
    "</svg>\n";

TEST(SVGGraphicReplaceColor, RewritesOnlyTheAttributesHoldingTheColour) {
    auto graphic = graphicOf(recolorSource);
    // The five spellings of red give one entry, in six capital digits without the number sign.
    ASSERT_EQ(graphic.colors, (std::vector<std::string>{"FF0000", "0000FF"}));
    graphic.replaceColor("ff0000", "00ff00");
    // A changed attribute is written anew as name="value", without spaces around the equals sign.
    // The one white space character before it becomes a plain space and earlier ones stay, so
    // newline and tab turn into newline and space.
    EXPECT_EQ(graphic.data.view(),
              splicedSource(recolorSource, {
                                               {"stop-color='#FF0000'", "stop-color=\"#00FF00\""},
                                               {"   fill = 'red'", "   fill=\"#00FF00\""},
                                               {"\n\tfill='#F00'", "\n fill=\"#00FF00\""},
                                               {"stroke=\"rgb(255,0,0)\"", "stroke=\"#00FF00\""},
                                               {"fill='&#114;ed'", "fill=\"#00FF00\""},
                                           }));
    // The graphic is the one read from the new bytes.
    EXPECT_EQ(graphic.colors, (std::vector<std::string>{"00FF00", "0000FF"}));
    // The five rectangles count as elements; the gradient and its stops do not.
    EXPECT_EQ(graphic.elements.size(), 5u);
    // The graphic holds its source both in data and in its XML tree, and an edit has to move the
    // two together.
    EXPECT_EQ(graphic.xml.data().view(), graphic.data.view());
}

TEST(SVGGraphicReplaceColor, RewritesStyleAttributesAndSheets) {
    struct Case {
        std::string_view name;
        std::string source;
        std::string newColor;
        std::vector<std::pair<std::string, std::string>> changes;
    };
    // The tag is left open so that a case can add its own attributes before closing it.
    const std::string shape = "<rect width='5' height='5'";
    // Style sheet text is changed in place, but a style attribute is written anew in double
    // quotes, so a double quote inside it has to become &quot;. A new colour of three digits stays
    // three digits: "0f0" is written #0F0. FILL in capitals and a value with !important are passed
    // over, and that edit still succeeds because the circle's fill attribute changes.
    const std::vector<Case> cases = {
        {"style attribute keeps the space before its semicolon",
         "<svg>" + shape + " style='fill: red ;stroke:blue'/></svg>",
         "00FF00",
         {{"style='fill: red ;stroke:blue'", "style=\"fill: #00FF00 ;stroke:blue\""}}},
        {"style sheet rule",
         "<svg><style>rect{fill:red}</style>" + shape + "/></svg>",
         "00FF00",
         {{"rect{fill:red}", "rect{fill:#00FF00}"}}},
        {"CDATA section and two declarations of one rule",
         "<svg><style><![CDATA[ rect { stroke : #f00; fill:RED } ]]></style>" + shape + "/></svg>",
         "0f0",
         {{"stroke : #f00; fill:RED }", "stroke : #0F0; fill:#0F0 }"}}},
        {"capitals and !important stay when something else changes",
         "<svg><style>rect{FILL:red}</style>" + shape + " style='fill:red !important'/>"
             + "<circle r='2' fill='red'/></svg>",
         "0000ff",
         {{"<circle r='2' fill='red'/>", "<circle r='2' fill=\"#0000FF\"/>"}}},
        {"style attribute with a quote escaped",
         "<svg>" + shape + " style='font-family:\"A\";fill:red'/></svg>",
         "00FF00",
         {{"style='font-family:\"A\";fill:red'",
           "style=\"font-family:&quot;A&quot;;fill:#00FF00\""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto graphic = graphicOf(c.source);
        graphic.replaceColor("FF0000", c.newColor);
        EXPECT_EQ(graphic.data.view(), splicedSource(c.source, c.changes));
    }
}

TEST(SVGGraphicReplaceColor, RefusesAndKeepsTheGraphic) {
    struct Case {
        std::string_view name;
        std::string source;
        std::string oldColor;
        std::string newColor;
        std::string refusal;
    };
    const std::string cannotChange = "unsafeEdit: This color cannot be changed in the SVG source.";
    // A new colour has to be hexadecimal digits: the name "green" is refused although colour names
    // are understood in the source. The last three cases fail for another reason, as no text that
    // replaceColor can rewrite holds the old colour.
    const std::vector<Case> cases = {
        {"text element", "<svg><rect width='5' height='5' fill='red'/><text>A</text></svg>",
         "FF0000", "00FF00",
         "unsafeEdit: This SVG uses features Ombrel cannot redraw; its colors cannot be changed "
         "safely."},
        {"five digits", "<svg><rect width='5' height='5' fill='red'/></svg>", "FF0000", "00FF0",
         "invalidInput: Choose a valid color."},
        {"not hexadecimal", "<svg><rect width='5' height='5' fill='red'/></svg>", "FF0000", "green",
         "invalidInput: Choose a valid color."},
        {"default black of an unstyled path", "<svg><path d='M0 0 L5 5 L0 5 Z'/></svg>", "000000",
         "00FF00", cannotChange},
        {"black from currentColor", "<svg><path d='M0 0 L5 5 L0 5 Z' fill='currentColor'/></svg>",
         "000000", "00FF00", cannotChange},
        {"capitals and !important only",
         "<svg><style>rect{FILL:red}</style><rect width='5' height='5'/>"
         "<circle r='2' style='fill:red !important'/></svg>",
         "FF0000", "00FF00", cannotChange},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto graphic = graphicOf(c.source);
        // The old colour is listed in every case, so no refusal can come from asking for a colour
        // the picture lacks. Black is listed even where it comes from a default or from
        // currentColor.
        ASSERT_TRUE(std::find(graphic.colors.begin(), graphic.colors.end(), c.oldColor)
                    != graphic.colors.end());
        const auto colors = graphic.colors;
        EXPECT_EQ(editRefusal([&] { graphic.replaceColor(c.oldColor, c.newColor); }), c.refusal);
        // A refusal must leave the source, the tree and the colour list as they were, so an edit
        // may not store a partial result before it can fail.
        EXPECT_EQ(graphic.data.view(), c.source);
        EXPECT_EQ(graphic.xml.data().view(), c.source);
        EXPECT_EQ(graphic.colors, colors);
    }
}

// Applies the declaration pattern with a regular-expression engine, the reference the
// hand-written scanner must agree with, and rewrites the matches as recolouring does.
std::string styleColorsByPattern(const std::string &text) {
    // Group 3 is the value, which runs to the next semicolon, closing brace or double quote.
    // Nothing anchors the name, so in "background-color:red" the match starts at "color". The
    // pattern is static because the random test calls this function 50,000 times and building a
    // regex is slow.
    static const std::regex pattern(
        R"((fill|stroke|stop-color|color|flood-color|lighting-color)([ \t\n\f\r]*:[ \t\n\f\r]*)([^;}"]+))");
    std::vector<std::smatch> matches;
    for (std::sregex_iterator match(text.begin(), text.end(), pattern), end; match != end; ++match)
        matches.push_back(*match);
    // The matches hold iterators into `text`, so the replacing is done on a copy.
    std::string result = text;
    // Going from the last match to the first keeps the positions of the matches still to come
    // valid when a replacement has another length.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        const std::string value = (*it)[3].str();
        // Only spaces and tabs are trimmed here, so a line break at the end of a value still
        // reaches parseColor. A value of nothing but blanks becomes the empty string.
        const auto first = value.find_first_not_of(" \t");
        const auto last = value.find_last_not_of(" \t");
        const auto trimmed =
            first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
        if (SVGGraphic::parseColor(trimmed) != "FF0000")
            continue;
        // The whole raw value is replaced, and one space is put back if it ended in one. In "fill:
        // red ;" group 2 takes the colon and the space after it, the value is "red " and the
        // result is "fill: #00FF00 ;". A trailing tab is dropped.
        result.replace(static_cast<std::size_t>(it->position(3)), value.size(),
                       value.back() == ' ' ? "#00FF00 " : "#00FF00");
    }
    return result;
}

TEST(SVGGraphicRewriteStyleColors, RewritesWhatThePatternFinds) {
    // Names, separators and values, with the spaces the pattern treats as white space.
    // clang-format off
    const std::string_view pieces[] = {
        "fill", "stroke", "stop-color", "color", "background-", "FILL", ":", ";", "}", "{",
        "\"", " ", "\t", "\n", "\f", "red", "#f00", "blue", "!important", "rgb(255,0,0)",
        "ill", "fill:", "fill :", "color: ", " red", "red ;", "flood-color\t:"};
    // clang-format on
    std::mt19937 random(181104);
    // The generator's seed is fixed, so with the same standard library a failing text comes up
    // again on the next run. The distribution includes both ends, hence the size minus one.
    std::uniform_int_distribution<std::size_t> pieceIndex(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 14);
    int rewritten = 0;
    // Pieces are joined with nothing between them, so names also arise across their borders:
    // "background-", "color: " and "red" give "background-color: red", which counts as a match
    // from "color" on.
    for (int round = 0; round < 50000; ++round) {
        std::string text;
        for (int count = length(random); count > 0; --count)
            text += pieces[pieceIndex(random)];
        const auto found = SVGGraphic::rewriteStyleColors(text, "FF0000", "#00FF00");
        ASSERT_EQ(found, styleColorsByPattern(text)) << "text: " << text;
        rewritten += found != text;
    }
    // Both sides also agree when neither finds a colour, so this floor makes sure that enough of
    // the texts were really rewritten for the comparison to mean something.
    EXPECT_GT(rewritten, 2000);
}

// These cases stand apart from the random test because the regular expression there works on bytes
// and knows five ASCII white space characters, so it would not match across these spaces.
TEST(SVGGraphicRewriteStyleColors, TakesUnicodeSpacesAroundTheColon) {
    // U+00A0 and U+2003 are white space to the pattern; the value starts after them.
    EXPECT_EQ(SVGGraphic::rewriteStyleColors("fill\xC2\xA0:\xE2\x80\x83red", "FF0000", "#0F0"),
              "fill\xC2\xA0:\xE2\x80\x83#0F0");
    // With nothing after the colon but spaces, the last space is the value.
    EXPECT_EQ(SVGGraphic::rewriteStyleColors("fill:\xE2\x80\x83;", "FF0000", "#0F0"),
              "fill:\xE2\x80\x83;");
}

TEST(SVGGraphicPathDataText, WritesAbsoluteCommandsWithRoundedNumbers) {
    EXPECT_EQ(SVGGraphic::pathDataText({Segment::move({0, 0}), Segment::line({10.25, 0}),
                                        Segment::cubic({1.0004, 2}, {3, 4}, {5.5556, 6}),
                                        Segment::close()}),
              "M0 0 L10.25 0 C1 2 3 4 5.556 6 Z");
    // Numbers keep at most three decimals and lose trailing zeros: 123456.78951 rounds to
    // 123456.790 and is written 123456.79. Halves round away from zero, a result of zero has no
    // minus sign, and large values are written without an exponent.
    const struct {
        double value;
        std::string_view text;
    } numbers[] = {
        {12, "12"},
        {-3, "-3"},
        {-0.0, "0"},
        {-0.0001, "0"},
        {1.5, "1.5"},
        {-0.125, "-0.125"},
        {0.0005, "0.001"},
        {-0.0005, "-0.001"},
        {999999999.9, "999999999.9"},
        {123456.78951, "123456.79"},
        {1e14, "100000000000000"},
    };
    for (const auto &number : numbers)
        EXPECT_EQ(SVGGraphic::formatCoordinate(number.value), number.text) << number.value;
}

TEST(SVGGraphicReplacePath, TurnsShapesIntoPathsKeepingTheirOtherAttributes) {
    struct Case {
        std::string_view name;
        std::string source;
        std::vector<std::pair<std::string, std::string>> changes;
    };
    // This is the text of `outline` below, whose corners are (1,1), (4,1) and (4,4); the two must
    // be changed together.
    const std::string square = "M1 1 L4 1 L4 4 Z";
    // Attributes that describe the old shape go, each with the one white space character before
    // it, which is why the line break before height is still there after id. The new d comes last,
    // unless the element already had one, which is then replaced where it stands.
    const std::vector<Case> cases = {
        {"rect keeps its fill and becomes self-closing path",
         "<svg viewBox='0 0 10 10'><rect id='r' x='1' y='1' width='3'\n height='3' rx='1' "
         "fill='red'/></svg>",
         {{"<rect id='r' x='1' y='1' width='3'\n height='3' rx='1' fill='red'/>",
           "<path id='r'\n fill='red' d=\"" + square + "\"/>"}}},
        {"prefixed circle with a child keeps prefix and end tag",
         "<svg:svg xmlns:svg='http://www.w3.org/2000/svg'><svg:circle cx='2' cy='2' r='1' "
         "class='c'><svg:title>dot</svg:title></svg:circle></svg:svg>",
         {{"<svg:circle cx='2' cy='2' r='1' class='c'>",
           "<svg:path class='c' d=\"" + square + "\">"},
          {"</svg:circle>", "</svg:path>"}}},
        {"path's d replaced in place",
         "<svg><g><path d='M0 0 L5 5 Z' stroke='red' fill='none'/></g></svg>",
         {{"d='M0 0 L5 5 Z'", "d=\"" + square + "\""}}},
    };
    const std::vector<Segment> outline = {Segment::move({1, 1}), Segment::line({4, 1}),
                                          Segment::line({4, 4}), Segment::close()};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto graphic = graphicOf(c.source);
        ASSERT_EQ(graphic.elements.size(), 1u);
        graphic.replacePath(outline, 0);
        EXPECT_EQ(graphic.data.view(), splicedSource(c.source, c.changes));
        // The outline is read back from the new source, so this also checks the way from segments
        // to text and back. Whole coordinates keep the rounding to three decimals out of the
        // comparison.
        ASSERT_EQ(graphic.elements.size(), 1u);
        EXPECT_EQ(graphic.elements[0].name, "path");
        EXPECT_EQ(graphic.elements[0].segments, outline);
    }
}

TEST(SVGGraphicReplacePath, EditsTheChosenElementOnly) {
    const std::string source = "<svg><rect width='1' height='1'/><!-- c -->\n"
                               "<g><line x1='0' y1='0' x2='3' y2='3' stroke='red'/></g></svg>";
    auto graphic = graphicOf(source);
    // The index counts drawn elements in document order, also inside groups. The comment and the g
    // element do not count, so the rect is 0 and the line is 1.
    ASSERT_EQ(graphic.elements.size(), 2u);
    graphic.replacePath({Segment::move({0, 3}), Segment::line({3, 0})}, 1);
    EXPECT_EQ(graphic.data.view(),
              splicedSource(source, {{"<line x1='0' y1='0' x2='3' y2='3' stroke='red'/>",
                                      "<path stroke='red' d=\"M0 3 L3 0\"/>"}}));
}

TEST(SVGGraphicReplacePath, RefusesBeforeChangingAnything) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::string invalid = "invalidInput: The edited path is not valid.";
    // Coordinates have to be finite and strictly between -10^9 and 10^9, control points included.
    // An outline has to start with a move, but a lone move is enough.
    const struct Case {
        std::string_view name;
        std::vector<Segment> segments;
        int index;
        std::string refusal;
    } cases[] = {
        {"just below 10^9", {Segment::move({999999999.9, -999999999.9})}, 0, "(no error)"},
        {"close has nothing to check", {Segment::move({0, 0}), Segment::close()}, 0, "(no error)"},
        {"index equal to the count", {Segment::move({0, 0})}, 1, invalid},
        {"negative index", {Segment::move({0, 0})}, -1, invalid},
        {"empty outline", {}, 0, invalid},
        {"no move first", {Segment::line({1, 1})}, 0, invalid},
        {"10^9", {Segment::move({0, 0}), Segment::line({1e9, 0})}, 0, invalid},
        {"-10^9 in a control point",
         {Segment::move({0, 0}), Segment::cubic({0, -1e9}, {1, 1}, {2, 2})},
         0,
         invalid},
        {"infinity", {Segment::move({0, 0}), Segment::line({infinity, 0})}, 0, invalid},
        {"NaN",
         {Segment::move({0, 0}), Segment::cubic({1, 1}, {2, 2}, {std::nan(""), 3})},
         0,
         invalid},
    };
    const std::string source = "<svg><rect width='4' height='4'/></svg>";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto graphic = graphicOf(source);
        EXPECT_EQ(editRefusal([&] { graphic.replacePath(c.segments, c.index); }), c.refusal);
        // Accepted cases turn the rect into a path, so the source is compared for refused ones
        // alone.
        if (c.refusal != "(no error)") {
            EXPECT_EQ(graphic.data.view(), source);
        }
    }

    // The outline and the index are valid here. One element that cannot be redrawn, the image, is
    // enough to refuse path edits in the whole graphic.
    auto cannotRedraw = graphicOf("<svg><rect width='4' height='4'/><image href='a.png'/></svg>");
    EXPECT_EQ(editRefusal([&] {
                  cannotRedraw.replacePath({Segment::move({0, 0})}, 0);
              }),
              "unsafeEdit: This SVG uses features Ombrel cannot redraw; its paths cannot be "
              "edited safely.");
}

TEST(SVGGraphicWritePathData, RefusesAnIndexPathWithoutAnElement) {
    const auto graphic = graphicOf("<svg>text<rect width='4' height='4'/></svg>");
    // The first number picks the root and the second a child of it, counting text too: {0, 0} is
    // "text" and {0, 1} the rect. The refused paths are empty, lead to text, or have an index past
    // the end or below zero.
    for (const std::vector<int> &path :
         {std::vector<int>{}, std::vector<int>{0, 0}, std::vector<int>{0, 2}, std::vector<int>{1},
          std::vector<int>{0, -1}}) {
        // writePathData changes the tree it is given, so it gets a copy.
        PreservingXML tree = graphic.xml;
        EXPECT_EQ(editRefusal([&] { SVGGraphic::writePathData(tree, path, "M0 0"); }),
                  "invalidInput: The edited path is not valid.");
    }
    PreservingXML tree = graphic.xml;
    SVGGraphic::writePathData(tree, {0, 1}, "M0 0");
    EXPECT_EQ(tree.data().view(), "<svg>text<path d=\"M0 0\"/></svg>");
    // Editing the copy must not reach the tree it was taken from.
    EXPECT_EQ(graphic.xml.data().view(), "<svg>text<rect width='4' height='4'/></svg>");
}

// The pixels of an 8-bit RGB or RGBA PNG without interlacing, as rsvg-convert writes it: row
// by row, three or four bytes a pixel. Empty for anything else.
struct DecodedPNG {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Three for RGB, four for RGBA, and zero when nothing was decoded.
    std::size_t channels = 0;
    std::vector<std::uint8_t> pixels;
};

// The four bytes from `at` must exist; the caller checks that. The cast to an unsigned byte stops
// a byte above 127 from spreading its sign over the higher bits: 00 00 00 FF has to give 255.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

DecodedPNG decodedPNG(std::string_view png) {
    DecodedPNG image;
    std::string compressed;
    // The chunks follow the 8-byte signature. Each has 12 bytes around its body: length and type
    // before it, a CRC after it, which is not checked.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = bigEndian32(png, at);
        const std::string_view type = png.substr(at + 4, 4);
        // Without this check substr would quietly cut the body of a truncated chunk short.
        if (at + 12 + length > png.size())
            return {};
        const std::string_view body = png.substr(at + 8, length);
        if (type == "IHDR" && length == 13) {
            image.width = bigEndian32(body, 0);
            image.height = bigEndian32(body, 4);
            // Colour type 6 is RGBA and 2 is RGB. Byte 8 is the bit depth and byte 12 the
            // interlace method. The limit of 4096 a side keeps the buffer below at about 64 MiB.
            image.channels = body[9] == 6 ? 4 : body[9] == 2 ? 3 : 0;
            if (body[8] != 8 || body[12] != 0 || image.channels == 0 || image.width > 4096
                || image.height > 4096)
                return {};
        } else if (type == "IDAT") {
            // The compressed stream may be split over several IDAT chunks at any byte, so it is
            // joined before it is inflated.
            compressed += body;
        }
        at += 12 + length;
    }
    const std::size_t stride = image.width * image.channels;
    // Each row has one filter byte before its pixels. For 40 by 40 RGB pixels the stride is 120, a
    // stored row has 121 bytes and the whole is 4,840.
    std::vector<std::uint8_t> filtered(image.height * (stride + 1));
    uLongf size = filtered.size();
    // A zero stride also covers a file without an IHDR chunk. The inflated size must match
    // exactly, or the row loop would read bytes that were never filled in.
    if (stride == 0
        || ::uncompress(filtered.data(), &size, reinterpret_cast<const Bytef *>(compressed.data()),
                        compressed.size())
               != Z_OK
        || size != filtered.size())
        return {};
    image.pixels.resize(image.height * stride);
    for (std::size_t y = 0; y < image.height; ++y) {
        const std::uint8_t filter = filtered[y * (stride + 1)];
        const std::uint8_t *in = &filtered[y * (stride + 1) + 1];
        std::uint8_t *row = &image.pixels[y * stride];
        const std::uint8_t *above = y ? row - stride : nullptr;
        for (std::size_t x = 0; x < stride; ++x) {
            // The neighbours are the same channel of the pixel to the left (a), above (b) and
            // above left (c), taken from decoded rows, not filtered ones. Outside the image they
            // count as zero.
            const int a = x >= image.channels ? row[x - image.channels] : 0;
            const int b = above ? above[x] : 0;
            const int c = above && x >= image.channels ? above[x - image.channels] : 0;
            int predicted = 0;
            if (filter == 1)
                predicted = a;
            else if (filter == 2)
                predicted = b;
            else if (filter == 3)
                predicted = (a + b) / 2;
            else if (filter == 4) {
                // The Paeth filter picks the neighbour nearest to a + b - c, with ties going to a,
                // then b. With a = 10, b = 20 and c = 12, p is 18, the distances are 8, 2 and 6,
                // and b is taken.
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            // The sum wraps at 256 as the PNG filters require: 250 + 10 gives 4.
            row[x] = static_cast<std::uint8_t>(in[x] + predicted);
        }
    }
    return image;
}

// The colour rsvg-convert paints at each point of an SVG drawn at 40 by 40 pixels over white,
// as six hexadecimal digits; empty when rendering failed.
std::vector<std::string> renderedColors(const ByteBuffer &svg,
                                        const std::vector<std::pair<int, int>> &points) {
    // The process number keeps test processes that run at the same time from sharing files.
    const auto stem =
        std::filesystem::temp_directory_path() / ("svg-edit-" + std::to_string(::getpid()));
    const auto svgPath = stem.string() + ".svg";
    const auto pngPath = stem.string() + ".png";
    // The temporary stream is closed at the end of this statement, so the whole file is written
    // before rsvg-convert opens it.
    std::ofstream(svgPath, std::ios::binary) << svg.view();
    const std::string command = "rsvg-convert --width 40 --height 40 --background-color white -o '"
                                + pngPath + "' '" + svgPath + "'";
    // A failure is remembered instead of returned at once, so that both files are removed first.
    const bool rendered = std::system(command.c_str()) == 0;
    std::ifstream in(pngPath, std::ios::binary);
    const std::string png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(svgPath);
    std::filesystem::remove(pngPath);
    const auto image = decodedPNG(png);
    std::vector<std::string> colors;
    if (!rendered || image.width != 40 || image.height != 40)
        return colors;
    // Points are pixel positions from 0 to 39. For (8, 8) in an RGB image the offset is (8 * 40 +
    // 8) * 3 = 984.
    for (const auto &[x, y] : points) {
        const std::uint8_t *pixel =
            &image.pixels[(static_cast<std::size_t>(y) * 40 + static_cast<std::size_t>(x))
                          * image.channels];
        std::string text;
        for (int channel = 0; channel < 3; ++channel) {
            text += "0123456789ABCDEF"[pixel[channel] >> 4];
            text += "0123456789ABCDEF"[pixel[channel] & 15];
        }
        colors.push_back(std::move(text));
    }
    return colors;
}

TEST(SVGGraphicEditRendering, LibrsvgDrawsTheNewColourAndOutline) {
    if (::access("/usr/bin/rsvg-convert", X_OK) != 0)
        GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    // A red square on the left, a red stop in the gradient on the right, a blue stroke.
    auto graphic =
        graphicOf("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 40'>"
                  "<defs><linearGradient id='g'><stop offset='0' stop-color='red'/>"
                  "<stop offset='1' stop-color='#f00'/></linearGradient></defs>"
                  "<style>.s{stroke:blue;stroke-width:4}</style>"
                  "<rect x='2' y='2' width='12' height='12' style='fill:red'/>"
                  "<rect x='26' y='2' width='12' height='12' fill='url(#g)'/>"
                  "<rect class='s' x='2' y='26' width='12' height='12' fill='none'/></svg>");
    // The view box is 40 by 40, so one unit is one pixel. The points are the middle of the red
    // square, the middle of the gradient square, the left stroke of the third (x from 0 to 4), and
    // an empty spot.
    const std::vector<std::pair<int, int>> points = {{8, 8}, {32, 8}, {2, 32}, {32, 32}};
    // Checking the picture before the edits shows that the renderer and the decoder work, so a
    // later mismatch points to an edit.
    ASSERT_EQ(renderedColors(graphic.data, points),
              (std::vector<std::string>{"FF0000", "FF0000", "0000FF", "FFFFFF"}));

    graphic.replaceColor("FF0000", "00FF00");
    // The second recolouring starts from the source the first one wrote; blue stands in the style
    // sheet, red in a style attribute and in the stops.
    graphic.replaceColor("0000FF", "ff8000");
    EXPECT_EQ(renderedColors(graphic.data, points),
              (std::vector<std::string>{"00FF00", "00FF00", "FF8000", "FFFFFF"}));

    // The plain square moves to the bottom right corner as a path.
    graphic.replacePath({Segment::move({26, 26}), Segment::line({38, 26}), Segment::line({38, 38}),
                         Segment::line({26, 38}), Segment::close()},
                        0);
    // The path keeps the style attribute of the square, so it is drawn green at (32, 32), and (8,
    // 8) shows the white background.
    EXPECT_EQ(renderedColors(graphic.data, points),
              (std::vector<std::string>{"FFFFFF", "00FF00", "FF8000", "00FF00"}));
}

} // namespace
} // namespace excelengine
