// Formulas entered here evaluate arrays where a formula the file stores plainly reads one value
// per cell, whether the file gave it a result or not. An entered formula that reads a range
// where one value is expected is written as a one-cell array formula marked dynamic, so that
// every program calculates what Ombrel shows; the file's own plain formulas stay plain.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace excelengine {
namespace {

using zedaridev::CellRef;

// A1:A5 = 1, 2, 3, 4, 5 and B1 = 2 (the name Rate; Values is A1:A5) with, as other programs
// wrote them, the plain formulas D3 =SUM(A1:A5*2) and D4 =A1:A5*10 (stored 0, as writers that
// calculate nothing store), F3 =SUM(A1:A5*2) and F4 =A1:A5*10 (stored without a result, as
// openpyxl writes them) and the array formula E3 {=SUM(A1:A5*2)}.
ExcelDocument openedFixture() {
    testsupport::Parts parts = testsupport::workbookParts(
        {"<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"
         "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"D3\"><f>SUM(A1:A5*2)</f><v>0</v></c>"
         "<c r=\"E3\"><f t=\"array\" ref=\"E3\">SUM(A1:A5*2)</f><v>30</v></c>"
         "<c r=\"F3\"><f>SUM(A1:A5*2)</f></c></row>"
         "<row r=\"4\"><c r=\"A4\"><v>4</v></c><c r=\"D4\"><f>A1:A5*10</f><v>0</v></c>"
         "<c r=\"F4\"><f>A1:A5*10</f><v></v></c></row>"
         "<row r=\"5\"><c r=\"A5\"><v>5</v></c></row>"});
    std::string &workbook = parts["xl/workbook.xml"];
    workbook.insert(workbook.rfind("</workbook>"),
                    "<definedNames><definedName name=\"Rate\">Sheet1!$B$1</definedName>"
                    "<definedName name=\"Values\">Sheet1!$A$1:$A$5</definedName></definedNames>");
    return testsupport::openedDocument(parts);
}

// The fixture with A3 set to 30 and C3 =SUM(A1:A5*2), C4 =SUM(A1:A5), C5 =Rate*2 and
// C6 =SUM(Values*2) entered.
ExcelDocument editedFixture() {
    ExcelDocument document = openedFixture();
    document.editCells(0, {{CellRef(3, 1), "30"},
                           {CellRef(3, 3), "=SUM(A1:A5*2)"},
                           {CellRef(4, 3), "=SUM(A1:A5)"},
                           {CellRef(5, 3), "=Rate*2"},
                           {CellRef(6, 3), "=SUM(Values*2)"}});
    return document;
}

// What LibreOffice recalculating the saved file gives, and what the save stores.
const std::vector<std::pair<std::string, std::string>> expectedValues = {
    {"C3", "84"}, {"C4", "42"}, {"C5", "4"},  {"C6", "84"}, {"D3", "60"},
    {"D4", "40"}, {"E3", "84"}, {"F3", "60"}, {"F4", "40"}};

TEST(ArrayFormulaWriting, EnteredFormulaThatReadsArraysIsWrittenAsArrayFormula) {
    const ExcelDocument edited = editedFixture();
    const zedaridev::ByteBuffer saved = edited.save();
    const ExcelDocument reopened = ExcelDocument::initFromPackage(saved);
    const std::string sheet = testsupport::partText(reopened, testsupport::sheetPath);
    for (const std::string written :
         {"<c r=\"C3\" cm=\"1\"><f t=\"array\" ref=\"C3\">SUM(A1:A5*2)</f><v>84</v></c>",
          "<c r=\"C4\"><f>SUM(A1:A5)</f><v>42</v></c>",
          "<c r=\"D3\"><f>SUM(A1:A5*2)</f><v>60</v></c>",
          "<c r=\"D4\"><f>A1:A5*10</f><v>40</v></c>",
          "<c r=\"E3\"><f t=\"array\" ref=\"E3\">SUM(A1:A5*2)</f>",
          "<c r=\"F3\"><f>SUM(A1:A5*2)</f><v>60</v></c>",
          "<c r=\"F4\"><f>A1:A5*10</f><v>40</v></c>", "<c r=\"C5\"><f>Rate*2</f><v>4</v></c>",
          "<c r=\"C6\" cm=\"1\"><f t=\"array\" ref=\"C6\">SUM(Values*2)</f><v>84</v></c>"})
        EXPECT_NE(sheet.find(written), std::string::npos) << written << "\n" << sheet;

    // Read back, every formula keeps its text and its value.
    FormulaEvaluator::Session before(edited.workbook());
    FormulaEvaluator::Session after(reopened.workbook());
    for (const auto &[address, value] : expectedValues) {
        SCOPED_TRACE(address);
        const CellRef cell = *CellRef::parse(address);
        EXPECT_EQ(reopened.workbook().sheets[0].value(cell.row, cell.column)->editText(),
                  edited.workbook().sheets[0].value(cell.row, cell.column)->editText());
        EXPECT_EQ(after.value(cell.row, cell.column, 0)->decimalValue()->text(), value);
        EXPECT_EQ(before.value(cell.row, cell.column, 0)->decimalValue()->text(), value);
    }
}

// Rows inserted above move both kinds of formula without changing what they mean: the entered
// one still evaluates arrays and is written as an array formula, the file's one still reads one
// value per cell, result or none.
TEST(ArrayFormulaWriting, FormulasKeepTheirMeaningThroughRowEdits) {
    ExcelDocument document = openedFixture();
    document.editCells(0, {{CellRef(3, 1), "30"}, {CellRef(3, 3), "=SUM(A1:A5*2)"}});
    document.insertRows(0, 1, 2);
    FormulaEvaluator::Session session(document.workbook());
    for (const auto &[address, value] : std::vector<std::pair<std::string, std::string>>{
             {"C5", "84"}, {"D5", "60"}, {"F5", "60"}, {"F6", "40"}}) {
        const CellRef cell = *CellRef::parse(address);
        EXPECT_EQ(session.value(cell.row, cell.column, 0)->decimalValue()->text(), value)
            << address;
    }
    const ExcelDocument reopened = ExcelDocument::initFromPackage(document.save());
    const std::string sheet = testsupport::partText(reopened, testsupport::sheetPath);
    for (const std::string written :
         {"<c r=\"C5\" cm=\"1\"><f t=\"array\" ref=\"C5\">SUM(A3:A7*2)</f><v>84</v></c>",
          "<c r=\"F5\"><f>SUM(A3:A7*2)</f><v>60</v></c>"})
        EXPECT_NE(sheet.find(written), std::string::npos) << written << "\n" << sheet;
}

// openpyxl reads the array formula and the stored values; LibreOffice, recalculating on load,
// gives the values Ombrel shows.
TEST(ArrayFormulaWriting, OtherProgramsReadAndCalculateTheSameValues) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    const std::filesystem::path file =
        std::filesystem::temp_directory_path()
        / ("array-formula-writing-" + std::to_string(::getpid()) + ".xlsx");
    {
        const zedaridev::ByteBuffer saved = editedFixture().save();
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char *>(saved.data()),
                  static_cast<std::streamsize>(saved.size()));
    }
    const testsupport::PeerOutput arrays =
        testsupport::runPeerScript("interop-read-back.py openpyxl-arrays", file);
    const testsupport::PeerOutput stored =
        testsupport::runPeerScript("interop-read-back.py openpyxl", file);
    const testsupport::PeerOutput calculated =
        testsupport::runPeerScript("interop-read-back.py soffice", file);
    std::filesystem::remove(file);
    if (arrays.status == 77)
        GTEST_SKIP() << "openpyxl is not installed";

    ASSERT_EQ(arrays.status, 0) << arrays.output;
    const auto arrayCells = testsupport::parsedLines(arrays.output);
    ASSERT_EQ(arrayCells.size(), 3u) << arrays.output;
    EXPECT_EQ(arrayCells.at("Sheet1\tC3").value, "C3 =SUM(A1:A5*2)");
    EXPECT_EQ(arrayCells.at("Sheet1\tC6").value, "C6 =SUM(Values*2)");
    EXPECT_EQ(arrayCells.at("Sheet1\tE3").value, "E3 =SUM(A1:A5*2)");

    ASSERT_EQ(stored.status, 0) << stored.output;
    const auto storedCells = testsupport::parsedLines(stored.output);
    for (const auto &[address, value] : expectedValues) {
        // The save removes the result of the file's array formula, which the edit reaches, for
        // the next program to calculate.
        if (address == "E3")
            continue;
        const auto found = storedCells.find("Sheet1\t" + address);
        ASSERT_NE(found, storedCells.end()) << address << "\n" << stored.output;
        EXPECT_EQ(found->second.value, value) << address;
    }

    if (calculated.status == 77)
        GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_EQ(calculated.status, 0) << calculated.output;
    const auto calculatedCells = testsupport::parsedLines(calculated.output);
    for (const auto &[address, value] : expectedValues) {
        const auto found = calculatedCells.find("Sheet1\t" + address);
        ASSERT_NE(found, calculatedCells.end()) << address << "\n" << calculated.output;
        EXPECT_EQ(found->second.value, value) << address;
    }
}

} // namespace
} // namespace excelengine
