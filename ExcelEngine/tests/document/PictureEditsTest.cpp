/*
 * Tests the writers for picture anchors, frames and embeds, and then inserting, updating and
 * deleting drawing objects in small workbooks built from part texts. An edit is checked from two
 * sides: through what the document lists afterwards and through the text or presence of the parts
 * in its package. Tests of refusals take the package bytes first, run the edit through a helper
 * that turns the thrown error into one string, and require the same bytes afterwards. Where a test
 * looks for generated names it passes counting sources, so that file names and relationship ids
 * can be foretold.
 */
#include "ExcelEngine/document/PictureEdits.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/tests/document/PictureFixture.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace excelengine {
namespace {

using namespace testsupport::pictures;
using testsupport::Fields;
using testsupport::partText;
using zedaridev::ByteBuffer;
using Marker = SourceDrawing::Marker;
using Anchor = SourceDrawing::Anchor;

// A NaN compares false with everything, so a size check written only as "not above zero is
// refused" or "zero or less is refused" can treat it differently; the tables below pass it on
// purpose.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The length is passed because the data holds zero bytes: built from the pointer alone, the string
// would end before the first of them, after four bytes.
const std::string jpegBytes("\xff\xd8\xff\xc0\x00\x11\x08\x00\x03\x00\x04\x03\x01\x22\x00\x02"
                            "\x11\x01\x03\x11\x01\xff\xd9",
                            23);

// The sentence of whatever the action throws: an ExcelError's with its case, another error's
// what().
template <typename Action>
std::string refusal(Action &&action) {
    // Handlers are tried in order, so the one for ExcelError has to stand first; behind a handler
    // that also matched it, the kind would be lost from the result.
    try {
        action();
    } catch (const ExcelError &error) {
        // The kind's number, a space and the sentence: the form excelRefusal builds, so one
        // comparison of strings checks both the kind and the wording.
        return std::to_string(static_cast<int>(error.kind())) + " " + error.description();
    } catch (const std::exception &error) {
        // No number goes in front here, so an expected text without one also states that the error
        // is not an ExcelError.
        return error.what();
    }
    // An action that throws nothing still yields a text, so a missing refusal shows up as an
    // ordinary mismatch in the case's trace.
    return "(no error)";
}

// Builds the expected side of a comparison with refusal; the two formats must change together.
std::string excelRefusal(ExcelError::Kind kind, std::string_view sentence) {
    return std::to_string(static_cast<int>(kind)) + " " + std::string(sentence);
}

TEST(PictureUnits, EMUAndPixelsFromPoints) {
    struct EMUCase {
        double points;
        std::int64_t emu;
    };
    // A point is 12,700 EMU. Half an EMU rounds away from zero on both sides, NaN and infinity
    // give 0, and large values are held at a limit: 1e12 points would be 1.27e16 EMU but gives
    // 9e15.
    const std::vector<EMUCase> emus = {{1, 12'700},
                                       {-0.5 / 12'700, -1},
                                       {0.5 / 12'700, 1},
                                       {notANumber, 0},
                                       {infinity, 0},
                                       {1e12, 9'000'000'000'000'000},
                                       {-1e12, -9'000'000'000'000'000}};
    for (const EMUCase &c : emus) {
        SCOPED_TRACE(c.points);
        EXPECT_EQ(emuFromPoints(c.points), c.emu);
    }
    struct PixelCase {
        double points;
        // Empty where the points give no usable pixel count, which keeps a refusal apart from a
        // real number.
        std::optional<std::int64_t> pixels;
    };
    // Pixels are points times 4/3, rounded, with 1 as the least for a positive size: 0.3 points is
    // 0.4 pixels and gives 1, 1.125 is 1.5 and gives 2, 75 gives 100. Zero, negative and
    // non-finite sizes have no count, nor does 1e300, which does not fit in 64 bits.
    const std::vector<PixelCase> pixels = {{0.3, 1},
                                           {0.75, 1},
                                           {1.125, 2},
                                           {75, 100},
                                           {0, std::nullopt},
                                           {-1, std::nullopt},
                                           {notANumber, std::nullopt},
                                           {infinity, std::nullopt},
                                           {1e300, std::nullopt}};
    for (const PixelCase &c : pixels) {
        SCOPED_TRACE(c.points);
        EXPECT_EQ(pixelsFromPoints(c.points), c.pixels);
    }
}

TEST(PictureElementWriters, AnchorsFramesAndEmbeds) {
    struct Case {
        std::string_view name;
        std::string element;
        std::function<void(XMLPiece &)> edit;
        std::string expected;
    };
    // The expected texts are whole elements, so they also fix what a writer must leave alone: the
    // picture's own a:ext keeps cx 5 while the anchor's direct ext changes, an absolute anchor
    // without a pos gets none, and an embed attribute keeps the prefix it has. Only a blip without
    // one gets r:embed.
    const std::vector<Case> cases = {
        {"cells markers",
         "<xdr:twoCellAnchor><xdr:from><xdr:col/><xdr:colOff>9</xdr:colOff><xdr:row>9</xdr:row>"
         "<xdr:rowOff>9</xdr:rowOff></xdr:from><xdr:to><xdr:col>9</xdr:col><xdr:colOff>9"
         "</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>9</xdr:rowOff></xdr:to></xdr:twoCellAnchor>",
         [](XMLPiece &e) {
             // Markers count columns and rows from 1 and take offsets in points, while the file
             // counts from 0 and uses EMU: column 3, row 5, offset 1 become col 2, row 4, colOff
             // 12700. The empty col element in the input has to be opened to hold its number.
             writePictureAnchor(Anchor::cells(Marker(3, 5, 1, 0), Marker(4, 7, 0, 0)), e);
         },
         "<xdr:twoCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:colOff>12700</xdr:colOff>"
         "<xdr:row>4</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>3</xdr:col>"
         "<xdr:colOff>0</xdr:colOff><xdr:row>6</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"
         "</xdr:twoCellAnchor>"},
        {"cell marker and direct ext only",
         "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff/><xdr:row>0</xdr:row>"
         "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"1\" cy=\"1\"/><xdr:pic><a:ext "
         "cx=\"5\"/></xdr:pic></xdr:oneCellAnchor>",
         [](XMLPiece &e) { writePictureAnchor(Anchor::cell(Marker(2, 1, 0, 0), 1, 2), e); },
         "<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0"
         "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"12700\" cy=\"25400\"/>"
         "<xdr:pic><a:ext cx=\"5\"/></xdr:pic></xdr:oneCellAnchor>"},
        {"absolute without pos",
         "<xdr:absoluteAnchor><xdr:ext cx=\"1\" cy=\"1\"/></xdr:absoluteAnchor>",
         [](XMLPiece &e) { writePictureAnchor(Anchor::absolute(3, 4, 1, 2), e); },
         "<xdr:absoluteAnchor><xdr:ext cx=\"12700\" cy=\"25400\"/></xdr:absoluteAnchor>"},
        {"absolute with pos",
         "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext/></xdr:absoluteAnchor>",
         [](XMLPiece &e) { writePictureAnchor(Anchor::absolute(1, 2, 1, 1), e); },
         "<xdr:absoluteAnchor><xdr:pos x=\"12700\" y=\"25400\"/><xdr:ext cx=\"12700\" "
         "cy=\"12700\"/></xdr:absoluteAnchor>"},
        {"negative frame normalised",
         "<xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></a:xfrm></xdr:spPr>",
         [](XMLPiece &e) {
             // A negative width runs left from the origin: 10 with width -4 covers 6 to 10, so the
             // frame is written with x 6 (76200) and width 4 (50800). The height is positive, so y
             // stays 20 (254000).
             writeShapeFrame(e, {{10, 20}, -4, 6});
         },
         "<xdr:spPr><a:xfrm><a:off x=\"76200\" y=\"254000\"/><a:ext cx=\"50800\" cy=\"76200\"/>"
         "</a:xfrm></xdr:spPr>"},
        {"embed under its own prefix", "<a:blip x:embed=\"old\"/>",
         [](XMLPiece &e) { setEmbedAttribute(e, "new"); }, "<a:blip x:embed=\"new\"/>"},
        {"embed added", "<a:blip/>", [](XMLPiece &e) { setEmbedAttribute(e, "new"); },
         "<a:blip r:embed=\"new\"/>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editedElement(c.element, c.edit), c.expected);
    }
    // The same rectangle given with a positive width must produce the same text. The index 4 picks
    // the negative frame case by its position, so a case added before it would shift this check to
    // another element.
    EXPECT_EQ(editedElement(cases[4].element,
                            [](XMLPiece &e) {
                                writeShapeFrame(e, {{6, 20}, 4, 6});
                            }),
              cases[4].expected);
}

TEST(InsertPicture, AttachesTheSVGToTheInsertedPicture) {
    ExcelDocument document = testsupport::openedDocument(testsupport::workbookParts({""}));
    // The counting sources make the generated ids predictable; here the PNG's insertion takes the
    // first token and the SVG the second.
    document.insertPicture(0, ByteBuffer::copyOf(svgBytes), ByteBuffer::copyOf(pngBytes),
                           zedaridev::CellRef(2, 2), 75, 30, countingSources());
    const std::vector<SourcePicture> pictures = document.pictures(0);
    // Fatal, because the lines below index the first picture. One entry also shows that the SVG
    // joined the PNG's picture and did not become a second one.
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(pictures[0].image);
    EXPECT_TRUE(pictures[0].svg);
    EXPECT_TRUE(pictures[0].locksAspectRatio);
    const std::string part = partText(document, pictures[0].id.part);
    // The position is kept so that the search for the SVG's embed starts inside its own element; a
    // search from the start of the part could be satisfied by an attribute of another element.
    const std::size_t svgBlip = part.find("<asvg:svgBlip");
    ASSERT_NE(svgBlip, std::string::npos) << part;
    // The media edit's digits are the second token, lower-cased; the blip keeps the PNG's.
    EXPECT_NE(part.find("r:embed=\"rId" + token(2) + "\"/>", svgBlip), std::string::npos);
    EXPECT_NE(part.find("r:embed=\"rId" + token(1) + "0\""), std::string::npos);
    EXPECT_TRUE(detail::DocumentInternals::package(document)->entryNamed("xl/media/tavelle"
                                                                         + token(2) + ".svg"));
    // 75 × 30 points is 100 × 40 pixels.
    const zedaridev::SheetImage &image = document.workbook().sheets[0].images->front();
    // The image still reports 4 pixels, although the picture is placed 100 pixels wide: the placed
    // size belongs to the anchor, not to the image.
    EXPECT_EQ(image.pixelWidth(), 4);
    EXPECT_NE(part.find("cx=\"952500\" cy=\"381000\""), std::string::npos) << part;
}

// Before the fix the SVG went to the last anchor of the sheet's last drawing relationship,
// here another part's picture, while the new picture landed in the part the worksheet's
// drawing element names.
TEST(InsertPicture, TwoDrawingRelationshipsSVGGoesWhereThePictureWent) {
    // The first drawing already holds a picture, so the inserted one gets anchor position 1 there
    // and a mix-up with the old picture would be seen.
    testsupport::Parts parts = drawingWorkbook(twoCellAnchorText(pictureText("1", "rIdPNG")));
    parts[sheetRelsPath] =
        relationshipsText(relationshipText("rIdD", drawingType, "../drawings/drawing1.xml")
                          + relationshipText("rIdE", drawingType, "../drawings/drawing2.xml"));
    parts["xl/drawings/drawing2.xml"] =
        drawingPartText(twoCellAnchorText(pictureText("1", "rIdPNG")));
    // The second drawing reuses the id rIdPNG, and relationship ids are resolved per part, so it
    // needs its own relationships for its picture to be found.
    parts["xl/drawings/_rels/drawing2.xml.rels"] = parts[drawingRelsPath];
    ExcelDocument document = testsupport::openedDocument(parts);
    document.insertPicture(0, ByteBuffer::copyOf(svgBytes), ByteBuffer::copyOf(pngBytes),
                           zedaridev::CellRef(1, 1), 10, 10, countingSources());
    // Compared as whole text, so even an extra attribute or a rewritten element in the drawing
    // that was not meant would fail.
    EXPECT_EQ(partText(document, "xl/drawings/drawing2.xml"), parts["xl/drawings/drawing2.xml"]);
    const std::vector<SourcePicture> pictures = document.pictures(0);
    // The list runs drawing by drawing: the old picture of the first, the inserted one behind it,
    // then the second drawing's picture. Only the middle one may have an SVG.
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[1].id, (SourcePicture::ID{drawingPath, 1}));
    EXPECT_TRUE(pictures[1].svg);
    EXPECT_FALSE(pictures[0].svg);
    EXPECT_FALSE(pictures[2].svg);
}

TEST(InsertPicture, RefusalsLeaveTheDocumentUnchanged) {
    struct Case {
        std::string_view name;
        std::string svg;
        std::string png;
        double width;
        std::string expected;
    };
    const std::string size =
        excelRefusal(ExcelError::Kind::invalidInput, "The picture size is not valid.");
    // The sizes cover both ends: not above zero, not finite, and finite but too large for a pixel
    // count. The last case is no image at all, and its expected text has no kind number because
    // the image reader's own error comes through unchanged.
    const std::vector<Case> cases = {
        {"zero width", svgBytes, pngBytes, 0, size},
        {"negative width", svgBytes, pngBytes, -2, size},
        {"NaN", svgBytes, pngBytes, notANumber, size},
        {"infinite", svgBytes, pngBytes, infinity, size},
        {"pixels beyond 64 bits", svgBytes, pngBytes, 1e300, size},
        {"JPEG fallback", svgBytes, jpegBytes, 10,
         excelRefusal(ExcelError::Kind::invalidInput, "The SVG fallback must be a PNG image.")},
        {"no picture", svgBytes, "text", 10,
         "unsupported: unrecognized image format (PNG, JPEG and GIF are supported)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew for each case, so that a change left behind by one refusal cannot affect the
        // next.
        ExcelDocument document = testsupport::openedDocument(testsupport::workbookParts({""}));
        const std::string before = packageBytes(document);
        EXPECT_EQ(refusal([&] {
                      document.insertPicture(0, ByteBuffer::copyOf(c.svg),
                                             ByteBuffer::copyOf(c.png), zedaridev::CellRef(1, 1),
                                             c.width, 10);
                  }),
                  c.expected);
        // Comparing the whole package catches a half-made edit, such as a PNG already inserted
        // when the SVG step is refused.
        EXPECT_EQ(packageBytes(document), before);
    }
    // The SVG is read first: an unreadable one and a zero width give the reader's error.
    ExcelDocument document = testsupport::openedDocument(testsupport::workbookParts({""}));
    // Two faults are given at once, a cut-off SVG and a width of 0, so the error that comes back
    // tells which check runs first.
    const std::string error = refusal([&] {
        document.insertPicture(0, ByteBuffer::copyOf("<svg"), ByteBuffer::copyOf(pngBytes),
                               zedaridev::CellRef(1, 1), 0, 10);
    });
    // The reader's wording is left open; only the size refusal and a silent success are ruled out.
    EXPECT_NE(error, size);
    EXPECT_NE(error, "(no error)");
}

// The framework builds a new fixture object for each test, so the edits of one test never reach
// another.
class UpdatePicture : public ::testing::Test {
protected:
    // A shape, a picture with an SVG source and a picture without one.
    testsupport::Parts parts = drawingWorkbook(
        twoCellAnchorText(shapeText("1")) + twoCellAnchorText(pictureText("2", "rIdPNG", "rIdSVG"))
        + "<xdr:oneCellAnchor>" + markerText("from", 0, 0) + "<xdr:ext cx=\"1\" cy=\"1\"/>"
        + pictureText("3", "rIdPNG") + "<xdr:clientData/></xdr:oneCellAnchor>");
    // Opened from the parts member, which must stay declared above it, since members are
    // initialised in the order of their declaration.
    ExcelDocument document = testsupport::openedDocument(parts);
    // An id is a drawing part and the position among all its anchors, counted from 0. The shape
    // holds position 0, so the first picture listed has position 1.
    SourcePicture::ID withSVG{drawingPath, 1};
    SourcePicture::ID withoutSVG{drawingPath, 2};
};

TEST_F(UpdatePicture, MovesAndResizes) {
    // The picture stands in a two-cell anchor, so the new one must be of the cells kind too; a
    // different kind is refused, as the table of refusals shows.
    document.updatePicture(0, withSVG, Anchor::cells(Marker(3, 5, 1, 0), Marker(6, 9, 0, 0)),
                           zedaridev::CanvasRect{{1, 2}, 3, 4}, std::nullopt, std::nullopt);
    const std::vector<SourcePicture> pictures = document.pictures(0);
    // Two, not three: the shape has an anchor in the same part but is not listed as a picture.
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].id, withSVG);
    EXPECT_EQ(pictures[0].anchor, Anchor::cells(Marker(3, 5, 1, 0), Marker(6, 9, 0, 0)));
    EXPECT_TRUE(pictures[0].svg);
    const std::string part = partText(document, drawingPath);
    // The frame is given in points, so offset 1, 2 and size 3, 4 appear as 12700, 25400, 38100 and
    // 50800 EMU.
    EXPECT_NE(part.find("<a:off x=\"12700\" y=\"25400\"/><a:ext cx=\"38100\" cy=\"50800\"/>"),
              std::string::npos);
    // A move keeps the media, their relationships and every other entry as it was.
    for (const std::string &name : {drawingRelsPath, std::string("[Content_Types].xml"),
                                    std::string("xl/media/image1.png"), testsupport::sheetPath})
        EXPECT_TRUE(detail::DocumentInternals::package(document)->entryNamed(name)) << name;
    EXPECT_TRUE(document.isChanged());
}

// Shapes standing in their anchors are listed for selection and move as pictures do.
TEST_F(UpdatePicture, MovesAShapeListedBesideThePictures) {
    // Shapes have a list of their own but the same kind of id, so an entry from it can be handed
    // straight to updatePicture.
    const std::vector<SourcePicture> shapes = document.anchoredShapes(0);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].id, (SourcePicture::ID{drawingPath, 0}));
    EXPECT_EQ(shapes[0].name, "Shape");
    EXPECT_EQ(shapes[0].anchor, Anchor::cells(Marker(2, 2, 0, 0), Marker(5, 7, 0, 0)));
    EXPECT_FALSE(shapes[0].image);

    const Anchor moved = Anchor::cells(Marker(3, 5, 1, 0), Marker(6, 9, 0, 0));
    document.updatePicture(0, shapes[0].id, moved, zedaridev::CanvasRect{{1, 2}, 3, 4},
                           std::nullopt, std::nullopt);
    // The shape is read again through both lists that hold it, anchoredShapes and sourceDrawings,
    // which must agree on the new anchor.
    EXPECT_EQ(document.anchoredShapes(0)[0].anchor, moved);
    ASSERT_EQ(document.sourceDrawings(0).size(), 1u);
    EXPECT_EQ(document.sourceDrawings(0)[0].anchor, moved);
    EXPECT_EQ(document.pictures(0).size(), 2u);
    // The shape's text and geometry stay; only its anchor changed (its spPr has no frame).
    EXPECT_NE(partText(document, drawingPath).find(shapeText("1")), std::string::npos);
}

TEST_F(UpdatePicture, ReplacingBothFilesDropsTheOldOnes) {
    const std::string newSVG = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"/>";
    // With no anchor and no frame given, only the files change. Here the SVG takes the first token
    // and the PNG the second, the reverse of an insertion.
    document.updatePicture(0, withSVG, std::nullopt, std::nullopt, ByteBuffer::copyOf(newSVG),
                           ByteBuffer::copyOf(pngBytes), countingSources());
    // The third picture still uses the old PNG; the old SVG has no user left.
    EXPECT_TRUE(detail::DocumentInternals::package(document)->entryNamed("xl/media/image1.png"));
    EXPECT_FALSE(detail::DocumentInternals::package(document)->entryNamed("xl/media/image2.svg"));
    EXPECT_EQ(partText(document, "[Content_Types].xml").find("image2.svg"), std::string::npos);
    EXPECT_EQ(partText(document, "xl/media/tavelle" + token(1) + ".svg"), newSVG);
    EXPECT_EQ(partText(document, "xl/media/tavelle" + token(2) + ".png"), pngBytes);
    const std::string rels = partText(document, drawingRelsPath);
    // The relationship has to go with the file it pointed to, or the drawing would refer to a part
    // the package no longer has.
    EXPECT_EQ(rels.find("rIdSVG"), std::string::npos);
    const std::string part = partText(document, drawingPath);
    // The closing bracket without a slash matters: the blip must still have content, since the
    // SVG's reference sits inside it. The SVG's own element, checked next, is the one that closes
    // itself.
    EXPECT_NE(part.find("<a:blip r:embed=\"rId" + token(2) + "\">"), std::string::npos) << part;
    EXPECT_NE(part.find("r:embed=\"rId" + token(1) + "\"/>"), std::string::npos) << part;
    // The view box comes from the new file, so the document's model was refreshed and not only the
    // package.
    EXPECT_EQ(document.pictures(0)[0].svg->viewBox.width, 4);

    // Replacing only the PNG of a picture without SVG source is fine.
    document.updatePicture(0, withoutSVG, std::nullopt, std::nullopt, std::nullopt,
                           ByteBuffer::copyOf(pngBytes), countingSources());
    // The picture without an SVG was the last user of the old PNG, so this second replacement is
    // what removes the file; after the first one it had to stay.
    EXPECT_FALSE(detail::DocumentInternals::package(document)->entryNamed("xl/media/image1.png"));
}

TEST_F(UpdatePicture, RefusalsLeaveTheDocumentUnchanged) {
    struct Case {
        std::string_view name;
        SourcePicture::ID picture;
        std::optional<Anchor> anchor;
        std::optional<std::string> svg;
        std::optional<std::string> png;
        // Protects the sheet before the edit; the picture is otherwise a valid one, so protection
        // alone causes the refusal.
        bool protect = false;
        std::string expected;
    };
    const auto unsafe = [](std::string_view sentence) {
        return excelRefusal(ExcelError::Kind::unsafeEdit, sentence);
    };
    // Several cases ask for no change at all and are refused all the same, so protection and the
    // id are checked even when there is nothing to write. The fixture has anchors 0 to 2, which
    // makes 3 the first position past the end, while position 0 exists but holds the shape.
    const std::vector<Case> cases = {
        {"protected", withSVG, std::nullopt, std::nullopt, std::nullopt, true,
         excelRefusal(ExcelError::Kind::protectedSheet,
                      "Unprotect the sheet before editing pictures.")},
        {"anchor kind changed", withSVG, Anchor::cell(Marker(), 1, 1), std::nullopt, std::nullopt,
         false, unsafe("The picture's anchor type changed; reopen the workbook and try again.")},
        {"a fallback for the shape at the position",
         {drawingPath, 0},
         std::nullopt,
         std::nullopt,
         pngBytes,
         false,
         unsafe("The selected drawing is not a picture.")},
        {"beyond the last anchor",
         {drawingPath, 3},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         false,
         unsafe("The picture is no longer on this sheet.")},
        {"part of no drawing of the sheet",
         {"xl/drawings/drawing9.xml", 1},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         false,
         unsafe("The picture is no longer on this sheet.")},
        {"SVG for a picture without one", withoutSVG, std::nullopt, svgBytes, std::nullopt, false,
         unsafe("The picture has no SVG source.")},
        {"JPEG fallback", withSVG, std::nullopt, std::nullopt, jpegBytes, false,
         excelRefusal(ExcelError::Kind::invalidInput, "The SVG fallback must be a PNG image.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on a copy of the fixture's document, so the protection set for one does
        // not carry over to the others.
        ExcelDocument edited = document;
        // Goes to the workbook directly, and the check at the end of the loop relies on this
        // leaving the document unmarked as changed.
        if (c.protect)
            Fields::workbook(edited).modifySheet(
                0, [](zedaridev::Sheet &sheet) { sheet.protection.enabled = true; });
        // Taken after the sheet is protected, so the comparison measures only what the refused
        // edit did.
        const std::string before = packageBytes(edited);
        // Keeps a missing file missing: an empty optional means "leave this file as it is", which
        // is not the same as passing empty bytes.
        const auto bytes = [](const std::optional<std::string> &text) {
            return text ? std::optional(ByteBuffer::copyOf(*text)) : std::nullopt;
        };
        EXPECT_EQ(refusal([&] {
                      edited.updatePicture(0, c.picture, c.anchor, std::nullopt, bytes(c.svg),
                                           bytes(c.png));
                  }),
                  c.expected);
        EXPECT_EQ(packageBytes(edited), before);
        EXPECT_FALSE(edited.isChanged());
    }
}

// Drawings a hand or another program left malformed: an edit that could not show its result,
// or could repeat an attribute, is refused and changes nothing.
// The same three objects: a shape, a picture with an SVG source and a picture without one.
class DeleteDrawing : public UpdatePicture {};

TEST_F(DeleteDrawing, TakesTheObjectAndTheMediaOnlyItUsed) {
    // Asks for the package again on every use, so no check looks at one obtained before a later
    // deletion.
    const auto package = [&] { return detail::DocumentInternals::package(document); };
    document.deleteDrawing(0, withSVG);
    std::vector<SourcePicture> pictures = document.pictures(0);
    ASSERT_EQ(pictures.size(), 1u);
    // The anchors after the deleted one move up.
    EXPECT_EQ(pictures[0].id, withSVG);
    // The same id now names the picture that stood one place further on, the one without an SVG.
    // Ids are positions, so one kept across a deletion may point to another object and has to be
    // read from the list again.
    EXPECT_FALSE(pictures[0].svg);
    EXPECT_EQ(document.sourceDrawings(0).size(), 1u);
    EXPECT_FALSE(package()->entryNamed("xl/media/image2.svg"));
    // The PNG is shared: the deleted picture used it as its fallback and the remaining one still
    // shows it, so it must outlive the first deletion.
    EXPECT_TRUE(package()->entryNamed("xl/media/image1.png"));
    EXPECT_TRUE(document.isChanged());

    // Position 0 is the shape. Removing it moves the last picture from 1 to 0 and touches no
    // media.
    document.deleteDrawing(0, {drawingPath, 0});
    EXPECT_TRUE(document.sourceDrawings(0).empty());
    pictures = document.pictures(0);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].id, (SourcePicture::ID{drawingPath, 0}));

    // This takes the last user of the PNG, so now the file and its relationship both have to go.
    document.deleteDrawing(0, {drawingPath, 0});
    EXPECT_TRUE(document.pictures(0).empty());
    EXPECT_FALSE(package()->entryNamed("xl/media/image1.png"));
    EXPECT_EQ(partText(document, drawingRelsPath).find("image1.png"), std::string::npos);
}

TEST(DeleteDrawingRefused, LeavesTheDocumentUnchanged) {
    // The anchor is found but holds neither a picture nor a shape, so this refusal must differ
    // from the one for an object that is gone.
    const std::string chartFrame =
        "<xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id=\"4\" name=\"Chart\"/>"
        "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr></xdr:graphicFrame>";
    const std::string gone =
        excelRefusal(ExcelError::Kind::unsafeEdit, "The picture is no longer on this sheet.");
    struct Case {
        std::string_view name;
        std::string anchors;
        SourcePicture::ID object;
        bool protectedSheet;
        std::string expected;
    };
    // The drawing has a single anchor, so index 1 is the first one past the end. The second case
    // has a valid index but names a part the sheet has no link to, and gives the same sentence.
    const std::vector<Case> cases = {
        {"an index past the anchors",
         twoCellAnchorText(pictureText("2", "rIdPNG")),
         {drawingPath, 1},
         false,
         gone},
        {"a part the sheet does not use",
         twoCellAnchorText(pictureText("2", "rIdPNG")),
         {"xl/drawings/drawing9.xml", 0},
         false,
         gone},
        {"a chart frame",
         twoCellAnchorText(chartFrame),
         {drawingPath, 0},
         false,
         excelRefusal(ExcelError::Kind::unsafeEdit,
                      "Only pictures and shapes can be deleted here; delete charts and groups in "
                      "Excel.")},
        {"a protected sheet",
         twoCellAnchorText(pictureText("2", "rIdPNG")),
         {drawingPath, 0},
         true,
         excelRefusal(ExcelError::Kind::protectedSheet,
                      "Unprotect the sheet before editing pictures.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Protection is written into the sheet's XML here, so the document opens with it and
        // counts as unchanged. The replacement text has to bring the drawing element along, and
        // sheetProtection goes before it, as the worksheet schema orders them.
        testsupport::Parts parts =
            c.protectedSheet ? drawingWorkbook(
                c.anchors, "<sheetProtection sheet=\"1\"/><drawing r:id=\"rIdD\"/>")
                             : drawingWorkbook(c.anchors);
        ExcelDocument document = testsupport::openedDocument(parts);
        const std::string before = packageBytes(document);
        EXPECT_EQ(refusal([&] { document.deleteDrawing(0, c.object); }), c.expected);
        EXPECT_EQ(packageBytes(document), before);
        EXPECT_FALSE(document.isChanged());
    }
}

TEST(UpdatePictureMalformed, RefusedWithTheDocumentUnchanged) {
    // Column and both offsets are there and only the row is missing, so a check for the marker
    // element alone would not notice.
    const std::string fromWithoutRow =
        "<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:rowOff>0</xdr:rowOff>"
        "</xdr:from>";
    // The word "junk" is an attribute without a value, which XML does not allow. The embed after
    // it looks usable, but setting it without being able to read the whole list could leave the
    // attribute there twice.
    const std::string unreadableSVGBlip =
        "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"Picture\"/><xdr:cNvPicPr/>"
        "</xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"rIdPNG\"><a:extLst><a:ext "
        "uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\"><asvg:svgBlip "
        "xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" junk "
        "r:embed=\"rIdSVG\"/></a:ext></a:extLst></a:blip><a:stretch/></xdr:blipFill>"
        "<xdr:spPr/></xdr:pic>";
    struct Case {
        std::string_view name;
        std::string anchors;
        // Chooses the edit to try: true moves the picture to a new anchor, false gives it a new
        // SVG.
        bool move;
        std::string expected;
        std::string relationships = {}; // the drawing's relationships part, when not the usual
    };
    // In the first two cases the anchor lacks something a move would have to write. The last
    // replaces the drawing's relationships with a part whose root is a different element, so there
    // is no list to which the new SVG's relationship could be added.
    const std::vector<Case> cases = {
        {"a marker without its row",
         "<xdr:twoCellAnchor>" + fromWithoutRow + markerText("to", 4, 6)
             + pictureText("2", "rIdPNG") + "<xdr:clientData/></xdr:twoCellAnchor>",
         true,
         excelRefusal(ExcelError::Kind::unsafeEdit,
                      "The picture's anchor is incomplete, so the picture cannot be moved.")},
        {"an anchor without its to marker",
         "<xdr:twoCellAnchor>" + markerText("from", 1, 1) + pictureText("2", "rIdPNG")
             + "<xdr:clientData/></xdr:twoCellAnchor>",
         true,
         excelRefusal(ExcelError::Kind::unsafeEdit,
                      "The picture's anchor is incomplete, so the picture cannot be moved.")},
        {"an SVG blip whose attributes cannot be read", twoCellAnchorText(unreadableSVGBlip), false,
         excelRefusal(ExcelError::Kind::unsafeEdit, unreadableAttributesSentence)},
        {"relationships without their list",
         twoCellAnchorText(pictureText("2", "rIdPNG", "rIdSVG")), false,
         excelRefusal(ExcelError::Kind::invalidPackage,
                      "A relationships part has no relationship list, so nothing can be added "
                      "to it."),
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Parts parts = drawingWorkbook(c.anchors);
        if (!c.relationships.empty())
            parts[drawingRelsPath] = c.relationships;
        // Opening stands outside the refusal check: these packages have to open normally, and only
        // the edit may be turned down.
        ExcelDocument document = testsupport::openedDocument(parts);
        const std::string before = packageBytes(document);
        EXPECT_EQ(refusal([&] {
                      if (c.move)
                          document.updatePicture(
                              0, {drawingPath, 0},
                              Anchor::cells(Marker(3, 5, 0, 0), Marker(6, 9, 0, 0)), std::nullopt,
                              std::nullopt, std::nullopt);
                      else
                          document.updatePicture(0, {drawingPath, 0}, std::nullopt, std::nullopt,
                                                 ByteBuffer::copyOf(svgBytes), std::nullopt);
                  }),
                  c.expected);
        // The refusals come from different depths of the edit, the last one when a relationship is
        // to be added, so equal bytes show that no earlier step was left in the package.
        EXPECT_EQ(packageBytes(document), before);
        EXPECT_FALSE(document.isChanged());
    }
}

} // namespace
} // namespace excelengine
