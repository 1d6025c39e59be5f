/*
 * Runs small drawing parts through the SAX driver into a DrawingParser and compares the anchors it
 * collects with expected ones. Most tests wrap their XML in a transitional-namespace root and take
 * the anchors out of a parser made for that one parse. The tables cover what an anchor holds, how
 * its markers, extent and position are read, and when these add up to an exact DrawingAnchor.
 * Another test reads one part in strict and transitional namespaces and expects equal results. The
 * last one leaves the parser out and probes which prefix wins when a relationship id is looked up
 * on an element.
 */
#include "DovevADAZ/reader/DrawingParser.h"

#include "DovevADAZ/tests/reader/DrawingPartText.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::DrawingAnchor;
using Anchor = ParsedDrawingAnchor;

// The content goes inside the root element, so callers pass bare anchors, one or several. The
// parser lives only for this call, so the anchors are moved out through takeAnchors and no state
// passes from one case to the next.
std::vector<Anchor> parseAnchors(std::string_view content) {
    DrawingParser parser;
    zedaridev::SAXDriver::parseData(testsupport::drawingPartText(content),
                                    "xl/drawings/drawing1.xml", parser);
    return parser.takeAnchors();
}

// What an anchor holds, as one text: "picture rId1", "chart rId2", "shape rect", "other
// SmartArt" or "none".
std::string kindText(const Anchor::Kind &kind) {
    // The alternatives are tried one by one, and an anchor that matches none of them reads as
    // "none". A new alternative in Kind would also end there until it gets a branch of its own.
    if (const auto *picture = std::get_if<Anchor::Picture>(&kind))
        return "picture " + picture->relID;
    if (const auto *chart = std::get_if<Anchor::Chart>(&kind))
        return "chart " + chart->relID;
    // ShapeBox is a holder around the shape, hence the second dereference. The text is the preset
    // geometry's raw value, such as "line" for a connector with prst="line"; a shape that names no
    // geometry is expected to give "rect".
    if (const auto *shape = std::get_if<Anchor::ShapeBox>(&kind))
        return "shape " + (*shape)->geometry.rawValue;
    if (const auto *other = std::get_if<Anchor::Other>(&kind))
        return "other " + other->name;
    return "none";
}

// Writes only the from marker, with column 1 and row 2, and no to marker. The table test checks
// that marker in every case, so objects inside the anchor must not disturb it.
std::string inTwoCellAnchor(std::string_view objects) {
    return "<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff>"
           "<xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"
           + std::string(objects) + "<xdr:clientData/></xdr:twoCellAnchor>";
}

// The picture has an extent of its own, 30 by 40, in its shape properties. The one-cell cases rely
// on this: an anchor extent of 30 by 40 would mean the parser took the picture's a:ext for the
// anchor's xdr:ext.
constexpr std::string_view pictureWithBlip =
    R"(<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Picture 1"/><xdr:cNvPicPr/></xdr:nvPicPr>)"
    R"(<xdr:blipFill><a:blip r:embed="rId1"/><a:stretch/></xdr:blipFill>)"
    R"(<xdr:spPr><a:xfrm><a:off x="1" y="2"/><a:ext cx="30" cy="40"/></a:xfrm></xdr:spPr></xdr:pic>)";

// The frame carries an xdr:xfrm with an extent of 5 by 6, which must not end up as the anchor's
// extent. The uri and the data vary separately, so a case can pair a chart uri with an element
// that is not a usable chart.
std::string chartFrame(std::string_view uri, std::string_view data) {
    return R"(<xdr:graphicFrame macro=""><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="5" cy="6"/></xdr:xfrm>)"
           R"(<a:graphic><a:graphicData uri=")"
           + std::string(uri) + R"(">)" + std::string(data)
           + "</a:graphicData></a:graphic></xdr:graphicFrame>";
}

