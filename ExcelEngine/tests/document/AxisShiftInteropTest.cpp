// What other programs read of a workbook whose rows and columns we inserted and deleted:
// openpyxl and Gnumeric's ssconvert (through scripts/interop-read-back.py) must find every value
// where our read-back puts it, and Gnumeric must calculate the rewritten formula.
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

// The shifted workbook written to a file of its own, removed with the value.
struct ShiftedFile {
    fs::path path =
        fs::temp_directory_path() / ("axis-shift-interop-" + std::to_string(::getpid()) + ".xlsx");
    std::string sheetName;

    ShiftedFile() {
        const ExcelDocument document = shiftedWorkbook();
        EXPECT_EQ(document.workbook().sheets[0].value(1, 3)->displayText(), "=SUM(A1:B1)");
        sheetName = document.workbook().sheets[0].name;
        const zedaridev::ByteBuffer bytes = document.save();
        std::ofstream(path, std::ios::binary)
            .write(bytes.view().data(), static_cast<std::streamsize>(bytes.view().size()));
    }
    ~ShiftedFile() { fs::remove(path); }
};

// A reader's lines must hold each number where the read-back puts it, nothing where the
// deleted column or the inserted rows were, and, from a reader that calculates, the narrowed
// sum.
void expectShiftedRead(const std::string &output, const std::string &sheet, bool calculates) {
    const auto cells = testsupport::parsedLines(output);
    const std::map<std::string, std::string> numbers = {{"A1", "12"}, {"B1", "13"}, {"A4", "22"},
                                                        {"B4", "23"}, {"A5", "32"}, {"B5", "33"}};
    for (const auto &[cell, value] : numbers) {
        const auto found = cells.find(sheet + "\t" + cell);
        ASSERT_NE(found, cells.end()) << cell << "\n" << output;
        EXPECT_EQ(found->second.value, value) << cell;
    }
    for (const std::string cell : {"C4", "C5", "A2", "A3", "B2", "B3", "D1"})
        EXPECT_FALSE(cells.contains(sheet + "\t" + cell)) << cell;
    if (calculates) {
        const auto sum = cells.find(sheet + "\tC1");
        ASSERT_NE(sum, cells.end()) << output;
        EXPECT_EQ(sum->second.value, "25");
    }
}

TEST(AxisShiftInterop, PeersReadTheShiftedCells) {
    const ShiftedFile file;
    for (const std::string reader : {"openpyxl", "ssconvert"}) {
        SCOPED_TRACE(reader);
        const testsupport::PeerOutput read =
            testsupport::runPeerScript("interop-read-back.py " + reader, file.path);
        if (read.status == 77)
            continue; // the reader is not installed
        ASSERT_EQ(read.status, 0) << read.output;
        expectShiftedRead(read.output, file.sheetName, reader == "ssconvert");
    }
}

// LibreOffice is too heavy for CI: its read of the same file is made by hand where it is
// installed, from the source tree, and committed:
//   CORVANE_LIBREOFFICE_SHIFT_OUT=ExcelEngine/tests/testdata/interop/soffice-axis-shift.tsv
//   build/dev/ExcelEngine/ExcelEngineTests --gtest_filter='AxisShiftInterop.LibreOffice*'
const std::string committedLibreOfficeRead = "interop/soffice-axis-shift.tsv";

TEST(AxisShiftInterop, LibreOfficeReadsTheShiftedCells) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    const ShiftedFile file;
    const testsupport::PeerOutput read =
        testsupport::runPeerScript("interop-read-back.py soffice", file.path);
    ASSERT_EQ(read.status, 0) << read.output;
    if (const char *out = std::getenv("CORVANE_LIBREOFFICE_SHIFT_OUT")) {
        std::ofstream(out, std::ios::binary) << read.output;
        return;
    }
    expectShiftedRead(read.output, file.sheetName, true);
}

TEST(AxisShiftInteropCommitted, LibreOfficeReadTheShiftedCells) {
    const fs::path table = zedaridev::testsupport::testdataPath(committedLibreOfficeRead);
    if (!fs::exists(table))
        GTEST_SKIP() << "no committed LibreOffice read at " << table;
    const ExcelDocument document = shiftedWorkbook();
    expectShiftedRead(zedaridev::testsupport::readFileBytes(table),
                      document.workbook().sheets[0].name, true);
}

} // namespace
} // namespace excelengine
