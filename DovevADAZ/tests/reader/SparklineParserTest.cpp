/*
 * Tests how sparkline groups travel between worksheet extension XML and SparklineGroup values. The
 * parser tests wrap group markup in a full extension list, run it through the SAX driver and
 * inspect the groups that come out; some then feed those groups to the writer and compare its text
 * exactly. The last tests go one level up, storing extension lists as preserved fragments of a
 * Sheet and checking what the sheet-level readers take from them, including when a list is cut
 * short. The shared header and footer strings serve both as parser input and as expected writer
 * output, so changing them affects both directions.
 */
#include "DovevADAZ/reader/SparklineParser.h"

#include "DovevADAZ/reader/ExtensionFragment.h"
#include "DovevADAZ/reader/SheetExtensions.h"
#include "DovevADAZ/writer/SparklineXML.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/xml/XML.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CellRef;
using zedaridev::Color;
using zedaridev::SparklineGroup;

// Declares the x14 and xm prefixes that the group markup in these tests relies on. Writer output
// is compared with it character for character, so attribute order and spacing matter here, not
// just equivalent XML.
const std::string sparklineExtHeader =
    R"(<ext xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" )"
    R"(uri="{05C60535-1F16-4fd2-B633-F4F36F0B64E0}"><x14:sparklineGroups )"
    R"(xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main">)";
const std::string sparklineExtFooter = "</x14:sparklineGroups></ext>";

// Puts the text unescaped between the header and footer, so a caller may pass several groups or
// even close and reopen the groups element, as long as the whole stays balanced.
std::vector<SparklineGroup> parsedSparklineGroups(const std::string &groups) {
    SparklineParser parser;
    zedaridev::SAXDriver::parseData(wrapExtensionFragment("<extLst>" + sparklineExtHeader + groups
                                                          + sparklineExtFooter + "</extLst>"),
                                    "extLst", parser);
    return parser.groups();
}

// The arguments go in as raw XML, so special characters must already be escaped. The default
// formula names its sheet, which is why it comes back from the writer unchanged whatever sheet
// name the writer is given.
std::string oneSparklineXML(const std::string &formula = "Sheet1!A1:D1",
                            const std::string &sqref = "E1") {
    return "<x14:sparklines><x14:sparkline><xm:f>" + formula + "</xm:f><xm:sqref>" + sqref
           + "</xm:sqref></x14:sparkline></x14:sparklines>";
}

