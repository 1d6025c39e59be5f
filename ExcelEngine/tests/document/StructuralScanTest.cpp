/*
 * Pins down which package contents stop a row or column change or a move of cells, and the exact
 * sentence each refusal gives. The first tests call the small checks directly on XML fragments:
 * the kind of a part, its extensions and its formula elements. The scan tests then build whole
 * packages from a map of part names to text, open them, locate the workbook parts and run the
 * scan, reading back either the sentence or the structured obstacle. The last two tests cover
 * worksheet rows and cells without a position, and the lookup that decides whether a cell is
 * locked.
 */
#include "ExcelEngine/document/StructuralScan.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace excelengine {
namespace {

using testsupport::excelErrorSentence;
using testsupport::Parts;
using zedaridev::ByteBuffer;
using Kind = StructuralExtensions::Part;

// The part's element.
XMLPiece pieceOf(std::string_view xml) {
    // The root of the tree stands above the document element, so the fragment's own element is the
    // root's first child. With no element in the text, at(0) throws instead of returning something
    // empty.
    return childElements(PreservingXML(ByteBuffer::copyOf(xml)).root).at(0);
}

// The kind follows from the folders in the path, not from the file name: sheet1.xml directly under
// xl is other. A charts folder wins over the drawings folder around it, as
// xl/drawings/charts/x.xml shows. The path xl/workbook.xml also gives other, so Kind::workbook
// does not come from this function for that path.
TEST(StructuralExtensions, PartKindByPath) {
    EXPECT_EQ(StructuralExtensions::partKind("xl/charts/chart1.xml"), Kind::chart);
    EXPECT_EQ(StructuralExtensions::partKind("xl/drawings/charts/x.xml"), Kind::chart);
    EXPECT_EQ(StructuralExtensions::partKind("xl/drawings/drawing1.xml"), Kind::drawing);
    EXPECT_EQ(StructuralExtensions::partKind("xl/worksheets/sheet1.xml"), Kind::worksheet);
    EXPECT_EQ(StructuralExtensions::partKind("xl/sheet1.xml"), Kind::other);
    EXPECT_EQ(StructuralExtensions::partKind("xl/workbook.xml"), Kind::other);
}

TEST(StructuralExtensions, UnsupportedExtensionsAndAlternateContent) {
    const std::string p = "xl/p.xml";
    const std::string mac = std::string(StructuralExtensions::macNamespace);
    struct Case {
        std::string xml;
        Kind kind;
        // No value means that nothing unsupported was found. Otherwise it is the part's path
        // followed by the offending item in parentheses.
        std::optional<std::string> expected;
    };
    // Acceptance depends on the part's kind and on where the item stands. The mac namespace passes
    // in a workbook holding only mx:ArchID and mx:PLV, but not with mx:Other and not in a chart.
    // AlternateContent passes below sortState or filters but not below sheetData, and the c14
    // style passes directly in c:chartSpace but not in c:chart. An ext without a uri is reported
    // as "(extLst)". For a refused AlternateContent the Requires values of its choices are joined
    // by spaces: "x14" and "x15" give "(AlternateContent x14 x15)", and a Choice without Requires
    // adds nothing.
    const Case cases[] = {
        {R"(<worksheet><extLst><ext uri="{b025f937-c7b1-47d3-b67f-a62eff666e3e}"/></extLst></worksheet>)",
         Kind::worksheet, std::nullopt},
        {R"(<worksheet><extLst><ext/></extLst></worksheet>)", Kind::worksheet, p + " (extLst)"},
        {R"(<worksheet><a><extLst><ext uri="{X}"/></extLst></a></worksheet>)", Kind::worksheet,
         p + " ({X})"},
        // The known workbook GUID is unknown in a worksheet.
        {R"(<worksheet><extLst><ext uri="{79F54976-1DA5-4618-B147-ACDE4B953A38}"/></extLst></worksheet>)",
         Kind::worksheet, p + " ({79F54976-1DA5-4618-B147-ACDE4B953A38})"},
        {R"(<c:chartSpace><c:extLst><c:ext uri="{C3380CC4-5D6E-409C-BE32-E72D297353CC}"/></c:extLst></c:chartSpace>)",
         Kind::chart, std::nullopt},
        // An extLst's content is not searched deeper once its exts pass.
        {R"(<workbook><extLst><ext uri="{140A7094-0E35-4892-8432-C4D2E57EDEB5}"><extLst><ext uri="{Y}"/></extLst></ext></extLst></workbook>)",
         Kind::workbook, std::nullopt},
        {"<workbook><extLst><ext uri=\"" + mac
             + "\"><mx:ArchID/><mx:PLV/></ext></extLst></workbook>",
         Kind::workbook, std::nullopt},
        {"<workbook><extLst><ext uri=\"" + mac + "\"><mx:Other/></ext></extLst></workbook>",
         Kind::workbook, p + " (" + mac + ")"},
        {"<c:chartSpace><c:extLst><c:ext uri=\"" + mac + "\"/></c:extLst></c:chartSpace>",
         Kind::chart, p + " (" + mac + ")"},
        {R"(<worksheet><sortState><mc:AlternateContent><mc:Choice Requires="x"><y/></mc:Choice></mc:AlternateContent></sortState></worksheet>)",
         Kind::worksheet, std::nullopt},
        // A passing AlternateContent is searched further.
        {R"(<worksheet><filters><mc:AlternateContent><mc:Choice Requires="x"><extLst><ext uri="{Z}"/></extLst></mc:Choice></mc:AlternateContent></filters></worksheet>)",
         Kind::worksheet, p + " ({Z})"},
        {R"(<worksheet><sheetData><mc:AlternateContent><mc:Choice Requires="x14"/><mc:Choice Requires="x15"/><mc:Fallback/></mc:AlternateContent></sheetData></worksheet>)",
         Kind::worksheet, p + " (AlternateContent x14 x15)"},
        {R"(<workbook><mc:AlternateContent><mc:Choice Requires="x15"><x15ac:absPath/></mc:Choice></mc:AlternateContent></workbook>)",
         Kind::workbook, std::nullopt},
        {R"(<workbook><mc:AlternateContent><mc:Choice Requires="x15 x16"/><mc:Choice/></mc:AlternateContent></workbook>)",
         Kind::workbook, p + " (AlternateContent x15 x16)"},
        {R"(<c:chartSpace><mc:AlternateContent><mc:Choice Requires="c14"><c14:style/></mc:Choice></mc:AlternateContent></c:chartSpace>)",
         Kind::chart, std::nullopt},
        {R"(<c:chart><mc:AlternateContent><mc:Choice Requires="c14"><c14:style/></mc:Choice></mc:AlternateContent></c:chart>)",
         Kind::chart, p + " (AlternateContent c14)"},
        {R"(<xdr:wsDr><mc:AlternateContent><mc:Choice Requires="a14"><x/></mc:Choice></mc:AlternateContent></xdr:wsDr>)",
         Kind::drawing, p + " (AlternateContent a14)"},
    };
    // The second argument is empty in each call, so the outcomes differ only through the XML and
    // the kind.
    for (const Case &c : cases)
        EXPECT_EQ(
            StructuralExtensions::unsupportedExtension(pieceOf(c.xml), std::nullopt, c.kind, p),
            c.expected)
            << c.xml;
    // The cases above take the namespace from the constant itself, both in the XML and in the
    // expected text, so they would not notice a slip in it. The fixed length catches a dropped or
    // added character.
    EXPECT_EQ(StructuralExtensions::macNamespace.size(), 55u);
}

// Shiftable means that the element's references can be rewritten when rows or columns move. What
// has to parse depends on the t attribute.
TEST(IsShiftableFormulaElement, ByKindAndText) {
    struct Case {
        std::string_view xml;
        bool shiftable;
    };
    // A plain, array or shared formula needs text that parses, except that a shared one may have
    // no text at all: si="0" alone passes, while "B1+" fails. A data table is judged by its ref
    // and not by its text, so "not ( a formula" passes with B2:C4, but a ref of "B2:" or no ref
    // fails. An unknown t is refused even around a harmless "1". The last case spells the n of
    // normal as a character reference, so the attribute has to be decoded before it is compared.
    const Case cases[] = {
        {"<f>SUM(A1:A3)</f>", true},
        {"<f>SUM(A1:</f>", false},
        {R"(<f t="array" ref="A1:A3">A1:A3*2</f>)", true},
        {R"(<f t="shared" si="0"/>)", true},
        {R"(<f t="shared" si="0" ref="A1:A3">B1+1</f>)", true},
        {R"(<f t="shared" si="0">B1+</f>)", false},
        {R"(<f t="dataTable" ref="B2:C4">not ( a formula</f>)", true},
        {R"(<f t="dataTable" ref="B2:">x</f>)", false},
        {R"(<f t="dataTable">x</f>)", false},
        {R"(<f t="other">1</f>)", false},
        {R"(<f t="&#110;ormal">1</f>)", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isShiftableFormulaElement(pieceOf(c.xml)), c.shiftable) << c.xml;
}

// Gives the sentence of the scan's refusal for a package built from these parts, or "(no error)"
// when the scan lets it through. Setting movingCells asks for the check made before a move of
// cells, which words its refusals differently.
std::string scanSentence(const Parts &parts, bool movingCells = false,
                         bool dropStylesPath = false) {
    const ExcelDocument document = testsupport::openedDocument(parts);
    WorkbookPartPaths paths = detail::DocumentInternals::locateWorkbookParts(document);
    // Only the located path is cleared. The styles part stays in the package, so the scan meets a
    // part that nothing in paths accounts for.
    if (dropStylesPath)
        paths.stylesPath.reset();
    return excelErrorSentence([&] {
        detail::DocumentInternals::scanPackageForStructuralEdit(document, paths, movingCells);
    });
}

// Lets a case state only the children of the worksheet element.
std::string sheetWith(std::string_view inner) {
    return dovevadaz::testsupport::worksheetXML(std::string(inner));
}

// Covers one refusal per kind of cause, and through packages with two causes also which one is
// reported first.
TEST(ScanPackageForStructuralEdit, RefusalsInStepOrder) {
    const std::string sheet = testsupport::sheetPath;
    const std::string rowsBlocked = "Row and column changes are blocked ";
    struct Case {
        std::string label;
        Parts extra;
        std::string expected;
    };
    // There are three wordings: "because ..." for a recognised part that may hold references, "by
    // the unknown package part ..." for a path the scan does not know, and "by unsupported ...
    // metadata" for content inside a known part. XL/PIVOTTABLES/x.xml gets the second one, since
    // paths are compared with their case. The scenarios element is found although it sits inside
    // another element, so the search goes below the top level. An entry whose name ends in a slash
    // is a folder and passes, although its name is not a known one.
    const Case cases[] = {
        {"plain", {}, "(no error)"},
        {"legacy drawing",
         {{"xl/drawings/vmlDrawing1.vml", "<xml/>"}},
         rowsBlocked
             + "because xl/drawings/vmlDrawing1.vml may contain coordinate references "
               "that this editor cannot update safely. Value and formatting edits remain "
               "available."},
        {"capital letters",
         {{"XL/PIVOTTABLES/x.xml", "<a/>"}},
         rowsBlocked
             + "by the unknown package part XL/PIVOTTABLES/x.xml, whose coordinate "
               "references cannot be verified."},
        // Refused before the worksheet, whose formula would refuse, is parsed.
        {"threaded comments",
         {{"xl/threadedComments/threadedComment1.xml", "<a/>"},
          {sheet,
           sheetWith("<sheetData><row r=\"1\"><c r=\"A1\"><f>SUM(</f></c></row></sheetData>")}},
         rowsBlocked
             + "because xl/threadedComments/threadedComment1.xml may contain coordinate "
               "references that this editor cannot update safely. Value and formatting "
               "edits remain available."},
        {"scenarios in a worksheet",
         {{sheet, sheetWith("<sheetData/><x><scenarios/></x>")}},
         rowsBlocked + "by unsupported coordinate-dependent worksheet metadata in " + sheet + "."},
        {"unknown worksheet extension",
         {{sheet, sheetWith("<sheetData/><extLst><ext uri=\"{Q}\"/></extLst>")}},
         rowsBlocked + "by unsupported coordinate-dependent worksheet metadata in " + sheet
             + " ({Q})."},
        {"shared formula without text",
         {{sheet, sheetWith("<sheetData><row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"0\"/></c>"
                            "</row></sheetData>")}},
         "(no error)"},
        {"formula that does not parse",
         {{sheet, sheetWith("<sheetData><row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"0\">1+"
                            "</f></c></row></sheetData>")}},
         "A shared, array, data-table, or unparsed formula in " + sheet
             + " cannot be shifted safely."},
        {"folder entry", {{"xl/extra/", ""}}, "(no error)"},
        {"unknown part",
         {{"xl/custom.xml", "<a/>"}},
         rowsBlocked
             + "by the unknown package part xl/custom.xml, whose coordinate references "
               "cannot be verified."},
        {"known prefixes and names",
         {{"xl/sharedStrings.xml", "<sst/>"},
          {"xl/calcChain.xml", "<calcChain/>"},
          {"docProps/app.xml", "<a/>"},
          {"xl/drawings/drawing1.xml", "<a/>"},
          {"xl/comments1.xml", "<a/>"}},
         "(no error)"},
    };
    for (const Case &c : cases) {
        Parts parts = testsupport::workbookParts({""});
        // An extra part replaces the fixture's part of the same name, which is how a case supplies
        // its own worksheet.
        for (const auto &[name, text] : c.extra)
            parts[name] = text;
        EXPECT_EQ(scanSentence(parts), c.expected) << c.label;
    }
}

// What the scan found, for the application to word: the kind of content, the part and the
// sheet that holds it.
TEST(ScanPackageForStructuralEdit, ObstacleNamesWhatBlocksAndWhere) {
    using Content = StructuralObstacle::Content;
    using dovevadaz::testsupport::relationshipsXML;
    // The cases use the second of two sheets, so an answer of "Sheet2" cannot come from simply
    // taking the first sheet.
    const std::string sheet2 = "xl/worksheets/sheet2.xml";
    const std::string sheet2Rels = "xl/worksheets/_rels/sheet2.xml.rels";
    struct Case {
        std::string label;
        Parts extra;
        // The third member is the part, the fourth the sheet if one is known, and the last a
        // detail such as an extension's uri or an element's name.
        StructuralObstacle expected;
    };
    // The sheet is found through relationships: "../drawings/vmlDrawing1.vml" in sheet2's
    // relationships resolves to xl/drawings/vmlDrawing1.vml, so that drawing belongs to Sheet2.
    // The same drawing counts as notes when the sheet also links a comments part, and as a legacy
    // drawing when it does not. In the pivot table case the part named is the relationships file,
    // while the sheet is that of the table it describes. Custom XML, metadata and chart sheets are
    // tied to no worksheet here, so their sheet stays empty.
    const Case cases[] = {
        {"notes",
         {{"xl/drawings/vmlDrawing1.vml", "<xml/>"},
          {"xl/comments1.xml", "<comments xmlns=\"" + dovevadaz::testsupport::mainNamespace
                                   + "\"><authors/><commentList/></comments>"},
          {sheet2Rels, relationshipsXML({{"rId1", "vmlDrawing", "../drawings/vmlDrawing1.vml"},
                                         {"rId2", "comments", "../comments1.xml"}})}},
         {Content::notes, false, "xl/drawings/vmlDrawing1.vml", "Sheet2", {}}},
        {"legacy drawing without notes",
         {{"xl/drawings/vmlDrawing1.vml", "<xml/>"},
          {sheet2Rels, relationshipsXML({{"rId1", "vmlDrawing", "../drawings/vmlDrawing1.vml"}})}},
         {Content::legacyDrawing, false, "xl/drawings/vmlDrawing1.vml", "Sheet2", {}}},
        {"custom XML",
         {{"customXml/item1.xml", "<a/>"}},
         {Content::customXML, false, "customXml/item1.xml", std::nullopt, {}}},
        // The relationships of a pivot table come first in the archive; the table is Sheet2's.
        {"pivot table",
         {{"xl/pivotTables/_rels/pivotTable1.xml.rels", relationshipsXML({})},
          {"xl/pivotTables/pivotTable1.xml", "<a/>"},
          {sheet2Rels,
           relationshipsXML({{"rId1", "pivotTable", "../pivotTables/pivotTable1.xml"}})}},
         {Content::pivotTable, false, "xl/pivotTables/_rels/pivotTable1.xml.rels", "Sheet2", {}}},
        {"dynamic arrays",
         {{"xl/metadata.xml", "<a/>"}},
         {Content::cellMetadata, false, "xl/metadata.xml", std::nullopt, {}}},
        {"worksheet extension",
         {{sheet2, sheetWith("<sheetData/><extLst><ext uri=\"{Q}\"/></extLst>")}},
         {Content::sheetExtension, false, sheet2, "Sheet2", "{Q}"}},
        {"scenarios",
         {{sheet2, sheetWith("<sheetData/><scenarios/>")}},
         {Content::sheetElement, false, sheet2, "Sheet2", "scenarios"}},
        {"chart sheet",
         {{"xl/chartsheets/sheet1.xml", "<a/>"}},
         {Content::chartSheet, false, "xl/chartsheets/sheet1.xml", std::nullopt, {}}},
    };
    for (const Case &c : cases) {
        Parts parts = testsupport::workbookParts({"", ""});
        for (const auto &[name, text] : c.extra)
            parts[name] = text;
        const ExcelDocument document = testsupport::openedDocument(parts);
        const WorkbookPartPaths paths = detail::DocumentInternals::locateWorkbookParts(document);
        // This stays empty if the scan does not throw, and then the comparison below fails because
        // a value is expected.
        std::optional<StructuralObstacle> found;
        try {
            detail::DocumentInternals::scanPackageForStructuralEdit(document, paths, false);
        } catch (const ExcelError &error) {
            found = error.obstacle();
        }
        EXPECT_EQ(found, c.expected) << c.label;
    }
}

// The element check also runs on the workbook part, not just on worksheets. With movingCells set,
// the sentence opens with "Moving cells is blocked" and leaves out the remark that value and
// formatting edits remain available.
TEST(ScanPackageForStructuralEdit, WorkbookPartAndCellMoveWording) {
    Parts parts = testsupport::workbookParts({""});
    std::string workbook = parts["xl/workbook.xml"];
    // The closing tag has to be present: if find returned npos, insert would throw out_of_range.
    workbook.insert(workbook.find("</workbook>"), "<x><scenarios/></x>");
    parts["xl/workbook.xml"] = workbook;
    const std::string workbookBlocked = scanSentence(parts);
    EXPECT_EQ(workbookBlocked, "Row and column changes are blocked by unsupported "
                               "coordinate-dependent worksheet metadata in xl/workbook.xml.");

    parts = testsupport::workbookParts({""});
    parts["xl/pivotCache/x.xml"] = "<a/>";
    EXPECT_EQ(scanSentence(parts, true),
              "Moving cells is blocked because xl/pivotCache/x.xml may contain coordinate "
              "references that this editor cannot update safely.");
    parts = testsupport::workbookParts({""});
    parts[testsupport::sheetPath] = sheetWith("<sheetData/><smartTags/>");
    EXPECT_EQ(scanSentence(parts, true), "Moving cells is blocked by unsupported "
                                         "coordinate-dependent worksheet metadata in "
                                         "xl/worksheets/sheet1.xml.");
    parts = testsupport::workbookParts({""});
    parts["xl/unknown.bin"] = "x";
    EXPECT_EQ(scanSentence(parts, true),
              "Moving cells is blocked by the unknown package part xl/unknown.bin, whose "
              "coordinate references cannot be verified.");

    // Without a styles part the empty name stands in its place and matches no real part.
    EXPECT_EQ(scanSentence(testsupport::workbookParts({""}), false, true),
              "Row and column changes are blocked by the unknown package part xl/styles.xml, "
              "whose coordinate references cannot be verified.");
}

// A row or cell without an r attribute gets its place only from its neighbours, so a structural
// change cannot rely on a stated position and is refused.
TEST(RefuseUnnumberedRowsOrCells, RowsAndCellsMustSayWhereTheyStand) {
    struct Case {
        std::string_view sheetData;
        bool refused;
    };
    // A single cell without r is enough to refuse, even in a numbered row beside a numbered cell.
    // Gaps are allowed, as in rows 1 and 3, and so is an empty sheetData. The inline text elements
    // inside a cell need no number, since the rule applies to rows and cells alone.
    const Case cases[] = {
        {R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row><row r="3"/></sheetData>)", false},
        {R"(<sheetData><row><c r="A1"><v>1</v></c></row></sheetData>)", true},
        {R"(<sheetData><row r="1"><c r="A1"/><c><v>2</v></c></row></sheetData>)", true},
        {R"(<sheetData><row r="1"><c r="A1"><is><t>c</t></is></c></row></sheetData>)", false},
        {R"(<sheetData/>)", false},
    };
    // Both modes must refuse the same input and differ only in the wording.
    for (const bool movingCells : {false, true}) {
        for (const Case &c : cases) {
            const PreservingXML tree(ByteBuffer::copyOf(sheetWith(c.sheetData)), worksheetKeying());
            const std::string expected =
                !c.refused ? "(no error)"
                : movingCells
                    ? "Moving cells is blocked by unsupported coordinate-dependent worksheet "
                      "metadata in xl/worksheets/sheet1.xml."
                    : "Row and column changes are blocked by unsupported coordinate-dependent "
                      "worksheet metadata in xl/worksheets/sheet1.xml.";
            EXPECT_EQ(excelErrorSentence([&] {
                          refuseUnnumberedRowsOrCells(tree.root, "xl/worksheets/sheet1.xml",
                                                      movingCells);
                      }),
                      expected)
                << c.sheetData;
        }
    }
}

TEST(IsCellLocked, CellThenRowThenColumnStyleDecides) {
    zedaridev::CellStyle unlocked;
    unlocked.protection.locked = false;
    const zedaridev::CellStyle locked;
    // The cases expecting true for cells with no style of their own rest on this default.
    ASSERT_TRUE(locked.protection.locked);
    zedaridev::Sheet sheet("Sheet1");
    // A stored cell of the default (locked) style in an unlocked row.
    sheet.setCell(zedaridev::Cell::withValue(zedaridev::CellValue::integer(1)), 2, 2);
    zedaridev::RowDimension row;
    row.style = unlocked;
    zedaridev::RowDimension lockedRow;
    lockedRow.style = locked;
    // Row 5 has a dimension but no style, which must not end the lookup: column 7 still decides
    // for it.
    sheet.setRowDimensions({{2, row}, {4, lockedRow}, {5, zedaridev::RowDimension{}}});
    zedaridev::ColumnDimension column;
    column.style = unlocked;
    sheet.setColumnDimensions({{7, column}});
    const auto cells = sheet.cells();
    struct Case {
        std::int64_t row, column;
        bool locked;
    };
    // A stored cell decides first: (2,2) is locked although row 2 is unlocked. With no cell, the
    // row's style decides, so (2,3) is unlocked and (4,7) is locked in spite of unlocked column 7.
    // With no row style, the column decides, as for (5,7) and (3,7). Where none of these exists,
    // as at (3,2) and (9,9), the cell is locked.
    const Case cases[] = {
        {2, 2, true},  {2, 3, false}, {4, 7, true}, {5, 7, false},
        {3, 7, false}, {3, 2, true},  {9, 9, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isCellLocked(c.row, c.column, cells, sheet), c.locked)
            << c.row << "," << c.column;

    // The arguments are the row and then the column, both counted from 1, while the sentence puts
    // the column letters first: (3, 2) becomes B3. The second call checks the three-letter name of
    // the last column, 16,384, which is XFD.
    const ExcelError error = lockedCellError(3, 2);
    EXPECT_EQ(error.kind(), ExcelError::Kind::protectedSheet);
    EXPECT_EQ(error.description(), "B3 is locked on a protected sheet.");
    EXPECT_EQ(lockedCellError(1'048'576, 16'384).description(),
              "XFD1048576 is locked on a protected sheet.");
}

} // namespace
} // namespace excelengine
