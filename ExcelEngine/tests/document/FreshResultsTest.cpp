// The results a save stores for the formulas an edit reaches, as we, openpyxl (data_only) and
// LibreOffice with its default settings (which shows stored results, calculating nothing) read
// them back; the formulas the edit does not reach keep their bytes.
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::CellRef;
using zedaridev::CellValue;

// Sheet1: the inputs A1 10 and A2 20 with their total A3 =SUM(A1:A2) (stored 30); a shared
// formula block B1:B2 =A1*2; C1 5 and C3 =C1*3 (stored 15), which no edit of A reaches; D1
// =SUM(Pair) through the defined name Pair (Sheet1!$A$1:$A$2); E1 calls a function nobody
// calculates; F1 =A1:A2*2 spills into F2. Sheet2!A1 =Sheet1!A3*2 (stored 60).
zedaridev::ByteBuffer fixtureBytes(bool blocks = true) {
    testsupport::Parts parts = testsupport::workbookParts(
        {"<row r=\"1\"><c r=\"A1\"><v>10</v></c>"
             + std::string(blocks ? "<c r=\"B1\"><f t=\"shared\" ref=\"B1:B2\" si=\"0\">A1*2</f>"
                                    "<v>20</v></c>"
                                  : "")
             + "<c r=\"C1\"><v>5</v></c><c r=\"D1\"><f>SUM(Pair)</f><v>30</v></c><c r=\"E1\">"
               "<f>NOSUCHFUNCTION(A1)</f><v>7</v></c>"
             + std::string(
                 blocks ? "<c r=\"F1\" cm=\"1\"><f t=\"array\" ref=\"F1:F2\">A1:A2*2</f><v>20</v>"
                          "</c>"
                        : "")
             + "</row><row r=\"2\"><c r=\"A2\"><v>20</v></c>"
             + std::string(blocks ? "<c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>40</v></c><c "
                                    "r=\"F2\"><v>40</v></c>"
                                  : "")
             + "</row>"
               "<row r=\"3\"><c r=\"A3\"><f>SUM(A1:A2)</f><v>30</v></c><c r=\"C3\"><f>C1*3</f>"
               "<v>15</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><f>Sheet1!A3*2</f><v>60</v></c></row>"});
    if (blocks)
        testsupport::addDynamicArrayMetadata(parts);
    std::string &workbook = parts["xl/workbook.xml"];
    workbook.insert(workbook.find("</sheets>") + 9,
                    "<definedNames><definedName name=\"Pair\">Sheet1!$A$1:$A$2</definedName>"
                    "</definedNames>");
    return testsupport::packed(parts);
}

// The fixture; without `blocks`, without the shared and array formulas, which the structural
// edits refuse to shift.
ExcelDocument fixture(bool blocks = true) {
    return ExcelDocument::initFromPackage(fixtureBytes(blocks));
}

// Sheet1!A1:D5 holds the table Sales (Item, Qty, Price, Total) as XlsxWriter writes one: Total
// =Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]] over the rows Pen 2 x 10, Ink 3 x 40 and
// Pad 6 x 10, and a totals row with D5 =SUBTOTAL(109,Sales[Total]). Beside it F1
// =SUM(Sales[Total]), F2 =SUM(D2:D4), F3 =F1+1 and F4 =Sales[[#Totals],[Total]]*2; on Sheet2,
// A1 =SUM(Sales[Qty])*2. Every result is stored.
ExcelDocument salesTable() {
    const auto row = [](int number, const std::vector<std::string> &cells) {
        std::string xml = "<row r=\"" + std::to_string(number) + "\">";
        for (const std::string &cell : cells)
            xml += cell;
        return xml + "</row>";
    };
    const auto text = testsupport::inlineTextCell;
    const auto number = testsupport::numberCell;
    const auto formula = testsupport::formulaCell;
    const std::string total = "Sales[[#This Row],[Qty]]*Sales[[#This Row],[Price]]";
    testsupport::Parts parts = testsupport::workbookParts(
        {row(1, {text("A1", "Item"), text("B1", "Qty"), text("C1", "Price"), text("D1", "Total"),
                 formula("F1", "SUM(Sales[Total])", "200")})
             + row(2, {text("A2", "Pen"), number("B2", "2"), number("C2", "10"),
                       formula("D2", total, "20"), formula("F2", "SUM(D2:D4)", "200")})
             + row(3, {text("A3", "Ink"), number("B3", "3"), number("C3", "40"),
                       formula("D3", total, "120"), formula("F3", "F1+1", "201")})
             + row(4,
                   {text("A4", "Pad"), number("B4", "6"), number("C4", "10"),
                    formula("D4", total, "60"), formula("F4", "Sales[[#Totals],[Total]]*2", "400")})
             + row(5, {text("A5", "Total"), formula("D5", "SUBTOTAL(109,Sales[Total])", "200")}),
         row(1, {formula("A1", "SUM(Sales[Qty])*2", "22")})});
    std::string &sheet = parts[testsupport::sheetPath];
    sheet.insert(sheet.find("</worksheet>"),
                 R"(<tableParts count="1"><tablePart r:id="rId1"/></tableParts>)");
    parts["xl/worksheets/_rels/sheet1.xml.rels"] =
        dovevadaz::testsupport::relationshipsXML({{"rId1", "table", "../tables/table1.xml"}});
    parts["xl/tables/table1.xml"] =
        "<table xmlns=\"" + dovevadaz::testsupport::mainNamespace
        + R"(" id="1" name="Sales" displayName="Sales" ref="A1:D5" totalsRowCount="1">)"
          R"(<autoFilter ref="A1:D4"/><tableColumns count="4">)"
          R"(<tableColumn id="1" name="Item" totalsRowLabel="Total"/>)"
          R"(<tableColumn id="2" name="Qty"/><tableColumn id="3" name="Price"/>)"
          R"(<tableColumn id="4" name="Total" totalsRowFunction="sum"><calculatedColumnFormula>)"
        + total
        + R"(</calculatedColumnFormula></tableColumn></tableColumns>)"
          R"(<tableStyleInfo name="TableStyleMedium9" showRowStripes="1"/></table>)";
    std::string &types = parts["[Content_Types].xml"];
    types.insert(types.find("</Types>"),
                 R"(<Override PartName="/xl/tables/table1.xml" ContentType="application/)"
                 R"(vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/>)");
    return ExcelDocument::initFromPackage(testsupport::packed(parts));
}

