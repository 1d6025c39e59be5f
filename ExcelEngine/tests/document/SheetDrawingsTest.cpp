/*
 * Builds small workbook packages in memory, opens them and checks which shapes and pictures each
 * sheet lists. The XML helpers nest: an object goes into an anchor, the anchors into a drawing
 * part, and drawingParts adds the relationships and media that tie it to the one sheet. Reading
 * follows the same chain, from the sheet's relationships to the drawing part and from that part's
 * own relationships to the image bytes. Tests that need a special case replace or remove entries
 * of the part map before opening the document. Identifiers and targets therefore have to agree
 * across the helpers: pictures ask for rIdPNG and rIdSVG, which drawingParts defines.
 */
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/SourceDrawingReader.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/ZipTestArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using testsupport::Fields;
using testsupport::Parts;
using zedaridev::ByteBuffer;

// Relationships of a part live in a _rels folder beside it, under the part's name plus .rels.
// Relative targets are resolved from the folder of the part itself, here xl/worksheets.
const std::string sheetRelationshipsPath = "xl/worksheets/_rels/sheet1.xml.rels";
const std::string drawingPath = "xl/drawings/drawing1.xml";
const std::string drawingRelationshipsPath = "xl/drawings/_rels/drawing1.xml.rels";
const std::string drawingType = testsupport::officeRelationshipType + "drawing";
const std::string imageType = testsupport::officeRelationshipType + "image";
// The hex escape ends at 89 because P is not a hex digit. The bytes are no real image; the tests
// just expect them back unchanged.
const std::string pngBytes = "\x89PNG fallback";
// The fill is the one color in the image, and the SVG test expects to find it as "336699".
const std::string svgBytes = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                             "<rect width=\"5\" height=\"5\" fill=\"#336699\"/></svg>";

// Declares the prefixes xdr, a, r and mc that the other helpers use; svgBlipXML declares asvg on
// its own element.
std::string drawingPartXML(const std::string &anchors) {
    return "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/"
           "spreadsheetDrawing\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
           "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
           + anchors + "</xdr:wsDr>";
}

// Positions in the markup count from zero while the reader counts from one: column 1, row 1 to
// column 4, row 6 is read as column 2, row 2 to column 5, row 7.
std::string anchorXML(const std::string &object, std::string_view column = "1") {
    return "<xdr:twoCellAnchor><xdr:from><xdr:col>" + std::string(column)
           + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff>"
             "</xdr:from><xdr:to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>6</xdr:row>"
             "<xdr:rowOff>0</xdr:rowOff></xdr:to>"
           + object + "<xdr:clientData/></xdr:twoCellAnchor>";
}

// A plain rectangle without fill, line or text, for tests that care just about the name.
std::string shapeXML(std::string_view name) {
    return "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"" + std::string(name)
           + "\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst=\"rect\"/></xdr:spPr>"
             "</xdr:sp>";
}

// A picture; `names` and `locks` are the attributes of cNvPr and picLocks, `blip` what follows
// the blip's name.
std::string pictureXML(const std::string &names = "name=\"P\"",
                       const std::string &blip = " r:embed=\"rIdPNG\"/",
                       const std::string &locks = "noChangeAspect=\"1\"") {
    // The text in blip must stop short of its last closing bracket, which is added here. The
    // default ends in a slash and so gives an empty element.
    return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"3\" " + names
           + "/><xdr:cNvPicPr><a:picLocks " + locks
           + "/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip" + blip
           + "><a:stretch/></xdr:blipFill><xdr:spPr/></xdr:pic>";
}

// Meant for the blip argument of pictureXML: it opens the element, nests the SVG reference in the
// extension list and leaves off the final bracket of the closing tag. The PNG stays embedded as
// the fallback.
std::string svgBlipXML(std::string_view id) {
    return " r:embed=\"rIdPNG\"><a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\">"
           "<asvg:svgBlip xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" "
           "r:embed=\""
           + std::string(id) + "\"/></a:ext></a:extLst></a:blip";
}

// The text in extra lands inside the tag right after the Target attribute, so it has to bring its
// own leading space.
std::string relationshipXML(std::string_view id, std::string_view type, std::string_view target,
                            std::string_view extra = "") {
    return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(type)
           + "\" Target=\"" + std::string(target) + "\"" + std::string(extra) + "/>";
}

