/*
 * Runs cell, row and column moves on whole workbooks and checks the results twice, as cell values
 * and as the exact XML text of the parts. A test builds a set of parts keyed by path, lets change
 * functions edit that text, opens a document from it, makes the move, and then reads back through
 * workbook() and partText. Changes to the parts must come before the document is opened, since the
 * move works on what was opened. Sheets are counted from 0, while rows and columns are counted
 * from 1. Refused moves are checked by their sentence and by the document staying unchanged, down
 * to parts that were not stored again.
 */
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using namespace testsupport;
using zedaridev::CellRange;
using zedaridev::CellValue;

const std::string moveEditSheet2 = "xl/worksheets/sheet2.xml";
const std::string moveEditSheet3 = "xl/worksheets/sheet3.xml";
// Shared by the table parts and by the x: prefix that one refusal case declares, so both name the
// same spreadsheet namespace.
const std::string moveEditMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Sheet1 holds a 2 x 2 block at B2:C3 and a total of it in D1; Sheet2 reads B2 and Sheet3
// reads nothing of Sheet1. A workbook name covers the block, a chart plots B2:B3 and a table
// part carries an unqualified column formula.
Parts moveEditParts() {
    // The three strings become Sheet1, Sheet2 and Sheet3. The values are picked so that a moved
    // cell can be recognised: B2 is 3, C2 is 4, B3 is 1, and the 9 in Sheet2's C3 exists to be
    // overwritten by the cross-sheet move.
    Parts parts = workbookParts(
        {R"(<row r="1"><c r="A1"><v>1</v></c><c r="D1"><f>SUM(B2:C3)</f><v>10</v></c></row>)"
         R"(<row r="2" spans="1:3"><c r="B2"><v>3</v></c><c r="C2"><v>4</v></c></row>)"
         R"(<row r="3"><c r="B3"><v>1</v></c><c r="C3"><f>B2*2</f><v>6</v></c></row>)",
         R"(<row r="1"><c r="A1"><f>Sheet1!B2+1</f><v>4</v></c></row>)"
         R"(<row r="3"><c r="C3"><v>9</v></c></row>)",
         R"(<row r="1"><c r="A1"><f>1+1</f><v>2</v></c></row>)"});
    std::string &sheet1 = parts[sheetPath];
    // The dimension has to stand before sheetData. It starts at A1:D3, so a test can tell a
    // widened range from one left alone.
    sheet1.insert(sheet1.find("<sheetData>"), R"(<dimension ref="A1:D3"/>)");
    std::string &workbook = parts["xl/workbook.xml"];
    // The name is written with absolute references, which lets the tests check that the dollar
    // signs survive a move.
    workbook.insert(workbook.find("</workbook>"),
                    R"(<definedNames><definedName name="Block">Sheet1!$B$2:$C$3</definedName>)"
                    R"(</definedNames>)");
    // One series carries both kinds of reference: the values are qualified with Sheet1, the
    // categories are a bare $B$2. A chart part belongs to no sheet by itself, so just the first
    // can be tied to the moved block.
    parts["xl/charts/chart1.xml"] =
        R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart">)"
        R"(<c:chart><c:ser><c:val><c:numRef><c:f>Sheet1!$B$2:$B$3</c:f></c:numRef></c:val>)"
        R"(<c:cat><c:numRef><c:f>$B$2</c:f></c:numRef></c:cat></c:ser></c:chart></c:chartSpace>)";
    // The formula B2+1 looks as if it read the block but names no sheet. The table's own range
    // H1:H2 stays clear of the cells that the tests move.
    parts["xl/tables/table9.xml"] = "<table xmlns=\"" + moveEditMainNamespace
                                    + R"(" id="9" name="Other" displayName="Other" ref="H1:H2">)"
                                      R"(<tableColumns count="1"><tableColumn id="1" name="X">)"
                                      R"(<calculatedColumnFormula>B2+1</calculatedColumnFormula>)"
                                      R"(</tableColumn></tableColumns></table>)";
    return parts;
}

bool isStoredAsRead(const ExcelDocument &document, std::string_view part) {
    // A part whose entry has no content of its own is still the one that was opened. The entry is
    // dereferenced unchecked, so the part must exist in the package.
    return detail::DocumentInternals::package(document)->entryNamed(part)->content() == nullptr;
}

