/*
 * Feeds small drawing fragments through the SAX driver and a DrawingParser, then checks the
 * objects that come out: kind, names, geometry, transform, text, children, anchors and the reasons
 * why an object cannot be edited. The string helpers build shapes and text bodies, describe parses
 * a fragment as a whole part, and describeOne puts a single object in a two-cell anchor first.
 * Tables of cases cover the reasons and the nesting limits, while the other tests look at a few
 * objects in detail.
 */
#include "DovevADAZ/reader/DrawingInfoCollector.h"

#include "DovevADAZ/reader/DrawingParser.h"
#include "DovevADAZ/tests/reader/DrawingPartText.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::DrawingInfo;
using zedaridev::DrawingTransform;
using zedaridev::SheetError;
using Strings = std::vector<std::string>;

// The fragment holds anchors without a root element. The parser lives only for this call, so the
// objects are taken out of it before it is destroyed. A SheetError passes through to the caller,
// and a test that does not expect one fails.
std::vector<DrawingInfo::Object> describe(std::string_view content) {
    DrawingParser parser;
    zedaridev::SAXDriver::parseData(testsupport::drawingPartText(content),
                                    "xl/drawings/drawing1.xml", parser);
    return parser.info().takeObjects();
}

// The one object of a two-cell anchor holding `object`.
DrawingInfo::Object describeOne(std::string_view object) {
    auto objects = describe("<xdr:twoCellAnchor>" + std::string(object) + "</xdr:twoCellAnchor>");
    // A fatal assertion cannot be used in a function that returns a value, so the count is only
    // expected here. The empty object returned below then avoids indexing an empty vector and lets
    // the caller's own checks go on.
    EXPECT_EQ(objects.size(), 1u);
    return objects.empty() ? DrawingInfo::Object({}, "", {}, {}, {}, {}, {}, {}, {}, {})
                           : std::move(objects[0]);
}

// The body is placed after spPr, as its sibling. The fixed cNvPr carries a description and a
// title, so each case built on this with an empty list also shows that alternative text gives no
// reason.
std::string shapeWith(std::string_view spPr, std::string_view body = "") {
    return R"(<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="3" name="S" descr="alt" title="t"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>)"
           + std::string(spPr) + "</xdr:spPr>" + std::string(body) + "</xdr:sp>";
}

// The attributes are joined directly to the element name, so a non-empty value must begin with a
// space, as in " wrap=...". The bodyPr written here has no children; a case that needs one spells
// out the txBody itself.
std::string textBody(std::string_view bodyAttributes, std::string_view paragraphs) {
    return "<xdr:txBody><a:bodyPr" + std::string(bodyAttributes) + "/><a:lstStyle/>"
           + std::string(paragraphs) + "</xdr:txBody>";
}