std::string relationshipsPartXML(const std::string &relationships) {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           + relationships + "</Relationships>";
}

// One sheet whose relationships are `sheetRelationships`, with one drawing part of `anchors`
// whose image relationships reach a PNG and an SVG part.
Parts drawingParts(const std::string &anchors, const std::string &sheetRelationships =
                                                   relationshipXML("rId1", drawingType,
                                                                   "../drawings/drawing1.xml")) {
    Parts parts = testsupport::workbookParts({""});
    parts[sheetRelationshipsPath] = relationshipsPartXML(sheetRelationships);
    parts[drawingPath] = drawingPartXML(anchors);
    // One target is relative to xl/drawings and the other starts at the package root, so both ways
    // of writing a target are in use whenever pictures are read.
    parts[drawingRelationshipsPath] =
        relationshipsPartXML(relationshipXML("rIdPNG", imageType, "../media/image1.png")
                             + relationshipXML("rIdSVG", imageType, "/xl/media/image2.svg"));
    parts["xl/media/image1.png"] = pngBytes;
    parts["xl/media/image2.svg"] = svgBytes;
    return parts;
}

std::vector<std::string> shapeNames(const ExcelDocument &document, std::int64_t sheet) {
    std::vector<std::string> names;
    for (const SourceDrawing &drawing : document.sourceDrawings(sheet))
        names.push_back(drawing.name);
    return names;
}

// An ID is the path of the drawing part together with the number of the anchor in it.
std::vector<SourcePicture::ID> pictureIDs(const ExcelDocument &document, std::int64_t sheet) {
    std::vector<SourcePicture::ID> ids;
    for (const SourcePicture &picture : document.pictures(sheet))
        ids.push_back(picture.id);
    return ids;
}

TEST(SheetDrawings, EmptyWithoutAPackageOrOutsideTheSheets) {
    const ExcelDocument csv = ExcelDocument::open(ByteBuffer::copyOf("a,b\n"), "list.csv");
    const ExcelDocument fresh = ExcelDocument::initFromWorkbook(
        zedaridev::Workbook(std::vector<zedaridev::Sheet>{zedaridev::Sheet("Sheet1")}));
    // Not const, because its model is changed below after the package has been read.
    ExcelDocument packaged =
        testsupport::openedDocument(drawingParts(anchorXML(shapeXML("S")) + anchorXML(pictureXML())));
    // Shows that the first sheet does list something, so that the empty results below are due to
    // the sheet asked for.
    ASSERT_EQ(shapeNames(packaged, 0), std::vector<std::string>{"S"});
    ASSERT_EQ(pictureIDs(packaged, 0).size(), 1u);
    // A model with more sheets than the package lists worksheet parts.
    Fields::workbook(packaged).sheets.setSheetNamed("Extra", zedaridev::Sheet("Extra"));
    ASSERT_EQ(packaged.workbook().sheets.size(), 2u);

    // The documents are held by reference, so they must outlive the table, and the packaged one is
    // seen with its added sheet.
    struct Case {
        std::string_view name;
        const ExcelDocument &document;
        std::int64_t sheet;
    };
    // The packaged document has two sheets in its model, so index 2 is just past the end, while
    // index 1 is the added sheet with no part behind it.
    const std::vector<Case> cases = {
        {"CSV", csv, 0},
        {"new workbook", fresh, 0},
        {"sheet count", packaged, 2},
        {"negative", packaged, -1},
        {"no worksheet part", packaged, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.document.sourceDrawings(c.sheet).empty());
        EXPECT_TRUE(c.document.pictures(c.sheet).empty());
        EXPECT_TRUE(detail::DocumentInternals::drawingPartPaths(c.document, c.sheet).empty());
    }
}

