/*
 * Checks partial cell insertion at two levels. Single formula texts go straight through
 * textAfterCellInsertion, while small packages built in memory go through
 * ExcelDocument::insertCells and are then examined as written XML and, in one test, as the
 * workbook model too. A refusal is recognised by its whole sentence, so rewording one in the
 * engine means changing it here as well. Refused edits on a document are also checked for leaving
 * its parts as they were.
 */
#include "ExcelEngine/document/CellInsertion.h"

#include "ExcelEngine/document/ExcelDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using namespace testsupport;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;

// Expected when a range reaches into the band of rows or columns that shifts but also sticks out
// of it. Pushing B5:B6 right shifts rows 5 to 6, so B1:B10 would be torn. A1:A10 is refused as
// well, although column A lies left of the block: crossing the band is enough.
constexpr std::string_view rangeRefusal =
    "Cell insertion with range formulas requires inserting entire rows or columns instead.";
// The formula rewriter gets the text, the insertion and the formula's own sheet, but nothing that
// says where a name points. SUM(Totals) is therefore refused even when it stands on Sheet2 and the
// block on Sheet1.
constexpr std::string_view nameRefusal =
    "Cell insertion with named or structured references requires inserting entire rows or "
    "columns instead.";
// The limits are 1,048,576 rows and 16,384 columns, and both a shifted reference and a shifted
// cell can run past them.
constexpr std::string_view limitRefusal = "Inserting cells would exceed Excel's limits.";
constexpr std::string_view partRefusal = "Insert entire rows or columns in workbooks containing "
                                         "drawings, tables or coordinate metadata.";
constexpr std::string_view sharedRefusal =
    "Insert entire rows or columns when the workbook contains shared or array formulas.";
// Depends on the edited sheet alone: merged cells on another sheet do not stop the insertion.
constexpr std::string_view metadataRefusal =
    "Insert entire rows or columns when this sheet contains range metadata.";
constexpr std::string_view addressRefusal = "A cell address is missing.";

// The formula text after the insertion, or the sentence it is refused with.
std::string formulaAfter(std::string_view formula, const CellRange &block, bool down,
                         const std::optional<std::string> &ownSheet = "Sheet1") {
    try {
        // The insertion is on Sheet1 in every case, while ownSheet is the sheet the formula stands
        // on, which decides what an unqualified reference means. Only an ExcelError becomes text
        // here; another exception escapes and fails the test.
        return textAfterCellInsertion(formula, CellInsertion{"Sheet1", block, down}, ownSheet);
    } catch (const ExcelError &error) {
        return error.description();
    }
}

TEST(CellInsertionFormulas, MoveReferencesIntoTheShiftedRegionAndRefuseTornRanges) {
    // Arguments run first row, first column, last row, last column. The block's size sets the
    // shift: B2:C3 moves cells by two rows when pushed down and by two columns when pushed right.
    const CellRange b2c3(2, 2, 3, 3);
    const CellRange b5b6(5, 2, 6, 2);
    const CellRange b1b10(1, 2, 10, 2);
    const CellRange b11b12(11, 2, 12, 2);
    struct Case {
        std::string_view formula;
        CellRange block;
        bool down;
        std::optional<std::string> ownSheet;
        std::string_view expected;
    };
    // With B2:C3 pushed down, only columns B and C from row 2 on move: B5 becomes B7, while D5, A9
    // and B1 stay. An unqualified B5 on Sheet2, or with no own sheet, stays too. Sheet names match
    // without regard to case, and the rewritten text drops quotes it does not need. Whole rows and
    // columns follow the range rule: 3:3 fits the band of a push right but crosses that of a push
    // down. At the edges, B1048575 would land in row 1,048,577 and XFC2, column 16,383, in column
    // 16,385.
    const Case cases[] = {
        {"B5+D5", b2c3, true, "Sheet1", "B7+D5"},
        {"$B$5*C2", b2c3, true, "Sheet1", "$B$7*C4"},
        {"A9+B1", b2c3, true, "Sheet1", "A9+B1"},
        {"Sheet1!B5", b2c3, true, "Sheet2", "Sheet1!B7"},
        {"'sheet1'!B5", b2c3, true, "Sheet2", "sheet1!B7"},
        {"B5", b2c3, true, "Sheet2", "B5"},
        {"B5", b2c3, true, std::nullopt, "B5"},
        {"B2+B4", b2c3, false, "Sheet1", "D2+B4"},
        {"SUM(B1:B10)", b5b6, false, "Sheet1", rangeRefusal},
        {"SUM(A1:A10)", b5b6, false, "Sheet1", rangeRefusal},
        {"SUM(Sheet1!A1:A10)", b5b6, false, "Sheet2", rangeRefusal},
        {"SUM(A1:A10)", b5b6, false, "Sheet2", "SUM(A1:A10)"},
        {"SUM(B1:B10)", b1b10, false, "Sheet1", "SUM(C1:C10)"},
        {"SUM(B1:B10)", b11b12, false, "Sheet1", "SUM(B1:B10)"},
        {"SUM(B1:B10)", CellRange(1, 2, 1, 2), true, "Sheet1", "SUM(B2:B11)"},
        {"SUM(Totals)", b2c3, true, "Sheet2", nameRefusal},
        {"SUM(Sales[Price])", b2c3, false, "Sheet1", nameRefusal},
        {"SUM(3:3)", b2c3, true, "Sheet1", rangeRefusal},
        {"SUM(3:3)", b2c3, false, "Sheet1", "SUM(3:3)"},
        {"SUM(C:C)", b2c3, false, "Sheet1", rangeRefusal},
        {"SUM(C:C)", b2c3, true, "Sheet1", "SUM(C:C)"},
        {"B1048575", b2c3, true, "Sheet1", limitRefusal},
        {"XFC2", CellRange(2, 2, 2, 3), false, "Sheet1", limitRefusal},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formulaAfter(c.formula, c.block, c.down, c.ownSheet), c.expected)
            << c.formula << (c.down ? " down" : " right");
}

