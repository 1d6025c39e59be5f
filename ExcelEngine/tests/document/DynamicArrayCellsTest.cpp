// Reading the dynamic-array marks of a package and deciding which formulas are anchors.
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/DynamicArrays.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using namespace testsupport;
using dovevadaz::testsupport::relationshipsXML;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;

// The relationships of `workbookParts` for `sheetCount` sheets, with `extra` appended.
std::string workbookRelationships(std::size_t sheetCount,
                                  std::vector<std::vector<std::string>> extra) {
    // Each item is an id, a type and a target. The result replaces the whole relationships part,
    // so the sheets and the styles have to be listed again beside the extra entries.
    std::vector<std::vector<std::string>> items;
    // Sheets count from 1: for two sheets the items are rId1 with worksheets/sheet1.xml and rId2
    // with worksheets/sheet2.xml.
    for (std::size_t i = 1; i <= sheetCount; ++i)
        items.push_back({"rId" + std::to_string(i), "worksheet",
                         "worksheets/sheet" + std::to_string(i) + ".xml"});
    items.push_back({"rIdStyles", "styles", "styles.xml"});
    items.insert(items.end(), extra.begin(), extra.end());
    return relationshipsXML(items);
}

// One worksheet holding `cells`, with a metadata part (none when empty) reached through
// xl/metadata.xml.
Parts packageWithMetadata(const std::string &cells, const std::string &metadata) {
    // The row is numbered 2, which is why the cells in these tests are named B2.
    Parts parts = workbookParts({"<row r=\"2\">" + cells + "</row>"});
    // With empty metadata neither the part nor its relationship is added, and the relationships
    // made by workbookParts stay as they are.
    if (!metadata.empty()) {
        parts["xl/metadata.xml"] = metadata;
        parts["xl/_rels/workbook.xml.rels"] =
            workbookRelationships(1, {{"rIdMeta", "sheetMetadata", "metadata.xml"}});
    }
    return parts;
}

// The pieces of a metadata part; each test row changes one.
struct Metadata {
    // The record's t counts these types from 1, so t 1 is the only value that fits the single
    // default type.
    std::string types = "<metadataType name=\"XLDAPR\"/>";
    // Unlike t, v counts from 0, so v 0 means the first bk inside futureMetadata.
    std::string record = "<rc t=\"1\" v=\"0\"/>";
    // These attributes go into the first future block. The values 1 and true of fDynamic mark the
    // cell, while 0, false, TRUE and a missing attribute do not.
    std::string properties = "fDynamic=\"1\" fCollapsed=\"0\"";
    // Further bk elements follow the first future block, so the first one given here is the one
    // that v 1 names.
    std::string futureBlocks = "";

    // Joins the pieces into a chain: the cell's cm names a bk in cellMetadata, its rc names a type
    // and a future block, and that block holds the dynamic-array properties. There is one cell
    // block however many records it holds, so only cm 1 is in range.
    std::string xml() const {
        return "<metadata xmlns=\"" + dovevadaz::testsupport::mainNamespace
               + "\" xmlns:xda=\"urn:xda\"><metadataTypes>" + types
               + "</metadataTypes><futureMetadata name=\"XLDAPR\"><bk><extLst><ext "
                 "uri=\"{x}\"><xda:dynamicArrayProperties "
               + properties + "/></ext></extLst></bk>" + futureBlocks
               + "</futureMetadata><cellMetadata><bk>" + record + "</bk></cellMetadata></metadata>";
    }
};

// With the default Metadata each link of the chain holds for this cell, so the rows that use it
// vary only the metadata.
const std::string anchorCell = "<c r=\"B2\" cm=\"1\"><f t=\"array\" ref=\"B2:B4\">A1:A3</f></c>";

