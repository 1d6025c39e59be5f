#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/document/PeerReaders.h"
#include "Tavelle/document/WorkbookFind.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using excelengine::testsupport::runPeerScript;
using zedaridev::CellRef;

// A workbook of texts, numbers under number formats, Booleans, dates and formulas with cached
// results, written by openpyxl: for each search text, Find visits exactly the cells a plain
// search of the stored values and cached results finds, in the same order, wrapping back to the
// first.
TEST(FindInterop, VisitsTheCellsAPlainSearchOfStoredAndCachedValuesFinds) {
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    QTemporaryDir folder;
    const std::filesystem::path fixture =
        folder.filePath(QStringLiteral("find.xlsx")).toStdString();
    const auto written = runPeerScript("find-cells-openpyxl.py write", fixture);
    if (written.status != 0)
        GTEST_SKIP() << "openpyxl could not write the fixture: " << written.output;
    const auto searched = runPeerScript("find-cells-openpyxl.py search sum 0.5 true 2024", fixture);
    ASSERT_EQ(searched.status, 0) << searched.output;

    const auto document = excelengine::ExcelDocument::open(fixture);
    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    excelengine::FormulaEvaluator::Session session(document.workbook());
    const tavelle::CalculatedValue calculated = [&session](CellRef cell) {
        return session.value(cell.row, cell.column, 0);
    };
    std::istringstream lines(searched.output);
    std::string line;
    int queries = 0;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string query = line.substr(0, tab);
        std::vector<std::string> expected;
        std::istringstream cells(line.substr(tab + 1));
        for (std::string cell; cells >> cell;)
            expected.push_back(cell);
        SCOPED_TRACE(query);
        ASSERT_FALSE(expected.empty());
        // Find Next from the sheet's last cell (so the first step wraps to the top), each time
        // from the match before, until it comes round again.
        std::vector<std::string> visited;
        CellRef focus(CellRef::rowLimit, CellRef::columnLimit);
        for (std::size_t step = 0; step <= expected.size(); ++step) {
            const auto next =
                tavelle::findNextMatch(sheet, focus, tavelle::FindQuery(query), calculated);
            ASSERT_TRUE(next);
            visited.push_back(next->description());
            focus = *next;
        }
        EXPECT_EQ(visited.back(), expected.front()) << "Find wraps to the first match";
        visited.pop_back();
        EXPECT_EQ(visited, expected);
        ++queries;
    }
    EXPECT_EQ(queries, 4);
}

} // namespace
