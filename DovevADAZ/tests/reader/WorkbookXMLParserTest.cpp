/*
 * Feeds literal workbook XML through `SAXDriver::parseData` into a `WorkbookXMLParser` and
 * compares the fields the parser is left holding. The first test uses one document that mixes
 * well-formed, malformed, repeated and unknown entries; the second wraps short snippets to check
 * attribute fallbacks. The last test skips parsing and hands `applyLocalDefinedNames` a map of the
 * same shape as `parser.localNames`, then reads the result back from the sheets of a `Workbook`.
 */
#include "DovevADAZ/reader/WorkbookXMLParser.h"

#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace dovevadaz {
namespace {

using zedaridev::SheetState;
using SheetInfo = WorkbookXMLParser::SheetInfo;

// Kept apart from `workbookXML` because the same text is spliced into the input and later compared
// with the captured fragment, which must match it character for character.
const std::string externalReferences =
    R"(<externalReferences><externalReference r:id="rId8"/></externalReferences>)";
// The nested element declares its own namespace and holds text, so the comparison also covers
// declarations and character data inside a fragment.
const std::string extList = R"(<extLst><ext uri="{X}"><x:a xmlns:x="y">t</x:a></ext></extLst>)";

// The odd entries are deliberate. The relationship id appears as `r:id`, `x:id` and plain `id`,
// and numeric attributes hold `x` or `one`. Changing an entry here means changing the matching
// expectation in the test below.
const std::string workbookXML =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:x="urn:x">)"
    R"(<fileVersion appName="xl"/>)"
    R"(<workbookPr date1904="TRUE" codeName="ThisWorkbook" defaultThemeVersion="164011"/>)"
    R"(<workbookProtection lockStructure="1" lockWindows="true" lockRevision="TRUE" )"
    R"(workbookAlgorithmName="SHA-512" workbookHashValue="h" workbookSaltValue="s" )"
    R"(workbookSpinCount="100000" revisionsSpinCount="9"/>)"
    R"(<bookViews><workbookView activeTab="2"/><workbookView activeTab="1" firstSheet="1"/>)"
    R"(<unknownView/></bookViews>)"
    R"(<sheets>)"
    R"(<sheet name="Data" sheetId="1" r:id="rId1"/>)"
    R"(<sheet name="Other" sheetId="x" x:id="rId2" state="hidden"/>)"
    R"(<sheet name="Plain" id="rId3" state="Hidden"/>)"
    R"(<sheet name="Gone" state="veryHidden"/>)"
    R"(<sheet sheetId="5" r:id="rId5"/>)"
    R"(<futureSheetThing name="kept nowhere"/></sheets>)"
    R"(<definedNames>)"
    R"(<definedName name="Total">Data!$A$1 + 1</definedName>)"
    R"(<definedName name="_xlnm.Print_Area" localSheetId="0">Data!$A$1:$B$2</definedName>)"
    R"(<definedName>ignored</definedName>)"
    R"(<definedName name="Odd" localSheetId="one">Data!$C$3</definedName>)"
    R"(<definedName name="Total">Data!$A$2</definedName>)"
    R"(</definedNames>)"
    R"(<calcPr calcId="191029" iterate="1" fullCalcOnLoad="1"/>)"
    + externalReferences
    + R"(<pivotCaches><pivotCache cacheId="3" r:id="rId9"/><pivotCache cacheId="x" r:id="rId10"/>)"
      R"(<pivotCache cacheId="4" x:id="rId11"/><pivotCache cacheId="5"/></pivotCaches>)"
    + extList + "</workbook>";

