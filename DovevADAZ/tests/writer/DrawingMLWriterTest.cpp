/*
 * Compares the writer's drawing XML with exact strings, from single anchors up to the ordered list
 * of objects for a sheet. The helpers build the expected fragments: marker() gives a cell
 * position, pictureBody() and spPr() the object content, and the argb resolver returns a fixed
 * colour so that its use is visible. Later tests cover the drawing part and its relationships,
 * including text that cannot be extended. Sizes are expected in EMU, with 9525 to a pixel and
 * 12700 to a point.
 */
#include "DovevADAZ/writer/DrawingMLWriter.h"

#include "DovevADAZ/tests/reader/DrawingPartText.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::Chart;
using zedaridev::Color;
using zedaridev::DrawingAnchor;
using zedaridev::Shape;
using zedaridev::SheetImage;

// Each anchor element declares these namespaces itself, so its text can be inserted into a part
// whose root uses another prefix or none.
const std::string drawingNamespaces =
    " xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// Arguments follow the XML order: column, column offset, row, row offset. The braces given to
// DrawingAnchor run column, row, column offset, row offset, so {1, 2, 3, -4} there corresponds to
// marker(1, 3, 2, -4) here.
std::string marker(std::int64_t col, std::int64_t colOff, std::int64_t row, std::int64_t rowOff) {
    return "<xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>" + std::to_string(colOff)
           + "</xdr:colOff><xdr:row>" + std::to_string(row) + "</xdr:row><xdr:rowOff>"
           + std::to_string(rowOff) + "</xdr:rowOff>";
}

// Only a PNG header with the wanted size is needed, since these tests use the picture's dimensions
// and never its pixels. The default of 200 x 100 has an aspect of 2:1, unlike the default cell, so
// a fit that stretched the picture would show.
SheetImage anchoredPicture(SheetImage::Anchor anchor, std::uint32_t width = 200,
                           std::uint32_t height = 100) {
    SheetImage image(zedaridev::ByteBuffer::copyOf(std::string_view(testsupport::pngHeader(width, height))));
    image.setAnchor(std::move(anchor));
    return image;
}

// The id appears both as the object id and in the generated name, so a wrong number fails in two
// places.
std::string pictureBody(std::int64_t id, std::string_view rel) {
    return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(id) + "\" name=\"Picture "
           + std::to_string(id)
           + "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>"
             "<xdr:blipFill><a:blip xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
             "2006/relationships\" r:embed=\""
           + std::string(rel)
           + "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:prstGeom "
             "prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>";
}

// Returns one colour for every input except automatic, which has none. An expected 4472C4 where
// the test set FF112233 therefore proves that the writer asked the resolver and did not copy the
// colour's own digits.
const DrawingColorResolver argb = [](const Color &color) -> std::optional<std::string> {
    if (color == Color::automatic())
        return std::nullopt;
    return std::string("FF4472C4");
};

// Position and size are in points wherever the result is used for an absolute anchor.
zedaridev::CanvasRect rect(double x, double y, double width, double height) {
    zedaridev::CanvasRect r;
    r.origin = {x, y};
    r.width = width;
    r.height = height;
    return r;
}