TEST(DrawingInfoCollector, ListsTheReasonsAnObjectCannotBeEdited) {
    struct Case {
        std::string_view name;
        std::string object;
        // The complete list in the order reported, so an extra, repeated or misplaced reason fails
        // the case, and an empty list means that the object can be edited.
        Strings reasons;
    };
    // Several cases come in pairs that mark a border. An unknown preset gives both its geometry
    // and "prstGeom", while one without a name gives only "prstGeom". Two effectLst elements, one
    // empty and one with a glow, give one reason. A centred body counts only once it has a
    // paragraph. The sizes "nan" and "1e999" do not make two runs differ, and neither does the
    // bold break between them. In the last case the rotation comes first in the XML but is
    // reported after "run properties", so reasons do not simply follow document order.
    const Case cases[] = {
        {"plain shape with alternative text",
         shapeWith(R"(<a:prstGeom prst="ellipse"><a:avLst/></a:prstGeom>)"),
         {}},
        {"extLst in cNvPr",
         R"(<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="3" name="S"><a:extLst><a:ext uri="{X}"/></a:extLst></xdr:cNvPr></xdr:nvSpPr></xdr:sp>)",
         {"extLst"}},
        {"unknown preset",
         shapeWith(R"(<a:prstGeom prst="blob"/>)"),
         {"geometry (blob)", "prstGeom"}},
        {"preset without a name", shapeWith(R"(<a:prstGeom/>)"), {"prstGeom"}},
        {"adjusted preset",
         shapeWith(
             R"(<a:prstGeom prst="rect"><a:avLst><a:gd name="adj" fmla="val 1"/></a:avLst></a:prstGeom>)"),
         {"avLst"}},
        {"custom geometry",
         shapeWith("<a:custGeom><a:pathLst/></a:custGeom>"),
         {"custom geometry", "custGeom"}},
        {"solid fill of a plain colour",
         shapeWith(R"(<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>)"),
         {}},
        {"solid fill with a modifier",
         shapeWith(
             R"(<a:solidFill><a:srgbClr val="FF0000"><a:lumMod val="5"/></a:srgbClr></a:solidFill>)"),
         {"solidFill"}},
        {"gradient and effects",
         shapeWith("<a:gradFill/><a:effectLst/><a:effectLst><a:glow/></a:effectLst>"),
         {"gradFill", "effectLst"}},
        {"picture fill that crops",
         R"(<xdr:pic><xdr:blipFill><a:blip r:embed="rId1"/><a:srcRect l="5"/></xdr:blipFill></xdr:pic>)",
         {"blipFill"}},
        {"picture fill that stretches",
         R"(<xdr:pic><xdr:blipFill><a:blip r:embed="rId1"/><a:stretch/></xdr:blipFill></xdr:pic>)",
         {}},
        {"rotation of 0", shapeWith(R"(<a:xfrm rot="0"/>)"), {}},
        {"horizontal flip", shapeWith(R"(<a:xfrm flipH="1"/>)"), {"rotation or reflection"}},
        {"covered run properties and body properties",
         shapeWith(
             "",
             textBody(
                 R"( wrap="square" lIns="91440")",
                 R"(<a:p><a:r><a:rPr lang="en-US" sz="1100" b="1" dirty="0" strike="noStrike"/><a:t>x</a:t></a:r><a:endParaRPr lang="en-US" dirty="0"/></a:p>)")),
         {}},
        {"struck run",
         shapeWith("", textBody("", R"(<a:p><a:r><a:rPr strike="sngStrike"/></a:r></a:p>)")),
         {"run properties"}},
        {"raised run",
         shapeWith("", textBody("", R"(<a:p><a:r><a:rPr baseline="30000"/></a:r></a:p>)")),
         {"run properties"}},
        {"unwrapped body",
         shapeWith("", textBody(R"( wrap="none")", "<a:p/>")),
         {"text body properties"}},
        {"centred body",
         shapeWith("", textBody(R"( anchor="ctr")", "<a:p/>")),
         {"text body properties"}},
        {"body properties without paragraphs", shapeWith("", textBody(R"( anchor="ctr")", "")), {}},
        {"body with a child",
         shapeWith("", "<xdr:txBody><a:bodyPr><a:normAutofit/></a:bodyPr></xdr:txBody>"),
         {"bodyPr"}},
        {"equal runs around a break",
         shapeWith(
             "",
             textBody(
                 "",
                 R"(<a:p><a:r><a:rPr sz="nan"/><a:t>a</a:t></a:r><a:br><a:rPr b="1"/></a:br><a:r><a:rPr sz="1e999"/><a:t>b</a:t></a:r></a:p>)")),
         {}},
        {"one bold run",
         shapeWith(
             "",
             textBody(
                 "",
                 R"(<a:p><a:r><a:t>a</a:t></a:r></a:p><a:p><a:r><a:rPr b="1"/><a:t>b</a:t></a:r></a:p>)")),
         {"per-run text formatting"}},
        {"paragraphs aligned differently",
         shapeWith("", textBody("", R"(<a:p><a:pPr algn="ctr"/></a:p><a:p/>)")),
         {"paragraph properties"}},
        {"paragraph with an indent",
         shapeWith("", textBody("", R"(<a:p><a:pPr algn="l" indent="5"/></a:p>)")),
         {"paragraph properties"}},
        {"paragraph properties with a child",
         shapeWith("", textBody("", R"(<a:p><a:pPr><a:buNone/></a:pPr></a:p>)")),
         {"pPr"}},
        {"field",
         shapeWith(
             "",
             textBody("", R"(<a:p><a:fld id="{1}" type="slidenum"><a:t>1</a:t></a:fld></a:p>)")),
         {"text fields or script fonts"}},
        {"east-Asian typeface of its own",
         shapeWith(
             "",
             textBody(
                 "",
                 R"(<a:p><a:r><a:rPr><a:latin typeface="A"/><a:ea typeface="B"/></a:rPr></a:r></a:p>)")),
         {"text fields or script fonts"}},
        {"script typefaces equal to the Latin one",
         shapeWith(
             "",
             textBody(
                 "",
                 R"(<a:p><a:r><a:rPr><a:latin typeface="A"/><a:ea typeface="A"/><a:cs typeface="A"/></a:rPr></a:r></a:p>)")),
         {}},
        {"list style and default run properties",
         shapeWith("", textBody("", R"(<a:p><a:pPr><a:defRPr sz="1000"/></a:pPr></a:p>)")),
         {"pPr"}},
        {"reasons in order",
         shapeWith(
             R"(<a:xfrm rot="60000"/><a:custGeom/>)",
             textBody(
                 R"( vert="vert")",
                 R"(<a:p><a:pPr algn="r"/><a:r><a:rPr kern="0" b="1"/></a:r><a:r/></a:p><a:p/>)")),
         {"custom geometry", "custGeom", "run properties", "rotation or reflection",
          "text body properties", "per-run text formatting", "paragraph properties"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the reasons are compared; the other fields of the object are left to the tests
        // below.
        EXPECT_EQ(describeOne(c.object).unmodelledProperties(), c.reasons);
    }
}

TEST(DrawingInfoCollector, DescribesAShapeWithItsTextAndTransform) {
    // Kept in its own variable because the same text is expected back unchanged as the xml of the
    // kept property.
    const std::string bodyPrXML = R"(<a:bodyPr wrap="none"><a:spAutoFit/></a:bodyPr>)";
    const DrawingInfo::Object shape = describeOne(
        R"(<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="7" name="Arrow"/></xdr:nvSpPr>)"
        R"(<xdr:spPr><a:xfrm rot="5400000" flipV="true"><a:off x="10" y="-20"/><a:ext cx="30" cy="x"/></a:xfrm><a:prstGeom prst="rightArrow"/></xdr:spPr>)"
        "<xdr:txBody>"
        + bodyPrXML
        + R"(<a:p><a:pPr algn="ctr"/><a:r><a:rPr lang="en" sz="1200"><a:solidFill><a:schemeClr val="accent2"/></a:solidFill><a:latin typeface="Calibri"/></a:rPr><a:t>Go</a:t></a:r>)"
          R"(<a:br/><a:fld id="{F}" type="datetime"><a:t>today</a:t></a:fld></a:p></xdr:txBody></xdr:sp>)");
    EXPECT_EQ(shape.kind(), DrawingInfo::Object::Kind::shape());
    EXPECT_EQ(shape.sourceElement(), "sp");
    EXPECT_EQ(shape.sourceID(), "7");
    EXPECT_EQ(shape.name(), "Arrow");
    EXPECT_EQ(shape.geometry(), "rightArrow");
    // Angles in DrawingML are in 60000ths of a degree, so 5400000 / 60000 gives 90. The flip is
    // written "true" and counts like "1". The extent stays unset although cx is 30, because cy is
    // not a number and half a size is not kept.
    DrawingTransform transform;
    transform.rotation = 90;
    transform.isVerticallyFlipped = true;
    transform.offset = DrawingTransform::Point{10, -20};
    EXPECT_EQ(shape.transform(), transform);

    // The fatal checks here and on the sizes below guard the dereference and the indexing that
    // follow them.
    ASSERT_TRUE(shape.textBody().has_value());
    const zedaridev::DrawingTextBody &body = *shape.textBody();
    // Only the attributes of bodyPr land here; its spAutoFit child is covered by the kept property
    // checked further down.
    EXPECT_EQ(body.attributes, (std::map<std::string, std::string>{{"wrap", "none"}}));
    ASSERT_EQ(body.paragraphs.size(), 1u);
    const auto &runs = body.paragraphs[0].runs;
    ASSERT_EQ(runs.size(), 3u);
    zedaridev::Font font;
    // sz counts hundredths of a point, so 1200 gives 12.
    font.size = 12;
    font.name = "Calibri";
    // The scheme colour accent2 is expected as theme colour 5.
    font.color = zedaridev::Color::theme(5, 0);
    // Comparing the whole run also checks that the members given as {} stay empty. The lang and sz
    // attributes are kept as written, even though sz has already been turned into the font size.
    EXPECT_EQ(runs[0],
              (zedaridev::DrawingTextBody::Run{zedaridev::DrawingTextBody::Run::Kind::text(),
                                               "Go",
                                               font,
                                               "Calibri",
                                               {},
                                               {},
                                               {{"lang", "en"}, {"sz", "1200"}},
                                               {},
                                               {}}));
    EXPECT_EQ(runs[1].kind, zedaridev::DrawingTextBody::Run::Kind::lineBreak());
    // A break carries a newline as its text, so joining the runs gives "Go", "\n" and "today", the
    // paragraph text expected below.
    EXPECT_EQ(runs[1].text, "\n");
    EXPECT_EQ(runs[2].kind, zedaridev::DrawingTextBody::Run::Kind::field());
    EXPECT_EQ(runs[2].text, "today");
    EXPECT_EQ(runs[2].fieldType, "datetime");
    EXPECT_EQ(body.paragraphs[0].text(), "Go\ntoday");

    // The kept body properties are the part's own bytes, with the declarations they need.
    ASSERT_EQ(shape.properties().size(), 1u);
    EXPECT_EQ(shape.properties()[0].name, "bodyPr");
    EXPECT_EQ(shape.properties()[0].xml, bodyPrXML);
    EXPECT_EQ(shape.properties()[0].namespaces.at("a"),
              "http://schemas.openxmlformats.org/drawingml/2006/main");
    // The child of bodyPr gives the first reason, and the quarter turn with its flip the second.
    // The wrap value gives the third, the formatted run beside a plain field the fourth, and the
    // field itself the last. The geometry adds nothing, since rightArrow is a known preset.
    EXPECT_EQ(shape.unmodelledProperties(),
              (Strings{"bodyPr", "rotation or reflection", "text body properties",
                       "per-run text formatting", "text fields or script fonts"}));
}

// Four anchors of different kinds go into one part, so the objects must also come out in document
// order. The group in the first holds a shape and an inner group, which tests nesting at two
// depths.
TEST(DrawingInfoCollector, GroupsHoldTheirMembersAndOnlyTopLevelObjectsGetAnchors) {
    const auto objects = describe(
        R"(<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col></xdr:from><xdr:ext cx="5" cy="6"/>)"
        R"(<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id="1" name="G"/></xdr:nvGrpSpPr>)"
        R"(<xdr:grpSpPr><a:xfrm><a:off x="1" y="2"/><a:ext cx="3" cy="4"/><a:chOff x="5" y="6"/><a:chExt cx="7" cy="8"/></a:xfrm></xdr:grpSpPr>)"
        R"(<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="2" name="In"/></xdr:nvSpPr></xdr:sp>)"
        R"(<xdr:grpSp><xdr:pic/><xdr:graphicFrame><a:graphic><a:graphicData uri="urn:c/chart"/></a:graphic></xdr:graphicFrame></xdr:grpSp>)"
        R"(</xdr:grpSp></xdr:oneCellAnchor>)"
        R"(<xdr:absoluteAnchor><xdr:pos x="1" y="2"/><xdr:ext cx="3" cy="4"/><xdr:contentPart r:id="rId1"/></xdr:absoluteAnchor>)"
        R"(<xdr:twoCellAnchor><mc:AlternateContent><mc:Choice><xdr:sp/></mc:Choice><mc:Fallback><xdr:pic/></mc:Fallback></mc:AlternateContent></xdr:twoCellAnchor>)"
        R"(<xdr:twoCellAnchor><xdr:sp><a:extLst><a:ext uri="x"><xdr:sp/></a:ext></a:extLst></xdr:sp></xdr:twoCellAnchor>)");
    // Four anchors give four objects: group members, the branches of AlternateContent and the
    // shape inside extLst must not add to the top level.
    ASSERT_EQ(objects.size(), 4u);
    const DrawingInfo::Object &group = objects[0];
    EXPECT_EQ(group.kind(), DrawingInfo::Object::Kind::group());
    // The marker in the XML has only a column, so the row and both offsets are read as 0.
    EXPECT_EQ(group.anchor(), zedaridev::DrawingAnchor::oneCell({1, 0, 0, 0}, 5, 6));
    DrawingTransform transform;
    // The childOffset and childExtent values come from chOff and chExt, which a group has in
    // addition to its own offset and extent. Eight different numbers make a swapped pair visible.
    transform.offset = DrawingTransform::Point{1, 2};
    transform.extent = DrawingTransform::Size{3, 4};
    transform.childOffset = DrawingTransform::Point{5, 6};
    transform.childExtent = DrawingTransform::Size{7, 8};
    EXPECT_EQ(group.transform(), transform);
    ASSERT_EQ(group.children().size(), 2u);
    EXPECT_EQ(group.children()[0].name(), "In");
    // A member is placed by its group, so it has no anchor of its own.
    EXPECT_EQ(group.children()[0].anchor(), std::nullopt);
    const DrawingInfo::Object &inner = group.children()[1];
    ASSERT_EQ(inner.children().size(), 2u);
    EXPECT_EQ(inner.children()[0].kind(), DrawingInfo::Object::Kind::image());
    // The frame counts as a chart with the uri "urn:c/chart", which is not the standard chart
    // namespace.
    EXPECT_EQ(inner.children()[1].kind(), DrawingInfo::Object::Kind::chart());

    EXPECT_EQ(objects[1].kind(), DrawingInfo::Object::Kind::unknown());
    // An element of no known kind is still listed under its local name and keeps its anchor, so it
    // is not lost from the description.
    EXPECT_EQ(objects[1].sourceElement(), "contentPart");
    EXPECT_EQ(objects[1].anchor(), zedaridev::DrawingAnchor::absolute(1, 2, 3, 4));
    // Nothing inside AlternateContent is described.
    EXPECT_EQ(objects[2].sourceElement(), "AlternateContent");
    EXPECT_EQ(objects[2].kind(), DrawingInfo::Object::Kind::unknown());
    EXPECT_TRUE(objects[2].children().empty());
    // This anchor has neither from nor to, and both are read as markers at zero.
    EXPECT_EQ(objects[2].anchor(), zedaridev::DrawingAnchor::twoCell({}, {}, std::nullopt));
    // The shape inside the extension is neither a child nor a further object; it is covered by the
    // single "extLst" reason.
    EXPECT_EQ(objects[3].unmodelledProperties(), Strings{"extLst"});
    EXPECT_TRUE(objects[3].children().empty());
}

// Elements are matched by namespace URI and not by prefix. The second anchor shows this by binding
// xdr to another URI on the group, which hides the group and the shape inside it. The third uses
// no prefix at all and still gives a shape.
TEST(DrawingInfoCollector, SkipsElementsInUnexpectedNamespaces) {
    const auto objects = describe(
        R"(<xdr:twoCellAnchor><q:sp><xdr:nvSpPr/></q:sp></xdr:twoCellAnchor>)"
        R"(<xdr:twoCellAnchor><a:sp/><xdr:grpSp xmlns:xdr="urn:other"><xdr:sp/></xdr:grpSp></xdr:twoCellAnchor>)"
        R"(<xdr:twoCellAnchor><sp xmlns="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing">)"
        R"(<spPr><prstGeom prst="blob"/><a:prstGeom xmlns:a="urn:not-drawingml" prst="blob2"/></spPr></sp></xdr:twoCellAnchor>)");
    // Only the third anchor gives an object; the first two add no empty entry for the elements
    // they skip.
    ASSERT_EQ(objects.size(), 1u);
    // A default namespace declared on the element counts; the DrawingML prstGeom is not in it.
    EXPECT_EQ(objects[0].sourceElement(), "sp");
    // Both prstGeom elements are outside DrawingML: one takes the default spreadsheet namespace
    // and the other a rebound prefix. Neither preset name is read, so "blob" gives no geometry and
    // no reason.
    EXPECT_EQ(objects[0].geometry(), std::nullopt);
    EXPECT_TRUE(objects[0].unmodelledProperties().empty());
}

// Repeats open, then writes inside once, then repeats close, so close must be the end tag of open.
// A count of 2 around "y" gives two start tags, "y" and two end tags; a count of 0 gives just
// inside.
std::string nested(std::string_view open, std::string_view close, int count,
                   std::string_view inside) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += open;
    text += inside;
    for (int i = 0; i < count; ++i)
        text += close;
    return text;
}

// Each limit is tested at its last allowed value and one beyond. The root plus 255 elements makes
// 256 levels and passes, while 256 elements make 257 and fail, even in an unknown namespace.
// Likewise 127 groups and the shape make 128 open objects, and one more group makes 129. The
// object cases reach only about 130 XML levels, so the level limit cannot be what stops them.
TEST(DrawingInfoCollector, FailsBeyondItsNestingLimits) {
    struct Case {
        std::string_view name;
        std::string content;
        bool fails;
    };
    // The root and the anchor are two levels; groups are objects.
    const Case cases[] = {
        {"256 levels", nested("<a:x>", "</a:x>", 255, ""), false},
        {"257 levels", nested("<a:x>", "</a:x>", 256, ""), true},
        {"257 levels of unknown elements", nested("<q:x>", "</q:x>", 256, ""), true},
        {"128 open objects",
         "<xdr:twoCellAnchor>" + nested("<xdr:grpSp>", "</xdr:grpSp>", 127, "<xdr:sp/>")
             + "</xdr:twoCellAnchor>",
         false},
        {"129 open objects",
         "<xdr:twoCellAnchor>" + nested("<xdr:grpSp>", "</xdr:grpSp>", 128, "<xdr:sp/>")
             + "</xdr:twoCellAnchor>",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new parser for each case, so that no depth is carried over from a parse that stopped
        // halfway.
        DrawingParser parser;
        try {
            zedaridev::SAXDriver::parseData(testsupport::drawingPartText(c.content),
                                            "xl/drawings/drawing1.xml", parser);
            // Reached only when parsing finished, so a case that should have failed is reported
            // here and not passed over.
            EXPECT_FALSE(c.fails);
        } catch (const SheetError &error) {
            EXPECT_TRUE(c.fails);
            EXPECT_EQ(error.kind(), SheetError::Kind::unsupportedFeature);
            // Both limits share one message, so the text does not tell which of them was exceeded;
            // the name of the case in the trace does.
            EXPECT_EQ(
                error.detail(),
                "drawing inspection exceeds its nesting limit (128 objects or 256 XML levels)");
        }
    }
}

} // namespace
} // namespace dovevadaz
