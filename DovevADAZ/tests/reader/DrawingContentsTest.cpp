/*
 * Checks how a sheet's drawing becomes pictures, charts and shapes, from the single steps up to a
 * whole package. Chart XML is parsed alone first, then parsed anchors are turned into cells, sizes
 * and ranges, with a sheet's column widths and row heights where charts need them. After that
 * readDrawingContents gets a drawing, its relationships and an archive, and must follow each
 * anchor to its part or name what it could not hold. The last case reads a workbook and looks at
 * what the sheets, the preserved data and the warnings keep. The XML builders near the top of each
 * group are shared by the cases below them.
 */
#include "DovevADAZ/reader/DrawingContents.h"

#include "DovevADAZ/reader/ChartPartParser.h"
#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/tests/reader/DrawingPartText.h"
#include "DovevADAZ/tests/reader/TestPackage.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::Chart;
using zedaridev::DrawingAnchor;
using zedaridev::SheetImage;

// The content becomes the children of the c:chart element, so a case chooses itself what goes
// inside or outside the plot area.
std::string chartSpace(std::string_view content) {
    return "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart>"
           + std::string(content) + "</c:chart></c:chartSpace>";
}

// Gives no chart when the parser has seen no chart group in the plot area.
std::optional<Chart> parseChart(const std::string &xml) {
    ChartPartParser parser;
    zedaridev::SAXDriver::parseData(std::string_view(xml), "xl/charts/chart1.xml", parser);
    return parser.makeChart();
}

std::string seriesXML(std::string_view content) {
    return "<c:ser><c:idx val=\"0\"/>" + std::string(content) + "</c:ser>";
}

