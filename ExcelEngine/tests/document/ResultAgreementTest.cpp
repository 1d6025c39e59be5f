// What the grid shows, what a save stores (read back by us and by openpyxl) and what LibreOffice
// calculates from the saved file agree for the formulas older programs write: array formulas
// without the dynamic-array mark fill exactly their recorded range, CHOOSE in a formula of one
// value per cell reads its chosen range at the formula's row, and numbers past what a double
// holds are "#NUM!" or 0, written in short form. They agree as well where numbers equal at 15
// digits cancel and where CHOOSE takes an array of indexes.
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/NumberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace excelengine {
namespace {

using zedaridev::CellRef;
using zedaridev::CellValue;

// Sheet1 as XlsxWriter writes it, every formula with a stale result (A1 was 100 when the file
// was saved): A1:A10 1, 2, 30, 4, ... 10 and B1:B10 10, 20, ... 100. Legacy array formulas (no
// cell metadata): C1 {=A1:A5*2} over C1 alone; F1:F3 {=A1:A5*10}; E3 {=A1:A10} over E3 with 99
// in E4; G1:G7 {=A1:A5*2}; H1:I3 {=A1:A3*2}; J1:K2 {=A1:B1}; L1:M2 {=A1+4}. N1 =A1:A3*2 is a
// dynamic array (cm="1") over N1:N3. Plain formulas: D3, D7 and D15 =CHOOSE(2,A1:A10,B1:B10),
// D4 =CHOOSE(2,A1:A10,B1:B10)*2, D20 =SUM(CHOOSE(2,A1:A10*2,B1:B10*2)) and
// D21 =SUM(CHOOSE(2,A1:A10,B1:B10)).
ExcelDocument agreementFixture() {
    std::map<int, std::string> rows;
    const auto add = [&](int row, const std::string &cell) { rows[row] += cell; };
    const std::vector<int> inputs = {100, 2, 30, 4, 5, 6, 7, 8, 9, 10};
    for (int row = 1; row <= 10; ++row) {
        const std::string r = std::to_string(row);
        add(row, "<c r=\"A" + r + "\"><v>" + std::to_string(inputs[row - 1]) + "</v></c><c r=\"B"
                     + r + "\"><v>" + std::to_string(row * 10) + "</v></c>");
    }
    const auto array = [&](const std::string &range, const std::string &text,
                           const std::string &mark = "") {
        const std::string anchor = range.substr(0, range.find(':'));
        add(std::stoi(anchor.substr(1)), "<c r=\"" + anchor + "\"" + mark + "><f t=\"array\" ref=\""
                                             + range + "\">" + text + "</f><v>0</v></c>");
    };
    const auto stored = [&](const std::string &cell, const std::string &xml) {
        add(std::stoi(cell.substr(1)), "<c r=\"" + cell + "\">" + xml + "</c>");
    };
    array("C1", "A1:A5*2");
    array("F1:F3", "A1:A5*10");
    for (const std::string cell : {"F2", "F3"})
        stored(cell, "<v>0</v>");
    array("E3", "A1:A10");
    stored("E4", "<v>99</v>");
    array("G1:G7", "A1:A5*2");
    array("H1:I3", "A1:A3*2");
    array("J1:K2", "A1:B1");
    array("L1:M2", "A1+4");
    array("N1:N3", "A1:A3*2", " cm=\"1\"");
    for (const std::string cell : {"G2", "G3", "G4", "G5", "G6", "G7", "I1", "H2", "I2", "H3", "I3",
                                   "K1", "J2", "K2", "M1", "L2", "M2", "N2", "N3"})
        stored(cell, "<v>0</v>");
    for (const std::string cell : {"D3", "D7", "D15"})
        stored(cell, "<f>CHOOSE(2,A1:A10,B1:B10)</f><v>10</v>");
    stored("D4", "<f>CHOOSE(2,A1:A10,B1:B10)*2</f><v>20</v>");
    stored("D20", "<f>SUM(CHOOSE(2,A1:A10*2,B1:B10*2))</f><v>0</v>");
    stored("D21", "<f>SUM(CHOOSE(2,A1:A10,B1:B10))</f><v>0</v>");
    // Cells in column order within each row.
    std::string sheetData;
    for (auto &[row, cells] : rows) {
        std::map<CellRef, std::string> ordered;
        for (std::size_t at = 0; at < cells.size();) {
            const std::size_t end = cells.find("</c>", at) + 4;
            const std::size_t quote = cells.find('"', at) + 1;
            ordered[*CellRef::parse(cells.substr(quote, cells.find('"', quote) - quote))] =
                cells.substr(at, end - at);
            at = end;
        }
        sheetData += "<row r=\"" + std::to_string(row) + "\">";
        for (const auto &[cell, xml] : ordered)
            sheetData += xml;
        sheetData += "</row>";
    }
    testsupport::Parts parts = testsupport::workbookParts({sheetData});
    testsupport::addDynamicArrayMetadata(parts);
    return ExcelDocument::initFromPackage(testsupport::packed(parts));
}

// A1 set to 1, which reaches every formula of the fixture, and formulas typed in R1:R5.
ExcelDocument editedAgreementFixture() {
    ExcelDocument document = agreementFixture();
    document.editCells(0, {{CellRef(1, 1), "1"},
                           {CellRef(1, 18), "=VALUE(\"1E+400\")"},
                           {CellRef(2, 18), "=1E-200*1E-200"},
                           {CellRef(3, 18), "=A1*1E+300*1E+300"},
                           {CellRef(4, 18), "=1E-200*A1"},
                           {CellRef(5, 18), "=A1/3"}});
    return document;
}

struct AgreementCase {
    std::string cell;
    // What the grid shows, the file stores and LibreOffice calculates; "" for an empty cell.
    std::string value;
    // What LibreOffice calculates where it differs from the grid, by its own reading. Where its
    // versions differ, each known version's value (one of them may be the grid's): the test
    // passes beside any of them and fails when ours changes.
    std::vector<std::string> libreOffice = {};
    // What Gnumeric calculates where it differs from the grid.
    std::string gnumeric = {};
};

const std::vector<AgreementCase> agreementCases = {
    // A one-cell legacy array shows its result's first value and nothing below it.
    {"C1", "2"},
    {"C2", ""},
    {"C5", ""},
    // One over three cells fills those three only.
    {"F1", "10"},
    {"F2", "20"},
    {"F3", "300"},
    {"F4", ""},
    {"F5", ""},
    // A value under a one-cell array blocks nothing.
    {"E3", "1"},
    {"E4", "99"},
    // A range larger than the result: "#N/A" past it.
    {"G5", "10"},
    {"G6", "#N/A"},
    {"G7", "#N/A"},
    // A one-column result repeats across the range, a one-row result down it, one value
    // everywhere.
    {"I3", "60"},
    {"J2", "1"},
    {"K2", "10"},
    {"M2", "5"},
    // A dynamic array still spills.
    {"N1", "2"},
    {"N3", "60"},
    // CHOOSE of ranges at one value per cell: the chosen range's cell in the formula's row.
    {"D3", "30"},
    {"D7", "70"},
    {"D15", "#VALUE!"},
    {"D4", "80"},
    {"D20", "#VALUE!"},
    {"D21", "550"},
    // Numbers past the double range. LibreOffice reads text past it as the largest double.
    {"R1", "#NUM!", {"1.7976931348623157E+308"}},
    {"R2", "0"},
    {"R3", "#NUM!"},
    {"R4", "1E-200"},
    // LibreOffice writes 15 significant digits.
    {"R5", "0.3333333333333333", {"0.333333333333333"}},
};

// Number texts in any reader's form compared as the doubles they stand for; other texts as
// they are.
std::string comparable(const std::string &text) {
    if (const std::optional<double> number = zedaridev::parseDouble(text))
        return zedaridev::shortestDoubleText(*number);
    return text;
}

std::string gridText(const FormulaEvaluator::Value &value) {
    if (!value)
        return "";
    if (const std::optional<zedaridev::Decimal> number = value->decimalValue())
        return zedaridev::storedNumberText(*number);
    if (const std::optional<bool> truth = value->boolValue())
        return *truth ? "TRUE" : "FALSE";
    return std::string(value->kind() == CellValue::Kind::error ? value->textView()
                                                               : value->displayText());
}

std::string storedCellText(const ExcelDocument &document, const CellRef &cell) {
    const std::optional<CellValue> value =
        document.workbook().sheets[0].value(cell.row, cell.column);
    if (!value)
        return "";
    const CellValue *cached = value->formulaExpression() ? value->cachedValue() : &*value;
    return cached ? gridText(*cached) : "";
}

// Holds every case's value in the grid of the edited document, in the file it saves and in the
// grid of that file reopened.
void expectGridAndFileAgree(const ExcelDocument &edited, const zedaridev::ByteBuffer &saved,
                            const std::vector<AgreementCase> &cases) {
    FormulaEvaluator::Session grid(
        edited.workbook(), edited.calculationDate().value_or(zedaridev::AbsoluteTime::now()),
        zedaridev::TimeZone::current(), edited.staleResults());
    const ExcelDocument reopened = ExcelDocument::initFromPackage(saved);
    FormulaEvaluator::Session reopenedGrid(reopened.workbook());
    for (const AgreementCase &c : cases) {
        SCOPED_TRACE(c.cell);
        const CellRef cell = *CellRef::parse(c.cell);
        EXPECT_EQ(comparable(gridText(grid.value(cell.row, cell.column, 0))), comparable(c.value));
        EXPECT_EQ(comparable(storedCellText(reopened, cell)), comparable(c.value));
        EXPECT_EQ(comparable(gridText(reopenedGrid.value(cell.row, cell.column, 0))),
                  comparable(c.value));
    }
}

// The saved package written to a file of the temporary folder named after `stem` and this
// process, for the other programs to read.
std::filesystem::path writtenFile(const zedaridev::ByteBuffer &saved, const std::string &stem) {
    const std::filesystem::path file = std::filesystem::temp_directory_path()
                                       / (stem + "-" + std::to_string(::getpid()) + ".xlsx");
    std::ofstream(file, std::ios::binary)
        .write(saved.view().data(), static_cast<std::streamsize>(saved.view().size()));
    return file;
}

// A one-sheet workbook of `sheetData` whose cell format 1 shows dates (format 14).
ExcelDocument datedDocument(const std::string &sheetData) {
    testsupport::Parts parts = testsupport::workbookParts({sheetData});
    parts[testsupport::stylesPath] =
        "<styleSheet xmlns=\"" + dovevadaz::testsupport::mainNamespace
        + "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" "
          "applyNumberFormat=\"1\"/></cellXfs></styleSheet>";
    return ExcelDocument::initFromPackage(testsupport::packed(parts));
}

// The texts typed down `column` from row 1, after the edits already listed.
void typeDown(std::vector<std::pair<CellRef, std::string>> &edits, std::int64_t column,
              const std::vector<std::string> &typed) {
    for (std::size_t i = 0; i < typed.size(); ++i)
        edits.emplace_back(CellRef(static_cast<std::int64_t>(i) + 1, column), typed[i]);
}

// Holds every case's value in what openpyxl reads from the saved file and, where LibreOffice is
// installed, in what LibreOffice calculates from it.
void expectPeersAgree(const zedaridev::ByteBuffer &saved, const std::vector<AgreementCase> &cases) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    const std::filesystem::path file = writtenFile(saved, "result-agreement");
    const testsupport::PeerOutput stored =
        testsupport::runPeerScript("interop-read-back.py openpyxl", file);
    const bool hasLibreOffice = std::system("command -v soffice >/dev/null 2>&1") == 0;
    const testsupport::PeerOutput calculated =
        hasLibreOffice ? testsupport::runPeerScript("interop-read-back.py soffice", file)
                       : testsupport::PeerOutput{};
    std::filesystem::remove(file);
    if (stored.status == 77)
        GTEST_SKIP() << "openpyxl is not installed";
    ASSERT_EQ(stored.status, 0) << stored.output;
    const auto storedCells = testsupport::parsedLines(stored.output);
    const auto read = [](const std::map<std::string, testsupport::ReadCell> &cells,
                         const std::string &cell) {
        const auto found = cells.find("Sheet1\t" + cell);
        return found == cells.end() ? std::string() : found->second.value;
    };
    for (const AgreementCase &c : cases)
        EXPECT_EQ(comparable(read(storedCells, c.cell)), comparable(c.value))
            << c.cell << " by openpyxl";

    // LibreOffice is too heavy for CI; this runs where it is installed.
    if (!hasLibreOffice)
        GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_EQ(calculated.status, 0) << calculated.output;
    const auto calculatedCells = testsupport::parsedLines(calculated.output);
    for (const AgreementCase &c : cases) {
        const std::string found = comparable(read(calculatedCells, c.cell));
        if (c.libreOffice.size() < 2) {
            EXPECT_EQ(found, comparable(c.libreOffice.empty() ? c.value : c.libreOffice.front()))
                << c.cell << " by LibreOffice";
            continue;
        }
        const bool known =
            std::any_of(c.libreOffice.begin(), c.libreOffice.end(),
                        [&](const std::string &value) { return comparable(value) == found; });
        EXPECT_TRUE(known) << c.cell << " by LibreOffice: " << found;
    }
}

TEST(ResultAgreement, GridFileAndRecalculationAgree) {
    const ExcelDocument edited = editedAgreementFixture();
    const zedaridev::ByteBuffer saved = edited.save();
    expectGridAndFileAgree(edited, saved, agreementCases);

    // The formulas keep their numbers short; no stored number is longer than a double needs.
    const ExcelDocument reopened = ExcelDocument::initFromPackage(saved);
    const std::string sheet = testsupport::partText(reopened, testsupport::sheetPath);
    for (const std::string written :
         {"<f>A1*1E+300*1E+300</f>", "<f>1E-200*A1</f><v>1E-200</v>", "<f>1E-200*1E-200</f><v>0",
          "<f>A1/3</f><v>0.3333333333333333</v>",
          "<c r=\"E3\"><f t=\"array\" ref=\"E3\">A1:A10</f><v>1</v>"})
        EXPECT_NE(sheet.find(written), std::string::npos) << written << "\n" << sheet;
    EXPECT_EQ(sheet.find("<c r=\"C2\""), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("00000000000000000000000"), std::string::npos) << sheet;

    expectPeersAgree(saved, agreementCases);
}

// Row `row` of a sheet whose A1:A10 hold 1 to 10 and B1:B10 10 to 100, with the cells `more`
// after those two.
std::string numberedRow(int row, const std::string &more) {
    const std::string r = std::to_string(row);
    return "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + r + "</v></c><c r=\"B" + r + "\"><v>"
           + std::to_string(row * 10) + "</v></c>" + more + "</row>";
}

// A1:A10 1 to 10, B1:B10 10 to 100, Y1:Y2 1.5 and 2.25, every formula with a stale result.
// In column D differences of thirds of A1; in column E CHOOSE with an array of indexes (or of
// one index) read by VLOOKUP, MAX, SUM, SUMPRODUCT and INDEX: E1, E2 and E6 legacy array
// formulas over their own cell, the others formulas of one value per cell. The edit sets A1 to
// 10 and A5 to 55 and types two CHOOSE formulas, at G1 and J1.
ExcelDocument editedChoiceFixture() {
    const std::map<int, std::vector<std::string>> formulas = {
        {1,
         {"<c r=\"D1\"><f>A1/3*3-A1</f><v>0</v></c>",
          "<c r=\"E1\"><f t=\"array\" ref=\"E1\">VLOOKUP(50,CHOOSE({1,2},B1:B10,A1:A10),2,FALSE)"
          "</f><v>0</v></c>"}},
        {2,
         {"<c r=\"D2\"><f>A1/3*3-A1=0</f><v>0</v></c>",
          "<c r=\"E2\"><f t=\"array\" ref=\"E2\">MAX(CHOOSE({1,2},A1:A10,B1:B10))</f>"
          "<v>0</v></c>"}},
        {3,
         {"<c r=\"D3\" t=\"str\"><f>IF(A1/3*3-A1=0,\"parts add up\",\"parts differ\")</f>"
          "<v>parts differ</v></c>",
          "<c r=\"E3\"><f>VLOOKUP(50,CHOOSE({1,2},B1:B10,A1:A10),2,FALSE)</f><v>0</v></c>"}},
        {4, {"<c r=\"E4\"><f>MAX(CHOOSE({1,2},A2:A6,B2:B6))</f><v>0</v></c>"}},
        {5, {"<c r=\"E5\"><f>SUM(CHOOSE({1,2},A1:A2,Y1:Y2))</f><v>0</v></c>"}},
        {6, {"<c r=\"E6\"><f t=\"array\" ref=\"E6\">SUM(CHOOSE({2},A1:A3,B1:B3))</f><v>0</v></c>"}},
        {7,
         {"<c r=\"E7\"><f>SUMPRODUCT(CHOOSE({1,2},A1:A3,B1:B3),CHOOSE({1,2},B1:B3,A1:A3))</f>"
          "<v>0</v></c>"}},
        {8, {"<c r=\"E8\"><f>INDEX(CHOOSE({1,2},B1:B10,A1:A10),5,2)</f><v>0</v></c>"}},
    };
    const std::vector<std::string> side = {"1.5", "2.25"};
    std::string sheetData;
    for (int row = 1; row <= 10; ++row) {
        std::string more;
        if (const auto found = formulas.find(row); found != formulas.end())
            for (const std::string &cell : found->second)
                more += cell;
        if (row <= static_cast<int>(side.size()))
            more += "<c r=\"Y" + std::to_string(row) + "\"><v>" + side[row - 1] + "</v></c>";
        sheetData += numberedRow(row, more);
    }
    ExcelDocument document = ExcelDocument::initFromPackage(
        testsupport::packed(testsupport::workbookParts({sheetData})));
    document.editCells(0, {{CellRef(1, 1), "10"},
                           {CellRef(5, 1), "55"},
                           {CellRef(1, 7), "=CHOOSE({1,2},A2:A3,B2:B3)"},
                           {CellRef(1, 10), "=CHOOSE(2,A1:A3,B1:B3)"}});
    return document;
}

// Before sums and differences cancelled at 15 digits, D1 was -1E-37, D2 FALSE and D3 took the
// other branch. Before CHOOSE took an array of indexes element by element, it gave the argument
// of the first index whole: E1, E3 and E8 were "#REF!", E2 and E4 55, E5 12, E7 230, and G1
// spilled one column.
TEST(ResultAgreement, CancellingDifferencesAndChoicesOfColumnsAgree) {
    const std::vector<AgreementCase> cases = {
        {"D1", "0"},
        {"D2", "TRUE"},
        {"D3", "parts add up"},
        // The left lookup finds 50 in column B and gives column A's 55 beside it.
        {"E1", "55"},
        {"E2", "100"},
        {"E3", "55"},
        {"E4", "60"},
        {"E5", "15.75"},
        // One index in an array gives its argument whole.
        {"E6", "60"},
        {"E7", "460"},
        {"E8", "55"},
        // Two indexes over two columns of two rows spill two by two.
        {"G1", "2"},
        {"H1", "20"},
        {"G2", "3"},
        {"H2", "30"},
        {"J1", "10"},
        {"J3", "30"},
        {"K1", ""},
    };
    const ExcelDocument edited = editedChoiceFixture();
    const zedaridev::ByteBuffer saved = edited.save();
    expectGridAndFileAgree(edited, saved, cases);
    expectPeersAgree(saved, cases);
}

// A ledger whose input changes: A1:A3 =100/3 and A4 -99, edited to -100, with B1 =SUM(A1:A4)
// and B2 IF(SUM(A1:A4)=0,"balanced","off") stored stale. C1:C10 hold 10 to 100, D1 0.1 and D2
// 0 above three empty cells, and E1 45 and E2 60 are shown as dates (cell format 1). The edit
// types the formulas of G1:G9 beside them.
ExcelDocument editedLedgerFixture() {
    std::string sheetData;
    for (int row = 1; row <= 10; ++row) {
        const std::string r = std::to_string(row);
        sheetData += "<row r=\"" + r + "\">";
        if (row <= 3)
            sheetData += "<c r=\"A" + r + "\"><f>100/3</f><v>33.3333333333333</v></c>";
        if (row == 4)
            sheetData += "<c r=\"A4\"><v>-99</v></c>";
        if (row == 1)
            sheetData += "<c r=\"B1\"><f>SUM(A1:A4)</f><v>1</v></c>";
        if (row == 2)
            sheetData += "<c r=\"B2\" t=\"str\"><f>IF(SUM(A1:A4)=0,\"balanced\",\"off\")</f>"
                         "<v>off</v></c>";
        sheetData += "<c r=\"C" + r + "\"><v>" + std::to_string(row * 10) + "</v></c>";
        if (row == 1)
            sheetData += "<c r=\"D1\"><v>0.1</v></c><c r=\"E1\" s=\"1\"><v>45</v></c>";
        if (row == 2)
            sheetData += "<c r=\"D2\"><v>0</v></c><c r=\"E2\" s=\"1\"><v>60</v></c>";
        sheetData += "</row>";
    }
    ExcelDocument document = datedDocument(sheetData);
    const std::vector<std::string> typed = {"=COUNTIF(C1:C10,\">\"&E1)",
                                            "=LEN(\">\"&E1)",
                                            "=TEXT(E1,\"0\")",
                                            "=E2+0",
                                            "=WEEKDAY(E2)",
                                            "=ISERROR(SUM(\"a\",1))",
                                            "=COUNTIF(D1:D5,\"10%\")",
                                            "=COUNTIF(D1:D5,0)",
                                            "=VALUE(\"$12\")"};
    std::vector<std::pair<CellRef, std::string>> edits = {{CellRef(4, 1), "-100"}};
    typeDown(edits, 7, typed);
    document.editCells(0, edits);
    return document;
}

// Before sums cancelled at 15 digits, B1 stored -1E-36 and B2 "off"; before a date was its
// serial where a formula reads it, G1 counted 0, G2 was 20 and G3 "0"; E2 read as 59, so G4
// was 59 and G5 3; G6 was FALSE, G7 0, G8 4 and G9 "#VALUE!".
TEST(ResultAgreement, LedgersDatesAndCriteriaAgree) {
    const std::vector<AgreementCase> cases = {
        {"B1", "0"},
        {"B2", "balanced"},
        {"G1", "6"},
        {"G2", "3"},
        {"G3", "45"},
        // LibreOffice shows a result reached from a date as a date; its serial 60 is 28 February
        // 1900, the file format's 29th.
        {"G4", "60", {"02/28/1900"}},
        {"G5", "4"},
        {"G6", "TRUE"},
        {"G7", "1"},
        {"G8", "1"},
        {"G9", "12"},
    };
    const ExcelDocument edited = editedLedgerFixture();
    const zedaridev::ByteBuffer saved = edited.save();
    expectGridAndFileAgree(edited, saved, cases);
    expectPeersAgree(saved, cases);
}

// A1:A10 1 to 10, B1:B10 10 to 100 and H1:H4 four dates, two of them in 2024; typed into it:
// five fruit names in G1:G5 and the formulas of column L.
ExcelDocument editedArrayReadingFixture() {
    const std::vector<std::string> dates = {"45296", "45078", "45657", "44594"};
    std::string sheetData;
    for (int row = 1; row <= 10; ++row)
        sheetData += numberedRow(row, row <= static_cast<int>(dates.size())
                                          ? "<c r=\"H" + std::to_string(row) + "\" s=\"1\"><v>"
                                                + dates[row - 1] + "</v></c>"
                                          : std::string());
    ExcelDocument document = datedDocument(sheetData);
    document.editCells(0, {{CellRef(1, 7), "apple"},
                           {CellRef(2, 7), "pear"},
                           {CellRef(3, 7), "banana"},
                           {CellRef(4, 7), "kiwi"},
                           {CellRef(5, 7), "grape"},
                           {CellRef(1, 12), "=SUM(INDEX(B1:B10*10,0,1))"},
                           {CellRef(2, 12), "=SUM(INDEX(CHOOSE({1,2},A1:A10,B1:B10*10),0,2))"},
                           {CellRef(3, 12), "=LARGE(A1:A10*2,1)"},
                           {CellRef(4, 12), "=SUMPRODUCT(--ISNUMBER(SEARCH(\"a\",G1:G5)))"},
                           {CellRef(5, 12), "=SUMPRODUCT(--(YEAR(H1:H4)=2024))"}});
    return document;
}

// Before INDEX's array inside SUM's reference needed the array form, L1 and L2 were stored
// plainly and LibreOffice, intersecting the arrays at the formula's row, calculated Err:504 and
// 2000; before LARGE's array did, L3 gave 6 there. Before functions that take one value were
// applied element by element inside SUMPRODUCT, L4 and L5 stored 1.
TEST(ResultAgreement, ArraysReadInsideReferencesAndOneValueArgumentsAgree) {
    const std::vector<AgreementCase> cases = {
        // LibreOffice 7.4 takes INDEX of a one-column array at row 0 for its first element;
        // 25.2 takes the whole column, as we do.
        {"L1", "5500", {"100", "5500"}}, {"L2", "5500"}, {"L3", "20"}, {"L4", "4"}, {"L5", "2"},
    };
    const ExcelDocument edited = editedArrayReadingFixture();
    const zedaridev::ByteBuffer saved = edited.save();
    expectGridAndFileAgree(edited, saved, cases);

    // The formulas that read arrays where other programs intersect are array formulas; the
    // sums over one-value arguments need none.
    const ExcelDocument reopened = ExcelDocument::initFromPackage(saved);
    const std::string sheet = testsupport::partText(reopened, testsupport::sheetPath);
    for (const std::string written :
         {"<f t=\"array\" ref=\"L1\">SUM(INDEX(B1:B10*10,0,1))</f>",
          "<f t=\"array\" ref=\"L2\">SUM(INDEX(CHOOSE({1,2},A1:A10,B1:B10*10),0,2))</f>",
          "<f t=\"array\" ref=\"L3\">LARGE(A1:A10*2,1)</f>",
          "<f>SUMPRODUCT(--ISNUMBER(SEARCH(&quot;a&quot;,G1:G5)))</f><v>4</v>",
          "<f>SUMPRODUCT(--(YEAR(H1:H4)=2024))</f><v>2</v>"})
        EXPECT_NE(sheet.find(written), std::string::npos) << written << "\n" << sheet;

    expectPeersAgree(saved, cases);
}

// G1:G4 the dates 5 December 2023, 1 January, 9 March and 4 July 2024 (cell format 1), G5 "x",
// H1:H5 10 to 50, B2:B6 TRUE, FALSE, TRUE, blank, 1. The edit types the formulas of column L.
ExcelDocument editedCriteriaFixture() {
    const std::vector<std::string> dates = {"45265", "45292", "45360", "45477"};
    std::string sheetData;
    for (int row = 1; row <= 6; ++row) {
        const std::string r = std::to_string(row);
        sheetData += "<row r=\"" + r + "\">";
        if (row >= 2 && row != 5)
            sheetData += "<c r=\"B" + r + "\"" + (row == 6 ? "" : " t=\"b\"") + "><v>"
                         + (row == 3 ? "0" : "1") + "</v></c>";
        if (row <= 4)
            sheetData += "<c r=\"G" + r + "\" s=\"1\"><v>" + dates[row - 1] + "</v></c>";
        if (row == 5)
            sheetData += "<c r=\"G5\" t=\"inlineStr\"><is><t>x</t></is></c>";
        if (row <= 5)
            sheetData += "<c r=\"H" + r + "\"><v>" + std::to_string(row * 10) + "</v></c>";
        sheetData += "</row>";
    }
    ExcelDocument document = datedDocument(sheetData);
    const std::vector<std::string> typed = {
        "=COUNTIF(G1:G5,\">=1/1/2024\")",
        "=SUMIFS(H1:H5,G1:G5,\"<1/1/2024\")",
        "=AVERAGEIFS(H1:H5,G1:G5,\">=1/1/2024\")",
        "=COUNTIF(G1:G5,\"1/1/2024\")",
        "=SUMIF(G1:G5,\">12/31/2023\",H1:H5)",
        "=COUNTIF(G1:G5,\">=2024-01-01\")",
        "=COUNTIF(G1:G5,\">=\"&DATE(2024,1,1))",
        "=COUNTIF(G1:G5,\">=1/1/24\")",
        "=COUNTIF(B2:B6,\"TRUE\")",
        "=COUNTIFS(B2:B6,\"FALSE\")",
        "=COUNTIF(B2:B6,\"<>FALSE\")",
        "=COUNTIF(B2:B6,FALSE)",
        "=COUNTIF(B2:B6,\"=true\")",
        "=TEXT(\"1000\",\"#,##0.00\")",
        "=TEXT(\"12.5\",\"$0.00\")",
        "=DATEVALUE(\"Jan 5, 2024\")",
        "=DATEVALUE(\"Jan 2024\")",
        "=DATEVALUE(\"1/1/24\")",
        "=VALUE(\"1 1/2\")",
        "=VALUE(\"-2 3/4\")",
        "=VALUE(\"5-\")",
        "=\"$5-\"+0",
        "=FIND(\"\",\"abc\",4)",
    };
    std::vector<std::pair<CellRef, std::string>> edits;
    typeDown(edits, 12, typed);
    document.editCells(0, edits);
    return document;
}

// Holds every case's value in what Gnumeric calculates from the saved file, where it is
// installed.
void expectGnumericAgrees(const zedaridev::ByteBuffer &saved,
                          const std::vector<AgreementCase> &cases) {
    if (std::system("command -v ssconvert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Gnumeric is not installed";
    const std::filesystem::path file = writtenFile(saved, "result-agreement-gnumeric");
    const testsupport::PeerOutput calculated =
        testsupport::runPeerScript("interop-read-back.py ssconvert", file);
    std::filesystem::remove(file);
    // Gnumeric warns about parts it does not know (status 3) and still reads the cells.
    ASSERT_TRUE(calculated.status == 0 || calculated.status == 3) << calculated.output;
    const auto cells = testsupport::parsedLines(calculated.output);
    for (const AgreementCase &c : cases) {
        const auto found = cells.find("Sheet1\t" + c.cell);
        EXPECT_EQ(comparable(found == cells.end() ? "" : found->second.value),
                  comparable(c.gnumeric.empty() ? c.value : c.gnumeric))
            << c.cell << " by Gnumeric";
    }
}

// Holds every case in the grid of the edited document, in the file it saves and in what
// openpyxl, Gnumeric and LibreOffice read and calculate from that file.
void expectEveryReaderAgrees(const ExcelDocument &edited, const std::vector<AgreementCase> &cases) {
    const zedaridev::ByteBuffer saved = edited.save();
    expectGridAndFileAgree(edited, saved, cases);
    expectGnumericAgrees(saved, cases);
    expectPeersAgree(saved, cases);
}

// Before criteria read dates as DATEVALUE does, L1 to L5 and L8 were 0, 0, "#DIV/0!", 0, 0 and
// 0; before they read truth values, L9, L10 and L13 were 0, L11 5 and L12 2. TEXT kept its
// texts ("1000", "12.5"), DATEVALUE and VALUE were "#VALUE!" for L16, L17 and L19 to L22, and
// L23 was 4.
TEST(ResultAgreement, CriteriaDatesTruthValuesAndNumberTextsAgree) {
    const std::vector<AgreementCase> cases = {
        {"L1", "3"},
        {"L2", "10"},
        {"L3", "30"},
        {"L4", "1"},
        {"L5", "90"},
        {"L6", "3"},
        {"L7", "3"},
        {"L8", "3"},
        // LibreOffice counts the number 1 as TRUE.
        {"L9", "2", {"3"}},
        {"L10", "1"},
        {"L11", "4"},
        {"L12", "1"},
        {"L13", "2", {"3"}},
        {"L14", "1,000.00"},
        {"L15", "$12.50"},
        {"L16", "45296"},
        {"L17", "45292"},
        {"L18", "45292"},
        {"L19", "1.5"},
        {"L20", "-2.75"},
        {"L21", "-5"},
        {"L22", "-5"},
        {"L23", "#VALUE!"},
    };
    expectEveryReaderAgrees(editedCriteriaFixture(), cases);
}

// Before, TEXT read ".00" as an integer code, chose the first section of a conditioned code
// when its condition failed, rebuilt elapsed codes from their units, showed a number under "@"
// as General and dropped the literals around "@": A1 was ".01", A2 ".012", A3 "60:00", A4
// "720:00", A5 "1234.00", A6 "2500000", A9 "-3", A11 "@", A12 "1.23457E+11", A13 "xyz", A14
// "1464:00" and A15 "00 03".
TEST(ResultAgreement, TextUnderSectionsElapsedAndTextCodesAgree) {
    const std::vector<std::pair<std::string, std::string>> typed = {
        {"=TEXT(0.5,\".00\")", ".50"},
        {"=TEXT(12.34,\".000\")", "12.340"},
        {"=TEXT(2.5,\"[h]\")", "60"},
        {"=TEXT(0.5,\"[m]\")", "720"},
        {"=TEXT(1234,\"[<1]0.00;#,##0\")", "1,234"},
        {"=TEXT(2500000,\"[<1000]0;[<1000000]0.0,\"\"K\"\";0.0,,\"\"M\"\"\")", "2.5M"},
        {"=TEXT(1500,\"[<1000]0;[<1000000]0.0,\"\"K\"\";0.0,,\"\"M\"\"\")", "1.5K"},
        {"=TEXT(5,\"[>=100]0;[<0]0;0.00\")", "5.00"},
        {"=TEXT(-3,\"[>=100]0;[<0]0;0.00\")", "3"},
        {"=TEXT(5,\"[>100]0.0;0\")", "5"},
        {"=TEXT(12.5,\"[Red]@\")", "12.5"},
        {"=TEXT(123456789012,\"@\")", "123456789012"},
        {"=TEXT(\"xyz\",\"\"\"<\"\"@\"\">\"\"\")", "<xyz>"},
        {"=TEXT(61,\"[h] \"\"h\"\"\")", "1464 h"},
        {"=TEXT(61,\"hh mm\")", "00 00"},
    };
    ExcelDocument document =
        ExcelDocument::initFromPackage(testsupport::packed(testsupport::workbookParts({""})));
    std::vector<std::pair<CellRef, std::string>> edits;
    std::vector<AgreementCase> cases;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const CellRef cell(static_cast<std::int64_t>(i) + 1, 1);
        edits.emplace_back(cell, typed[i].first);
        cases.push_back({"A" + std::to_string(i + 1), typed[i].second});
    }
    document.editCells(0, edits);
    const zedaridev::ByteBuffer saved = document.save();
    expectGridAndFileAgree(document, saved, cases);
    expectPeersAgree(saved, cases);
}

// Remainders of large dividends, ranks between whole ones, the first months of 1900, lengths of
// MID and dates and times in text, typed in column A beside B1 (1 January of this year), B2 noon
// of 1 January 2024 and B3 that day. Date results are written through TEXT, as the other
// programs show them as dates. Before, A1 was 0.6, A2 0 and A3 100000000000001; A4 and A5
// took the rank 1.5 as 1 (30 and 10); A6 was 30; A7 "" and A8 "#VALUE!"; A9 "#VALUE!"; A10 to
// A16 "#VALUE!" or 0 (no date was read from "1/1" or with its time, "12:5" was no time and
// VALUE read no month/day/year). LibreOffice 7.4 takes the rank as its whole part; later
// versions round it up.
TEST(ResultAgreement, RemaindersRanksMonthsAndDateTextsAgree) {
    const std::vector<std::string> typed = {
        "=ROUND(MOD(12345678901234.56,1),2)",
        "=MOD(100000000000000.5,1)",
        "=QUOTIENT(100000000000000.5,1)",
        "=LARGE({10,20,30},1.5)",
        "=SMALL({10,20,30},1.5)",
        "=TEXT(EDATE(0,1),\"0\")",
        "=MID(\"abc\",1,-0.5)",
        "=MID(\"abc\",2,)&\"|\"",
        "=TEXT(DATE(9999,13,0),\"0\")",
        "=DATEVALUE(\"1/1\")=B1",
        "=COUNTIF(B1:B3,\"1/1\")",
        "=COUNTIF(B1:B3,\"1/1/2024 12:00\")",
        "=DATEVALUE(\"1/1/2024 10:00\")",
        "=ROUND(TIMEVALUE(\"12:5\"),6)",
        "=TEXT(VALUE(\"1/1/2024\"),\"0\")",
        "=\"1/1/2024\"+1",
    };
    const std::vector<AgreementCase> cases = {
        {"A1", "0.56"},
        {"A2", "0.5"},
        {"A3", "100000000000000"},
        {"A4", "20", {"20", "30"}},
        {"A5", "20", {"20", "10"}},
        {"A6", "31"},
        {"A7", "#VALUE!", {"#VALUE!", "Err:502"}},
        {"A8", "|"},
        {"A9", "2958465"},
        {"A10", "TRUE"},
        {"A11", "1"},
        {"A12", "1"},
        {"A13", "45292"},
        {"A14", "0.503472"},
        {"A15", "45292"},
        {"A16", "45293"},
    };
    ExcelDocument document = ExcelDocument::initFromPackage(testsupport::packed(
        testsupport::workbookParts({"<row r=\"2\"><c r=\"B2\"><v>45292.5</v></c></row>"
                                    "<row r=\"3\"><c r=\"B3\"><v>45292</v></c></row>"})));
    std::vector<std::pair<CellRef, std::string>> edits = {
        {CellRef(1, 2), "=DATE(YEAR(TODAY()),1,1)"}};
    typeDown(edits, 1, typed);
    document.editCells(0, edits);
    const zedaridev::ByteBuffer saved = document.save();
    expectGridAndFileAgree(document, saved, cases);
    expectGnumericAgrees(saved, cases);
    expectPeersAgree(saved, cases);
}

// A1:A5 100, 2, 3, 4, 5 (the edit sets A1 to 1); B2:B13 twelve months of which four are empty;
// D1:D7 5, the text "7", TRUE, 3, 10, 20, 30 beside the keys a, a, b, a, b, a, b in E1:E7; H2:H5
// 10 to 40 beside N, S, N, S in I2:I5, Amts the name of OFFSET($H$2,0,0,4,1) and Regs of
// OFFSET(Amts,0,1). C1:C6 aggregate IF over A1:A5 in legacy array formulas and C20 sums IF over
// D1:D4 in a formula of one value per cell, all stored stale. The edit types the same six
// aggregates as dynamic arrays in F1:F6 and the formulas of column G.
ExcelDocument editedAggregateSourcesFixture() {
    const std::vector<std::string> aggregates = {"AVERAGE", "COUNT",  "MIN",
                                                 "PRODUCT", "MEDIAN", "STDEV"};
    const std::vector<std::string> months = {"30", "40", "", "50", "60", "",
                                             "30", "40", "", "50", "60", ""};
    const std::vector<std::string> amounts = {"5", "7", "TRUE", "3", "10", "20", "30"};
    const std::vector<std::string> keys = {"a", "a", "b", "a", "b", "a", "b"};
    const std::vector<std::string> regions = {"N", "S", "N", "S"};
    std::string sheetData;
    for (int row = 1; row <= 20; ++row) {
        const std::string r = std::to_string(row);
        std::string cells;
        if (row <= 5)
            cells += testsupport::numberCell("A" + r, row == 1 ? "100" : r);
        if (row >= 2 && row <= 13 && !months[row - 2].empty())
            cells += testsupport::numberCell("B" + r, months[row - 2]);
        if (row <= 6)
            cells += "<c r=\"C" + r + "\"><f t=\"array\" ref=\"C" + r + "\">" + aggregates[row - 1]
                     + "(IF(A1:A5&gt;2,A1:A5))</f><v>0</v></c>";
        if (row == 20)
            cells += testsupport::formulaCell("C20", "SUM(IF(A1&gt;0,D1:D4,0))", "0");
        if (row <= 7) {
            const std::string &amount = amounts[row - 1];
            cells += row == 2   ? testsupport::inlineTextCell("D2", amount)
                     : row == 3 ? "<c r=\"D3\" t=\"b\"><v>1</v></c>"
                                : testsupport::numberCell("D" + r, amount);
            cells += testsupport::inlineTextCell("E" + r, keys[row - 1]);
        }
        if (row >= 2 && row <= 5)
            cells += testsupport::numberCell("H" + r, std::to_string((row - 1) * 10))
                     + testsupport::inlineTextCell("I" + r, regions[row - 2]);
        if (!cells.empty())
            sheetData += "<row r=\"" + r + "\">" + cells + "</row>";
    }
    testsupport::Parts parts = testsupport::workbookParts({sheetData});
    std::string &workbook = parts["xl/workbook.xml"];
    workbook.insert(workbook.find("</sheets>") + 9,
                    "<definedNames><definedName name=\"Amts\">OFFSET(Sheet1!$H$2,0,0,4,1)"
                    "</definedName><definedName name=\"Regs\">OFFSET(Amts,0,1)</definedName>"
                    "</definedNames>");
    ExcelDocument document = ExcelDocument::initFromPackage(testsupport::packed(parts));
    std::vector<std::pair<CellRef, std::string>> edits = {{CellRef(1, 1), "1"}};
    for (std::size_t i = 0; i < aggregates.size(); ++i)
        edits.emplace_back(CellRef(static_cast<std::int64_t>(i) + 1, 6),
                           "=" + aggregates[i] + "(IF(A1:A5>2,A1:A5))");
    typeDown(edits, 7,
             {"=SUM(OFFSET(D1,0,0,4,1))",
              "=SUM(INDIRECT(\"D1:D4\"))",
              "=SUM(INDEX(D1:D4,0,1))",
              "=SUM(CHOOSE(1,D1:D4))",
              "=SUM(TRANSPOSE(D1:D4))",
              "=SUM({5,\"7\",TRUE,3})",
              "=SUM(OFFSET(D2,0,0),1)",
              "=SUM(\"7\",TRUE,1)",
              "=AVERAGE(OFFSET(B2,0,0,12,1))",
              "=COUNT(OFFSET(B2,0,0,12,1))",
              "=SUMIF(INDIRECT(\"E1:E7\"),\"a\",D1:D7)",
              "=SUMIF(E1:E7,\"a\",INDIRECT(\"D1:D7\"))",
              "=COUNTIF(OFFSET(E1,0,0,7,1),\"a\")",
              "=SUMIFS(INDEX(D1:D7,0,1),E1:E7,\"a\")",
              "=SUBTOTAL(9,OFFSET(D1,0,0,4,1))",
              "=ROWS(Regs)",
              "=SUMPRODUCT((Regs=\"N\")*Amts)",
              "=ROWS(OFFSET(INDIRECT(\"A2:A5\"),0,1))",
              "=COUNTBLANK(OFFSET(B2,0,0,12,1))",
              "=SUM(OFFSET(OFFSET(D1,1,0,3,1),3,0))",
              "=SUM(IF(A1>0,D1:D4,0))"});
    document.editCells(0, edits);
    return document;
}

// Before, an aggregate read the elements of an array and the cells a function handed back as
// values typed in the formula: the FALSE that IF gives for each row it leaves out counted as 0
// (C1:C6 and F1:F6 were 2.4, 5, 0, 0, 3 and 2.30), texts and TRUE were counted (G1:G6 16, G7 8)
// and blanks as zeros (G9 30, G10 12). SUMIF, COUNTIF and SUMIFS over a range a function gave
// were "#NAME?" (G11 to G14), SUBTOTAL "#VALUE!" (G15), an OFFSET over another OFFSET one cell
// (G16 1, G17 "#REF!", G18 1), and IF's range read at the formula's row (C20 "#VALUE!").
TEST(ResultAgreement, AggregatesReadCellsAndArraysForTheirNumbers) {
    std::vector<AgreementCase> cases = {
        {"G7", "1"},  {"G9", "45"},  {"G10", "8"}, {"G11", "28"}, {"G12", "28"}, {"G13", "4"},
        {"G16", "4"}, {"G17", "40"}, {"G18", "4"}, {"G19", "4"},  {"G20", "60"},
    };
    for (const std::string column : {"C", "F"})
        for (const auto &[row, value] : std::vector<std::pair<int, std::string>>{
                 {1, "4"}, {2, "3"}, {3, "3"}, {4, "60"}, {5, "4"}, {6, "1"}})
            cases.push_back({column + std::to_string(row), value});
    // LibreOffice reads TRUE in a cell as the number 1, so that the cells of D1:D4 add up to 9
    // there; the file format counts numbers only, as Gnumeric does.
    for (const std::string cell : {"G1", "G2", "G4", "G5", "G15", "G21", "C20"})
        cases.push_back({cell, "8", {"9"}});
    // Gnumeric takes no row 0 in INDEX for the whole column.
    cases.push_back({"G3", "8", {"9"}, "#REF!"});
    cases.push_back({"G14", "28", {}, "#REF!"});
    // An array constant gives its numbers only, as the file format says: LibreOffice counts its
    // TRUE as well and Gnumeric its TRUE and its text. A text and a truth value typed as values
    // are read as numbers, as before; LibreOffice 7.4 refuses the text and Gnumeric passes over
    // both.
    cases.push_back({"G6", "8", {"9"}, "15"});
    cases.push_back({"G8", "9", {"#VALUE!", "9"}, "1"});
    expectEveryReaderAgrees(editedAggregateSourcesFixture(), cases);
}

// Before, a table's bare name was an unknown name: the three cells were "#NAME?".
TEST(ResultAgreement, TableNameStandsForItsDataRows) {
    ExcelDocument document =
        ExcelDocument::initFromPackage(testsupport::packed(testsupport::salesTableParts()));
    document.editCells(0, {{CellRef(1, 8), "=VLOOKUP(\"Ink\",Sales,3,FALSE)"},
                           {CellRef(2, 8), "=ROWS(Sales)"},
                           {CellRef(3, 8), "=SUM(Sales)"}});
    // The file format's rule: the data rows, as Sales[#Data]. LibreOffice takes the whole table,
    // header and totals rows too.
    const std::vector<AgreementCase> cases = {
        {"H1", "40"}, {"H2", "3", {"5"}}, {"H3", "271", {"482"}}};
    const zedaridev::ByteBuffer saved = document.save();
    expectGridAndFileAgree(document, saved, cases);
    expectPeersAgree(saved, cases);
}

} // namespace
} // namespace excelengine
