// The cell metadata block that dynamic-array anchors name, found or written into the package.
#include "ExcelEngine/document/DynamicArrays.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using namespace testsupport;
using dovevadaz::testsupport::mainNamespace;
using dovevadaz::testsupport::relationshipsXML;

// Written exactly as the edit writes it, with an end tag in place of a self-closing element,
// because the tests compare text and not structure.
const std::string dynamicArrayTypeXML =
    "<metadataType assign=\"1\" cellMeta=\"1\" clearComments=\"1\" clearFormats=\"1\" "
    "coerce=\"1\" copy=\"1\" merge=\"1\" minSupportedVersion=\"120000\" name=\"XLDAPR\" "
    "pasteAll=\"1\" pasteValues=\"1\" rowColShift=\"1\" splitFirst=\"1\"></metadataType>";

// The prefix goes on the spreadsheet elements only. The dynamic-array element keeps xda and
// declares it itself, so the block does not depend on what the root declares.
std::string futureBlockXML(const std::string &prefix = "") {
    return "<" + prefix + "bk><" + prefix + "extLst><" + prefix
           + "ext uri=\"{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}\"><xda:dynamicArrayProperties "
             "fCollapsed=\"0\" fDynamic=\"1\" "
             "xmlns:xda=\"http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray\">"
             "</xda:dynamicArrayProperties></"
           + prefix + "ext></" + prefix + "extLst></" + prefix + "bk>";
}

// A package whose workbook reaches `metadata` as xl/metadata.xml.
ExcelDocument withMetadata(const std::string &metadata) {
    Parts parts = workbookParts({""});
    parts["xl/metadata.xml"] = metadata;
    // This replaces the whole relationships part, so the sheet and the styles are listed again
    // beside the metadata.
    parts["xl/_rels/workbook.xml.rels"] =
        relationshipsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                          {"rIdStyles", "styles", "styles.xml"},
                          {"rIdMeta", "sheetMetadata", "metadata.xml"}});
    return openedDocument(parts);
}

// The dynamic-array block of the document's metadata part, made by an edit of its own.
std::int64_t metadataBlock(ExcelDocument &document) {
    // The edit works on the document it is given, and the tests read the document after the
    // commit. The number returned counts cell blocks from 1, the same way a cell's cm does.
    PackageEdit transaction(document);
    const std::int64_t block = transaction.ensureDynamicArrayMetadata("xl/workbook.xml");
    transaction.commit(PackageEdit::Model::patched);
    return block;
}

// The xda prefix is bound to a made-up address here. The block in fittingPart is still reused, so
// the match does not rest on that address.
std::string existingMetadata(const std::string &inner, const std::string &root = "metadata") {
    return "<" + root + " xmlns=\"" + mainNamespace + "\" xmlns:xda=\"urn:xda\">" + inner + "</"
           + root + ">";
}

TEST(DynamicArrayMetadata, NewPartWithItsContentTypeAndRelationship) {
    ExcelDocument document = openedDocument(workbookParts({""}));
    EXPECT_EQ(metadataBlock(document), 1);
    // The whole part is compared. In the record, t 1 is the first type and v 0 the first future
    // block, as the two count from different starts.
    EXPECT_EQ(testsupport::partText(document, "xl/metadata.xml"),
              "<metadata xmlns=\"" + mainNamespace + "\"><metadataTypes count=\"1\">"
                  + dynamicArrayTypeXML
                  + "</metadataTypes><futureMetadata name=\"XLDAPR\" "
                    "count=\"1\">"
                  + futureBlockXML()
                  + "</futureMetadata><cellMetadata count=\"1\"><bk><rc t=\"1\" v=\"0\"></rc>"
                    "</bk></cellMetadata></metadata>");
    // The override has to be the last entry, so this also shows that the new entry is appended
    // after those already in the list.
    const std::string types = testsupport::partText(document, "[Content_Types].xml");
    EXPECT_TRUE(
        types.ends_with("<Override ContentType=\"application/"
                        "vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml\" "
                        "PartName=\"/xl/metadata.xml\"></Override></Types>"))
        << types;
    const std::string relationships = testsupport::partText(document, "xl/_rels/workbook.xml.rels");
    EXPECT_TRUE(relationships.ends_with(
        "<Relationship Id=\"rIdDynamicArray\" Target=\"/xl/metadata.xml\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "sheetMetadata\"></Relationship></Relationships>"))
        << relationships;
    // The relationship is written with an absolute target, and looking it up gives the part path
    // without the leading slash.
    EXPECT_EQ(detail::DocumentInternals::locateMetadataPart(document, "xl/workbook.xml"),
              "xl/metadata.xml");
}

