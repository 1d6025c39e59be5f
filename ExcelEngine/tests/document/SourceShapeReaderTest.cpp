/*
 * Feeds small DrawingML snippets to the functions that read anchors, shapes, colours, run
 * properties and picture references, and compares the results with hand-built values. elementOf
 * finds the element to read, while emu, markerXML and placedShapeXML build the repeated XML. Shape
 * cases start from the defaults in plainShape and list just their differences. Much of what is
 * pinned down is the fallback for missing, unreadable or out-of-range input, where reading goes on
 * with a default.
 */
#include "ExcelEngine/document/SourceDrawingReader.h"
#include "ExcelEngine/xml/PreservingXML.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::Color;
using zedaridev::Font;
using Anchor = SourceDrawing::Anchor;
using Marker = SourceDrawing::Marker;

// The first element named `name` of a snippet; prefixes need no declarations here.
XMLPiece elementOf(const std::string &xml, std::string_view name) {
    // The piece is used after this tree is destroyed, so the tests rely on an XMLPiece keeping
    // what it needs alive.
    const PreservingXML tree(zedaridev::ByteBuffer::copyOf(xml));
    const std::optional<XMLPiece> found = tree.root.firstElement(name);
    EXPECT_TRUE(found.has_value()) << xml;
    // A missing element has already been reported above; the empty piece lets the caller run on
    // without reading an empty optional.
    return found.value_or(XMLPiece());
}

// n points in EMU.
std::string emu(double points) {
    // There are 12,700 EMU to a point, so emu(2) is "25400". The cast to an integer drops the
    // decimals that to_string would write for a double.
    return std::to_string(static_cast<long long>(points * 12700));
}

// The values are strings so that cases can pass text that is not a number. Column and row count
// from 0 in the XML, whereas a Marker counts from 1 and lists the column first: "3" and "4" become
// {4, 5}, which is D5.
std::string markerXML(std::string_view name, std::string_view column, std::string_view row,
                      std::string_view columnOffset = "0", std::string_view rowOffset = "0") {
    return "<xdr:" + std::string(name) + "><xdr:col>" + std::string(column) + "</xdr:col><xdr:colOff>"
           + std::string(columnOffset) + "</xdr:colOff><xdr:row>" + std::string(row)
           + "</xdr:row><xdr:rowOff>" + std::string(rowOffset) + "</xdr:rowOff></xdr:"
           + std::string(name) + ">";
}

TEST(SourceAnchorReading, ReadsMarkersClampedToTheSheet) {
    struct Case {
        std::string_view name;
        std::string xml;
        Anchor expected;
    };
    const std::string to = markerXML("to", "3", "4");
    const Marker d5{4, 5, 0, 0};
    // An index is truncated, raised by one and kept within the sheet: "2.9" gives column 3, "-4"
    // gives 1 and "100000" gives 16384. Offsets are not clamped, so -3 points survives. Text that
    // is not a finite number counts as 0, including " 3" with its leading space and "1e999", which
    // overflows a double. A missing marker becomes A1 without offsets.
    const std::vector<Case> cases = {
        {"offsets", markerXML("from", "0", "0", emu(1), emu(2)) + to,
         Anchor::cells({1, 1, 1, 2}, d5)},
        {"fraction truncated", markerXML("from", "2.9", "0") + to, Anchor::cells({3, 1, 0, 0}, d5)},
        {"negative index", markerXML("from", "-4", "-1") + to, Anchor::cells({1, 1, 0, 0}, d5)},
        {"past the sheet", markerXML("from", "100000", "2000000") + to,
         Anchor::cells({16384, 1048576, 0, 0}, d5)},
        {"negative offset kept", markerXML("from", "1", "1", "-" + emu(3), "0") + to,
         Anchor::cells({2, 2, -3, 0}, d5)},
        {"not numbers", markerXML("from", " 3", "x", "1e999", "inf") + to,
         Anchor::cells({1, 1, 0, 0}, d5)},
        {"no from", to, Anchor::cells({1, 1, 0, 0}, d5)},
        {"no markers", "", Anchor::cells({1, 1, 0, 0}, {1, 1, 0, 0})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readSourceAnchor(elementOf("<xdr:twoCellAnchor>" + c.xml + "</xdr:twoCellAnchor>",
                                             "twoCellAnchor")),
                  c.expected);
    }
}

