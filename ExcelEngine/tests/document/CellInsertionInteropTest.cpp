// What other programs read of inserted cells, a moved row or column, a moved block of cells and
// a moved block of rows or columns: openpyxl and Gnumeric's
// ssconvert read the saved package through scripts/interop-read-back.py and must find each value
// at its new address, and Gnumeric, which calculates, the formulas reading the moved cells; the
// same holds of LibreOffice's reading, committed by hand.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DocumentFixture.h"
#include "PeerReaders.h"
#include <unistd.h>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using namespace testsupport;

struct InteropCase {
    std::string label;
    std::function<void(ExcelDocument &)> edit;
    // "sheet TAB cell" to the value a reader must give there, whether it calculates or not.
    std::map<std::string, std::string> expected;
    // Values only a reader that calculates gives: formulas whose cached value the edit dropped.
    std::map<std::string, std::string> calculated;
    // Cells the edit emptied.
    std::vector<std::string> absent;
    // Sheet1's column definitions before the edit.
    std::string columns = {};
};

std::vector<InteropCase> interopCases() {
    return {
        {"insert-down",
         [](ExcelDocument &d) { d.insertCells(0, zedaridev::CellRange(2, 2, 3, 3), true); },
         {{"Sheet1\tB4", "1"},
          {"Sheet1\tC4", "2"},
          {"Sheet1\tD2", "3"},
          {"Sheet1\tB7", "5"},
          {"Sheet1\tA6", "12"},
          {"Sheet2\tA1", "10"}},
         {},
         {"Sheet1\tB5", "Sheet1\tB2"}},
        {"insert-right",
         [](ExcelDocument &d) { d.insertCells(0, zedaridev::CellRange(2, 2, 3, 3), false); },
         {{"Sheet1\tD2", "1"}, {"Sheet1\tE2", "2"}, {"Sheet1\tF2", "3"}, {"Sheet1\tB5", "5"}},
         {},
         {"Sheet1\tB2", "Sheet1\tC2"}},
        {"move-row",
         [](ExcelDocument &d) { d.moveAxis(0, 5, false, -1); },
         {{"Sheet1\tB4", "5"}, {"Sheet1\tD4", "7"}, {"Sheet1\tB2", "1"}},
         {{"Sheet1\tA6", "12"}, {"Sheet2\tA1", "10"}},
         {"Sheet1\tB5"}},
        {"move-column",
         [](ExcelDocument &d) { d.moveAxis(0, 2, true, 1); },
         {{"Sheet1\tC2", "1"}, {"Sheet1\tB2", "2"}, {"Sheet1\tC5", "5"}},
         {{"Sheet1\tA6", "12"}, {"Sheet2\tA1", "10"}},
         {"Sheet1\tB5"}},
        {"move-block",
         [](ExcelDocument &d) { d.moveCells(0, zedaridev::CellRange(5, 2, 5, 4), 0, 8, 2); },
         {{"Sheet1\tB8", "5"}, {"Sheet1\tD8", "7"}, {"Sheet1\tB2", "1"}},
         {{"Sheet1\tA6", "12"}, {"Sheet2\tA1", "10"}},
         {"Sheet1\tB5", "Sheet1\tD5"}},
        {"move-block-across",
         [](ExcelDocument &d) { d.moveCells(0, zedaridev::CellRange(2, 2, 5, 4), 1, 3, 1); },
         {{"Sheet2\tA3", "1"}, {"Sheet2\tC3", "3"}, {"Sheet2\tA6", "5"}, {"Sheet2\tC6", "7"}},
         {{"Sheet1\tA6", "12"}, {"Sheet2\tA1", "10"}},
         {"Sheet1\tB2", "Sheet1\tB5"}},
        {"move-rows",
         [](ExcelDocument &d) { d.moveRowsOrColumns(0, 5, 6, false, 2); },
         {{"Sheet1\tB2", "5"}, {"Sheet1\tD2", "7"}, {"Sheet1\tB4", "1"}, {"Sheet1\tD4", "3"}},
         {{"Sheet1\tA3", "12"}, {"Sheet2\tA1", "10"}},
         {"Sheet1\tB5", "Sheet1\tA6"}},
        {"move-columns",
         [](ExcelDocument &d) { d.moveRowsOrColumns(0, 2, 2, true, 5); },
         {{"Sheet1\tB2", "2"},
          {"Sheet1\tC2", "3"},
          {"Sheet1\tD2", "1"},
          {"Sheet1\tD5", "5"},
          {"Sheet1\tC5", "7"}},
         {{"Sheet1\tA6", "12"}, {"Sheet2\tA1", "10"}},
         {"Sheet1\tB5"}},
        // One definition for every column: moving columns B and C splits it into one element
        // per column; B and C leave theirs with their cells for F and G, so 16,382 stay.
        {"move-whole-columns",
         [](ExcelDocument &d) {
             d.moveCells(0, zedaridev::CellRange(1, 2, zedaridev::CellRef::rowLimit, 3), 0, 1, 6);
             const std::string sheet = partText(d, sheetPath);
             std::size_t columns = 0;
             for (std::size_t at = sheet.find("<col "); at != std::string::npos;
                  at = sheet.find("<col ", at + 1))
                 ++columns;
             EXPECT_EQ(columns, 16'382u);
         },
         {{"Sheet1\tF2", "1"},
          {"Sheet1\tG2", "2"},
          {"Sheet1\tD2", "3"},
          {"Sheet1\tF5", "5"},
          {"Sheet1\tD5", "7"}},
         {},
         {"Sheet1\tB2", "Sheet1\tC2"},
         R"(<cols><col min="1" max="16384" width="12.5" customWidth="1"/></cols>)"},
    };
}

// The fixture's package after the case's edit, saved.
zedaridev::ByteBuffer editedPackage(const InteropCase &c) {
    ExcelDocument document = openedDocument(workbookParts(
        {"<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"C2\"><v>2</v></c><c r=\"D2\"><v>3</v></c>"
         "</row><row r=\"5\"><c r=\"B5\"><v>5</v></c><c r=\"D5\"><v>7</v></c></row>"
         "<row r=\"6\"><c r=\"A6\"><f>B5+D5</f><v>12</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><f>Sheet1!B5*2</f><v>10</v></c></row>"}));
    if (!c.columns.empty()) {
        const std::string sheet = partText(document, sheetPath);
        const std::size_t data = sheet.find("<sheetData");
        PackageEdit transaction(document);
        transaction.storePart(sheetPath,
                              PreservingXML(zedaridev::ByteBuffer::copyOf(
                                  sheet.substr(0, data) + c.columns + sheet.substr(data))));
        transaction.commit(PackageEdit::Model::patched);
    }
    c.edit(document);
    return document.save();
}

void writeFile(const fs::path &file, const zedaridev::ByteBuffer &bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.view().data(), static_cast<std::streamsize>(bytes.view().size()));
}

