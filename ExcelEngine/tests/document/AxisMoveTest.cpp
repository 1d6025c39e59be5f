/*
 * Checks moving one row or column past its neighbour, first on parsed formulas and then on whole
 * workbooks. The formula tests call moveAxisReferences directly, so they settle which references
 * follow an exchange and which ranges refuse it. The document tests build package parts, open
 * them, call moveAxis and look for exact XML in the written sheet parts. Refusals are compared by
 * their full sentence, so changing the wording of an error breaks these tests.
 */
#include "ExcelEngine/document/AxisMove.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/formula/FormulaParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using namespace testsupport;
using zedaridev::CellValue;
using zedaridev::FormulaExpr;
using zedaridev::SheetFormat;

// Expected for formula ranges and merged cells alike, so both paths must refuse with the same
// words.
constexpr std::string_view splitRefusal =
    "This move would split a referenced range. Move the range together in Excel first.";
constexpr std::string_view opaqueRefusal = "An opaque formula reference cannot be moved safely.";

// Folds both outcomes into one string, the formula text or the refusal sentence, so that a single
// table can hold successes and refusals. `sheet` is the sheet the formula stands on, which decides
// what an unqualified reference such as A3 points to.
std::string movedFormula(std::string_view text, const AxisMove &move,
                         const std::optional<std::string> &sheet = "Sheet1") {
    try {
        const FormulaExpr parsed = zedaridev::FormulaParser::parse(text, SheetFormat::xlsx);
        const FormulaExpr moved = moveAxisReferences(parsed, sheet, move);
        // An unchanged formula comes back as the caller's own text, so cases that expect no change
        // don't depend on how storedText would spell it.
        return moved == parsed ? std::string(text) : moved.storedText(SheetFormat::xlsx);
    } catch (const ExcelError &error) {
        // Only ExcelError becomes text; an exception of another type leaves the helper and fails
        // the test.
        return error.description();
    }
}

TEST(MoveAxisReferences, ExchangeTheTwoNumbersAndRefuseSplitRanges) {
    // The fields are the sheet, whether columns move, and the two numbers that change places.
    const AxisMove rows3And4{"Sheet1", false, 3, 4};
    const AxisMove columnCLeft{"Sheet1", true, 3, 2};
    const AxisMove rows1And2{"Sheet1", false, 1, 2};
    const AxisMove rows2And3{"Sheet1", false, 2, 3};
    struct Case {
        std::string_view formula;
        AxisMove move;
        std::optional<std::string> sheet;
        std::string_view expected;
    };
    // A range survives if it holds both numbers or neither: A1:A10 holds rows 3 and 4 and stays as
    // it is, while A4:A10 holds 4 without 3 and is refused. A range lying wholly in one of the two
    // rows moves with it, as A3:C3 becomes A4:C4. Sheet names match regardless of case, and with
    // no sheet given only qualified references can move. The last case gives its numbers as 3, 2
    // to show that the direction doesn't matter.
    const Case cases[] = {
        {"A3+B7", rows3And4, "Sheet1", "A4+B7"},
        {"$A$4", rows3And4, "Sheet1", "$A$3"},
        {"SUM(A1:A10)", rows3And4, "Sheet1", "SUM(A1:A10)"},
        {"SUM(A4:A10)", rows3And4, "Sheet1", splitRefusal},
        {"SUM(A3:C3)", rows3And4, "Sheet1", "SUM(A4:C4)"},
        {"Sheet2!A3", rows3And4, "Sheet1", "Sheet2!A3"},
        {"sheet1!A3", rows3And4, "Sheet2", "sheet1!A4"},
        {"A3", rows3And4, "Sheet2", "A3"},
        {"A3", rows3And4, std::nullopt, "A3"},
        {"SUM(3:3)", rows3And4, "Sheet1", "SUM(4:4)"},
        {"SUM(C:C)", rows3And4, "Sheet1", "SUM(C:C)"},
        {"SUM(Totals)", rows3And4, "Sheet1", "SUM(Totals)"},
        {"C1*2", columnCLeft, "Sheet1", "B1*2"},
        {"SUM(B:B)", columnCLeft, "Sheet1", "SUM(C:C)"},
        {"SUM(B1:D1)", columnCLeft, "Sheet1", "SUM(B1:D1)"},
        {"SUM(C1:D1)", columnCLeft, "Sheet1", splitRefusal},
        {"Sheet1!$1:$2", rows2And3, std::nullopt, splitRefusal},
        {"Sheet1!$1:$2", rows1And2, std::nullopt, "Sheet1!$1:$2"},
        {"Sheet1!$1:$2", AxisMove{"Sheet1", false, 3, 2}, std::nullopt, splitRefusal},
    };
    for (const Case &c : cases)
        EXPECT_EQ(movedFormula(c.formula, c.move, c.sheet), c.expected) << c.formula;
}