TEST(SheetDrawings, FollowsTheSheetsInternalDrawingRelationships) {
    struct Case {
        std::string_view name;
        std::string relationships;
        std::vector<std::string> paths;
    };
    // Targets are resolved from xl/worksheets. In "./../drawings//drawing1.xml" the dot and the
    // empty segment vanish and ".." removes worksheets, which leaves xl/drawings/drawing1.xml. In
    // "../../../x.xml" two steps reach the root and the third has no effect. A target that is not
    // in the package gives no path, but a part related twice is listed twice, in the order of the
    // relationships.
    const std::vector<Case> cases = {
        {"relative", relationshipXML("rId1", drawingType, "../drawings/drawing1.xml"), {drawingPath}},
        {"absolute", relationshipXML("rId1", drawingType, "/xl/drawings/drawing1.xml"),
         {drawingPath}},
        {"dots and empty segments",
         relationshipXML("rId1", drawingType, "./../drawings//drawing1.xml"), {drawingPath}},
        {"above the root", relationshipXML("rId1", drawingType, "../../../x.xml"), {"x.xml"}},
        {"external", relationshipXML("rId1", drawingType, "../drawings/drawing1.xml",
                                     " TargetMode=\"External\""),
         {}},
        {"VML drawing",
         relationshipXML("rId1", testsupport::officeRelationshipType + "vmlDrawing",
                         "../drawings/drawing1.xml"),
         {}},
        {"no target", "<Relationship Id=\"rId1\" Type=\"" + drawingType + "\"/>", {}},
        {"no such part", relationshipXML("rId1", drawingType, "../drawings/drawing9.xml"), {}},
        {"twice, and a part without wsDr between",
         relationshipXML("rId1", drawingType, "../drawings/drawing1.xml")
             + relationshipXML("rId2", drawingType, "/xl/drawings/empty.xml")
             + relationshipXML("rId3", drawingType, "../drawings/drawing1.xml"),
         {drawingPath, "xl/drawings/empty.xml", drawingPath}},
    };
    const std::string anchors = anchorXML(shapeXML("S")) + anchorXML(pictureXML());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Parts parts = drawingParts(anchors, c.relationships);
        // Gives the target above the root a drawing to read; the other cases do not refer to it.
        parts["x.xml"] = parts[drawingPath];
        // A part that parses but has no wsDr: its path is still reported, yet it adds neither
        // shapes nor pictures.
        parts["xl/drawings/empty.xml"] = "<other/>";
        const ExcelDocument document = testsupport::openedDocument(parts);
        EXPECT_EQ(detail::DocumentInternals::drawingPartPaths(document, 0), c.paths);
        std::vector<std::string> names;
        std::vector<SourcePicture::ID> ids;
        // The expected lists follow from the paths: each real drawing adds one shape S and one
        // picture. The picture's number is 1 because the shape's anchor before it takes 0.
        for (const std::string &path : c.paths)
            if (path != "xl/drawings/empty.xml") {
                names.push_back("S");
                ids.push_back({path, 1});
            }
        EXPECT_EQ(shapeNames(document, 0), names);
        EXPECT_EQ(pictureIDs(document, 0), ids);
    }
}

TEST(SheetDrawings, FailsWholeWhenADrawingPartDoesNotParse) {
    // The first drawing is sound and could be listed by itself, but an error in the second must
    // not leave a partial result.
    Parts parts = drawingParts(anchorXML(shapeXML("S")) + anchorXML(pictureXML()),
                               relationshipXML("rId1", drawingType, "../drawings/drawing1.xml")
                                   + relationshipXML("rId2", drawingType, "broken.xml"));
    // The target "broken.xml" is relative to the sheet's folder, hence this path. The sp element
    // is still open when wsDr closes.
    parts["xl/worksheets/broken.xml"] = "<xdr:wsDr><xdr:sp></xdr:wsDr>";
    // Opening succeeds despite the broken drawing; the error comes out when the shapes or pictures
    // are asked for.
    const ExcelDocument document = testsupport::openedDocument(parts);
    const std::string sentence = testsupport::excelErrorSentence(
        [&] { (void)document.sourceDrawings(0); }, ExcelError::Kind::invalidPackage);
    EXPECT_EQ(sentence, "Mismatched XML closing tag.");
    // Both listings must fail with the same kind of error and the same sentence.
    EXPECT_EQ(testsupport::excelErrorSentence([&] { (void)document.pictures(0); },
                                              ExcelError::Kind::invalidPackage),
              sentence);
}

