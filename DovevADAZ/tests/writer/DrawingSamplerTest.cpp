/*
 * Exercises pictures, shapes and charts through the complete workbook writer and reader.
 * drawingSampler() builds one sheet holding them all, and each test writes that sheet afresh. The
 * first test reads it back and compares object by object, the second matches the package digest
 * and recorded results against a table, and the third edits a read workbook to follow both ways
 * its drawing can be updated. The sampler is shared, so changing it affects the digest as well as
 * the counts and ids expected at the end.
 */
#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/crypto/SHA256.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

namespace ts = zedaridev::testsupport;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::Chart;
using zedaridev::Color;
using zedaridev::DrawingAnchor;
using zedaridev::Shape;
using zedaridev::SheetImage;

// Uses real picture files from the test data, so the bytes and detected format can be compared
// after reading back.
SheetImage samplerPicture(const std::string &file, SheetImage::Anchor anchor) {
    SheetImage image(zedaridev::ByteBuffer::copyOf(
        std::string_view(ts::readFileBytes(ts::testdataPath("writer/drawing/" + file)))));
    image.setAnchor(std::move(anchor));
    return image;
}

// Points, measured from the sheet's top left corner, for objects that follow no cell.
zedaridev::CanvasRect frameAt(double x, double y, double width, double height) {
    zedaridev::CanvasRect frame;
    frame.origin = {x, y};
    frame.width = width;
    frame.height = height;
    return frame;
}

// The first series has a name reference and the second has none, so both forms go through the
// round trip. The references use the sheet name Data and must change with it.
Chart samplerChart(Chart::Kind kind, std::optional<std::string> title, CellRange anchor) {
    Chart chart(std::move(kind), std::move(title));
    chart.addSeries("Data!$B$2:$B$5", "Data!$A$2:$A$5", std::nullopt, "Data!$B$1");
    chart.addSeries("Data!$C$2:$C$5", "Data!$A$2:$A$5");
    chart.setAnchor(anchor);
    return chart;
}

// Every placement and sizing of a picture, preset shapes and a formatted text box, the four
// chart kinds the writer draws, and objects that keep a drawing anchor of each form.
zedaridev::Workbook drawingSampler() {
    // The charts' references name this sheet, so the name has to stay in step with samplerChart().
    zedaridev::Sheet sheet("Data");
    zedaridev::ColumnDimension wide;
    wide.width = 20;
    sheet.setColumnDimensions({{3, wide}});
    std::vector<SheetImage> images = {
        samplerPicture("red-96x48.png",
                       SheetImage::Anchor::cell(CellRef(2, 2), SheetImage::Sizing::original())),
        samplerPicture("blue-40x20.gif",
                       SheetImage::Anchor::cell(CellRef(8, 2), SheetImage::Sizing::scaled(80, 30))),
        samplerPicture("green-64x64.jpg", SheetImage::Anchor::span(CellRange(4, 5, 9, 7))),
        samplerPicture("red-96x48.png", SheetImage::Anchor::absolute(frameAt(300.5, 12, 72, 36))),
        samplerPicture("blue-40x20.gif",
                       SheetImage::Anchor::cell(CellRef(12, 1), SheetImage::Sizing::original()))};
    // Marker column 0, row 11 is A12, the same cell as the picture's own anchor, moved by 9525 and
    // 19050 EMU, or 1 and 2 pixels. The extent of 381000 x 190500 is the picture's 40 x 20 pixels.
    // This must happen before the list is copied into the sheet on the next line.
    images.back().setDrawingAnchor(DrawingAnchor::oneCell({0, 11, 9525, 19050}, 381000, 190500));
    sheet.images.write() = images;

    // The ellipse has a fill but no outline and the arrow the reverse, so each can be seen to
    // survive without the other.
    Shape ellipse(Shape::Geometry::ellipse());
    ellipse.setAnchor(SheetImage::Anchor::span(CellRange(14, 2, 18, 4)));
    ellipse.fill = Color::rgb("FF4472C4");
    Shape arrow(Shape::Geometry::rightArrow());
    arrow.setAnchor(SheetImage::Anchor::absolute(frameAt(40, 400, 120, 30)));
    arrow.outline = Shape::Outline{Color::rgb("FFC00000"), 2};
    // The blank line must come back too: the text is split into three paragraphs on writing and
    // compared as one string after reading.
    Shape box(Shape::Geometry::textBox(), "Quarterly figures\n\nsee the chart");
    box.name = "Notes box";
    box.setAnchor(SheetImage::Anchor::cell(CellRef(20, 6), SheetImage::Sizing::scaled(200, 60)));
    zedaridev::Font font;
    font.name = "Calibri";
    font.size = 12;
    font.bold = true;
    font.italic = true;
    font.color = Color::rgb("FF375623");
    box.font = font;
    box.textAlignment = zedaridev::Alignment::Horizontal::center;
    box.fill = Color::rgb("FFFFF2CC");
    box.outline = Shape::Outline{Color::rgb("FF7F6000"), 1};
    // This shape and the next have no model anchor set, only a drawing anchor, one of the two-cell
    // form and one absolute.
    Shape anchoredRect(Shape::Geometry::roundRect(), "kept anchor");
    anchoredRect.setDrawingAnchor(DrawingAnchor::twoCell({8, 20, 0, 0}, {10, 24, 0, 0}, "oneCell"));
    Shape absoluteRect(Shape::Geometry::diamond());
    absoluteRect.setDrawingAnchor(DrawingAnchor::absolute(127000, 6350000, 952500, 476250));
    sheet.shapes.write() = {ellipse, arrow, box, anchoredRect, absoluteRect};

    Chart line = samplerChart(Chart::Kind::line(), std::nullopt, CellRange(2, 12, 16, 18));
    // Differs from the default on purpose, so that losing the flag in the round trip would show.
    // This chart also has no title.
    line.legend = false;
    // The one-cell range is only a placeholder that samplerChart() requires; the drawing anchor
    // set next decides the place.
    Chart framed = samplerChart(Chart::Kind::pie(), "Share", CellRange(1, 1, 1, 1));
    framed.setDrawingAnchor(DrawingAnchor::twoCell({19, 18, 0, 0}, {25, 32, 0, 0}));
    sheet.charts.write() = {
        samplerChart(Chart::Kind::column(), "Sales by quarter", CellRange(2, 9, 16, 11)),
        samplerChart(Chart::Kind::bar(), "Costs", CellRange(18, 9, 32, 11)), line, framed};
    return zedaridev::Workbook({sheet});
}