// Names and ids already taken give way to the next free ones; a part without a relationship
// is left alone.
TEST(DynamicArrayMetadata, NewPartAvoidsTakenNamesAndIds) {
    struct Case {
        std::vector<std::string> takenParts;
        bool idTaken;
        std::string path;
        std::string id;
    };
    // Part names take a number from 2 upwards: with metadata.xml and metadata2.xml taken, the next
    // is metadata3.xml. A taken id gets an x at its end instead.
    const std::vector<Case> cases{
        {{"xl/metadata.xml"}, false, "xl/metadata2.xml", "rIdDynamicArray"},
        {{"xl/metadata.xml", "xl/metadata2.xml"}, false, "xl/metadata3.xml", "rIdDynamicArray"},
        {{"xl/Metadata2.xml", "xl/metadata.xml"}, true, "xl/metadata2.xml", "rIdDynamicArrayx"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.path + " " + row.id);
        Parts parts = workbookParts({""});
        // These parts have no relationship from the workbook, so they only occupy names. Their
        // content must not be used as metadata or overwritten.
        for (const std::string &name : row.takenParts)
            parts[name] = "<unrelated/>";
        if (row.idTaken)
            parts["xl/_rels/workbook.xml.rels"] =
                relationshipsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                  {"rIdStyles", "styles", "styles.xml"},
                                  {"rIdDynamicArray", "theme", "theme/theme1.xml"}});
        ExcelDocument document = openedDocument(parts);
        EXPECT_EQ(metadataBlock(document), 1);
        EXPECT_EQ(detail::DocumentInternals::locateMetadataPart(document, "xl/workbook.xml"),
                  row.path);
        for (const std::string &name : row.takenParts)
            EXPECT_EQ(testsupport::partText(document, name), "<unrelated/>");
        // Id and target are searched for as one piece of text, which proves that they belong to
        // the same relationship.
        EXPECT_NE(testsupport::partText(document, "xl/_rels/workbook.xml.rels")
                      .find("Id=\"" + row.id + "\" Target=\"/" + row.path + "\""),
                  std::string::npos);
    }
}

// XLDAPR is the second type, so the record says t 2. The block has a single record, and its future
// block has fDynamic 1 and fCollapsed 0, which is what a block needs to be reused.
const std::string fittingPart = existingMetadata(
    "<metadataTypes count=\"2\"><metadataType name=\"XLRICHVALUE\"/>"
    "<metadataType name=\"XLDAPR\"/></metadataTypes>"
    "<futureMetadata name=\"XLDAPR\" count=\"1\"><bk><extLst><ext uri=\"{x}\">"
    "<xda:dynamicArrayProperties fDynamic=\"1\" fCollapsed=\"0\"/></ext></extLst></bk>"
    "</futureMetadata><cellMetadata count=\"1\"><bk><rc t=\"2\" v=\"0\"/></bk></cellMetadata>");