// The listing reads an index of each anchor's text rather than pieces; markup that a plain
// search for "<" and ">" would misread must come out as the readers over pieces give it.
TEST(SheetDrawings, ReadsQuotedMarkupAsThePieceReadersDo) {
    // The traps are a shape tag inside a comment, a text tag inside a processing instruction,
    // closing brackets inside attribute values, both kinds of quotes, and tags inside CDATA.
    const std::string shape =
        "<xdr:sp><!-- <xdr:sp> --><xdr:nvSpPr><xdr:cNvPr id='2' name='a>b \"c\"'/>"
        "<xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr><?keep <a:t>?><xdr:spPr><a:prstGeom "
        "prst=\"rect\" note=\"x>y\"/><a:solidFill><a:srgbClr val='C0FFEE'/></a:solidFill>"
        "</xdr:spPr><xdr:txBody><a:bodyPr/><a:p><a:r><a:t><![CDATA[<b>&amp;]]></a:t></a:r>"
        "<a:r><a:t>x &lt; y</a:t></a:r></a:p></xdr:txBody></xdr:sp>";
    // The comment between the anchors holds a closing anchor tag, which must not end or split
    // anything. The second anchor has the same shape inside a group.
    const ExcelDocument document = testsupport::openedDocument(
        drawingParts(anchorXML(shape) + "<!-- </xdr:twoCellAnchor> -->"
                     + anchorXML("<xdr:grpSp><xdr:grpSpPr/>" + shape + "</xdr:grpSp>")));
    const std::vector<SourceDrawing> drawings = document.sourceDrawings(0);
    // One shape per anchor: the commented tag must not count as a third.
    ASSERT_EQ(drawings.size(), 2u);
    EXPECT_EQ(drawings[0].name, "a>b \"c\"");
    // The six digits of srgbClr get an FF in front for full opacity.
    EXPECT_EQ(drawings[0].fill, zedaridev::Color::rgb("FFC0FFEE"));
    // The two runs are joined with nothing between them. The CDATA markers stay in the text, while
    // &amp; inside them is decoded.
    EXPECT_EQ(drawings[0].text, "<![CDATA[<b>&]]>x < y");
    // Holds just the first anchor, so that the same shape can be read through the piece readers
    // and compared in all its fields.
    const PreservingXML tree(ByteBuffer::copyOf(drawingPartXML(anchorXML(shape))));
    const XMLPiece anchorElement = *tree.root.firstElement("twoCellAnchor");
    const XMLPiece shapeElement = *anchorElement.firstElement("sp");
    EXPECT_TRUE(drawings[0] == readSourceShape(shapeElement, readSourceAnchor(anchorElement)));
    // The single group around the second shape is recorded with it.
    EXPECT_EQ(drawings[1].groups.size(), 1u);
}

TEST(SheetPictures, NumbersEveryAnchorAndListsOnlyDirectPictures) {
    // The anchors directly under wsDr count from 0: the shape, the picture "first", the graphic
    // frame, the group, the anchor with AlternateContent inside, and the one-cell anchor, which is
    // therefore 5. The anchor wrapped in AlternateContent from outside gets no number. Pictures
    // inside a group or inside AlternateContent are not listed, though their anchors do count.
    const std::string anchors =
        anchorXML(shapeXML("S")) + anchorXML(pictureXML("name=\"first\"", " r:embed=\"rIdPNG\"/"))
        + anchorXML("<xdr:graphicFrame/>")
        + "<mc:AlternateContent><mc:Choice>" + anchorXML(pictureXML()) + "</mc:Choice>"
          "</mc:AlternateContent>"
        + anchorXML("<xdr:grpSp>" + pictureXML() + "</xdr:grpSp>")
        + anchorXML("<mc:AlternateContent><mc:Choice>" + pictureXML()
                    + "</mc:Choice></mc:AlternateContent>")
        + "<xdr:oneCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:row>3</xdr:row></xdr:from>"
          "<xdr:ext cx=\"127000\" cy=\"254000\"/>"
        + pictureXML("name=\"last\"", " r:embed=\"rIdPNG\"/", "")
        + "<xdr:clientData/></xdr:oneCellAnchor>";
    const ExcelDocument document = testsupport::openedDocument(drawingParts(anchors));
    const std::vector<SourcePicture> pictures = document.pictures(0);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].id, (SourcePicture::ID{drawingPath, 1}));
    EXPECT_EQ(pictures[0].name, "first");
    // The zero-based markers of anchorXML come out raised by one, column before row, with zero
    // offsets.
    EXPECT_EQ(pictures[0].anchor,
              SourceDrawing::Anchor::cells({2, 2, 0, 0}, {5, 7, 0, 0}));
    EXPECT_EQ(pictures[0].image, ByteBuffer::copyOf(pngBytes));
    EXPECT_TRUE(pictures[0].locksAspectRatio);
    // A picture without an SVG reference has no diagnostic either; the two together mean that
    // there was nothing to look for.
    EXPECT_FALSE(pictures[0].svg || pictures[0].svgDiagnostic);
    EXPECT_EQ(pictures[1].id, (SourcePicture::ID{drawingPath, 5}));
    EXPECT_EQ(pictures[1].name, "last");
    // Sizes are given in EMU, 12700 to a point, so 127000 by 254000 becomes 10 by 20. The offsets
    // absent from the markup read as 0.
    EXPECT_EQ(pictures[1].anchor, SourceDrawing::Anchor::cell({3, 4, 0, 0}, 10, 20));
    // The picLocks element is there but without noChangeAspect, which counts as not locked.
    EXPECT_FALSE(pictures[1].locksAspectRatio);
    EXPECT_EQ(shapeNames(document, 0), std::vector<std::string>{"S"});
}