// What a cell stores, as "sheet!cell" -> the value's text; an empty text for a cell whose stored
// result is removed, which a reader that only reads stored results then shows as empty.
using Expected = std::map<std::string, std::string>;

// A workbook made in the program: A1 1, A2 2 and A3 =SUM(A1:A2) typed into a new one, which
// is then saved once.
ExcelDocument madeHere() {
    ExcelDocument document = ExcelDocument::initFromWorkbook(
        zedaridev::Workbook(std::vector<zedaridev::Sheet>{zedaridev::Sheet("Sheet1")}));
    document.editCell(0, CellRef(1, 1), "1");
    document.editCell(0, CellRef(2, 1), "2");
    document.editCell(0, CellRef(3, 1), "=SUM(A1:A2)");
    (void)document.save();
    return document;
}

// A CSV file of one text cell, whose sheet is called Sheet1.
ExcelDocument csvText() {
    return ExcelDocument::initFromCSV(zedaridev::ByteBuffer::copyOf("x\r\n"),
                                      zedaridev::Sheet("Sheet1"));
}

struct EditCase {
    std::string name;
    std::function<void(ExcelDocument &)> edit;
    Expected stored;
    bool blocks = true;
    // The document edited; `fixture(blocks)` when none.
    std::function<ExcelDocument()> open = {};
};

const std::vector<EditCase> &editCases() {
    static const std::vector<EditCase> cases = {
        {"an input of every kind of dependent",
         [](ExcelDocument &d) { d.editCell(0, CellRef(1, 1), "100"); },
         {{"Sheet1!A3", "120"},
          {"Sheet2!A1", "240"},
          {"Sheet1!D1", "120"},
          {"Sheet1!B1", "200"},
          {"Sheet1!B2", "40"},
          {"Sheet1!F1", "200"},
          {"Sheet1!F2", "40"},
          {"Sheet1!E1", ""},
          {"Sheet1!C3", "15"}}},
        {"the second input",
         [](ExcelDocument &d) { d.editCell(0, CellRef(2, 1), "1"); },
         {{"Sheet1!A3", "11"},
          {"Sheet2!A1", "22"},
          {"Sheet1!D1", "11"},
          {"Sheet1!B1", "20"},
          {"Sheet1!B2", "2"},
          {"Sheet1!F2", "2"},
          {"Sheet1!C3", "15"}}},
        {"an input only C3 reads",
         [](ExcelDocument &d) { d.editCell(0, CellRef(1, 3), "7"); },
         {{"Sheet1!C3", "21"}, {"Sheet1!A3", "30"}, {"Sheet2!A1", "60"}, {"Sheet1!E1", "7"}}},
        {"a row inserted above the total and filled",
         [](ExcelDocument &d) {
             d.insertRows(0, 2, 1);
             d.editCell(0, CellRef(2, 1), "7");
         },
         {{"Sheet1!A4", "37"}, {"Sheet2!A1", "74"}, {"Sheet1!D1", "37"}, {"Sheet1!C4", "15"}},
         false},
        {"an input row deleted",
         [](ExcelDocument &d) { d.deleteRows(0, 2, 1); },
         {{"Sheet1!A2", "10"}, {"Sheet2!A1", "20"}, {"Sheet1!D1", "10"}},
         false},
        {"the input sheet deleted",
         [](ExcelDocument &d) { d.applySheetEdit(SheetEdit::remove({0})); },
         {{"Sheet2!A1", "#REF!"}}},
        {"a quantity in a table",
         [](ExcelDocument &d) { d.editCell(0, CellRef(2, 2), "5"); },
         {{"Sheet1!D2", "50"},
          {"Sheet1!D5", "230"},
          {"Sheet1!F1", "230"},
          {"Sheet1!F2", "230"},
          {"Sheet1!F3", "231"},
          {"Sheet1!F4", "460"},
          {"Sheet2!A1", "28"},
          {"Sheet1!D3", "120"}},
         true,
         salesTable},
        {"a row inserted inside a table and filled",
         [](ExcelDocument &d) {
             d.insertRows(0, 3, 1);
             d.editCell(0, CellRef(3, 2), "1");
             d.editCell(0, CellRef(3, 4), "7");
         },
         {{"Sheet1!D6", "207"},
          {"Sheet1!F1", "207"},
          {"Sheet1!F2", "207"},
          {"Sheet1!F4", "208"},
          {"Sheet1!F5", "414"},
          {"Sheet2!A1", "24"},
          {"Sheet1!D4", "120"}},
         true,
         salesTable},
        // Before the fix a package written from the model had nothing to compare the edits
        // against, so every save after the first kept the results stored when they were typed.
        {"an input of a workbook made here and saved before",
         [](ExcelDocument &d) { d.editCell(0, CellRef(1, 1), "100"); },
         {{"Sheet1!A1", "100"}, {"Sheet1!A3", "102"}},
         true,
         madeHere},
        {"a total typed into a CSV file saved as a workbook",
         [](ExcelDocument &d) {
             d.editCell(0, CellRef(1, 1), "1");
             d.editCell(0, CellRef(2, 1), "2");
             d.editCell(0, CellRef(3, 1), "=SUM(A1:A2)");
             d.editCell(0, CellRef(2, 1), "5");
             d = d.convertedToXLSX();
         },
         {{"Sheet1!A3", "6"}},
         true,
         csvText},
    };
    return cases;
}

