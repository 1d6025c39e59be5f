/*
 * Checks the text written for xl/workbook.xml, mostly against exact strings, so the order of
 * elements and attributes and the escaping are part of what is fixed here. Small helpers build a
 * workbook from sheet names and a plan with matching ids. Tests of single pieces call one function
 * each, while the whole-part tests go through workbookPartXML and show where those pieces land.
 * The last test feeds the written part to the workbook parser and compares what comes back with
 * the model. Plans are matched to sheets by position, so a plan has to be built from a workbook
 * with the same sheets in the same order.
 */
#include "DovevADAZ/writer/WorkbookPart.h"

#include "DovevADAZ/reader/WorkbookXMLParser.h"
#include "ZedarIdev/features/PivotCache.h"
#include "ZedarIdev/features/StructuredTable.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CalculationSettings;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::Sheet;
using zedaridev::Workbook;
using zedaridev::XMLFragment;

const std::string workbookDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// A std::string and not a bare literal, so that the expected texts can be joined with +. It holds
// the root as written when no kept root attributes are merged.
const std::string rootTag =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";

Workbook workbookOf(const std::vector<std::string> &names) {
    std::vector<Sheet> sheets;
    for (const std::string &name : names)
        sheets.emplace_back(name);
    return Workbook(std::move(sheets));
}

/// Plans rId1, rId2, ... and sheet ids 1, 2, ... in sheet order.
WorkbookPartPlans plansFor(const Workbook &workbook, bool keptSource = false) {
    WorkbookPartPlans plans;
    // Decides whether the workbook's preserved attributes and fragments are merged into the part;
    // with false they are ignored even when the store is filled.
    plans.keptSource = keptSource;
    // The index counts from 0 and the ids from 1, so index 0 plans sheet1.xml, rId1 and sheet id
    // 1.
    for (std::size_t i = 0; i < workbook.sheets.size(); ++i)
        plans.sheets.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                                "rId" + std::to_string(i + 1), static_cast<std::int64_t>(i + 1)});
    return plans;
}

// The parse result is dereferenced unchecked, so the text must be a literal that parses. A single
// cell such as "F1" also works as a range.
CellRange range(const char *text) {
    return *CellRange::parse(text);
}

// Builds a table over B2:D9 in which only the filter and the name vary. The name is passed twice,
// and the rest stays fixed so that the filter alone decides the outcome of a test.
zedaridev::StructuredTable tableFiltering(std::optional<CellRange> filter, const char *name) {
    return zedaridev::StructuredTable::memberwise(name, name, range("B2:D9"), 1, 0, true, {}, {},
                                                  filter, {}, {}, {}, {}, {}, {}, {}, {}, {});
}

// The active tab counts from 0 while sheet ids count from 1, so active index 1 gives activeTab="1"
// for the sheet with sheetId="2". A workbook without names gets no definedNames element.
TEST(WorkbookPartXML, TwoSheetExampleGolden) {
    Workbook workbook = workbookOf({"Sheet1", "Sheet2"});
    workbook.setActiveIndex(1);
    EXPECT_EQ(workbookPartXML(workbook, plansFor(workbook), {}),
              workbookDeclaration + rootTag
                  + R"(<workbookPr/><bookViews><workbookView activeTab="1"/></bookViews>)"
                    R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/>)"
                    R"(<sheet name="Sheet2" sheetId="2" r:id="rId2"/></sheets>)"
                    R"(<calcPr calcId="124519" fullCalcOnLoad="1"/></workbook>)");
}

