#include "DovevADAZ/streaming/XLSXStreamingReader.h"
#include "DovevADAZ/tests/reader/PeerTable.h"
#include "ZedarIdev/formula/FormulaParser.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace dovevadaz {
namespace {

namespace ts = zedaridev::testsupport;
using testsupport::cellValueDifference;
using testsupport::unescaped;
using zedaridev::CellValue;

struct ReadPackage {
    std::shared_ptr<XLSXStreamingReader> reader;
    /// (sheet, A1) to the cell the rows gave.
    std::map<std::pair<std::string, std::string>, zedaridev::StreamedCell> cells;
};

ReadPackage readPackage(const std::string &label) {
    const std::filesystem::path path =
        label.starts_with("testdata:")
            ? ts::testdataPath("streaming/" + label.substr(std::string("testdata:").size()))
            : ts::corpusPath() / label;
    ReadPackage read;
    read.reader = XLSXStreamingReader::open(path, {});
    zedaridev::StreamingReadOptions options;
    options.includesStyles = true;
    for (const std::string &sheet : read.reader->sheetNames())
        read.reader->forEachRow(sheet, 0, options, [&](const zedaridev::StreamedRow &row) {
            for (const zedaridev::StreamedCell &cell : row.cells)
                read.cells.insert_or_assign({sheet, cell.ref.description()}, cell);
        });
    return read;
}

// Files made with XlsxWriter and openpyxl for what the corpus lacks (inline strings, rich text,
// a phonetic run, rows and cells without "r", both date systems, date, time and duration
// formats) and corpus packages of several producers give, cell by cell, the values openpyxl's
// read-only mode gives (table and fixtures made by scripts/make_streaming_openpyxl_table.py):
// numbers numerically, dates, times and durations to the millisecond, texts exactly, formula
// cells with their cached values and formulas that parse to the same tree. A shared-formula
// dependant has only its cached value in rows, so there the peer's formula is not compared.
TEST(XLSXStreamingPeer, RowsMatchOpenpyxlReadOnly) {
    const auto rows = ts::readTable(ts::testdataPath("streaming/openpyxl-read-only.tsv"));
    ASSERT_FALSE(rows.empty());
    const bool corpus = std::filesystem::exists(ts::corpusPath() / "MANIFEST.tsv");
    std::map<std::string, ReadPackage> packages;
    std::size_t cells = 0, formulas = 0;
    for (auto row : rows) {
        if (row[0] == "skipped")
            continue;
        const bool fixture = row[1].starts_with("testdata:");
        if (!fixture && !corpus)
            continue;
        if (row[0] == "package") {
            SCOPED_TRACE(row[1]);
            try {
                packages.emplace(row[1], readPackage(row[1]));
            } catch (const std::exception &error) {
                ADD_FAILURE() << "the package does not stream: " << error.what();
            }
            continue;
        }
        ASSERT_GE(row.size(), 6u);
        if (row.size() == 6)
            row.emplace_back();
        SCOPED_TRACE(row[1] + " " + row[2] + "!" + row[3]);
        const auto package = packages.find(row[1]);
        if (package == packages.end())
            continue;
        const auto found = package->second.cells.find({unescaped(row[2]), row[3]});
        const zedaridev::StreamedCell *cell =
            found == package->second.cells.end() ? nullptr : &found->second;
        const CellValue *value = cell && cell->value ? &*cell->value : nullptr;
        const zedaridev::FormulaExpr *expression = value ? value->formulaExpression() : nullptr;
        if (expression) {
            ++formulas;
            if (row[6] == "-")
                ADD_FAILURE() << "a formula the peer does not have: "
                              << expression->text(zedaridev::SheetFormat::xlsx);
            else
                EXPECT_EQ(*expression, zedaridev::parseFormulaOrKeep(unescaped(row[6]),
                                                                     zedaridev::SheetFormat::xlsx))
                    << "ours " << expression->text(zedaridev::SheetFormat::xlsx);
        }
        const CellValue *result = expression ? value->cachedValue() : value;
        EXPECT_EQ(cellValueDifference(result, row[4], row[5], package->second.reader->epoch(),
                                      cell && cell->style ? cell->style->numberFormat : ""),
                  "")
            << "the peer has " << row[4] << " " << row[5];
        ++cells;
    }
    std::cout << "compared " << cells << " cells and " << formulas << " formulas of "
              << packages.size() << " packages\n";
    EXPECT_GT(cells, 100u);
    EXPECT_GT(formulas, 0u);
}

} // namespace
} // namespace dovevadaz