TEST(SourceAnchorReading, ReadsOneCellAndAbsoluteSizes) {
    const std::string ext = "<xdr:ext cx=\"" + emu(100) + "\" cy=\"" + emu(50) + "\"/>";
    const std::string pos = "<xdr:pos x=\"" + emu(10) + "\" y=\"" + emu(20) + "\"/>";
    EXPECT_EQ(readSourceAnchor(elementOf("<xdr:oneCellAnchor>" + markerXML("from", "1", "2", emu(4))
                                             + ext + "</xdr:oneCellAnchor>",
                                         "oneCellAnchor")),
              Anchor::cell({2, 3, 4, 0}, 100, 50));
    EXPECT_EQ(readSourceAnchor(
                  elementOf("<xdr:absoluteAnchor>" + pos + ext + "</xdr:absoluteAnchor>",
                            "absoluteAnchor")),
              Anchor::absolute(10, 20, 100, 50));
    // Missing position and size read as zeros rather than as a failure.
    EXPECT_EQ(readSourceAnchor(elementOf("<absoluteAnchor/>", "absoluteAnchor")),
              Anchor::absolute(0, 0, 0, 0));
}

std::string placedShapeXML(std::string_view name, double x, double y, double size) {
    return "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"" + std::string(name)
           + "\"/></xdr:nvSpPr><xdr:spPr><a:xfrm><a:off x=\"" + emu(x) + "\" y=\"" + emu(y)
           + "\"/><a:ext cx=\"" + emu(size) + "\" cy=\"" + emu(size)
           + "\"/></a:xfrm></xdr:spPr></xdr:sp>";
}

std::vector<SourceDrawing> collectedFromAnchor(const std::string &anchorContent) {
    // The objects are wrapped in a real anchor so that they pass through the same two steps as a
    // drawing part: the anchor is read first and then handed to every object inside it.
    const XMLPiece anchorElement =
        elementOf("<xdr:twoCellAnchor>" + anchorContent + "</xdr:twoCellAnchor>", "twoCellAnchor");
    const Anchor anchor = readSourceAnchor(anchorElement);
    std::vector<SourceDrawing> result;
    // Markers and clientData are passed along too; they add nothing to the result, so no filter is
    // needed here. The empty braces mean that these objects sit in no group yet.
    for (const XMLPiece &object : anchorElement.children())
        collectSourceDrawings(object, {}, anchor, result);
    return result;
}

TEST(SourceDrawingCollection, PlacesGroupMembersInTheGroupsSpace) {
    // The group is 100 points wide but its members are placed in a space 200 wide, so they show at
    // half size. Its rotation is in 60,000ths of a degree: 5400000 is 90.
    const std::string group =
        "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"1\" name=\"G\"/></xdr:nvGrpSpPr>"
        "<xdr:grpSpPr><a:xfrm rot=\"5400000\" flipV=\"1\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\""
        + emu(100) + "\" cy=\"" + emu(100) + "\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\""
        + emu(200) + "\" cy=\"" + emu(200) + "\"/></a:xfrm></xdr:grpSpPr>"
        + placedShapeXML("inner", 50, 0, 20) + "<xdr:pic/></xdr:grpSp>";
    // Of all these objects just the shape in the group and the direct one are collected. Pictures
    // and graphic frames are passed over, and so is the shape wrapped in AlternateContent.
    const std::vector<SourceDrawing> drawings =
        collectedFromAnchor(markerXML("from", "0", "0") + markerXML("to", "3", "3") + group
                  + placedShapeXML("direct", 30, 40, 10)
                  + "<xdr:pic/><xdr:graphicFrame/><mc:AlternateContent><mc:Choice>"
                  + placedShapeXML("wrapped", 0, 0, 1) + "</mc:Choice></mc:AlternateContent>"
                  + "<xdr:clientData/>");
    // ASSERT stops the test here, because the indexing below needs both elements.
    ASSERT_EQ(drawings.size(), 2u);
    EXPECT_EQ(drawings[0].name, "inner");
    EXPECT_EQ(drawings[0].anchor, Anchor::cells({1, 1, 0, 0}, {4, 4, 0, 0}));
    // A group holds its own frame, the space of its members, the rotation and the two flips. The
    // scaling is not applied while reading.
    EXPECT_EQ(drawings[0].groups,
              std::vector<SourceDrawing::Group>({{{0, 0, 100, 100}, {0, 0, 200, 200}, 90, false,
                                                  true}}));
    // Stays in the group's space, so x is still 50 and not the 25 it would be after scaling.
    EXPECT_EQ(drawings[0].localFrame, SourceDrawing::Frame({50, 0, 20, 20}));
    EXPECT_EQ(drawings[1].name, "direct");
    EXPECT_TRUE(drawings[1].groups.empty());
    // A shape outside any group is placed by its anchor; the 30 and 40 in its transform are not
    // kept as a local frame.
    EXPECT_FALSE(drawings[1].localFrame.has_value());
}

