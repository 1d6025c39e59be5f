// What other programs read of inserted cells and a moved row: openpyxl and Gnumeric's ssconvert
// read the saved package through scripts/interop-read-back.py and must find each value at its
// new address, and Gnumeric, which calculates, the formulas reading the moved cells.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ZedarIdev/cells/CellRange.h"

#include "DocumentFixture.h"
#include "PeerReaders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using namespace testsupport;

class CellInsertionInterop : public ::testing::TestWithParam<std::string> {};

struct InteropCase {
    const char *label;
    std::function<void(ExcelDocument &)> edit;
    // "sheet TAB cell" to the value the reader must give there.
    std::map<std::string, std::string> expected;
};

TEST_P(CellInsertionInterop, ReadersFindTheCellsWhereTheEditPutThem) {
    const Parts parts = workbookParts(
        {"<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"C2\"><v>2</v></c><c r=\"D2\"><v>3</v></c>"
         "</row><row r=\"5\"><c r=\"B5\"><v>5</v></c><c r=\"D5\"><v>7</v></c></row>"
         "<row r=\"6\"><c r=\"A6\"><f>B5+D5</f><v>12</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><f>Sheet1!B5*2</f><v>10</v></c></row>"});
    const bool calculates = GetParam() == "ssconvert";
    const InteropCase cases[] = {
        {"insert-down",
         [](ExcelDocument &d) { d.insertCells(0, zedaridev::CellRange(2, 2, 3, 3), true); },
         {{"Sheet1\tB4", "1"},
          {"Sheet1\tC4", "2"},
          {"Sheet1\tD2", "3"},
          {"Sheet1\tB7", "5"},
          {"Sheet1\tA6", "12"},
          {"Sheet2\tA1", "10"}}},
        {"move-row",
         [](ExcelDocument &d) { d.moveAxis(0, 5, false, -1); },
         {{"Sheet1\tB4", "5"}, {"Sheet1\tD4", "7"}, {"Sheet1\tB2", "1"}}},
    };
    for (const InteropCase &c : cases) {
        SCOPED_TRACE(c.label);
        ExcelDocument document = openedDocument(parts);
        c.edit(document);
        const fs::path file = fs::temp_directory_path()
                              / ("cell-insertion-" + std::string(c.label) + "-"
                                 + std::to_string(::getpid()) + ".xlsx");
        {
            const zedaridev::ByteBuffer bytes = document.save();
            std::ofstream out(file, std::ios::binary);
            out.write(bytes.view().data(), static_cast<std::streamsize>(bytes.view().size()));
        }
        const PeerOutput result = runPeerScript("interop-read-back.py " + GetParam(), file);
        fs::remove(file);
        if (result.status == 77)
            GTEST_SKIP() << GetParam() << " is not installed";
        ASSERT_EQ(result.status, 0) << result.output;
        const std::map<std::string, ReadCell> cells = parsedLines(result.output);
        for (const auto &[cell, value] : c.expected) {
            const auto found = cells.find(cell);
            ASSERT_NE(found, cells.end()) << cell << "\n" << result.output;
            // Gnumeric gives numbers as it prints them ("12"), openpyxl as Python does ("12" or
            // "12.0").
            EXPECT_TRUE(found->second.value == value || found->second.value == value + ".0")
                << cell << " read " << found->second.value;
        }
        if (calculates && std::string(c.label) == "move-row") {
            // The formula that read B5 now reads B4 and Sheet2's B5 * 2 follows it.
            EXPECT_EQ(cells.at("Sheet1\tA6").value, "12");
            EXPECT_EQ(cells.at("Sheet2\tA1").value, "10");
        }
        EXPECT_EQ(cells.count("Sheet1\tB5"), 0u) << result.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, CellInsertionInterop, ::testing::Values("openpyxl", "ssconvert"));

} // namespace
} // namespace excelengine