TEST(DynamicArrayMetadata, FittingBlockIsReusedWithTheWholePackageUnchanged) {
    ExcelDocument document = withMetadata(fittingPart);
    // The complete package is written out before and after, so even a rewritten relationship or
    // content type would show up, not just a change in the metadata part.
    const zedaridev::ByteBuffer before = detail::DocumentInternals::package(document)->write();
    EXPECT_EQ(metadataBlock(document), 1);
    EXPECT_EQ(std::string(detail::DocumentInternals::package(document)->write().view()),
              std::string(before.view()));
}

// A block that says anything else gets a new future block and cell block beside it.
TEST(DynamicArrayMetadata, UnfittingBlockGetsNewBlocks) {
    // Each pair swaps one piece of fittingPart. Reuse is stricter than reading: fDynamic true
    // marks a cell when read, but is not reused here. In the last pair v 1 names no future block
    // yet, and the old block must not be chosen although the added future block gives v 1 a
    // meaning.
    const std::vector<std::pair<std::string, std::string>> changes{
        {"fDynamic=\"1\" fCollapsed=\"0\"", "fDynamic=\"true\" fCollapsed=\"0\""},
        {"fDynamic=\"1\" fCollapsed=\"0\"", "fDynamic=\"1\""},
        {"<rc t=\"2\" v=\"0\"/>", "<rc t=\"2\" v=\"0\"/><rc t=\"2\" v=\"0\"/>"},
        {"<rc t=\"2\" v=\"0\"/>", "<rc t=\"2\" v=\"1\"/>"},
    };
    for (const auto &[from, to] : changes) {
        SCOPED_TRACE(to);
        std::string part = fittingPart;
        // The old text must occur in fittingPart, since the position found is used directly.
        part.replace(part.find(from), from.size(), to);
        ExcelDocument document = withMetadata(part);
        EXPECT_EQ(metadataBlock(document), 2);
        const std::string written = testsupport::partText(document, "xl/metadata.xml");
        EXPECT_NE(written.find("<futureMetadata name=\"XLDAPR\" count=\"2\">"), std::string::npos);
        // The new future block is the last one in its section, and the count of the cell blocks
        // grows along with it.
        EXPECT_NE(written.find(futureBlockXML() + "</futureMetadata><cellMetadata count=\"2\">"),
                  std::string::npos)
            << written;
        // The new record uses the existing type with t 2, and v 1 is the second future block
        // counted from 0.
        EXPECT_NE(written.find("</bk><bk><rc t=\"2\" v=\"1\"></rc></bk></cellMetadata>"),
                  std::string::npos)
            << written;
        // The type is already present, so its section has to keep its exact text, self-closing
        // elements included.
        EXPECT_NE(written.find("<metadataTypes count=\"2\"><metadataType name=\"XLRICHVALUE\"/>"
                               "<metadataType name=\"XLDAPR\"/></metadataTypes>"),
                  std::string::npos);
    }
}

TEST(DynamicArrayMetadata, MissingTypeIsAppendedAndNoBlockTrusted) {
    // The existing record says t 4 while there are only three types. Appending XLDAPR makes it the
    // fourth, so the old block would seem to fit afterwards; the expected answer 2 shows that it
    // is passed over.
    ExcelDocument document = withMetadata(existingMetadata(
        "<metadataTypes count=\"3\"><metadataType name=\"A\"/><metadataType name=\"B\"/>"
        "<metadataType name=\"C\"/></metadataTypes>"
        "<futureMetadata name=\"XLDAPR\" count=\"1\"><bk><xda:dynamicArrayProperties "
        "fDynamic=\"1\" fCollapsed=\"0\"/></bk></futureMetadata>"
        "<cellMetadata count=\"1\"><bk><rc t=\"4\" v=\"0\"/></bk></cellMetadata>"));
    EXPECT_EQ(metadataBlock(document), 2);
    const std::string written = testsupport::partText(document, "xl/metadata.xml");
    EXPECT_NE(written.find("<metadataTypes count=\"4\"><metadataType name=\"A\"/><metadataType "
                           "name=\"B\"/><metadataType name=\"C\"/>"
                           + dynamicArrayTypeXML + "</metadataTypes>"),
              std::string::npos)
        << written;
    // The new record names the appended type with t 4 and the second future block with v 1.
    EXPECT_NE(written.find("<bk><rc t=\"4\" v=\"1\"></rc></bk></cellMetadata>"), std::string::npos);
}