// The text of what our reader finds stored for the cell: the cached result of a formula, the
// value of any other cell; empty for none.
std::string storedText(const ExcelDocument &document, const std::string &address) {
    const std::size_t bang = address.find('!');
    const std::optional<std::int64_t> sheet = document.sheetIndex(address.substr(0, bang));
    const std::optional<CellRef> cell = CellRef::parse(address.substr(bang + 1));
    if (!sheet || !cell)
        return "(no such cell)";
    const std::optional<CellValue> value =
        document.workbook().sheets[static_cast<std::size_t>(*sheet)].value(cell->row, cell->column);
    if (!value)
        return "";
    const CellValue *cached = value->formulaExpression() ? value->cachedValue() : &*value;
    if (!cached)
        return "";
    return cached->kind() == CellValue::Kind::error ? std::string(cached->textView())
                                                    : cached->displayText();
}

// The text of a calculated value as `storedText` gives a stored one.
std::string valueText(const FormulaEvaluator::Value &value) {
    if (!value)
        return "";
    if (value->isNumeric()) {
        // Calculated numbers are doubles, whose display text keeps a ".0" stored ones lack.
        std::array<char, 32> text{};
        const double number = value->doubleValue().value_or(0);
        return std::string(text.data(), std::to_chars(text.begin(), text.end(), number).ptr);
    }
    return value->kind() == CellValue::Kind::error ? std::string(value->textView())
                                                   : value->displayText();
}

// What the grid shows for the cells: a session made as the editor makes it, at the document's
// calculation date with the results its edits put out of date.
std::map<std::string, std::string> shownValues(const ExcelDocument &document,
                                               const Expected &cells) {
    FormulaEvaluator::Session session(
        document.workbook(), document.calculationDate().value_or(zedaridev::AbsoluteTime::now()),
        zedaridev::TimeZone::current(), document.staleResults());
    std::map<std::string, std::string> shown;
    for (const auto &[address, text] : cells) {
        const std::size_t bang = address.find('!');
        const std::optional<CellRef> cell = CellRef::parse(address.substr(bang + 1));
        shown[address] = valueText(
            session.value(cell->row, cell->column, *document.sheetIndex(address.substr(0, bang))));
    }
    return shown;
}

// A document's saved file, removed with the value.
struct SavedCase {
    fs::path path;
    zedaridev::ByteBuffer bytes;

    SavedCase(const ExcelDocument &document, std::size_t index)
        : bytes(document.save()) {
        path = fs::temp_directory_path()
               / ("fresh-results-" + std::to_string(::getpid()) + "-" + std::to_string(index)
                  + ".xlsx");
        std::ofstream(path, std::ios::binary)
            .write(bytes.view().data(), static_cast<std::streamsize>(bytes.view().size()));
    }
    SavedCase(const EditCase &edit, std::size_t index)
        : SavedCase(edited(edit), index) {}
    ~SavedCase() { fs::remove(path); }

    static ExcelDocument edited(const EditCase &edit) {
        ExcelDocument document = edit.open ? edit.open() : fixture(edit.blocks);
        edit.edit(document);
        return document;
    }
};

std::string readText(const std::map<std::string, testsupport::ReadCell> &cells,
                     const std::string &address) {
    const auto found = cells.find(address.substr(0, address.find('!')) + "\t"
                                  + address.substr(address.find('!') + 1));
    return found == cells.end() ? "" : found->second.value;
}

using PeerCells = std::map<std::string, testsupport::ReadCell>;

// The cells `reader` of the read-back script finds in the file; none when the reader is not
// installed, and none, with a failure, when it could not read the file.
std::optional<PeerCells> peerCells(const std::string &reader, const fs::path &file) {
    const testsupport::PeerOutput read =
        testsupport::runPeerScript("interop-read-back.py " + reader, file);
    if (read.status == 77)
        return std::nullopt;
    EXPECT_EQ(read.status, 0) << read.output;
    if (read.status != 0)
        return PeerCells();
    return testsupport::parsedLines(read.output);
}