// Sheet1 holds a block of values and formulas; Sheet2 reads it from a formula, a conditional
// format and a validation list, which all follow the cells.
Parts insertionParts() {
    // A6 reads one cell that moves and one that stays, and B6 is a formula that itself moves. A9
    // lies below the block but outside its columns, so it must not move.
    Parts parts = workbookParts(
        {"<row r=\"2\" spans=\"1:4\"><c r=\"B2\"><v>1</v></c><c r=\"C2\"><v>2</v></c>"
         "<c r=\"D2\"><v>3</v></c></row>"
         "<row r=\"5\"><c r=\"B5\"><v>5</v></c><c r=\"D5\"><v>7</v></c></row>"
         "<row r=\"6\"><c r=\"A6\"><f>B5+D5</f><v>12</v></c><c r=\"B6\"><f>$B$5</f><v>5</v></c>"
         "</row><row r=\"9\"><c r=\"A9\"><v>9</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><f>Sheet1!B5*2</f><v>10</v></c></row>"});
    std::string &sheet1 = parts[sheetPath];
    sheet1.insert(sheet1.find("<sheetData>"), "<dimension ref=\"A2:D9\"/>");
    std::string &sheet2 = parts["xl/worksheets/sheet2.xml"];
    // The worksheet schema wants conditionalFormatting after sheetData and dataValidations after
    // that, so both go in just before the closing tag, in this order.
    sheet2.insert(sheet2.find("</worksheet>"),
                  "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" priority=\"1\">"
                  "<formula>Sheet1!B5&gt;0</formula></cfRule></conditionalFormatting>"
                  "<dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"A2\">"
                  "<formula1>Sheet1!$B$5:$B$6</formula1></dataValidation></dataValidations>");
    return parts;
}

