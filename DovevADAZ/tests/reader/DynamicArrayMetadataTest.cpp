// The cell metadata part of dynamic arrays as the reader sees it: which blocks mark a dynamic
// array, which of them hold nothing else, which could be read at all; then the read of a whole
// package: origins, the read's identity, and the three warnings.
#include "DovevADAZ/reader/DynamicArrayMetadata.h"

#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/tests/reader/TestPackage.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CellRef;
using zedaridev::ConversionWarning;

const std::string metadataNamespaces =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:xda=\"http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray\"";
const std::string xldaprType = "<metadataType name=\"XLDAPR\" minSupportedVersion=\"120000\"/>";
// The parser compares this uri without regard to letter case, but any other difference, even in
// the last digit, makes the extension a foreign one.
const std::string dynamicURI = "{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}";

/// A future block of the dynamic-array extension with the given `dynamicArrayProperties`
/// attributes.
std::string futureBlock(const std::string &properties = "fDynamic=\"1\" fCollapsed=\"0\"") {
    // The properties text goes into the tag unchanged, so a case can add attributes, namespace
    // declarations or invalid values. The default is the plain dynamic, uncollapsed form.
    return "<bk><extLst><ext uri=\"" + dynamicURI + "\"><xda:dynamicArrayProperties " + properties
           + "/></ext></extLst></bk>";
}

/// A part of one metadata type list, one "XLDAPR" future list and one cell metadata list.
std::string metadataPart(const std::string &cellBlocks, const std::string &futureBlocks,
                         const std::string &types = xldaprType,
                         const std::string &root = "<metadata " + metadataNamespaces + ">") {
    // The three lists depend on each other. A cell record's t picks a metadata type counting from
    // 1, and its v picks a block counting from 0 in the future list that has the type's name.
    // Replacing the types or the root lets a case break one link and leave the rest valid.
    return root + "<metadataTypes>" + types + "</metadataTypes><futureMetadata name=\"XLDAPR\">"
           + futureBlocks + "</futureMetadata><cellMetadata>" + cellBlocks
           + "</cellMetadata></metadata>";
}

// Points at the first type and the first future block, which is the extension block in the default
// part.
const std::string oneRecord = "<bk><rc t=\"1\" v=\"0\"/></bk>";

std::string onePart(const std::string &cellBlock = oneRecord,
                    const std::string &future = futureBlock()) {
    return metadataPart(cellBlock, future);
}