TEST(MoveCells, SameSheetMoveCarriesTheBlockAndEveryReaderFollows) {
    // The block B2:C3 goes to E5, a shift of three rows and three columns, so it lands on E5:F6
    // without overlapping its old place.
    const Parts parts = moveEditParts();
    ExcelDocument document = openedDocument(parts);
    document.moveCells(0, CellRange(2, 2, 3, 3), 0, 5, 5);

    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    // B2's 3 arrives at row 5, column 5, and B3's 1 one row below it. The old B2 must be gone from
    // the model as well as from the XML.
    EXPECT_EQ(sheet.value(5, 5), CellValue::integer(3));
    EXPECT_EQ(sheet.value(6, 5), CellValue::integer(1));
    EXPECT_FALSE(sheet.value(2, 2).has_value());
    const std::string sheet1 = partText(document, sheetPath);
    // C3 becomes F6 and its B2*2 becomes E5*2. The match includes the closing cell tag right after
    // the formula, so it also proves that the cached 6 was dropped when the formula changed.
    EXPECT_NE(sheet1.find(R"(<c r="F6"><f>E5*2</f></c>)"), std::string::npos) << sheet1;
    EXPECT_NE(sheet1.find("<f>SUM(E5:F6)</f>"), std::string::npos) << sheet1;
    // The old range A1:D3 grows to take in the landed block: its last row goes from 3 to 6 and its
    // last column from D to F.
    EXPECT_NE(sheet1.find(R"(<dimension ref="A1:F6"/>)"), std::string::npos) << sheet1;
    EXPECT_NE(partText(document, moveEditSheet2).find("<f>Sheet1!E5+1</f>"), std::string::npos);
    EXPECT_NE(partText(document, "xl/workbook.xml").find("Sheet1!$E$5:$F$6"), std::string::npos);

    // The chart's qualified series follows; its unqualified reference and the table's formula
    // mean no sheet and stay, so the table part is not stored again.
    const std::string chart = partText(document, "xl/charts/chart1.xml");
    EXPECT_NE(chart.find("<c:f>Sheet1!$E$5:$E$6</c:f>"), std::string::npos) << chart;
    EXPECT_NE(chart.find("<c:f>$B$2</c:f>"), std::string::npos) << chart;
    EXPECT_TRUE(isStoredAsRead(document, "xl/tables/table9.xml"));
    // Sheet3 reads nothing of the block and must stay as opened, while Sheet2 had to be rewritten.
    // Together the two checks show that the move stores a sheet again because of its content, not
    // as a matter of course.
    EXPECT_TRUE(isStoredAsRead(document, moveEditSheet3));
    EXPECT_FALSE(isStoredAsRead(document, moveEditSheet2));
    EXPECT_TRUE(document.isChanged());
}

TEST(MoveCells, CrossSheetMoveQualifiesReferencesAndOverwritesTheTarget) {
    ExcelDocument document = openedDocument(moveEditParts());
    // B2:C3 of Sheet1 goes to C3 of Sheet2, a shift of one row and one column, so the target area
    // is C3:D4 and covers the cell holding 9.
    document.moveCells(0, CellRange(2, 2, 3, 3), 1, 3, 3);

    const zedaridev::Sheet &target = document.workbook().sheets[1];
    EXPECT_EQ(target.value(3, 3), CellValue::integer(3));
    EXPECT_EQ(target.value(4, 3), CellValue::integer(1));
    EXPECT_FALSE(document.workbook().sheets[0].value(2, 2).has_value());
    const std::string sheet1 = partText(document, sheetPath);
    // The total stays on Sheet1 while its cells leave, so a reference that needed no sheet name
    // before now gains Sheet2 as qualifier.
    EXPECT_NE(sheet1.find("<f>SUM(Sheet2!C3:D4)</f>"), std::string::npos) << sheet1;
    // The sheet the cells left keeps its dimension.
    EXPECT_NE(sheet1.find(R"(<dimension ref="A1:D3"/>)"), std::string::npos) << sheet1;
    const std::string sheet2 = partText(document, moveEditSheet2);
    // A qualifier stays a qualifier; the moved formula's own reference needs none on Sheet2,
    // and C3's old 9 is overwritten.
    EXPECT_NE(sheet2.find("<f>Sheet2!C3+1</f>"), std::string::npos) << sheet2;
    // C3 of the old sheet lands on D4 with its reference turned from B2 into C3. It moved together
    // with the cell it reads, which is why no sheet name appears.
    EXPECT_NE(sheet2.find(R"(<c r="D4"><f>C3*2</f></c>)"), std::string::npos) << sheet2;
    EXPECT_EQ(sheet2.find("<v>9</v>"), std::string::npos) << sheet2;
    EXPECT_NE(partText(document, "xl/workbook.xml").find("Sheet2!$C$3:$D$4"), std::string::npos);

    // Moving the block back brings the references home, with the qualifiers they gained.
    document.moveCells(1, CellRange(3, 3, 4, 4), 0, 2, 2);
    EXPECT_NE(partText(document, sheetPath).find("<f>SUM(Sheet1!B2:C3)</f>"), std::string::npos);
    // The formula is back to its first text but without the cached 6, because the first move
    // dropped that value and the second has none to restore.
    EXPECT_NE(partText(document, sheetPath).find(R"(<c r="C3"><f>B2*2</f></c>)"),
              std::string::npos);
    EXPECT_NE(partText(document, "xl/workbook.xml").find("Sheet1!$B$2:$C$3"), std::string::npos);
    EXPECT_EQ(document.workbook().sheets[0].value(2, 2), CellValue::integer(3));
}