// Checks that the reader `mode` of interop-read-back.py finds `expected` in the file; a cell
// expected empty has its result removed, which LibreOffice calculates itself, so only the other
// readers check it, and LibreOffice calculating everything gives "#NAME?" for the fixture's
// E1, whose function no program has. False when the reader is not installed.
bool expectPeerRead(const std::string &mode, const fs::path &path, const Expected &expected) {
    const std::optional<PeerCells> cells = peerCells(mode, path);
    if (!cells)
        return false;
    for (const auto &[cell, text] : expected) {
        if ((text.empty() && mode.starts_with("soffice"))
            || (mode == "soffice" && cell == "Sheet1!E1"))
            continue;
        EXPECT_EQ(readText(*cells, cell), text) << cell << " by " << mode;
    }
    return true;
}

TEST(FreshResults, SavedResultsFollowTheEdits) {
    const std::vector<EditCase> &cases = editCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const ExcelDocument document = SavedCase::edited(cases[i]);
        const std::map<std::string, std::string> grid = shownValues(document, cases[i].stored);
        const SavedCase saved(document, i);
        const ExcelDocument reopened = ExcelDocument::initFromPackage(saved.bytes);
        for (const auto &[cell, text] : cases[i].stored) {
            EXPECT_EQ(storedText(reopened, cell), text) << cell;
            if (!text.empty()) {
                EXPECT_EQ(grid.at(cell), text) << cell << " in the grid";
            }
        }
        expectPeerRead("openpyxl", saved.path, cases[i].stored);
    }
}

TEST(FreshResults, FormulasAndUnreachedCellsKeepTheirBytes) {
    ExcelDocument document = fixture();
    const std::string before = testsupport::partText(document, testsupport::sheetPath);
    document.editCell(0, CellRef(1, 1), "100");
    const ExcelDocument saved = ExcelDocument::initFromPackage(document.save());
    const std::string after = testsupport::partText(saved, testsupport::sheetPath);
    for (const std::string kept : {"<c r=\"C3\"><f>C1*3</f><v>15</v></c>",
                                   "<c r=\"C1\"><v>5</v></c>", "<c r=\"A2\"><v>20</v></c>"}) {
        EXPECT_NE(before.find(kept), std::string::npos) << kept;
        EXPECT_NE(after.find(kept), std::string::npos) << kept;
    }
    // The formulas keep their text; the shared block stays shared.
    for (const std::string formula :
         {"<c r=\"A3\"><f>SUM(A1:A2)</f><v>120</v></c>",
          "<c r=\"B1\"><f t=\"shared\" ref=\"B1:B2\" si=\"0\">A1*2</f><v>200</v></c>",
          "<c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>40</v></c>",
          "<c r=\"E1\"><f>NOSUCHFUNCTION(A1)</f></c>"})
        EXPECT_NE(after.find(formula), std::string::npos) << formula << "\n" << after;
    EXPECT_NE(testsupport::partText(saved, "xl/worksheets/sheet2.xml")
                  .find("<c r=\"A1\"><f>Sheet1!A3*2</f><v>240</v></c>"),
              std::string::npos);

    // An edit no formula reads changes only its own cell.
    ExcelDocument alone = fixture();
    alone.editCell(0, CellRef(9, 9), "1");
    const std::string lone =
        testsupport::partText(ExcelDocument::initFromPackage(alone.save()), testsupport::sheetPath);
    EXPECT_NE(lone.find(before.substr(before.find("<row r=\"1\""),
                                      before.find("</sheetData>") - before.find("<row r=\"1\""))),
              std::string::npos);
}

// Workbooks where a stale result is easy to store: a total over more formulas than one step
// budget covers, a legacy array over three cells, a spill that shrinks or is blocked, formulas
// reading another workbook, a volatile function. Each is opened, edited once and saved.
struct TrustCase {
    std::string name;
    std::function<ExcelDocument()> open;
    std::function<void(ExcelDocument &)> edit;
    // What the grid shows and the file stores; "" for nothing, `sameAsGrid` where only the
    // grid's own value is right (NOW).
    Expected stored;
    // The cells LibreOffice, recalculating, calculates as we do (it has no dynamic arrays).
    std::vector<std::string> recalculated;
    // What the grid shows for cells that store no result, where that is not blank.
    Expected shown = {};
};

const std::string sameAsGrid = "(the grid's value)";

// With `fullCalculation`, the workbook asks for a full calculation on load, as XlsxWriter's do.
ExcelDocument fromSheets(const std::vector<std::string> &sheets, bool dynamicArrays = false,
                         bool fullCalculation = false) {
    testsupport::Parts parts = testsupport::workbookParts(sheets);
    if (dynamicArrays)
        testsupport::addDynamicArrayMetadata(parts);
    if (fullCalculation) {
        std::string &workbook = parts["xl/workbook.xml"];
        workbook.insert(workbook.find("</workbook>"),
                        R"(<calcPr calcId="124519" fullCalcOnLoad="1"/>)");
    }
    return ExcelDocument::initFromPackage(testsupport::packed(parts));
}

