#include "ExcelEngine/tests/document/PeerReaders.h"
#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using zedaridev::CellRef;

/// The column with that letter, 1 for A.
std::int64_t columnNumber(const std::string &letters) {
    std::int64_t number = 0;
    for (const char letter : letters)
        number = number * 26 + (letter - 'A' + 1);
    return number;
}

// Count and Sum of whole columns and of their first 60 rows, as the status bar shows them, equal
// what a Python computation over openpyxl's reading of the same file gives: a fixture openpyxl
// wrote (numbers, texts, Booleans, dates and times, errors, formulas without cached results and a
// column past 4,096 cells) and files Excel saved with dynamic arrays, whose spilled cells carry
// the results Excel calculated. (XlsxWriter's files are no oracle here: their cached results are
// zeros it writes without calculating.)
TEST(SelectionSummaryInterop, ColumnsCountAndSumAsOpenpyxlReadsThem) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    const std::vector<fs::path> files = {
        zedaridev::testsupport::sourceDir() / "Tavelle/tests/testdata/column-summary.xlsx",
        zedaridev::testsupport::corpusPath() / "poi/xlookup.xlsx",
        zedaridev::testsupport::corpusPath() / "sheetjs-test_files/metadata_2019.xlsx",
    };
    int checked = 0;
    for (const fs::path &path : files) {
        if (!fs::exists(path))
            continue;
        const auto result =
            excelengine::testsupport::runPeerScript("interop-column-summary.py", path);
        if (result.status == 77)
            GTEST_SKIP() << "openpyxl is not installed";
        ASSERT_EQ(result.status, 0) << result.output;
        const tavelle::WorkbookFile file = tavelle::WorkbookFile::read(
            zedaridev::ByteBuffer::copyOf(zedaridev::testsupport::readFileBytes(path)),
            path.filename().string(), tavelle::WorkbookContentType::xlsx);
        const auto &workbook = file.document.workbook();
        std::istringstream lines(result.output);
        std::string name;
        std::int64_t count = 0;
        double sum = 0;
        int columns = 0;
        while (lines >> name >> count >> sum) {
            const bool first60 = name.size() > 2 && name.ends_with("60");
            const std::string letters = first60 ? name.substr(0, name.size() - 2) : name;
            const std::int64_t column = columnNumber(letters);
            tavelle::EditorState state;
            select(state, CellRef(1, column), false);
            select(state, CellRef(first60 ? 60 : CellRef::rowLimit, column), true);
            const tavelle::SelectionSummary summary = selectionSummary(state, workbook);
            EXPECT_EQ(summary.count, count) << path.filename() << " " << name;
            EXPECT_NEAR(summary.sum, sum, 1e-9 * std::max(1.0, std::abs(sum)))
                << path.filename() << " " << name;
            ++columns;
        }
        EXPECT_GT(columns, 0) << path.filename();
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no file was found";
}

} // namespace
