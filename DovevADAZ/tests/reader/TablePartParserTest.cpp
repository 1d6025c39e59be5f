/*
 * Parses table parts given as strings and checks the StructuredTable that comes out, together with
 * the list of totals row functions the parser did not know. A helper runs the SAX driver, swallows
 * a SheetError and copies both results out, so broken input is judged by what was read before the
 * fault. The cases cover root attributes and their defaults, filters, sorting, columns and kept
 * fragments. One test goes on to write the table again and looks at the root tag.
 */
#include "DovevADAZ/reader/TablePartParser.h"

#include "DovevADAZ/writer/SheetFeatureElements.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "ZedarIdev/sheet/Sheet.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CellRange;
using zedaridev::FilterCondition;
using zedaridev::StructuredTableColumn;

// Starts with a space so that it can follow the element name directly.
const std::string ns = " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// Holds copies of the parser's results, because the parser itself lives only as long as the helper
// call.
struct Parsed {
    std::optional<zedaridev::StructuredTable> table;
    std::vector<TablePartParser::UnknownTotalsRowFunction> unknown;
};

/// Parses `xml` (a malformed part keeps what was read before the fault).
Parsed parsed(const std::string &xml) {
    TablePartParser parser;
    // Only SheetError is caught; another exception would still fail the test. The results are read
    // after the catch, so a faulty part and a complete one take the same way out.
    try {
        zedaridev::SAXDriver::parseData(xml, "xl/tables/table1.xml", parser);
    } catch (const zedaridev::SheetError &) {
    }
    return {parser.table(), parser.unknownTotalsRowFunctions()};
}

