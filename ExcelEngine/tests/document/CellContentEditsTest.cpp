// Entering text into cells: what the text means, which cells refuse it, and the XML written.
#include "ExcelEngine/document/CellContentEdits.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using namespace testsupport;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;
using zedaridev::CellValue;

// What a classification gives, as one comparable line.
std::string describe(const std::optional<CellValue> &value) {
    if (!value)
        return "none";
    switch (value->kind()) {
    case CellValue::Kind::text:
        return "text:" + std::string(value->textView());
    case CellValue::Kind::integer:
        return "integer:" + std::to_string(*value->integerValue());
    case CellValue::Kind::number:
        return "number:" + value->decimalValue()->text();
    case CellValue::Kind::boolean:
        return *value->boolValue() ? "boolean:true" : "boolean:false";
    case CellValue::Kind::date:
        return "date:" + value->dateTimeValue()->iso8601Text();
    case CellValue::Kind::formula:
        return "formula:" + value->formulaExpression()->displayText();
    default:
        return "other";
    }
}

std::string classified(const std::string &text, bool treatAsText = false) {
    try {
        return describe(classifyCellInput(text, treatAsText));
    } catch (const ExcelError &error) {
        return "refused:" + error.description();
    } catch (const zedaridev::SheetError &) {
        return "parser error";
    }
}

const std::string invalidText =
    "refused:Cell text contains invalid characters or exceeds Excel's 32,767-character limit.";
const std::string badFormula =
    "refused:Enter one equals sign and a formula of at most 8,192 characters.";

// "=SUM(1,1,...,11)" of exactly `units` characters (`units` odd).
std::string formulaOfLength(std::size_t units) {
    std::string text = "=SUM(";
    while (text.size() + 3 < units)
        text += "1,";
    return text + "11)";
}

