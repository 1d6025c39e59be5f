#include "ExcelEngine/document/DrawingInsertion.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/tests/document/PictureFixture.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace excelengine {
namespace {

using namespace testsupport::pictures;
using testsupport::Fields;
using testsupport::partText;
using zedaridev::ByteBuffer;

zedaridev::SheetImage insertedImage() {
    zedaridev::SheetImage image(ByteBuffer::copyOf(pngBytes));
    image.setAnchor(zedaridev::SheetImage::Anchor::cell(
        zedaridev::CellRef(2, 3), zedaridev::SheetImage::Sizing::scaled(40, 30)));
    return image;
}

zedaridev::Shape insertedShape() {
    return zedaridev::Shape(zedaridev::Shape::Geometry::rect());
}

std::set<std::string> partNameSet(const ExcelDocument &document) {
    const std::vector<std::string> names =
        detail::DocumentInternals::package(document)->partNames();
    return {names.begin(), names.end()};
}

std::set<std::string> addedParts(const ExcelDocument &before, const ExcelDocument &after) {
    std::set<std::string> added;
    const std::set<std::string> old = partNameSet(before);
    for (const std::string &name : partNameSet(after))
        if (!old.contains(name))
            added.insert(name);
    return added;
}

TEST(InsertDrawing, NewDrawingPartForASheetWithout) {
    struct Case {
        std::string_view name;
        bool picture;
        std::set<std::string> added;
    };
    const std::string drawing = "xl/drawings/tavelle" + token(1) + ".xml";
    const std::string drawingRels = "xl/drawings/_rels/tavelle" + token(1) + ".xml.rels";
    const std::string media = "xl/media/tavelle" + token(1) + ".png";
    const std::vector<Case> cases = {
        {"picture", true, {drawing, drawingRels, media, sheetRelsPath}},
        {"shape", false, {drawing, drawingRels, sheetRelsPath}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ExcelDocument before = testsupport::openedDocument(testsupport::workbookParts({""}));
        ExcelDocument document = before;
        std::optional<SourcePicture::ID> placed;
        if (c.picture)
            placed = document.insertDrawing(0, insertedImage(), std::nullopt, countingSources());
        else
            placed = document.insertDrawing(0, std::nullopt, insertedShape(), countingSources());

        EXPECT_EQ(placed, (SourcePicture::ID{drawing, 0}));
        EXPECT_EQ(addedParts(before, document), c.added);
        const std::string sheet = partText(document, testsupport::sheetPath);
        EXPECT_NE(sheet.find("<drawing r:id=\"rId" + token(1)
                             + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
                               "2006/relationships\"></drawing></worksheet>"),
                  std::string::npos)
            << sheet;
        EXPECT_NE(partText(document, sheetRelsPath)
                      .find("<Relationship Id=\"rId" + token(1) + "\" Target=\"/" + drawing
                            + "\" Type=\"" + drawingType + "\">"),
                  std::string::npos);
        const std::string part = partText(document, drawing);
        EXPECT_NE(part.find("id=\"1\""), std::string::npos) << part;
        const std::string types = partText(document, "[Content_Types].xml");
        EXPECT_NE(types.find("PartName=\"/" + drawing + "\""), std::string::npos);
        EXPECT_EQ(types.find("PartName=\"/" + media + "\"") != std::string::npos, c.picture);
        if (c.picture) {
            EXPECT_NE(part.find("r:embed=\"rId" + token(1) + "0\""), std::string::npos) << part;
            EXPECT_NE(partText(document, drawingRels)
                          .find("Id=\"rId" + token(1) + "0\" Target=\"/" + media + "\""),
                      std::string::npos);
        } else {
            // A drawing holding only a shape still gets its (empty) relationships part.
            EXPECT_EQ(partText(document, drawingRels),
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "relationships\"/>");
        }
        EXPECT_TRUE(document.isChanged());
        const zedaridev::Sheet &model = document.workbook().sheets[0];
        EXPECT_EQ(model.images->size() + model.shapes->size(), 1u);
    }
}

TEST(InsertDrawing, AppendsToTheSheetsDrawingAfterItsLargestID) {
    const std::string kept = twoCellAnchorText(shapeText("2"))
                             + twoCellAnchorText(pictureText("7", "rIdPNG"))
                             + twoCellAnchorText(shapeText("x"));
    testsupport::Parts parts = drawingWorkbook(kept);
    const ExcelDocument before = testsupport::openedDocument(parts);
    ExcelDocument document = before;
    const PictureEditSources sources = countingSources();
    const std::optional<SourcePicture::ID> placed =
        document.insertDrawing(0, insertedImage(), std::nullopt, sources);

    EXPECT_EQ(placed, (SourcePicture::ID{drawingPath, 3}));
    EXPECT_EQ(addedParts(before, document),
              std::set<std::string>{"xl/media/tavelle" + token(1) + ".png"});
    const std::string part = partText(document, drawingPath);
    // The kept anchors stay byte for byte, the new one comes last with the next id.
    const std::string closing = "</xdr:wsDr>";
    const std::string keptText =
        parts[drawingPath].substr(0, parts[drawingPath].size() - closing.size());
    ASSERT_TRUE(part.starts_with(keptText)) << part;
    const std::string added = part.substr(keptText.size());
    EXPECT_TRUE(added.starts_with("<xdr:oneCellAnchor") || added.starts_with("<xdr:twoCellAnchor"))
        << added;
    EXPECT_NE(added.find("id=\"8\""), std::string::npos) << added;
    EXPECT_NE(added.find("r:embed=\"rId" + token(1) + "0\""), std::string::npos) << added;
    // The worksheet and its relationships keep their entries, method and bytes.
    for (const std::string &name : {testsupport::sheetPath, sheetRelsPath})
        EXPECT_EQ(detail::DocumentInternals::package(document)->entryNamed(name),
                  detail::DocumentInternals::package(before)->entryNamed(name))
            << name;
    EXPECT_EQ(document.pictures(0).size(), 2u);

    // A second insertion reuses the part and adds only a media part and its relationship.
    const ExcelDocument once = document;
    EXPECT_EQ(document.insertDrawing(0, insertedImage(), std::nullopt, sources),
              (SourcePicture::ID{drawingPath, 4}));
    EXPECT_EQ(addedParts(once, document),
              std::set<std::string>{"xl/media/tavelle" + token(2) + ".png"});
    EXPECT_NE(partText(document, drawingPath).find("id=\"9\""), std::string::npos);
    EXPECT_EQ(document.pictures(0).size(), 3u);
}

TEST(InsertDrawing, DrawingElementPlacement) {
    struct Case {
        std::string_view name;
        std::string children;
        std::string expected;
    };
    const std::string drawing = "<drawing r:id=\"rId" + token(1) + "\"";
    const std::vector<Case> cases = {
        {"before legacyDrawing", "<tableParts count=\"0\"/><legacyDrawing r:id=\"x\"/>",
         drawing + "@<tableParts"},
        {"before tableParts", "<drawingHF r:id=\"h\"/><tableParts count=\"0\"/><extLst/>",
         "<drawingHF r:id=\"h\"/>" + drawing},
        {"before extLst", "<pageMargins left=\"1\"/><extLst/>", drawing + "@<extLst/>"},
        {"at the end", "<pageMargins left=\"1\"/>", "<pageMargins left=\"1\"/>" + drawing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Parts parts = testsupport::workbookParts({""});
        parts[testsupport::sheetPath] =
            dovevadaz::testsupport::worksheetXML("<sheetData/>" + c.children);
        ExcelDocument document = testsupport::openedDocument(parts);
        document.insertDrawing(0, std::nullopt, insertedShape(), countingSources());
        const std::string sheet = partText(document, testsupport::sheetPath);
        const std::size_t at = c.expected.find('@');
        if (at == std::string::npos) {
            EXPECT_NE(sheet.find(c.expected), std::string::npos) << sheet;
        } else {
            const std::size_t first = sheet.find(c.expected.substr(0, at));
            const std::size_t second = sheet.find(c.expected.substr(at + 1));
            EXPECT_LT(first, second) << sheet;
        }
    }
}

// Before the fix a package that names its relationships parts by Override, without a Default
// for "rels", got new relationships parts without a content type.
TEST(InsertDrawing, NewRelationshipsPartsHaveAContentType) {
    const std::string relsDefault =
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>";
    for (const bool hasDefault : {true, false}) {
        SCOPED_TRACE(hasDefault);
        testsupport::Parts parts = testsupport::workbookParts({""});
        std::string &types = parts["[Content_Types].xml"];
        if (!hasDefault)
            types.replace(types.find(relsDefault), relsDefault.size(),
                          "<Override PartName=\"/_rels/.rels\" ContentType=\"application/"
                          "vnd.openxmlformats-package.relationships+xml\"/>");
        ExcelDocument document = testsupport::openedDocument(parts);
        document.insertDrawing(0, std::nullopt, insertedShape(), countingSources());
        const std::string written = partText(document, "[Content_Types].xml");
        for (const std::string &rels :
             {sheetRelsPath, "xl/drawings/_rels/tavelle" + token(1) + ".xml.rels"})
            EXPECT_EQ(written.find("PartName=\"/" + rels + "\"") != std::string::npos, !hasDefault)
                << written;
    }
}

TEST(InsertDrawing, DocumentsWithoutAPackageGetOne) {
    std::vector<std::pair<std::string_view, ExcelDocument>> cases;
    cases.emplace_back("new workbook",
                       ExcelDocument::initFromWorkbook(zedaridev::Workbook::initDefault()));
    cases.emplace_back("CSV", ExcelDocument::open(ByteBuffer::copyOf("a,b\n1,2\n"), "list.csv"));
    for (auto &[name, document] : cases) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(detail::DocumentInternals::package(document));
        document.insertDrawing(0, insertedImage(), std::nullopt, countingSources());
        ASSERT_TRUE(detail::DocumentInternals::package(document));
        EXPECT_EQ(document.pictures(0).size(), 1u);
        EXPECT_EQ(document.workbook().sheets[0].images->size(), 1u);
    }
}

TEST(InsertDrawing, RefusalsLeaveTheDocumentUnchanged) {
    const std::string picture = twoCellAnchorText(pictureText("1", "rIdPNG"));
    const std::string relationships = relationshipsText(relationshipText(
        "rIdD", testsupport::officeRelationshipType + "hyperlink", "../drawings/drawing1.xml"));
    struct Case {
        std::string_view name;
        testsupport::Parts parts;
        std::int64_t sheet = 0;
        bool image = true;
        bool shape = false;
        bool protect = false;
        ExcelError::Kind kind = ExcelError::Kind::unsafeEdit;
        std::string sentence;
    };
    const std::string choose = "Choose one drawing on an unprotected sheet.";
    const std::string unsupported = "Unsupported new drawing relationship.";
    std::vector<Case> cases = {
        {"missing sheet", drawingWorkbook(picture), 3, true, false, false,
         ExcelError::Kind::invalidInput, "The selected sheet does not exist."},
        {"protected", drawingWorkbook(picture), 0, true, false, true, ExcelError::Kind::unsafeEdit,
         choose},
        {"both", drawingWorkbook(picture), 0, true, true, false, ExcelError::Kind::unsafeEdit,
         choose},
        {"neither", drawingWorkbook(picture), 0, false, false, false, ExcelError::Kind::unsafeEdit,
         choose},
        {"relationship missing", drawingWorkbook(picture, "<drawing r:id=\"rIdNone\"/>"), 0, true,
         false, false, ExcelError::Kind::unsafeEdit, unsupported},
        {"no id attribute", drawingWorkbook(picture, "<drawing/>"), 0, true, false, false,
         ExcelError::Kind::unsafeEdit, unsupported},
        {"relationship of another type", drawingWorkbook(picture), 0, true, false, false,
         ExcelError::Kind::unsafeEdit, unsupported},
        {"relationship without Target", drawingWorkbook(picture), 0, true, false, false,
         ExcelError::Kind::unsafeEdit, unsupported},
        {"no id left",
         drawingWorkbook(twoCellAnchorText(pictureText("9223372036854775807", "rIdPNG"))), 0, true,
         false, false, ExcelError::Kind::invalidPackage, "No drawing generated."},
    };
    cases[6].parts[sheetRelsPath] = relationships;
    cases[7].parts[sheetRelsPath] =
        relationshipsText("<Relationship Id=\"rIdD\" Type=\"" + drawingType + "\"/>");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = testsupport::openedDocument(c.parts);
        if (c.protect)
            Fields::workbook(document).modifySheet(
                0, [](zedaridev::Sheet &sheet) { sheet.protection.enabled = true; });
        const ExcelDocument before = document;
        const std::optional<zedaridev::SheetImage> image =
            c.image ? std::optional(insertedImage()) : std::nullopt;
        const std::optional<zedaridev::Shape> shape =
            c.shape ? std::optional(insertedShape()) : std::nullopt;
        EXPECT_EQ(
            testsupport::excelErrorSentence(
                [&] { document.insertDrawing(c.sheet, image, shape, countingSources()); }, c.kind),
            c.sentence);
        EXPECT_EQ(packageBytes(document), packageBytes(before));
        EXPECT_FALSE(document.isChanged());
    }
}

TEST(DrawingInsertionHelpers, ContentTypeOverrideKeepsAnExistingOne) {
    struct Case {
        std::string_view name;
        std::string types;
        std::string expected;
    };
    const std::string open = "<Types xmlns=\"t\">";
    const std::string existing = "<Override PartName=\"/xl/d.xml\" ContentType=\"old\"/>";
    const std::string added = "<Override ContentType=\"new\" PartName=\"/xl/d.xml\"></Override>";
    const std::vector<Case> cases = {
        {"existing kept", open + existing + "</Types>", open + existing + "</Types>"},
        {"appended last", open + "<Default Extension=\"xml\" ContentType=\"x\"/></Types>",
         open + "<Default Extension=\"xml\" ContentType=\"x\"/>" + added + "</Types>"},
        {"self-closing opened", "<Types xmlns=\"t\"/>", open + added + "</Types>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreservingXML tree(ByteBuffer::copyOf(c.types));
        editFirstAddContentTypeOverride(tree.root, "xl/d.xml", "new");
        EXPECT_EQ(tree.root.written(), c.expected);
    }
}

TEST(DrawingInsertionHelpers, RenumberChangesOnlyIdAndMappedEmbeds) {
    PreservingXML tree(ByteBuffer::copyOf(
        "<xdr:pic><xdr:cNvPr id=\"5\" name=\"Picture 5\"/><a:blip r:embed=\"rId1\"/>"
        "<a:blip x:embed=\"rId1\"/><a:blip r:embed=\"rId2\"/><xdr:cNvPr name=\"B\"/></xdr:pic>"));
    std::int64_t counter = 41;
    tree.root.editAll([&](XMLPiece &piece) {
        renumberDrawingObjectIds(piece, counter, {{"rId1", "rIdNew0"}});
    });
    EXPECT_EQ(tree.root.written(),
              "<xdr:pic><xdr:cNvPr id=\"41\" name=\"Picture 5\"/><a:blip r:embed=\"rIdNew0\"/>"
              "<a:blip x:embed=\"rId1\"/><a:blip r:embed=\"rId2\"/><xdr:cNvPr name=\"B\" "
              "id=\"42\"/></xdr:pic>");
    EXPECT_EQ(counter, 43);
}

} // namespace
} // namespace excelengine