TEST(InsertCells, DownMovesCellsFormulasAndReadersOnOtherSheets) {
    const Parts parts = insertionParts();
    ExcelDocument document = openedDocument(parts);
    // Columns B and C shift by two rows from row 2 on; columns A and D keep their places, so
    // existing rows are split between cells that go and cells that stay.
    document.insertCells(0, CellRange(2, 2, 3, 3), true);
    // Parts the edit has no business with keep their bytes.
    EXPECT_EQ(partText(document, "xl/styles.xml"), parts.at("xl/styles.xml"));
    EXPECT_EQ(partText(document, "xl/_rels/workbook.xml.rels"),
              parts.at("xl/_rels/workbook.xml.rels"));

    const std::string sheet1 = partText(document, sheetPath);
    // Row 2 keeps its element and its spans attribute for D2, although B2 and C2 have left it.
    EXPECT_NE(sheet1.find("<row r=\"2\" spans=\"1:4\"><c r=\"D2\"><v>3</v></c></row>"),
              std::string::npos)
        << sheet1;
    // The fixture has no row 4, so the edit has to create one and place it in order between rows 2
    // and 5.
    EXPECT_NE(sheet1.find("<row r=\"4\"><c r=\"B4\"><v>1</v></c><c r=\"C4\"><v>2</v></c></row>"),
              std::string::npos)
        << sheet1;
    EXPECT_NE(sheet1.find("<row r=\"5\"><c r=\"D5\"><v>7</v></c></row>"), std::string::npos)
        << sheet1;
    // A6 stays while its reference to B5 follows the value to B7. The cached 12 remains valid,
    // since the formula still adds the same 5 and 7.
    EXPECT_NE(sheet1.find("<row r=\"6\"><c r=\"A6\"><f>B7+D5</f><v>12</v></c></row>"),
              std::string::npos)
        << sheet1;
    EXPECT_NE(sheet1.find("<row r=\"7\"><c r=\"B7\"><v>5</v></c></row>"), std::string::npos)
        << sheet1;
    // The formula from B6 both moves to B8 and has its own reference rewritten; the dollar signs
    // do not hold the reference back.
    EXPECT_NE(sheet1.find("<row r=\"8\"><c r=\"B8\"><f>$B$7</f><v>5</v></c></row>"),
              std::string::npos)
        << sheet1;
    EXPECT_NE(sheet1.find("<row r=\"9\"><c r=\"A9\"><v>9</v></c></row>"), std::string::npos);
    // The lowest moved cell is B8, still inside A2:D9, so the dimension need not grow.
    EXPECT_NE(sheet1.find("<dimension ref=\"A2:D9\"/>"), std::string::npos) << sheet1;

    const std::string sheet2 = partText(document, "xl/worksheets/sheet2.xml");
    EXPECT_NE(sheet2.find("<f>Sheet1!B7*2</f>"), std::string::npos) << sheet2;
    EXPECT_NE(sheet2.find("<formula>Sheet1!B7&gt;0</formula>"), std::string::npos) << sheet2;
    // B5:B6 can follow as a whole because it lies within the shifted columns B to C.
    EXPECT_NE(sheet2.find("<formula1>Sheet1!$B$7:$B$8</formula1>"), std::string::npos) << sheet2;

    // The model must agree with the written XML without the package being opened again. Its value
    // takes row, then column, so (7, 2) is B7.
    const zedaridev::Sheet &model = document.workbook().sheets[0];
    EXPECT_EQ(model.value(7, 2), CellValue::integer(5));
    EXPECT_EQ(model.value(4, 3), CellValue::integer(2));
    EXPECT_EQ(model.value(2, 4), CellValue::integer(3));
    EXPECT_FALSE(model.value(2, 2).has_value());
    EXPECT_TRUE(document.isChanged());
}

TEST(InsertCells, RightMovesTheRowsOfTheBlockAndGrowsTheDimension) {
    // The cells of row 2 are out of order on purpose and one address is in lower case. The result
    // must be sorted and in capitals: B2 becomes D2 and c2 becomes E2. B4 lies below the block's
    // rows 2 to 3 and stays.
    Parts parts = workbookParts({"<row r=\"2\"><c r=\"A2\"/><c r=\"c2\"><v>3</v></c>"
                                 "<c r=\"B2\"><v>2</v></c></row>"
                                 "<row r=\"4\"><c r=\"B4\"><v>4</v></c></row>"});
    std::string &sheet = parts[sheetPath];
    sheet.insert(sheet.find("<sheetData>"), "<dimension ref=\"A2:C4\"/>");
    ExcelDocument document = openedDocument(parts);
    document.insertCells(0, CellRange(2, 2, 3, 3), false);
    const std::string written = partText(document, sheetPath);
    EXPECT_NE(written.find("<row r=\"2\"><c r=\"A2\"/><c r=\"D2\"><v>2</v></c>"
                           "<c r=\"E2\"><v>3</v></c></row><row r=\"4\"><c r=\"B4\"><v>4</v></c>"
                           "</row>"),
              std::string::npos)
        << written;
    // The old C2 now stands in E2, two columns beyond the recorded C, so the dimension must widen
    // to E while its rows stay the same.
    EXPECT_NE(written.find("<dimension ref=\"A2:E4\"/>"), std::string::npos) << written;
}

