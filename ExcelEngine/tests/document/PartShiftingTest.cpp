/*
 * Checks how row and column edits rewrite worksheets, defined names, tables, comments, drawings
 * and charts by comparing the written XML with exact expected text. Fragments go through
 * worksheetAfter or relatedPartAfter, which parse them, run the passes in the order an edit needs
 * and write the tree back. The PartCase tables serve twice: once for the exact comparison, and
 * again in the last test, which has a second parser read the same results. A case added to a table
 * therefore gets both checks. Refusals are compared by their full sentence, so rewording an error
 * means changing it here as well.
 */
#include "ExcelEngine/document/PartShifting.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace excelengine {
namespace {

using testsupport::excelErrorSentence;
using zedaridev::ByteBuffer;
using PartAxis = zedaridev::FormulaExpr::Axis;

// The index is the 1-based first row or column affected. A positive count inserts before it, a
// negative one deletes from it on: rows, 5, -2 removes rows 5 and 6, and old row 7 becomes row 5.
// The cases here give deleted table and column names in lower case, while the formulas spell them
// Sales and Price.
AxisShift partShift(PartAxis axis, std::int64_t index, std::int64_t count,
                    std::string editedSheet = "Sheet1", DeletedTableColumns deleted = {}) {
    return AxisShift{axis, index, count, std::move(editedSheet), std::move(deleted)};
}

// A worksheet part of Sheet1 (or of `sheetName`) after the passes a row or column edit runs:
// the sheetData and cols of the edited sheet, the changed formula cells against a workbook of
// Sheet1 and Sheet2, then the element walk.
std::string worksheetAfter(std::string_view children, const AxisShift &shift,
                           const std::string &sheetName = "Sheet1") {
    PreservingXML tree(ByteBuffer::copyOf("<worksheet>" + std::string(children) + "</worksheet>"),
                       worksheetKeying());
    XMLPiece &worksheet = tree.root;
    // The sheet's own cells and columns move only when it is the edited one. On another sheet,
    // only the formula collection and the element walk run.
    const bool edited = sheetName == shift.editedSheet;
    if (edited) {
        worksheet.editFirst("sheetData", [&](XMLPiece &sheetData) {
            shiftSheetDataRows(sheetData, shift.axis, shift.count, shift.index);
        });
        // Column definitions have no row positions, so a row shift leaves cols alone.
        if (shift.axis == PartAxis::columns)
            worksheet.editFirst("cols", [&](XMLPiece &cols) {
                shiftColumnDefinitions(cols, shift.count, shift.index);
            });
    }
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    // Must follow the sheetData move, since it looks at the cells where they now stand. The result
    // tells the walk which formulas changed; the cases show those cells losing their cached value,
    // while a formula that stays the same keeps it. A sheet name other than Sheet1 is taken as the
    // second sheet.
    const ChangedFormulaCells changed = collectChangedFormulaCells(
        worksheet, workbook, sheetName == "Sheet1" ? 0 : 1, shift, sheetName);
    shiftWorksheetPart(worksheet, {sheetName, edited, &changed}, shift);
    std::string written = tree.root.written();
    // Cuts off the 11 characters of the opening tag and the 12 of the closing one, 23 together.
    // This relies on the writer keeping both tags when no child is left: the case that empties its
    // lists then yields size - 23 = 0 and an empty string.
    written = written.substr(11, written.size() - 23);
    return written;
}

// With related false the set of related paths is empty, so the pass can recognise the part only by
// its path, as it does for a chart that belongs to another sheet.
std::string relatedPartAfter(std::string_view xml, std::string_view path, const AxisShift &shift,
                             bool related = true) {
    PreservingXML tree(ByteBuffer::copyOf(xml));
    const std::set<std::string> relatedPaths =
        related ? std::set<std::string>{std::string(path)} : std::set<std::string>{};
    shiftRelatedPart(tree.root, path, relatedPaths, shift);
    return tree.root.written();
}

// The views don't own their text. It has to live as long as the case tables, which holds for
// string literals and for constants at namespace scope.
struct PartCase {
    std::string_view name;
    std::string_view before;
    AxisShift shift;
    std::string_view after;
};

// Two results need some arithmetic. A frozen ySplit counts rows: with 4 frozen, inserting 3 at row
// 2 falls inside them and gives 7, and the top-left cell A5 becomes A8; deleting rows 2 and 3
// gives 2 and A3. A filter's colId counts from the left edge of its range: in B1:E20, colId 2 is
// column D. A column inserted at C moves D to E while the range still starts at B, so colId
// becomes 3.
const std::vector<PartCase> editedSheetCases = {
    {"a qualified formula moves, cells and rows with it",
     "<sheetData><row r=\"6\"><c r=\"A6\"><f>Sheet1!A5*$B$9</f><v>1</v></c></row>"
     "</sheetData>",
     partShift(PartAxis::rows, 5, 2),
     "<sheetData><row r=\"8\"><c r=\"A8\"><f>Sheet1!A7*$B$11</f></c></row></sheetData>"},
    {"a merge moves up", "<mergeCells count=\"1\"><mergeCell ref=\"A5:B6\"/></mergeCells>",
     partShift(PartAxis::rows, 2, -2),
     "<mergeCells count=\"1\"><mergeCell ref=\"A3:B4\"/></mergeCells>"},
    {"a deleted merge goes and the count follows",
     "<mergeCells count=\"2\"><mergeCell ref=\"A5:B6\"/><mergeCell ref=\"C1:D1\"/>"
     "</mergeCells>",
     partShift(PartAxis::rows, 5, -2),
     "<mergeCells count=\"1\"><mergeCell ref=\"C1:D1\"/></mergeCells>"},
    {"a merge list emptied by the edit goes",
     "<mergeCells count=\"1\"><mergeCell ref=\"A5:B6\"/></mergeCells><phoneticPr/>",
     partShift(PartAxis::rows, 5, -2), "<phoneticPr/>"},
    {"a merge without a range stays",
     "<mergeCells count=\"2\"><mergeCell/><mergeCell ref=\"A5:B6\"/></mergeCells>",
     partShift(PartAxis::rows, 5, -2), "<mergeCells count=\"1\"><mergeCell/></mergeCells>"},
    {"emptied hyperlink and validation lists go",
     "<dataValidations count=\"1\"><dataValidation sqref=\"A5\"><formula1>1</formula1>"
     "</dataValidation></dataValidations><hyperlinks><hyperlink ref=\"A5\" r:id=\"rId1\"/>"
     "</hyperlinks>",
     partShift(PartAxis::rows, 5, -1), ""},
    {"frozen rows grow with an insertion above their end",
     "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"4\" topLeftCell=\"A5\" "
     "activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\" "
     "activeCell=\"A5\" sqref=\"A5\"/></sheetView></sheetViews>",
     partShift(PartAxis::rows, 2, 3),
     "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"7\" topLeftCell=\"A8\" "
     "activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\" "
     "activeCell=\"A8\" sqref=\"A8\"/></sheetView></sheetViews>"},
    {"frozen rows shrink with a deletion",
     "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"4\" topLeftCell=\"A5\" "
     "state=\"frozen\"/></sheetView></sheetViews>",
     partShift(PartAxis::rows, 2, -2),
     "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"2\" topLeftCell=\"A3\" "
     "state=\"frozen\"/></sheetView></sheetViews>"},
    {"a split pane keeps its splits while its top-left cell and the view's move",
     "<sheetViews><sheetView topLeftCell=\"B5\" workbookViewId=\"0\"><pane xSplit=\"2000\" "
     "ySplit=\"3000\" topLeftCell=\"A5\" activePane=\"bottomLeft\"/></sheetView></sheetViews>",
     partShift(PartAxis::rows, 2, 3),
     "<sheetViews><sheetView topLeftCell=\"B8\" workbookViewId=\"0\"><pane xSplit=\"2000\" "
     "ySplit=\"3000\" topLeftCell=\"A8\" activePane=\"bottomLeft\"/></sheetView></sheetViews>"},
    {"a manual row break moves",
     "<rowBreaks count=\"2\" manualBreakCount=\"2\"><brk id=\"10\" max=\"16383\" man=\"1\"/>"
     "<brk id=\"3\" man=\"1\"/></rowBreaks>",
     partShift(PartAxis::rows, 5, 2),
     "<rowBreaks count=\"2\" manualBreakCount=\"2\"><brk id=\"12\" max=\"16383\" man=\"1\"/>"
     "<brk id=\"3\" man=\"1\"/></rowBreaks>"},
    {"a deleted row break goes and the counts follow",
     "<rowBreaks count=\"2\" manualBreakCount=\"2\"><brk id=\"10\" max=\"16383\" man=\"1\"/>"
     "<brk id=\"3\" man=\"1\"/></rowBreaks>",
     partShift(PartAxis::rows, 9, -2),
     "<rowBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"3\" man=\"1\"/></rowBreaks>"},
    {"column breaks stay on a row shift", "<colBreaks count=\"1\"><brk id=\"10\"/></colBreaks>",
     partShift(PartAxis::rows, 1, 5), "<colBreaks count=\"1\"><brk id=\"10\"/></colBreaks>"},
    {"the dimension grows", "<dimension ref=\"A1:D10\"/>", partShift(PartAxis::rows, 5, 2),
     "<dimension ref=\"A1:D12\"/>"},
    {"the dimension of deleted rows is A1", "<dimension ref=\"A1:D10\"/>",
     partShift(PartAxis::rows, 1, -10), "<dimension ref=\"A1\"/>"},
    {"a rule whose first row is deleted keeps its formula shifted to #REF!",
     "<conditionalFormatting sqref=\"A1:A10\"><cfRule type=\"expression\" priority=\"1\">"
     "<formula>A1&gt;5</formula></cfRule></conditionalFormatting>",
     partShift(PartAxis::rows, 1, -1),
     "<conditionalFormatting sqref=\"A1:A9\"><cfRule type=\"expression\" priority=\"1\">"
     "<formula>#REF!&gt;5</formula></cfRule></conditionalFormatting>"},
    {"a filter and its columns move with a column insertion",
     "<autoFilter ref=\"B1:E20\"><filterColumn colId=\"2\"/></autoFilter>",
     partShift(PartAxis::columns, 3, 1),
     "<autoFilter ref=\"B1:F20\"><filterColumn colId=\"3\"/></autoFilter>"},
    {"cell watches and web publishing ranges move; deleted ones go",
     "<cellWatches><cellWatch r=\"C7\"/><cellWatch r=\"C5\"/></cellWatches>"
     "<webPublishItems count=\"1\"><webPublishItem id=\"1\" divId=\"d\" sourceType=\"range\" "
     "sourceRef=\"A5:B9\" destinationFile=\"f.htm\"/></webPublishItems>",
     partShift(PartAxis::rows, 5, -1),
     "<cellWatches><cellWatch r=\"C6\"/></cellWatches>"
     "<webPublishItems count=\"1\"><webPublishItem id=\"1\" divId=\"d\" sourceType=\"range\" "
     "sourceRef=\"A5:B8\" destinationFile=\"f.htm\"/></webPublishItems>"},
    {"columns, cells and an array formula move with a column insertion",
     "<cols><col min=\"2\" max=\"2\" width=\"5\"/></cols><sheetData><row r=\"1\" "
     "spans=\"1:3\"><c r=\"B1\"><f t=\"array\" ref=\"B1:C1\">A1:A2*2</f><v>2</v></c></row>"
     "</sheetData>",
     partShift(PartAxis::columns, 1, 1),
     "<cols><col min=\"3\" max=\"3\" width=\"5\"/></cols><sheetData><row r=\"1\">"
     "<c r=\"C1\"><f t=\"array\" ref=\"C1:D1\">B1:B2*2</f></c></row></sheetData>"},
    {"a data table's input cells move with it",
     "<sheetData><row r=\"2\"><c r=\"B2\"><f t=\"dataTable\" ref=\"B2:C3\" dt2D=\"1\" "
     "r1=\"A9\" r2=\"A1\"/></c></row></sheetData>",
     partShift(PartAxis::rows, 5, 1),
     "<sheetData><row r=\"2\"><c r=\"B2\"><f t=\"dataTable\" ref=\"B2:C3\" dt2D=\"1\" "
     "r1=\"A10\" r2=\"A1\"/></c></row></sheetData>"},
};

// Lists that carry a count must keep it in step with their entries. Deleting rows 9 and 10 removes
// the break with id 10, so count and manualBreakCount both drop from 2 to 1. A merge list whose
// last entry goes is removed as a whole, but an entry without a ref has no position to delete and
// keeps its list alive.
TEST(ShiftWorksheetPart, EditedSheetElementsFollowTheShift) {
    for (const PartCase &c : editedSheetCases) {
        SCOPED_TRACE(c.name);
        // The comparison is on text, so it also pins side effects of a move: the row's spans
        // attribute is dropped when columns shift, and a dimension whose rows are all deleted
        // falls back to A1 instead of disappearing.
        EXPECT_EQ(worksheetAfter(c.before, c.shift), c.after);
    }
}

// Here the part belongs to Sheet2 while the edit is on Sheet1. SUM(Sheet1!A1:A10) grows to A12 and
// loses its cached 1; SUM(A1:A10) means Sheet2's own cells, so its text and its cached 2 stay. The
// unsupported function is the exception: its reference moves from A9 to A11, yet the cached 7 is
// kept.
const std::vector<PartCase> otherSheetCases = {
    {"a qualified sum grows, an unqualified one stays, ranges stay",
     "<dimension ref=\"A1:B10\"/><sheetData><row r=\"1\"><c r=\"A1\"><f>SUM(Sheet1!A1:A10)"
     "</f><v>1</v></c><c r=\"B1\"><f>SUM(A1:A10)</f><v>2</v></c></row></sheetData>"
     "<mergeCells count=\"1\"><mergeCell ref=\"A5:B6\"/></mergeCells>",
     partShift(PartAxis::rows, 5, 2),
     "<dimension ref=\"A1:B10\"/><sheetData><row r=\"1\"><c r=\"A1\"><f>SUM(Sheet1!A1:A12)"
     "</f></c><c r=\"B1\"><f>SUM(A1:A10)</f><v>2</v></c></row></sheetData>"
     "<mergeCells count=\"1\"><mergeCell ref=\"A5:B6\"/></mergeCells>"},
    {"range-less elements on another sheet stay",
     "<mergeCells count=\"1\"><mergeCell/></mergeCells><hyperlinks><hyperlink/></hyperlinks>",
     partShift(PartAxis::rows, 1, -3),
     "<mergeCells count=\"1\"><mergeCell/></mergeCells><hyperlinks><hyperlink/></hyperlinks>"},
    {"an unsupported function keeps its cached value while its text moves",
     "<sheetData><row r=\"1\"><c r=\"A1\"><f>NOSUCHFUNCTION(Sheet1!A9)</f><v>7</v></c>"
     "</row></sheetData>",
     partShift(PartAxis::rows, 5, 2),
     "<sheetData><row r=\"1\"><c r=\"A1\"><f>NOSUCHFUNCTION(Sheet1!A11)</f><v>7</v></c>"
     "</row></sheetData>"},
};

TEST(ShiftWorksheetPart, OtherSheetsChangeOnlyFormulasNamingTheEditedSheet) {
    for (const PartCase &c : otherSheetCases) {
        SCOPED_TRACE(c.name);
        // Passing Sheet2 makes worksheetAfter skip the sheetData and cols moves, because the shift
        // still names Sheet1 as the edited sheet.
        EXPECT_EQ(worksheetAfter(c.before, c.shift, "Sheet2"), c.after);
    }
}

TEST(ShiftWorksheetPart, LeavesAnUntouchedPartByteForByte) {
    // Holds details that a careless rewrite would alter: a newline between elements, an escaped
    // ampersand in a formula, self-closing tags and an extension element the shift has no use for.
    const std::string part =
        "<sheetPr><tabColor rgb=\"FF00FF00\"/></sheetPr><dimension ref=\"A1:B2\"/>\n"
        "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><f>A1 &amp; \"x\""
        "</f></c></row></sheetData><extLst><ext uri=\"{x}\"><x14:y/></ext></extLst>";
    // Rows go in at row 3, below the last used row 2, so neither the dimension A1:B2 nor the
    // reference to A1 is affected.
    EXPECT_EQ(worksheetAfter(part, partShift(PartAxis::rows, 3, 4)), part);
    // The insertion at column 1 would move everything on Sheet1, but this part is Sheet2 and its
    // one formula doesn't name Sheet1.
    EXPECT_EQ(worksheetAfter(part, partShift(PartAxis::columns, 1, 4), "Sheet2"), part);
}

TEST(ShiftWorksheetPart, RefusesWhatCannotMoveSafely) {
    struct PartRefusal {
        std::string_view name;
        std::string_view part;
        AxisShift shift;
        std::string_view sentence;
    };
    // The row cases sit right on their limits. Input cell A7 is the single deleted row. Inserting
    // at row 3 falls between the first and last rows of B2:C5, which would tear the array apart,
    // whereas an insertion before its first row could move it whole. A1048576 is on the last row
    // of a sheet, so one more row pushes it out. The structured reference combines This Row with a
    // deleted column and is refused, not turned into #REF!.
    const PartRefusal cases[] = {
        {"a data table's input cell in the deleted band",
         "<sheetData><row r=\"2\"><c r=\"B2\"><f t=\"dataTable\" ref=\"B2:C3\" dt2D=\"0\" "
         "dtr=\"0\" r1=\"A7\"/></c></row></sheetData>",
         partShift(PartAxis::rows, 7, -1),
         "An input cell of the data table at B2:C3 on the sheet 'Sheet1' cannot be moved with "
         "this change."},
        {"an array formula the insertion cuts",
         "<sheetData><row r=\"2\"><c r=\"B2\"><f t=\"array\" ref=\"B2:C5\">A1</f></c></row>"
         "</sheetData>",
         partShift(PartAxis::rows, 3, 1),
         "This change would split the array or data-table formula at B2:C5 on the sheet "
         "'Sheet1'."},
        {"a formula reaching past the last row",
         "<sheetData><row r=\"1\"><c r=\"A1\"><f>A1048576</f></c></row></sheetData>",
         partShift(PartAxis::rows, 2, 1),
         "A shifted formula would reference a cell beyond Excel's limits."},
        {"a structured reference into a deleted column",
         "<sheetData><row r=\"1\"><c r=\"A1\"><f>SUM(Sales[[#This Row],[Price]])</f></c></row>"
         "</sheetData>",
         partShift(PartAxis::columns, 2, -1, "Sheet1", {{"sales", {"price"}}}),
         "The structured reference Sales[[#This Row],[Price]] includes a deleted table column "
         "and cannot be rewritten safely."},
    };
    for (const PartRefusal &c : cases) {
        SCOPED_TRACE(c.name);
        // The written result is dropped; only the sentence of the error raised on the way counts.
        EXPECT_EQ(excelErrorSentence([&] { worksheetAfter(c.part, c.shift); }), c.sentence);
    }
}

TEST(ShiftDefinedNames, UnqualifiedReferencesMoveOnlyOnTheirSheet) {
    // The localSheetId decides which sheet an unqualified reference belongs to. Id 0 is Sheet1, so
    // $D$20 becomes $D$22. The name with +1 is not Sheet1's and must come back with its odd
    // spelling intact. Without an id there is no sheet to tie the reference to, and id 7 lies
    // outside the two-sheet list, so both stay. The last name spells out Sheet1! and moves
    // although it has no id. $A$1 lies above row 5 and stays throughout.
    const std::string before =
        "<workbook><definedNames>"
        "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">$A$1:$D$20</definedName>"
        "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"+1\">$A$1:$D$20</definedName>"
        "<definedName name=\"Whole\">$A$1:$D$20</definedName>"
        "<definedName name=\"Far\" localSheetId=\"7\">$A$1:$D$20</definedName>"
        "<definedName name=\"Named\">Sheet1!$A$1:$D$20</definedName>"
        "</definedNames></workbook>";
    PreservingXML tree(ByteBuffer::copyOf(before));
    // The order of this list matters: localSheetId is a zero-based position in it.
    shiftDefinedNames(tree.root, {"Sheet1", "Sheet2"}, partShift(PartAxis::rows, 5, 2));
    EXPECT_EQ(tree.root.written(),
              "<workbook><definedNames>"
              "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">$A$1:$D$22</definedName>"
              "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"+1\">$A$1:$D$20"
              "</definedName>"
              "<definedName name=\"Whole\">$A$1:$D$20</definedName>"
              "<definedName name=\"Far\" localSheetId=\"7\">$A$1:$D$20</definedName>"
              "<definedName name=\"Named\">Sheet1!$A$1:$D$22</definedName>"
              "</definedNames></workbook>");
}

// The comment and drawing cases run under this table path too. Since the path is also in the
// related set, what moves is decided by the elements found and not by the file name.
const std::string shiftedTablePath = "xl/tables/table1.xml";

// Must stay above relatedPartCases: objects at namespace scope in one source file are initialised
// from top to bottom, and the table takes views into this string while it is being built.
const std::string salesTablePart =
    "<table id=\"1\" name=\"Sales\" ref=\"B2:D10\"><autoFilter ref=\"B2:D10\"/>"
    "<tableColumns count=\"3\"><tableColumn id=\"1\" name=\"A\"/><tableColumn id=\"2\" "
    "name=\"B\"><calculatedColumnFormula>C5*2</calculatedColumnFormula></tableColumn>"
    "<tableColumn id=\"3\" name=\"C\" totalsRowFunction=\"custom\"><totalsRowFormula>"
    "SUM(Sales[C])</totalsRowFormula></tableColumn></tableColumns></table>";

// Drawing anchors count rows from 0. Row 9 is sheet row 10, so two rows inserted at row 5 give 11.
// When rows 8 to 12 are deleted, the start at sheet row 10 lies inside the band and snaps to its
// first row, 8, written as 7; the end at sheet row 15 moves up five and is written as 9. Deleting
// column D narrows the table to B2:C10 but leaves three tableColumn entries, because this pass
// doesn't touch the column list; shiftTableColumns replaces it.
const std::vector<PartCase> relatedPartCases = {
    {"a table grows with rows inserted inside it", salesTablePart, partShift(PartAxis::rows, 5, 2),
     "<table id=\"1\" name=\"Sales\" ref=\"B2:D12\"><autoFilter ref=\"B2:D12\"/>"
     "<tableColumns count=\"3\"><tableColumn id=\"1\" name=\"A\"/><tableColumn id=\"2\" "
     "name=\"B\"><calculatedColumnFormula>C7*2</calculatedColumnFormula></tableColumn>"
     "<tableColumn id=\"3\" name=\"C\" totalsRowFunction=\"custom\"><totalsRowFormula>"
     "SUM(Sales[C])</totalsRowFormula></tableColumn></tableColumns></table>"},
    {"a totals formula naming a deleted column reads #REF!", salesTablePart,
     partShift(PartAxis::columns, 4, -1, "Sheet1", {{"sales", {"c"}}}),
     "<table id=\"1\" name=\"Sales\" ref=\"B2:C10\"><autoFilter ref=\"B2:C10\"/>"
     "<tableColumns count=\"3\"><tableColumn id=\"1\" name=\"A\"/><tableColumn id=\"2\" "
     "name=\"B\"><calculatedColumnFormula>C5*2</calculatedColumnFormula></tableColumn>"
     "<tableColumn id=\"3\" name=\"C\" totalsRowFunction=\"custom\"><totalsRowFormula>"
     "SUM(#REF!)</totalsRowFormula></tableColumn></tableColumns></table>"},
    {"a comment moves with its cell",
     "<comments><commentList><comment ref=\"B7\" authorId=\"0\"><text><t>x</t></text>"
     "</comment></commentList></comments>",
     partShift(PartAxis::rows, 3, -2),
     "<comments><commentList><comment ref=\"B5\" authorId=\"0\"><text><t>x</t></text>"
     "</comment></commentList></comments>"},
    {"a picture moves down with an insertion above it",
     "<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>5</xdr:colOff>"
     "<xdr:row>9</xdr:row><xdr:rowOff>7</xdr:rowOff></xdr:from><xdr:to><xdr:col>3</xdr:col>"
     "<xdr:row>14</xdr:row></xdr:to><xdr:sp macro=\"\" textlink=\"$A$5\"/>"
     "</xdr:twoCellAnchor>",
     partShift(PartAxis::rows, 5, 2),
     "<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>5</xdr:colOff>"
     "<xdr:row>11</xdr:row><xdr:rowOff>7</xdr:rowOff></xdr:from><xdr:to><xdr:col>3</xdr:col>"
     "<xdr:row>16</xdr:row></xdr:to><xdr:sp macro=\"\" textlink=\"$A$7\"/>"
     "</xdr:twoCellAnchor>"},
    {"a picture over deleted rows shrinks",
     "<xdr:twoCellAnchor><xdr:from><xdr:row>9</xdr:row></xdr:from><xdr:to><xdr:row>14"
     "</xdr:row></xdr:to></xdr:twoCellAnchor>",
     partShift(PartAxis::rows, 8, -5),
     "<xdr:twoCellAnchor><xdr:from><xdr:row>7</xdr:row></xdr:from><xdr:to><xdr:row>9"
     "</xdr:row></xdr:to></xdr:twoCellAnchor>"},
};

TEST(ShiftRelatedPart, TablesCommentsAndAnchorsMove) {
    for (const PartCase &c : relatedPartCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(relatedPartAfter(c.before, shiftedTablePath, c.shift), c.after);
    }
}

// A column inserted or deleted inside a table: its planned column list and its ranges.
TEST(ShiftRelatedPart, TableColumnsFollowAColumnChangeInsideTheTable) {
    const std::string part = "<table ref=\"B2:D10\"><autoFilter ref=\"B2:D10\"/><tableColumns "
                             "count=\"3\"><tableColumn id=\"1\" name=\"A\"/><tableColumn "
                             "id=\"2\" name=\"B\"/><tableColumn id=\"3\" name=\"C\"/>"
                             "</tableColumns></table>";
    // The numbers in keptColumns are 1-based positions in the old column list, and 0 stands for a
    // newly made column. So 1, 0, 2, 3 gives A, N, B, C, and 1, 3 drops B.
    const auto after = [&](std::int64_t count, const std::vector<std::size_t> &keptColumns) {
        PreservingXML tree(ByteBuffer::copyOf(part));
        tree.root.editFirst("tableColumns", [&](XMLPiece &columns) {
            std::vector<XMLPiece> planned;
            // The planned list holds its own pieces, so replacing the children of columns
            // afterwards can't disturb it.
            for (const std::size_t column : keptColumns)
                planned.push_back(column == 0 ? XMLPiece("tableColumn", {{"id", "4"}, {"name", "N"}}, {})
                                              : columns.child(column - 1));
            shiftTableColumns(columns, std::move(planned));
        });
        // The column list is already settled here; this pass adjusts the ranges. Both have to
        // agree: an insertion at column C widens B2:D10 to B2:E10, four columns for the four
        // entries.
        shiftRelatedPart(tree.root, shiftedTablePath, {shiftedTablePath},
                         partShift(PartAxis::columns, 3, count));
        return tree.root.written();
    };
    // The new column comes out with separate opening and closing tags because it was built in
    // code, while the parsed ones keep their self-closing form.
    EXPECT_EQ(after(1, {1, 0, 2, 3}),
              "<table ref=\"B2:E10\"><autoFilter ref=\"B2:E10\"/><tableColumns count=\"4\">"
              "<tableColumn id=\"1\" name=\"A\"/><tableColumn id=\"4\" name=\"N\"></tableColumn>"
              "<tableColumn id=\"2\" name=\"B\"/><tableColumn id=\"3\" name=\"C\"/>"
              "</tableColumns></table>");
    // Sheet column C is the table's second column, so the plan leaves out B and the range ends one
    // column earlier.
    EXPECT_EQ(after(-1, {1, 3}),
              "<table ref=\"B2:C10\"><autoFilter ref=\"B2:C10\"/><tableColumns count=\"2\">"
              "<tableColumn id=\"1\" name=\"A\"/><tableColumn id=\"3\" name=\"C\"/>"
              "</tableColumns></table>");
}

TEST(ShiftRelatedPart, ChartSeriesMoveOnlyWhenTheyNameTheEditedSheet) {
    // Only the text of c:f elements is treated as a formula. The series on Sheet1 grows from row
    // 10 to row 12; the ones naming Sheet2 or no sheet stay. The c:v text looks like a reference
    // but is a stored value, so it must not change.
    const std::string chart = "<c:chart><c:ser><c:f>Sheet1!$B$2:$B$10</c:f></c:ser><c:ser>"
                              "<c:f>Sheet2!$B$2:$B$10</c:f></c:ser><c:ser><c:f>$B$2:$B$10</c:f>"
                              "</c:ser><c:tx><c:v>Sheet1!A1</c:v></c:tx></c:chart>";
    EXPECT_EQ(relatedPartAfter(chart, "xl/charts/chart1.xml", partShift(PartAxis::rows, 5, 2),
                               /*related=*/false),
              "<c:chart><c:ser><c:f>Sheet1!$B$2:$B$12</c:f></c:ser><c:ser>"
              "<c:f>Sheet2!$B$2:$B$10</c:f></c:ser><c:ser><c:f>$B$2:$B$10</c:f>"
              "</c:ser><c:tx><c:v>Sheet1!A1</c:v></c:tx></c:chart>");
}

TEST(ShiftRelatedPart, RefusesDeletingAWholeTableOrCommentedCell) {
    struct PartRefusal {
        std::string_view name;
        std::string_view part;
        std::string_view path;
        AxisShift shift;
        std::string_view sentence;
    };
    // B2:D10 covers rows 2 to 10, nine rows, and with no header row nothing of it outlives the
    // deletion of all nine. The comment at C3 loses its only cell with column C. In both cases an
    // empty part would be left with relationships still pointing to it, so the change is refused.
    // The last case is refused for its formula, though the table's range A1:C4 would survive.
    const PartRefusal cases[] = {
        {"every row of a table without a header",
         "<table id=\"1\" name=\"T\" ref=\"B2:D10\" headerRowCount=\"0\"/>", shiftedTablePath,
         partShift(PartAxis::rows, 2, -9),
         "Deleting the complete range of a table or comment in xl/tables/table1.xml requires "
         "removing its relationships; use Excel for that operation."},
        {"the column of a commented cell",
         "<comments><commentList><comment ref=\"C3\" authorId=\"0\"/></commentList></comments>",
         "xl/comments1.xml", partShift(PartAxis::columns, 3, -1),
         "Deleting the complete range of a table or comment in xl/comments1.xml requires "
         "removing its relationships; use Excel for that operation."},
        {"a calculated formula with this row's deleted column",
         "<table ref=\"A1:C4\"><tableColumns><tableColumn id=\"1\" name=\"X\">"
         "<calculatedColumnFormula>Sales[@Price]*2</calculatedColumnFormula></tableColumn>"
         "</tableColumns></table>",
         shiftedTablePath, partShift(PartAxis::columns, 2, -1, "Sheet1", {{"sales", {"price"}}}),
         "The structured reference Sales[@Price] includes a deleted table column and cannot be "
         "rewritten safely."},
    };
    for (const PartRefusal &c : cases) {
        SCOPED_TRACE(c.name);
        // The path is part of the case because the first two sentences quote it.
        EXPECT_EQ(excelErrorSentence([&] { relatedPartAfter(c.part, c.path, c.shift); }),
                  c.sentence);
    }
}

TEST(ShiftTableColumns, PlannedColumnsReplaceTheOldOnes) {
    // The root stands for the document, so its child 0 is the tableColumns element itself. The
    // line breaks in the text matter: they are parsed as children between the columns.
    XMLPiece columns =
        PreservingXML(ByteBuffer::copyOf("<tableColumns count=\"3\">\n  <tableColumn id=\"1\" "
                                         "name=\"A\"/>\n  <tableColumn id=\"2\" name=\"B\"/>\n"
                                         "  <tableColumn id=\"3\" name=\"C\"/>\n</tableColumns>"))
            .root.child(0);
    const XMLPiece added("tableColumn", {{"id", "4"}, {"name", "N"}}, {});
    // Because whitespace takes up children 0, 2, 4 and 6, the columns are at 1, 3 and 5. The list
    // is copied before the call starts, so replacing the children doesn't affect it.
    shiftTableColumns(columns, {columns.child(1), added, columns.child(3), columns.child(5)});
    // The planned columns are written together at the front, and the four whitespace pieces are
    // kept behind them, which explains the run of line breaks before the closing tag. The count
    // goes from 3 to 4.
    EXPECT_EQ(columns.written(),
              "<tableColumns count=\"4\"><tableColumn id=\"1\" name=\"A\"/><tableColumn id=\"4\" "
              "name=\"N\"></tableColumn><tableColumn id=\"2\" name=\"B\"/><tableColumn id=\"3\" "
              "name=\"C\"/>"
              "\n  \n  \n  \n</tableColumns>");
}

// Every part the case tables write must parse with our reader and with Python's, which shares
// no code with ours.
TEST(ShiftWrittenParts, ParseWithAnotherReader) {
    // The passes are run again here instead of sharing results with the tests above, so this test
    // also works when it is run alone.
    std::vector<std::string> parts;
    for (const PartCase &c : editedSheetCases)
        parts.push_back(worksheetAfter(c.before, c.shift));
    for (const PartCase &c : otherSheetCases)
        parts.push_back(worksheetAfter(c.before, c.shift, "Sheet2"));
    for (const PartCase &c : relatedPartCases)
        parts.push_back(relatedPartAfter(c.before, shiftedTablePath, c.shift));
    // The process id keeps test processes that run at the same time from writing into, or
    // deleting, each other's directory.
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path()
        / ("corvane-shifted-parts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    // A worksheet result has lost its outer tags, so it may hold several top-level elements or be
    // empty. The wrapper gives it the single root that XML demands.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The stream is local to the loop body, so each file is flushed and closed before the
        // script reads the directory.
        std::ofstream out(directory / (std::to_string(i) + ".xml"), std::ios::binary);
        // The fragments' namespace prefixes are declared on a wrapper.
        const std::string wrapped =
            "<w xmlns:r=\"r\" xmlns:xdr=\"x\" xmlns:c=\"c\" xmlns:x14=\"y\">" + parts[i] + "</w>";
        EXPECT_NO_THROW(PreservingXML(ByteBuffer::copyOf(wrapped))) << parts[i];
        out << wrapped;
    }
    const testsupport::PeerOutput result =
        testsupport::runPeerScript("check-well-formed.py", directory);
    // Removed before the check, so the files are cleaned up when the script reports an error; its
    // output goes into the failure message.
    std::filesystem::remove_all(directory);
    EXPECT_EQ(result.status, 0) << result.output;
}

} // namespace
} // namespace excelengine