// A cell as XlsxWriter writes one: a number, a formula with its stored result, or a one-cell
// dynamic-array formula (`write_dynamic_array_formula`).
std::string number(const std::string &at, const std::string &value) {
    return "<c r=\"" + at + "\"><v>" + value + "</v></c>";
}
std::string formula(const std::string &at, const std::string &text, const std::string &value) {
    return "<c r=\"" + at + "\"><f>" + text + "</f><v>" + value + "</v></c>";
}
std::string dynamicFormula(const std::string &at, const std::string &text,
                           const std::string &value) {
    return "<c r=\"" + at + "\" cm=\"1\"><f t=\"array\" ref=\"" + at + "\">" + text + "</f><v>"
           + value + "</v></c>";
}
std::string row(int number, const std::vector<std::string> &cells) {
    std::string xml = "<row r=\"" + std::to_string(number) + "\">";
    for (const std::string &cell : cells)
        xml += cell;
    return xml + "</row>";
}

// A1:A10 1, 2, 6, 4, 5, 6, 7, 8, 9, 10 and, stored 0 as XlsxWriter stores them, the one-cell
// dynamic arrays B1 =LARGE(A1:A10,1), B2 =LARGE(A1:A10*1,2), B3 =A3*1 and B4 =SUM(A3:A3*2).
ExcelDocument oneCellDynamicArrays() {
    const std::vector<std::string> formulas = {"LARGE(A1:A10,1)", "LARGE(A1:A10*1,2)", "A3*1",
                                               "SUM(A3:A3*2)"};
    const std::vector<int> values = {1, 2, 6, 4, 5, 6, 7, 8, 9, 10};
    std::string data;
    for (int r = 1; r <= 10; ++r) {
        const std::string at = std::to_string(r);
        std::vector<std::string> cells = {number("A" + at, std::to_string(values[r - 1]))};
        if (r <= 4)
            cells.push_back(dynamicFormula("B" + at, formulas[r - 1], "0"));
        data += row(r, cells);
    }
    return fromSheets({data}, /*dynamicArrays=*/true);
}

// A1:A3 1, 2, 3 with E1:E4 {=A1:A4*2} and F1 =E3+1 as openpyxl writes them: the array formula's
// anchor alone, no result stored anywhere, and a full calculation asked for on load.
ExcelDocument anchorOnlyArray() {
    return fromSheets({row(1, {"<c r=\"A1\" t=\"n\"><v>1</v></c>",
                               "<c r=\"E1\"><f t=\"array\" ref=\"E1:E4\">A1:A4*2</f><v></v></c>",
                               "<c r=\"F1\"><f>E3+1</f><v></v></c>"})
                       + row(2, {"<c r=\"A2\" t=\"n\"><v>2</v></c>"})
                       + row(3, {"<c r=\"A3\" t=\"n\"><v>3</v></c>"})},
                      /*dynamicArrays=*/false, /*fullCalculation=*/true);
}

// A3 6, A5 1 and LET, which the calculation does not give, stored 999 in each form: B1 plain,
// B2 a one-cell dynamic array, B3 a legacy array; B4 reads A5.
ExcelDocument uncalculatedForms() {
    const std::string let = "_xlfn.LET(_xlpm.x,A3,_xlpm.x*2)";
    return fromSheets(
        {row(1, {formula("B1", let, "999")}) + row(2, {dynamicFormula("B2", let, "999")})
         + row(3, {number("A3", "6"),
                   "<c r=\"B3\"><f t=\"array\" ref=\"B3\">" + let + "</f><v>999</v></c>"})
         + row(4, {formula("B4", "_xlfn.LET(_xlpm.x,A5,_xlpm.x*2)", "999")})
         + row(5, {number("A5", "1")})},
        /*dynamicArrays=*/true);
}

// A1 1; B1 =TODAY() stored 40000, C1 =B1+1 stored 40001 and D1 =RAND() stored 0.5.
ExcelDocument oldToday() {
    return fromSheets({row(1, {number("A1", "1"), formula("B1", "TODAY()", "40000"),
                               formula("C1", "B1+1", "40001"), formula("D1", "RAND()", "0.5")})});
}

// A workbook as XlsxWriter writes one, asking for a full calculation on load and storing 0
// for every formula: A1 10, A2 20; B1 =A1*2, B2 =A2*2, B3 =SUM(B1:B2), C1 =A2*3, the one-cell
// dynamic array E1 =SUM(A2:A2*2); D1 =NOSUCHFUNCTION(A2) and D2 =NOSUCHFUNCTION(A1), stored 5.
ExcelDocument placeholderZeros() {
    return fromSheets({row(1, {number("A1", "10"), formula("B1", "A1*2", "0"),
                               formula("C1", "A2*3", "0"), formula("D1", "NOSUCHFUNCTION(A2)", "5"),
                               dynamicFormula("E1", "SUM(A2:A2*2)", "0")})
                       + row(2, {number("A2", "20"), formula("B2", "A2*2", "0"),
                                 formula("D2", "NOSUCHFUNCTION(A1)", "5")})
                       + row(3, {formula("B3", "SUM(B1:B2)", "0")})},
                      /*dynamicArrays=*/true, /*fullCalculation=*/true);
}

// A1 1; B1:B40000 =$A$1+row; C1 =SUM(B:B); D1 =C1*2, each storing its result.
ExcelDocument longTotal() {
    constexpr std::int64_t rows = 40'000;
    std::string data = "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>$A$1+1</f><v>2</v></c>"
                       "<c r=\"C1\"><f>SUM(B:B)</f><v>800060000</v></c><c r=\"D1\"><f>C1*2</f>"
                       "<v>1600120000</v></c></row>";
    for (std::int64_t row = 2; row <= rows; ++row) {
        const std::string r = std::to_string(row);
        data += "<row r=\"" + r + "\"><c r=\"B" + r + "\"><f>$A$1+" + r + "</f><v>"
                + std::to_string(row + 1) + "</v></c></row>";
    }
    return fromSheets({data});
}