TEST(WorkbookXMLParser, ReadsEveryModelledElement) {
    WorkbookXMLParser parser;
    zedaridev::SAXDriver::parseData(workbookXML, "xl/workbook.xml", parser);

    // `TRUE` in capitals switches this flag on, while the same spelling leaves `lockRevision` off
    // further down: the two attributes follow different rules for true.
    EXPECT_TRUE(parser.date1904);
    EXPECT_EQ(parser.codeName, "ThisWorkbook");
    // `date1904` and `codeName` have fields of their own and must not turn up here again; the map
    // holds just what is left of the element's attributes.
    EXPECT_EQ(parser.workbookPrAttributes,
              (std::map<std::string, std::string>{{"defaultThemeVersion", "164011"}}));
    EXPECT_TRUE(parser.protection.locksStructure);
    EXPECT_TRUE(parser.protection.locksWindows);
    EXPECT_FALSE(parser.protection.locksRevision) << "only 1 and true lock";
    EXPECT_EQ(parser.protection.algorithmName, "SHA-512");
    EXPECT_EQ(parser.protection.saltedHash, "h");
    EXPECT_EQ(parser.protection.saltValue, "s");
    // The input also carries `revisionsSpinCount="9"`, which must not overwrite the workbook's
    // count.
    EXPECT_EQ(parser.protection.spinCount, 100000);
    EXPECT_EQ(parser.protection.passwordHash, std::nullopt);
    EXPECT_EQ(parser.activeTab, 1) << "the last workbookView wins";

    // Entries keep document order, and a bad attribute costs only its own field: `sheetId="x"`
    // gives `nullopt`, a missing id or name gives an empty string. `Hidden` with a capital is no
    // known state, so that sheet is visible. `futureSheetThing` adds no entry although it has a
    // name.
    const std::vector<SheetInfo> sheets = {
        {"Data", "rId1", 1, SheetState::visible},
        {"Other", "rId2", std::nullopt, SheetState::hidden},
        {"Plain", "rId3", std::nullopt, SheetState::visible},
        {"Gone", "", std::nullopt, SheetState::veryHidden},
        {"", "rId5", 5, SheetState::visible},
    };
    EXPECT_EQ(parser.sheets, sheets);

    // `Total` occurs twice and the later text wins. `Odd` has a `localSheetId` that is no number,
    // so it lands among the workbook-wide names, and the definition without a name is dropped.
    EXPECT_EQ(parser.definedNames,
              (std::map<std::string, std::string>{{"Total", "Data!$A$2"}, {"Odd", "Data!$C$3"}}));
    EXPECT_EQ(parser.localNames, (std::map<std::int64_t, std::map<std::string, std::string>>{
                                     {0, {{"_xlnm.Print_Area", "Data!$A$1:$B$2"}}}}));
    EXPECT_EQ(parser.calcPrAttributes,
              (std::map<std::string, std::string>{
                  {"calcId", "191029"}, {"iterate", "1"}, {"fullCalcOnLoad", "1"}}));
    // Four caches go in and three come out: without a numeric `cacheId` (`x`) the whole entry is
    // dropped, whereas a missing relationship id leaves an empty string.
    EXPECT_EQ(parser.pivotCaches, (std::vector<WorkbookXMLParser::PivotCacheEntry>{
                                      {3, "rId9"}, {4, "rId11"}, {5, ""}}));

    // Elements without a field of their own are kept as raw XML in document order. The size is
    // asserted first because the lines below index the vector.
    ASSERT_EQ(parser.fragments.size(), 3u);
    EXPECT_EQ(parser.fragments[0].element, "fileVersion");
    EXPECT_EQ(parser.fragments[0].xml, R"(<fileVersion appName="xl"/>)");
    EXPECT_EQ(parser.fragments[1],
              (zedaridev::XMLFragment{"externalReferences", externalReferences}));
    EXPECT_EQ(parser.fragments[2], (zedaridev::XMLFragment{"extLst", extList}));
    // The `externalReferences` fragment uses the `r:` prefix without declaring it, so its text
    // depends on this declaration from the root.
    EXPECT_EQ(parser.rootAttributes().at("xmlns:r"),
              "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
}

TEST(WorkbookXMLParser, AttributeFallbacks) {
    struct Case {
        std::string name;
        std::string xml;
        bool date1904;
        std::int64_t activeTab;
    };
    // A missing or non-numeric `activeTab` gives 0, and a leading plus sign is accepted, so `+3`
    // gives 3. For `date1904`, `1` is true, while `yes` and an absent element are false.
    const Case cases[] = {
        {"yes is not true", R"(<workbookPr date1904="yes"/><bookViews><workbookView/></bookViews>)",
         false, 0},
        {"one", R"(<workbookPr date1904="1"/><bookViews><workbookView activeTab="x"/></bookViews>)",
         true, 0},
        {"absent", R"(<bookViews><workbookView activeTab="+3"/></bookViews>)", false, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkbookXMLParser parser;
        zedaridev::SAXDriver::parseData("<workbook>" + c.xml + "</workbook>", "xl/workbook.xml",
                                        parser);
        EXPECT_EQ(parser.date1904, c.date1904);
        EXPECT_EQ(parser.activeTab, c.activeTab);
        EXPECT_TRUE(parser.fragments.empty());
    }
}

TEST(ApplyLocalDefinedNames, PlacesNamesOnTheirSheets) {
    std::vector<zedaridev::Sheet> sheets;
    for (const char *name : {"Data", "Two", "Three"})
        sheets.emplace_back(name);
    zedaridev::Workbook workbook(std::move(sheets));
    // The outer key is a zero-based position in `workbook.sheets`. With three sheets, 9 and -1
    // match none; their texts mention `Three`, which shows that the sheet named in a reference is
    // not used to find the target.
    const std::map<std::int64_t, std::map<std::string, std::string>> names = {
        {0,
         {{"_xlnm.Print_Area", "Data!$A$1:$B$2"},
          {"_xlnm._FilterDatabase", "Data!$A$1:$A$9"},
          {"Local", "Data!$C$1"}}},
        {1, {{"_xlnm.Print_Titles", "Two!$1:$2"}, {"_xlnm.print_area", "Two!$A$1"}}},
        {9, {{"_xlnm.Print_Area", "Three!$A$1:$A$2"}}},
        {-1, {{"_xlnm.Print_Area", "Three!$A$1:$A$2"}}},
    };
    applyLocalDefinedNames(names, workbook);

    // The sheet name comes back in quotes although the input had none, so expectations need the
    // form the getter writes, not the input text.
    EXPECT_EQ(workbook.sheets[0].printAreaText(), "'Data'!$A$1:$B$2");
    // `_xlnm._FilterDatabase` was given for this sheet too, yet only the ordinary name remains:
    // neither reserved name may stay in the map.
    EXPECT_EQ(*workbook.sheets[0].definedNames,
              (std::map<std::string, std::string>{{"Local", "Data!$C$1"}}));
    EXPECT_EQ(workbook.sheets[1].printTitlesText(), "'Two'!$1:$2");
    EXPECT_EQ(*workbook.sheets[1].definedNames,
              (std::map<std::string, std::string>{{"_xlnm.print_area", "Two!$A$1"}}))
        << "reserved names match case-sensitively";
    // Neither out-of-range key may reach the last sheet, for example by clamping 9 to index 2.
    EXPECT_EQ(workbook.sheets[2].printAreaText(), std::nullopt);
    EXPECT_TRUE(workbook.sheets[2].definedNames->empty());
}

} // namespace
} // namespace dovevadaz