TEST(MoveCells, EmptyRowsStillMoveTheirReadersAndWidenTheTarget) {
    // Rows 10 and 11 hold nothing; whatever reads them follows, and rows 1 and 2 are cleared.
    Parts parts = moveEditParts();
    // Sheet3 gets a formula with one reference into the moved rows and one into the rows they land
    // on, so a single cell shows both outcomes.
    parts[moveEditSheet3] = dovevadaz::testsupport::worksheetXML(
        R"(<sheetData><row r="1"><c r="A1"><f>Sheet1!A10+Sheet1!B2</f></c></row></sheetData>)");
    ExcelDocument document = openedDocument(parts);
    // The block is rows 10 and 11 over all 16,384 columns and goes to A1, so the target is rows 1
    // and 2 in full width.
    document.moveCells(0, CellRange(10, 1, 11, 16'384), 0, 1, 1);
    // A10 follows to A1. B2 lay in the overwritten area, so its reference turns into #REF! and
    // loses the sheet name, even though an empty cell is what replaced it.
    EXPECT_NE(partText(document, moveEditSheet3).find("<f>Sheet1!A1+#REF!</f>"), std::string::npos)
        << partText(document, moveEditSheet3);
    // Empty source cells clear the target too: the 1 in A1 and the 3 in B2 are both gone.
    EXPECT_FALSE(document.workbook().sheets[0].value(1, 1).has_value());
    EXPECT_FALSE(document.workbook().sheets[0].value(2, 2).has_value());
    // The target A1:XFD2 joined with the old range A1:D3 gives A1:XFD3. The widening follows the
    // target area, not the cells that hold something.
    EXPECT_NE(partText(document, sheetPath).find(R"(<dimension ref="A1:XFD3"/>)"),
              std::string::npos)
        << partText(document, sheetPath);
}

TEST(MoveCells, MergesLinksRulesAndPicturesTravelWithTheBlock) {
    Parts parts = moveEditParts();
    // Each element is placed to test one relation to the block B2:C3: a merge inside it, a merge
    // in the target E5:F6, a rule range with one area inside and one outside, and a link on its
    // last cell. The call returns a function, which is applied to the parts at once.
    appendedToWorksheet(sheetPath, R"(<mergeCells count="2"><mergeCell ref="B2:C2"/>)"
                                   R"(<mergeCell ref="E6:F6"/></mergeCells>)"
                                   R"(<conditionalFormatting sqref="B3 K1">)"
                                   R"(<cfRule type="expression" priority="1">)"
                                   R"(<formula>B3&gt;0</formula></cfRule></conditionalFormatting>)"
                                   R"(<hyperlinks><hyperlink ref="C3" location="Sheet2!A1"/>)"
                                   R"(</hyperlinks><drawing r:id="rId1"/>)")(parts);
    // The id must match the r:id of the drawing element above, as that is how the sheet finds its
    // drawing part.
    parts["xl/worksheets/_rels/sheet1.xml.rels"] =
        dovevadaz::testsupport::relationshipsXML({{"rId1", "drawing", "../drawings/drawing1.xml"}});
    // Anchor markers count from 0, so column 2 and row 2 mean cell C3, the last cell of the block.
    parts["xl/drawings/drawing1.xml"] =
        R"(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing">)"
        R"(<xdr:oneCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff>)"
        R"(<xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="1" cy="1"/>)"
        R"(<xdr:sp/><xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>)";

    ExcelDocument document = openedDocument(parts);
    document.moveCells(0, CellRange(2, 2, 3, 3), 0, 5, 5);
    const std::string sheet1 = partText(document, sheetPath);
    // The merge in the block moves, the one the block lands on goes; the rule's range and its
    // formula move, the link's cell moves, the picture's anchor follows its cell.
    EXPECT_NE(sheet1.find(R"(<mergeCells count="1"><mergeCell ref="E5:F5"/></mergeCells>)"),
              std::string::npos)
        << sheet1;
    // Of the two areas B3 and K1 only the first lies in the block, so the list is rewritten area
    // by area and K1 keeps its place.
    EXPECT_NE(sheet1.find(R"(<conditionalFormatting sqref="E6 K1">)"), std::string::npos);
    EXPECT_NE(sheet1.find("<formula>E6&gt;0</formula>"), std::string::npos) << sheet1;
    // The cell of the link moves from C3 to F6, while its location Sheet2!A1 points outside the
    // block and stays.
    EXPECT_NE(sheet1.find(R"(<hyperlink ref="F6" location="Sheet2!A1"/>)"), std::string::npos);
    const std::string drawing = partText(document, "xl/drawings/drawing1.xml");
    // C3 moves to F6, which is column 5 and row 5 when counted from 0.
    EXPECT_NE(drawing.find("<xdr:col>5</xdr:col>"), std::string::npos) << drawing;
    EXPECT_NE(drawing.find("<xdr:row>5</xdr:row>"), std::string::npos) << drawing;

    // Across sheets the merge is carried to the target sheet, the link refuses.
    ExcelDocument across = openedDocument(parts);
    // Only B2:C2 moves here. The rule on B3 and the link and picture on C3 lie one row below, so
    // nothing in the block stands in the way of changing sheets.
    EXPECT_EQ(excelErrorSentence([&] { across.moveCells(0, CellRange(2, 2, 2, 3), 1, 5, 5); }),
              "(no error)");
    EXPECT_NE(
        partText(across, moveEditSheet2).find(R"(<mergeCells count="1"><mergeCell ref="E5:F5">)"),
        std::string::npos)
        << partText(across, moveEditSheet2);
    EXPECT_EQ(partText(across, sheetPath).find(R"(<mergeCell ref="B2:C2"/>)"), std::string::npos);
    ExcelDocument linked = openedDocument(parts);
    // C3 alone carries both the link and the picture's anchor, and one sentence covers these kinds
    // together.
    EXPECT_EQ(excelErrorSentence([&] { linked.moveCells(0, CellRange(3, 3, 3, 3), 1, 5, 5); }),
              "Hyperlinks, conditional formats, validations and pictures cannot move to another "
              "sheet yet; move them within the sheet or in Excel.");
}

// A table on Sheet1 over `ref`.
std::function<void(Parts &)> moveEditTable(std::string ref) {
    // The range is captured by copy because the returned function runs later, when the case is
    // applied and the argument is gone.
    return [ref](Parts &parts) {
        // This assigns the whole relationships part of Sheet1, so it cannot be combined with
        // another change that sets the same part; the later one would win.
        parts["xl/worksheets/_rels/sheet1.xml.rels"] =
            dovevadaz::testsupport::relationshipsXML({{"rId1", "table", "../tables/table1.xml"}});
        // The display name Sales is the one quoted by the refusal sentence, not the name T.
        parts["xl/tables/table1.xml"] =
            "<table xmlns=\"" + moveEditMainNamespace + R"(" id="1" name="T" displayName="Sales" )"
            + "ref=\"" + ref + R"("><tableColumns count="1"><tableColumn id="1" name="A"/>)"
            + "</tableColumns></table>";
    };
}