// Gnumeric gives numbers as it prints them ("12"), openpyxl and LibreOffice as they do ("12.0").
void expectReadAsExpected(const std::map<std::string, ReadCell> &cells, const InteropCase &c,
                          bool calculates, const std::string &output) {
    std::map<std::string, std::string> expected = c.expected;
    if (calculates)
        expected.insert(c.calculated.begin(), c.calculated.end());
    for (const auto &[cell, value] : expected) {
        const auto found = cells.find(cell);
        ASSERT_NE(found, cells.end()) << cell << "\n" << output;
        EXPECT_TRUE(found->second.value == value || found->second.value == value + ".0")
            << cell << " read " << found->second.value;
    }
    for (const std::string &cell : c.absent)
        EXPECT_EQ(cells.count(cell), 0u) << cell << "\n" << output;
}

class CellInsertionInterop : public ::testing::TestWithParam<std::string> {};

TEST_P(CellInsertionInterop, ReadersFindTheCellsWhereTheEditPutThem) {
    for (const InteropCase &c : interopCases()) {
        SCOPED_TRACE(c.label);
        const fs::path file =
            fs::temp_directory_path()
            / ("cell-insertion-" + c.label + "-" + std::to_string(::getpid()) + ".xlsx");
        writeFile(file, editedPackage(c));
        const PeerOutput result = runPeerScript("interop-read-back.py " + GetParam(), file);
        fs::remove(file);
        if (result.status == 77)
            GTEST_SKIP() << GetParam() << " is not installed";
        ASSERT_EQ(result.status, 0) << result.output;
        expectReadAsExpected(parsedLines(result.output), c, GetParam() == "ssconvert",
                             result.output);
    }
}

// LibreOffice is too heavy to run here: scripts/libreoffice-cell-insertion.py reads the packages
// this test writes (with CORVANE_CELL_INSERTION_FILES set) by hand and commits its table, which
// must show every value where the edit put it and the formulas calculated over the moved cells.
TEST(CellInsertionLibreOffice, CommittedReadingFindsTheCellsWhereTheEditPutThem) {
    if (const char *folder = std::getenv("CORVANE_CELL_INSERTION_FILES")) {
        for (const InteropCase &c : interopCases())
            writeFile(fs::path(folder) / (c.label + ".xlsx"), editedPackage(c));
        return;
    }
    const fs::path table =
        zedaridev::testsupport::testdataPath("interop/soffice-cell-insertion.tsv");
    if (!fs::exists(table))
        GTEST_SKIP() << "no committed LibreOffice table";
    const std::string text = zedaridev::testsupport::readFileBytes(table);
    for (const InteropCase &c : interopCases()) {
        SCOPED_TRACE(c.label);
        std::string lines;
        std::istringstream split(text);
        for (std::string line; std::getline(split, line);)
            if (line.starts_with(c.label + "\t"))
                lines += line.substr(c.label.size() + 1) + "\n";
        ASSERT_FALSE(lines.empty()) << "LibreOffice read nothing of " << c.label;
        expectReadAsExpected(parsedLines(lines), c, true, lines);
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, CellInsertionInterop, ::testing::Values("openpyxl", "ssconvert"));

} // namespace
} // namespace excelengine
