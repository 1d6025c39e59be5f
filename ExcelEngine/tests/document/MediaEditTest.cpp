/*
 * Checks how a media edit on a drawing adds image parts, drops the ones no longer used and writes
 * the related markup. An edit is begun on a PackageEdit, may collect new media, and takes effect
 * when applyMediaEdit gets the drawing in its final form and the transaction is committed. What
 * the drawing refers to at that point decides which image relationships survive, so the drawing
 * has to be changed before the edit is applied. The last test needs no package: it runs the two
 * markup helpers on single elements and compares the resulting text.
 */
#include "ExcelEngine/document/MediaEdit.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/tests/document/PictureFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace excelengine {
namespace {

using namespace testsupport::pictures;
using testsupport::partText;
using zedaridev::ByteBuffer;

// Looks in the package itself rather than the workbook model, so it also sees parts that no sheet
// refers to. A null entry means that the part is absent.
bool hasPart(const ExcelDocument &document, const std::string &name) {
    return detail::DocumentInternals::package(document)->entryNamed(name) != nullptr;
}

TEST(MediaEdit, AddedMediaGetAbsoluteTargetsAndANewRelationshipsPart) {
    testsupport::Parts parts = drawingWorkbook(twoCellAnchorText(pictureText("1", "rIdPNG")));
    // Without a relationships part to extend, applying the edit has to create one, which is why
    // the whole text of that part can be compared below.
    parts.erase(drawingRelsPath);
    ExcelDocument document = testsupport::openedDocument(parts);
    std::array<std::uint8_t, 16> bytes;
    // A fixed identifier makes the generated names predictable. The lambda handed to the edit
    // reads these bytes by reference, so they have to outlive the edit.
    bytes.fill(0xab);
    PackageEdit transaction(document);
    MediaEdit edit = transaction.beginMediaEdit(
        drawingPath, PictureEditSources{[&] { return zedaridev::UUID(bytes); }});
    // Sixteen bytes of 0xab give "ab" sixteen times, 32 digits. The same digits appear in both the
    // relationship id and the name of the media part.
    const std::string expectedDigits = [] {
        std::string text;
        for (int i = 0; i < 16; ++i)
            text += "ab";
        return text;
    }();
    const std::string id = edit.addMedia(ByteBuffer::copyOf(pngBytes), "png", "image/png");
    EXPECT_EQ(id, "rId" + expectedDigits);
    const std::string media = "xl/media/tavelle" + expectedDigits + ".png";
    // The new path is already among the edit's names before anything has been applied or
    // committed.
    EXPECT_TRUE(edit.names.contains(media));

    PreservingXML drawing = transaction.parsedPart(drawingPath);
    // The id has to be in the drawing before applyMediaEdit gets it, because image relationships
    // that the drawing does not name are pruned there, as the next test shows.
    drawing.root.editFirst("blip", [&](XMLPiece &blip) { blip.setAttribute("r:embed", id); });
    transaction.storePart(drawingPath, drawing);
    transaction.applyMediaEdit(drawing, edit);
    transaction.commit(PackageEdit::Model::patched);

    // The exact comparison covers the leading slash of the target: "/xl/media/..." starts at the
    // package root, so it does not depend on the folder of the drawing.
    EXPECT_EQ(partText(document, drawingRelsPath),
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
              "relationships\"><Relationship Id=\""
                  + id + "\" Target=\"/" + media + "\" Type=\"" + imageType
                  + "\"></Relationship></Relationships>");
    EXPECT_EQ(partText(document, media), pngBytes);
    EXPECT_NE(
        partText(document, "[Content_Types].xml")
            .find("<Override ContentType=\"image/png\" PartName=\"/" + media + "\"></Override>"),
        std::string::npos);
}

TEST(MediaEdit, PruningKeepsWhatIsStillUsed) {
    // The two flags are separate because a relationship can go while its media part stays, as
    // happens when another drawing uses the same part.
    struct Case {
        std::string_view name;
        std::string drawingExtra;
        testsupport::Parts extraParts;
        bool relationshipKept;
        bool mediaKept;
    };
    // Seen from xl/drawings, "../media/image2.svg" is xl/media/image2.svg, the part that the
    // edited drawing reaches through an absolute target. Sharing therefore has to be found by
    // resolved path, not by the text of the target.
    const std::string sharing =
        relationshipsText(relationshipText("rIdS", imageType, "../media/image2.svg"));
    // Each case varies what still refers to rIdSVG or to its part. In the last one "&#83;" is the
    // character reference for "S", so "rId&#83;VG" names rIdSVG once it is decoded.
    const std::vector<Case> cases = {
        {"unused: relationship, media and Override without its slash go", "", {}, false, false},
        {"shared media stay", "", {{"xl/drawings/_rels/drawing2.xml.rels", sharing}}, false, true},
        {"r:link keeps it", "<a:blip r:link=\"rIdSVG\"/>", {}, true, true},
        // Before the fix only ids in double quotes counted, and this one lost its media.
        {"single-quoted id keeps it", "<a:hlinkClick r:id='rIdSVG'/>", {}, true, true},
        {"an entity-encoded id keeps it", "<a:hlinkClick r:id=\"rId&#83;VG\"/>", {}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Parts parts =
            drawingWorkbook(twoCellAnchorText(pictureText("1", "rIdPNG")) + c.drawingExtra);
        // Two of these are used or pruned by id alone; the others mark the limits. rIdH points
        // into the media folder but is no image relationship, and rIdOut is an image relationship
        // whose part lies outside that folder.
        parts[drawingRelsPath] = relationshipsText(
            relationshipText("rIdPNG", imageType, "../media/image1.png")
            + relationshipText("rIdSVG", imageType, "/xl/media/image2.svg")
            + relationshipText("rIdH", testsupport::officeRelationshipType + "hyperlink",
                               "../media/link.xml")
            + relationshipText("rIdOut", imageType, "../embeddings/picture.bin"));
        // The part must exist beforehand, or its presence after the commit would prove nothing.
        parts["xl/embeddings/picture.bin"] = "bin";
        for (const auto &[name, text] : c.extraParts)
            parts[name] = text;
        ExcelDocument document = testsupport::openedDocument(parts);
        PackageEdit transaction(document);
        const MediaEdit edit = transaction.beginMediaEdit(drawingPath);
        // Nothing was added and the drawing is passed as it was read, so the differences found
        // below come from pruning alone.
        transaction.applyMediaEdit(transaction.parsedPart(drawingPath), edit);
        transaction.commit(PackageEdit::Model::patched);

        const std::string rels = partText(document, drawingRelsPath);
        // The quotes are part of the search text, so only a complete attribute value matches and
        // not a longer id that begins the same way.
        EXPECT_EQ(rels.find("\"rIdSVG\"") != std::string::npos, c.relationshipKept) << rels;
        EXPECT_EQ(hasPart(document, "xl/media/image2.svg"), c.mediaKept);
        // The content type entry has to share the fate of the part: an entry left behind would
        // name a part that is gone, and a missing one would leave a kept part without its type.
        EXPECT_EQ(partText(document, "[Content_Types].xml").find("image2.svg") != std::string::npos,
                  c.mediaKept);
        // Used images, other types and non-media parts always stay; an unused image
        // relationship to a part outside the media folder goes, its part does not.
        EXPECT_NE(rels.find("\"rIdPNG\""), std::string::npos);
        EXPECT_NE(rels.find("\"rIdH\""), std::string::npos);
        EXPECT_EQ(rels.find("\"rIdOut\""), std::string::npos);
        EXPECT_TRUE(hasPart(document, "xl/media/image1.png"));
        EXPECT_TRUE(hasPart(document, "xl/embeddings/picture.bin"));
    }
}

TEST(MediaEdit, SVGExtensionAndAspectLockMarkup) {
    // The element declares its own asvg prefix, so the markup does not rely on a declaration
    // further up in the drawing.
    const std::string svgBlip =
        "<asvg:svgBlip xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" "
        "r:embed=\"rIdNew\"/>";
    const std::string ext =
        "<a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\">" + svgBlip + "</a:ext>";
    struct Case {
        std::string_view name;
        std::string element;
        std::string expected;
    };
    // The three shapes cover a list that must be created, a list that must be extended after its
    // present entries, and a blip without a prefix. In the last, extLst and ext follow the blip
    // and have no prefix either, while svgBlip keeps its own.
    const std::vector<Case> blips = {
        {"self-closing", "<a:blip r:embed=\"p\"/>",
         "<a:blip r:embed=\"p\"><a:extLst>" + ext + "</a:extLst></a:blip>"},
        {"own extLst", "<a:blip r:embed=\"p\"><a:extLst><a:ext uri=\"x\"/></a:extLst></a:blip>",
         "<a:blip r:embed=\"p\"><a:extLst><a:ext uri=\"x\"/>" + ext + "</a:extLst></a:blip>"},
        {"no prefix", "<blip/>",
         "<blip><extLst><ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\">" + svgBlip
             + "</ext></extLst></blip>"},
    };
    for (const Case &c : blips) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            editedElement(c.element, [](XMLPiece &blip) { addSVGBlipExtension(blip, "rIdNew"); }),
            c.expected);
    }
    // A picLocks element that is already there stays exactly as it is, even if it lacks
    // noChangeAspect. A new one gets the "a" prefix although its parent has "xdr".
    const std::vector<Case> locks = {
        {"self-closing", "<xdr:cNvPicPr/>",
         "<xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr>"},
        {"existing picLocks", "<xdr:cNvPicPr><a:picLocks noGrp=\"1\"/></xdr:cNvPicPr>",
         "<xdr:cNvPicPr><a:picLocks noGrp=\"1\"/></xdr:cNvPicPr>"},
    };
    for (const Case &c : locks) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editedElement(c.element, lockPictureAspect), c.expected);
    }
}

} // namespace
} // namespace excelengine