// What a written object reads back as: a picture fitted to its cell or any object placed by
// the model comes back with the drawing anchor the writer chose, so objects compare by
// placement unless they had a drawing anchor to begin with.
template <typename T>
void expectSamePlacement(const T &written, const T &read) {
    // An object with a drawing anchor is not compared by its model anchor, because the drawing
    // anchor is what the writer used.
    if (written.drawingAnchor())
        EXPECT_EQ(read.drawingAnchor(), written.drawingAnchor());
    else
        EXPECT_EQ(read.anchor(), written.anchor());
}

TEST(DrawingSampler, WrittenAndReadBackKeepsEveryObject) {
    const zedaridev::Workbook sampler = drawingSampler();
    const zedaridev::WriteResult written = WorkbookWriter::write(sampler, {}, false);
    // Each warning becomes a failure of its own with its text, which tells more than a count, and
    // the test goes on.
    for (const zedaridev::ConversionWarning &warning : written.warnings)
        ADD_FAILURE() << warning.description();
    // Saves the package to the path in the environment variable so that it can be opened in
    // another program. Without the variable nothing is written.
    if (const char *out = std::getenv("CORVANE_DRAWING_SAMPLER_OUT"))
        std::ofstream(out, std::ios::binary) << written.data.view();

    const WorkbookReadOutcome read = readWorkbookPackage(written.data, {});
    EXPECT_TRUE(read.warnings.empty());
    const zedaridev::Sheet &before = sampler.sheets[0];
    const zedaridev::Sheet &after = read.workbook.sheets[0];

    // Stops the test when the counts differ, since the loop reads both lists with the same index.
    ASSERT_EQ(after.images->size(), before.images->size());
    for (std::size_t i = 0; i < before.images->size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        EXPECT_EQ(after.images->at(i).data(), before.images->at(i).data());
        EXPECT_EQ(after.images->at(i).format(), before.images->at(i).format());
        expectSamePlacement(before.images->at(i), after.images->at(i));
    }
    ASSERT_EQ(after.shapes->size(), before.shapes->size());
    for (std::size_t i = 0; i < before.shapes->size(); ++i) {
        SCOPED_TRACE("shape " + std::to_string(i));
        const Shape &a = before.shapes->at(i);
        const Shape &b = after.shapes->at(i);
        EXPECT_EQ(b.geometry, a.geometry);
        EXPECT_EQ(b.text, a.text);
        EXPECT_EQ(b.fill, a.fill);
        EXPECT_EQ(b.outline, a.outline);
        EXPECT_EQ(b.textAlignment, a.textAlignment);
        // A run written without a font reads back with the run's own (empty) properties.
        if (a.font) {
            EXPECT_EQ(b.font, a.font);
        }
        // A nameless shape is written with a generated name such as "Shape 100" and reads back
        // with it, so names are compared only where one was set.
        if (a.name) {
            EXPECT_EQ(b.name, a.name);
        }
        expectSamePlacement(a, b);
    }
    ASSERT_EQ(after.charts->size(), before.charts->size());
    for (std::size_t i = 0; i < before.charts->size(); ++i) {
        SCOPED_TRACE("chart " + std::to_string(i));
        const Chart &a = before.charts->at(i);
        const Chart &b = after.charts->at(i);
        EXPECT_EQ(b.kind, a.kind);
        EXPECT_EQ(b.title, a.title);
        EXPECT_EQ(b.legend, a.legend);
        EXPECT_EQ(b.series.size(), a.series.size());
        // A differing number of series does not stop the test, so the loop goes only as far as the
        // shorter list and cannot index past either end.
        for (std::size_t s = 0; s < std::min(a.series.size(), b.series.size()); ++s) {
            EXPECT_EQ(b.series[s].values, a.series[s].values);
            EXPECT_EQ(b.series[s].categories, a.series[s].categories);
            EXPECT_EQ(b.series[s].nameReference, a.series[s].nameReference);
        }
        if (a.drawingAnchor())
            EXPECT_EQ(b.drawingAnchor(), a.drawingAnchor());
        else
            EXPECT_EQ(b.anchor(), a.anchor());
    }

    // Written again unchanged, the read workbook keeps its drawing part byte for byte.
    const zedaridev::WriteResult again = WorkbookWriter::write(read.workbook, {}, false);
    // The workbook was read from the writer's own output, so a warning here would mean that the
    // reader or writer fails to recognise something the writer made.
    EXPECT_TRUE(again.warnings.empty());
    const zedaridev::ZipArchive first(written.data);
    const zedaridev::ZipArchive second(again.data);
    EXPECT_EQ(second.read("xl/drawings/drawing1.xml"), first.read("xl/drawings/drawing1.xml"));
    EXPECT_EQ(second.read("xl/charts/chart4.xml"), first.read("xl/charts/chart4.xml"));
}