TEST(InsertCells, RefusesWhatThePartialShiftCannotFollow) {
    const std::string sheet2 = "xl/worksheets/sheet2.xml";
    // An empty sentence means that the insertion must succeed. The kind counts only for refusals,
    // and most of them are unsafeEdit.
    struct Case {
        std::string_view name;
        PartsChange change;
        std::string_view sentence;
        ExcelError::Kind kind = ExcelError::Kind::unsafeEdit;
    };
    // The block is B1:C1 pushed down, a shift of one row in columns B and C. Much of the metadata
    // sits at F1 or G1, outside those columns, so its mere presence on the sheet is what refuses.
    // The formula with t="normal" is refused from the other sheet for carrying the attribute,
    // though it is neither shared nor an array. An empty B1048576 still counts as a cell that
    // would fall off the sheet.
    const Case cases[] = {
        {"a comment", addedPart("xl/comments1.xml"), partRefusal},
        {"a legacy drawing", addedPart("xl/drawings/vmlDrawing1.vml"), partRefusal},
        {"a chart", addedPart("xl/charts/chart1.xml"), partRefusal},
        {"a table", addedPart("xl/tables/table1.xml"), partRefusal},
        {"an external link", addedPart("xl/externalLinks/externalLink1.xml"), partRefusal},
        {"a threaded comment", addedPart("xl/threadedComments/threadedComment1.xml"), partRefusal},
        {"a person list", addedPart("xl/persons/person.xml"), partRefusal},
        {"a slicer", addedPart("xl/slicers/slicer1.xml"), partRefusal},
        {"a timeline", addedPart("xl/timelines/timeline1.xml"), partRefusal},
        {"a query table", addedPart("xl/queryTables/queryTable1.xml"), partRefusal},
        {"a connection list", addedPart("xl/connections.xml"), partRefusal},
        {"rich data", addedPart("xl/richData/rdrichvalue.xml"), partRefusal},
        {"a normal formula with t on another sheet",
         appendedRows(sheet2, "<row r=\"3\"><c r=\"A3\"><f t=\"normal\">1</f></c></row>"),
         sharedRefusal},
        {"merged cells on the edited sheet",
         appendedToWorksheet(sheetPath,
                             "<mergeCells count=\"1\"><mergeCell ref=\"F1:G1\"/></mergeCells>"),
         metadataRefusal},
        {"an autoFilter", appendedToWorksheet(sheetPath, "<autoFilter ref=\"F1:G4\"/>"),
         metadataRefusal},
        {"hyperlinks",
         appendedToWorksheet(sheetPath, "<hyperlinks><hyperlink ref=\"F1\"/></hyperlinks>"),
         metadataRefusal},
        {"row breaks",
         appendedToWorksheet(sheetPath, "<rowBreaks count=\"1\"><brk id=\"9\"/></rowBreaks>"),
         metadataRefusal},
        {"an extension list", appendedToWorksheet(sheetPath, "<extLst/>"), metadataRefusal},
        {"merged cells on another sheet",
         appendedToWorksheet(sheet2,
                             "<mergeCells count=\"1\"><mergeCell ref=\"F1:G1\"/></mergeCells>"),
         ""},
        {"an empty cell pushed past the last row",
         appendedRows(sheetPath, "<row r=\"1048576\"><c r=\"B1048576\"/></row>"), limitRefusal,
         ExcelError::Kind::invalidInput},
        {"a cell pushed into the last row",
         appendedRows(sheetPath, "<row r=\"1048574\"><c r=\"B1048574\"/></row>"), ""},
        {"a cell without its address",
         appendedRows(sheetPath, "<row r=\"7\"><c><v>1</v></c></row>"), addressRefusal,
         ExcelError::Kind::invalidPackage},
        {"a row without its number", appendedRows(sheetPath, "<row><c r=\"A7\"/></row>"),
         addressRefusal, ExcelError::Kind::invalidPackage},
        {"a range read from another sheet",
         appendedRows(sheet2, "<row r=\"3\"><c r=\"A3\"><f>SUM(Sheet1!A1:C1)</f></c></row>"),
         rangeRefusal},
    };
    for (const Case &c : cases) {
        Parts parts = workbookParts({"<row r=\"1\"><c r=\"B1\"><v>1</v></c></row>", ""});
        c.change(parts);
        ExcelDocument document = openedDocument(parts);
        // Taken before the edit, as the reference for what a refused insertion must leave
        // unchanged.
        const ExcelDocument before = document;
        const std::string sentence = excelErrorSentence(
            [&] { document.insertCells(0, CellRange(1, 2, 1, 3), true); }, c.kind);
        EXPECT_EQ(sentence, c.sentence.empty() ? "(no error)" : c.sentence) << c.name;
        if (!c.sentence.empty()) {
            // Sheet1 was rewritten in the copy before Sheet2 refused; the document keeps its own.
            EXPECT_EQ(partText(document, sheetPath), partText(before, sheetPath)) << c.name;
            EXPECT_FALSE(document.isChanged()) << c.name;
        }
    }
}