TEST(TablePartParser, RootAttributesAndTheirDefaults) {
    struct Case {
        std::string root;
        // When false, the fields after it are not compared and are mere fillers.
        bool hasTable;
        std::string name;
        std::string displayName;
        std::int64_t headerRows;
        std::int64_t totalsRows;
        // An absent totalsRowShown means shown, as the writer leaves it out when true.
        bool totalsShown = true;
    };
    // A missing name is taken from displayName and the other way round, and with neither both
    // become "Table". Counts that are not integers, "x" and "1.5", fall back to 1 header row and 0
    // totals rows. The single cell "A1" is a valid range, but a missing ref, "A:C" without rows
    // and the reversed "C4:A1" give no table.
    const std::vector<Case> cases = {
        {"<table" + ns + "/>", false, "", "", 0, 0},
        {"<table" + ns + " name=\"T\" ref=\"A1\"/>", true, "T", "T", 1, 0},
        {"<table" + ns + " ref=\"A1:C4\"/>", true, "Table", "Table", 1, 0},
        {"<table" + ns + " displayName=\"D\" ref=\"A1:C4\"/>", true, "D", "D", 1, 0},
        {"<table" + ns
             + " name=\"N\" displayName=\"D\" ref=\"A1:C4\" headerRowCount=\"0\" "
               "totalsRowCount=\"2\"/>",
         true, "N", "D", 0, 2},
        {"<table" + ns + " name=\"N\" ref=\"A1:C4\" headerRowCount=\"x\" totalsRowCount=\"1.5\"/>",
         true, "N", "N", 1, 0},
        {"<table" + ns + " name=\"N\" ref=\"A1:C4\" totalsRowShown=\"0\"/>", true, "N", "N", 1, 0,
         false},
        {"<table" + ns + " name=\"N\" ref=\"A1:C4\" totalsRowShown=\"false\"/>", true, "N", "N", 1,
         0, false},
        {"<table" + ns + " name=\"N\" ref=\"A:C\"/>", false, "", "", 0, 0},
        {"<table" + ns + " name=\"N\" ref=\"C4:A1\"/>", false, "", "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.root);
        const Parsed parser = parsed(c.root);
        ASSERT_EQ(parser.table.has_value(), c.hasTable);
        // There is no table to dereference in these cases.
        if (!c.hasTable)
            continue;
        EXPECT_EQ(parser.table->name, c.name);
        EXPECT_EQ(parser.table->displayName, c.displayName);
        EXPECT_EQ(parser.table->headerRowCount, c.headerRows);
        EXPECT_EQ(parser.table->totalsRowCount, c.totalsRows);
        EXPECT_EQ(parser.table->totalsRowShown, c.totalsShown);
    }
}

TEST(TablePartParser, ReadsAFullTable) {
    const Parsed parser = parsed(
        "<table" + ns
        + " xmlns:xr=\"x\" xr:uid=\"{1}\" id=\"7\" name=\"Sales\" displayName=\"Sales\" "
          "ref=\"A1:C5\" totalsRowShown=\"1\" comment=\"c\" tableType=\"xml\" mc:Ignorable=\"xr\">"
          "<autoFilter ref=\"A1:C4\">"
          "<filterColumn colId=\"1\" hiddenButton=\"1\"><filters blank=\"1\" "
          "calendarType=\"japan\"><filter val=\"a\"/><filter/><dateGroupItem year=\"2020\" "
          "dateTimeGrouping=\"year\"/></filters></filterColumn>"
          "<filterColumn colId=\"2\" showButton=\"0\"><customFilters and=\"1\"><customFilter "
          "operator=\"greaterThan\" val=\"5\"/><customFilter operator=\"bogus\"/>"
          "</customFilters></filterColumn>"
          "<filterColumn colId=\"0\"><top10 top=\"0\" filterVal=\"3\"/></filterColumn>"
          "<filterColumn colId=\"1\"><dynamicFilter type=\"today\"/><colorFilter dxfId=\"0\"/>"
          "<iconFilter iconSet=\"3Arrows\"/></filterColumn>"
          "<sortState ref=\"A2:C4\" caseSensitive=\"1\"><sortCondition descending=\"1\" "
          "ref=\"B2:B4\"/><sortCondition ref=\"bad\"/></sortState></autoFilter>"
          "<sortState ref=\"A2:C4\"><sortCondition ref=\"A2:A4\"/></sortState>"
          "<tableColumns count=\"3\">"
          "<tableColumn id=\"1\" name=\"Line_x000a_Two\" totalsRowLabel=\"Total_x000a_\"/>"
          "<tableColumn id=\"2\" name=\"Amount\" totalsRowFunction=\"countNums\">"
          "<calculatedColumnFormula> [@Price]*2 </calculatedColumnFormula></tableColumn>"
          "<tableColumn id=\"3\" name=\"Other\" totalsRowFunction=\"custom\">"
          "<totalsRowFormula>SUM(x)</totalsRowFormula></tableColumn>"
          "</tableColumns>"
          "<tableStyleInfo name=\"TableStyleMedium2\" showRowStripes=\"1\" "
          "showFirstColumn=\"true\"/>"
          "<extLst><ext uri=\"u\"/></extLst></table>");
    ASSERT_TRUE(parser.table);
    const zedaridev::StructuredTable &t = *parser.table;
    EXPECT_EQ(t.sourceID, 7);
    // CellRange takes row before column: A1:C5 is row 1, column 1 to row 5, column 3.
    EXPECT_EQ(t.ref, CellRange(1, 1, 5, 3));
    EXPECT_TRUE(t.totalsRowShown);
    EXPECT_EQ(t.comment, "c");
    EXPECT_EQ(t.tableType, "xml");
    // Attributes without a field of their own are kept under their prefixed names. The mc prefix
    // is not declared in this input, and its attribute is kept all the same.
    EXPECT_EQ(t.otherAttributes,
              (std::map<std::string, std::string>{
                  {"mc:Ignorable", "xr"}, {"xmlns:xr", "x"}, {"xr:uid", "{1}"}}));
    EXPECT_EQ(t.autoFilter, CellRange(1, 1, 4, 3));

    // One entry per filterColumn element in document order. The colId values are 1, 2, 0 and 1, so
    // the repeated 1 is not merged and the index here is not the column offset.
    ASSERT_EQ(t.filterColumns.size(), 4u);
    EXPECT_EQ(t.filterColumns[0].columnOffset, 1);
    // The two button attributes are independent: hiddenButton is set here, and showButton, being
    // absent, defaults to true.
    EXPECT_TRUE(t.filterColumns[0].buttonHidden);
    EXPECT_TRUE(t.filterColumns[0].buttonShown);
    EXPECT_TRUE(t.filterColumns[0].includesBlanks);
    EXPECT_EQ(t.filterColumns[0].calendarType, "japan");
    // The filter element without a val adds no entry, and the dateGroupItem beside it is not taken
    // over for a table.
    EXPECT_EQ(t.filterColumns[0].values, std::vector<std::string>{"a"});
    EXPECT_TRUE(t.filterColumns[0].dateGroups.empty());
    EXPECT_FALSE(t.filterColumns[1].buttonShown);
    EXPECT_TRUE(t.filterColumns[1].matchesAllConditions);
    // The second condition has the unknown operator "bogus" and no val. It is kept as equal to an
    // empty string and not dropped.
    EXPECT_EQ(t.filterColumns[1].conditions,
              (std::vector<FilterCondition>{{FilterCondition::Comparison::greaterThan, "5"},
                                            {FilterCondition::Comparison::equal, ""}}));
    // The element writes only top and filterVal; the missing val reads as 10.
    EXPECT_EQ(t.filterColumns[2].rank, (zedaridev::RankFilter{false, false, 10.0, 3.0}));
    // A table's filter holds no dynamic, colour or icon filters.
    EXPECT_EQ(t.filterColumns[3].criterionCount(), 0);

    ASSERT_TRUE(t.autoFilterSortState);
    EXPECT_EQ(t.autoFilterSortState->range, CellRange(2, 1, 4, 3));
    EXPECT_TRUE(t.autoFilterSortState->caseSensitive);
    // The condition whose ref is "bad" is dropped, leaving B2:B4, which is rows 2 to 4 of column
    // 2, descending.
    EXPECT_EQ(t.autoFilterSortState->conditions,
              (std::vector<zedaridev::SortCondition>{{CellRange(2, 2, 4, 2), true}}));

    ASSERT_EQ(t.columns.size(), 3u);
    // The escape _x000a_ becomes a line break in a column name, but the totals row label keeps it
    // as written.
    EXPECT_EQ(t.columns[0].name, "Line\nTwo");
    EXPECT_EQ(t.columns[0].totalsRowLabel, "Total_x000a_");
    EXPECT_EQ(t.columns[1].totalsRowFunction,
              StructuredTableColumn::TotalsRowFunction::countNumbers);
    // The spaces around the formula are part of the text and are not trimmed.
    EXPECT_EQ(t.columns[1].calculatedColumnFormula, " [@Price]*2 ");
    EXPECT_EQ(t.columns[2].totalsRowFunction, StructuredTableColumn::TotalsRowFunction::custom);
    EXPECT_EQ(t.columns[2].totalsRowFormula, "SUM(x)");
    ASSERT_TRUE(t.styleInfo);
    EXPECT_EQ(t.styleInfo->name, "TableStyleMedium2");
    EXPECT_TRUE(t.styleInfo->showsFirstColumn);
    EXPECT_TRUE(t.styleInfo->showsRowStripes);
    EXPECT_FALSE(t.styleInfo->showsColumnStripes);

    // The sortState directly under the table is kept as raw XML, while the one inside autoFilter
    // was parsed above. Its range A2:A4 tells the two apart.
    ASSERT_EQ(t.fragments.size(), 2u);
    EXPECT_EQ(t.fragments[0].element, "sortState");
    EXPECT_NE(t.fragments[0].xml.find("A2:A4"), std::string::npos);
    EXPECT_EQ(t.fragments[1].element, "extLst");
    EXPECT_TRUE(parser.unknown.empty());
}

// The prefixes of kept root attributes stay bound when the table is written again.
TEST(TablePartParser, RewrittenTableDeclaresThePrefixesItKeeps) {
    const std::string mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
    const std::string xr = "http://schemas.microsoft.com/office/spreadsheetml/2014/revision";
    const Parsed parser = parsed("<table" + ns + " xmlns:mc=\"" + mc + "\" mc:Ignorable=\"xr\""
                                 + " xmlns:xr=\"" + xr + "\" xr:uid=\"{1}\" id=\"1\" name=\"T\""
                                 + " ref=\"A1:B3\"><tableColumns count=\"2\">"
                                   "<tableColumn id=\"1\" name=\"a\"/><tableColumn id=\"2\" "
                                   "name=\"b\"/></tableColumns></table>");
    ASSERT_TRUE(parser.table);
    WarningSink warnings;
    const std::string written =
        tablePartXML({*parser.table, "xl/tables/table1.xml", "", 1}, zedaridev::Sheet("S"), false,
                     warnings);
    // Cutting at the first '>' isolates the root tag, which works because none of its attribute
    // values contains that character. The declarations have to be on the root itself to bind the
    // prefixes used there.
    const std::string root = written.substr(0, written.find('>'));
    const std::vector<std::string> kept = {" xmlns:mc=\"" + mc + "\"", " xmlns:xr=\"" + xr + "\"",
                                           " mc:Ignorable=\"xr\"", " xr:uid=\"{1}\""};
    // Each attribute is searched for separately, so their order in the written tag does not
    // matter.
    for (const std::string &attribute : kept)
        EXPECT_NE(root.find(attribute), std::string::npos) << attribute << " not in " << root;
}

// The filter range must not be made up from the table's ref, or a rewritten table would gain
// filter buttons.
TEST(TablePartParser, TableWithoutAutoFilterStaysWithoutOne) {
    const Parsed parser = parsed("<table" + ns + " name=\"T\" ref=\"A1:B3\"/>");
    ASSERT_TRUE(parser.table);
    EXPECT_EQ(parser.table->autoFilter, std::nullopt);
}

// "none" is a known value and is not listed, though it too leaves the function unset. "Sum" is
// listed because the match is case-sensitive.
TEST(TablePartParser, UnknownTotalsRowFunctionsAreListedAndDropped) {
    const Parsed parser = parsed("<table" + ns + " name=\"T\" ref=\"A1:C3\"><tableColumns>"
                                 + "<tableColumn id=\"1\" name=\"A\" totalsRowFunction=\"none\"/>"
                                   "<tableColumn id=\"2\" name=\"B\" totalsRowFunction=\"Sum\"/>"
                                   "<tableColumn id=\"x\" name=\"C\" totalsRowFunction=\"median\"/>"
                                   "</tableColumns></table>");
    ASSERT_TRUE(parser.table);
    ASSERT_EQ(parser.table->columns.size(), 3u);
    for (const StructuredTableColumn &column : parser.table->columns)
        EXPECT_EQ(column.totalsRowFunction, std::nullopt) << column.name;
    // The id "x" is not an integer and reads as 0, and the column itself is kept.
    EXPECT_EQ(parser.table->columns[2].id, 0);
    EXPECT_EQ(parser.unknown, (std::vector<TablePartParser::UnknownTotalsRowFunction>{
                                  {"B", "Sum"}, {"C", "median"}}));
}

// The text stops inside the second tableColumn tag, so that element is never reported and just the
// first column remains.
TEST(TablePartParser, PartBrokenAfterTheRootKeepsTheTable) {
    const Parsed parser = parsed("<table" + ns
                                 + " name=\"T\" ref=\"A1:B3\"><tableColumns><tableColumn "
                                   "id=\"1\" name=\"A\"/><tableColumn id=");
    ASSERT_TRUE(parser.table);
    EXPECT_EQ(parser.table->name, "T");
    EXPECT_EQ(parser.table->columns.size(), 1u);
}

} // namespace
} // namespace dovevadaz