// A1:A3 1, 2, 3; E1:E3 {=A1:A3*2}; F1 =E1+1.
ExcelDocument legacyArray() {
    return fromSheets(
        {"<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"E1\"><f t=\"array\" ref=\"E1:E3\">A1:A3*2"
         "</f><v>2</v></c><c r=\"F1\"><f>E1+1</f><v>3</v></c></row><row r=\"2\"><c r=\"A2\"><v>2"
         "</v></c><c r=\"E2\"><v>4</v></c></row><row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"E3\">"
         "<v>6</v></c></row>"});
}

// A1 3; B1 =SEQUENCE(A1) spilling 1, 2, 3 into B1:B3; C1 =B3*10, C2 =SUM(B1:B10),
// C3 =COUNT(B1:B10).
ExcelDocument sequenceSpill() {
    return fromSheets(
        {"<row r=\"1\"><c r=\"A1\"><v>3</v></c><c r=\"B1\" cm=\"1\"><f t=\"array\" ref=\"B1:B3\">"
         "_xlfn.SEQUENCE(A1)</f><v>1</v></c><c r=\"C1\"><f>B3*10</f><v>30</v></c></row>"
         "<row r=\"2\"><c r=\"B2\"><v>2</v></c><c r=\"C2\"><f>SUM(B1:B10)</f><v>6</v></c></row>"
         "<row r=\"3\"><c r=\"B3\"><v>3</v></c><c r=\"C3\"><f>COUNT(B1:B10)</f><v>3</v></c>"
         "</row>"},
        /*dynamicArrays=*/true);
}

// A1 1; B1 =NOSUCHFUNCTION(A1) (stored 7), C1 =B1+1 (8), D1 =NOSUCHFUNCTION(Z1) (5).
ExcelDocument uncalculated() {
    return fromSheets({"<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>NOSUCHFUNCTION(A1)"
                       "</f><v>7</v></c><c r=\"C1\"><f>B1+1</f><v>8</v></c><c r=\"D1\"><f>"
                       "NOSUCHFUNCTION(Z1)</f><v>5</v></c></row>"});
}

// A1 1; B1 =NOW()+A1.
ExcelDocument volatileFormula() {
    return fromSheets({"<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>NOW()+A1</f>"
                       "<v>46000.5</v></c></row>"});
}