// The sections go back in schema order around what the part holds besides them, with the
// root's prefix.
TEST(DynamicArrayMetadata, SectionsRewrittenInPlaceWithTheRootsPrefix) {
    struct Case {
        const char *name;
        std::string part;
        std::string expected;
    };
    // The type has no child elements, so giving it the root's prefix takes two changes, one in the
    // end tag and one in the start tag.
    std::string prefixedType = dynamicArrayTypeXML;
    prefixedType.replace(prefixedType.rfind("</"), 2, "</x:");
    prefixedType.replace(0, 1, "<x:");
    const std::string newSections =
        "<x:metadataTypes count=\"1\">" + prefixedType + "</x:metadataTypes>";
    // The first row has a self-closing root that must be opened to take the sections. In the
    // second, the empty cellMetadata is filled, the missing sections go before it, and the space
    // before extLst is kept. In the third, the new XLDAPR section goes after the XLRICHVALUE one
    // and before cellMetadata.
    const std::vector<Case> cases{
        {"prefixed root", "<x:metadata xmlns:x=\"" + mainNamespace + "\"/>",
         "<x:metadata xmlns:x=\"" + mainNamespace + "\">" + newSections
             + "<x:futureMetadata name=\"XLDAPR\" count=\"1\">" + futureBlockXML("x:")
             + "</x:futureMetadata><x:cellMetadata count=\"1\"><x:bk><x:rc t=\"1\" v=\"0\">"
               "</x:rc></x:bk></x:cellMetadata></x:metadata>"},
        {"valueMetadata and extLst kept after the sections",
         existingMetadata("<cellMetadata count=\"0\"/><valueMetadata count=\"1\"><bk/>"
                          "</valueMetadata> <extLst/>"),
         "<metadataTypes count=\"1\">" + dynamicArrayTypeXML
             + "</metadataTypes><futureMetadata name=\"XLDAPR\" count=\"1\">" + futureBlockXML()
             + "</futureMetadata><cellMetadata count=\"1\"><bk><rc t=\"1\" v=\"0\"></rc></bk>"
               "</cellMetadata><valueMetadata count=\"1\"><bk/></valueMetadata> <extLst/>"},
        {"other future sections stay where they are",
         existingMetadata("<futureMetadata name=\"XLRICHVALUE\" count=\"0\"/>"
                          "<cellMetadata count=\"0\"></cellMetadata>"),
         "<metadataTypes count=\"1\">" + dynamicArrayTypeXML
             + "</metadataTypes><futureMetadata name=\"XLRICHVALUE\" count=\"0\"/>"
               "<futureMetadata name=\"XLDAPR\" count=\"1\">"
             + futureBlockXML()
             + "</futureMetadata><cellMetadata count=\"1\"><bk><rc t=\"1\" v=\"0\"></rc></bk>"
               "</cellMetadata>"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        ExcelDocument document = withMetadata(row.part);
        // None of these parts has a cell block to begin with, so the new one is number 1 in each.
        EXPECT_EQ(metadataBlock(document), 1);
        const std::string written = testsupport::partText(document, "xl/metadata.xml");
        EXPECT_NE(written.find(row.expected), std::string::npos) << written;
    }
    // The document opens with such a part, and the error comes only when the edit asks for the
    // block, before the commit is reached.
    ExcelDocument rootless = withMetadata("<other/>");
    EXPECT_EQ(
        excelErrorSentence([&] { metadataBlock(rootless); }, ExcelError::Kind::invalidPackage),
        "The workbook metadata has no metadata root.");
}

} // namespace
} // namespace excelengine
