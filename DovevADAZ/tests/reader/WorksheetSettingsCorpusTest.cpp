#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/tests/reader/PeerTable.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/xml/TagScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

/// The range texts of a sheet's data validations and conditional-format blocks, in document
/// order, and whether they were taken from blocks the sheet keeps as text.
struct SheetRanges {
    std::vector<std::string> validations;
    std::vector<std::string> conditionalFormats;
    bool validationsKept = false;
    bool conditionalFormatsKept = false;
};

/// The `sqref` of each `element` start tag in the sheet's kept `block` fragments.

std::vector<std::string> keptRanges(const zedaridev::Sheet &sheet, const std::string &block,
                                    const std::string &element) {
    std::vector<std::string> ranges;
    for (const zedaridev::XMLFragment &kept : sheet.preserved->fragments) {
        if (kept.element != block)
            continue;
        zedaridev::TagScanner::scanData(
            zedaridev::ByteBuffer::copyOf(std::string_view(kept.xml)), {element},
            [&](const zedaridev::ScannedTag &tag) {
                if (!tag.isEnd)
                    ranges.push_back(tag.attribute("sqref").value_or(""));
                return true;
            });
    }
    return ranges;
}

/// The ranges of the model's validations and blocks, or of the kept text where the sheet keeps
/// that kind so: a validations block the model cannot hold is kept whole and empties the list,
/// and a sheet that keeps one conditional-format block as text, or keeps 2010 records, keeps
/// all its blocks so.
SheetRanges sheetRanges(const zedaridev::Sheet &sheet) {
    SheetRanges ours;
    ours.validationsKept = sheet.hasUnmodelledValidations;
    if (ours.validationsKept)
        ours.validations = keptRanges(sheet, "dataValidations", "dataValidation");
    for (const zedaridev::DataValidation &validation : *sheet.dataValidations)
        ours.validations.push_back(validation.ranges.description());
    ours.conditionalFormats = keptRanges(sheet, "conditionalFormatting", "conditionalFormatting");
    ours.conditionalFormatsKept = !ours.conditionalFormats.empty();
    for (const zedaridev::ConditionalFormatting &block : *sheet.conditionalFormatting)
        ours.conditionalFormats.push_back(block.ranges.description());
    return ours;
}

/// A range list's text in this library's order, so that equal sets have equal texts.
std::string normalisedRanges(const std::string &text) {
    const std::optional<zedaridev::MultiCellRange> ranges = zedaridev::MultiCellRange::parse(text);
    return ranges ? ranges->description() : "unreadable " + text;
}

/// The texts normalised, in order.
std::vector<std::string> normalisedRangeList(const std::vector<std::string> &texts) {
    std::vector<std::string> list;
    for (const std::string &text : texts)
        list.push_back(normalisedRanges(text));
    return list;
}

/// The distinct normalised texts, sorted.
std::vector<std::string> normalisedRangeSets(const std::vector<std::string> &texts) {
    std::vector<std::string> list = normalisedRangeList(texts);
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// For every package of the shared corpus that openpyxl opens, each worksheet's state, frozen
// panes, tab colour, merged ranges, column widths and hidden flags, row heights, protection
// flags, page margins, data-validation ranges and conditional-format ranges equal what openpyxl
// read (table made by make_corpus_settings_table.py).
// Written differences of the peer: a column without a width has its default width of 13 there
// (such widths are not compared), and the protection flags are compared only for a protected
// sheet. Dialog and macro sheets, which the peer reads as worksheets, are not compared.
// Data-validation ranges compare in document order. Conditional-format ranges compare as sets
// of distinct range lists, since the peer joins blocks whose range texts are equal; the script's
// exception rows add the blocks the peer drops. Where the sheet keeps validations or conditional
// formats as text (the reader's choice for blocks the model cannot hold, and for every block of
// a sheet with 2010 conditional-format records), the ranges are those of the kept text.
TEST(WorksheetSettingsCorpus, SettingsMatchThePeer) {
    if (!std::filesystem::exists(ts::corpusPath() / "MANIFEST.tsv"))
        GTEST_SKIP() << "The shared corpus is not present at " << ts::corpusPath();
    const auto rows = ts::readTable(ts::testdataPath("reader/corpus-settings-openpyxl.tsv"));
    ASSERT_FALSE(rows.empty());

    std::map<std::string, std::optional<WorkbookReadOutcome>> packages;
    std::map<std::string, std::size_t> compared;
    // The peer's validation and conditional-format ranges of each compared sheet, compared
    // whole once all rows are read.
    std::map<std::pair<std::string, std::string>, std::pair<const zedaridev::Sheet *, SheetRanges>>
        peerRanges;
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
            peerRanges[{row[1], sheetName}].first = sheet;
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
        } else if (row[0] == "validation" || row[0] == "conditional" || row[0] == "exception") {
            // An exception row is a block the peer drops; its kind comes first.
            const bool exception = row[0] == "exception";
            ASSERT_LE(row.size(), exception ? 5u : 4u);
            const std::string &kind = exception ? row.at(3) : row[0];
            SheetRanges &peer = peerRanges[{row[1], sheetName}].second;
            // An empty range list is an empty last field, which the table reader drops.
            const std::size_t field = exception ? 4 : 3;
            (kind == "validation" ? peer.validations : peer.conditionalFormats)
                .push_back(row.size() > field ? row[field] : "");
        } else {
            ADD_FAILURE() << "an unknown row kind";
        }
    }
    std::size_t keptValidations = 0;
    std::size_t keptConditionalFormats = 0;
    for (const auto &[key, entry] : peerRanges) {
        SCOPED_TRACE(key.first + " " + key.second);
        const auto &[sheet, peer] = entry;
        ASSERT_NE(sheet, nullptr);
        const SheetRanges ours = sheetRanges(*sheet);
        keptValidations += ours.validationsKept;
        keptConditionalFormats += ours.conditionalFormatsKept;
        EXPECT_EQ(normalisedRangeList(ours.validations), normalisedRangeList(peer.validations));
        EXPECT_EQ(normalisedRangeSets(ours.conditionalFormats),
                  normalisedRangeSets(peer.conditionalFormats));
    }
    for (const auto &[kind, count] : compared)
        std::cout << "compared " << count << " " << kind << " rows\n";
    std::cout << "of them " << keptValidations << " sheets keep validations and "
              << keptConditionalFormats << " conditional formats as text\n";
    EXPECT_GT(compared["merge"], 0u);
    EXPECT_GT(compared["column"], 0u);
    EXPECT_GT(compared["validation"], 0u);
    EXPECT_GT(compared["conditional"], 0u);
}

} // namespace
} // namespace dovevadaz