TEST(WorkbookPrXML, DateSystemAndCodeName) {
    using zedaridev::DateEpoch;
    // One row holds the attributes kept from a source, the two model values that are laid over
    // them, and the whole element expected.
    struct Case {
        const char *name;
        std::map<std::string, std::string> kept;
        DateEpoch epoch;
        std::optional<std::string> codeName;
        std::string expected;
    };
    // The model wins over the kept attributes. The 1900 system is expressed by leaving date1904
    // out, so a kept "0" disappears, while the 1904 system writes "1". A code name replaces the
    // kept one and is escaped, but its absence does not erase the kept one. Attributes come out
    // sorted by name.
    const Case cases[] = {
        {"nothing", {}, DateEpoch::system1900(), std::nullopt, "<workbookPr/>"},
        {"1904", {}, DateEpoch::system1904(), std::nullopt, R"(<workbookPr date1904="1"/>)"},
        {"a kept date1904=0 is removed",
         {{"date1904", "0"}, {"defaultThemeVersion", "164011"}},
         DateEpoch::system1900(),
         std::nullopt,
         R"(<workbookPr defaultThemeVersion="164011"/>)"},
        {"code name replaces the kept one, names sorted",
         {{"codeName", "Old"}, {"backupFile", "1"}},
         DateEpoch::system1904(),
         "This&That",
         R"(<workbookPr backupFile="1" codeName="This&amp;That" date1904="1"/>)"},
        {"a kept code name stays without one",
         {{"codeName", "Old"}},
         DateEpoch::system1900(),
         std::nullopt,
         R"(<workbookPr codeName="Old"/>)"},
    };
    for (const Case &c : cases) {
        // Names the failing row, since every row fails at the same EXPECT line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workbookPrXML(c.kept, c.epoch, c.codeName), c.expected);
    }
}

TEST(WorkbookProtectionXML, AttributesInOrderOnlyWhenProtected) {
    // A workbook without protection gives an empty string and not an empty element.
    EXPECT_EQ(workbookProtectionXML({}), "");
    // The flags are structure, windows and revisions in that order, so true, false, true yields
    // lockStructure and lockRevision but no lockWindows. A flag that is off is left out and not
    // written as "0".
    zedaridev::WorkbookProtection protection(true, false, true);
    protection.passwordHash = "CC1A";
    protection.revisionsPasswordHash = "BB11";
    protection.algorithmName = "SHA-512";
    protection.saltedHash = "h/+=";
    protection.saltValue = "s";
    // Written as plain digits, with no grouping or exponent.
    protection.spinCount = 100000;
    EXPECT_EQ(workbookProtectionXML(protection),
              R"(<workbookProtection workbookPassword="CC1A" revisionsPassword="BB11" )"
              R"(workbookAlgorithmName="SHA-512" workbookHashValue="h/+=" workbookSaltValue="s" )"
              R"(workbookSpinCount="100000" lockStructure="1" lockRevision="1"/>)");
    EXPECT_EQ(workbookProtectionXML(zedaridev::WorkbookProtection(false, true, false)),
              R"(<workbookProtection lockWindows="1"/>)");
}