std::function<void(Parts &)> moveEditAppended(std::string sheet, std::string element) {
    return appendedToWorksheet(std::move(sheet), std::move(element));
}

// Rows appended to the sheetData of `sheet`.
std::function<void(Parts &)> moveEditRow(std::string sheet, std::string rows) {
    return appendedRows(std::move(sheet), std::move(rows));
}

TEST(MoveCells, ChecksRefuseWithTheirSentencesAndLeaveTheDocumentAlone) {
    const std::string limits = "The operation would extend beyond Excel's row or column limits.";
    const std::string protectedSheet = "Unprotect the sheet before moving cells.";
    const std::string table = "Moving cells in or onto the formatted table Sales is not supported.";
    const std::string prefixes =
        "The worksheets use different XML prefixes, so cells cannot move between them.";
    // Builds the expected sentence from the range as it is reported, which is without dollar
    // signs: the case written as $B$4:C4 expects B4:C4.
    const auto split = [](std::string_view range) {
        return "Moving cells would split the array or data-table formula at " + std::string(range)
               + ".";
    };
    // The text that stands for a call that threw nothing, which lets accepted and refused cases
    // share one comparison.
    const std::string none = "(no error)";
    const std::string locked = R"(<sheetProtection sheet="1"/>)";
    // Sheet2 written with x:sheetData.
    const auto prefixedSheet2 = [](Parts &parts) {
        std::string &xml = parts[moveEditSheet2];
        // Eleven characters are the length of the opening text including its space, so the
        // attributes that follow are kept. The prefix must be declared here before sheetData can
        // use it.
        xml.replace(xml.find("<worksheet "), 11,
                    "<worksheet xmlns:x=\"" + moveEditMainNamespace + "\" ");
        // Opening and closing tags are both renamed, 11 and 12 characters long, as the XML would
        // otherwise not be well formed.
        xml.replace(xml.find("<sheetData>"), 11, "<x:sheetData>");
        xml.replace(xml.find("</sheetData>"), 12, "</x:sheetData>");
    };
    // The two last fields have defaults, so most cases leave them out. A case that needs another
    // source sheet has to spell out the kind as well, because the fields are filled in order.
    struct Case {
        const char *name;
        std::vector<std::function<void(Parts &)>> changes;
        CellRange source;
        std::int64_t targetSheet;
        std::int64_t row;
        std::int64_t column;
        std::string expected;
        ExcelError::Kind kind = ExcelError::Kind::unsafeEdit;
        std::int64_t sourceSheet = 0;
    };
    // Most targets are H8, so a 2 x 2 block covers H8:I9 and the 3 x 2 block B2:C4 covers H8:I10.
    // A table at I9:I12 therefore shares I9 with the target, and an array at I9:J9 sticks out of
    // it while H9:I9 fits. At the sheet's end, two rows from 1,048,575 just fit, and from
    // 1,048,576 they would need row 1,048,577. A move onto itself succeeds even on a protected
    // sheet, so that check comes before the refusals.
    const Case cases[] = {
        {"onto itself, protected",
         {moveEditAppended(sheetPath, locked)},
         {2, 2, 3, 3},
         0,
         2,
         2,
         none},
        {"onto itself, blocked part",
         {addedPart("xl/pivotCache/pivotCacheDefinition1.xml")},
         {2, 2, 3, 3},
         0,
         2,
         2,
         none},
        {"past the last row",
         {},
         {2, 2, 3, 3},
         0,
         1'048'576,
         2,
         limits,
         ExcelError::Kind::invalidInput},
        {"onto the last row", {}, {2, 2, 3, 3}, 0, 1'048'575, 2, none},
        {"past the last column",
         {},
         {2, 2, 3, 3},
         0,
         2,
         16'384,
         limits,
         ExcelError::Kind::invalidInput},
        {"protected target only",
         {moveEditAppended(moveEditSheet2, locked)},
         {2, 2, 3, 3},
         1,
         1,
         1,
         protectedSheet,
         ExcelError::Kind::protectedSheet},
        {"table sharing a cell with the block",
         {moveEditTable("C3:D4")},
         {2, 2, 3, 3},
         0,
         8,
         8,
         table},
        {"table sharing a cell with the target",
         {moveEditTable("I9:I12")},
         {2, 2, 3, 3},
         0,
         8,
         8,
         table},
        {"table elsewhere", {moveEditTable("M1:M4")}, {2, 2, 3, 3}, 0, 8, 8, none},
        {"table on the sheet left, cross-sheet target",
         {moveEditTable("H8:H9")},
         {2, 2, 3, 3},
         1,
         8,
         8,
         none},
        {"notes on the sheet",
         {[](Parts &parts) {
             parts["xl/worksheets/_rels/sheet1.xml.rels"] =
                 dovevadaz::testsupport::relationshipsXML(
                     {{"rId1", "comments", "../comments1.xml"}});
             // The part holds no note at all, so the refusal depends on its presence and not on
             // which cells have notes.
             parts["xl/comments1.xml"] = "<comments/>";
         }},
         {2, 2, 3, 3},
         0,
         8,
         8,
         "Moving cells is blocked because xl/comments1.xml may contain coordinate references "
         "that this editor cannot update safely."},
        {"array inside the block, same sheet",
         {moveEditRow(sheetPath,
                      R"(<row r="4"><c r="B4"><f t="array" ref="B4:C4">1</f></c></row>)")},
         {2, 2, 4, 3},
         0,
         8,
         8,
         none},
        {"array inside the block, cross-sheet",
         {moveEditRow(sheetPath,
                      R"(<row r="4"><c r="B4"><f t="array" ref="B4:C4">1</f></c></row>)")},
         {2, 2, 4, 3},
         1,
         8,
         8,
         none},
        {"data table inside the block, same sheet",
         {moveEditRow(sheetPath,
                      R"(<row r="4"><c r="B4"><f t="dataTable" ref="B4:C4" r1="A1"/></c></row>)")},
         {2, 2, 4, 3},
         0,
         8,
         8,
         none},
        {"data table inside the block, cross-sheet",
         {moveEditRow(
             sheetPath,
             R"(<row r="4"><c r="B4"><f t="dataTable" ref="$B$4:C4" r1="A1"/></c></row>)")},
         {2, 2, 4, 3},
         1,
         8,
         8,
         split("B4:C4")},
        {"array across the block's edge",
         {moveEditRow(sheetPath,
                      R"(<row r="4"><c r="B4"><f t="array" ref="B4:C5">1</f></c></row>)")},
         {2, 2, 4, 3},
         0,
         8,
         8,
         split("B4:C5")},
        {"array of the block across the overlapping target",
         {moveEditRow(sheetPath,
                      R"(<row r="4"><c r="B4"><f t="array" ref="B4:C4">1</f></c></row>)")},
         {2, 2, 4, 3},
         0,
         3,
         2,
         none},
        {"array across the target's edge",
         {moveEditRow(moveEditSheet2,
                      R"(<row r="9"><c r="I9"><f t="array" ref="I9:J9">1</f></c></row>)")},
         {2, 2, 3, 3},
         1,
         8,
         8,
         split("I9:J9")},
        {"array inside the target is overwritten",
         {moveEditRow(moveEditSheet2,
                      R"(<row r="9"><c r="H9"><f t="array" ref="H9:I9">1</f></c></row>)")},
         {2, 2, 3, 3},
         1,
         8,
         8,
         none},
        {"prefixed sheetData, cross-sheet", {prefixedSheet2}, {2, 2, 3, 3}, 1, 8, 8, prefixes},
        {"prefixed sheetData, same sheet",
         {prefixedSheet2},
         {1, 1, 1, 1},
         1,
         5,
         5,
         none,
         ExcelError::Kind::unsafeEdit,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from fresh parts, so one case's changes cannot reach the next.
        Parts parts = moveEditParts();
        for (const auto &change : c.changes)
            change(parts);
        const ExcelDocument before = openedDocument(parts);
        ExcelDocument document = before;
        // The expected kind goes to the helper with the call, so that limits and protection can be
        // told apart from the default unsafe edit.
        const std::string sentence = excelErrorSentence(
            [&] { document.moveCells(c.sourceSheet, c.source, c.targetSheet, c.row, c.column); },
            c.kind);
        EXPECT_EQ(sentence, c.expected);
        // Accepted moves that really shift cells are left out here, as they do change the
        // document. What remains are the refusals and the moves whose target is the block's own
        // first cell on its own sheet.
        if (sentence != none
            || (c.targetSheet == c.sourceSheet && c.row == c.source.minRow
                && c.column == c.source.minColumn)) {
            EXPECT_FALSE(document.isChanged());
            // The text is compared with the parts after the case's changes. The next check is
            // stricter, because a part stored again with equal text would pass this one.
            EXPECT_EQ(partText(document, sheetPath), parts.at(sheetPath));
            EXPECT_TRUE(isStoredAsRead(document, sheetPath));
        }
    }
}

// Column A holds each row's number and column J reads it; row 1 counts 1 to 8 across A1:H1
// for column moves.
ExcelDocument numberedRows() {
    std::string rows;
    for (int row = 1; row <= 10; ++row) {
        const std::string r = std::to_string(row);
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + r + "</v></c>";
        // The extra cells go between A and J so that the row stays in column order. Their values
        // follow from the letter: B gives 2 and H gives 8.
        if (row == 1)
            for (char column = 'B'; column <= 'H'; ++column)
                rows += std::string("<c r=\"") + column + "1\"><v>"
                        + std::to_string(column - 'A' + 1) + "</v></c>";
        // J reads the A cell of its own row, so after a move the formula shows whether it was
        // adjusted to the row it landed in.
        rows += "<c r=\"J" + r + "\"><f>A" + r + "</f><v>" + r + "</v></c></row>";
    }
    return openedDocument(workbookParts({rows}));
}

// The values of A1:A10 (`columns` false) or A1:H1.
std::vector<std::optional<CellValue>> moveEditLine(const ExcelDocument &document, bool columns) {
    std::vector<std::optional<CellValue>> values;
    // Both directions read from Sheet1 with a fixed length, 8 columns or 10 rows. A cell without a
    // value stays in the list as an empty optional, so a gap shows up as a difference.
    for (int i = 1; i <= (columns ? 8 : 10); ++i)
        values.push_back(document.workbook().sheets[0].value(columns ? 1 : i, columns ? i : 1));
    return values;
}

std::vector<std::optional<CellValue>> moveEditIntegers(std::vector<int> numbers) {
    // Wraps plain numbers in the same optional type that moveEditLine returns, so the two lists
    // compare directly.
    std::vector<std::optional<CellValue>> values;
    for (const int number : numbers)
        values.push_back(CellValue::integer(number));
    return values;
}

TEST(MoveRowsOrColumns, BlocksLandBeforeTheTargetWithTheirFormulas) {
    ExcelDocument before = numberedRows();
    // Rows 5 to 7 go before row 2, so they become rows 2 to 4 and the old rows 2 to 4 slide down
    // by three.
    before.moveRowsOrColumns(0, 5, 7, false, 2);
    EXPECT_EQ(moveEditLine(before, false), moveEditIntegers({1, 5, 6, 7, 2, 3, 4, 8, 9, 10}));
    EXPECT_NE(partText(before, sheetPath).find(R"(<c r="J2"><f>A2</f>)"), std::string::npos);

    ExcelDocument after = numberedRows();
    // The target is numbered as before the move. Before row 10 means that rows 8 and 9 close up to
    // 7 and 8 minus the block's place, here rows 5 and 6, and the block ends in rows 7 to 9.
    after.moveRowsOrColumns(0, 5, 7, false, 10);
    EXPECT_EQ(moveEditLine(after, false), moveEditIntegers({1, 2, 3, 4, 8, 9, 5, 6, 7, 10}));
    EXPECT_NE(partText(after, sheetPath).find(R"(<c r="J9"><f>A9</f>)"), std::string::npos);

    ExcelDocument columns = numberedRows();
    // Columns B and C go before F, so D and E close up to the left and the block lands in columns
    // 4 and 5.
    columns.moveRowsOrColumns(0, 2, 3, true, 6);
    EXPECT_EQ(moveEditLine(columns, true), moveEditIntegers({1, 4, 5, 2, 3, 6, 7, 8}));
}

TEST(MoveRowsOrColumns, RowHeightsAndColumnWidthsTravelWithTheBlock) {
    Parts parts = workbookParts({R"(<row r="2" ht="30" customHeight="1"><c r="A2"><v>2</v></c>)"
                                 R"(</row><row r="5" ht="50" customHeight="1"><c r="A5"><v>5</v>)"
                                 R"(</c></row>)"});
    std::string &sheet = parts[sheetPath];
    // A single definition spans the full width of the sheet, the case where inserting columns must
    // push something past the end.
    sheet.insert(sheet.find("<sheetData>"),
                 R"(<cols><col min="1" max="16384" width="12" customWidth="1"/></cols>)");
    ExcelDocument rows = openedDocument(parts);
    rows.moveRowsOrColumns(0, 5, 5, false, 2);
    const zedaridev::Sheet &moved = rows.workbook().sheets[0];
    EXPECT_EQ(moved.value(2, 1), CellValue::integer(5));
    // Row 5 arrives at row 2 with height 50 and pushes the old row 2, with height 30, to row 3.
    EXPECT_EQ(moved.rowDimensions().at(2).height, 50.0);
    EXPECT_EQ(moved.rowDimensions().at(3).height, 30.0);
    // Row 5 now holds what was row 4, which had no height. Either no entry or an entry without a
    // height is accepted, and the contains check keeps at() from throwing.
    EXPECT_FALSE(moved.rowDimensions().contains(5) && moved.rowDimensions().at(5).height);

    // One definition for every column comes back one per column, with its width on every
    // column the insertion did not push off the sheet.
    ExcelDocument columns = openedDocument(parts);
    // Two columns are inserted, so the last column that keeps its definition is 16,384 minus 2,
    // which is 16,382.
    columns.moveRowsOrColumns(0, 2, 3, true, 6);
    const std::string written = partText(columns, sheetPath);
    EXPECT_NE(written.find(R"(<col min="16382" max="16382" width="12")"), std::string::npos);
    for (const std::int64_t column : {1, 4, 5, 16'382})
        EXPECT_EQ(columns.workbook().sheets[0].columnDimensions().at(column).width, 12.0) << column;
}

TEST(MoveRowsOrColumns, NoOpsAndRefusalsLeaveTheDocumentAlone) {
    const std::string outside = "The cell is outside Excel's row or column limits.";
    struct Case {
        std::int64_t first;
        std::int64_t last;
        bool columns;
        std::int64_t target;
        std::string expected;
    };
    // For the block 5 to 7, targets 5 to 8 leave the order as it is, 8 being the place right after
    // it. The empty block 5 to 4 also passes with target 5, yet fails on its count with target 1,
    // so the test for a move without effect comes first. The target one past the last row is
    // refused as outside, like 0.
    const Case cases[] = {
        {5, 7, false, 5, "(no error)"},
        {5, 7, false, 6, "(no error)"},
        {5, 7, false, 7, "(no error)"},
        {5, 7, false, 8, "(no error)"},
        {5, 4, false, 5, "(no error)"},
        {5, 4, false, 1, "The row count must be positive."},
        {5, 4, true, 1, "The column count must be positive."},
        {0, 2, false, 5, outside},
        {1, 2, false, 0, outside},
        {1, 2, true, 16'385, outside},
        {1, 2, false, 1'048'577, outside},
    };
    const ExcelDocument opened = numberedRows();
    for (const Case &c : cases) {
        ExcelDocument document = opened;
        // The helper is given invalidInput for every row of the table, since both the count and
        // the limit refusals are of that kind.
        EXPECT_EQ(excelErrorSentence(
                      [&] { document.moveRowsOrColumns(0, c.first, c.last, c.columns, c.target); },
                      ExcelError::Kind::invalidInput),
                  c.expected)
            << c.first << "..." << c.last << " before " << c.target;
        EXPECT_FALSE(document.isChanged());
        EXPECT_EQ(moveEditLine(document, false), moveEditLine(opened, false));
    }
}

TEST(MoveRowsOrColumns, ALaterStepsRefusalUndoesTheEarlierOnes) {
    // The insertion shifts the table, then the cell move refuses it: nothing of the insertion
    // may remain.
    Parts parts = workbookParts({R"(<row r="5"><c r="A5"><v>5</v></c></row>)"});
    // The table covers the two rows to be moved. Inserting two rows before row 2 takes it from
    // A5:A6 to A7:A8, and the cell move then meets it there.
    moveEditTable("A5:A6")(parts);
    ExcelDocument document = openedDocument(parts);
    EXPECT_EQ(excelErrorSentence([&] { document.moveRowsOrColumns(0, 5, 6, false, 2); }),
              "Moving cells in or onto the formatted table Sales is not supported.");
    EXPECT_FALSE(document.isChanged());
    // The table part was the one the insertion had to shift, so finding it as opened shows that
    // the earlier step was undone and not merely balanced by a reverse edit.
    EXPECT_TRUE(isStoredAsRead(document, "xl/tables/table1.xml"));
    EXPECT_TRUE(isStoredAsRead(document, sheetPath));
}

} // namespace
} // namespace excelengine