const std::vector<TrustCase> &trustCases() {
    static const std::vector<TrustCase> cases = {
        {"a total over 40,000 formulas",
         longTotal,
         [](ExcelDocument &d) { d.editCell(0, CellRef(1, 1), "2"); },
         {{"Sheet1!C1", "800100000"}, {"Sheet1!D1", "1600200000"}, {"Sheet1!B40000", "40002"}},
         {"Sheet1!C1", "Sheet1!D1", "Sheet1!B40000"}},
        {"a legacy array over three cells",
         legacyArray,
         [](ExcelDocument &d) { d.editCell(0, CellRef(1, 1), "10"); },
         {{"Sheet1!E1", "20"}, {"Sheet1!E2", "4"}, {"Sheet1!E3", "6"}, {"Sheet1!F1", "21"}},
         {"Sheet1!E1", "Sheet1!E2", "Sheet1!E3", "Sheet1!F1"}},
        {"a spill that shrinks",
         sequenceSpill,
         [](ExcelDocument &d) { d.editCell(0, CellRef(1, 1), "1"); },
         {{"Sheet1!B1", "1"},
          {"Sheet1!B2", ""},
          {"Sheet1!B3", ""},
          {"Sheet1!C1", "0"},
          {"Sheet1!C2", "1"},
          {"Sheet1!C3", "1"}},
         {"Sheet1!C1"}},
        {"a spill blocked",
         sequenceSpill,
         [](ExcelDocument &d) {
             d.editCell(0, CellRef(5, 2), "7");
             d.editCell(0, CellRef(1, 1), "5");
         },
         {{"Sheet1!B1", "#SPILL!"},
          {"Sheet1!B2", ""},
          {"Sheet1!B3", ""},
          {"Sheet1!B5", "7"},
          {"Sheet1!C1", "0"},
          {"Sheet1!C2", "#SPILL!"},
          {"Sheet1!C3", "1"}},
         {"Sheet1!C1"}},
        {"external results through an unrelated edit",
         [] {
             return ExcelDocument::initFromPackage(zedaridev::ByteBuffer::copyOf(
                 std::string_view(zedaridev::testsupport::readFileBytes(
                     zedaridev::testsupport::corpusPath() / "ClosedXML/external-refs.xlsx"))));
         },
         [](ExcelDocument &d) { d.editCell(1, CellRef(2, 2), "1"); },
         {{"Sheet1!A1", "Name"},
          {"Sheet1!A2", "Andy"},
          {"Sheet1!A3", "Bruce"},
          {"Sheet1!A4", "Charlie"},
          {"Sheet2!B2", "1"}},
         {"Sheet1!A1", "Sheet1!A2", "Sheet1!A3", "Sheet1!A4"}},
        {"a formula the calculation cannot give, and its reader",
         uncalculated,
         [](ExcelDocument &d) { d.editCell(0, CellRef(1, 1), "2"); },
         {{"Sheet1!B1", ""}, {"Sheet1!C1", ""}, {"Sheet1!D1", "5"}},
         {},
         {{"Sheet1!B1", "#NAME?"}, {"Sheet1!C1", "#NAME?"}}},
        {"a calculation past the step limit",
         [] {
             return fromSheets({"<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>"
                                "SUMPRODUCT(ROW(C1:C90000)*A1)</f><v>7</v></c><c r=\"C1\"><f>"
                                "B1+1</f><v>8</v></c></row>"});
         },
         [](ExcelDocument &d) { d.editCell(0, CellRef(1, 1), "2"); },
         {{"Sheet1!B1", ""}, {"Sheet1!C1", ""}},
         {},
         {{"Sheet1!B1", "#NUM!"}, {"Sheet1!C1", "#NUM!"}}},
        {"a volatile function",
         volatileFormula,
         [](ExcelDocument &d) { d.editCell(0, CellRef(1, 1), "2"); },
         {{"Sheet1!B1", sameAsGrid}},
         {}},
        // Before the fix the one-cell dynamic arrays kept their 0s.
        {"one-cell dynamic arrays",
         oneCellDynamicArrays,
         [](ExcelDocument &d) { d.editCell(0, CellRef(3, 1), "66"); },
         {{"Sheet1!B1", "66"}, {"Sheet1!B2", "10"}, {"Sheet1!B3", "66"}, {"Sheet1!B4", "132"}},
         {"Sheet1!B1", "Sheet1!B2", "Sheet1!B3", "Sheet1!B4"}},
        // Before the fix the dynamic array kept 999.
        {"a formula the calculation cannot give, in every form",
         uncalculatedForms,
         [](ExcelDocument &d) { d.editCell(0, CellRef(3, 1), "7"); },
         {{"Sheet1!B1", ""}, {"Sheet1!B2", ""}, {"Sheet1!B3", ""}, {"Sheet1!B4", "999"}},
         {},
         {{"Sheet1!B1", "#NAME?"}, {"Sheet1!B2", "#NAME?"}, {"Sheet1!B3", "#NAME?"}}},
        // Before the fix TODAY and its reader kept their old dates, RAND its number.
        {"volatile functions through an edit elsewhere",
         oldToday,
         [](ExcelDocument &d) { d.editCell(0, CellRef(9, 9), "1"); },
         {{"Sheet1!B1", sameAsGrid}, {"Sheet1!C1", sameAsGrid}, {"Sheet1!D1", ""}},
         {},
         {{"Sheet1!D1", "#NAME?"}}},
        // Before the fix E2:E4, which the file leaves out, stayed empty.
        {"an array formula stored by its anchor alone",
         anchorOnlyArray,
         [](ExcelDocument &d) { d.editCell(0, CellRef(1, 1), "10"); },
         {{"Sheet1!E1", "20"},
          {"Sheet1!E2", "4"},
          {"Sheet1!E3", "6"},
          {"Sheet1!E4", "0"},
          {"Sheet1!F1", "7"}},
         {"Sheet1!E1", "Sheet1!E2", "Sheet1!E3", "Sheet1!E4", "Sheet1!F1"}},
        // Before the fix every formula the edit does not reach kept its 0.
        {"a workbook marked for a full calculation on load",
         placeholderZeros,
         [](ExcelDocument &d) { d.editCell(0, CellRef(1, 1), "11"); },
         {{"Sheet1!B1", "22"},
          {"Sheet1!B2", "40"},
          {"Sheet1!B3", "62"},
          {"Sheet1!C1", "60"},
          {"Sheet1!E1", "40"},
          {"Sheet1!D1", "5"},
          {"Sheet1!D2", ""}},
         {"Sheet1!B1", "Sheet1!B2", "Sheet1!B3", "Sheet1!C1", "Sheet1!E1"},
         {{"Sheet1!D2", "#NAME?"}}},
    };
    return cases;
}

// The saved file of a trust case and what the grid showed for its cells before the save.
struct SavedTrustCase : SavedCase {
    std::map<std::string, std::string> grid;

    SavedTrustCase(const TrustCase &trust, std::size_t index)
        : SavedTrustCase(edited(trust), trust, index) {}
    SavedTrustCase(const ExcelDocument &document, const TrustCase &trust, std::size_t index)
        : SavedCase(document, index)
        , grid(shownValues(document, trust.stored)) {}