// Sorting makes the comparison independent of the order in which the set yields its indexes.
std::vector<std::int64_t> sortedIndexes(const DynamicArrayMetadata::IndexSet &set) {
    std::vector<std::int64_t> out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

// The sets are asked for only after the whole part was parsed. The path given here is the one the
// nesting test expects to find in the error.
DynamicArrayMetadata::Sets parsedSets(const std::string &xml) {
    DynamicArrayMetadata::MetadataParser parser("xl/metadata.xml");
    zedaridev::SAXDriver::parseData(std::string_view(xml), "xl/metadata.xml", parser);
    return parser.dynamicArraySets();
}

// Each case gives one part and the cell blocks that belong in each of three sets. Blocks are
// numbered from 1, the way a cell's cm attribute names them. In these cases every pure block is
// also dynamic, and every dynamic block is also recognized.
TEST(MetadataParser, BlockSets) {
    using V = std::vector<std::int64_t>;
    const V one{1};
    const V none;
    struct Case {
        std::string name;
        std::string xml;
        // Blocks with at least one record that reaches properties whose fDynamic is "1" or "true".
        V dynamic;
        // Dynamic blocks that say nothing more. A second record, a further element, an extra
        // attribute on any level or a true fCollapsed takes a block out of this set, while
        // namespace declarations do not.
        V pure;
        // Blocks whose properties could be read, whatever they say: fDynamic "0" or a missing
        // fDynamic is recognized but not dynamic. A value such as "yes", or two properties
        // elements in one extension, leaves the block unrecognized.
        V recognized;
    };
    // A record with a bad t or v is skipped and does not spoil a good one beside it, though the
    // block is no longer pure. In the last case the records point at future blocks 1, 0 and 2.
    // Block 1 reaches the plain properties and is pure, block 2 reaches the collapsed ones and is
    // only dynamic, and block 3 reaches fDynamic "false" and is only recognized.
    const std::vector<Case> cases = {
        {"the fixed part", std::string(DynamicArrayMetadata::cellMetadataPartXML()), one, one, one},
        {"one record pointing at the extension", onePart(), one, one, one},
        {"collapsed", onePart(oneRecord, futureBlock("fDynamic=\"1\" fCollapsed=\"1\"")), one, none,
         one},
        {"collapsed false",
         onePart(oneRecord, futureBlock("fDynamic=\"true\" fCollapsed=\"false\"")), one, one, one},
        {"attribute on the cell block", onePart("<bk x=\"1\"><rc t=\"1\" v=\"0\"/></bk>"), one,
         none, one},
        {"attribute on the future block",
         onePart(oneRecord,
                 "<bk x=\"1\"><extLst><ext uri=\"" + dynamicURI
                     + "\"><xda:dynamicArrayProperties fDynamic=\"1\"/></ext></extLst></bk>"),
         one, none, one},
        {"attribute on ext",
         onePart(oneRecord,
                 "<bk><extLst><ext x=\"1\" uri=\"" + dynamicURI
                     + "\"><xda:dynamicArrayProperties fDynamic=\"1\"/></ext></extLst></bk>"),
         one, none, one},
        {"attribute on rc", onePart("<bk><rc t=\"1\" v=\"0\" x=\"1\"/></bk>"), one, none, one},
        {"attribute on the properties", onePart(oneRecord, futureBlock("fDynamic=\"1\" x=\"1\"")),
         one, none, one},
        {"namespace declarations only",
         onePart("<bk xmlns:p=\"urn:p\"><rc xmlns=\"http://schemas.openxmlformats.org/"
                 "spreadsheetml/2006/main\" t=\"1\" v=\"0\"/></bk>",
                 futureBlock("xmlns:q=\"urn:q\" fDynamic=\"1\"")),
         one, one, one},
        {"second record", onePart("<bk><rc t=\"1\" v=\"0\"/><rc t=\"1\" v=\"0\"/></bk>"), one, none,
         one},
        {"other element in the cell block", onePart("<bk><rc t=\"1\" v=\"0\"/><x/></bk>"), one,
         none, one},
        {"other element in the future block",
         onePart(oneRecord,
                 "<bk><extLst><ext uri=\"" + dynamicURI
                     + "\"><xda:dynamicArrayProperties fDynamic=\"1\"/><x/></ext></extLst></bk>"),
         one, none, one},
        {"fDynamic 0", onePart(oneRecord, futureBlock("fDynamic=\"0\"")), none, none, one},
        {"no fDynamic", onePart(oneRecord, futureBlock("fCollapsed=\"0\"")), none, none, one},
        {"fDynamic outside the four texts", onePart(oneRecord, futureBlock("fDynamic=\"yes\"")),
         none, none, none},
        {"two properties elements",
         onePart(oneRecord,
                 "<bk><extLst><ext uri=\"" + dynamicURI
                     + "\"><xda:dynamicArrayProperties fDynamic=\"1\"/>"
                       "<xda:dynamicArrayProperties fDynamic=\"1\"/></ext></extLst></bk>"),
         none, none, none},
        {"another extension uri",
         onePart(oneRecord, "<bk><extLst><ext uri=\"{bdbb8cdc-fa1e-496e-a857-3c3f30c029c4}\">"
                            "<xda:dynamicArrayProperties fDynamic=\"1\"/></ext></extLst></bk>"),
         none, none, none},
        {"the uri in upper case",
         onePart(oneRecord, "<bk><extLst><ext uri=\"{BDBB8CDC-FA1E-496E-A857-3C3F30C029C3}\">"
                            "<xda:dynamicArrayProperties fDynamic=\"1\"/></ext></extLst></bk>"),
         one, one, one},
        {"properties outside the dynamic-array namespace",
         onePart(oneRecord,
                 "<bk><extLst><ext uri=\"" + dynamicURI
                     + "\"><dynamicArrayProperties fDynamic=\"1\"/></ext></extLst></bk>"),
         none, none, none},
        {"type name in lower case",
         metadataPart("<bk><rc t=\"1\" v=\"0\"/></bk>", futureBlock(),
                      "<metadataType name=\"xldapr\"/>"),
         none, none, none},
        {"t 0", onePart("<bk><rc t=\"0\" v=\"0\"/></bk>"), none, none, none},
        {"t beyond the types", onePart("<bk><rc t=\"2\" v=\"0\"/></bk>"), none, none, none},
        {"v beyond the future list", onePart("<bk><rc t=\"1\" v=\"1\"/></bk>"), none, none, none},
        {"a bad record beside a good one",
         onePart("<bk><rc t=\"2\" v=\"0\"/><rc t=\"1\" v=\"0\"/></bk>"), one, none, one},
        {"negative v", onePart("<bk><rc t=\"1\" v=\"-1\"/></bk>"), none, none, none},
        {"negative v beside a good record",
         onePart("<bk><rc t=\"1\" v=\"-1\"/><rc t=\"1\" v=\"0\"/></bk>"), one, none, one},
        {"v not numeric beside a good record",
         onePart("<bk><rc t=\"1\" v=\"0x\"/><rc t=\"1\" v=\"0\"/></bk>"), one, none, one},
        {"t past 64 bits beside a good record",
         onePart("<bk><rc t=\"18446744073709551617\" v=\"0\"/><rc t=\"1\" v=\"0\"/></bk>"), one,
         none, one},
        {"signed t", onePart("<bk><rc t=\"+1\" v=\"0\"/></bk>"), one, one, one},
        {"the second type",
         metadataPart("<bk><rc t=\"2\" v=\"0\"/></bk>", futureBlock(),
                      "<metadataType name=\"XLRICHVALUE\"/>" + xldaprType),
         one, one, one},
        {"root in another namespace",
         metadataPart("<bk><rc t=\"1\" v=\"0\"/></bk>", futureBlock(), xldaprType,
                      "<metadata xmlns=\"urn:other\" xmlns:xda=\"http://schemas.microsoft.com/"
                      "office/spreadsheetml/2017/dynamicarray\">"),
         none, none, none},
        {"every main element prefixed",
         "<x:metadata xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:xda=\"http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray\">"
         "<x:metadataTypes><x:metadataType name=\"XLDAPR\"/></x:metadataTypes>"
         "<x:futureMetadata name=\"XLDAPR\"><x:bk><x:extLst><x:ext uri=\""
             + dynamicURI
             + "\"><xda:dynamicArrayProperties fDynamic=\"1\"/></x:ext></x:extLst></x:bk>"
               "</x:futureMetadata><x:cellMetadata><x:bk><x:rc t=\"1\" v=\"0\"/></x:bk>"
               "</x:cellMetadata></x:metadata>",
         one, one, one},
        {"blocks counted in order",
         onePart("<bk><rc t=\"1\" v=\"1\"/></bk><bk><rc t=\"1\" v=\"0\"/></bk>"
                 "<bk><rc t=\"1\" v=\"2\"/></bk>",
                 futureBlock("fDynamic=\"1\" fCollapsed=\"1\"") + futureBlock()
                     + futureBlock("fDynamic=\"false\"")),
         V{1, 2}, V{1}, V{1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DynamicArrayMetadata::Sets sets = parsedSets(c.xml);
        EXPECT_EQ(sortedIndexes(sets.dynamic), c.dynamic);
        EXPECT_EQ(sortedIndexes(sets.pure), c.pure);
        EXPECT_EQ(sortedIndexes(sets.recognized), c.recognized);
    }
}

// Checks both sides of the limit: 256 open elements are read, and one more must fail as a
// malformed part with this exact path and detail.
TEST(MetadataParser, NestingIsBoundedAt256OpenElements) {
    for (const int depth : {256, 257}) {
        SCOPED_TRACE(depth);
        std::string xml = "<metadata " + metadataNamespaces + ">";
        // Starts at 1 because the root is already open, so depth 256 means the root and 255 nested
        // elements.
        for (int i = 1; i < depth; ++i)
            xml += "<x>";
        for (int i = 1; i < depth; ++i)
            xml += "</x>";
        xml += "</metadata>";
        if (depth == 256) {
            EXPECT_NO_THROW(parsedSets(xml));
            continue;
        }
        try {
            parsedSets(xml);
            // Reached only when the parse did not throw; without it the test would pass even if
            // the limit were gone.
            ADD_FAILURE() << "257 open elements were read";
        } catch (const zedaridev::SheetError &error) {
            EXPECT_EQ(error.kind(), zedaridev::SheetError::Kind::malformedPart);
            EXPECT_EQ(error.path(), "xl/metadata.xml");
            EXPECT_EQ(error.detail(), "cell metadata nesting exceeds 256 elements");
        }
    }
}

// ---- The read of a package ----

using MetadataPackageParts = std::vector<std::pair<std::string, std::string>>;

// A full type URI, unlike the short name "worksheet" used for the sheet's relationship.
constexpr std::string_view metadataRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sheetMetadata";

/// A package of one sheet "Data": A1 an array formula with `cm` = `a1`, B1 a plain value with
/// `cm` 1, C1 an array formula with no metadata; the workbook relationships are the sheet's and
/// `extra`, and `parts` are added.
zedaridev::ByteBuffer packageWith(const std::string &a1, const std::vector<std::string> &extra,
                                  const MetadataPackageParts &parts = {}) {
    using namespace testsupport;
    // Each entry is an id, a type and a target.
    std::vector<std::vector<std::string>> relationships = {
        {"rId1", "worksheet", "worksheets/sheet1.xml"}};
    // The extra list is flat, with three strings to a relationship. The bound stops before an
    // incomplete group, and an empty list adds nothing.
    for (std::size_t i = 0; i + 3 <= extra.size(); i += 3)
        relationships.push_back({extra[i], extra[i + 1], extra[i + 2]});
    // The text of a1 goes into the attribute as it stands, so a case can pass "one" to get a cm
    // that is not a number.
    MetadataPackageParts all = {
        {"xl/workbook.xml", workbookXML("<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>")},
        {"xl/_rels/workbook.xml.rels", relationshipsXML(relationships)},
        {"xl/worksheets/sheet1.xml",
         worksheetXML("<sheetData><row r=\"1\"><c r=\"A1\" cm=\"" + a1
                      + "\"><f t=\"array\" ref=\"A1:A3\">SEQUENCE(3)</f><v>1</v></c>"
                        "<c r=\"B1\" cm=\"1\"><v>5</v></c><c r=\"C1\"><f t=\"array\" "
                        "ref=\"C1\">1+1</f><v>2</v></c></row></sheetData>")},
    };
    all.insert(all.end(), parts.begin(), parts.end());
    return storedPackage(all);
}

// The target is relative to the workbook's folder, which is why the tests store the part and
// expect its path as xl/metadata.xml.
const std::vector<std::string> metadataRelationship = {
    "rId2", std::string(metadataRelationshipType), "metadata.xml"};

// Kind, subject and code are the same for all three warnings. A warning about the whole workbook
// has neither sheet nor location, and one about a single array has both. The part is absent when
// no relationship leads to one.
ConversionWarning expectedWarning(std::optional<std::string> sheet, std::optional<CellRef> location,
                                  std::optional<std::string> part,
                                  ConversionWarning::Preservation preservation,
                                  std::string message) {
    return {ConversionWarning::Kind::degraded,
            ConversionWarning::Subject::formulas,
            std::move(sheet),
            location,
            std::move(message),
            ConversionWarning::Context{ConversionWarning::Code::dynamicArrayMetadata(),
                                       std::move(part), std::nullopt, preservation}};
}

// The tests compare whole warnings, so the wording of these three messages is part of what they
// check and must change together with the reader's.
const std::string noRelationshipMessage =
    "cell or value metadata has no internal workbook relationship; its indices cannot be "
    "retained on write";
const std::string unreadableMessage =
    "cell metadata could not be read; array kinds are unknown and source metadata is retained "
    "only when unknown-part preservation is enabled";
const std::string unknownKindMessage =
    "the array's cell metadata could not establish its kind; its range is read without a "
    "dynamic-origin marker";

// Keeps the order of the outcome and drops warnings with another code or without a context, so
// unrelated warnings from the small test package cannot fail a case.
std::vector<ConversionWarning> metadataWarnings(const WorkbookReadOutcome &outcome) {
    std::vector<ConversionWarning> out;
    for (const ConversionWarning &warning : outcome.warnings)
        if (warning.context
            && warning.context->code == ConversionWarning::Code::dynamicArrayMetadata())
            out.push_back(warning);
    return out;
}

// Follows one good part through a whole read. A1 becomes a dynamic origin, the table and the
// preservation store both list block 1 as pure, and the part itself is kept under its path.
TEST(CellMetadataRead, MarksDynamicAnchorsAndKeepsThePart) {
    const std::string part = onePart();
    const WorkbookReadOutcome outcome =
        readWorkbookPackage(packageWith("1", metadataRelationship, {{"xl/metadata.xml", part}}),
                            zedaridev::ReadOptions());
    EXPECT_TRUE(metadataWarnings(outcome).empty());
    // C1 is an array formula too, but it has no cm, so it is not an origin either.
    const zedaridev::Table &table = outcome.workbook.sheets[0].primaryTable();
    // B1 carries the same cm but holds no array formula: never an origin.
    EXPECT_EQ(table.dynamicArrayOrigins(), std::set<CellRef>{CellRef(1, 1)});
    EXPECT_EQ(table.xlsxPureDynamicMetadataIndices(), std::set<std::int64_t>{1});
    const zedaridev::PreservationStore &store = outcome.workbook.preserved.read();
    EXPECT_EQ(store.cellMetadataPath, "xl/metadata.xml");
    EXPECT_EQ(store.dynamicArrayMetadataIndices, std::set<std::int64_t>{1});
    EXPECT_EQ(store.pureDynamicArrayMetadataIndices, std::set<std::int64_t>{1});
    // The shared identity ties the table's metadata indexes to the store of the same read. The
    // second read below has identical bytes and must still get a different identity, so equal
    // content is not enough to match.
    EXPECT_TRUE(table.xlsxCellMetadataSourceID.isSameSource(store.cellMetadataSourceID));
    ASSERT_TRUE(store.parts.contains("xl/metadata.xml")) << "the part stays kept";

    // Each read has an identity of its own.
    const WorkbookReadOutcome again =
        readWorkbookPackage(packageWith("1", metadataRelationship, {{"xl/metadata.xml", part}}),
                            zedaridev::ReadOptions());
    EXPECT_FALSE(
        again.workbook.preserved->cellMetadataSourceID.isSameSource(store.cellMetadataSourceID));
}

// Each case reads one package and compares the complete list of metadata warnings. A missing
// relationship or an unreadable part is reported once for the workbook, however many cells use
// metadata. If the part was read but an array's block is unknown, the warning names that array's
// cell.
TEST(CellMetadataRead, Warnings) {
    using P = ConversionWarning::Preservation;
    // The root and 256 nested elements make 257 open ones, one past the limit. The end tags are
    // left out, as the cases using this text only need a part that cannot be read.
    std::string deep = "<metadata " + metadataNamespaces + ">";
    for (int i = 0; i < 256; ++i)
        deep += "<x>";
    struct Case {
        std::string name;
        zedaridev::ByteBuffer package;
        // Whether the read keeps unknown parts. It decides between preserved and notPreserved only
        // when the part is in the package; a missing part is notPreserved even with this set.
        bool preserving;
        std::vector<ConversionWarning> expected;
        // Empty in every case here: an array whose kind is unknown, or known not to be dynamic,
        // must not be marked as a dynamic origin.
        std::set<CellRef> origins;
    };
    // Writes its relationships by hand because it needs TargetMode="External", which the id, type
    // and target entries of packageWith have no place for. The metadata part is present and valid,
    // so only the external mode keeps it from being used. One cell uses cm and the other vm, and
    // together they still give one warning.
    const auto externalPackage = [&] {
        using namespace testsupport;
        MetadataPackageParts parts = {
            {"xl/workbook.xml", workbookXML("<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>")},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
             "relationships\"><Relationship Id=\"rId1\" Type=\""
                 + relationshipNamespace
                 + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                   "Type=\""
                 + std::string(metadataRelationshipType)
                 + "\" Target=\"metadata.xml\" TargetMode=\"External\"/></Relationships>"},
            {"xl/worksheets/sheet1.xml",
             worksheetXML("<sheetData><row r=\"1\"><c r=\"A1\" cm=\"1\"><v>1</v></c>"
                          "<c r=\"B1\" vm=\"1\"><v>1</v></c></row></sheetData>")},
            {"xl/metadata.xml", onePart()}};
        return storedPackage(parts);
    };
    // When the block is unrecognized, B1 has the same cm as A1 but no array formula, so only A1 is
    // reported. A cm of 2 in a part with one block and a cm that is not a number end the same way.
    // The last case gives no warning at all: fDynamic "0" settles the kind, and the array is
    // simply not dynamic.
    const std::vector<Case> cases = {
        {"no relationship: W1 once",
         packageWith("1", {}),
         true,
         {expectedWarning(std::nullopt, std::nullopt, std::nullopt, P::notPreserved,
                          noRelationshipMessage)},
         {}},
        {"only an external relationship: W1 once",
         externalPackage(),
         true,
         {expectedWarning(std::nullopt, std::nullopt, std::nullopt, P::notPreserved,
                          noRelationshipMessage)},
         {}},
        {"the part is missing",
         packageWith("1", metadataRelationship),
         true,
         {expectedWarning(std::nullopt, std::nullopt, "xl/metadata.xml", P::notPreserved,
                          unreadableMessage)},
         {}},
        {"the part nests too deep",
         packageWith("1", metadataRelationship, {{"xl/metadata.xml", deep}}),
         true,
         {expectedWarning(std::nullopt, std::nullopt, "xl/metadata.xml", P::preserved,
                          unreadableMessage)},
         {}},
        {"the part nests too deep, unknown parts not kept",
         packageWith("1", metadataRelationship, {{"xl/metadata.xml", deep}}),
         false,
         {expectedWarning(std::nullopt, std::nullopt, "xl/metadata.xml", P::notPreserved,
                          unreadableMessage)},
         {}},
        {"the part is not XML",
         packageWith("1", metadataRelationship, {{"xl/metadata.xml", "<metadata"}}),
         true,
         {expectedWarning(std::nullopt, std::nullopt, "xl/metadata.xml", P::preserved,
                          unreadableMessage)},
         {}},
        {"cm names an unrecognized block",
         packageWith("1", metadataRelationship,
                     {{"xl/metadata.xml", onePart(oneRecord, futureBlock("fDynamic=\"2\""))}}),
         true,
         {expectedWarning("Data", CellRef(1, 1), "xl/metadata.xml", P::preserved,
                          unknownKindMessage)},
         {}},
        {"cm past the blocks, unknown parts not kept",
         packageWith("2", metadataRelationship, {{"xl/metadata.xml", onePart()}}),
         false,
         {expectedWarning("Data", CellRef(1, 1), "xl/metadata.xml", P::notPreserved,
                          unknownKindMessage)},
         {}},
        {"cm not a number",
         packageWith("one", metadataRelationship, {{"xl/metadata.xml", onePart()}}),
         true,
         {expectedWarning("Data", CellRef(1, 1), "xl/metadata.xml", P::preserved,
                          unknownKindMessage)},
         {}},
        {"a block that is recognized but not dynamic",
         packageWith("1", metadataRelationship,
                     {{"xl/metadata.xml", onePart(oneRecord, futureBlock("fDynamic=\"0\""))}}),
         true,
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zedaridev::ReadOptions options;
        options.preservesUnknownParts = c.preserving;
        const WorkbookReadOutcome outcome = readWorkbookPackage(c.package, options);
        // The whole lists are compared, so a repeated warning fails as surely as a missing one.
        EXPECT_EQ(metadataWarnings(outcome), c.expected);
        EXPECT_EQ(outcome.workbook.sheets[0].primaryTable().dynamicArrayOrigins(), c.origins);
    }
}

} // namespace
} // namespace dovevadaz
