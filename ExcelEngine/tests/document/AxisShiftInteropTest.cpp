// What other programs read of a workbook whose rows and columns we inserted and deleted:
// openpyxl and Gnumeric's ssconvert (through scripts/interop-read-back.py) must find every value
// where our read-back puts it, and Gnumeric must calculate the rewritten formula.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::CellValue;

// A1:C3 hold row * 10 + column, D1 = SUM(A1:C1); then two rows go in before row 2 and column
// A goes, so the numbers stand in A1:B1 and A4:B5 and the sum in C1 covers A1:B1.
ExcelDocument shiftedWorkbook() {
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    workbook.modifySheet(std::size_t(0), [](zedaridev::Sheet &sheet) {
        for (std::int64_t row = 1; row <= 3; ++row)
            for (std::int64_t column = 1; column <= 3; ++column)
                sheet.setValue(CellValue::integer(row * 10 + column), row, column);
        sheet.setValue(
            CellValue::formula("SUM(A1:C1)", zedaridev::SheetFormat::xlsx, CellValue::integer(36)),
            1, 4);
    });
    ExcelDocument document = ExcelDocument::initFromWorkbook(std::move(workbook));
    document.insertRows(0, 2, 2);
    document.deleteColumns(0, 1, 1);
    return document;
}

TEST(AxisShiftInterop, PeersReadTheShiftedCells) {
    const ExcelDocument document = shiftedWorkbook();
    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    ASSERT_EQ(sheet.value(1, 3)->displayText(), "=SUM(A1:B1)");
    const fs::path file =
        fs::temp_directory_path() / ("axis-shift-interop-" + std::to_string(::getpid()) + ".xlsx");
    {
        const zedaridev::ByteBuffer bytes = document.save();
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.view().data(), static_cast<std::streamsize>(bytes.view().size()));
    }
    const std::map<std::string, std::string> numbers = {{"A1", "12"}, {"B1", "13"}, {"A4", "22"},
                                                        {"B4", "23"}, {"A5", "32"}, {"B5", "33"}};
    for (const std::string reader : {"openpyxl", "ssconvert"}) {
        SCOPED_TRACE(reader);
        const testsupport::PeerOutput read =
            testsupport::runPeerScript("interop-read-back.py " + reader, file);
        if (read.status == 77)
            continue; // the reader is not installed
        ASSERT_EQ(read.status, 0) << read.output;
        const auto cells = testsupport::parsedLines(read.output);
        for (const auto &[cell, value] : numbers) {
            const auto found = cells.find(sheet.name + "\t" + cell);
            ASSERT_NE(found, cells.end()) << cell << "\n" << read.output;
            EXPECT_EQ(found->second.value, value) << cell;
        }
        // Nothing is left where the deleted column or the inserted rows were.
        for (const std::string cell : {"C4", "C5", "A2", "A3", "B2", "B3", "D1"})
            EXPECT_FALSE(cells.contains(sheet.name + "\t" + cell)) << cell;
        if (reader == "ssconvert") {
            const auto sum = cells.find(sheet.name + "\tC1");
            ASSERT_NE(sum, cells.end()) << read.output;
            EXPECT_EQ(sum->second.value, "25");
        }
    }
    fs::remove(file);
}

} // namespace
} // namespace excelengine