// A cell is marked only when its cm, its block's record, the future block and the formula
// element all say so.
TEST(DynamicArrayCells, MarkedOnlyWhenEveryLinkHolds) {
    struct Case {
        const char *name;
        std::string cell;
        Metadata metadata;
        bool marked;
    };
    // Starts from the complete metadata and applies one change, so an unmarked row can be blamed
    // on that change.
    const auto with = [](auto change) {
        Metadata metadata;
        change(metadata);
        return metadata;
    };
    // The formula and the metadata stay complete here, so the text of cm alone decides these rows.
    const auto cellWithCm = [](const std::string &cm) {
        return "<c r=\"B2\" cm=\"" + cm + "\"><f t=\"array\" ref=\"B2\">A1</f></c>";
    };
    // cm counts from 1: 0 and -1 name no block, and 2 is past the only one, but +1 is read as 1. A
    // record that does not fit does not end the search either: t 9 names no type, and the second
    // rc still marks the cell.
    const std::vector<Case> cases{
        {"complete", anchorCell, {}, true},
        {"cm 0", cellWithCm("0"), {}, false},
        {"cm negative", cellWithCm("-1"), {}, false},
        {"cm not a number", cellWithCm("one"), {}, false},
        {"cm past the blocks", cellWithCm("2"), {}, false},
        {"cm with plus sign", cellWithCm("+1"), {}, true},
        {"type is second", anchorCell, with([](Metadata &m) {
             // XLDAPR moves to second place, so the record has to say t 2 to reach it.
             m.types = "<metadataType name=\"XLRICHVALUE\"/><metadataType name=\"XLDAPR\"/>";
             m.record = "<rc t=\"2\" v=\"0\"/>";
         }),
         true},
        {"t written 02", anchorCell, with([](Metadata &m) {
             m.types = "<metadataType name=\"XLRICHVALUE\"/><metadataType name=\"XLDAPR\"/>";
             // The number is the same as in the row before, yet 02 must not match, so t is held to
             // a stricter form than cm.
             m.record = "<rc t=\"02\" v=\"0\"/>";
         }),
         false},
        {"record names another type", anchorCell, with([](Metadata &m) {
             // The record keeps its default t 1, which now names XLRICHVALUE, although an XLDAPR
             // type is present.
             m.types = "<metadataType name=\"XLRICHVALUE\"/><metadataType name=\"XLDAPR\"/>";
         }),
         false},
        {"no XLDAPR type", anchorCell,
         with([](Metadata &m) { m.types = "<metadataType name=\"XLRICHVALUE\"/>"; }), false},
        {"v -1", anchorCell, with([](Metadata &m) { m.record = "<rc t=\"1\" v=\"-1\"/>"; }), false},
        {"v equal to the block count", anchorCell,
         with([](Metadata &m) { m.record = "<rc t=\"1\" v=\"1\"/>"; }), false},
        {"v empty", anchorCell, with([](Metadata &m) { m.record = "<rc t=\"1\" v=\"\"/>"; }),
         false},
        {"v names the second future block", anchorCell, with([](Metadata &m) {
             // The first block says not dynamic and the second says dynamic, so the cell is marked
             // only if v 1 is read as the second block. That block has no extLst or ext around its
             // properties and still has to count.
             m.properties = "fDynamic=\"0\"";
             m.futureBlocks = "<bk><xda:dynamicArrayProperties fDynamic=\"1\"/></bk>";
             m.record = "<rc t=\"1\" v=\"1\"/>";
         }),
         true},
        {"second record marks", anchorCell,
         with([](Metadata &m) { m.record = "<rc t=\"9\" v=\"0\"/><rc t=\"1\" v=\"0\"/>"; }), true},
        {"fDynamic true", anchorCell, with([](Metadata &m) { m.properties = "fDynamic=\"true\""; }),
         true},
        {"fDynamic 0", anchorCell, with([](Metadata &m) { m.properties = "fDynamic=\"0\""; }),
         false},
        {"fDynamic false", anchorCell,
         with([](Metadata &m) { m.properties = "fDynamic=\"false\""; }), false},
        {"fDynamic TRUE", anchorCell, with([](Metadata &m) { m.properties = "fDynamic=\"TRUE\""; }),
         false},
        {"fDynamic missing", anchorCell, with([](Metadata &m) { m.properties = ""; }), false},
        {"formula without t", "<c r=\"B2\" cm=\"1\"><f>A1:A3</f></c>", {}, false},
        {"shared formula",
         "<c r=\"B2\" cm=\"1\"><f t=\"shared\" si=\"0\">A1:A3</f></c>",
         {},
         false},
        {"no formula", "<c r=\"B2\" cm=\"1\"><v>1</v></c>", {}, false},
        {"unreadable r", "<c r=\"b-2\" cm=\"1\"><f t=\"array\">A1</f></c>", {}, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const ExcelDocument document =
            openedDocument(packageWithMetadata(row.cell, row.metadata.xml()));
        // CellRef takes the row first, and (2, 2) is B2. The whole set is compared, so a mark on
        // another cell fails the row just as a missing one does.
        const std::unordered_set<CellRef> expected =
            row.marked ? std::unordered_set<CellRef>{CellRef(2, 2)} : std::unordered_set<CellRef>{};
        EXPECT_EQ(detail::DocumentInternals::dynamicArrayCells(document, 0), expected);
    }
}

TEST(DynamicArrayCells, MetadataRelationshipIsFoundOrRefused) {
    const std::string metadata = Metadata().xml();
    struct Case {
        const char *name;
        std::vector<std::vector<std::string>> relationships;
        Parts extraParts;
        std::string expected; // the part path, "(none)", or the error sentence
    };
    // A relative target starts from the workbook's folder, so metadata.xml becomes
    // xl/metadata.xml, while /meta/cells.xml starts from the package root. Two relationships are
    // refused even though both name the same part.
    const std::vector<Case> cases{
        {"none", {}, {}, "(none)"},
        {"relative target", {{"m", "sheetMetadata", "metadata.xml"}}, {}, "xl/metadata.xml"},
        {"absolute target",
         {{"m", "sheetMetadata", "/meta/cells.xml"}},
         {{"meta/cells.xml", metadata}},
         "meta/cells.xml"},
        {"two relationships",
         {{"m", "sheetMetadata", "metadata.xml"}, {"n", "sheetMetadata", "metadata.xml"}},
         {},
         "The workbook metadata relationship is invalid."},
        {"empty target",
         {{"m", "sheetMetadata", ""}},
         {},
         "The workbook metadata relationship is invalid."},
        {"target not in the package",
         {{"m", "sheetMetadata", "other.xml"}},
         {},
         "The workbook metadata part is missing."},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Empty metadata keeps the helper from adding a relationship, and the part is put in by
        // hand. In the row named none the part therefore exists but nothing leads to it, and it
        // must not be found by its name.
        Parts parts = packageWithMetadata(anchorCell, "");
        parts["xl/metadata.xml"] = metadata;
        parts["xl/_rels/workbook.xml.rels"] = workbookRelationships(1, row.relationships);
        parts.insert(row.extraParts.begin(), row.extraParts.end());
        const ExcelDocument document = openedDocument(parts);
        // A found path is thrown as an error of the same kind as a refusal, so both outcomes
        // arrive as one string to compare with the expected column.
        const std::string answer = excelErrorSentence(
            [&] {
                const std::optional<std::string> path =
                    detail::DocumentInternals::locateMetadataPart(document, "xl/workbook.xml");
                throw ExcelError::invalidPackage(path.value_or("(none)"));
            },
            ExcelError::Kind::invalidPackage);
        EXPECT_EQ(answer, row.expected);
        // Only the two rows that end in a path give a mark. For the others, the refused ones
        // included, dynamicArrayCells has to answer with an empty set and not throw.
        const bool found = answer == "xl/metadata.xml" || answer == "meta/cells.xml";
        EXPECT_EQ(detail::DocumentInternals::dynamicArrayCells(document, 0).size(),
                  found ? 1u : 0u);
    }

    // An external relationship is refused too.
    Parts parts = packageWithMetadata(anchorCell, metadata);
    std::string relationships = workbookRelationships(1, {});
    // The items of workbookRelationships have no place for TargetMode, so this entry is inserted
    // as text before the closing tag. Only the last segment of its type is the usual one, and the
    // refusal expected below shows that this is enough to recognise it. The target names a part
    // that is present, so being external is what gets it refused.
    relationships.insert(relationships.rfind("</Relationships>"),
                         "<Relationship Id=\"m\" TargetMode=\"External\" "
                         "Type=\"urn:x/sheetMetadata\" Target=\"metadata.xml\"/>");
    parts["xl/_rels/workbook.xml.rels"] = relationships;
    const ExcelDocument external = openedDocument(parts);
    EXPECT_EQ(excelErrorSentence(
                  [&] {
                      (void)detail::DocumentInternals::locateMetadataPart(external,
                                                                          "xl/workbook.xml");
                  },
                  ExcelError::Kind::invalidPackage),
              "The workbook metadata relationship is invalid.");
    EXPECT_TRUE(detail::DocumentInternals::dynamicArrayCells(external, 0).empty());
    // A document built from a model, not opened from a package, gives an empty result and no
    // error.
    EXPECT_FALSE(detail::DocumentInternals::locateMetadataPart(
        ExcelDocument::initFromWorkbook(zedaridev::Workbook()), "xl/workbook.xml"));
}

// Without a metadata part the worksheet is not read at all; with one, the answer is kept for
// the pair of part versions and asked again only when one of them changes.
TEST(DynamicArrayCells, WorksheetReadOnlyWithMetadataAndAnswersRemembered) {
    // The padding makes the worksheet large enough to be kept once parsed. Without it, its absence
    // from the parsed parts below could just mean that it was too small to keep.
    const std::string filler(ParsedParts::minimumCachedSize, ' ');
    const std::string cells = anchorCell + filler;

    const ExcelDocument plain = openedDocument(packageWithMetadata(cells, ""));
    EXPECT_TRUE(detail::DocumentInternals::dynamicArrayCells(plain, 0).empty());
    for (const std::string &path : detail::DocumentInternals::parsedParts(plain).paths())
        EXPECT_NE(path, "xl/worksheets/sheet1.xml");

    ExcelDocument document = openedDocument(packageWithMetadata(cells, Metadata().xml()));
    EXPECT_EQ(detail::DocumentInternals::dynamicArrayCells(document, 0),
              std::unordered_set<CellRef>{CellRef(2, 2)});
    // The versions of the two parts together form the key under which the marked cells are
    // remembered.
    const auto metadata =
        *PartVersion::of(*detail::DocumentInternals::package(document), "xl/metadata.xml");
    const auto sheet =
        *PartVersion::of(*detail::DocumentInternals::package(document), "xl/worksheets/sheet1.xml");
    // The call above must have stored its answer under this key. The steps below rest on that, so
    // the test stops here if it has not.
    ASSERT_TRUE(
        detail::DocumentInternals::parsedParts(document).lookupMarkedCells(metadata, sheet));

    // The remembered answer is the one given (a planted one shows it is not recomputed).
    detail::DocumentInternals::parsedParts(document).storeMarkedCells(metadata, sheet,
                                                                      {CellRef(9, 9)});
    // CellRef(9, 9) is I9, which the worksheet does not contain, so this answer can only come from
    // the store.
    EXPECT_EQ(detail::DocumentInternals::dynamicArrayCells(document, 0),
              std::unordered_set<CellRef>{CellRef(9, 9)});
    // A new version of the worksheet is read again.
    testsupport::Fields::package(document)->replace(
        "xl/worksheets/sheet1.xml",
        zedaridev::ByteBuffer::copyOf(std::string_view(detail::DocumentInternals::package(document)
                                                           ->read("xl/worksheets/sheet1.xml")
                                                           .view())));
    // The new bytes equal the old ones, so it is the new version, not different content, that
    // drops the planted I9 and brings B2 back.
    EXPECT_EQ(detail::DocumentInternals::dynamicArrayCells(document, 0),
              std::unordered_set<CellRef>{CellRef(2, 2)});
    // Copies share what was learnt.
    const ExcelDocument copy = document;
    EXPECT_TRUE(detail::DocumentInternals::parsedParts(copy).sharesStorage(
        detail::DocumentInternals::parsedParts(document)));
}

zedaridev::FormulaExpr parsedFormula(const std::string &text) {
    // The text must give a formula value, as its expression is dereferenced directly. It is
    // returned by value because the cell value is a temporary.
    return *CellValue::formula(text, zedaridev::SheetFormat::xlsx).formulaExpression();
}

TEST(DynamicArrayFunctions, FoundThroughPrefixesCallsAndOperatorsOnly) {
    // Prefixes and letter case do not matter, but the rest of the name must match in full, so
    // SORTX is not SORT. The search goes into call arguments and both sides of a binary operator,
    // while a leading minus hides the SORT behind it.
    const std::vector<std::pair<std::string, bool>> cases{
        {"=_xlfn._xlws.sort(A1:A3)", true},
        {"=_XLFN.UNIQUE(A1:A3)", true},
        {"=filter(A1:A3,A1:A3>1)", true},
        {"=SUM(SEQUENCE(3))", true},
        {"=1+TAKE(A1:A3,1)", true},
        {"=TAKE(A1:A3,1)&\"x\"", true},
        {"=IF(TRUE,VSTACK(1,2),0)", true},
        {"=-SORT(A1:A3)", false},
        {"={1,2,3}", false},
        {"=A1:A3", false},
        {"=SUM(A1:A3)", false},
        {"=_xlfn.SORTX(A1:A3)", false},
    };
    for (const auto &[formula, expected] : cases)
        EXPECT_EQ(usesDynamicArrayFunction(parsedFormula(formula)), expected) << formula;
    // Pins the size of the name list, so adding or removing a name also means a change here. The
    // cases above use six of the nine.
    EXPECT_EQ(dynamicArrayFunctionNames.size(), 9u);
}

// The anchor rule over a sheet of formulas: which cells it takes and the range it gives.
TEST(DynamicArrayAnchorRule, TakesSpillsDynamicCallsAndMarkedCellsOnly) {
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    const auto formula = [](const std::string &text) {
        return CellValue::formula(text, zedaridev::SheetFormat::xlsx);
    };
    workbook.modifySheet(std::size_t(0), [&](zedaridev::Sheet &sheet) {
        for (std::int64_t row = 1; row <= 3; ++row)
            sheet.setValue(CellValue::integer(row), row, 1);
        sheet.setValue(formula("=SEQUENCE(3)"), 1, 3);     // C1: spills C1:C3
        sheet.setValue(formula("=SEQUENCE(1)"), 1, 4);     // D1: one value, dynamic call
        sheet.setValue(formula("=A1:A1"), 1, 5);           // E1: one value, marked below
        sheet.setValue(formula("=A2:A2"), 1, 6);           // F1: one value, not marked
        sheet.setValue(formula("=SUM(A1:A3)"), 1, 7);      // G1: never an array
        sheet.setValue(formula("=NOSUCHFN(A1:A3)"), 1, 8); // H1: not calculated
        sheet.setValue(formula("=A1:A3*2"), 5, 1);         // A5: array formula, not marked
        sheet.setValue(formula("=A1:A3+1"), 5, 2);         // B5: array formula, marked
        sheet.setValue(
            CellValue::formula("=SORT(A1:A3)", zedaridev::SheetFormat::xlsx, CellValue::integer(1)),
            5, 3); // C5: legacy formula
        // This table ties each array formula's first cell to its range, A5:A7 and B5:B7; the other
        // formulas are not entered in it.
        sheet.primaryTableForWriting().setArrayFormulas(
            {{CellRef(5, 1), CellRange(5, 1, 7, 1)}, {CellRef(5, 2), CellRange(5, 2, 7, 2)}});
    });
    // E1 and B5 are marked while their neighbours F1 and A5 are not, so each pair shows what the
    // mark alone changes.
    const std::unordered_set<CellRef> marked{CellRef(1, 5), CellRef(5, 2)};
    FormulaEvaluator::Session session(workbook);
    const auto &spills = session.spillRanges(0);
    const auto &arrays = workbook.sheets[0].primaryTable().arrayFormulas();
    // Call this only for cells that hold a formula, as the stored cell and its expression are
    // dereferenced directly. A dash means that the cell is not an anchor.
    const auto rangeOf = [&](std::int64_t row, std::int64_t column) -> std::string {
        const CellRef cell(row, column);
        const auto *value = workbook.sheets[0].primaryTable().storedCell(row, column)->value();
        const std::optional<CellRange> range = dynamicArrayAnchorRange(
            0, cell, *value->formulaExpression(), marked, session, spills, arrays);
        return range ? range->description() : "-";
    };
    EXPECT_EQ(rangeOf(1, 3), "C1:C3");
    // Nothing spills beyond D1, but the call to SEQUENCE makes it an anchor with itself as the
    // range.
    EXPECT_EQ(rangeOf(1, 4), "D1");
    EXPECT_EQ(rangeOf(1, 5), "E1");
    EXPECT_EQ(rangeOf(1, 6), "-");
    EXPECT_EQ(rangeOf(1, 7), "-");
    EXPECT_EQ(rangeOf(1, 8), "-");
    // A5 covers three rows and is still not taken: an array formula needs the mark to count as
    // dynamic.
    EXPECT_EQ(rangeOf(5, 1), "-");
    // Once marked, the array formula is an anchor, with the full range that the table gives it.
    EXPECT_EQ(rangeOf(5, 2), "B5:B7");
    // The SORT call makes C5 an anchor, but the range is C5 alone although sorting A1:A3 gives
    // three values.
    EXPECT_EQ(rangeOf(5, 3), "C5");
}

} // namespace
} // namespace excelengine