// Graphic frames are told apart by the graphicData uri. A chart also needs a c:chart element in
// the chart namespace with a relationship id, otherwise the anchor holds nothing. The SmartArt and
// embedded object uris get fixed names, and an unknown uri is named by its last path segment, so
// one ending in "/ink/2010/main" gives "graphicFrame (main)".
TEST(DrawingParser, NamesWhatEachAnchorHolds) {
    struct Case {
        std::string_view name;
        std::string objects;
        std::string_view kind;
    };
    const std::string chartURI = "http://schemas.openxmlformats.org/drawingml/2006/chart";
    // A picture needs a blip with an embed attribute, under any prefix or none; "embedded" does
    // not count. The first object in an anchor decides its kind, so an ellipse after a picture is
    // ignored. Groups and AlternateContent are reported as a whole, and the pictures inside them
    // do not surface. Elements whose namespace is wrong or undeclared leave the anchor at "none".
    const Case cases[] = {
        {"picture", std::string(pictureWithBlip), "picture rId1"},
        {"pic without a blip", R"(<xdr:pic><xdr:blipFill/></xdr:pic>)", "other pic without a blip"},
        {"blip without a relationship attribute",
         R"(<xdr:pic><xdr:blipFill><a:blip embedded="rId1"/></xdr:blipFill></xdr:pic>)",
         "other pic without a blip"},
        {"blip id under another prefix",
         R"(<xdr:pic xmlns:q="urn:q"><xdr:blipFill><a:blip q:embed="rId7"/></xdr:blipFill></xdr:pic>)",
         "picture rId7"},
        {"blip id without a prefix",
         R"(<xdr:pic><xdr:blipFill><a:blip embed="rId8"/></xdr:blipFill></xdr:pic>)",
         "picture rId8"},
        {"blip in a shape's picture fill",
         R"(<xdr:sp><xdr:spPr><a:blipFill><a:blip r:embed="rId1"/></a:blipFill></xdr:spPr></xdr:sp>)",
         "shape rect"},
        {"connector", R"(<xdr:cxnSp><xdr:spPr><a:prstGeom prst="line"/></xdr:spPr></xdr:cxnSp>)",
         "shape line"},
        {"second object in one anchor is ignored",
         std::string(pictureWithBlip)
             + R"(<xdr:sp><xdr:spPr><a:prstGeom prst="ellipse"/></xdr:spPr></xdr:sp>)",
         "picture rId1"},
        {"group of shapes",
         R"(<xdr:grpSp><xdr:nvGrpSpPr/>)" + std::string(pictureWithBlip)
             + R"(<xdr:sp/><xdr:graphicFrame/></xdr:grpSp>)",
         "other a group of shapes"},
        {"chart", chartFrame(chartURI, R"(<c:chart r:id="rId2"/>)"), "chart rId2"},
        {"chart frame without id", chartFrame(chartURI, R"(<c:chart/>)"), "none"},
        {"chart in the wrong namespace", chartFrame(chartURI, R"(<a:chart r:id="rId2"/>)"), "none"},
        {"SmartArt",
         chartFrame(
             "http://schemas.openxmlformats.org/drawingml/2006/diagram",
             R"(<dgm:relIds xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" r:dm="rId3"/>)"),
         "other SmartArt"},
        {"OLE frame", chartFrame("http://schemas.openxmlformats.org/presentationml/2006/ole", ""),
         "other an embedded object"},
        {"legacy frame", chartFrame("urn:legacyDrawing", ""), "other an embedded object"},
        {"other frame", chartFrame("http://example.com/ink/2010/main", ""),
         "other graphicFrame (main)"},
        {"frame without graphicData", "<xdr:graphicFrame/>", "none"},
        {"content part", R"(<xdr:contentPart r:id="rId4"/>)", "other contentPart"},
        {"AlternateContent",
         R"(<mc:AlternateContent><mc:Choice Requires="a14">)" + std::string(pictureWithBlip)
             + R"(</mc:Choice><mc:Fallback><xdr:sp/></mc:Fallback></mc:AlternateContent>)",
         "other an object in AlternateContent"},
        {"pic in the DrawingML namespace",
         R"(<a:pic><xdr:blipFill><a:blip r:embed="rId1"/></xdr:blipFill></a:pic>)", "none"},
        {"sp in an undeclared namespace", R"(<q:sp/>)", "none"},
        {"nothing", "", "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Anchor> anchors = parseAnchors(inTwoCellAnchor(c.objects));
        ASSERT_EQ(anchors.size(), 1u);
        EXPECT_EQ(kindText(anchors[0].kind), c.kind);
        // Marker takes column, row, column offset, row offset, so this is column 1 and row 2 with
        // both offsets zero.
        EXPECT_EQ(anchors[0].from, DrawingAnchor::Marker(1, 2, 0, 0));
    }
}

TEST(DrawingParser, ReadsMarkersExtentsAndPositions) {
    struct Case {
        std::string_view name;
        std::string part;
        Anchor expected;
    };
    // Builds the expected anchor from all its fields, so the comparison also catches a value the
    // parser set where none belongs. Empty braces mean a zero marker or an absent optional, and
    // the kind is None unless a case passes one.
    const auto anchor = [](Anchor::Form form, DrawingAnchor::Marker from, DrawingAnchor::Marker to,
                           std::optional<Anchor::Extent> ext, std::optional<Anchor::Position> pos,
                           std::optional<std::string> editAs, Anchor::Kind kind = Anchor::None{}) {
        Anchor a;
        a.shape = form;
        a.from = from;
        a.to = to;
        a.ext = ext;
        a.pos = pos;
        a.editAs = std::move(editAs);
        a.kind = std::move(kind);
        return a;
    };
    // Marker numbers must be whole and fit 64 bits; white space around them is dropped. In the
    // third case "3.5", "-" and 99999999999999999999 each read as 0, while "1", a comment and "2"
    // join to 12. Negative columns and the largest 64-bit offset are kept. An extent with one bad
    // side is absent altogether, even though its cy of 2 is a valid number.
    const Case cases[] = {
        {"two-cell anchor with both markers and editAs",
         R"(<xdr:twoCellAnchor editAs="oneCell"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>10</xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>20</xdr:rowOff></xdr:from>)"
         R"(<xdr:to><xdr:col>-3</xdr:col><xdr:colOff>30</xdr:colOff><xdr:row>4</xdr:row><xdr:rowOff>9223372036854775807</xdr:rowOff></xdr:to></xdr:twoCellAnchor>)",
         anchor(Anchor::Form::twoCell, {1, 2, 10, 20}, {-3, 4, 30, 9223372036854775807}, {}, {},
                "oneCell")},
        {"marker text with white space and line breaks",
         "<xdr:twoCellAnchor><xdr:from><xdr:col>\n  7 "
         "\r\n</xdr:col><xdr:row>\t8</xdr:row></xdr:from></xdr:twoCellAnchor>",
         anchor(Anchor::Form::twoCell, {7, 8, 0, 0}, {}, {}, {}, {})},
        {"marker text with a fraction, a sign alone or in two pieces",
         "<xdr:twoCellAnchor><xdr:from><xdr:col>3.5</xdr:col><xdr:row>-</xdr:row>"
         "<xdr:colOff>1<!-- split "
         "-->2</xdr:colOff><xdr:rowOff>99999999999999999999</xdr:rowOff></xdr:from></"
         "xdr:twoCellAnchor>",
         anchor(Anchor::Form::twoCell, {0, 0, 12, 0}, {}, {}, {}, {})},
        {"one-cell anchor takes its own ext, not the picture's",
         R"(<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col></xdr:from><xdr:ext cx="100" cy="200"/>)"
             + std::string(pictureWithBlip) + "</xdr:oneCellAnchor>",
         anchor(Anchor::Form::oneCell, {}, {}, Anchor::Extent{100, 200}, {}, {},
                Anchor::Picture{"rId1"})},
        // A second shape in an anchor is not read; its own transform must not replace the
        // anchor's extent.
        {"the ext of a second object in the anchor is not the anchor's",
         R"(<xdr:oneCellAnchor><xdr:ext cx="100" cy="200"/>)" + std::string(pictureWithBlip)
             + R"(<xdr:sp><xdr:spPr><a:xfrm><a:ext cx="7" cy="8"/></a:xfrm></xdr:spPr></xdr:sp></xdr:oneCellAnchor>)",
         anchor(Anchor::Form::oneCell, {}, {}, Anchor::Extent{100, 200}, {}, {},
                Anchor::Picture{"rId1"})},
        {"the ext of a graphic frame is not the anchor's",
         R"(<xdr:oneCellAnchor>)" + chartFrame("urn:x/chart", R"(<c:chart r:id="rId5"/>)")
             + "</xdr:oneCellAnchor>",
         anchor(Anchor::Form::oneCell, {}, {}, {}, {}, {}, Anchor::Chart{"rId5"})},
        {"ext that does not parse",
         R"(<xdr:oneCellAnchor><xdr:ext cx="1e999" cy="2"/></xdr:oneCellAnchor>)",
         anchor(Anchor::Form::oneCell, {}, {}, {}, {}, {})},
        {"absolute anchor; editAs is only read on two-cell anchors",
         R"(<xdr:absoluteAnchor editAs="absolute"><xdr:pos x="-5" y="6"/><xdr:ext cx="7" cy="8"/></xdr:absoluteAnchor>)",
         anchor(Anchor::Form::absolute, {}, {}, Anchor::Extent{7, 8}, Anchor::Position{-5, 6}, {})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Anchor> anchors = parseAnchors(c.part);
        ASSERT_EQ(anchors.size(), 1u);
        EXPECT_EQ(anchors[0], c.expected);
    }
}

// An exact anchor exists only when the parts its form cannot do without were read. A one-cell
// anchor needs its extent and an absolute one needs its position, otherwise the result is nullopt.
TEST(DrawingParser, GivesTheExactAnchorOfEachForm) {
    const std::vector<Anchor> anchors = parseAnchors(
        R"(<xdr:oneCellAnchor><xdr:from><xdr:col>2</xdr:col></xdr:from><xdr:ext cx="3" cy="4"/></xdr:oneCellAnchor>)"
        R"(<xdr:oneCellAnchor><xdr:from><xdr:col>2</xdr:col></xdr:from></xdr:oneCellAnchor>)"
        R"(<xdr:twoCellAnchor><xdr:from><xdr:row>1</xdr:row></xdr:from></xdr:twoCellAnchor>)"
        R"(<xdr:absoluteAnchor><xdr:pos x="1" y="2"/><xdr:ext cx="3" cy="4"/></xdr:absoluteAnchor>)"
        R"(<xdr:absoluteAnchor><xdr:ext cx="3" cy="4"/></xdr:absoluteAnchor>)");
    ASSERT_EQ(anchors.size(), 5u);
    EXPECT_EQ(anchors[0].drawingAnchor(), DrawingAnchor::oneCell({2, 0, 0, 0}, 3, 4));
    EXPECT_EQ(anchors[1].drawingAnchor(), std::nullopt);
    // A two-cell anchor without a to marker still gives an anchor, with that marker at zero.
    EXPECT_EQ(anchors[2].drawingAnchor(), DrawingAnchor::twoCell({0, 1, 0, 0}, {}, std::nullopt));
    EXPECT_EQ(anchors[3].drawingAnchor(), DrawingAnchor::absolute(1, 2, 3, 4));
    EXPECT_EQ(anchors[4].drawingAnchor(), std::nullopt);
}

TEST(DrawingParser, StrictPartReadsAsTransitional) {
    // The chart frame's uri is in the strict form here already, and the namespace mapping leaves
    // it as it is. The plain parser therefore meets a strict uri beside a transitional c namespace
    // and must still read a chart.
    const std::string content =
        inTwoCellAnchor(pictureWithBlip)
        + inTwoCellAnchor(
            chartFrame("http://purl.oclc.org/ooxml/drawingml/chart", R"(<c:chart r:id="rId2"/>)"))
        + inTwoCellAnchor(R"(<xdr:sp><xdr:spPr><a:prstGeom prst="ellipse"/></xdr:spPr></xdr:sp>)");
    const std::string transitional = testsupport::drawingPartText(content);
    DrawingParser strict;
    DrawingParser plain;
    // Only namespaces under the drawing prefix are mapped, so the relationships namespace behind
    // r: is the same in both parses. The function works on its own copy, which leaves the
    // transitional text intact for the second parse.
    zedaridev::SAXDriver::parseData(testsupport::withStrictNamespaces(transitional), "d.xml",
                                    strict);
    zedaridev::SAXDriver::parseData(transitional, "d.xml", plain);
    ASSERT_EQ(strict.anchors().size(), 3u);
    EXPECT_EQ(kindText(strict.anchors()[1].kind), "chart rId2");
    EXPECT_EQ(strict.anchors(), plain.anchors());
    EXPECT_EQ(strict.info().objects(), plain.info().objects());
}

// Records what the lookup of "id" finds on each element, in document order. An r: prefix wins over
// the others, here even when it comes last, and a bare id is used when there is no prefixed one.
TEST(RelationshipAttribute, PrefersTheRPrefix) {
    struct Probe final : zedaridev::SAXHandler {
        std::vector<std::optional<std::string>> found;
        void didStartElement(std::string_view,
                             const zedaridev::SAXAttributes &attributes) override {
            const auto value = relationshipAttribute(attributes, "id");
            // The value is copied into an owning string, so the entry does not depend on
            // attributes that belong to the callback.
            found.push_back(value ? std::optional<std::string>(*value) : std::nullopt);
        }
        void foundCharacters(std::string_view) override {}
        void didEndElement(std::string_view) override {}
    } probe;
    zedaridev::SAXDriver::parseData(
        R"(<root id="bare"><e id="bare" q:id="q" r:id="r"/><e xid="x" q:id="q" id="bare"/><e rid="no"/></root>)",
        "p.xml", probe);
    // The root has only the bare id. The first e has all three and gives "r", the second gives
    // "q", and the last has just "rid", which is a different name and gives nothing.
    EXPECT_EQ(probe.found,
              (std::vector<std::optional<std::string>>{"bare", "r", "q", std::nullopt}));
}

} // namespace
} // namespace dovevadaz