TEST(CalcPrXML, KeptAttributesMeetTheSettings) {
    // Applies a change to default settings and returns them, so that each row of the table can be
    // written as a single initialiser.
    const auto settings = [](auto change) {
        CalculationSettings s;
        change(s);
        return s;
    };
    struct Case {
        const char *name;
        std::map<std::string, std::string> kept;
        CalculationSettings settings;
        std::string expected;
    };
    // Shows which side wins for each attribute. The kept calcId survives and 124519 is used only
    // when there is none, fullCalcOnLoad becomes "1" even over a kept "0", and an attribute the
    // settings do not cover, such as concurrentCalc, passes through. With iteration off, all three
    // kept iteration attributes go.
    const Case cases[] = {
        {"new workbook", {}, {}, R"(<calcPr calcId="124519" fullCalcOnLoad="1"/>)"},
        {"kept calcId kept, kept fullCalcOnLoad forced",
         {{"calcId", "191029"}, {"fullCalcOnLoad", "0"}, {"concurrentCalc", "0"}},
         {},
         R"(<calcPr calcId="191029" concurrentCalc="0" fullCalcOnLoad="1"/>)"},
        {"iteration off removes kept iteration",
         {{"iterate", "1"}, {"iterateCount", "50"}, {"iterateDelta", "0.5"}},
         {},
         R"(<calcPr calcId="124519" fullCalcOnLoad="1"/>)"},
        {"iteration on with a thousandth",
         {},
         settings([](CalculationSettings &s) {
             s.iterationEnabled = true;
             s.iterationSteps = 100;
             // The decimal has to come out as the short form "0.001", without trailing zeros or
             // binary rounding digits.
             s.iterationMaximumDifference = 0.001;
         }),
         R"(<calcPr calcId="124519" fullCalcOnLoad="1" iterate="1" iterateCount="100" )"
         R"(iterateDelta="0.001"/>)"},
        {"a difference that is not finite is left out",
         {{"iterateDelta", "0.5"}},
         settings([](CalculationSettings &s) {
             // Infinity must not reach the attribute text. The kept iterateDelta of 0.5 is dropped
             // as well, so no stale difference stands in for it.
             s.iterationMaximumDifference = std::numeric_limits<double>::infinity();
         }),
         R"(<calcPr calcId="124519" fullCalcOnLoad="1"/>)"},
        {"precision as shown and manual mode",
         {{"fullPrecision", "1"}, {"calcMode", "auto"}},
         settings([](CalculationSettings &s) {
             // The flag is the inverse of the attribute: true writes fullPrecision="0" over the
             // kept "1". When it is false, as in the next row, the attribute is left out, even if
             // "0" was kept.
             s.precisionAsShown = true;
             // A mode that is set replaces the kept one; without one the kept calcMode stays, as
             // the next row shows with autoNoTable.
             s.calcMode = CalculationSettings::CalcMode::manual;
         }),
         R"(<calcPr calcId="124519" calcMode="manual" fullCalcOnLoad="1" fullPrecision="0"/>)"},
        {"no mode keeps the kept one, full precision removes the kept flag",
         {{"calcMode", "autoNoTable"}, {"fullPrecision", "0"}},
         {},
         R"(<calcPr calcId="124519" calcMode="autoNoTable" fullCalcOnLoad="1"/>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calcPrXML(c.kept, c.settings), c.expected);
    }
}

TEST(QualifiedDefinedNameValue, QualifiesRangesOfAnySheetName) {
    struct Case {
        const char *sheet;
        const char *value;
        const char *expected;
    };
    // Only a value that is wholly a cell, column or row range without a sheet gets the prefix.
    // Formulas, values that already name a sheet, a lone "C", the mixed "A:3", numbers and
    // booleans come back unchanged. The sheet name is quoted with its apostrophes doubled, so
    // O'Brien gives 'O''Brien'!, and names like 2019, R1C1 or TRUE cannot be taken for a number, a
    // reference or a boolean.
    const Case cases[] = {
        {"O'Brien", "$B$2:$D$9", "'O''Brien'!$B$2:$D$9"},
        {"My Sheet", "A1:B2", "'My Sheet'!A1:B2"},
        {"2019", "A:C", "'2019'!A:C"},
        {"R1C1", "1:3", "'R1C1'!1:3"},
        {"TRUE", "$A$1", "'TRUE'!$A$1"},
        {"Sheet1", "SUM(A1)", "SUM(A1)"},
        {"Sheet1", "Sheet2!A1", "Sheet2!A1"},
        {"Sheet1", "'O''Brien'!A1", "'O''Brien'!A1"},
        {"Sheet1", "C", "C"},
        {"Sheet1", "A:3", "A:3"},
        {"Sheet1", "0.5", "0.5"},
        {"Sheet1", "TRUE", "TRUE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + " " + c.value);
        // The value comes first and the sheet second; both are text, so swapping them would still
        // compile.
        EXPECT_EQ(qualifiedDefinedNameValue(c.value, c.sheet), c.expected);
    }
}

// Fixes the order of the list: workbook names first, sorted, then sheet by sheet its own names,
// sorted, followed by its print name. localSheetId is the sheet's position from 0, not its
// sheetId.
TEST(DefinedNamesXML, SheetNamesWithPrintSettingsAndOwnNames) {
    Workbook workbook = workbookOf({"O'Brien", "My Sheet", "2019", "R1C1", "TRUE"});
    // The expected text depends on these exact names, so the test stops here if the workbook
    // altered one.
    ASSERT_EQ(workbook.sheetNames(),
              (std::vector<std::string>{"O'Brien", "My Sheet", "2019", "R1C1", "TRUE"}));
    // Given out of order to show the sorting, and with &, quotes and < in a value to show the
    // escaping of element text.
    workbook.definedNames.write() = {{"Zed", "1"}, {"Alpha", "'My Sheet'!$A$1 & \"<\""}};
    workbook.modifySheet(0, [](Sheet &sheet) {
        sheet.printArea.write() = {range("B2:D9")};
        sheet.definedNames.write() = {{"Cols", "A:C"}, {"Rows", "1:3"}};
    });
    workbook.modifySheet(4, [](Sheet &sheet) {
        // Row numbers count from 1 and both ends are included, so {1, 3} is written as $1:$3.
        sheet.printTitleRows = Sheet::IndexRange{1, 3};
        sheet.definedNames.write() = {{"Sum", "SUM(A1)"}, {"Other", "Sheet2!A1"}};
    });
    EXPECT_EQ(
        definedNamesXML(workbook, plansFor(workbook)),
        "<definedNames>"
        R"(<definedName name="Alpha">'My Sheet'!$A$1 &amp; &quot;&lt;&quot;</definedName>)"
        R"(<definedName name="Zed">1</definedName>)"
        R"(<definedName name="Cols" localSheetId="0">'O''Brien'!A:C</definedName>)"
        R"(<definedName name="Rows" localSheetId="0">'O''Brien'!1:3</definedName>)"
        R"(<definedName name="_xlnm.Print_Area" localSheetId="0">'O''Brien'!$B$2:$D$9</definedName>)"
        R"(<definedName name="Other" localSheetId="4">Sheet2!A1</definedName>)"
        R"(<definedName name="Sum" localSheetId="4">SUM(A1)</definedName>)"
        R"(<definedName name="_xlnm.Print_Titles" localSheetId="4">'TRUE'!$1:$3</definedName>)"
        "</definedNames>");
    // With nothing to name, the result is empty and not an empty definedNames element.
    EXPECT_EQ(definedNamesXML(workbookOf({"Sheet1"}), plansFor(workbookOf({"Sheet1"}))), "");
}

TEST(DefinedNamesXML, FilterDatabaseUnlessOneTableOwnsTheFilter) {
    struct Case {
        const char *name;
        // One entry for each table on the sheet; nullopt stands for a table that has no filter.
        std::vector<std::optional<CellRange>> tableFilters;
        bool written;
    };
    // The sheet filter is B2:D9 in every row. The hidden name is left out only when the sheet has
    // exactly one table and its filter equals that range; a second table, a filter of B2:D5 or no
    // table filter at all brings it back.
    const Case cases[] = {
        {"no table", {}, true},
        {"one owning table", {range("B2:D9")}, false},
        {"two tables with the filter", {range("B2:D9"), range("B2:D9")}, true},
        {"one table with another filter", {range("B2:D5")}, true},
        {"one table without a filter", {std::nullopt}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workbook workbook = workbookOf({"First", "It's"});
        // The filter sits on the second sheet, so the position 1 shows up in localSheetId and its
        // name needs the doubled apostrophe.
        workbook.modifySheet(1, [](Sheet &sheet) { sheet.autoFilter = range("B2:D9"); });
        WorkbookPartPlans plans = plansFor(workbook);
        // Tables are planned under the sheet's position, here 1, and get distinct names. The first
        // row has no filters, so the loop adds nothing.
        for (std::size_t i = 0; i < c.tableFilters.size(); ++i)
            plans.tables[1].push_back(
                {tableFiltering(c.tableFilters[i], i == 0 ? "T1" : "T2"), "", "", 1});
        EXPECT_EQ(definedNamesXML(workbook, plans),
                  c.written ? "<definedNames><definedName name=\"_xlnm._FilterDatabase\" "
                              "localSheetId=\"1\" hidden=\"1\">'It''s'!$B$2:$D$9</definedName>"
                              "</definedNames>"
                            : "");
    }
}

TEST(WorkbookPartXML, KeptChildrenAndRootAttributesMergeInOrder) {
    Workbook workbook = workbookOf({"Sheet1"});
    zedaridev::PreservationStore &store = workbook.preserved.write();
    store.sourceFormat = zedaridev::SheetFormat::xlsx;
    // Kept root attributes are merged with the ones the writer needs: the kept xmlns replaces the
    // default, xmlns:r is added, and namespace declarations come before mc:Ignorable, each group
    // sorted.
    store.workbookRootAttributes = {{"xmlns", "urn:kept-main"},
                                    {"xmlns:x15", "urn:x15"},
                                    {"mc:Ignorable", "x15"},
                                    {"xmlns:mc", "urn:mc"}};
    store.workbookPrAttributes = {{"filterPrivacy", "1"}};
    store.calcPrAttributes = {{"calcId", "191029"}};
    // Listed out of order on purpose, as each fragment must be written at its place in the
    // workbook element. The unknown futureElement goes to the end. The calcPr fragment is not
    // copied, because calcPr is built from calcPrAttributes; hence calcId is 191029 and not 1, and
    // the element appears once.
    store.workbookFragments = {
        {"extLst", "<extLst/>"},
        {"futureElement", "<futureElement/>"},
        {"calcPr", "<calcPr calcId=\"1\"/>"},
        {"fileVersion", "<fileVersion appName=\"xl\"/>"},
        {"externalReferences", "<externalReferences/>"},
    };
    const std::string expected =
        workbookDeclaration
        + R"(<workbook xmlns="urn:kept-main" xmlns:mc="urn:mc" )"
          R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
          R"(xmlns:x15="urn:x15" mc:Ignorable="x15">)"
          R"(<fileVersion appName="xl"/><workbookPr filterPrivacy="1"/>)"
          R"(<bookViews><workbookView activeTab="0"/></bookViews>)"
          R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets>)"
          R"(<externalReferences/><calcPr calcId="191029" fullCalcOnLoad="1"/>)"
          R"(<extLst/><futureElement/></workbook>)";
    // The store stays filled for both calls, so the two results differ through keptSource alone.
    EXPECT_EQ(workbookPartXML(workbook, plansFor(workbook, true), {}), expected);

    // A source of another format keeps nothing of the workbook part.
    EXPECT_EQ(workbookPartXML(workbook, plansFor(workbook, false), {}),
              workbookDeclaration + rootTag
                  + R"(<workbookPr/><bookViews><workbookView activeTab="0"/></bookViews>)"
                    R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets>)"
                    R"(<calcPr calcId="124519" fullCalcOnLoad="1"/></workbook>)");
}

TEST(WorkbookPartXML, ReadsBackThroughTheWorkbookReader) {
    // The names carry characters that need care in attributes and in quoted references.
    Workbook workbook = workbookOf({"Data", "Hidden <1>", "Deep", "O'Brien"});
    workbook.modifySheet(1, [](Sheet &sheet) { sheet.state = zedaridev::SheetState::hidden; });
    workbook.modifySheet(2, [](Sheet &sheet) { sheet.state = zedaridev::SheetState::veryHidden; });
    workbook.modifySheet(3, [](Sheet &sheet) {
        // Two areas become one name, with the sheet prefix repeated for each and a comma between
        // them; the single cell F1 is written as $F$1.
        sheet.printArea.write() = {range("B2:D9"), range("F1")};
        sheet.definedNames.write() = {{"Local", "A1:B2"}};
    });
    workbook.setActiveIndex(3);
    workbook.epoch = zedaridev::DateEpoch::system1904();
    workbook.codeName = "ThisWorkbook";
    workbook.protection = zedaridev::WorkbookProtection(true, true, false);
    workbook.protection.algorithmName = "SHA-512";
    workbook.protection.saltedHash = "hash";
    workbook.protection.saltValue = "salt";
    workbook.protection.spinCount = 100000;
    workbook.definedNames.write() = {{"Total", "Data!$A$1+1"}};
    workbook.calculationSettings.iterationEnabled = true;
    workbook.calculationSettings.iterationSteps = 7;
    workbook.calculationSettings.iterationMaximumDifference = 0.001;

    WorkbookPartPlans plans = plansFor(workbook);
    // Replaces the planned ids of the third sheet, which shows that sheetId and r:id come from the
    // plan and not from the position. The quote and ampersand in the id must survive escaping and
    // parsing.
    plans.sheets[2] = {"xl/worksheets/sheet9.xml", "rId12\"&", 9};
    // The ids 3 and 4 and the relationship ids are what the part carries for each cache; the
    // assertion on pivotCaches expects both pairs in this order.
    const std::vector<WorkbookWriter::CachePlan> caches = {
        {zedaridev::PivotCache(range("A1:C9"), "Data", {}, std::nullopt, false, std::nullopt), 3,
         "xl/pivotCache/pivotCacheDefinition1.xml", std::nullopt, "rId20"},
        {zedaridev::PivotCache(range("A1:B5"), "Data", {}, std::nullopt, false, std::nullopt), 4,
         "xl/pivotCache/pivotCacheDefinition2.xml", std::nullopt, "rId21"},
    };

    WorkbookXMLParser parser;
    zedaridev::SAXDriver::parseData(workbookPartXML(workbook, plans, caches), "xl/workbook.xml",
                                    parser);
    using SheetInfo = WorkbookXMLParser::SheetInfo;
    EXPECT_EQ(parser.sheets, (std::vector<SheetInfo>{
                                 {"Data", "rId1", 1, zedaridev::SheetState::visible},
                                 {"Hidden <1>", "rId2", 2, zedaridev::SheetState::hidden},
                                 {"Deep", "rId12\"&", 9, zedaridev::SheetState::veryHidden},
                                 {"O'Brien", "rId4", 4, zedaridev::SheetState::visible},
                             }));
    EXPECT_TRUE(parser.date1904);
    EXPECT_EQ(parser.codeName, "ThisWorkbook");
    EXPECT_EQ(parser.activeTab, 3);
    EXPECT_EQ(parser.protection, workbook.protection);
    EXPECT_EQ(parser.definedNames, *workbook.definedNames);
    // Names with a localSheetId are collected under the sheet position, here 3, apart from the
    // workbook names. "Local" went in as A1:B2 and comes back qualified, so this map is not equal
    // to the sheet's own definedNames.
    EXPECT_EQ(parser.localNames,
              (std::map<std::int64_t, std::map<std::string, std::string>>{
                  {3,
                   {{"Local", "'O''Brien'!A1:B2"},
                    {"_xlnm.Print_Area", "'O''Brien'!$B$2:$D$9,'O''Brien'!$F$1"}}}}));
    EXPECT_EQ(parser.calcPrAttributes,
              (std::map<std::string, std::string>{{"calcId", "124519"},
                                                  {"fullCalcOnLoad", "1"},
                                                  {"iterate", "1"},
                                                  {"iterateCount", "7"},
                                                  {"iterateDelta", "0.001"}}));
    EXPECT_EQ(parser.pivotCaches,
              (std::vector<WorkbookXMLParser::PivotCacheEntry>{{3, "rId20"}, {4, "rId21"}}));
    // No written element may end up as an unparsed fragment, or the next write would treat it as
    // kept content.
    EXPECT_TRUE(parser.fragments.empty());
}

} // namespace
} // namespace dovevadaz