TEST(MoveAxisReferences, RefusesAnOpaqueNameWhereverItStands) {
    // The tree is built by hand, with the opaque name as an argument inside a call. The other
    // argument, row 9 and column 9, is outside rows 3 and 4, so the refusal can only come from the
    // name.
    const FormulaExpr opaque = FormulaExpr::call(
        "SUM", {FormulaExpr::name("[1]Rates!Top"), FormulaExpr::ref(zedaridev::CellRef(9, 9))});
    // The inner catch checks the sentence and rethrows, so that EXPECT_THROW still sees the
    // exception and also fails if none was thrown.
    EXPECT_THROW(
        {
            try {
                (void)moveAxisReferences(opaque, "Sheet1", AxisMove{"Sheet1", false, 3, 4});
            } catch (const ExcelError &error) {
                EXPECT_EQ(error.description(), opaqueRefusal);
                throw;
            }
        },
        ExcelError);
}

TEST(MoveAxis, ExchangesRowsWithTheirCellsAndFollowsFormulasEverywhere) {
    // Row 4 is absent, so row 3 trades places with a row that has no element. The lower-case
    // reference c3 must still be recognised, and comes back as C4.
    Parts parts = workbookParts(
        {"<row r=\"1\" spans=\"1:3\"><c r=\"A1\"><f>SUM(A3:C3)</f><v>6</v></c>"
         "<c r=\"B1\"><f>NOSUCHFUNCTION(A3)</f><v>1</v></c></row>"
         "<row r=\"3\" spans=\"1:3\" ht=\"30\" customHeight=\"1\"><c r=\"A3\"><v>1</v></c>"
         "<c r=\"c3\"><v>5</v></c></row><row r=\"5\"><c r=\"C5\"><v>9</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><f>Sheet1!A3*2</f><v>2</v></c></row>"});
    std::string &sheet1 = parts[sheetPath];
    // The dimension element has to stand before sheetData to keep the worksheet's element order.
    sheet1.insert(sheet1.find("<sheetData>"), "<dimension ref=\"A1:C5\"/>");
    std::string &sheet2 = parts["xl/worksheets/sheet2.xml"];
    // A validation on a sheet that isn't moved has its formula rewritten; on the moved sheet, the
    // refusal test below expects validations to block the move.
    sheet2.insert(sheet2.find("</worksheet>"),
                  "<dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"B1\">"
                  "<formula1>Sheet1!$A$3:$C$3</formula1></dataValidation></dataValidations>");
    ExcelDocument document = openedDocument(parts);
    document.moveAxis(0, 3, false, 1);

    const std::string written = partText(document, sheetPath);
    // The moved row keeps its height, and the `spans` attributes are gone. The rewritten SUM loses
    // its cached 6, whereas the formula with the unknown function keeps its cached 1.
    EXPECT_NE(written.find("<sheetData><row r=\"1\"><c r=\"A1\"><f>SUM(A4:C4)</f></c>"
                           "<c r=\"B1\"><f>NOSUCHFUNCTION(A4)</f><v>1</v></c></row>"
                           "<row r=\"4\" ht=\"30\" customHeight=\"1\"><c r=\"A4\"><v>1</v></c>"
                           "<c r=\"C4\"><v>5</v></c></row><row r=\"5\"><c r=\"C5\"><v>9</v></c>"
                           "</row></sheetData>"),
              std::string::npos)
        << written;
    // Row 5 still holds the last used cell, so the used range stays A1:C5.
    EXPECT_NE(written.find("<dimension ref=\"A1:C5\"/>"), std::string::npos) << written;
    const std::string other = partText(document, "xl/worksheets/sheet2.xml");
    EXPECT_NE(other.find("<f>Sheet1!A4*2</f>"), std::string::npos) << other;
    EXPECT_NE(other.find("<formula1>Sheet1!$A$4:$C$4</formula1>"), std::string::npos) << other;
    // value takes the row first: the 5 from C3 is now at row 4, column 3, and its old place is
    // empty.
    EXPECT_EQ(document.workbook().sheets[0].value(4, 3), CellValue::integer(5));
    EXPECT_FALSE(document.workbook().sheets[0].value(3, 3).has_value());

    // Row 5 down over a sheet whose used range is A1:C5 stretches the dimension to row 6.
    document.moveAxis(0, 5, false, 1);
    EXPECT_NE(partText(document, sheetPath).find("<dimension ref=\"A1:C6\"/>"), std::string::npos);
}