TEST(SourceDrawingCollection, KeepsThirtyTwoGroupLevelsAndDropsDeeperOnes) {
    const std::string open = "<xdr:grpSp>";
    const std::string close = "</xdr:grpSp>";
    std::string nested = placedShapeXML("level 33", 0, 0, 1);
    // The nesting is built from the inside out. This pair of tags ends up as level 33, the next
    // line makes level 32, and the loop adds the other 31 around them.
    nested = open + nested + close; // the 33rd level
    nested = open + placedShapeXML("level 32", 0, 0, 1) + nested + close;
    for (int level = 31; level >= 1; --level)
        nested = open + nested + close;
    const std::vector<SourceDrawing> drawings = collectedFromAnchor(nested);
    ASSERT_EQ(drawings.size(), 1u);
    EXPECT_EQ(drawings[0].name, "level 32");
    // Counts the enclosing groups from the outermost one, so 32 is the deepest nesting still kept.
    EXPECT_EQ(drawings[0].groups.size(), 32u);
    // A group without a transform sits at nothing and writes its members in nothing.
    EXPECT_EQ(drawings[0].groups.front(), SourceDrawing::Group());
}

// The drawing of a shape with nothing but the elements a case names.
SourceDrawing plainShape(const Anchor &anchor) {
    // These are the values a shape gets when its XML says nothing; a changed default has to be
    // changed here, since nearly every shape case builds on it.
    SourceDrawing d;
    d.anchor = anchor;
    d.geometry = "rect";
    d.name = "Shape";
    d.dash = "solid";
    d.head = "none";
    d.tail = "none";
    d.horizontal = "ctr";
    d.vertical = "t";
    // Left, top, right and bottom in points: the DrawingML defaults of 91,440 and 45,720 EMU
    // divided by 12,700.
    d.insets = {7.2, 3.6, 7.2, 3.6};
    return d;
}

// The font expected for a run that gets none from its properties, its paragraph or the shape's
// style.
Font aptos() {
    return Font(std::string("Aptos"), 11.0, false, false, std::nullopt, false, std::nullopt);
}

const std::string accent1Style = "<xdr:style><a:lnRef idx=\"2\"><a:schemeClr val=\"accent1\"/>"
                                 "</a:lnRef><a:fillRef idx=\"1\"><a:schemeClr val=\"accent1\"/>"
                                 "</a:fillRef><a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/>"
                                 "</a:fontRef></xdr:style>";