// LibreOffice, converting the written sampler to PDF, embedded its five pictures and drew the
// shape texts and the charts with their titles and labels (scripts/probe-drawing-sampler-pdf.py,
// run by hand; the pictures' places against their cells were checked by eye on its page
// image). The table names the digest of the package it checked, which must still be what the
// writer makes.
TEST(DrawingSampler, LibreOfficeDrawsTheSamplerAsProbed) {
    const std::filesystem::path golden = ts::testdataPath("writer/drawing-sampler-libreoffice.tsv");
    // The table comes from a probe run by hand, so its absence skips the test and does not fail
    // it.
    if (!std::filesystem::exists(golden))
        GTEST_SKIP() << "no LibreOffice probe at " << golden;
    const zedaridev::WriteResult written = WorkbookWriter::write(drawingSampler(), {}, false);
    std::string digest;
    // Two lower-case hex digits for each byte, high half first: 0xAF gives "af". Letter case
    // matters because the table's digest is compared as text.
    for (const std::uint8_t byte : zedaridev::SHA256::hash(written.data.span())) {
        constexpr char hex[] = "0123456789abcdef";
        digest += hex[byte >> 4];
        digest += hex[byte & 15];
    }
    std::map<std::string, std::string> lines;
    // Rows with two columns are stored under the first one; longer rows use the first two joined
    // by a tab, with the last column as the value. A row of text, Costs and found is therefore
    // looked up as "text\tCosts". Shorter rows stop the test.
    for (const std::vector<std::string> &row : ts::readTable(golden)) {
        ASSERT_GE(row.size(), 2u);
        lines[row[0] + (row.size() > 2 ? "\t" + row[1] : "")] = row.back();
    }
    // The digest covers the whole package, so a change in any written byte breaks the match, even
    // one outside the drawing. The results below hold only for the package that was probed.
    EXPECT_EQ(lines["package"], digest) << "the sampler changed: probe it again";
    // A missing key reads as an empty string, so an incomplete table fails the comparison here and
    // in the loop below.
    EXPECT_EQ(lines["pictures"], "5");
    for (const char *text : {"Quarterly figures", "see the chart", "kept anchor",
                             "Sales by quarter", "Costs", "Share"})
        EXPECT_EQ(lines[std::string("text\t") + text], "found") << text;
}