TEST(InsertCells, DefinedNamesFollowAndRefuseAsFormulasDo) {
    const auto withNames = [](std::string names) {
        Parts parts = workbookParts({"<row r=\"5\"><c r=\"B5\"><v>5</v></c></row>", ""});
        std::string &workbook = parts["xl/workbook.xml"];
        workbook.insert(workbook.find("</workbook>"), "<definedNames>" + names + "</definedNames>");
        return openedDocument(parts);
    };
    // An unqualified reference in a name is read against the sheet that localSheetId gives,
    // counted from 0. Pushing B2:B3 down by two therefore takes Rate from B5 to B7 and Local from
    // B6 to B8, while Other belongs to the second sheet and keeps B6.
    ExcelDocument document =
        withNames("<definedName name=\"Rate\">Sheet1!$B$5</definedName>"
                  "<definedName name=\"Local\" localSheetId=\"0\">$B$6</definedName>"
                  "<definedName name=\"Other\" localSheetId=\"1\">$B$6</definedName>");
    document.insertCells(0, CellRange(2, 2, 3, 2), true);
    const std::string workbook = partText(document, "xl/workbook.xml");
    EXPECT_NE(workbook.find(">Sheet1!$B$7<"), std::string::npos) << workbook;
    EXPECT_NE(workbook.find("localSheetId=\"0\">$B$8<"), std::string::npos) << workbook;
    EXPECT_NE(workbook.find("localSheetId=\"1\">$B$6<"), std::string::npos) << workbook;

    // Only column B shifts, so A1:C1 would be torn with its middle cell moved and its ends left
    // behind.
    ExcelDocument torn = withNames("<definedName name=\"Area\">Sheet1!$A$1:$C$1</definedName>");
    EXPECT_EQ(excelErrorSentence([&] { torn.insertCells(0, CellRange(1, 2, 1, 2), true); }),
              rangeRefusal);

    // The missing closing bracket makes the formula unreadable. The edit must refuse and give the
    // name, because skipping it could leave a reference pointing at the old cell.
    ExcelDocument unreadable =
        withNames("<definedName name=\"Broken\">SUM(Sheet1!$B$5</definedName>");
    const ExcelDocument before = unreadable;
    EXPECT_EQ(excelErrorSentence([&] { unreadable.insertCells(0, CellRange(2, 2, 3, 2), true); }),
              "The defined name Broken has a formula this editor cannot read, so its references "
              "cannot be updated safely.");
    EXPECT_EQ(partText(unreadable, "xl/workbook.xml"), partText(before, "xl/workbook.xml"));
}

TEST(InsertCells, ChecksTargetAndProtectionFirst) {
    // The workbook has a single sheet, so index 3 does not exist. Row 1,048,577 in the next check
    // is one past the last row.
    ExcelDocument document = openedDocument(workbookParts({""}));
    EXPECT_EQ(excelErrorSentence([&] { document.insertCells(3, CellRange(1, 1, 1, 1), true); },
                                 ExcelError::Kind::invalidInput),
              "The selected sheet does not exist.");
    EXPECT_EQ(
        excelErrorSentence([&] { document.insertCells(0, CellRange(1, 1, 1'048'577, 1), true); },
                           ExcelError::Kind::invalidInput),
        "The cell is outside Excel's row or column limits.");
    Parts parts = workbookParts({""});
    std::string &sheet = parts[sheetPath];
    // The 12 is the length of "</sheetData>", which puts the protection element directly behind
    // it, where the schema allows it.
    sheet.insert(sheet.find("</sheetData>") + 12, "<sheetProtection sheet=\"1\"/>");
    ExcelDocument protectedDocument = openedDocument(parts);
    EXPECT_EQ(
        excelErrorSentence([&] { protectedDocument.insertCells(0, CellRange(1, 1, 1, 1), true); },
                           ExcelError::Kind::protectedSheet),
        "Unprotect the sheet before inserting cells.");
}

} // namespace
} // namespace excelengine