TEST(ChartPartParser, ReadsKindTitleLegendAndSeries) {
    const std::string nameTx =
        "<c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache><c:pt idx=\"0\"><c:v>Sales</c:v>"
        "</c:pt></c:strCache></c:strRef></c:tx>";
    const std::string cat = "<c:cat><c:strRef><c:f>Sheet1!$A$2:$A$4</c:f></c:strRef></c:cat>";
    // The cached 7 sits in the same c:pt and c:v elements as the cached name Sales. As the values
    // come after the name in the series, a parser that took each c:v for a name would not end up
    // with Sales.
    const std::string val = "<c:val><c:numRef><c:f>Sheet1!$B$2:$B$4</c:f><c:numCache><c:pt "
                            "idx=\"0\"><c:v>7</c:v></c:pt></c:numCache></c:numRef></c:val>";
    // The title is split into two runs, which must be joined as they stand; the space at the end
    // of the first makes it "Q1 Sales".
    const std::string richTitle =
        "<c:title><c:tx><c:rich><a:p><a:r><a:t>Q1 </a:t></a:r><a:r><a:t>Sales</a:t></a:r></a:p>"
        "</c:rich></c:tx></c:title>";
    struct Case {
        std::string_view name;
        std::string xml;
        // No value means that no chart may come out at all; the other expectations are then not
        // looked at.
        std::optional<std::string> kind;
        std::optional<std::string> title;
        bool legend;
        // The order within a series is values, categories, name, name reference. Missing values
        // are an empty string, while the other three are simply absent.
        std::vector<Chart::Series> series;
    };
    // A bar chart is named by its direction, bar or column, and column is also the answer without
    // a direction. Line and pie lose the word Chart, while bar3DChart and scatterChart keep their
    // element names. With several groups the first gives the kind and each adds its series. Titles
    // and legends count only as direct parts of the chart, not within an axis, a series or the
    // plot area.
    const std::vector<Case> cases = {
        {"bar direction bar",
         chartSpace("<c:plotArea><c:barChart><c:barDir val=\"bar\"/>"
                    "</c:barChart></c:plotArea>"),
         "bar",
         std::nullopt,
         false,
         {}},
        {"bar direction col",
         chartSpace("<c:plotArea><c:barChart><c:barDir val=\"col\"/>"
                    "</c:barChart></c:plotArea>"),
         "column",
         std::nullopt,
         false,
         {}},
        {"bar without direction",
         chartSpace("<c:plotArea><c:barChart/></c:plotArea>"),
         "column",
         std::nullopt,
         false,
         {}},
        {"bar3DChart keeps its name",
         chartSpace("<c:plotArea><c:bar3DChart><c:barDir val=\"bar\"/></c:bar3DChart>"
                    "</c:plotArea>"),
         "bar3DChart",
         std::nullopt,
         false,
         {}},
        {"rich title, legend, series with name reference and cached name",
         chartSpace(richTitle + "<c:plotArea><c:lineChart>" + seriesXML(nameTx + cat + val)
                    + "</c:lineChart></c:plotArea><c:legend/>"),
         "line",
         "Q1 Sales",
         true,
         {{"Sheet1!$B$2:$B$4", "Sheet1!$A$2:$A$4", "Sales", "Sheet1!$B$1"}}},
        {"title by formula only",
         chartSpace("<c:title><c:tx><c:strRef><c:f>Sheet1!$A$1</c:f></c:strRef></c:tx></c:title>"
                    "<c:plotArea><c:pieChart/></c:plotArea>"),
         "pie",
         std::nullopt,
         false,
         {}},
        {"legend inside the plot area does not count",
         chartSpace("<c:plotArea><c:pieChart/><c:legend/></c:plotArea>"),
         "pie",
         std::nullopt,
         false,
         {}},
        {"axis and series titles are not the chart's",
         chartSpace("<c:plotArea><c:lineChart>"
                    + seriesXML("<c:tx><c:v>lit</c:v></c:tx><c:title><a:t>no</a:t></c:title>")
                    + "</c:lineChart><c:valAx><c:title><c:tx><c:rich><a:p><a:r><a:t>Axis</a:t>"
                      "</a:r></a:p></c:rich></c:tx></c:title></c:valAx></c:plotArea>"),
         "line",
         std::nullopt,
         false,
         {{"", std::nullopt, "lit", std::nullopt}}},
        {"scatter takes xVal and yVal",
         chartSpace("<c:plotArea><c:scatterChart>"
                    + seriesXML("<c:xVal><c:numRef><c:f>S!$A$1:$A$3</c:f></c:numRef></c:xVal>"
                                "<c:yVal><c:numRef><c:f>S!$B$1:$B$3</c:f></c:numRef></c:yVal>")
                    + "</c:scatterChart></c:plotArea>"),
         "scatterChart",
         std::nullopt,
         false,
         {{"S!$B$1:$B$3", "S!$A$1:$A$3", {}, {}}}},
        {"series without val has empty values",
         chartSpace("<c:plotArea><c:barChart>" + seriesXML(cat) + "</c:barChart></c:plotArea>"),
         "column",
         std::nullopt,
         false,
         {{"", "Sheet1!$A$2:$A$4", {}, {}}}},
        {"the first group decides, every group gives series",
         chartSpace("<c:plotArea><c:barChart><c:barDir val=\"bar\"/>" + seriesXML(val)
                    + "</c:barChart><c:lineChart>"
                    + seriesXML("<c:val><c:numRef><c:f>X</c:f></c:numRef></c:val>")
                    + "</c:lineChart></c:plotArea>"),
         "bar",
         std::nullopt,
         false,
         {{"Sheet1!$B$2:$B$4", {}, {}, {}}, {"X", {}, {}, {}}}},
        {"a group outside the plot area is no chart",
         chartSpace("<c:barChart/><c:plotArea/>"),
         std::nullopt,
         std::nullopt,
         false,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Chart> chart = parseChart(c.xml);
        // Ends the test on a mismatch, so the expected kind can be dereferenced after the check
        // for a missing chart.
        ASSERT_EQ(chart.has_value(), c.kind.has_value());
        if (!chart)
            continue;
        EXPECT_EQ(chart->kind.rawValue, *c.kind);
        EXPECT_EQ(chart->title, c.title);
        EXPECT_EQ(chart->legend, c.legend);
        EXPECT_EQ(chart->series, c.series);
        // The chart part says nothing about its place on the sheet. Both anchors stay unset here
        // and are filled in when a drawing refers to the chart.
        EXPECT_FALSE(chart->anchor());
        EXPECT_FALSE(chart->drawingAnchor());
    }
}

// A marker lists column, row, column offset and row offset, with columns and rows counted from 0,
// so {1, 2, 0, 0} is cell B3. This differs from the XML, where each offset directly follows its
// column or row.
ParsedDrawingAnchor anchorOf(ParsedDrawingAnchor::Form form, DrawingAnchor::Marker from,
                             DrawingAnchor::Marker to = {},
                             std::optional<ParsedDrawingAnchor::Extent> ext = std::nullopt,
                             std::optional<ParsedDrawingAnchor::Position> pos = std::nullopt) {
    ParsedDrawingAnchor anchor;
    anchor.shape = form;
    anchor.from = from;
    anchor.to = to;
    anchor.ext = ext;
    anchor.pos = pos;
    return anchor;
}

using Form = ParsedDrawingAnchor::Form;
// There are 914,400 EMU to an inch, so at 96 pixels per inch one pixel is 9,525. A default column
// is then 609,600 EMU wide and a default row 190,500 EMU high.
constexpr std::int64_t pixel = 9'525;
constexpr std::int64_t defaultColumnEMU = 64 * pixel;
constexpr std::int64_t defaultRowEMU = 20 * pixel;

TEST(DrawingPlacement, MarkersClampAndSpansEndWhereOffsetsReach) {
    struct Case {
        std::string_view name;
        ParsedDrawingAnchor anchor;
        // Takes first row, first column, last row, last column, counted from 1, so both the order
        // and the base differ from the markers.
        CellRange span;
    };
    // A to marker of column 2, row 3 points at C4. With zero offsets the shape stops at that
    // cell's edges and the span ends at B3; a row offset of 1 reaches into row 4. Values outside
    // the sheet are brought to its nearest edge, and a to marker before the from marker cannot
    // turn the span round: it then covers the start cell alone.
    const std::vector<Case> cases = {
        {"to at offset 0 ends before its cell", anchorOf(Form::twoCell, {0, 0, 0, 0}, {2, 3, 0, 0}),
         CellRange(1, 1, 3, 2)},
        {"a row offset includes the to row", anchorOf(Form::twoCell, {0, 0, 0, 0}, {2, 3, 0, 1}),
         CellRange(1, 1, 4, 2)},
        {"negative row and huge column clamp",
         anchorOf(Form::twoCell, {20'000, -5, 0, 0}, {0, 0, 0, 0}),
         CellRange(1, 16'384, 1, 16'384)},
        {"to past the sheet stops at the last cell",
         anchorOf(Form::twoCell, {0, 0, 0, 0}, {16'384, 1'048'576, 5, 5}),
         CellRange(1, 1, 1'048'576, 16'384)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.anchor.cellSpan(), c.span);
        // Two-cell shapes take the same span, so clamping applies to them as well.
        EXPECT_EQ(c.anchor.shapePlacement(), SheetImage::Anchor::span(c.span));
    }
}

TEST(DrawingPlacement, PicturesAndShapesTakeTheirSizing) {
    const auto oneCell = [](std::optional<ParsedDrawingAnchor::Extent> ext) {
        return anchorOf(Form::oneCell, {1, 2, 0, 0}, {}, ext);
    };
    // Row 3, column 2, which is cell B3 and the place of the marker {1, 2, 0, 0}.
    const CellRef c3(3, 2);
    // The picture is 200 x 100 pixels.
    EXPECT_EQ(oneCell({{200 * pixel, 100 * pixel}}).imagePlacement(200, 100),
              SheetImage::Anchor::cell(c3, SheetImage::Sizing::original()));
    // One pixel more than the picture's own width is enough to make the size a scaled one.
    EXPECT_EQ(oneCell({{201 * pixel, 100 * pixel}}).imagePlacement(200, 100),
              SheetImage::Anchor::cell(c3, SheetImage::Sizing::scaled(201, 100)));
    // Without an extent a picture falls back to its own pixel size. A shape has no such size and
    // fills the cell instead, as the next check shows.
    EXPECT_EQ(oneCell(std::nullopt).imagePlacement(200, 100),
              SheetImage::Anchor::cell(c3, SheetImage::Sizing::original()));
    EXPECT_EQ(oneCell(std::nullopt).shapePlacement(),
              SheetImage::Anchor::cell(c3, SheetImage::Sizing::fitCell()));
    // Rounded to the nearest pixel; a negative extent gives 0.
    EXPECT_EQ(oneCell({{10 * pixel + 4762, -3}}).shapePlacement(),
              SheetImage::Anchor::cell(c3, SheetImage::Sizing::scaled(10, 0)));
    // Half a pixel is 4,762.5 EMU, so the 4,762 above rounds down to 10 pixels and 4,763 rounds up
    // to 11.
    EXPECT_EQ(oneCell({{10 * pixel + 4763, 0}}).shapePlacement(),
              SheetImage::Anchor::cell(c3, SheetImage::Sizing::scaled(11, 0)));

    // Absolute places are in points of 12,700 EMU, so the position 12,700 by 25,400 gives the
    // origin 1, 2. Without an extent the size comes from the picture: 96 by 48 pixels, at 0.75
    // points each, is 72 by 36.
    zedaridev::CanvasRect noExtent;
    noExtent.origin = {1, 2};
    noExtent.width = 72;
    noExtent.height = 36;
    EXPECT_EQ(
        anchorOf(Form::absolute, {}, {}, std::nullopt, {{12'700, 25'400}}).imagePlacement(96, 48),
        SheetImage::Anchor::absolute(noExtent));
    // 133,350 EMU divided by 12,700 is 10.5 points, which is not rounded. No position is given, so
    // the origin keeps its default.
    zedaridev::CanvasRect shapeRect;
    shapeRect.width = 10.5;
    shapeRect.height = 0;
    EXPECT_EQ(anchorOf(Form::absolute, {}, {}, {{133'350, 0}}).shapePlacement(),
              SheetImage::Anchor::absolute(shapeRect));
}

TEST(DrawingPlacement, ChartRangesFollowColumnWidthsAndRowHeights) {
    zedaridev::Sheet sheet("S");
    zedaridev::ColumnDimension wide;
    wide.width = 17.57; // 128 pixels
    zedaridev::ColumnDimension hidden;
    hidden.width = -1; // a negative width counts as 0
    hidden.hidden = true;
    // The keys count columns from 1: A keeps the default width, B is 128 pixels wide and C takes
    // no room at all.
    sheet.setColumnDimensions({{2, wide}, {3, hidden}});
    zedaridev::RowDimension tall;
    tall.height = 30; // 40 pixels
    sheet.setRowDimensions({{1, tall}});
    // Built after the widths and heights are set, since the expected ranges depend on them.
    const SheetGridEMU grid(sheet);
    const SheetGridEMU plain((zedaridev::Sheet("P")));
    struct Case {
        std::string_view name;
        // Refers to one of the two grids above, which outlive the table.
        const SheetGridEMU &grid;
        ParsedDrawingAnchor anchor;
        CellRange range;
    };
    // A far edge that falls exactly on a cell border belongs to the cell before it, so 609,600 EMU
    // end in A and one more reaches B. On the uneven grid, a start at 64 plus 128 pixels is where
    // C begins; as C has no width, the chart starts in D. An extent of 128 pixels and 1 EMU from B
    // likewise fills B, passes C and ends in D. The largest 64-bit values must end at the last
    // cell, so position and extent cannot simply be added.
    const std::vector<Case> cases = {
        {"exactly one default column", plain,
         anchorOf(Form::absolute, {}, {}, {{defaultColumnEMU, 1}}, {{0, 0}}),
         CellRange(1, 1, 1, 1)},
        {"one EMU more reaches B", plain,
         anchorOf(Form::absolute, {}, {}, {{defaultColumnEMU + 1, 1}}, {{0, 0}}),
         CellRange(1, 1, 1, 2)},
        {"absolute position picks the cell under it", grid,
         anchorOf(Form::absolute, {}, {}, {{1, 1}}, {{defaultColumnEMU + 128 * pixel, 40 * pixel}}),
         CellRange(2, 4, 2, 4)},
        {"a zero-width hidden column is passed over", grid,
         anchorOf(Form::oneCell, {1, 0, 0, 0}, {}, {{128 * pixel + 1, 40 * pixel}}),
         CellRange(1, 2, 1, 4)},
        {"absolute without pos starts at from", plain,
         anchorOf(Form::absolute, {3, 4, 0, 0}, {}, {{0, defaultRowEMU * 2}}),
         CellRange(5, 4, 6, 4)},
        {"negative position gives A1", plain,
         anchorOf(Form::absolute, {}, {}, {{0, 0}}, {{-5, -5}}), CellRange(1, 1, 1, 1)},
        {"past the last cell stays on it", plain,
         anchorOf(Form::absolute, {}, {}, {{INT64_MAX, INT64_MAX}},
                  {{INT64_MAX, std::int64_t(1) << 62}}),
         CellRange(1'048'576, 16'384, 1'048'576, 16'384)},
        {"a huge extent from A1 ends at the last cell", plain,
         anchorOf(Form::oneCell, {0, 0, 0, 0}, {}, {{INT64_MAX, INT64_MAX}}),
         CellRange(1, 1, 1'048'576, 16'384)},
        {"two-cell charts use their span", plain,
         anchorOf(Form::twoCell, {1, 1, 0, 0}, {5, 10, 0, 0}), CellRange(2, 2, 10, 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.anchor.chartRange(c.grid), c.range);
    }
}

// The offsets by sums must agree with walking the cells one by one.
TEST(DrawingPlacement, GridSearchesEqualWalkingTheCells) {
    zedaridev::Sheet sheet("S");
    std::map<std::int64_t, zedaridev::ColumnDimension> columns;
    // Column 5 gets a negative width, which counts as 0, so the searches must also step over an
    // empty column between default ones.
    for (std::int64_t column : {1, 2, 5, 9}) {
        zedaridev::ColumnDimension dimension;
        dimension.width = column == 5 ? -1.0 : 3.0 * static_cast<double>(column);
        columns[column] = dimension;
    }
    sheet.setColumnDimensions(columns);
    const SheetGridEMU grid(sheet);
    // Finds the first column whose right edge lies beyond x. An x exactly on a border thus belongs
    // to the next column, and a column without width is never chosen. The last column needs no
    // test, as everything further right ends there.
    const auto walkAt = [&](std::int64_t x) {
        std::int64_t offset = 0;
        for (std::int64_t column = 1; column < 16'384; ++column) {
            if (x - offset < grid.columnWidth(column))
                return column;
            offset += grid.columnWidth(column);
        }
        return std::int64_t(16'384);
    };
    // Here a column that exactly uses up the remaining width is the last one, hence the comparison
    // with >=. Comparing with width minus passed avoids a sum that would grow past the width.
    const auto walkLast = [&](std::int64_t first, std::int64_t width) {
        std::int64_t passed = 0;
        for (std::int64_t column = first; column < 16'384; ++column) {
            if (grid.columnWidth(column) >= width - passed)
                return column;
            passed += grid.columnWidth(column);
        }
        return std::int64_t(16'384);
    };
    // The step is no multiple of a pixel, so the 251 samples fall at changing distances from the
    // column borders.
    for (std::int64_t x = 0; x < 40 * defaultColumnEMU; x += 97'531) {
        ASSERT_EQ(grid.cellAt(x, 0).column, walkAt(x)) << x;
        // The width is x + 1 because a width of 0 covers nothing. From column 1 this must give the
        // same column as the search for x. Column 5 is the one without width, so a search also
        // starts there.
        for (std::int64_t first : {1, 2, 5, 6})
            ASSERT_EQ(grid.lastColumn(first, x + 1), walkLast(first, x + 1)) << first << " " << x;
    }
}

// Holds what readDrawingContents needs besides the drawing's own text: the archive with the parts
// and the drawing's relationships.
struct DrawingFixture {
    zedaridev::ZipArchive archive;
    std::vector<zedaridev::Relationship> relationships;
};

// Each relationship is given as id, last piece of the type, and target. All three must be there,
// as they are read by index.
DrawingFixture fixture(const std::vector<std::pair<std::string, std::string>> &parts,
                       const std::vector<std::vector<std::string>> &relationships) {
    DrawingFixture made{zedaridev::ZipArchive(testsupport::storedPackage(parts)), {}};
    for (const auto &item : relationships)
        made.relationships.push_back(
            {item[0], testsupport::relationshipNamespace + "/" + item[1], item[2], std::nullopt});
    return made;
}

// The picture sits at column 1, row 2, which is cell B3. With no ext text the anchor has no size,
// a form the model places but keeps no exact anchor for.
std::string picAnchor(std::string_view relID, std::string_view ext = "") {
    return "<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff>"
           "<xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"
           + std::string(ext)
           + "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"P\"/><xdr:cNvPicPr/>"
             "</xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\""
           + std::string(relID)
           + "\"/></xdr:blipFill><xdr:spPr/></xdr:pic><xdr:clientData/></xdr:oneCellAnchor>";
}

// Runs from B2 to column 5, row 10 with zero offsets, so the range ends before that cell, at E10.
std::string chartAnchor(std::string_view relID) {
    return "<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff>"
           "<xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>5</xdr:col>"
           "<xdr:colOff>0</xdr:colOff><xdr:row>10</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"
           "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"3\" name=\"C\"/>"
           "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm/><a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart r:id=\""
           + std::string(relID)
           + "\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/>"
             "</xdr:twoCellAnchor>";
}

TEST(DrawingContents, FollowsAnchorsToTheirPartsAndNamesWhatItCannotHold) {
    // Eleven anchors in all. Their order matters, as the expected lists below follow it.
    const std::string drawing = testsupport::drawingPartText(
        picAnchor("rId1", "<xdr:ext cx=\"1905000\" cy=\"952500\"/>") + picAnchor("rId1")
        + picAnchor("rId9") + picAnchor("rId2") + picAnchor("rId3") + chartAnchor("rId4")
        + chartAnchor("rId5") + chartAnchor("rId6") + chartAnchor("rId8")
        + "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"1\" cy=\"1\"/>"
          "<xdr:clientData/></xdr:absoluteAnchor>"
          "<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0"
          "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>1</xdr:col><xdr:colOff>"
          "0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></"
          "xdr:to><xdr:sp><xdr:nvSpPr>"
          "<xdr:cNvPr id=\"4\" name=\"Box\"/><xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr><xdr:spPr>"
          "<a:prstGeom prst=\"rect\"/></xdr:spPr></xdr:sp><xdr:clientData/></xdr:twoCellAnchor>");
    // The ids fail in different ways: rId9 has no relationship, rId3 and rId8 have one whose
    // target is not in the archive, rId2 leads to a format the model does not hold, rId5 to a
    // chart without a group and rId6 to XML that breaks off. Targets that start with .. count from
    // xl/drawings, while the one with a leading slash counts from the package root.
    const DrawingFixture made = fixture(
        {{"xl/media/image1.png", testsupport::pngHeader(200, 100)},
         {"xl/media/image2.emf", "not a bitmap"},
         {"xl/charts/chart1.xml",
          chartSpace("<c:plotArea><c:pieChart>"
                     + seriesXML("<c:val><c:numRef><c:f>S!$A$1:$A$2</c:f></c:numRef></c:val>")
                     + "</c:pieChart></c:plotArea>")},
         {"xl/charts/chart2.xml", chartSpace("<c:plotArea/>")},
         {"xl/charts/chart3.xml", "<c:chartSpace"}},
        {{"rId1", "image", "../media/image1.png"},
         {"rId2", "image", "../media/image2.emf"},
         {"rId3", "image", "../media/missing.png"},
         {"rId4", "chart", "../charts/chart1.xml"},
         {"rId5", "chart", "../charts/chart2.xml"},
         {"rId6", "chart", "/xl/charts/chart3.xml"},
         {"rId8", "chart", "../charts/chart9.xml"}});
    const zedaridev::Sheet sheet("S");
    const DrawingContents contents = readDrawingContents(
        std::span(reinterpret_cast<const std::uint8_t *>(drawing.data()), drawing.size()),
        "xl/drawings/drawing1.xml", made.relationships, sheet, made.archive);

    // Both anchors with rId1 give a picture of their own, although they share one media part.
    ASSERT_EQ(contents.images.size(), 2u);
    // 1,905,000 by 952,500 EMU is 200 by 100 pixels, the size in the picture's header, so it
    // counts as the original size.
    EXPECT_EQ(contents.images[0].anchor(),
              SheetImage::Anchor::cell(CellRef(3, 2), SheetImage::Sizing::original()));
    EXPECT_EQ(contents.images[0].drawingAnchor(),
              DrawingAnchor::oneCell({1, 2, 0, 0}, 1'905'000, 952'500));
    EXPECT_FALSE(contents.images[1].drawingAnchor()); // one-cell without ext
    ASSERT_EQ(contents.charts.size(), 1u);
    EXPECT_EQ(contents.charts[0].kind.rawValue, "pie");
    EXPECT_EQ(contents.charts[0].anchor(), CellRange(2, 2, 10, 5));
    EXPECT_EQ(contents.charts[0].drawingAnchor(),
              DrawingAnchor::twoCell({1, 1, 0, 0}, {5, 10, 0, 0}));
    EXPECT_FALSE(contents.charts[0].frame());
    ASSERT_EQ(contents.shapes.size(), 1u);
    // The txBox mark decides over the preset geometry, which says rect.
    EXPECT_EQ(contents.shapes[0].geometry.rawValue, "textBox");
    EXPECT_EQ(contents.shapes[0].anchor(), SheetImage::Anchor::span(CellRange(1, 1, 1, 1)));
    // The list follows the anchors. An unreadable chart part becomes an entry here and does not
    // stop the anchors after it, and a relationship without its part reads the same as no
    // relationship at all.
    EXPECT_EQ(contents.unmodelled,
              (std::vector<std::string>{"picture rId9 without a media part",
                                        "picture in a format the model cannot hold (emf)",
                                        "picture rId3 without a media part",
                                        "chart part xl/charts/chart2.xml could not be read",
                                        "chart part xl/charts/chart3.xml could not be read",
                                        "chart rId8 without a chart part", "empty anchor"}));
    // One entry for each anchor whose part was found, so image1.png is there twice. Parts that
    // were found but not modelled are listed as well, while missing ones are not.
    EXPECT_EQ(contents.referencedParts,
              (std::vector<std::string>{"xl/media/image1.png", "xl/media/image1.png",
                                        "xl/media/image2.emf", "xl/charts/chart1.xml",
                                        "xl/charts/chart2.xml", "xl/charts/chart3.xml"}));
    ASSERT_TRUE(contents.info);
    EXPECT_EQ(contents.info->part, "xl/drawings/drawing1.xml");
    EXPECT_EQ(contents.info->objects.size(), 10u); // the empty anchor describes nothing
}

TEST(DrawingContents, ResolvesRelationshipsByExactId) {
    const std::vector<zedaridev::Relationship> relationships = {
        {"rId1", "x", "../media/a.png", std::nullopt},
        {"rId1", "x", "../media/b.png", std::nullopt},
        {"RID2", "x", "/xl/media/c.png", "External"}};
    // Two relationships share this id, and the first one wins.
    EXPECT_EQ(resolveDrawingRelationship("rId1", relationships, "xl/drawings"), "xl/media/a.png");
    // A target with a leading slash is not joined to the folder of the drawing; only the slash
    // goes. The External mode does not keep it from being resolved.
    EXPECT_EQ(resolveDrawingRelationship("RID2", relationships, "xl/drawings"), "xl/media/c.png");
    // Ids are compared with their case, so rid1 matches neither entry.
    EXPECT_EQ(resolveDrawingRelationship("rid1", relationships, "xl/drawings"), std::nullopt);
}

// Unlike a broken chart part, a broken drawing part throws out of the whole call. For a workbook,
// the sheet reader turns this into a warning, as the next case shows.
TEST(DrawingContents, MalformedDrawingFailsTheRead) {
    const DrawingFixture made = fixture({{"a", "b"}}, {});
    const std::string broken = "<xdr:wsDr";
    EXPECT_ANY_THROW(readDrawingContents(
        std::span(reinterpret_cast<const std::uint8_t *>(broken.data()), broken.size()),
        "xl/drawings/drawing1.xml", {}, zedaridev::Sheet("S"), made.archive));
}

TEST(SheetDrawingReader, AttachesTheDrawingAndKeepsItsPartsOrWarns) {
    using namespace testsupport;
    // Two sheets use the same relationship id for different drawings, so the id must be looked up
    // in each sheet's own relationships. The drawing of Good has one picture that resolves and one
    // whose id has no relationship; the drawing of Bad is XML that breaks off.
    const zedaridev::ByteBuffer package = storedPackage({
        {"xl/workbook.xml", workbookXML("<sheet name=\"Good\" r:id=\"w1\"/>"
                                        "<sheet name=\"Bad\" r:id=\"w2\"/>")},
        {"xl/_rels/workbook.xml.rels", relationshipsXML({{"w1", "worksheet", "worksheets/1.xml"},
                                                         {"w2", "worksheet", "worksheets/2.xml"}})},
        {"xl/worksheets/1.xml", worksheetXML("<sheetData/><drawing r:id=\"d\"/>")},
        {"xl/worksheets/_rels/1.xml.rels",
         relationshipsXML({{"d", "drawing", "../drawings/a.xml"}})},
        {"xl/drawings/a.xml", drawingPartText(picAnchor("rId1") + picAnchor("rId2"))},
        {"xl/drawings/_rels/a.xml.rels", relationshipsXML({{"rId1", "image", "../media/p.png"}})},
        {"xl/media/p.png", testsupport::pngHeader(4, 2)},
        {"xl/worksheets/2.xml", worksheetXML("<sheetData/><drawing r:id=\"d\"/>")},
        {"xl/worksheets/_rels/2.xml.rels",
         relationshipsXML({{"d", "drawing", "../drawings/b.xml"}})},
        {"xl/drawings/b.xml", "<xdr:wsDr><broken"},
    });
    const WorkbookReadOutcome read = readWorkbookPackage(package, {});
    const zedaridev::Sheet &good = read.workbook.sheets[0];
    ASSERT_EQ(good.images->size(), 1u);
    // Right after reading, the preserved images equal the sheet's own.
    EXPECT_EQ(good.preserved->images, *good.images);
    EXPECT_EQ(good.preserved->drawingPath, "xl/drawings/a.xml");
    // Lists the parts the drawing refers to, but neither the drawing nor its relationships part.
    EXPECT_EQ(good.preserved->drawingParts, std::vector<std::string>{"xl/media/p.png"});
    EXPECT_EQ(good.preserved->drawingUnmodelled,
              std::vector<std::string>{"picture rId2 without a media part"});
    // The first star reaches the optional held by the field, the second below reaches the info
    // inside it.
    ASSERT_TRUE(*good.drawingInfo);
    EXPECT_EQ((*good.drawingInfo)->part, "xl/drawings/a.xml");
    // Read, not consumed: the parts are kept whole for an unchanged save.
    for (const char *part : {"xl/drawings/a.xml", "xl/drawings/_rels/a.xml.rels", "xl/media/p.png",
                             "xl/drawings/b.xml"})
        EXPECT_TRUE(read.workbook.preserved->parts.contains(part)) << part;

    // The broken drawing costs this sheet its pictures and its drawing path but does not fail the
    // workbook, and the part itself is among those kept above.
    const zedaridev::Sheet &bad = read.workbook.sheets[1];
    EXPECT_TRUE(bad.images->empty());
    EXPECT_FALSE(bad.preserved->drawingPath);
    // The picture without a part on the sheet Good is only noted in its preserved data, so the
    // broken drawing gives the one warning.
    ASSERT_EQ(read.warnings.size(), 1u);
    const zedaridev::ConversionWarning &warning = read.warnings[0];
    EXPECT_EQ(warning.description(),
              "Bad: the sheet's drawing could not be read (xl/drawings/b.xml); its pictures and "
              "charts are carried as bytes only");
    EXPECT_EQ(warning.kind, zedaridev::ConversionWarning::Kind::degraded);
    // The context names the part and marks it as preserved, in line with the text above, which
    // says that the contents are carried as bytes.
    EXPECT_EQ(warning.context,
              (zedaridev::ConversionWarning::Context{
                  zedaridev::ConversionWarning::Code::drawingUnreadable(), "xl/drawings/b.xml",
                  std::nullopt, zedaridev::ConversionWarning::Preservation::preserved}));
}

} // namespace
} // namespace dovevadaz
