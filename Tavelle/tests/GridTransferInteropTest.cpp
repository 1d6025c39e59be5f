/*
 * Checks a copied cell range from the outside, by letting openpyxl read the workbook bytes that
 * GridTransfer produces. A small sheet with styled and plain cells is built in memory, its
 * selection is turned into a transfer record, and the record's bytes go to a temporary file. Two
 * peer scripts read that file, one for values and one for styles, and their printed lines are
 * compared with what the source cells held. The test is skipped where Python or openpyxl is
 * absent.
 */
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "Tavelle/commands/GridTransfer.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/styles/Fill.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace gridTransferInteropTest {
namespace {

namespace fs = std::filesystem;
using excelengine::testsupport::runPeerScript;
using zedaridev::CellStyle;
using zedaridev::CellValue;

// The clipboard workbook is what other programs receive from a copy; openpyxl must read the
// values, number formats, bold fonts and fills that the copied cells showed, theme colours
// included.
TEST(GridTransferInterop, ClipboardWorkbookReadsBackInOpenpyxl) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    CellStyle money;
    money.numberFormat = "#,##0.00";
    money.font.bold = true;
    CellStyle filled;
    filled.fill = zedaridev::Fill::solid(zedaridev::Color::theme(5));
    zedaridev::Workbook workbook({zedaridev::Sheet("Data")});
    workbook.modifySheet(0, [&](zedaridev::Sheet &sheet) {
        // Positions are row, then column. The block starts at (2, 2), away from the sheet's
        // corner, so the checks on A1 to B2 also show that the copy is moved to the top left: (2,
        // 3) becomes B1 and (3, 2) becomes A2.
        sheet.setCell(
            zedaridev::Cell(CellValue::number(*zedaridev::Decimal::parse("1234.5")), money), 2, 2);
        sheet.setCell(zedaridev::Cell(CellValue::text("plain"), filled), 2, 3);
        sheet.setValue(CellValue::boolean(true), 3, 2);
        sheet.setValue(CellValue::integer(42), 3, 3);
    });
    excelengine::FormulaEvaluator::Session session(workbook);
    const tavelle::GridTransfer record = tavelle::GridTransfer::fromSelection(
        workbook, 0, zedaridev::CellRange(2, 2, 3, 3), std::nullopt, nullptr, nullptr, session);
    // The process id keeps test processes running at the same time from writing to the same file.
    const fs::path file =
        fs::temp_directory_path() / ("clipboard-interop-" + std::to_string(::getpid()) + ".xlsx");
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before a script opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(record.workbookData.data()),
               static_cast<std::streamsize>(record.workbookData.size()));

    const excelengine::testsupport::PeerOutput values =
        runPeerScript("interop-read-back.py openpyxl", file);
    const excelengine::testsupport::PeerOutput styles =
        runPeerScript("interop-style-read-back.py openpyxl Clipboard A1,B1", file);
    // Removed before the first skip or assertion, since each of those returns from the test and
    // would leave the file behind.
    fs::remove(file);
    // Status 77 is tested before the assertions on 0, so a missing openpyxl skips the test instead
    // of failing it.
    if (values.status == 77 || styles.status == 77)
        GTEST_SKIP() << "openpyxl is not installed";
    ASSERT_EQ(values.status, 0) << values.output;
    ASSERT_EQ(styles.status, 0) << styles.output;
    const auto cells = excelengine::testsupport::parsedLines(values.output);
    const auto expect = [&](const std::string &cell, char kind, const std::string &value) {
        const auto found = cells.find("Clipboard\t" + cell);
        // Inside a lambda ASSERT returns from the lambda only, so a missing cell is reported and
        // the remaining cells are still checked.
        ASSERT_NE(found, cells.end()) << cell << "\n" << values.output;
        EXPECT_EQ(found->second.kind, kind) << cell;
        EXPECT_EQ(found->second.value, value) << cell;
    };
    expect("A1", 'n', "1234.5");
    expect("B1", 's', "plain");
    expect("A2", 'b', "TRUE");
    expect("B2", 'n', "42");
    // The expected fill is resolved from the source workbook's own theme, not written out as a
    // constant. `substr(2)` drops the first two characters of the resolved colour, and the rest is
    // compared with the script's output.
    const std::string fill = workbook.resolveColor(zedaridev::Color::theme(5))->substr(2);
    // The whole output is compared, so an extra or missing line fails too. A1 must be bold with
    // its number format and no fill; B1 must be regular, with the fill and the General format.
    EXPECT_EQ(styles.output, "A1\t1\t-\t-,-,-,-\t-\t#,##0.00\n"
                             "B1\t0\t"
                                 + fill + "\t-,-,-,-\t-\tGeneral\n");
}

} // namespace
} // namespace gridTransferInteropTest