TEST(SourceShapeReading, ReadsGeometryFillLineAndText) {
    struct Case {
        std::string_view name;
        std::string xml;
        std::function<void(SourceDrawing &)> expect;
    };
    // Theme colours are numbered lt1, dk1, lt2, dk2 and then the accents, which makes accent1
    // number 4.
    const Color accent1 = Color::theme(4, 0);
    const auto styled = [&](SourceDrawing &d) {
        d.fill = accent1;
        d.outline = zedaridev::Shape::Outline{accent1, 0.75};
    };
    // The shape's own properties come before its style, and an explicit noFill counts as a choice,
    // unlike an absent fill. Where the geometry cannot be drawn exactly, the shape is still read
    // and the diagnostic says so.
    const std::vector<Case> cases = {
        {"no spPr takes the style", "<xdr:sp>" + accent1Style + "</xdr:sp>", styled},
        {"text box wins over its preset",
         "<xdr:sp><xdr:nvSpPr><xdr:cNvPr name=\"T\"/><xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr>"
         "<xdr:spPr><a:prstGeom prst=\"ellipse\"/></xdr:spPr></xdr:sp>",
         [](SourceDrawing &d) {
             d.geometry = "textBox";
             d.name = "T";
             // Text boxes start left-aligned, other shapes centred.
             d.horizontal = "l";
         }},
        {"approximated preset", "<xdr:sp><xdr:spPr><a:prstGeom prst=\"cloud\"/></xdr:spPr></xdr:sp>",
         [](SourceDrawing &d) {
             d.geometry = "cloud";
             d.diagnostic = "This shape preset is approximated for display.";
         }},
        {"presets compare with case", "<xdr:sp><xdr:spPr><a:prstGeom prst=\"Rect\"/></xdr:spPr></xdr:sp>",
         [](SourceDrawing &d) {
             // "Rect" differs from the known "rect" just in case, so it is kept as written but
             // reported as approximated.
             d.geometry = "Rect";
             d.diagnostic = "This shape preset is approximated for display.";
         }},
        {"custom geometry", "<xdr:sp><xdr:spPr><a:custGeom><a:pathLst/></a:custGeom></xdr:spPr></xdr:sp>",
         [](SourceDrawing &d) {
             // The geometry stays at the default "rect", as custom geometry has no preset name.
             d.diagnostic = "Custom shape geometry is preserved but not yet rendered.";
         }},
        {"custom text box",
         "<xdr:sp><xdr:nvSpPr><xdr:cNvSpPr txBox=\"true\"/></xdr:nvSpPr><xdr:spPr><a:custGeom/>"
         "</xdr:spPr></xdr:sp>",
         [](SourceDrawing &d) {
             d.geometry = "textBox";
             d.horizontal = "l";
             d.diagnostic = "Custom shape geometry is preserved but not yet rendered.";
         }},
        {"noFill hides the style's fill",
         "<xdr:sp><xdr:spPr><a:noFill/></xdr:spPr>" + accent1Style + "</xdr:sp>",
         [&](SourceDrawing &d) {
             styled(d);
             d.fill.reset();
         }},
        {"gradient keeps the style's fill",
         "<xdr:sp><xdr:spPr><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"ff0000\"/></a:gs>"
         "<a:gs pos=\"50000\"><a:prstClr val=\"red\"/></a:gs><a:gs pos=\"100000\"><a:schemeClr "
         "val=\"accent2\"/></a:gs></a:gsLst><a:lin ang=\"5400000\"/></a:gradFill></xdr:spPr>"
             + accent1Style + "</xdr:sp>",
         [&](SourceDrawing &d) {
             styled(d);
             // Stop positions are in 1,000ths of a percent, so 100000 becomes 1. The middle stop
             // is dropped because its preset colour is not read, and the style's solid fill stays
             // alongside the gradient.
             d.gradient = {{0, Color::rgb("FFFF0000")}, {1, Color::theme(5, 0)}};
             d.gradientAngle = 90;
         }},
        {"solid fill, transform and line",
         "<xdr:sp><xdr:spPr><a:xfrm rot=\"-2700000\" flipH=\"1\" flipV=\"0\"/><a:solidFill>"
         "<a:srgbClr val=\"00ff00\"/></a:solidFill><a:ln w=\"25400\"><a:solidFill><a:sysClr "
         "val=\"windowText\" lastClr=\"000000\"/></a:solidFill><a:prstDash val=\"dash\"/>"
         "<a:headEnd type=\"oval\"/><a:tailEnd type=\"triangle\"/></a:ln></xdr:spPr>"
             + accent1Style + "</xdr:sp>",
         [](SourceDrawing &d) {
             // -2700000 divided by 60,000 is -45; negative angles are not turned into positive
             // ones.
             d.rotation = -45;
             d.flipH = true;
             d.fill = Color::rgb("FF00FF00");
             // 25,400 EMU is 2 points. A system colour takes its lastClr value, with FF put in
             // front for full opacity.
             d.outline = zedaridev::Shape::Outline{Color::rgb("FF000000"), 2};
             d.dash = "dash";
             d.head = "oval";
             d.tail = "triangle";
         }},
        {"line noFill hides the style's line",
         "<xdr:sp><xdr:spPr><a:ln w=\"0\"><a:noFill/></a:ln></xdr:spPr>" + accent1Style + "</xdr:sp>",
         [&](SourceDrawing &d) {
             styled(d);
             d.outline.reset();
         }},
        {"gradient line takes the style's colour and its width",
         "<xdr:sp><xdr:spPr><a:ln w=\"0\"><a:gradFill><a:gs pos=\"0\"><a:srgbClr val=\"0000FF\"/>"
         "</a:gs></a:gradFill></a:ln></xdr:spPr>"
             + accent1Style + "</xdr:sp>",
         [&](SourceDrawing &d) {
             styled(d);
             // A width of 0 is a value that was set, so it replaces the style's 0.75. The line's
             // gradient lands in the same field as a fill gradient, and the outline colour still
             // comes from the style.
             d.outline->width = 0;
             d.gradient = {{0, Color::rgb("FF0000FF")}};
         }},
        {"paragraphs, breaks and fields",
         "<xdr:sp><xdr:txBody><a:bodyPr anchor=\"ctr\" lIns=\"0\" bIns=\"12700\" tIns=\"x\" "
         "vertOverflow=\"ellipsis\"/>"
         "<a:p><a:pPr algn=\"r\"/><a:r><a:t>A</a:t></a:r><a:br/><a:fld type=\"slidenum\"><a:t>"
         "1</a:t></a:fld></a:p><a:p/><a:p><a:pPr algn=\"l\"/><a:r><a:rPr b=\"1\"/><a:t>B&amp;"
         "</a:t></a:r><a:r/><a:endParaRPr/></a:p></xdr:txBody></xdr:sp>",
         [](SourceDrawing &d) {
             Font bold = aptos();
             bold.bold = true;
             // A line break becomes a run of its own, and so does the gap between two paragraphs.
             // The three paragraphs "A\n1", "" and "B&" therefore need two separators, which stand
             // side by side around the empty one. The run without text stays as "", while
             // endParaRPr adds nothing.
             d.runs = {{"A", aptos()},  {"\n", aptos()}, {"1", aptos()}, {"\n", aptos()},
                       {"\n", aptos()}, {"B&", bold},    {"", aptos()}};
             d.text = "A\n1\n\nB&";
             // The first paragraph's alignment holds for the whole shape; the "l" of the third is
             // not used.
             d.horizontal = "r";
             d.vertical = "ctr";
             d.verticalOverflow = "ellipsis";
             // The unreadable top inset falls back to 3.6 and the right one, which is absent, to
             // 7.2; the bottom one is 12,700 EMU, or 1 point.
             d.insets = {0, 3.6, 7.2, 1};
         }},
        {"style font and paragraph defaults",
         "<xdr:sp>" + accent1Style
             + "<xdr:txBody><a:p><a:pPr><a:defRPr sz=\"1800\" u=\"sng\"/></a:pPr><a:r><a:rPr "
               "u=\"none\" i=\"1\"><a:latin typeface=\"Arial\"/></a:rPr><a:t>x</a:t></a:r></a:p>"
               "</xdr:txBody></xdr:sp>",
         [&](SourceDrawing &d) {
             // The font is layered: the style gives colour and scheme, the paragraph defaults give
             // size and underline, and the run gives italic and typeface.
             styled(d);
             Font font = aptos();
             font.color = Color::theme(0, 0);
             font.scheme = Font::Scheme::minor;
             font.size = 18;
             // The run's u="none" does not cancel the underline from the paragraph defaults.
             font.underline = Font::Underline::single;
             font.italic = true;
             font.name = "Arial";
             d.runs = {{"x", font}};
             d.text = "x";
         }},
        {"connector", "<xdr:cxnSp><xdr:nvCxnSpPr><xdr:cNvPr name=\"C\"/></xdr:nvCxnSpPr><xdr:spPr>"
                      "<a:prstGeom prst=\"straightConnector1\"/></xdr:spPr></xdr:cxnSp>",
         [](SourceDrawing &d) {
             d.geometry = "straightConnector1";
             d.name = "C";
         }},
    };
    const Anchor anchor = Anchor::cell({2, 3, 0, 0}, 10, 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PreservingXML tree(zedaridev::ByteBuffer::copyOf("<r>" + c.xml + "</r>"));
        SourceDrawing expected = plainShape(anchor);
        c.expect(expected);
        // The tree's root stands above the document element, so the first child(0) is the wrapper
        // `r` and the second is the shape.
        const SourceDrawing actual = readSourceShape(tree.root.child(0).child(0), anchor);
        // The single fields are compared first so that a failure names the one that differs; the
        // last check covers all the others.
        EXPECT_EQ(actual.geometry, expected.geometry);
        EXPECT_EQ(actual.diagnostic, expected.diagnostic);
        EXPECT_EQ(actual.fill, expected.fill);
        EXPECT_EQ(actual.gradient, expected.gradient);
        EXPECT_EQ(actual.outline, expected.outline);
        EXPECT_EQ(actual.runs, expected.runs);
        EXPECT_EQ(actual.insets, expected.insets);
        EXPECT_TRUE(actual == expected);
    }
}