// A read workbook's drawing takes an added picture by appending it, and is rebuilt under its
// path when a picture is removed; either way the package reads back with the objects expected.
TEST(DrawingSampler, AddedPicturesAppendAndRemovedOnesRebuild) {
    const zedaridev::WriteResult first = WorkbookWriter::write(drawingSampler(), {}, false);
    const zedaridev::Workbook read = readWorkbookPackage(first.data, {}).workbook;
    const zedaridev::ZipArchive before(first.data);

    // Both edits start from copies of the same read workbook, so the removal below does not
    // include the added picture.
    zedaridev::Workbook added = read;
    added.sheets.modify(0, [](zedaridev::Sheet &sheet) {
        sheet.images.write().push_back(samplerPicture(
            "green-64x64.jpg",
            SheetImage::Anchor::cell(CellRef(30, 2), SheetImage::Sizing::original())));
    });
    const zedaridev::WriteResult appended = WorkbookWriter::write(added, {}, false);
    EXPECT_TRUE(appended.warnings.empty());
    const zedaridev::ZipArchive afterAppend(appended.data);
    const std::string drawing = afterAppend.read("xl/drawings/drawing1.xml").toString();
    // The original ends in </xdr:wsDr>, which is 11 characters long. Leaving these off both
    // lengths compares everything before the point of insertion.
    const std::string original = before.read("xl/drawings/drawing1.xml").toString();
    // The kept text stands; the new anchor goes before the closing tag.
    EXPECT_EQ(drawing.substr(0, original.size() - 11), original.substr(0, original.size() - 11));
    // Five pictures and four charts use rId1 to rId9, while shapes take no relationship. The new
    // picture therefore gets rId10, and its object id is the appended base 1000 plus 10.
    EXPECT_NE(drawing.find("name=\"Picture 1010\""), std::string::npos); // after rId9
    // The media number follows the five pictures already written, and the .jpg source is stored
    // with the extension jpeg.
    EXPECT_NE(afterAppend.read("xl/drawings/_rels/drawing1.xml.rels")
                  .toString()
                  .find("Id=\"rId10\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                        "2006/relationships/image\" Target=\"../media/image6.jpeg\""),
              std::string::npos);
    EXPECT_EQ(readWorkbookPackage(appended.data, {}).workbook.sheets[0].images->size(), 6u);

    zedaridev::Workbook removed = read;
    // Takes out the first picture, the red one at B2. A removal cannot be done by adding text
    // before the closing tag, so the drawing is rebuilt.
    removed.sheets.modify(0, [](zedaridev::Sheet &sheet) {
        sheet.images.write().erase(sheet.images.write().begin());
    });
    const zedaridev::WriteResult rebuilt = WorkbookWriter::write(removed, {}, false);
    EXPECT_TRUE(rebuilt.warnings.empty()); // nothing unmodelled to lose
    const WorkbookReadOutcome reread = readWorkbookPackage(rebuilt.data, {});
    const zedaridev::Sheet &sheet = reread.workbook.sheets[0];
    // Only the picture is gone: four of five remain, with all four charts and five shapes. The
    // counts show that the rebuild carries over the other kinds of object too.
    EXPECT_EQ(sheet.images->size(), 4u);
    EXPECT_EQ(sheet.charts->size(), 4u);
    EXPECT_EQ(sheet.shapes->size(), 5u);
    // The rebuilt drawing keeps its path in the package and is not moved to a new part name.
    EXPECT_EQ(sheet.preserved->drawingPath, "xl/drawings/drawing1.xml");
}

} // namespace
} // namespace dovevadaz