// Reading and writing are not mirror images: a line weight of 0.75 is read as a value yet left out
// when written, as is the "zero" setting for empty cells. Malformed weights such as " 1" and "1pt"
// give no value at all, and an unknown empty-cells word falls back to zero.
TEST(SparklineParser, AttributesAndTheirWrittenForm) {
    struct Case {
        std::string attributes;
        std::string written;
        std::string check;
    };
    // Each row: the group's attributes, the attributes written back, and what was read.
    const std::vector<Case> cases = {
        {"", "", "line - zero 0000000"},
        {R"( lineWeight="0.75")", "", "line 0.75 zero 0000000"},
        {R"( lineWeight="1")", R"( lineWeight="1")", "line 1 zero 0000000"},
        {R"( lineWeight="2.25")", R"( lineWeight="2.25")", "line 2.25 zero 0000000"},
        {R"( lineWeight=" 1")", "", "line - zero 0000000"},
        {R"( lineWeight="1pt")", "", "line - zero 0000000"},
        {R"( displayEmptyCellsAs="span")", R"( displayEmptyCellsAs="span")", "line - span 0000000"},
        {R"( displayEmptyCellsAs="gap")", R"( displayEmptyCellsAs="gap")", "line - gap 0000000"},
        {R"( displayEmptyCellsAs="zero")", "", "line - zero 0000000"},
        {R"( displayEmptyCellsAs="nothing")", "", "line - zero 0000000"},
        {R"( type="column" markers="1" high="true" low="TRUE" first="yes" last="0" )"
         R"(negative="1" displayXAxis="true")",
         R"( type="column" markers="1" high="1" negative="1" displayXAxis="1")",
         "column - zero 1100011"},
        {R"( type="a&amp;b")", R"( type="a&amp;b")", "a&b - zero 0000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes);
        const std::vector<SparklineGroup> groups =
            parsedSparklineGroups("<x14:sparklineGroup" + c.attributes + ">" + oneSparklineXML()
                                  + "</x14:sparklineGroup>");
        // Stops the test before groups[0] could index an empty vector.
        ASSERT_EQ(groups.size(), 1u);
        const SparklineGroup &g = groups[0];
        // Packs the parsed group into one string: kind, line weight or "-" when absent,
        // empty-cells setting, then the flags as digits.
        std::string read = g.kind.rawValue + " "
                           + (g.lineWidth ? zedaridev::XML::numberText(*g.lineWidth) : "-") + " "
                           + std::string(zedaridev::toString(g.emptyCells)) + " ";
        // The order of this list fixes the digit positions. In the column row, markers and high
        // are "1" and "true", low, first and last are "TRUE", "yes" and "0", and negative and axis
        // are "1" and "true", giving 1100011: only lowercase "true" and "1" switch a flag on.
        for (bool flag : {g.showsMarkers, g.showsHighPoint, g.showsLowPoint, g.showsFirstPoint,
                          g.showsLastPoint, g.showsNegativePoints, g.showsAxis})
            read += flag ? '1' : '0';
        EXPECT_EQ(read, c.check);
        EXPECT_EQ(sparklineExtensionXML(groups, "Sheet1"),
                  sparklineExtHeader + "<x14:sparklineGroup" + c.written + ">" + oneSparklineXML()
                      + "</x14:sparklineGroup>" + sparklineExtFooter);
    }
}

TEST(SparklineParser, SparklinesThatAreKeptOrDropped) {
    // The formula directly under the group must not leak into a sparkline, as the entry for E8 has
    // none of its own and is dropped. The footer is cut before "</ext>" to close only the groups
    // element, a stray group follows, and a reopened groups element lets the helper's footer
    // balance the document.
    const std::vector<SparklineGroup> groups = parsedSparklineGroups(
        "<x14:sparklineGroup><xm:f>Sheet1!Z1</xm:f><x14:sparklines>"
        "<x14:sparkline><xm:f>Sheet1!A2:D2</xm:f><xm:sqref> B2\t</xm:sqref></x14:sparkline>"
        "<x14:sparkline><xm:f>A3:D3</xm:f><xm:sqref>$E$3</xm:sqref></x14:sparkline>"
        "<x14:sparkline><xm:f>Sheet1!A4:D4</xm:f><xm:sqref>E4:E5</xm:sqref></x14:sparkline>"
        "<x14:sparkline><xm:f>Sheet1!A6:D6</xm:f><xm:sqref>E6 E7</xm:sqref></x14:sparkline>"
        "<x14:sparkline><xm:sqref>E8</xm:sqref></x14:sparkline>"
        "<x14:sparkline><xm:f>Sheet1!A9:D9</xm:f><xm:sqref></xm:sqref></x14:sparkline>"
        "</x14:sparklines></x14:sparklineGroup>"
        // Outside the groups element nothing is read.
        + sparklineExtFooter.substr(0, sparklineExtFooter.find("</ext>")) + "<x14:sparklineGroup>"
        + oneSparklineXML() + "</x14:sparklineGroup>" + "<x14:sparklineGroups>");
    ASSERT_EQ(groups.size(), 1u);
    // Surrounding whitespace and dollar signs in a location are accepted, so " B2\t" becomes row
    // 2, column 2 and "$E$3" row 3, column 5. A range, a list of two cells or an empty location
    // drops the sparkline.
    EXPECT_EQ(groups[0].sparklines,
              (std::vector<SparklineGroup::Sparkline>{{"Sheet1!A2:D2", CellRef(2, 2)},
                                                      {"A3:D3", CellRef(3, 5)}}));
}

TEST(SparklineParser, ColoursLastElementWins) {
    const std::vector<SparklineGroup> groups = parsedSparklineGroups(
        R"(<x14:sparklineGroup><x14:colorSeries rgb="ff376092"/><x14:colorSeries tint="0.5"/>)"
        R"(<x14:colorNegative theme="5" tint="-0.25"/><x14:colorAxis indexed="8"/>)"
        R"(<x14:colorMarkers auto="1"/><x14:colorFirst rgb="FF000001"/>)"
        R"(<x14:colorLast rgb="FF000002"/><x14:colorHigh tint="0.4"/>)"
        R"(<x14:colorLow rgb="FF000003"/><x14:colorLow rgb="FF000004"/>)"
        + oneSparklineXML() + "</x14:sparklineGroup>");
    ASSERT_EQ(groups.size(), 1u);
    const SparklineGroup &g = groups[0];
    // The second series element has a tint but no base colour, so it yields no colour and still
    // replaces the earlier rgb value.
    EXPECT_EQ(g.color, std::nullopt);
    EXPECT_EQ(g.negativeColor, Color::theme(5, -0.25));
    EXPECT_EQ(g.axisColor, Color::indexed(8));
    EXPECT_EQ(g.markersColor, Color::automatic());
    EXPECT_EQ(g.firstColor, Color::rgb("FF000001"));
    EXPECT_EQ(g.lastColor, Color::rgb("FF000002"));
    EXPECT_EQ(g.highColor, std::nullopt);
    EXPECT_EQ(g.lowColor, Color::rgb("FF000004"));
    // Colours without a value produce no element, so series and high are missing here.
    EXPECT_EQ(sparklineExtensionXML(groups, "S"),
              sparklineExtHeader
                  + R"(<x14:sparklineGroup><x14:colorNegative theme="5" tint="-0.25"/>)"
                    R"(<x14:colorAxis indexed="8"/><x14:colorMarkers auto="1"/>)"
                    R"(<x14:colorFirst rgb="FF000001"/><x14:colorLast rgb="FF000002"/>)"
                    R"(<x14:colorLow rgb="FF000004"/>)"
                  + oneSparklineXML() + "</x14:sparklineGroup>" + sparklineExtFooter);
}

// A formula without a sheet gets the given name in front, quoted because "My Data" contains a
// space, while "Other!" is kept. Escaping covers the formula text too, turning & and < into
// entities.
TEST(SparklineExtensionXML, DataRangesAndEmptyLists) {
    const SparklineGroup group(
        SparklineGroup::Kind::line(),
        {{"A1:D1", CellRef(1, 5)}, {"Other!A2:D2", CellRef(2, 5)}, {"A3&B3<C3", CellRef(3, 5)}});
    EXPECT_EQ(
        sparklineExtensionXML({group}, "My Data"),
        sparklineExtHeader + "<x14:sparklineGroup><x14:sparklines>"
            + "<x14:sparkline><xm:f>'My Data'!A1:D1</xm:f><xm:sqref>E1</xm:sqref></x14:sparkline>"
            + "<x14:sparkline><xm:f>Other!A2:D2</xm:f><xm:sqref>E2</xm:sqref></x14:sparkline>"
            + "<x14:sparkline><xm:f>'My Data'!A3&amp;B3&lt;C3</xm:f><xm:sqref>E3</xm:sqref>"
            + "</x14:sparkline></x14:sparklines></x14:sparklineGroup>" + sparklineExtFooter);
    EXPECT_EQ(sparklineExtensionXML({SparklineGroup(SparklineGroup::Kind::stacked(), {})}, "S"),
              sparklineExtHeader
                  + R"(<x14:sparklineGroup type="stacked"><x14:sparklines></x14:sparklines>)"
                    R"(</x14:sparklineGroup>)"
                  + sparklineExtFooter);
    // An empty list still yields the wrapper elements rather than an empty string.
    EXPECT_EQ(sparklineExtensionXML({}, "S"), sparklineExtHeader + sparklineExtFooter);
}

TEST(ReadSheetSparklines, IntoTheSheetAndItsRecordOrNotAtAll) {
    zedaridev::Sheet sheet("S");
    const std::string list = "<extLst>" + sparklineExtHeader + "<x14:sparklineGroup>"
                             + oneSparklineXML() + "</x14:sparklineGroup>" + sparklineExtFooter
                             + "</extLst>";
    // The first list holds only a foreign extension, so the groups must be found in a later
    // fragment.
    sheet.preserved.write().fragments = {{"extLst", R"(<extLst><ext uri="{OTHER}"/></extLst>)"},
                                         {"extLst", list}};
    readSheetSparklines(sheet);
    ASSERT_EQ(sheet.sparklines->size(), 1u);
    EXPECT_EQ(sheet.preserved->sparklines, *sheet.sparklines);

    zedaridev::Sheet broken("S");
    // Dropping 12 characters removes "</extLst>" (9) and the "xt>" of "</ext>". The group itself
    // is complete before the cut, yet nothing from the list is kept and no exception escapes.
    broken.preserved.write().fragments = {{"extLst", list.substr(0, list.size() - 12)}};
    readSheetSparklines(broken);
    EXPECT_TRUE(broken.sparklines->empty());
    EXPECT_TRUE(broken.preserved->sparklines.empty());
}

TEST(ReadSheetExtensionRecords, ReadsRecordsAndGroupsFromOneListOrTwo) {
    const std::string records =
        R"(<ext xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" )"
        R"(uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><x14:conditionalFormattings>)"
        R"(<x14:conditionalFormatting><x14:cfRule type="dataBar" id="{A}"><x14:dataBar/>)"
        R"(</x14:cfRule></x14:conditionalFormatting></x14:conditionalFormattings></ext>)";
    const std::string groups = sparklineExtHeader + "<x14:sparklineGroup>" + oneSparklineXML()
                               + "</x14:sparklineGroup>" + sparklineExtFooter;
    const std::string both = "<extLst>" + records + groups + "</extLst>";
    struct Case {
        std::vector<std::string> lists;
        bool readsRecords;
        bool readsGroups;
    };
    // In the last case the first list lacks its closing tag; that loses its own records but not
    // the groups in the second list.
    for (const Case &c :
         {Case{{both}, true, true},
          Case{{"<extLst>" + records + "</extLst>", "<extLst>" + groups + "</extLst>"}, true, true},
          // One scan serves both: when it fails, neither is read.
          Case{{both.substr(0, both.size() - 12)}, false, false},
          Case{{"<extLst>" + records, "<extLst>" + groups + "</extLst>"}, false, true}}) {
        SCOPED_TRACE(c.lists.front());
        zedaridev::Sheet sheet("S");
        for (const std::string &list : c.lists)
            sheet.preserved.write().fragments.push_back({"extLst", list});
        const SheetExtensionRecords read = readSheetExtensionRecords(sheet);
        // A null pointer means no records were read, so the lookup below runs only when there is
        // something to look in.
        ASSERT_EQ(read.conditional != nullptr, c.readsRecords);
        if (read.conditional) {
            // Records are keyed by the rule's id attribute with its braces included.
            EXPECT_EQ(read.conditional->byID().count("{A}"), 1u);
        }
        ASSERT_EQ(read.sparklines.has_value(), c.readsGroups);
        if (read.sparklines) {
            EXPECT_EQ(read.sparklines->size(), 1u);
        }
    }
}

} // namespace
} // namespace dovevadaz