TEST(DrawingColorReading, ReadsRGBThemeAndSystemColours) {
    struct Case {
        std::string_view name;
        std::string xml;
        std::optional<Color> expected;
    };
    // Without an offset the tint is the modulation less one: 75000 gives 0.75 - 1 = -0.25. With an
    // offset above zero the offset itself is the tint, so 40000 gives 0.4. An srgbClr without a
    // value lets the next element decide, but a schemeClr without one yields no colour even though
    // a sysClr follows. Names such as tx1 and bg2 share the numbers of dk1 and lt2.
    const std::vector<Case> cases = {
        {"rgb", "<a:srgbClr val=\"ff0000\"><a:alpha val=\"5000\"/></a:srgbClr>",
         Color::rgb("FFFF0000")},
        {"rgb without val falls through", "<a:srgbClr/><a:schemeClr val=\"dk2\"/>",
         Color::theme(3, 0)},
        {"darker", "<a:schemeClr val=\"accent2\"><a:lumMod val=\"75000\"/></a:schemeClr>",
         Color::theme(5, -0.25)},
        {"lighter", "<a:schemeClr val=\"accent6\"><a:lumMod val=\"60000\"/><a:lumOff "
                    "val=\"40000\"/></a:schemeClr>",
         Color::theme(9, 0.4)},
        {"zero offset keeps the modulation",
         "<a:schemeClr val=\"folHlink\"><a:lumMod val=\"75000\"/><a:lumOff val=\"0\"/></a:schemeClr>",
         Color::theme(11, -0.25)},
        {"tx1", "<a:schemeClr val=\"tx1\"/>", Color::theme(1, 0)},
        {"bg2", "<a:schemeClr val=\"bg2\"/>", Color::theme(2, 0)},
        {"placeholder", "<a:schemeClr val=\"phClr\"/>", std::nullopt},
        {"scheme without val", "<a:schemeClr/><a:sysClr lastClr=\"FFFFFF\"/>", std::nullopt},
        {"system", "<a:sysClr val=\"window\" lastClr=\"000000\"/>", Color::rgb("FF000000")},
        {"system without last colour", "<a:sysClr val=\"window\"/>", std::nullopt},
        {"preset", "<a:prstClr val=\"black\"/>", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readDrawingColor(elementOf("<a:solidFill>" + c.xml + "</a:solidFill>", "solidFill")),
                  c.expected);
    }
    EXPECT_EQ(readDrawingColor(std::nullopt), std::nullopt);
}

