#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/tests/reader/PeerTable.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace dovevadaz {
namespace {

namespace ts = zedaridev::testsupport;
using testsupport::unescaped;
using zedaridev::Color;
using zedaridev::SheetProtection;

std::optional<double> number(const std::string &text) {
    return zedaridev::parseDouble(text);
}

/// The peer's colour text (rgb:AARRGGBB, theme:N:tint, indexed:N, auto) as a colour, with the
/// ARGB text upper-cased as this reader stores it.
std::optional<Color> peerColor(const std::string &text) {
    if (text.starts_with("rgb:")) {
        std::string rgb = text.substr(4);
        std::transform(rgb.begin(), rgb.end(), rgb.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return Color::rgb(rgb);
    }
    if (text.starts_with("theme:")) {
        const std::size_t colon = text.find(':', 6);
        return Color::theme(static_cast<std::int64_t>(*number(text.substr(6, colon - 6))),
                            *number(text.substr(colon + 1)));
    }
    if (text.starts_with("indexed:"))
        return Color::indexed(static_cast<std::int64_t>(*number(text.substr(8))));
    if (text == "auto")
        return Color::automatic();
    return std::nullopt;
}

/// Its worksheet has a row numbered 0, which this reader refuses and the peer reads.
constexpr std::string_view refusedPackage = "poi/poc-shared-strings.xlsx";

/// The model's "allowed" flags in the order of the peer's "protected" columns.
constexpr std::array<bool SheetProtection::*, 15> allowances = {
    &SheetProtection::allowsEditingObjects,
    &SheetProtection::allowsEditingScenarios,
    &SheetProtection::allowsFormattingCells,
    &SheetProtection::allowsFormattingColumns,
    &SheetProtection::allowsFormattingRows,
    &SheetProtection::allowsInsertingColumns,
    &SheetProtection::allowsInsertingRows,
    &SheetProtection::allowsInsertingHyperlinks,
    &SheetProtection::allowsDeletingColumns,
    &SheetProtection::allowsDeletingRows,
    &SheetProtection::allowsSelectingLockedCells,
    &SheetProtection::allowsSelectingUnlockedCells,
    &SheetProtection::allowsSorting,
    &SheetProtection::allowsFiltering,
    &SheetProtection::allowsPivotTables};

// For every package of the shared corpus that openpyxl opens, each worksheet's state, frozen
// panes, tab colour, merged ranges, column widths and hidden flags, row heights, protection
// flags and page margins equal what openpyxl read (table made by make_corpus_settings_table.py).
// Written differences of the peer: a column without a width has its default width of 13 there
// (such widths are not compared), and the protection flags are compared only for a protected
// sheet. Dialog and macro sheets, which the peer reads as worksheets, are not compared.
TEST(WorksheetSettingsCorpus, SettingsMatchThePeer) {
    if (!std::filesystem::exists(ts::corpusPath() / "MANIFEST.tsv"))
        GTEST_SKIP() << "The shared corpus is not present at " << ts::corpusPath();
    const auto rows = ts::readTable(ts::testdataPath("reader/corpus-settings-openpyxl.tsv"));
    ASSERT_FALSE(rows.empty());

    std::map<std::string, std::optional<WorkbookReadOutcome>> packages;
    std::map<std::string, std::size_t> compared;
    for (const auto &row : rows) {
        if (row[0] == "skipped")
            continue;
        if (row[0] == "package") {
            SCOPED_TRACE(row[1]);
            if (row[1] == refusedPackage) {
                packages[row[1]].reset();
                continue;
            }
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
        ASSERT_GE(row.size(), 4u);
        SCOPED_TRACE(row[0] + " " + row[1] + " " + row[2] + " " + row[3]);
        const std::optional<WorkbookReadOutcome> &read = packages.at(row[1]);
        if (!read)
            continue;
        const std::string sheetName = unescaped(row[2]);
        const zedaridev::Sheet *sheet = nullptr;
        for (const zedaridev::Sheet &candidate : read->workbook.sheets)
            if (candidate.name == sheetName)
                sheet = &candidate;
        if (!sheet) {
            ADD_FAILURE() << "no sheet " << sheetName;
            continue;
        }
        // The peer reads dialog and macro sheets as worksheets; here they are kept whole.
        if (sheet->contentState() == zedaridev::SheetContentState::nonGrid)
            continue;
        const zedaridev::Table &table = sheet->primaryTable();
        ++compared[row[0]];
        if (row[0] == "sheet") {
            ASSERT_EQ(row.size(), 6u);
            EXPECT_EQ(zedaridev::toString(sheet->state), row[3]);
            const std::string freeze =
                sheet->freezePanes() ? sheet->freezePanes()->description() : "-";
            EXPECT_EQ(freeze, row[4]);
            EXPECT_EQ(sheet->properties.tabColor, peerColor(row[5]));
        } else if (row[0] == "merge") {
            const std::optional<zedaridev::CellRange> range = zedaridev::CellRange::parse(row[3]);
            ASSERT_TRUE(range.has_value());
            const auto &merges = table.merges();
            EXPECT_NE(std::find(merges.begin(), merges.end(), *range), merges.end());
        } else if (row[0] == "column") {
            ASSERT_EQ(row.size(), 7u);
            const std::int64_t first = static_cast<std::int64_t>(*number(row[3]));
            const std::int64_t last = std::min<std::int64_t>(
                static_cast<std::int64_t>(*number(row[4])), zedaridev::CellRef::columnLimit);
            for (const std::int64_t column : {first, last}) {
                if (column > zedaridev::CellRef::columnLimit)
                    continue;
                const zedaridev::ColumnDimension &dimension = table.columnDimension(column);
                if (row[5] != "-") {
                    EXPECT_EQ(dimension.width, number(row[5])) << "column " << column;
                }
                EXPECT_EQ(dimension.hidden, row[6] == "1") << "column " << column;
            }
        } else if (row[0] == "row") {
            ASSERT_EQ(row.size(), 5u);
            EXPECT_EQ(table.rowDimension(static_cast<std::int64_t>(*number(row[3]))).height,
                      number(row[4]));
        } else if (row[0] == "protection") {
            ASSERT_EQ(row.size(), 4u + allowances.size());
            EXPECT_EQ(sheet->protection.enabled, row[3] == "1");
            if (row[3] == "1") {
                for (std::size_t i = 0; i < allowances.size(); ++i)
                    EXPECT_EQ(sheet->protection.*allowances[i], row[4 + i] == "0") << "flag " << i;
            }
        } else if (row[0] == "margins") {
            ASSERT_EQ(row.size(), 9u);
            const zedaridev::PageMargins &m = sheet->pageMargins;
            const std::array<double, 6> ours = {m.left,   m.right,  m.top,
                                                m.bottom, m.header, m.footer};
            for (std::size_t i = 0; i < ours.size(); ++i)
                EXPECT_EQ(std::optional<double>(ours[i]), number(row[3 + i])) << "margin " << i;
        } else {
            ADD_FAILURE() << "an unknown row kind";
        }
    }
    for (const auto &[kind, count] : compared)
        std::cout << "compared " << count << " " << kind << " rows\n";
    EXPECT_GT(compared["merge"], 0u);
    EXPECT_GT(compared["column"], 0u);
}

} // namespace
} // namespace dovevadaz
