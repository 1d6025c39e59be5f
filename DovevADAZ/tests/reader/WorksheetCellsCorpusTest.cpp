#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/tests/reader/PeerTable.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace dovevadaz {
namespace {

namespace ts = zedaridev::testsupport;
using testsupport::cellValueDifference;
using testsupport::unescaped;
using zedaridev::CellValue;

// For every package of the shared corpus that openpyxl opens, the first 200 cells of each
// worksheet hold what openpyxl read (table made by make_corpus_cells_table.py): values
// numerically, dates and times to the millisecond, texts exactly (after decoding _xHHHH_
// escapes, which this reader keeps as written), formula cells with their cached values, and
// every formula, a shared-formula dependant's as openpyxl translates it, parses to the same tree
// as ours. Written differences of the peer: an empty cached text of a formula is no value there,
// and a number format of one date letter ("D") or of upper-case codes only ("[H]") is no date
// format there.
TEST(WorksheetCellsCorpus, CellsAndFormulasMatchThePeer) {
    if (!std::filesystem::exists(ts::corpusPath() / "MANIFEST.tsv"))
        GTEST_SKIP() << "The shared corpus is not present at " << ts::corpusPath();
    const auto rows = ts::readTable(ts::testdataPath("reader/corpus-cells-openpyxl.tsv"));
    ASSERT_FALSE(rows.empty());

    std::map<std::string, std::optional<WorkbookReadOutcome>> packages;
    std::size_t cells = 0, formulas = 0;
    for (auto row : rows) {
        if (row[0] == "skipped")
            continue;
        if (row[0] == "package") {
            SCOPED_TRACE(row[1]);
            std::optional<WorkbookReadOutcome> &read = packages[row[1]];
            try {
                read = readWorkbookPackage(
                    zedaridev::ByteBuffer::copyOf(ts::readFileBytes(ts::corpusPath() / row[1])),
                    {});
            } catch (const std::exception &error) {
                ADD_FAILURE() << "the package does not read: " << error.what();
            }
            continue;
        }
        ASSERT_GE(row.size(), 6u);
        if (row.size() == 6)
            row.emplace_back(); // an empty formula text ends the line
        SCOPED_TRACE(row[1] + " " + row[2] + "!" + row[3]);
        const std::optional<WorkbookReadOutcome> &read = packages.at(row[1]);
        if (!read)
            continue;
        const zedaridev::Workbook &workbook = read->workbook;
        const std::string sheetName = unescaped(row[2]);
        const zedaridev::Sheet *sheet = nullptr;
        for (const zedaridev::Sheet &candidate : workbook.sheets)
            if (candidate.name == sheetName)
                sheet = &candidate;
        if (!sheet) {
            ADD_FAILURE() << "no sheet " << sheetName;
            continue;
        }
        const zedaridev::Cell *cell = sheet->primaryTable().storedCellAtAddress(row[3]);
        const CellValue *value = cell ? cell->value() : nullptr;
        const zedaridev::FormulaExpr *expression = value ? value->formulaExpression() : nullptr;
        if (row[6] != "-") {
            ++formulas;
            const zedaridev::FormulaExpr peer =
                zedaridev::parseFormulaOrKeep(unescaped(row[6]), zedaridev::SheetFormat::xlsx);
            if (!expression)
                ADD_FAILURE() << "no formula; the peer has " << unescaped(row[6]);
            else
                EXPECT_EQ(*expression, peer)
                    << "ours " << expression->text(zedaridev::SheetFormat::xlsx) << ", the peer's "
                    << unescaped(row[6]);
        }
        const CellValue *result = expression ? value->cachedValue() : value;
        const std::string difference = cellValueDifference(result, row[4], row[5], workbook.epoch,
                                                           cell ? cell->numberFormat() : "");
        EXPECT_EQ(difference, "") << "the peer has " << row[4] << " " << row[5];
        ++cells;
    }
    std::cout << "compared " << cells << " cells and " << formulas << " formulas of "
              << packages.size() << " packages\n";
    EXPECT_GT(cells, 0u);
    EXPECT_GT(formulas, 0u);
}

} // namespace
} // namespace dovevadaz