// The values are passed through without conversion or clamping, negative offsets and positions
// included. OBJ stands for the object and shows where it goes: after the placement and before
// clientData. The content is inserted as given, whereas editAs is escaped as an attribute.
TEST(DrawingAnchorXML, WritesEachFormAsStored) {
    struct Case {
        std::string_view name;
        DrawingAnchor anchor;
        std::string xml;
    };
    const std::vector<Case> cases = {
        {"one cell", DrawingAnchor::oneCell({1, 2, 3, -4}, 5, 6),
         "<xdr:oneCellAnchor" + drawingNamespaces + "><xdr:from>" + marker(1, 3, 2, -4)
             + "</xdr:from><xdr:ext cx=\"5\" cy=\"6\"/>OBJ<xdr:clientData/></xdr:oneCellAnchor>"},
        {"two cell with escaped editAs",
         DrawingAnchor::twoCell({0, 0, 0, 0}, {2, 3, 0, 0}, "one\"Cell"),
         "<xdr:twoCellAnchor" + drawingNamespaces + " editAs=\"one&quot;Cell\"><xdr:from>"
             + marker(0, 0, 0, 0) + "</xdr:from><xdr:to>" + marker(2, 0, 3, 0)
             + "</xdr:to>OBJ<xdr:clientData/></xdr:twoCellAnchor>"},
        {"absolute", DrawingAnchor::absolute(-1, 2, 3, 4),
         "<xdr:absoluteAnchor" + drawingNamespaces
             + "><xdr:pos x=\"-1\" y=\"2\"/><xdr:ext cx=\"3\" cy=\"4\"/>OBJ<xdr:clientData/>"
               "</xdr:absoluteAnchor>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawingAnchorXML(c.anchor, "OBJ"), c.xml);
    }
}

// Cell references count from 1 with the row first, and markers count from 0 with the column first.
// CellRef(3, 2), cell B3, thus becomes column 1, row 2.
TEST(PictureAnchorXML, PlacesByEditableAnchorOrDrawingAnchor) {
    const zedaridev::Sheet sheet("S");
    struct Case {
        std::string_view name;
        SheetImage image;
        std::string xml;
    };
    // Carries both kinds of anchor, so the case at the end can show which one decides the
    // placement.
    SheetImage anchored =
        anchoredPicture(SheetImage::Anchor::cell(CellRef(1, 1), SheetImage::Sizing::original()));
    anchored.setDrawingAnchor(DrawingAnchor::twoCell({0, 0, 0, 0}, {1, 1, 0, 0}, "oneCell"));
    // Original size is 200 x 100 pixels times 9525, giving 1905000 x 952500. Fitting takes the
    // smaller of 64/200 and 20/100, which is 0.2, so the picture becomes 40 x 20 pixels or 381000
    // x 190500. A span ends at the cell after its last one: B2:C3 runs from marker 1,1 to marker
    // 3,3. Absolute places are points times 12700, so 10.5 gives 133350.
    const std::vector<Case> cases = {
        {"cell B3 at original size",
         anchoredPicture(SheetImage::Anchor::cell(CellRef(3, 2), SheetImage::Sizing::original())),
         "<xdr:oneCellAnchor" + drawingNamespaces + "><xdr:from>" + marker(1, 0, 2, 0)
             + "</xdr:from><xdr:ext cx=\"1905000\" cy=\"952500\"/>" + pictureBody(7, "rId3")
             + "<xdr:clientData/></xdr:oneCellAnchor>"},
        {"fit to the 64 x 20 cell keeps the aspect",
         anchoredPicture(SheetImage::Anchor::cell(CellRef(1, 1), SheetImage::Sizing::fitCell())),
         "<xdr:oneCellAnchor" + drawingNamespaces + "><xdr:from>" + marker(0, 0, 0, 0)
             + "</xdr:from><xdr:ext cx=\"381000\" cy=\"190500\"/>" + pictureBody(7, "rId3")
             + "<xdr:clientData/></xdr:oneCellAnchor>"},
        {"span B2:C3 has no extent",
         anchoredPicture(SheetImage::Anchor::span(CellRange(2, 2, 3, 3))),
         "<xdr:twoCellAnchor" + drawingNamespaces + "><xdr:from>" + marker(1, 0, 1, 0)
             + "</xdr:from><xdr:to>" + marker(3, 0, 3, 0) + "</xdr:to>" + pictureBody(7, "rId3")
             + "<xdr:clientData/></xdr:twoCellAnchor>"},
        {"absolute in points",
         anchoredPicture(SheetImage::Anchor::absolute(rect(10.5, 20, 100, 50))),
         "<xdr:absoluteAnchor" + drawingNamespaces
             + "><xdr:pos x=\"133350\" y=\"254000\"/><xdr:ext cx=\"1270000\" cy=\"635000\"/>"
             + pictureBody(7, "rId3") + "<xdr:clientData/></xdr:absoluteAnchor>"},
        {"a drawing anchor wins", anchored,
         "<xdr:twoCellAnchor" + drawingNamespaces + " editAs=\"oneCell\"><xdr:from>"
             + marker(0, 0, 0, 0) + "</xdr:from><xdr:to>" + marker(1, 0, 1, 0) + "</xdr:to>"
             + pictureBody(7, "rId3") + "<xdr:clientData/></xdr:twoCellAnchor>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // pictureAnchorXML takes no sheet, so the size of the cell box has to be measured first
        // and handed in as pixels.
        const auto [width, height] = cellBoxPixels(sheet, c.image.anchor());
        EXPECT_EQ(pictureAnchorXML(c.image, 7, "rId3", width, height), c.xml);
    }
}

// The extent comes as a complete element, while the offset is zero in every case because the
// anchor alone places the shape.
std::string spPr(std::string_view ext, std::string_view prst, std::string_view fillAndLine) {
    return "<xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>" + std::string(ext) + "</a:xfrm>"
           + "<a:prstGeom prst=\"" + std::string(prst) + "\"><a:avLst/></a:prstGeom>"
           + std::string(fillAndLine) + "</xdr:spPr>";
}

// Follows four shapes through the different anchors, with and without text, fill, outline, font
// and name. All get id 100, which also ends the names made for shapes that have none.
TEST(ShapeAnchorXML, WritesGeometryFillLineAndText) {
    zedaridev::Sheet sheet("S");
    // Widening column B alone makes a span's size depend on each column's own width: A1:B2 is 64 +
    // 128 = 192 pixels wide and 2 x 20 = 40 high, which gives 1828800 x 381000.
    zedaridev::ColumnDimension wide;
    wide.width = 17.57; // 128 pixels
    sheet.setColumnDimensions({{2, wide}});
    const std::string noFillNoLine = "<a:noFill/><a:ln><a:noFill/></a:ln>";
    const std::string oneCellA1 = "<xdr:oneCellAnchor" + drawingNamespaces + "><xdr:from>"
                                  + marker(0, 0, 0, 0) + "</xdr:from>";

    // Each line break starts a paragraph, so the blank line must remain as a paragraph of its own.
    // It has alignment but no run.
    Shape textBox(Shape::Geometry::textBox(), "one\n\nthree & <4>");
    // A shape has no size of its own, so original sizing makes it fill the cell: 64 x 20 pixels,
    // or 609600 x 190500.
    textBox.setAnchor(SheetImage::Anchor::cell(CellRef(1, 1), SheetImage::Sizing::original()));
    // DrawingML has no counterpart to centring across cells, so plain centring, ctr, is expected.
    textBox.textAlignment = zedaridev::Alignment::Horizontal::centerContinuous;
    zedaridev::Font font;
    font.name = "Calibri";
    // Written in hundredths of a point, so 10.5 becomes 1050 and the half point survives.
    font.size = 10.5;
    font.bold = true;
    font.underline = zedaridev::Font::Underline::doubleLine;
    font.color = Color::rgb("FF112233");
    textBox.font = font;
    // Shared by the two paragraphs that have text, since the whole text box has one font. The
    // colour is the resolver's answer, not the 112233 set above.
    const std::string run = "<a:r><a:rPr lang=\"en-US\" sz=\"1050\" b=\"1\" u=\"dbl\">"
                            "<a:solidFill><a:srgbClr val=\"4472C4\"/></a:solidFill>"
                            "<a:latin typeface=\"Calibri\"/></a:rPr>";

    Shape ellipse(Shape::Geometry::ellipse());
    ellipse.name = "Oval \"1\"";
    ellipse.setAnchor(SheetImage::Anchor::span(CellRange(1, 1, 2, 2)));
    ellipse.fill = Color::rgb("FF000000");
    // The width is in points: 1.5 x 12700 = 19050. The automatic colour resolves to nothing, so
    // the line is drawn black.
    ellipse.outline = Shape::Outline{Color::automatic(), 1.5};

    // An unknown geometry name must not reach the prst attribute; rect is written in its place.
    // Without font and alignment the run has only its language and the paragraph has no
    // properties.
    Shape cloud(Shape::Geometry{"notAPreset"}, "x");
    cloud.setAnchor(SheetImage::Anchor::absolute(rect(1, 2, 3, 4)));

    // Both anchors are set on purpose. The drawing anchor is written with its offset of 1 and its
    // editAs, while the extent inside spPr is still measured from the span, which is the single
    // cell A1.
    Shape framed(Shape::Geometry::rect());
    framed.setAnchor(SheetImage::Anchor::span(CellRange(1, 1, 1, 1)));
    framed.setDrawingAnchor(DrawingAnchor::twoCell({0, 0, 0, 0}, {1, 0, 1, 0}, "absolute"));

    struct Case {
        std::string_view name;
        Shape shape;
        std::string xml;
    };
    const std::vector<Case> cases = {
        {"text box filling its cell, three paragraphs", textBox,
         oneCellA1 + "<xdr:ext cx=\"609600\" cy=\"190500\"/>"
             + "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"100\" "
               "name=\"TextBox 100\"/><xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr>"
             + spPr("<a:ext cx=\"609600\" cy=\"190500\"/>", "rect", noFillNoLine)
             + "<xdr:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\" anchor=\"t\"/><a:lstStyle/>"
               "<a:p><a:pPr algn=\"ctr\"/>"
             + run + "<a:t>one</a:t></a:r></a:p><a:p><a:pPr algn=\"ctr\"/></a:p><a:p>"
             + "<a:pPr algn=\"ctr\"/>" + run
             + "<a:t>three &amp; &lt;4&gt;</a:t></a:r></a:p></xdr:txBody></xdr:sp>"
               "<xdr:clientData/></xdr:oneCellAnchor>"},
        {"named ellipse over A1:B2 with fill and outline", ellipse,
         "<xdr:twoCellAnchor" + drawingNamespaces + "><xdr:from>" + marker(0, 0, 0, 0)
             + "</xdr:from><xdr:to>" + marker(2, 0, 2, 0) + "</xdr:to>"
             + "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"100\" "
               "name=\"Oval &quot;1&quot;\"/><xdr:cNvSpPr/></xdr:nvSpPr>"
             + spPr("<a:ext cx=\"1828800\" cy=\"381000\"/>", "ellipse",
                    "<a:solidFill><a:srgbClr val=\"4472C4\"/></a:solidFill><a:ln w=\"19050\">"
                    "<a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:ln>")
             + "</xdr:sp><xdr:clientData/></xdr:twoCellAnchor>"},
        {"an unknown geometry is a rectangle; text without font", cloud,
         "<xdr:absoluteAnchor" + drawingNamespaces
             + "><xdr:pos x=\"12700\" y=\"25400\"/><xdr:ext cx=\"38100\" cy=\"50800\"/>"
             + "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"100\" "
               "name=\"Shape 100\"/><xdr:cNvSpPr/></xdr:nvSpPr>"
             + spPr("<a:ext cx=\"38100\" cy=\"50800\"/>", "rect", noFillNoLine)
             + "<xdr:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\" anchor=\"t\"/><a:lstStyle/>"
               "<a:p><a:r><a:rPr lang=\"en-US\"></a:rPr><a:t>x</a:t></a:r></a:p></xdr:txBody>"
               "</xdr:sp><xdr:clientData/></xdr:absoluteAnchor>"},
        {"a two-cell drawing anchor is kept, the extent comes from the span", framed,
         "<xdr:twoCellAnchor" + drawingNamespaces + " editAs=\"absolute\"><xdr:from>"
             + marker(0, 0, 0, 0) + "</xdr:from><xdr:to>" + marker(1, 1, 0, 0) + "</xdr:to>"
             + "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"100\" "
               "name=\"Shape 100\"/><xdr:cNvSpPr/></xdr:nvSpPr>"
             + spPr("<a:ext cx=\"609600\" cy=\"190500\"/>", "rect", noFillNoLine)
             + "</xdr:sp><xdr:clientData/></xdr:twoCellAnchor>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shapeAnchorXML(c.shape, 100, sheet, argb), c.xml);
    }
}

// New anchors go directly before the last closing wsDr tag, whatever its prefix, and the text on
// either side stays as it was, trailing blanks included. Without such a tag, or with bytes that
// are not UTF-8, there is no result.
TEST(DrawingPartText, SplicesBeforeTheLastRootClosingTag) {
    const std::vector<std::string> anchors = {"<A/>", "<B/>"};
    struct Case {
        std::string_view name;
        std::string part;
        std::optional<std::string> spliced;
    };
    // The third case closes with two different prefixes and a comment between them, so searching
    // from the front or reusing the root's prefix would give the wrong place. In the fifth, the
    // name and bracket are there but not the opening "</".
    const std::vector<Case> cases = {
        {"prefixed", "<xdr:wsDr><x/></xdr:wsDr>", "<xdr:wsDr><x/><A/><B/></xdr:wsDr>"},
        {"no prefix, white space before >", "<wsDr>\n</wsDr \r\n>", "<wsDr>\n<A/><B/></wsDr \r\n>"},
        {"two closing tags: before the last", "<a:wsDr></a:wsDr><!-- --></p_1:wsDr>  ",
         "<a:wsDr></a:wsDr><!-- --><A/><B/></p_1:wsDr>  "},
        {"no closing tag", "<xdr:wsDr/>", std::nullopt},
        {"a text wsDr is not a tag", "<xdr:wsDr/>wsDr>", std::nullopt},
        {"not UTF-8", "<wsDr>\xff</wsDr>", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spliceDrawingAnchors(anchors, c.part), c.spliced);
    }
    // Even an empty part gets a separate closing tag, because a self-closed root could not be
    // spliced into later.
    EXPECT_EQ(drawingPartXML({}), "<xdr:wsDr" + drawingNamespaces + "></xdr:wsDr>");
    EXPECT_EQ(drawingPartXML(anchors), "<xdr:wsDr" + drawingNamespaces + "><A/><B/></xdr:wsDr>");
}

// New ids continue after the largest rId number already present, which keeps existing references
// valid and ids unique. Entries get their ids in the order given, and these are returned for use
// in the drawing.
TEST(DrawingRelationships, NumbersAfterTheLargestRId) {
    // The ampersand in the first target must be escaped in the XML. The type is only the last step
    // of the address and is appended to the common relationships prefix.
    const std::vector<DrawingRelationshipEntry> entries = {{"/image", "../media/a&b.png"},
                                                           {"/chart", "../charts/chart1.xml"}};
    const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string added = "<Relationship Id=\"rId8\" Type=\"" + type
                              + "/image\" Target=\"../media/a&amp;b.png\"/><Relationship "
                                "Id=\"rId9\" Type=\""
                              + type + "/chart\" Target=\"../charts/chart1.xml\"/>";
    // The largest number here is 7, so the additions become rId8 and rId9. The gap after rId2 is
    // not filled, and other3 does not count because it lacks the rId form.
    const std::string kept = "<Relationships><Relationship Id=\"rId2\"/><Relationship "
                             "Id=\"rId7\"/><Relationship Id=\"other3\"/>";
    auto withKept = addDrawingRelationships(entries, kept + "</Relationships>");
    ASSERT_TRUE(withKept);
    EXPECT_EQ(withKept->xml, kept + added + "</Relationships>");
    EXPECT_EQ(withKept->ids, (std::vector<std::string>{"rId8", "rId9"}));

    // With no existing part, a complete one is made, XML declaration included, and numbering
    // starts at 1.
    auto fresh = addDrawingRelationships({entries[0]}, std::nullopt);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->xml, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                          "relationships\"><Relationship Id=\"rId1\" Type=\""
                              + type
                              + "/image\" Target=\"../media/a&amp;b.png\"/></Relationships>");
    EXPECT_EQ(fresh->ids, (std::vector<std::string>{"rId1"}));
    // Not UTF-8: a new part; digits too long for 64 bits count as 0.
    auto repaired = addDrawingRelationships(
        {entries[1]}, std::string_view("<Relationships>\xff</Relationships>"));
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->ids, (std::vector<std::string>{"rId1"}));
    auto huge = addDrawingRelationships(
        {entries[1]}, std::string_view("<R Id=\"rId99999999999999999999\"/></Relationships>"));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->ids, (std::vector<std::string>{"rId1"}));

    // Without a closing Relationships tag there is no place to insert, so the call gives no
    // result.
    EXPECT_FALSE(addDrawingRelationships(entries, std::string_view("<Relationships/>")));
    // The largest 64-bit number leaves no next id; before the mend it wrapped to a negative id.
    EXPECT_FALSE(addDrawingRelationships(
        {entries[0]}, std::string_view("<R Id=\"rId9223372036854775807\"/></Relationships>")));
    // The number of entries decides here. After 9223372036854775806 one more id fits, so two
    // entries are refused as a whole while the single entry below succeeds.
    EXPECT_FALSE(addDrawingRelationships(
        entries, std::string_view("<R Id=\"rId9223372036854775806\"/></Relationships>")));
    EXPECT_TRUE(addDrawingRelationships(
        {entries[0]}, std::string_view("<R Id=\"rId9223372036854775806\"/></Relationships>")));
}

