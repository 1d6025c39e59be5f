/*
 * Checks the XML text that the chart writer produces, from whole chart parts down to one series,
 * one reference and one drawing marker. Whole parts are compared with golden files under
 * writer/charts, using charts assembled by chartOnData or in the test itself; the smaller
 * functions are compared with strings spelled out in the tests. A reference that names no sheet
 * gets the sheet name passed beside it, which is "Data" in most cases here.
 */
#include "DovevADAZ/writer/ChartPartXML.h"

#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace dovevadaz {
namespace {

using zedaridev::Chart;

// The series the golden charts share: a name reference and categories, then a literal name
// that needs escaping and no categories.
Chart chartOnData(Chart::Kind kind, std::optional<std::string> title, bool legend,
                  bool secondSeries) {
    Chart chart(std::move(kind), std::move(title));
    chart.legend = legend;
    // The arguments are values, categories, literal name and name reference, so this series has no
    // literal name and points at B1 instead.
    chart.addSeries("B2:B5", "A2:A5", std::nullopt, "B1");
    if (secondSeries)
        chart.addSeries("C2:C5", std::nullopt, "Plan <b>");
    return chart;
}

// The goldens were written by hand from the element rules and are accepted by xmllint.
TEST(ChartPartXML, WritesEachKindExactly) {
    // The empty title is a different input from the bar chart's missing one: here the optional
    // holds a string of length zero.
    Chart pie(Chart::Kind::pie(), "");
    pie.addSeries("B2:B5", "A2:A5", "Share");
    const struct Case {
        std::string_view name;
        Chart chart;
    } cases[] = {
        {"column", chartOnData(Chart::Kind::column(), "Sales & Costs", true, true)},
        {"bar", chartOnData(Chart::Kind::bar(), std::nullopt, false, false)},
        {"line",
         [] {
             Chart line(Chart::Kind::line());
             line.addSeries("B2:B5", "A2:A5", std::nullopt, "B1");
             // This series has values only, with neither categories nor a name of either sort.
             line.addSeries("C2:C5");
             return line;
         }()},
        {"pie", pie},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string golden = zedaridev::testsupport::readFileBytes(
            zedaridev::testsupport::testdataPath("writer/charts/" + std::string(c.name) + ".xml"));
        // An empty golden ends the whole test here, so the remaining kinds are not compared
        // either.
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(chartPartXML(c.chart, "Data"), golden);
    }
}

TEST(ChartPartXML, UnknownKindHasAnEmptyPlotButBothAxes) {
    Chart scatter(Chart::Kind{"scatter"});
    scatter.addSeries("B2:B5");
    // A kind the writer does not know gives an empty plot. In the whole part the category axis
    // therefore follows straight after the layout element, and the series added above appears
    // nowhere.
    EXPECT_EQ(chartPlotXML(scatter, "Data"), "");
    const std::string xml = chartPartXML(scatter, "Data");
    EXPECT_NE(xml.find("<c:plotArea><c:layout/><c:catAx>"), std::string::npos);
    EXPECT_NE(xml.find("<c:axPos val=\"b\"/><c:crossAx val=\"2\"/>"), std::string::npos);
    EXPECT_EQ(xml.find("<c:ser>"), std::string::npos);
}

TEST(ChartReferenceText, QuotesTheSheetAndMakesRangesAbsolute) {
    // A single cell becomes a range of itself, and dollars and case are normalised, so $b$2:c9
    // gives $B$2:$C$9. Text that already names a sheet stays as it is. Whole columns, reversed
    // ranges such as B5:B2 and words such as SalesTotals are not rewritten, only prefixed with the
    // sheet.
    const struct Case {
        std::string_view reference;
        std::string_view sheet;
        std::string_view expected;
    } cases[] = {
        {"A1", "Data", "Data!$A$1:$A$1"},
        {"B2:B5", "Data", "Data!$B$2:$B$5"},
        {"$b$2:c9", "Data", "Data!$B$2:$C$9"},
        {"A1", "Q1 Sales", "'Q1 Sales'!$A$1:$A$1"},
        {"A1", "Bob's", "'Bob''s'!$A$1:$A$1"},
        {"A1", "Data_2", "Data_2!$A$1:$A$1"},
        // Names that read as a number or a cell must be quoted, or the formula would not
        // parse back to the sheet.
        {"A1", "2019", "'2019'!$A$1:$A$1"},
        {"A1", "A1", "'A1'!$A$1:$A$1"},
        {"A1", "Q1", "'Q1'!$A$1:$A$1"},
        {"Other!A1:A3", "Data", "Other!A1:A3"},
        {"B:B", "Data", "Data!B:B"},
        {"B5:B2", "Data", "Data!B5:B2"},
        {"SalesTotals", "Data", "Data!SalesTotals"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.reference) + " on " + std::string(c.sheet));
        EXPECT_EQ(chartReferenceText(c.reference, c.sheet), c.expected);
    }
}

TEST(ChartSeriesXML, WritesTheNameReferenceOverTheNameAndNothingWithout) {
    // Both a literal name and a name reference are set, and only the reference reaches the output.
    // The index 2 is written twice, as idx and as order.
    const Chart::Series both{"B2:B3", std::nullopt, "Literal", "B1"};
    const std::string withBoth = chartSeriesXML(both, 2, Chart::Kind::column(), "Data");
    EXPECT_EQ(withBoth, "<c:ser><c:idx val=\"2\"/><c:order val=\"2\"/><c:tx><c:strRef>"
                        "<c:f>Data!$B$1:$B$1</c:f></c:strRef></c:tx><c:val><c:numRef>"
                        "<c:f>Data!$B$2:$B$3</c:f></c:numRef></c:val></c:ser>");

    const Chart::Series neither{"B2:B3", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(chartSeriesXML(neither, 0, Chart::Kind::pie(), "Data"),
              "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:val><c:numRef>"
              "<c:f>Data!$B$2:$B$3</c:f></c:numRef></c:val></c:ser>");

    // The escaper's entities reach formulas too: a sheet named with "&" is quoted and escaped.
    EXPECT_NE(chartSeriesXML(neither, 0, Chart::Kind::bar(), "R&D").find("'R&amp;D'!$B$2"),
              std::string::npos);
}

TEST(DrawingMarkerXML, CountsFromZeroWithZeroOffsets) {
    EXPECT_EQ(drawingMarkerXML(1, 1), "<xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff>"
                                      "<xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff>");
    // The arguments are column, then row, both counted from 1: column 3 and row 10 become 2 and 9.
    EXPECT_EQ(drawingMarkerXML(3, 10), "<xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff>"
                                       "<xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff>");
}

} // namespace
} // namespace dovevadaz