TEST(SheetPictures, ReadsNamesAndAspectLocks) {
    struct Case {
        std::string_view name;
        std::string picture;
        std::string expectedName;
        bool locks;
    };
    const std::string blip = " r:embed=\"rIdPNG\"/";
    // The lock is set by "1" or "true" in exactly that spelling, so "True" leaves it off. A
    // missing name reads as empty, even if there is a description, and a picture without its
    // property elements is still listed with its image.
    const std::vector<Case> cases = {
        {"1", pictureXML("name=\"a &amp; b\"", blip, "noChangeAspect=\"1\""), "a & b", true},
        {"true", pictureXML("name=\"\"", blip, "noChangeAspect=\"true\""), "", true},
        {"True", pictureXML("descr=\"x\"", blip, "noChangeAspect=\"True\""), "", false},
        {"0", pictureXML("name=\"n\"", blip, "noChangeAspect=\"0\""), "n", false},
        {"false", pictureXML("name=\"n\"", blip, "noChangeAspect=\"false\""), "n", false},
        {"no elements", "<xdr:pic><xdr:blipFill><a:blip r:embed=\"rIdPNG\"/></xdr:blipFill></xdr:pic>",
         "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ExcelDocument document =
            testsupport::openedDocument(drawingParts(anchorXML(c.picture)));
        const std::vector<SourcePicture> pictures = document.pictures(0);
        // Stops the test here when the list is empty, because the next lines index into it.
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].name, c.expectedName);
        EXPECT_EQ(pictures[0].locksAspectRatio, c.locks);
        EXPECT_EQ(pictures[0].image, ByteBuffer::copyOf(pngBytes));
    }
}

TEST(SheetPictures, GivesTheSVGOrWhyItIsMissing) {
    struct Case {
        std::string_view name;
        std::string svgID;
        std::string svgPart;
        std::optional<std::string> diagnostic;
        // Defaults to false so that just the one case that needs it has to say so.
        bool damaged = false;
    };
    // An unknown identifier, an absent part and a damaged part all give the same sentence. A part
    // that can be read but holds something else gets its own, so the two kinds of failure stay
    // distinguishable.
    const std::vector<Case> cases = {
        {"read", "rIdSVG", svgBytes, std::nullopt},
        {"identifier not in the relationships", "rId9", svgBytes, "The SVG part is missing."},
        {"target not in the package", "rIdSVG", "", "The SVG part is missing."},
        {"damaged part", "rIdSVG", svgBytes, "The SVG part is missing.", true},
        {"not SVG", "rIdSVG", "<html/>", "The file is not an SVG image."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Parts parts = drawingParts(anchorXML(pictureXML("name=\"P\"", svgBlipXML(c.svgID))));
        // An empty svgPart means that the part is absent from the package, not that it is present
        // with no content.
        if (c.svgPart.empty())
            parts.erase("xl/media/image2.svg");
        else
            parts["xl/media/image2.svg"] = c.svgPart;
        ExcelDocument document = testsupport::openedDocument(parts);
        if (c.damaged) {
            // The package read behind the document's back, its SVG part with a wrong CRC-32.
            zedaridev::testsupport::TestArchive archive;
            // Takes over all parts unchanged, so the checksum of the SVG entry is the one
            // difference from the package first opened.
            for (const auto &[name, data] : parts) {
                zedaridev::testsupport::TestEntry entry;
                entry.name = name;
                entry.data = data;
                if (name == "xl/media/image2.svg")
                    entry.crc = 0x12345678;
                archive.entries.push_back(entry);
            }
            // Replaced after opening, so the wrong checksum is met when the pictures are read,
            // where it must end in a diagnostic and not in an exception.
            Fields::package(document) =
                PreservingZIP(ByteBuffer::copyOf(std::string_view(archive.build())));
        }
        const std::vector<SourcePicture> pictures = document.pictures(0);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].svgDiagnostic, c.diagnostic);
        // Exactly one of the two is present: the SVG, or the reason why there is none.
        EXPECT_EQ(pictures[0].svg.has_value(), !c.diagnostic);
        if (pictures[0].svg) {
            EXPECT_EQ(pictures[0].svg->colors, std::vector<std::string>{"336699"});
        }
        // The PNG comes through in all cases, whatever happens to the SVG.
        EXPECT_EQ(pictures[0].image, ByteBuffer::copyOf(pngBytes));
    }
}