// Objects come out as pictures, then charts, then shapes. Relationship ids are used up in the same
// order by pictures and charts; shapes need none and count on from firstShape.
TEST(DrawingObjectsXML, OrdersObjectsAndNumbersThemByVariant) {
    const zedaridev::Sheet sheet("S");
    const std::vector<SheetImage> images = {
        anchoredPicture(SheetImage::Anchor::cell(CellRef(1, 1), SheetImage::Sizing::original())),
        anchoredPicture(SheetImage::Anchor::cell(CellRef(2, 1), SheetImage::Sizing::original()))};
    // The model range is rows 2 to 10 and columns 2 to 5, so its markers run from 1,1 to column 5,
    // row 10, just past the last cell.
    Chart chart(Chart::Kind::column());
    chart.setAnchor(CellRange(2, 2, 10, 5));
    Chart framed(Chart::Kind::pie());
    framed.setDrawingAnchor(DrawingAnchor::twoCell({1, 1, 5, 5}, {3, 3, 0, 0}, "oneCell"));
    const std::vector<Shape> shapes = {Shape(Shape::Geometry::rect()),
                                       Shape(Shape::Geometry::ellipse())};
    // One id for each picture and chart, in that order. The last has no number after rId, to test
    // how an object id is derived from it.
    const std::vector<std::string> ids = {"rId1", "rId2", "rId3", "rIdx"};

    // The frame's own offset and extent are zero in the expected text, as the surrounding anchor
    // carries the placement.
    const auto frame = [](std::int64_t id, std::string_view rel) {
        return "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\""
               + std::to_string(id) + "\" name=\"Chart " + std::to_string(id)
               + "\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" "
                 "y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData "
                 "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
                 "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                 "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                 "relationships\" r:id=\""
               + std::string(rel) + "\"/></a:graphicData></a:graphic></xdr:graphicFrame>";
    };
    // An object id is the base plus the number in its relationship id: rId2 gives 3 in a new part
    // and 1002 among appended objects. The higher base keeps appended ids away from the low ones a
    // new part uses.
    for (const auto &[variant, base, firstShape] :
         {std::tuple{DrawingObjectsVariant::newPart, 1, 100},
          std::tuple{DrawingObjectsVariant::appendedObjects, 1000, 5007}}) {
        SCOPED_TRACE(base);
        const std::vector<std::string> anchors = drawingObjectsXML(
            variant, ids, firstShape, images, sheet, {chart, framed}, shapes, argb);
        ASSERT_EQ(anchors.size(), 6u);
        // Compared with the single-object functions, whose exact text is tested above, so only
        // order, ids and the default cell size of 64 x 20 pixels are in question here.
        EXPECT_EQ(anchors[0], pictureAnchorXML(images[0], base + 1, "rId1", 64, 20));
        EXPECT_EQ(anchors[1], pictureAnchorXML(images[1], base + 2, "rId2", 64, 20));
        EXPECT_NE(anchors[0].find("name=\"Picture " + std::to_string(base + 1) + "\""),
                  std::string::npos);
        EXPECT_EQ(anchors[2], "<xdr:twoCellAnchor" + drawingNamespaces + "><xdr:from>"
                                  + marker(1, 0, 1, 0) + "</xdr:from><xdr:to>" + marker(5, 0, 10, 0)
                                  + "</xdr:to>" + frame(base + 3, "rId3")
                                  + "<xdr:clientData/></xdr:twoCellAnchor>");
        // An id without a number counts as 0.
        EXPECT_EQ(anchors[3], drawingAnchorXML(*framed.drawingAnchor(), frame(base, "rIdx")));
        EXPECT_EQ(anchors[4], shapeAnchorXML(shapes[0], firstShape, sheet, argb));
        EXPECT_EQ(anchors[5], shapeAnchorXML(shapes[1], firstShape + 1, sheet, argb));
    }
    // No objects give an empty list, not an anchor without content.
    EXPECT_TRUE(drawingObjectsXML(DrawingObjectsVariant::newPart, {}, 100, {}, sheet, {}, {}, argb)
                    .empty());
}

// The resolver's FF4472C4 loses its first two digits, the alpha, since srgbClr takes six. When the
// resolver has no answer, the fill is still written, as 000000.
TEST(SolidFillXML, DropsTheAlphaOrFallsBackToBlack) {
    EXPECT_EQ(solidFillXML(Color::rgb("FF112233"), argb),
              "<a:solidFill><a:srgbClr val=\"4472C4\"/></a:solidFill>");
    EXPECT_EQ(solidFillXML(Color::automatic(), argb),
              "<a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill>");
}

} // namespace
} // namespace dovevadaz