TEST(MoveAxis, ExchangesColumnsDefinitionsAndMerges) {
    Parts parts = workbookParts({"<row r=\"1\"><c r=\"B1\"><v>2</v></c><c r=\"C1\"><v>3</v></c>"
                                 "</row>"});
    std::string &sheet = parts[sheetPath];
    // One `col` range covers columns 2 to 4, so exchanging 3 with 2 has to split it into single
    // columns, each with the same width.
    sheet.insert(sheet.find("<sheetData>"),
                 "<cols><col min=\"2\" max=\"4\" width=\"20\" customWidth=\"1\"/></cols>");
    // This merge is one column wide and can move whole, from C3:C4 to B3:B4. The hyperlink's $C$1
    // is written back without its dollar signs.
    sheet.insert(sheet.find("</worksheet>"),
                 "<mergeCells count=\"1\"><mergeCell ref=\"C3:C4\"/></mergeCells>"
                 "<hyperlinks><hyperlink ref=\"$C$1\" display=\"x\"/></hyperlinks>");
    ExcelDocument document = openedDocument(parts);
    document.moveAxis(0, 3, true, -1);
    const std::string written = partText(document, sheetPath);
    EXPECT_NE(written.find("<cols><col min=\"2\" max=\"2\" width=\"20\" customWidth=\"1\"/>"
                           "<col min=\"3\" max=\"3\" width=\"20\" customWidth=\"1\"/>"
                           "<col min=\"4\" max=\"4\" width=\"20\" customWidth=\"1\"/></cols>"),
              std::string::npos)
        << written;
    // The values change places but the cells stay in column order, B1 before C1.
    EXPECT_NE(written.find("<row r=\"1\"><c r=\"B1\"><v>3</v></c><c r=\"C1\"><v>2</v></c></row>"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("<mergeCell ref=\"B3:B4\"/>"), std::string::npos) << written;
    EXPECT_NE(written.find("<hyperlink ref=\"B1\" display=\"x\"/>"), std::string::npos) << written;

    // A merge two columns wide blocks moving any column it holds, or one into it.
    Parts merged = workbookParts({""});
    std::string &mergedSheet = merged[sheetPath];
    mergedSheet.insert(mergedSheet.find("</worksheet>"),
                       "<mergeCells count=\"1\"><mergeCell ref=\"B2:D2\"/></mergeCells>");
    ExcelDocument withMerge = openedDocument(merged);
    // Row 2 holds the whole of B2:D2, so it may move. Moving C right to D is refused although the
    // merge holds both columns, which a formula range would allow. E moving left would enter the
    // merge at D, while F and E both lie outside it.
    for (const auto &[index, columns, delta, sentence] :
         std::vector<std::tuple<std::int64_t, bool, std::int64_t, std::string_view>>{
             {2, false, 1, ""},
             {3, true, 1, splitRefusal},
             {2, true, -1, splitRefusal},
             {5, true, -1, splitRefusal},
             {6, true, -1, ""}}) {
        // Each case starts from a fresh copy, because a move that succeeds would shift the merge
        // for the next one.
        ExcelDocument copy = withMerge;
        EXPECT_EQ(excelErrorSentence([&] { copy.moveAxis(0, index, columns, delta); }),
                  sentence.empty() ? "(no error)" : sentence)
            << index << (columns ? " column" : " row");
    }
}

TEST(MoveAxis, RefusesBeforeChangingAnything) {
    const std::string sheet2 = "xl/worksheets/sheet2.xml";
    constexpr std::string_view packageRefusal = "Moving rows or columns is blocked by drawings, "
                                                "tables or unsupported coordinate metadata.";
    // Expected for findings on a sheet other than the moved one, so the check has to cover the
    // whole workbook.
    constexpr std::string_view anySheetRefusal = "Moving rows or columns is blocked by "
                                                 "unsupported coordinate metadata or shared "
                                                 "formulas.";
    // Applies to the moved sheet only: the same autoFilter on the second sheet lets the move
    // through.
    constexpr std::string_view movedSheetRefusal =
        "Moving rows or columns is blocked by filters, validation or other range metadata.";
    struct Case {
        std::string_view name;
        PartsChange change;
        std::string_view sentence;
    };
    // An explicit t="normal" doesn't count as a special formula. The last case is refused because
    // row 2 trades with row 3, and Sheet1!A3:A9 holds 3 but not 2.
    const Case cases[] = {
        {"a drawing", addedPart("xl/drawings/drawing1.xml"), packageRefusal},
        {"a table", addedPart("xl/tables/table1.xml"), packageRefusal},
        {"a comment", addedPart("xl/comments1.xml"), packageRefusal},
        {"a pivot cache", addedPart("xl/pivotCache/pivotCacheDefinition1.xml"), packageRefusal},
        {"a shared formula on another sheet",
         appendedRows(sheet2, "<row r=\"9\"><c r=\"A9\"><f t=\"shared\" si=\"0\" ref=\"A9:A10\">"
                              "1</f></c></row>"),
         anySheetRefusal},
        {"an extension list on another sheet", appendedToWorksheet(sheet2, "<extLst/>"),
         anySheetRefusal},
        {"a normal formula marked so",
         appendedRows(sheet2, "<row r=\"9\"><c r=\"A9\"><f t=\"normal\">1</f></c></row>"), ""},
        {"an autoFilter", appendedToWorksheet(sheetPath, "<autoFilter ref=\"A1:B4\"/>"),
         movedSheetRefusal},
        {"a validation", appendedToWorksheet(sheetPath, "<dataValidations/>"), movedSheetRefusal},
        {"an autoFilter on another sheet",
         appendedToWorksheet(sheet2, "<autoFilter ref=\"A1:B4\"/>"), ""},
        {"a row without its number", appendedRows(sheetPath, "<row><c r=\"A9\"/></row>"),
         movedSheetRefusal},
        {"a split range on another sheet",
         appendedRows(sheet2, "<row r=\"9\"><c r=\"A9\"><f>SUM(Sheet1!A3:A9)</f></c></row>"),
         splitRefusal},
    };
    for (const Case &c : cases) {
        Parts parts = workbookParts({"<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>", ""});
        c.change(parts);
        ExcelDocument document = openedDocument(parts);
        // moveAxis edits the document in place, so this copy keeps the state that a refused move
        // must leave in the moved sheet's part.
        const ExcelDocument before = document;
        EXPECT_EQ(excelErrorSentence([&] { document.moveAxis(0, 2, false, 1); }),
                  c.sentence.empty() ? "(no error)" : c.sentence)
            << c.name;
        if (!c.sentence.empty()) {
            EXPECT_EQ(partText(document, sheetPath), partText(before, sheetPath)) << c.name;
        }
    }

    ExcelDocument document = openedDocument(workbookParts({""}));
    // Sheet index 7 is out of range too, so getting the sentence about the step shows that the
    // step is checked before the sheet.
    for (const std::int64_t delta : {0, 2})
        EXPECT_EQ(excelErrorSentence([&] { document.moveAxis(7, 2, false, delta); },
                                     ExcelError::Kind::invalidInput),
                  "Move a row or column by one position at a time.");
    // Each move starts on an edge and steps outside it: row 1 up, row 1,048,576 down, column 1
    // left and column 16,384 right.
    for (const auto &[index, columns, delta] :
         std::vector<std::tuple<std::int64_t, bool, std::int64_t>>{
             {1, false, -1}, {1'048'576, false, 1}, {1, true, -1}, {16'384, true, 1}})
        EXPECT_EQ(excelErrorSentence([&] { document.moveAxis(0, index, columns, delta); },
                                     ExcelError::Kind::invalidInput),
                  "The cell is outside Excel's row or column limits.");
}

} // namespace
} // namespace excelengine