    static ExcelDocument edited(const TrustCase &trust) {
        ExcelDocument document = trust.open();
        trust.edit(document);
        // As the editor dates the calculation it shows after an edit; a date long past, so a
        // save that read the clock instead would store another NOW().
        document.setCalculationDate(zedaridev::AbsoluteTime{1'700'000'000.0});
        return document;
    }

    std::string expected(const std::string &address, const std::string &text) const {
        return text == sameAsGrid ? grid.at(address) : text;
    }
};

TEST(FreshResults, StoredResultsAreWhatTheGridShows) {
    if (!fs::is_directory(zedaridev::testsupport::corpusPath()))
        GTEST_SKIP() << "The corpus is not available";
    const std::vector<TrustCase> &cases = trustCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const SavedTrustCase saved(cases[i], i);
        const ExcelDocument reopened = ExcelDocument::initFromPackage(saved.bytes);
        const std::map<std::string, std::string> shownAgain =
            shownValues(reopened, cases[i].stored);
        for (const auto &[cell, text] : cases[i].stored) {
            const std::string want = saved.expected(cell, text);
            const auto shown = cases[i].shown.find(cell);
            EXPECT_EQ(saved.grid.at(cell), shown == cases[i].shown.end() ? want : shown->second)
                << "grid " << cell;
            EXPECT_EQ(storedText(reopened, cell), want) << "stored " << cell;
            if (text != sameAsGrid) {
                EXPECT_EQ(shownAgain.at(cell), saved.grid.at(cell)) << "reopened " << cell;
            }
        }
        const std::optional<PeerCells> cells = peerCells("openpyxl", saved.path);
        if (!cells)
            continue; // openpyxl is not installed
        for (const auto &[cell, text] : cases[i].stored)
            EXPECT_EQ(readText(*cells, cell), saved.expected(cell, text)) << "openpyxl " << cell;
    }
}

// The formula note counts what a save leaves without a result once edits reach everything:
// B1 and D1, which no program calculates, and C1, which reads B1. Before the fix it counted 2.
TEST(FreshResults, FormulaNoteCountsWhatASaveLeavesEmpty) {
    ExcelDocument document = uncalculated();
    document.editCells(0, {{CellRef(1, 1), "2"}, {CellRef(1, 26), "3"}});
    EXPECT_EQ(document.diagnostics().back(), ExcelDocument::formulaNote(3));
    const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());
    std::int64_t empty = 0;
    reopened.workbook().sheets[0].primaryTable().forEachStoredFormula(
        [&](std::int64_t, std::int64_t, const zedaridev::Cell &cell) {
            empty += cell.value()->cachedValue() == nullptr ? 1 : 0;
        });
    EXPECT_EQ(empty, 3);
}

// Until the document changes, a volatile formula the calculation cannot give shows the result
// its file stores (after a change it shows "#NAME?", as the trust cases check).
TEST(FreshResults, VolatileResultsStandUntilAChange) {
    EXPECT_EQ(shownValues(oldToday(), {{"Sheet1!D1", ""}}).at("Sheet1!D1"), "0.5");
}

// LibreOffice is too heavy for CI; this runs where it is installed. It shows the stored results
// with its default settings, and the same when it calculates every formula itself.
TEST(FreshResults, LibreOfficeShowsTheStoredResults) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    const std::vector<EditCase> &cases = editCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const SavedCase saved(cases[i], i);
        for (const std::string mode : {"soffice-stored", "soffice"})
            EXPECT_TRUE(expectPeerRead(mode, saved.path, cases[i].stored));
    }
    // What we store is what LibreOffice calculates for itself.
    if (!fs::is_directory(zedaridev::testsupport::corpusPath()))
        return;
    const std::vector<TrustCase> &trust = trustCases();
    for (std::size_t i = 0; i < trust.size(); ++i) {
        SCOPED_TRACE(trust[i].name);
        const SavedTrustCase saved(trust[i], i);
        const auto cells = peerCells("soffice", saved.path).value_or(PeerCells());
        for (const std::string &cell : trust[i].recalculated)
            EXPECT_EQ(readText(cells, cell), saved.expected(cell, trust[i].stored.at(cell)))
                << cell;
    }
}

// The corpus's monthly budget template totals its expenses through a defined name over a
// table column: one expense raised by 100 moves the total, the balance and the share of income
// spent, in the grid and in the file, as LibreOffice calculates them.
TEST(FreshResults, BudgetTemplateFollowsAnExpense) {
    const fs::path source = zedaridev::testsupport::corpusPath() / "poi/simple-monthly-budget.xlsx";
    if (!fs::exists(source))
        GTEST_SKIP() << "no corpus at " << zedaridev::testsupport::corpusPath();
    ExcelDocument document = ExcelDocument::open(source);
    document.editCell(0, CellRef(11, 3), "900");
    const std::string sheet = "Simple Monthly Budget!";
    const Expected expected = {{sheet + "E4", "2436"},
                               {sheet + "F9", "2436"},
                               {sheet + "G9", "1314"},
                               {sheet + "E9", "3750"},
                               {sheet + "H4", "0.6496"}};
    EXPECT_EQ(shownValues(document, expected), expected);
    const zedaridev::ByteBuffer bytes = document.save();
    const ExcelDocument reopened = ExcelDocument::initFromPackage(bytes);
    for (const auto &[cell, text] : expected)
        EXPECT_EQ(storedText(reopened, cell), text) << cell;

    const fs::path saved =
        fs::temp_directory_path() / ("fresh-budget-" + std::to_string(::getpid()) + ".xlsx");
    std::ofstream(saved, std::ios::binary)
        .write(bytes.view().data(), static_cast<std::streamsize>(bytes.view().size()));
    expectPeerRead("openpyxl", saved, expected);
    if (std::system("command -v soffice >/dev/null 2>&1") == 0) {
        // LibreOffice shows the share as its percent format gives it.
        Expected shown = expected;
        shown[sheet + "H4"] = "64.96%";
        expectPeerRead("soffice-stored", saved, shown);
        expectPeerRead("soffice", saved, shown);
    }
    fs::remove(saved);
}

} // namespace
} // namespace excelengine
