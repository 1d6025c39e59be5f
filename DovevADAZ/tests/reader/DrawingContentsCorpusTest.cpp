/*
 * Compares the pictures and charts that the workbook reader finds in a corpus of packages with a
 * table of what openpyxl found in the same files. Both sides are turned into tab-separated rows of
 * sheet name, kind, anchor and contents, so the comparison is one of plain strings. The helper
 * functions write the model's side in the table's format and must change together with it.
 * Packages with a known difference are left out by name, and lower limits on the counts keep the
 * test from passing on little or no data.
 */
#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

namespace ts = zedaridev::testsupport;
using zedaridev::DrawingAnchor;

// The order is column, column offset, row, row offset, so column 1 and row 2 without offsets give
// "1,0,2,0".
std::string modelMarkerColumns(const DrawingAnchor::Marker &marker) {
    return std::to_string(marker.column) + "," + std::to_string(marker.columnOffset) + ","
           + std::to_string(marker.row) + "," + std::to_string(marker.rowOffset);
}

// form, from, to, ext, pos as the table writes them; "?" for an anchor the model keeps no exact
// form of (a one-cell anchor without ext).
std::string modelAnchorColumns(const std::optional<DrawingAnchor> &anchor) {
    if (!anchor)
        return "?";
    // Each form fills the same five columns and puts "-" where it has no value, for example
    // oneCell, 1,0,2,0, -, 1905000,952500, -.
    if (const auto *one = anchor->asOneCell())
        return "oneCell\t" + modelMarkerColumns(one->from) + "\t-\t" + std::to_string(one->width)
               + "," + std::to_string(one->height) + "\t-";
    if (const auto *two = anchor->asTwoCell())
        return "twoCell\t" + modelMarkerColumns(two->from) + "\t" + modelMarkerColumns(two->to)
               + "\t-\t-";
    // The other two forms have returned by now, so the pointer is used without a check.
    const auto *absolute = anchor->asAbsolute();
    return "absolute\t-\t-\t" + std::to_string(absolute->width) + ","
           + std::to_string(absolute->height) + "\t" + std::to_string(absolute->x) + ","
           + std::to_string(absolute->y);
}

// An absent reference and an empty one are written alike, since a series without values holds an
// empty string and not a missing one.
std::string reference(const std::optional<std::string> &text) {
    return text && !text->empty() ? *text : "-";
}

std::string chartColumns(const zedaridev::Chart &chart) {
    std::string series;
    for (const zedaridev::Chart::Series &one : chart.series) {
        // Works as a test for the first series because a series adds at least its two semicolons,
        // even when all its references are missing.
        if (!series.empty())
            series += "|";
        series += reference(one.values) + ";" + reference(one.categories) + ";"
                  + reference(one.nameReference);
    }
    // A line chart could read: line, Q1 Sales, S!$B$2:$B$4;S!$A$2:$A$4;-, where the last "-"
    // stands for a missing name reference.
    return chart.kind.rawValue + "\t" + chart.title.value_or("-") + "\t"
           + (series.empty() ? "-" : series);
}

// Packages where openpyxl 3.0.9 reads otherwise, and why. The model's reading holds.
const std::map<std::string, std::string_view> openpyxlDifferences = {
    {"PhpSpreadsheet/32readwriteComboChart1.xlsx",
     "openpyxl keeps the series of a combination chart's first chart group only"},
    {"PhpSpreadsheet/double_attr_drawing.xlsx",
     "openpyxl shows none of the seven pictures of the sheet TOSHIBA_HITACHI_SKYWORTH, anchored "
     "like those of the other sheets"},
    {"PhpSpreadsheet/grouped_images.xlsx",
     "openpyxl shows a picture inside a group of shapes; the model lists the group as unmodelled"},
    {"PhpSpreadsheet/issue.4248.xlsx", "as grouped_images.xlsx: a picture inside a group"},
    {"exceljs/test-issue-880.xlsx",
     "openpyxl shows one picture for four anchors that share one image part"},
};

// The pictures and charts of every corpus sheet equal what openpyxl read from the same file
// (corpus-drawing-contents.tsv, written by scripts/make-drawing-contents-table.py). openpyxl
// also shows pictures that Pillow decodes but the model cannot hold (BMP, TIFF): those rows are
// left out here, as the reader lists them as unmodelled instead.
TEST(DrawingContentsCorpus, PicturesAndChartsEqualOpenpyxl) {
    std::map<std::string, std::vector<std::string>> expected; // package -> rows
    for (const std::vector<std::string> &f :
         ts::readTable(ts::testdataPath("reader/corpus-drawing-contents.tsv"))) {
        // Such a row adds nothing, and a package that has no other rows is never opened below.
        if (f[2] == "unreadable")
            continue;
        // Field 3 is not part of the comparison. Fields 4 to 8 are the five anchor columns, and
        // what follows depends on the kind: the format of a picture, or the kind, title and series
        // of a chart.
        std::string row = f[1] + "\t" + f[2] + "\t";
        row += f[4] + "\t" + f[5] + "\t" + f[6] + "\t" + f[7] + "\t" + f[8];
        if (f[2] == "image") {
            if (f[9] != "png" && f[9] != "jpeg" && f[9] != "gif")
                continue;
            row += "\t" + f[9];
        } else {
            row += "\t" + f[9] + "\t" + f[10] + "\t" + f[11];
        }
        expected[f[0]].push_back(row);
    }
    // Without this check an empty table would leave the loop below with nothing to compare.
    ASSERT_GT(expected.size(), 10u);
    std::size_t compared = 0;
    for (const auto &[package, rows] : expected) {
        if (openpyxlDifferences.contains(package))
            continue;
        // Names the package in a failure message, since the rows themselves only carry the sheet
        // name.
        SCOPED_TRACE(package);
        const zedaridev::ByteBuffer bytes = zedaridev::ByteBuffer::copyOf(
            std::string_view(ts::readFileBytes(ts::corpusPath() / package)));
        const WorkbookReadOutcome read = readWorkbookPackage(bytes, {});
        std::vector<std::string> ours;
        for (const zedaridev::Sheet &sheet : read.workbook.sheets) {
            for (const zedaridev::SheetImage &image : sheet.images.read()) {
                std::string anchor = modelAnchorColumns(image.drawingAnchor());
                ours.push_back(sheet.name + "\timage\t" + anchor + "\t" + image.format().rawValue);
            }
            for (const zedaridev::Chart &chart : sheet.charts.read())
                ours.push_back(sheet.name + "\tchart\t" + modelAnchorColumns(chart.drawingAnchor())
                               + "\t" + chartColumns(chart));
        }
        std::multiset<std::string> want(rows.begin(), rows.end());
        for (const std::string &row : ours)
            if (!want.erase(row))
                ADD_FAILURE() << "only here: " << row;
        // What is left in the set was in the table but did not come from the model.
        for (const std::string &row : want)
            ADD_FAILURE() << "only in openpyxl: " << row;
        compared += rows.size();
    }
    // Counts table rows of the packages that were compared, so a growing list of exceptions cannot
    // quietly empty the test.
    EXPECT_GT(compared, 150u);
}

} // namespace
} // namespace dovevadaz