TEST(SheetPictures, FollowsTheFirstOfRepeatedIdentifiersAndNoLinks) {
    Parts parts = drawingParts(anchorXML(pictureXML("name=\"P\"", " r:embed=\"rIdA\"/"))
                               + anchorXML(pictureXML("name=\"L\"", " r:link=\"rIdL\"/")));
    // The identifier rIdA appears twice, first for the PNG and then for the SVG. The external rIdL
    // is used through r:link and not r:embed.
    parts[drawingRelationshipsPath] = relationshipsPartXML(
        relationshipXML("rIdA", imageType, "../media/image1.png")
        + relationshipXML("rIdA", imageType, "../media/image2.svg")
        + relationshipXML("rIdL", imageType, "https://example.com/a.png", " TargetMode=\"External\""));
    const ExcelDocument document = testsupport::openedDocument(parts);
    const std::vector<SourcePicture> pictures = document.pictures(0);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].image, ByteBuffer::copyOf(pngBytes));
    // A linked picture is still listed, just without image bytes.
    EXPECT_FALSE(pictures[1].image.has_value());
    // The map keeps the first target of a repeated identifier and leaves the external one out.
    EXPECT_EQ(detail::DocumentInternals::relationshipTargets(document, drawingPath),
              (std::unordered_map<std::string, std::string>{{"rIdA", "xl/media/image1.png"}}));
}

TEST(PartRelationships, KeepsInternalRelationshipsWithIdentifierAndTarget) {
    Parts parts = drawingParts(anchorXML(shapeXML("S")));
    // Besides a normal entry there are an external one, one without Id, one without Target, and
    // one that lacks a Type and states the internal mode outright.
    parts[drawingRelationshipsPath] = relationshipsPartXML(
        relationshipXML("rId1", imageType, "../media/image1.png")
        + relationshipXML("rId2", imageType, "http://x/y.png", " TargetMode=\"External\"")
        + "<Relationship Type=\"" + imageType + "\" Target=\"a.png\"/>"
        + "<Relationship Id=\"rId3\" Type=\"" + imageType + "\"/>"
        + "<Relationship Id=\"rId4\" Target=\"../media/b.png\" TargetMode=\"Internal\"/>");
    const ExcelDocument document = testsupport::openedDocument(parts);
    // The order of the markup is kept. rId4 stays with an empty type, and its target is listed
    // although the package has no such part, so callers have to expect targets that lead nowhere.
    EXPECT_EQ(detail::DocumentInternals::partRelationships(document, drawingPath),
              (std::vector<PartRelationship>{{"rId1", imageType, "xl/media/image1.png"},
                                             {"rId4", "", "xl/media/b.png"}}));
    // A part that has no relationships part of its own gives an empty list, not an error.
    EXPECT_TRUE(
        detail::DocumentInternals::partRelationships(document, "xl/media/image1.png").empty());
}

} // namespace
} // namespace excelengine