TEST(RunPropertiesReading, AppliesWhatTheElementSets) {
    struct Case {
        std::string_view name;
        std::string xml;
        std::function<void(Font &)> expect;
    };
    // Bold and underlined from the start, so that the cases can show what an attribute switches
    // off and what is merely inherited.
    Font base = aptos();
    base.bold = true;
    base.underline = Font::Underline::single;
    // Sizes are in hundredths of a point. A `+mn-lt` or `+mj-lt` typeface sets the scheme and
    // leaves the name alone; another typeface sets the name. The last case takes blue because the
    // first solidFill in document order is the one inside `a:ln`.
    const std::vector<Case> cases = {
        {"size in hundredths", "<a:rPr sz=\"1800\"/>", [](Font &f) { f.size = 18; }},
        {"unreadable size kept", "<a:rPr sz=\"big\"/>", [](Font &) {}},
        {"bold off, italic on", "<a:rPr b=\"0\" i=\"true\"/>",
         [](Font &f) {
             f.bold = false;
             f.italic = true;
         }},
        {"minor theme font", "<a:rPr><a:latin typeface=\"+mn-lt\"/></a:rPr>",
         [](Font &f) { f.scheme = Font::Scheme::minor; }},
        {"major theme font", "<a:rPr><a:latin typeface=\"+mj-lt\"/></a:rPr>",
         [](Font &f) { f.scheme = Font::Scheme::major; }},
        {"named typeface", "<a:rPr><a:latin typeface=\"Calibri\"/><a:ea typeface=\"X\"/></a:rPr>",
         [](Font &f) { f.name = "Calibri"; }},
        {"double underline is single", "<a:rPr u=\"dbl\"/>", [](Font &) {}},
        {"none keeps the inherited underline", "<a:rPr u=\"none\"/>", [](Font &) {}},
        {"outline fill comes first",
         "<a:rPr><a:ln><a:solidFill><a:srgbClr val=\"0000ff\"/></a:solidFill></a:ln><a:solidFill>"
         "<a:srgbClr val=\"ff0000\"/></a:solidFill></a:rPr>",
         [](Font &f) { f.color = Color::rgb("FF0000FF"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Font expected = base;
        c.expect(expected);
        EXPECT_EQ(applyRunProperties(elementOf(c.xml, "rPr"), base), expected);
    }
    // The base above is already underlined and could not show that "dbl" or "wavy" sets anything,
    // so these start from a font without an underline.
    Font plain = aptos();
    Font underlined = plain;
    underlined.underline = Font::Underline::single;
    for (const std::string kind : {"sng", "dbl", "wavy"})
        EXPECT_EQ(applyRunProperties(elementOf("<a:rPr u=\"" + kind + "\"/>", "rPr"), plain),
                  underlined)
            << kind;
    EXPECT_EQ(applyRunProperties(std::nullopt, plain), plain);
}

// The prefix is not resolved: `q:embed` wins over `r:embed` by coming first, while the bare
// `embed` does not count because the colon is part of the match. Character entities in the value
// are decoded.
TEST(EmbedAttribute, TakesTheFirstNameEndingInEmbed) {
    EXPECT_EQ(embedAttributeValue(elementOf("<a:blip r:link=\"x\" embed=\"y\" q:embed=\"rId&amp;2\" "
                                            "r:embed=\"rId3\"/>",
                                            "blip")),
              "rId&2");
    EXPECT_EQ(embedAttributeValue(elementOf("<a:blip r:link=\"rId1\"/>", "blip")), std::nullopt);
}

} // namespace
} // namespace excelengine