TEST(ClassifyCellInput, FirstMatchingRuleDecides) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "none"},
        {"'=1+2", "text:=1+2"},
        {"'", "text:"},
        {"'  5", "text:  5"},
        {"==1", badFormula},
        {"=1+2", "formula:=1+2"},
        {"=sum(A1:B2)", "formula:=SUM(A1:B2)"},
        {"tRuE", "boolean:true"},
        {"FALSE", "boolean:false"},
        {"TRUEx", "text:TRUEx"},
        {"2024-03-05", "date:2024-03-05T00:00:00"},
        {"2024-03-05T10:20:30Z", "date:2024-03-05T10:20:30"},
        {"2024-3-5", "text:2024-3-5"},
        {".5", "number:0.5"},
        {"5.", "number:5"},
        {"1.50", "number:1.5"},
        {"1e3", "number:1000"},
        {"-2.5E-1", "number:-0.25"},
        {"+7", "integer:7"},
        {"-42", "integer:-42"},
        {"9223372036854775807", "integer:9223372036854775807"},
        {"12345678901234567890", "number:12345678901234567890"},
        // Only what a double holds is a number: past the largest one the entry stays text,
        // below the smallest normal one it is 0.
        {"1e300", "number:1" + std::string(300, '0')},
        {"1e400", "text:1e400"},
        {"-1.8e308", "text:-1.8e308"},
        {std::string(400, '9'), "text:" + std::string(400, '9')},
        {"1e-320", "number:0"},
        {" 5", "text: 5"},
        {"5 ", "text:5 "},
        {"1,000", "text:1,000"},
        {"0x1F", "text:0x1F"},
        {"1e", "text:1e"},
        {".", "text:."},
        {"#N/A", "text:#N/A"},
        {"tab\tand\nbreak", "text:tab\tand\nbreak"},
        {"a\x01", invalidText},
        {"a\xEF\xBF\xBF", invalidText},
        {"a\xEF\xBF\xBE", invalidText},
        {"\xEF\xBF\xBD ok", "text:\xEF\xBF\xBD ok"},
        {"bad \xC3", invalidText},
        {std::string(32'767, 'a'), "text:" + std::string(32'767, 'a')},
        {std::string(32'768, 'a'), invalidText},
        {"'" + std::string(32'767, 'a'), invalidText},
        {"=1+", "parser error"},
        // A formula's numbers are held to the doubles as typed numbers are.
        {"=1e400", "parser error"},
        {"=\"1e400\"", "formula:=\"1e400\""},
        {"=1.7976931348623157e308", "formula:=1.7976931348623157E+308"},
        // Brackets left open at the end are closed when nothing else is missing.
        {"=SUM(A1:A3", "formula:=SUM(A1:A3)"},
        {"=2*(1+2", "formula:=2*(1+2)"},
        {"=SUM(A1,MAX(B1", "formula:=SUM(A1,MAX(B1))"},
        {"=\"(\"&LEN(A1", "formula:=\"(\"&LEN(A1)"},
        {"=SUM(A1,", "parser error"},
        {"=SUM(1 2", "parser error"},
        {"=SUM(A1))", "parser error"},
        {"=SUM(A1:A3,\"x", "parser error"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(classified(text), expected) << text.substr(0, 40);

    // The "@" format makes everything after the apostrophe rule text.
    EXPECT_EQ(classified("=1+2", true), "text:=1+2");
    EXPECT_EQ(classified("TRUE", true), "text:TRUE");
    EXPECT_EQ(classified("'x", true), "text:x");
    EXPECT_EQ(classified("a\x02", true), invalidText);

    // The formula limit counts the "=" and UTF-16 units.
    EXPECT_EQ(classified(formulaOfLength(8'191)).substr(0, 12), "formula:=SUM");
    EXPECT_EQ(classified(formulaOfLength(8'193)), badFormula);
    EXPECT_EQ(classified("=\"" + std::string(8'188, 'a') + "\xF0\x9F\x98\x80\""), badFormula)
        << "an emoji is two units";
}

// ---- Edits of a small workbook ----

// Cell formats: 0 plain; 1 bold (row 2's); 2 gray fill (column C's); 3 right-aligned (B1's);
// 4 text format "@"; 5 unlocked.
const std::string editFixtureStyles =
    "<styleSheet xmlns=\"" + dovevadaz::testsupport::mainNamespace
    + "\">"
      R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd"/></numFmts>)"
      R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>)"
      R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
      R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
      R"(<cellXfs count="6"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
      R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)"
      R"(<xf numFmtId="0" fontId="0" fillId="1" borderId="0" xfId="0" applyFill="1"/>)"
      R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment horizontal="right"/></xf>)"
      R"(<xf numFmtId="49" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
      R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyProtection="1"><protection locked="0"/></xf>)"
      "</cellXfs></styleSheet>";

const std::string editFixtureSheetData =
    R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1" s="3"><v>2</v></c><c r="D1" s="4"/></row>)"
    R"(<row r="2" s="1" customFormat="1"><c r="A2"><v>3</v></c></row>)";

// Column C styled with format 2, row 2 with format 1, B1 format 3, D1 text format; E5:F6 merged.
ExcelDocument editFixtureDocument(const std::string &sheetData = editFixtureSheetData,
                                  const std::string &afterSheetData = "") {
    Parts parts = workbookParts({""});
    parts[testsupport::sheetPath] = dovevadaz::testsupport::worksheetXML(
        R"(<dimension ref="A1:B2"/><cols><col min="3" max="3" width="9" style="2" customWidth="1"/></cols>)"
        "<sheetData>"
        + sheetData + "</sheetData>" + afterSheetData
        + R"(<mergeCells count="1"><mergeCell ref="E5:F6"/></mergeCells>)");
    parts[testsupport::stylesPath] = editFixtureStyles;
    return openedDocument(parts);
}

// The written c element whose "r" is `address`; empty when there is none.
std::string cellXML(const ExcelDocument &document, const std::string &address) {
    const PreservingXML tree(
        detail::DocumentInternals::package(document)->read(testsupport::sheetPath));
    std::vector<XMLPiece> cells;
    tree.root.collectElements("c", cells);
    for (const XMLPiece &cell : cells)
        if (cell.attribute("r") == address)
            return cell.written();
    return "";
}

std::string cellXFCount(const ExcelDocument &document) {
    const PreservingXML tree(
        detail::DocumentInternals::package(document)->read(testsupport::stylesPath));
    return tree.root.firstElement("cellXfs")->attribute("count").value_or("?");
}

TEST(EditCells, WritesEachKindOfValue) {
    ExcelDocument document = editFixtureDocument();
    document.editCells(0, {{CellRef(1, 1), "hello & <you>"},
                           {CellRef(3, 1), "42"},
                           {CellRef(3, 2), "-2.50"},
                           {CellRef(3, 4), "true"},
                           {CellRef(4, 1), "=xlookup(1,A1:A3,B1:B3)+sum(filter(A1:A3,A1:A3>1))"},
                           {CellRef(4, 2), "=_xlfn.XOR(TRUE)+ceiling.math(1.5)"},
                           {CellRef(1, 4), "=1+2"},
                           {CellRef(5, 1), "=\"a\"&\"b\""},
                           {CellRef(5, 2), "=1/0"},
                           {CellRef(5, 3), "=2>1"}});
    EXPECT_EQ(
        cellXML(document, "A1"),
        R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">hello &amp; &lt;you&gt;</t></is></c>)");
    EXPECT_EQ(cellXML(document, "A3"), R"(<c r="A3"><v>42</v></c>)");
    EXPECT_EQ(cellXML(document, "B3"), R"(<c r="B3"><v>-2.5</v></c>)");
    EXPECT_EQ(cellXML(document, "D3"), R"(<c r="D3" t="b"><v>1</v></c>)");
    // A formula of a dynamic-array function is marked as one at once, so that it keeps its
    // meaning when the sheet is read again.
    EXPECT_EQ(cellXML(document, "A4"),
              "<c r=\"A4\" cm=\"1\"><f t=\"array\" ref=\"A4\">"
              "_xlfn.XLOOKUP(1,A1:A3,B1:B3)+SUM(_xlfn._xlws.FILTER(A1:A3,A1:A3&gt;1))</f></c>");
    EXPECT_EQ(cellXML(document, "B4"),
              R"(<c r="B4"><f>_xlfn.XOR(TRUE)+_xlfn.CEILING.MATH(1.5)</f><v>3</v></c>)");
    // A formula the evaluator calculates carries its value, for readers that do not calculate.
    // Before, every entered formula was written without one.
    EXPECT_EQ(cellXML(document, "A5"),
              R"(<c r="A5" t="str"><f>&quot;a&quot;&amp;&quot;b&quot;</f><v>ab</v></c>)");
    EXPECT_EQ(cellXML(document, "B5"), R"(<c r="B5" t="e"><f>1/0</f><v>#DIV/0!</v></c>)");
    EXPECT_EQ(cellXML(document, "C5"), R"(<c r="C5" s="2" t="b"><f>2&gt;1</f><v>1</v></c>)");
    // D1 has the text format: the formula is stored as text and the format stays.
    EXPECT_EQ(cellXML(document, "D1"),
              R"(<c r="D1" s="4" t="inlineStr"><is><t xml:space="preserve">=1+2</t></is></c>)");

    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    EXPECT_EQ(sheet.value(1, 1), CellValue::text("hello & <you>"));
    EXPECT_EQ(sheet.value(3, 1), CellValue::integer(42));
    EXPECT_EQ(sheet.value(3, 4), CellValue::boolean(true));
    EXPECT_EQ(sheet.value(1, 4), CellValue::text("=1+2"));
    EXPECT_TRUE(document.isChanged());
    EXPECT_TRUE(
        testsupport::partText(document, testsupport::sheetPath).find("<dimension ref=\"A1:E5\"/>")
        != std::string::npos)
        << testsupport::partText(document, testsupport::sheetPath);
    EXPECT_TRUE(testsupport::partText(document, "xl/workbook.xml").find("fullCalcOnLoad=\"1\"")
                != std::string::npos);

    // The saved package reads back the same values, formulas included.
    const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());
    const zedaridev::Sheet &read = reopened.workbook().sheets[0];
    for (const CellRef cell :
         {CellRef(1, 1), CellRef(3, 1), CellRef(3, 2), CellRef(3, 4), CellRef(1, 4)})
        EXPECT_EQ(read.value(cell.row, cell.column), sheet.value(cell.row, cell.column))
            << cell.description();
    EXPECT_EQ(read.value(4, 1)->formulaExpression()->displayText(),
              "=_xlfn.XLOOKUP(1,A1:A3,B1:B3)+SUM(_xlfn._xlws.FILTER(A1:A3,A1:A3>1))");
}

// Values are written as they are, where typed text would be read: a number stays a number
// under the text format, a text that looks like a number stays text, an error is an error.
TEST(EditCellValues, WritesValuesAsTheyAre) {
    ExcelDocument document = editFixtureDocument();
    document.editCellValues(0, {{CellRef(1, 1), CellValue::text("007")},
                                {CellRef(1, 2), std::nullopt},
                                {CellRef(1, 4), CellValue::number(*zedaridev::Decimal::parse("12.5"))},
                                {CellRef(3, 1), CellValue::error("#N/A")},
                                {CellRef(3, 2), CellValue::boolean(false)}});
    EXPECT_EQ(cellXML(document, "A1"),
              R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">007</t></is></c>)");
    EXPECT_EQ(cellXML(document, "B1"), R"(<c r="B1" s="3"></c>)");
    EXPECT_EQ(cellXML(document, "D1"), R"(<c r="D1" s="4"><v>12.5</v></c>)");
    EXPECT_EQ(cellXML(document, "A3"), R"(<c r="A3" t="e"><v>#N/A</v></c>)");
    EXPECT_EQ(cellXML(document, "B3"), R"(<c r="B3" t="b"><v>0</v></c>)");
    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    EXPECT_EQ(sheet.value(1, 4), CellValue::number(*zedaridev::Decimal::parse("12.5")));
    EXPECT_EQ(sheet.value(3, 1), CellValue::error("#N/A"));

    // A value no cell can hold is refused, and nothing changes.
    EXPECT_EQ(excelErrorSentence(
                  [&] {
                      document.editCellValues(
                          0, {{CellRef(1, 1), CellValue::integer(1)},
                              {CellRef(2, 1), CellValue::time(zedaridev::TimeOfDay{6, 0, 0, 0})}});
                  },
                  ExcelError::Kind::invalidInput),
              "This cell value cannot be written.");
    EXPECT_EQ(document.workbook().sheets[0].value(1, 1), CellValue::text("007"));
}

// A table's header cell holds its column's name: a value written there becomes its text.
TEST(EditCellValues, TableHeaderTakesTheValueAsText) {
    ExcelDocument document = openedDocument(testsupport::salesTableParts());
    document.editCellValues(0, {{CellRef(1, 2), CellValue::integer(7)}});
    EXPECT_EQ(document.workbook().sheets[0].value(1, 2), CellValue::text("7"));
}

// A new cell written whole is the cell that writing the value into <c r="..."></c> gives, for
// each kind of value, with and without a format index and a namespace prefix.
TEST(EditCells, NewCellTextIsTheWrittenEmptyCell) {
    const std::optional<CellValue> values[] = {
        std::nullopt,
        CellValue::text("a & <b> \"c\""),
        CellValue::integer(-42),
        CellValue::number(*zedaridev::Decimal::parse("2.50")),
        CellValue::boolean(false),
        classifyCellInput("2024-03-05", false),
        classifyCellInput("=SUM(A1:A3)&\"<\"", false),
    };
    for (const std::string prefix : {"", "x:"})
        for (const bool styled : {false, true})
            for (const std::optional<CellValue> &value : values) {
                SCOPED_TRACE(prefix + (styled ? " styled " : " ") + describe(value));
                const CellRef cell(12, 28);
                const CellEditList edits({{cell, value}});
                const std::unordered_set<CellRef> dynamicCells;
                std::unordered_map<CellRef, std::int64_t> styleIndexes;
                if (styled)
                    styleIndexes[cell] = 7;
                const zedaridev::DateEpoch epoch;
                const CellContentState state{edits, dynamicCells, styleIndexes, epoch};

                XMLPiece expected = XMLPiece::withAttribute(prefix + "c", "r", "AB12");
                writeCellContent(expected, cell.row, cell.column, state);
                std::string text = "left over";
                std::size_t openingSize = 0;
                ASSERT_TRUE(
                    writeNewCellText(text, openingSize, cell.row, cell.column, prefix, state));
                EXPECT_EQ(text, expected.written());
                EXPECT_EQ(openingSize, expected.opening().size());
            }
}

TEST(EditCells, StylesFollowTheValue) {
    ExcelDocument document = editFixtureDocument();
    document.editCells(0, {{CellRef(1, 1), "2024-03-05"},
                           {CellRef(1, 2), "line one\nline two"},
                           {CellRef(2, 2), "9"},
                           {CellRef(7, 3), "10"},
                           {CellRef(7, 1), "11"},
                           {CellRef(1, 3), "a\xE2\x80\xA8"
                                           "b"}});
    // A date gets a date format; the text with a line break gets wrap text over B1's own
    // alignment: two new formats.
    EXPECT_EQ(cellXML(document, "A1"), R"(<c r="A1" s="6"><v>45356.0</v></c>)");
    EXPECT_EQ(cellXML(document, "B1"),
              R"(<c r="B1" s="7" t="inlineStr"><is><t xml:space="preserve">line one)"
              "\n"
              R"(line two</t></is></c>)");
    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    EXPECT_TRUE(sheet.style(1, 1).numberFormat.find("yy") != std::string::npos)
        << sheet.style(1, 1).numberFormat;
    EXPECT_TRUE(sheet.style(1, 2).alignment.wrapsText);
    EXPECT_TRUE(sheet.style(1, 2).alignment.horizontal.has_value());
    // New cells of a formatted row or column keep its format; an unformatted one gets none.
    EXPECT_EQ(cellXML(document, "B2"), R"(<c r="B2" s="1"><v>9</v></c>)");
    EXPECT_EQ(cellXML(document, "C7"), R"(<c r="C7" s="2"><v>10</v></c>)");
    EXPECT_EQ(cellXML(document, "A7"), R"(<c r="A7"><v>11</v></c>)");
    // C1 starts from column C's format and gains wrap text: a format derived from 2.
    EXPECT_EQ(cellXML(document, "C1").substr(0, 24), R"(<c r="C1" s="8" t="inlin)");
    EXPECT_EQ(cellXFCount(document), "9");
    EXPECT_TRUE(sheet.style(1, 3).alignment.wrapsText);

    const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());
    const zedaridev::Sheet &read = reopened.workbook().sheets[0];
    EXPECT_TRUE(read.style(2, 2).font.bold);
    EXPECT_EQ(read.style(7, 3).fill, sheet.style(7, 3).fill);
    EXPECT_TRUE(read.style(1, 2).alignment.wrapsText);
    EXPECT_EQ(read.value(1, 1), sheet.value(1, 1));

    // In a CSV document, or on a protected sheet without cell formatting, no wrap.
    ExcelDocument protectedSheet = editFixtureDocument(
        R"(<row r="9"><c r="I9" s="5"/></row>)", R"(<sheetProtection sheet="1" formatCells="1"/>)");
    ASSERT_TRUE(protectedSheet.workbook().sheets[0].protection.enabled);
    ASSERT_FALSE(protectedSheet.workbook().sheets[0].protection.allowsFormattingCells);
    protectedSheet.editCells(0, {{CellRef(9, 9), "x\ny"}});
    EXPECT_FALSE(protectedSheet.workbook().sheets[0].style(9, 9).alignment.wrapsText);
    EXPECT_EQ(cellXFCount(protectedSheet), "6");
    ExcelDocument csv = ExcelDocument::initFromWorkbook(zedaridev::Workbook::initDefault());
    detail::DocumentInternals::setFormat(csv, zedaridev::SheetFormat::csv);
    testsupport::Fields::originalFormat(csv) = zedaridev::SheetFormat::csv;
    csv.editCells(0, {{CellRef(9, 9), "x\ny"}});
    EXPECT_EQ(csv.workbook().sheets[0].value(9, 9), CellValue::text("x\ny"));
    EXPECT_FALSE(csv.workbook().sheets[0].style(9, 9).alignment.wrapsText);
}

// A cell the package gives no format, in a row and column without one, reads as the first cell
// format whatever the Normal style is. Each edit starts such a cell from that format, so that
// the model it leaves is the one the saved package reads. Here Normal is bold, format 0 plain.
TEST(EditCells, AnUnformattedCellStartsFromTheFirstCellFormat) {
    Parts parts = workbookParts({R"(<row r="3"><c r="A3"><v>1</v></c></row>)"});
    parts[testsupport::stylesPath] = testsupport::stylesWithBoldNormal();
    const ExcelDocument opened = openedDocument(parts);
    ASSERT_TRUE(opened.workbook().namedStyles->front().style.font.bold);
    ASSERT_FALSE(opened.workbook().sheets[0].style(3, 1).font.bold);

    // Making a cell bold must reach the file even though Normal is bold already.
    const auto italic = [](CellStyle &style) { style.font.italic = true; };
    const auto bold = [](CellStyle &style) { style.font.bold = true; };
    struct Case {
        const char *name;
        std::function<void(ExcelDocument &)> edit;
        CellRef cell;
        bool bold;
        bool italic;
    };
    const Case cases[] = {
        {"typed",
         [](ExcelDocument &d) {
             d.editCells(0, {{CellRef(2, 2), "5"}});
         },
         CellRef(2, 2), false, false},
        {"cell made italic",
         [&](ExcelDocument &d) { d.updateCellStyles(0, CellRange(2, 2, 2, 2), italic); },
         CellRef(2, 2), false, true},
        {"cell made bold",
         [&](ExcelDocument &d) { d.updateCellStyles(0, CellRange(2, 2, 2, 2), bold); },
         CellRef(2, 2), true, false},
        {"row made bold",
         [&](ExcelDocument &d) {
             d.updateAxisStyles(0, CellRange(3, 1, 3, 1), ExcelDocument::FormatScope::rows, bold);
         },
         CellRef(3, 1), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = opened;
        c.edit(document);
        const CellStyle &edited = document.workbook().sheets[0].style(c.cell.row, c.cell.column);
        EXPECT_EQ(edited.font.bold, c.bold);
        EXPECT_EQ(edited.font.italic, c.italic);
        const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());
        EXPECT_EQ(reopened.workbook().sheets[0].style(c.cell.row, c.cell.column), edited);
    }
    // The typed cell is still written without a format.
    ExcelDocument typed = opened;
    cases[0].edit(typed);
    EXPECT_EQ(cellXML(typed, "B2"), R"(<c r="B2"><v>5</v></c>)");
}

TEST(EditCells, ClearingKeepsOtherAttributesAndChildren) {
    ExcelDocument document = editFixtureDocument(
        R"(<row r="1"><c r="A1" s="3" t="s" ph="1"><f>B1</f><v>0</v><extLst><ext uri="x"/></extLst></c>)"
        R"(<c r="B1" t="inlineStr"><is><t>old</t></is></c><c r="C1"/></row>)");
    document.editCells(0, {{CellRef(1, 1), ""}, {CellRef(1, 2), "5"}, {CellRef(1, 3), "'"}});
    EXPECT_EQ(cellXML(document, "A1"),
              R"(<c r="A1" s="3" ph="1"><extLst><ext uri="x"/></extLst></c>)");
    EXPECT_EQ(cellXML(document, "B1"), R"(<c r="B1"><v>5</v></c>)");
    EXPECT_EQ(cellXML(document, "C1"),
              R"(<c r="C1" s="2" t="inlineStr"><is><t xml:space="preserve"></t></is></c>)");
    EXPECT_FALSE(document.workbook().sheets[0].value(1, 1));
    EXPECT_EQ(document.workbook().sheets[0].value(1, 3), CellValue::text(""));
}

TEST(EditCells, RefusesInOrderAndLeavesTheDocumentAsItWas) {
    const std::string sheetData =
        R"(<row r="1"><c r="A1" vm="1"><v>1</v></c><c r="B1" cm="1"><v>1</v></c>)"
        R"(<c r="C1"><f t="dataTable" ref="C1:C2" dt2D="0" dtr="0" r1="A1"/><v>1</v></c></row>)"
        R"(<row r="3"><c r="A3"><f t="array" ref="A3:B3">1</f><v>1</v></c></row>)"
        R"(<row r="4"><c r="A4" s="5"><v>1</v></c></row>)";
    struct Case {
        std::string name;
        std::int64_t sheet;
        std::vector<ExcelDocument::CellEntry> batch;
        std::string afterSheetData;
        ExcelError::Kind kind;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"sheet",
         1,
         {{CellRef(1, 1), "1"}},
         "",
         ExcelError::Kind::invalidInput,
         "The selected sheet does not exist."},
        {"negative sheet",
         -1,
         {{CellRef(1, 1), "1"}},
         "",
         ExcelError::Kind::invalidInput,
         "The selected sheet does not exist."},
        {"limits before later pairs",
         0,
         {{CellRef(9, 9), "==1"}, {CellRef(1, 16'385), "1"}},
         "",
         ExcelError::Kind::invalidInput,
         "The cell is outside Excel's row or column limits."},
        {"protected and locked",
         0,
         {{CellRef(4, 1), "1"}, {CellRef(5, 5), "1"}},
         R"(<sheetProtection sheet="1"/>)",
         ExcelError::Kind::protectedSheet,
         "E5 is locked on a protected sheet."},
        {"merged",
         0,
         {{CellRef(5, 5), "1"}, {CellRef(6, 6), "1"}},
         "",
         ExcelError::Kind::unsafeEdit,
         "Edit the top-left cell E5 of the merged range."},
        {"array member",
         0,
         {{CellRef(3, 2), "1"}},
         "",
         ExcelError::Kind::unsafeEdit,
         "B3 belongs to an array formula; edit the complete array in Excel."},
        {"text before merged",
         0,
         {{CellRef(9, 9), "==1"}, {CellRef(6, 6), "1"}},
         "",
         ExcelError::Kind::invalidInput,
         "Enter one equals sign and a formula of at most 8,192 characters."},
        {"merged before text",
         0,
         {{CellRef(6, 6), "1"}, {CellRef(9, 9), "a\x01"}},
         "",
         ExcelError::Kind::unsafeEdit,
         "Edit the top-left cell E5 of the merged range."},
        {"rich value",
         0,
         {{CellRef(1, 1), "2"}},
         "",
         ExcelError::Kind::unsafeEdit,
         "A1 has Excel rich-value metadata; replacing its value cannot be done safely."},
        {"cell metadata",
         0,
         {{CellRef(1, 2), "2"}},
         "",
         ExcelError::Kind::unsafeEdit,
         "B1 has Excel rich-value metadata; replacing its value cannot be done safely."},
        {"data table",
         0,
         {{CellRef(1, 3), "2"}},
         "",
         ExcelError::Kind::unsafeEdit,
         "C1 is part of an array or data-table formula."},
    };
    for (const Case &test : cases) {
        const ExcelDocument original = editFixtureDocument(sheetData, test.afterSheetData);
        ExcelDocument document = original;
        EXPECT_EQ(
            excelErrorSentence([&] { document.editCells(test.sheet, test.batch); }, test.kind),
            test.sentence)
            << test.name;
        EXPECT_EQ(document.workbook(), original.workbook()) << test.name;
        EXPECT_FALSE(document.isChanged()) << test.name;
        EXPECT_EQ(testsupport::partText(document, testsupport::sheetPath),
                  testsupport::partText(original, testsupport::sheetPath))
            << test.name;
        EXPECT_EQ(testsupport::partText(document, testsupport::stylesPath),
                  testsupport::partText(original, testsupport::stylesPath))
            << test.name;
        EXPECT_EQ(testsupport::partText(document, "xl/workbook.xml"),
                  testsupport::partText(original, "xl/workbook.xml"));
        EXPECT_EQ(
            detail::DocumentInternals::parsedPart(document, testsupport::sheetPath).root.written(),
            testsupport::partText(original, testsupport::sheetPath))
            << test.name << ": the cached tree";
    }

    // The unlocked cell of a protected sheet may be edited.
    ExcelDocument unlocked = editFixtureDocument(sheetData, R"(<sheetProtection sheet="1"/>)");
    unlocked.editCells(0, {{CellRef(4, 1), "7"}});
    EXPECT_EQ(unlocked.workbook().sheets[0].value(4, 1), CellValue::integer(7));
    // The top-left cell of a merged range too.
    ExcelDocument merged = editFixtureDocument();
    merged.editCells(0, {{CellRef(5, 5), "7"}});
    EXPECT_EQ(cellXML(merged, "E5"), R"(<c r="E5"><v>7</v></c>)");
}

TEST(EditCells, BatchLimitsAndEmptyBatch) {
    ExcelDocument document = editFixtureDocument();
    document.editCells(7, {});
    EXPECT_FALSE(document.isChanged());

    std::vector<ExcelDocument::CellEntry> batch;
    for (std::int64_t i = 0; i < 100'001; ++i)
        batch.emplace_back(CellRef(10 + i / 100, 1 + i % 100), "1");
    EXPECT_EQ(
        excelErrorSentence([&] { document.editCells(7, batch); }, ExcelError::Kind::invalidInput),
        "Edit at most 100,000 cells in one operation.");
    batch.pop_back();
    document.editCells(0, batch);
    EXPECT_EQ(document.workbook().sheets[0].value(1009, 100), CellValue::integer(1));

    // A cell named twice ends with the later text.
    document.editCells(0, {{CellRef(1, 1), "first"}, {CellRef(1, 1), "second"}});
    EXPECT_EQ(cellXML(document, "A1"),
              R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">second</t></is></c>)");
}

// B2 holds =A1:A3 spilled over B2:B4 and marked as a dynamic array through the metadata part.
ExcelDocument spillDocument() {
    Parts parts = workbookParts(
        {R"(<row r="1"><c r="A1"><v>1</v></c></row>)"
         R"(<row r="2"><c r="A2"><v>2</v></c><c r="B2" cm="1"><f t="array" ref="B2:B4">A1:A3</f><v>1</v></c></row>)"
         R"(<row r="3"><c r="A3"><v>3</v></c><c r="B3"><v>2</v></c></row>)"
         R"(<row r="4"><c r="B4"><v>3</v></c></row>)"});
    parts["xl/metadata.xml"] =
        "<metadata xmlns=\"" + dovevadaz::testsupport::mainNamespace
        + "\" xmlns:xda=\"urn:xda\"><metadataTypes><metadataType name=\"XLDAPR\"/></metadataTypes>"
          "<futureMetadata name=\"XLDAPR\"><bk><extLst><ext "
          "uri=\"{x}\"><xda:dynamicArrayProperties "
          "fDynamic=\"1\" fCollapsed=\"0\"/></ext></extLst></bk></futureMetadata>"
          "<cellMetadata><bk><rc t=\"1\" v=\"0\"/></bk></cellMetadata></metadata>";
    parts["xl/_rels/workbook.xml.rels"] =
        dovevadaz::testsupport::relationshipsXML({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                  {"rIdStyles", "styles", "styles.xml"},
                                                  {"rIdMeta", "sheetMetadata", "metadata.xml"}});
    return openedDocument(parts);
}

TEST(EditCells, SpillCellsNameTheirAnchorAndTheAnchorClearsItsSpill) {
    ExcelDocument refused = spillDocument();
    ASSERT_EQ(detail::DocumentInternals::dynamicArrayCells(refused, 0),
              std::unordered_set<CellRef>{CellRef(2, 2)});
    const ExcelDocument before = refused;
    EXPECT_EQ(excelErrorSentence([&] {
                  refused.editCells(0, {{CellRef(9, 9), "1"}, {CellRef(3, 2), "5"}});
              }),
              "Edit the dynamic array formula at B2, not its spill cells.");
    EXPECT_EQ(refused.workbook(), before.workbook());
    EXPECT_FALSE(refused.isChanged());

    ExcelDocument anchor = spillDocument();
    anchor.editCells(0, {{CellRef(2, 2), "7"}});
    EXPECT_EQ(cellXML(anchor, "B2"), R"(<c r="B2"><v>7</v></c>)");
    EXPECT_EQ(cellXML(anchor, "B3"), R"(<c r="B3"></c>)");
    EXPECT_EQ(cellXML(anchor, "B4"), R"(<c r="B4"></c>)");
    const zedaridev::Sheet &sheet = anchor.workbook().sheets[0];
    EXPECT_TRUE(sheet.primaryTable().arrayFormulas().empty());
    EXPECT_FALSE(sheet.value(3, 2));
    EXPECT_FALSE(sheet.value(4, 2));
    EXPECT_EQ(sheet.value(2, 2), CellValue::integer(7));

    // A new formula at the anchor: no cached value, no mark, the old spill cleared. Its
    // spill cells cannot be in the same batch, even after the anchor.
    ExcelDocument replaced = spillDocument();
    EXPECT_EQ(excelErrorSentence([&] {
                  replaced.editCells(0, {{CellRef(2, 2), "=A1"}, {CellRef(4, 2), "x"}});
              }),
              "Edit the dynamic array formula at B2, not its spill cells.");
    replaced.editCells(0, {{CellRef(2, 2), "=A1"}, {CellRef(5, 2), "x"}});
    EXPECT_EQ(cellXML(replaced, "B2"), R"(<c r="B2"><f>A1</f><v>1</v></c>)");
    EXPECT_EQ(replaced.workbook().sheets[0].value(5, 2), CellValue::text("x"));
    EXPECT_FALSE(replaced.workbook().sheets[0].value(3, 2));
}

// C1:C3 hold the legacy array {=A1:A3*2} and C5 the one-cell legacy array {=SUM(A1:A3)}, as
// older programs store them (no cell metadata). Every cell of either, its anchor and a one-cell
// array's only cell too, is refused with the array formula's sentence. Before, clearing the
// whole of C1:C3 was refused as if C2 were a dynamic array's spill cell.
TEST(EditCells, LegacyArrayCellsAreRefusedAsArrayFormulaMembers) {
    const Parts parts = workbookParts(
        {R"(<row r="1"><c r="A1"><v>1</v></c><c r="C1"><f t="array" ref="C1:C3">A1:A3*2</f><v>2</v></c></row>)"
         R"(<row r="2"><c r="A2"><v>2</v></c><c r="C2"><v>4</v></c></row>)"
         R"(<row r="3"><c r="A3"><v>3</v></c><c r="C3"><v>6</v></c></row>)"
         R"(<row r="5"><c r="C5"><f t="array" ref="C5">SUM(A1:A3)</f><v>6</v></c></row>)"});
    const struct {
        const char *name;
        std::vector<std::pair<CellRef, std::string>> batch;
        const char *sentence;
    } cases[] = {
        {"the whole array cleared",
         {{CellRef(1, 3), ""}, {CellRef(2, 3), ""}, {CellRef(3, 3), ""}},
         "C1 belongs to an array formula; edit the complete array in Excel."},
        {"a member first",
         {{CellRef(2, 3), ""}, {CellRef(1, 3), ""}},
         "C2 belongs to an array formula; edit the complete array in Excel."},
        {"a one-cell array",
         {{CellRef(5, 3), "7"}},
         "C5 belongs to an array formula; edit the complete array in Excel."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = openedDocument(parts);
        const ExcelDocument before = document;
        EXPECT_EQ(excelErrorSentence([&] { document.editCells(0, c.batch); }), c.sentence);
        EXPECT_EQ(document.workbook(), before.workbook());
        EXPECT_FALSE(document.isChanged());
    }
}

// Which cells may anchor a spill is remembered between edits of one document; each edit must
// leave the answer of the document it makes.
TEST(EditCells, SpillCellsOfAFormulaEnteredByAnEarlierEdit) {
    ExcelDocument plain = editFixtureDocument();
    plain.editCells(0, {{CellRef(9, 1), "1"}});
    ExcelDocument spilling = plain;
    spilling.editCells(0, {{CellRef(5, 1), "=B5:B7"}});
    EXPECT_EQ(excelErrorSentence([&] {
                  ExcelDocument next = spilling;
                  next.editCells(0, {{CellRef(6, 1), "x"}});
              }),
              "Edit the dynamic array formula at A5, not its spill cells.");
    // The document before the formula knows no spill.
    ExcelDocument earlier = plain;
    earlier.editCells(0, {{CellRef(6, 1), "x"}});
    EXPECT_EQ(earlier.workbook().sheets[0].value(6, 1), CellValue::text("x"));
    // Replacing the formula by a number frees its spill cells.
    spilling.editCells(0, {{CellRef(5, 1), "1"}});
    spilling.editCells(0, {{CellRef(6, 1), "x"}});
    EXPECT_EQ(spilling.workbook().sheets[0].value(6, 1), CellValue::text("x"));
}

TEST(EditCells, SharedFormulaGroupsLoseTheEditedMember) {
    const std::string sheetData =
        R"(<row r="1"><c r="A1"><f t="shared" ref="A1:A3" si="0">B1*2</f><v>2</v></c>)"
        R"(<c r="C1"><f t="shared" ref="C1:C2" si="1">$B$1+B1</f><v>2</v></c></row>)"
        R"(<row r="2"><c r="A2"><f t="shared" si="0"/><v>4</v></c><c r="C2"><f t="shared" si="1"/></c></row>)"
        R"(<row r="3"><c r="A3"><f t="shared" si="0"/><v>6</v></c></row>)";
    // Editing the master writes the followers out.
    ExcelDocument master = editFixtureDocument(sheetData);
    master.editCells(0, {{CellRef(1, 1), "5"}});
    EXPECT_EQ(cellXML(master, "A1"), R"(<c r="A1"><v>5</v></c>)");
    EXPECT_EQ(cellXML(master, "A2"), R"(<c r="A2"><f>B2*2</f><v>4</v></c>)");
    EXPECT_EQ(cellXML(master, "A3"), R"(<c r="A3"><f>B3*2</f><v>6</v></c>)");
    EXPECT_EQ(cellXML(master, "C2"), R"(<c r="C2"><f t="shared" si="1"/></c>)") << "another group";

    // Editing a follower writes the master and the other followers out.
    ExcelDocument follower = editFixtureDocument(sheetData);
    follower.editCells(0, {{CellRef(2, 1), "=1"}});
    EXPECT_EQ(cellXML(follower, "A1"), R"(<c r="A1"><f>B1*2</f><v>2</v></c>)");
    EXPECT_EQ(cellXML(follower, "A2"), R"(<c r="A2"><f>1</f><v>1</v></c>)");
    EXPECT_EQ(cellXML(follower, "A3"), R"(<c r="A3"><f>B3*2</f><v>6</v></c>)");
    const ExcelDocument reopened = ExcelDocument::initFromPackage(follower.save());
    EXPECT_EQ(reopened.workbook().sheets[0].value(3, 1)->formulaExpression()->displayText(),
              "=B3*2");

    // A group that cannot be expanded refuses the edit.
    ExcelDocument broken = editFixtureDocument(
        R"(<row r="1"><c r="A1"><f t="shared" si="0"/></c><c r="B1"><f t="shared" si="0" ref="A1:B1">1</f></c></row>)");
    const ExcelDocument before = broken;
    EXPECT_EQ(excelErrorSentence([&] {
                  broken.editCells(0, {{CellRef(1, 1), "1"}});
              }),
              "The shared formula containing A1 could not be expanded safely.");
    EXPECT_EQ(testsupport::partText(broken, testsupport::sheetPath),
              testsupport::partText(before, testsupport::sheetPath));
}

} // namespace
} // namespace excelengine
