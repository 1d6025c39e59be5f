/*
 * Checks what SheetParser makes of the parts of a worksheet around its cells: properties, views,
 * columns, protection, print settings, merges, links, conditional formats, validations and
 * filters. Apart from two tests that drive ColumnRuns directly, each test hands readPart a piece
 * of XML, which is wrapped in a worksheet root, streamed through SAXDriver into a new parser and
 * returned as a sheet to compare with values built by hand. Styles come from one shared fixture.
 * Where the model cannot hold a block, the tests look at the text in preserved->fragments and at
 * the matching flag on the sheet.
 */
#include "DovevADAZ/reader/ColumnRuns.h"
#include "DovevADAZ/reader/SheetParser.h"
#include "DovevADAZ/tests/reader/PieceSource.h"
#include "ZedarIdev/cells/Table.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellValue;
using zedaridev::ColumnDimension;
using zedaridev::SAXDriver;
using zedaridev::Sheet;

/// Cell formats: 0 default, 1 unlocked; differential styles: bold, italic, red fill.
const StylesParser &fixtureStyles() {
    // Parsed once, on first use, and kept for the rest of the run, so the reference returned here
    // and the pointer handed to each parser stay valid.
    static const std::shared_ptr<StylesParser> styles = [] {
        auto parsed = std::make_shared<StylesParser>();
        const std::string part =
            R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
            R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
            R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills>)"
            R"(<borders count="1"><border/></borders>)"
            R"(<cellXfs count="2"><xf numFmtId="0" fontId="0"/>)"
            R"(<xf numFmtId="0" fontId="0" applyProtection="1"><protection locked="0"/></xf>)"
            R"(</cellXfs><dxfs count="3"><dxf><font><b/></font></dxf><dxf><font><i/></font></dxf>)"
            R"(<dxf><fill><patternFill><bgColor rgb="FFFF0000"/></patternFill></fill></dxf>)"
            R"(</dxfs></styleSheet>)";
        SAXDriver::parseData(part, "xl/styles.xml", *parsed);
        // Done once, after the parse and before the fixture is shared, so no test has to do it.
        parsed->prepareLookups();
        return parsed;
    }();
    return *styles;
}

// Extra inputs for readPart: relationships for the tests that use ids, and a limit on the cells
// that merges may create. With no limit set the parser keeps its own default, which
// ManyLargeMergesStayWithinTheDefaultLimit relies on.
struct Options {
    std::vector<zedaridev::Relationship> relationships;
    std::optional<std::int64_t> mergeCellLimit;
};

/// Reads a worksheet whose root holds `body`, fed in pieces of 5 bytes; the read must not fail.
Sheet readPart(const std::string &body, const Options &options = {}) {
    static const std::vector<CellValue> strings = {CellValue::text("zero")};
    SheetParser parser("Sheet1", strings, {}, &fixtureStyles(), zedaridev::DateEpoch::system1900(),
                       /*dataOnly=*/false, options.relationships);
    if (options.mergeCellLimit)
        parser.setMergeCellLimit(*options.mergeCellLimit);
    const std::string xml =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        + body + "</worksheet>";
    // With pieces of 5 bytes, tags, attribute values and texts longer than that are cut across
    // feeds, so a reading that relied on whole tokens arriving at once would show up in these
    // tests. An error comes back as a sentence and so appears in the failure message.
    const std::string error = zedaridev::testsupport::sheetErrorSentence([&] {
        SAXDriver::parseStream(testsupport::piecesOf(xml, 5), "xl/worksheets/sheet1.xml", parser);
    });
    // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void.
    EXPECT_EQ(error, "(no error)");
    // Comes after the last piece and before the sheet is taken; the parser is not used again after
    // that.
    parser.finish();
    return parser.takeSheet();
}

// The expected value starts from the defaults, so an attribute that is not given must leave its
// field alone. The tab colour is written in lower case and has to equal its upper-case form. A
// range with an open end, such as B2:, gives no dimension at all instead of a partial one.
TEST(SheetParserSettings, PropertiesAndDimension) {
    const Sheet sheet =
        readPart(R"(<sheetPr codeName="Sheet9" filterMode="yes"><tabColor rgb="ff00ff00"/>)"
                 R"(<outlinePr summaryBelow="0"/><pageSetUpPr fitToPage="1"/></sheetPr>)"
                 R"(<dimension ref="B2:D9"/>)");
    zedaridev::SheetProperties expected;
    expected.codeName = "Sheet9";
    expected.filterMode = false; // only "1" and "true" are true
    expected.tabColor = zedaridev::Color::rgb("FF00FF00");
    expected.summaryBelow = false;
    expected.fitsToPage = true;
    EXPECT_EQ(sheet.properties, expected);
    // B2:D9 in the order first row, first column, last row, last column.
    EXPECT_EQ(sheet.declaredDimension, CellRange(2, 2, 9, 4));

    EXPECT_EQ(readPart(R"(<dimension ref="B2:"/>)").declaredDimension, std::nullopt);
    EXPECT_EQ(readPart("<sheetPr/>").properties, zedaridev::SheetProperties{});
}

// Each case edits a default view, so a field it leaves alone must come out at its default. The
// freeze cell is compared beside the view, because a pane gives one just when its state is frozen
// or frozenSplit and its top-left cell is given and is not A1.
TEST(SheetParserSettings, ViewSelectionAndPanes) {
    using zedaridev::SheetView;
    // The function changes a default view into the expected one. The freeze cell is the first cell
    // that still scrolls: B2 with one frozen row and one frozen column.
    struct Case {
        std::string_view name;
        std::string views;
        std::function<void(SheetView &)> expected;
        std::optional<CellRef> freezePanes;
    };
    // Two kinds of repetition behave differently here. A second view replaces the first as a
    // whole, so tabSelected from the first is lost although the second does not mention it.
    // Selections within one view are merged attribute by attribute. A zoom that is not a number
    // leaves the default.
    const std::vector<Case> cases = {
        {"no attributes", "<sheetView/>", [](SheetView &) {}, std::nullopt},
        {"top-left A1 is stored as none", R"(<sheetView topLeftCell="A1" zoomScale="x"/>)",
         [](SheetView &) {}, std::nullopt},
        {"every attribute",
         R"(<sheetView showGridLines="0" zoomScale="85" tabSelected="1" showRowColHeaders="false")"
         R"( showZeros="0" rightToLeft="true" topLeftCell="B3" view="pageBreakPreview"/>)",
         [](SheetView &v) {
             v.showsGridLines = false;
             v.zoomScale = 85;
             v.tabSelected = true;
             v.showsRowColumnHeaders = false;
             v.showsZeros = false;
             v.rightToLeft = true;
             // CellRef takes the row first, so B3 is (3, 2).
             v.topLeftCell = CellRef(3, 2);
             v.kind = SheetView::Kind::pageBreakPreview;
         },
         std::nullopt},
        {"unknown kind reads as normal", R"(<sheetView view="outline"/>)", [](SheetView &) {},
         std::nullopt},
        {"a later view replaces an earlier one",
         R"(<sheetView tabSelected="1" zoomScale="50"/><sheetView zoomScale="70"/>)",
         [](SheetView &v) { v.zoomScale = 70; }, std::nullopt},
        {"frozen pane with its selections; the last attribute given wins",
         R"(<sheetView><pane xSplit="1" ySplit="1" topLeftCell="B2" state="frozen"/>)"
         R"(<selection pane="topRight" activeCell="C1" sqref="C1"/>)"
         R"(<selection pane="bottomLeft" sqref="A4:A6 C9"/></sheetView>)",
         [](SheetView &v) {
             // The second selection has no active cell, so C1 from the first one remains, while
             // its sqref replaces the earlier one.
             v.activeCell = "C1";
             v.selectedRanges = "A4:A6 C9";
         },
         CellRef(2, 2)},
        {"frozenSplit", R"(<sheetView><pane topLeftCell="D5" state="frozenSplit"/></sheetView>)",
         [](SheetView &) {}, CellRef(5, 4)},
        {"frozen at A1 is no freeze",
         R"(<sheetView><pane topLeftCell="A1" state="frozen"/></sheetView>)", [](SheetView &) {},
         std::nullopt},
        {"a split is no freeze, and is kept as a split",
         R"(<sheetView><pane xSplit="900" topLeftCell="B2" state="split"/></sheetView>)",
         [](SheetView &v) {
             // xSplit is the 900 given; ySplit is absent and reads as 0, and the pane name falls
             // back to topLeft.
             v.split = SheetView::Split{900, 0, CellRef(2, 2), "topLeft"};
         },
         std::nullopt},
        {"frozen without a top-left cell", R"(<sheetView><pane state="frozen"/></sheetView>)",
         [](SheetView &) {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Sheet sheet = readPart("<sheetViews>" + c.views + "</sheetViews>");
        SheetView expected;
        c.expected(expected);
        EXPECT_EQ(sheet.view, expected);
        EXPECT_EQ(sheet.freezePanes(), c.freezePanes);
    }
}

// An element without attributes must equal the default properties. The same object is then filled
// in for the second read, in which "1" and "true" both count as true.
TEST(SheetParserSettings, SheetFormatDefaults) {
    zedaridev::SheetFormatProperties expected;
    EXPECT_EQ(readPart("<sheetFormatPr/>").sheetFormat, expected);
    expected.baseColumnWidth = 10;
    expected.defaultColumnWidth = 9.5;
    expected.defaultRowHeight = 20.25;
    expected.customHeight = true;
    expected.zeroHeight = true;
    EXPECT_EQ(readPart(R"(<sheetFormatPr baseColWidth="10" defaultColWidth="9.5" )"
                       R"(defaultRowHeight="20.25" customHeight="1" zeroHeight="true"/>)")
                  .sheetFormat,
              expected);
}

// Checks how col elements end up as one dimension per column, with overlaps, clamping at column
// 16,384 and elements that are ignored. A case lists the spans that should survive; the loop at
// the end spreads them out, because columnDimensions gives a map keyed by column that leaves out
// columns at the default.
TEST(SheetParserSettings, Columns) {
    ColumnDimension wideHidden;
    wideHidden.width = 12.5;
    wideHidden.hidden = true;
    ColumnDimension grouped;
    grouped.outlineLevel = 2;
    grouped.collapsed = true;
    grouped.bestFit = true;
    ColumnDimension unlocked;
    // Format 1 of the fixture, the unlocked one, which the style attribute below refers to.
    unlocked.style = fixtureStyles().style(1);
    ColumnDimension narrow;
    narrow.width = 3;
    struct Case {
        std::string_view name;
        std::string cols;
        /// Expected (first, last, dimension) spans; every other column is default.
        std::vector<std::tuple<std::int64_t, std::int64_t, ColumnDimension>> spans;
    };
    // In the overlap case columns 1 to 10 start narrow, 4 to 6 are then replaced, and 9 to 20 are
    // set back to the default. Columns 9 and 10 therefore drop out, and 1 to 3, 4 to 6 and 7 to 8
    // remain. The customWidth attribute of the first case leaves no trace in the expected
    // dimension.
    const std::vector<Case> cases = {
        {"a span",
         R"(<col min="2" max="4" width="12.5" hidden="1" customWidth="1"/>)",
         {{2, 4, wideHidden}}},
        {"every column", R"(<col min="1" max="16384" width="3"/>)", {{1, 16384, narrow}}},
        {"outline and style",
         R"(<col min="5" max="5" outlineLevel="2" collapsed="1" bestFit="1"/>)"
         R"(<col min="6" max="7" style="1"/>)",
         {{5, 5, grouped}, {6, 7, unlocked}}},
        {"min 0, no max, max below min, unreadable min are ignored",
         R"(<col min="0" max="3" width="3"/><col min="2" width="3"/>)"
         R"(<col min="5" max="4" width="3"/><col min="x" max="4" width="3"/>)",
         {}},
        {"a later span replaces part of an earlier one, also with the default",
         R"(<col min="1" max="10" width="3"/><col min="4" max="6" hidden="1" width="12.5"/>)"
         R"(<col min="9" max="20"/>)",
         {{1, 3, narrow}, {4, 6, wideHidden}, {7, 8, narrow}}},
        {"a span past the last column is clamped",
         R"(<col min="16000" max="99999999" width="3"/>)",
         {{16000, 16384, narrow}}},
        {"a span starting past the last column changes nothing",
         R"(<col min="16385" max="20000" width="3"/>)",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Sheet sheet = readPart("<cols>" + c.cols + "</cols>");
        std::map<std::int64_t, ColumnDimension> expected;
        // emplace keeps the first entry for a column, so the spans listed for one case must not
        // overlap.
        for (const auto &[first, last, dimension] : c.spans)
            for (std::int64_t column = first; column <= last; ++column)
                expected.emplace(column, dimension);
        EXPECT_EQ(sheet.primaryTable().columnDimensions(), expected);
    }
}

// Compares the span splitting in ColumnRuns with the simplest model there is, one array slot per
// column, so a mistake at the edge of an overlap shows up as a column that differs. The seed is
// fixed, so a failure comes back on the next run with the same standard library.
TEST(ColumnRunsAssign, MatchesColumnByColumnAssignment) {
    // Random overlapping spans, some reaching past the sheet, against a plain array.
    std::mt19937 random(20261212);
    // Reaches below column 1 and past column 16,384. Both ends are drawn separately, so the last
    // column can also lie before the first, and such a span must change nothing.
    std::uniform_int_distribution<std::int64_t> column(-5, 16'400);
    std::uniform_int_distribution<int> width(0, 3);
    ColumnRuns runs;
    // One slot more than there are columns, so that the index is the column number; slot 0 stays
    // unused.
    std::vector<ColumnDimension> plain(16'385);
    for (int i = 0; i < 2'000; ++i) {
        std::int64_t first = column(random);
        std::int64_t last = column(random);
        if (i % 3 == 0)
            last = first + width(random); // many short spans to split the long ones
        ColumnDimension dimension;
        // A draw of 0 leaves the dimension at its default. Assigning it must still wipe what
        // earlier spans left in those columns.
        if (const int w = width(random); w > 0)
            dimension.width = w;
        runs.assign(first, last, dimension);
        // The bounds do the clamping that assign is expected to do: a span from -3 to 4 fills
        // slots 1 to 4, and a reversed span or one wholly past the sheet fills none.
        for (std::int64_t c = std::max<std::int64_t>(first, 1);
             c <= std::min<std::int64_t>(last, 16'384); ++c)
            plain[c] = dimension;
    }
    // Slots at the default are left out, because columns() is expected to report just the columns
    // that differ from it.
    std::map<std::int64_t, ColumnDimension> expected;
    for (std::int64_t c = 1; c <= 16'384; ++c)
        if (!plain[c].isDefault())
            expected.emplace(c, plain[c]);
    EXPECT_EQ(runs.columns(), expected);
}

// Each assignment covers the whole sheet, so it has to replace the run before it; runs that piled
// up would make the count, the memory and the time grow with the number of col elements. The last
// width is 99,999 % 7 = 4, and each of the 16,384 columns reports it.
TEST(ColumnRunsAssign, ManyWholeSheetSpansLeaveOneRun) {
    ColumnRuns runs;
    ColumnDimension dimension;
    for (int i = 0; i < 100'000; ++i) {
        dimension.width = i % 7;
        runs.assign(1, 16'384, dimension);
    }
    EXPECT_EQ(runs.runCount(), 1u);
    EXPECT_EQ(runs.columns().size(), 16'384u);
}

// In the file, attributes such as formatColumns and objects say what is locked, while the model
// says what is allowed. So formatColumns="0" allows formatting columns, and objects="1" forbids
// editing objects. Attributes that are not given have defaults of their own: selecting cells and
// editing scenarios stay allowed, formatting cells does not.
TEST(SheetParserSettings, SheetProtectionInvertsItsFlags) {
    using zedaridev::SheetProtection;
    const Sheet sheet = readPart(
        R"(<sheetProtection sheet="1" formatColumns="0" objects="1" algorithmName="SHA-512")"
        R"( hashValue="aGFzaA==" saltValue="c2FsdA==" spinCount="100000" password="CC1A"/>)");
    // Allowed: selecting cells and formatting columns; forbidden: objects and the rest.
    SheetProtection expected(/*enabled=*/true, /*allowsSelectingLockedCells=*/true,
                             /*allowsSelectingUnlockedCells=*/true,
                             /*allowsFormattingCells=*/false, /*allowsFormattingColumns=*/true,
                             false, false, false, false, false, false, false, false, false,
                             /*allowsEditingObjects=*/false, /*allowsEditingScenarios=*/true);
    // The texts are taken over as they stand. The hashValue attribute lands in saltedHash and the
    // password attribute in passwordHash, and both can be present at once.
    expected.algorithmName = "SHA-512";
    expected.saltedHash = "aGFzaA==";
    expected.saltValue = "c2FsdA==";
    expected.spinCount = 100'000;
    expected.passwordHash = "CC1A";
    EXPECT_EQ(sheet.protection, expected);
    EXPECT_FALSE(sheet.protection.allowsSorting);

    // Without the sheet attribute protection is off, yet the single flags are still read and
    // inverted, so the settings are not lost while protection is off.
    const Sheet open = readPart(R"(<sheetProtection selectLockedCells="1" sort="0"/>)");
    EXPECT_FALSE(open.protection.enabled);
    EXPECT_FALSE(open.protection.allowsSelectingLockedCells);
    EXPECT_TRUE(open.protection.allowsSorting);
}

// A protected range needs a readable sqref: the one with an open end and the one with none are
// dropped, and Inputs is left. Scenarios are more lenient, as the one without any input cells is
// still kept.
TEST(SheetParserSettings, ProtectedRangesAndScenarios) {
    const Sheet sheet = readPart(
        R"(<protectedRanges><protectedRange name="Inputs" sqref="A1:B2 D4" spinCount="7")"
        R"( securityDescriptor="O:WD"/><protectedRange name="Bad" sqref="A1:"/>)"
        R"(<protectedRange name="None"/></protectedRanges>)"
        R"(<scenarios current="1" show="0" sqref="B1:B3"><inputCells r="A1" val="9"/>)"
        R"(<scenario name="Best" locked="1" user="ann" comment="c">)"
        R"(<inputCells r="B1" val="10" numFmtId="4" deleted="1"/><inputCells r="B!" val="x"/>)"
        R"(<inputCells r="B2"/></scenario><scenario name="Empty"/></scenarios>)");
    ASSERT_EQ(sheet.protectedRanges->size(), 1u);
    const zedaridev::ProtectedRange &range = sheet.protectedRanges->front();
    EXPECT_EQ(range.name, "Inputs");
    EXPECT_EQ(range.ranges, *zedaridev::MultiCellRange::parse("A1:B2 D4"));
    EXPECT_EQ(range.spinCount, 7);
    EXPECT_EQ(range.securityDescriptor, "O:WD");
    EXPECT_EQ(range.passwordHash, std::nullopt);

    const zedaridev::ScenarioList &list = *sheet.scenarios;
    // current and show are read as numbers, so show="0" gives 0 and not false.
    EXPECT_EQ(list.current, 1);
    EXPECT_EQ(list.shown, 0);
    EXPECT_EQ(list.ranges, zedaridev::MultiCellRange::parse("B1:B3"));
    ASSERT_EQ(list.scenarios.size(), 2u);
    const zedaridev::Scenario &best = list.scenarios[0];
    EXPECT_EQ(best.name, "Best");
    EXPECT_TRUE(best.locked);
    EXPECT_FALSE(best.hidden);
    EXPECT_EQ(best.user, "ann");
    EXPECT_EQ(best.comment, "c");
    // The input cell outside a scenario and the one with an unreadable address are skipped.
    ASSERT_EQ(best.cells.size(), 2u);
    EXPECT_EQ(best.cells[0].ref, CellRef(1, 2));
    EXPECT_EQ(best.cells[0].value, "10");
    EXPECT_EQ(best.cells[0].numberFormatID, 4);
    EXPECT_TRUE(best.cells[0].deleted);
    EXPECT_EQ(best.cells[1].ref, CellRef(2, 2));
    // This input cell has no val attribute; it is kept with an empty text.
    EXPECT_EQ(best.cells[1].value, "");
    EXPECT_TRUE(list.scenarios[1].cells.empty());
}

// Reads the print blocks together in one part, with values that cannot be read placed beside good
// ones, so that one bad value must not spoil its neighbours.
TEST(SheetParserSettings, PrintSettings) {
    const Sheet sheet = readPart(
        R"(<printOptions horizontalCentered="1" gridLines="true" headings="0"/>)"
        R"(<pageMargins left="0.5" right="x"/>)"
        R"(<pageSetup orientation="landscape" paperSize="9" scale="80" fitToWidth="1")"
        R"( fitToHeight="0" firstPageNumber="3" useFirstPageNumber="1" r:id="rId4"/>)"
        R"(<headerFooter differentFirst="1" alignWithMargins="0"><oddHeader>&amp;CPage</oddHeader>)"
        R"(<evenFooter></evenFooter><firstFooter>&amp;L&amp;"Arial,Bold"x</firstFooter></headerFooter>)"
        R"(<rowBreaks count="3"><brk id="5" max="16383" man="1"/><brk id="0"/><brk id="5"/>)"
        R"(<brk id="x"/></rowBreaks><brk id="9"/><colBreaks><brk id="3"/></colBreaks>)");
    zedaridev::PrintOptions options;
    options.horizontalCentered = true;
    options.gridLines = true;
    EXPECT_EQ(sheet.printOptions, options);
    zedaridev::PageMargins margins;
    // The right margin is not a number, so just the left one differs from the defaults.
    margins.left = 0.5;
    EXPECT_EQ(sheet.pageMargins, margins);
    zedaridev::PageSetup setup;
    setup.orientation = zedaridev::PageSetup::Orientation::landscape;
    setup.paperSize = 9;
    setup.scale = 80;
    setup.fitToWidth = 1;
    setup.fitToHeight = 0;
    setup.firstPageNumber = 3;
    setup.usesFirstPageNumber = true;
    EXPECT_EQ(sheet.pageSetup, setup);
    // The id is not part of the page setup value. It is held with the preserved data, next to the
    // relationships it refers to.
    EXPECT_EQ(sheet.preserved->pageSetupRelationshipId, "rId4");
    zedaridev::HeaderFooter headerFooter;
    headerFooter.differentFirst = true;
    headerFooter.alignWithMargins = false;
    headerFooter.oddHeader = "&CPage";
    // The element is present but empty, so an empty text is expected. In the two other texts the
    // escaped ampersands come out as plain ones.
    headerFooter.evenFooter = "";
    headerFooter.firstFooter = "&L&\"Arial,Bold\"x";
    EXPECT_EQ(sheet.headerFooter, headerFooter);
    // Of the four row breaks, the one with id 0 and the one with id x are dropped, while the
    // repeated 5 is kept twice. The break with id 9 stands between the two blocks and counts for
    // neither.
    EXPECT_EQ(*sheet.rowBreaks, (std::vector<std::int64_t>{5, 5}));
    EXPECT_EQ(*sheet.columnBreaks, (std::vector<std::int64_t>{3}));
}

// useFirstPageNumber has three outcomes: absent gives no value, "1" gives true, as PrintSettings
// shows, and "true" gives false, unlike the flags of other elements. An unknown orientation gives
// none, which differs from the word default. The relationship id is found by its namespace, so
// x:id works once x is bound to it.
TEST(SheetParserSettings, PageSetupReadings) {
    struct Case {
        std::string_view name;
        std::string attributes;
        std::optional<bool> usesFirstPageNumber;
        std::optional<zedaridev::PageSetup::Orientation> orientation;
        std::optional<std::string> relationshipId;
    };
    using Orientation = zedaridev::PageSetup::Orientation;
    const std::vector<Case> cases = {
        {"nothing", "", std::nullopt, std::nullopt, std::nullopt},
        {"true is not 1", R"(useFirstPageNumber="true" orientation="default")", false,
         Orientation::defaultOrientation, std::nullopt},
        {"unknown orientation", R"(useFirstPageNumber="0" orientation="sideways")", false,
         std::nullopt, std::nullopt},
        {"an id under another prefix",
         R"(xmlns:x="http://schemas.openxmlformats.org/officeDocument/2006/relationships" x:id="rId2")",
         std::nullopt, std::nullopt, "rId2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Sheet sheet = readPart("<pageSetup " + c.attributes + "/>");
        EXPECT_EQ(sheet.pageSetup.usesFirstPageNumber, c.usesFirstPageNumber);
        EXPECT_EQ(sheet.pageSetup.orientation, c.orientation);
        EXPECT_EQ(sheet.preserved->pageSetupRelationshipId, c.relationshipId);
    }
}

// The merges follow the cells in the part, so the covered cells are already stored when the parser
// learns of a merge, and it has to clear them afterwards. A1 and C3 keep their values, B1 and D3
// lose theirs, and the range with an open end is ignored.
TEST(SheetParserFeatures, MergesClearCoveredValuesAfterTheCells) {
    const Sheet sheet = readPart(
        R"(<sheetData><row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>)"
        R"(<row r="3"><c r="C3"><v>3</v></c><c r="D3" s="1"><v>4</v></c></row></sheetData>)"
        R"(<mergeCells count="3"><mergeCell ref="A1:B2"/><mergeCell ref="C3:D4"/>)"
        R"(<mergeCell ref="E5:"/></mergeCells>)");
    const zedaridev::Table &table = sheet.primaryTable();
    EXPECT_EQ(table.merges(),
              (std::vector<CellRange>{CellRange(1, 1, 2, 2), CellRange(3, 3, 4, 4)}));
    EXPECT_EQ(table.valueAtAddress("A1"), CellValue::integer(1));
    EXPECT_EQ(table.valueAtAddress("B1"), std::nullopt);
    EXPECT_EQ(table.valueAtAddress("C3"), CellValue::integer(3));
    EXPECT_EQ(table.valueAtAddress("D3"), std::nullopt);
    // A covered cell keeps its style.
    ASSERT_NE(table.storedCellAtAddress("D3"), nullptr);
    // D3 was given the unlocked format and C3, the top-left cell of its merge, the default one, so
    // the value seen here is D3's own.
    EXPECT_FALSE(table.storedCellAtAddress("D3")->protection().locked);
}

TEST(SheetParserFeatures, MergesStopCreatingCellsAtTheLimit) {
    // Each merge's unlocked top-left cell spreads its protection over all 256 cells; with a
    // limit of 1,000 created cells only three merges may spread, the rest only clear values.
    std::string rows = "<sheetData>";
    std::string merges = "<mergeCells>";
    for (int i = 0; i < 10; ++i) {
        // Merge i covers rows 16i + 1 to 16i + 16 and columns A to P; for i = 1 that is A17:P32.
        // Its first row holds the unlocked A cell, its second a B cell whose value the merge has
        // to clear.
        const std::string top = std::to_string(i * 16 + 1);
        const std::string second = std::to_string(i * 16 + 2);
        rows += "<row r=\"" + top + "\"><c r=\"A" + top + "\" s=\"1\"><v>1</v></c></row><row r=\""
                + second + "\"><c r=\"B" + second + "\"><v>2</v></c></row>";
        merges += "<mergeCell ref=\"A" + top + ":P" + std::to_string(i * 16 + 16) + "\"/>";
    }
    Options options;
    options.mergeCellLimit = 1'000;
    const Sheet sheet = readPart(rows + "</sheetData>" + merges + "</mergeCells>", options);
    const zedaridev::Table &table = sheet.primaryTable();
    // Each merge starts with two stored cells, so spreading adds 254. Three merges add 762, and a
    // fourth would bring that to 1,016, past the limit of 1,000. The total is 3 x 256 for the
    // filled merges and 7 x 2 for the others, 782 cells.
    EXPECT_EQ(table.storedCellCount(), 3u * 256u + 7u * 2u);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.value(i * 16 + 1, 1), CellValue::integer(1));
        // Checked for all ten merges, because clearing the covered values must go on after the
        // limit has stopped the spreading.
        EXPECT_EQ(table.value(i * 16 + 2, 2), std::nullopt);
    }
}

TEST(SheetParserFeatures, ManyLargeMergesStayWithinTheDefaultLimit) {
    // 10,000 disjoint 256 x 256 merges with unlocked top-left cells would create 655 million
    // cells if every merge spread its protection.
    std::string body = "<sheetData>";
    std::string merges = "<mergeCells>";
    for (int i = 0; i < 10'000; ++i) {
        // 64 merges side by side fill 64 x 256 = 16,384 columns, the full width of a sheet, and
        // then the next band starts 256 rows down. For i = 65 the top-left cell is at row 257,
        // column 257.
        const std::int64_t row = (i / 64) * 256 + 1;
        const std::int64_t column = (i % 64) * 256 + 1;
        const std::string first = CellRef(row, column).description();
        if (i % 64 == 0)
            body += "<row r=\"" + std::to_string(row) + "\">";
        body += "<c r=\"" + first + "\" s=\"1\"/>";
        // A row ends after 64 cells, or after the very last one: 10,000 is 156 x 64 + 16, so the
        // last band holds just 16 cells and would otherwise stay open.
        if (i % 64 == 63 || i == 9'999)
            body += "</row>";
        merges += "<mergeCell ref=\"" + first + ":" + CellRef(row + 255, column + 255).description()
                  + "\"/>";
    }
    const Sheet sheet = readPart(body + "</sheetData>" + merges + "</mergeCells>");
    // All the ranges are kept, even those whose cells are not created. The 10,000 top-left cells
    // come from the part itself and so may stand on top of the limit, which gives the upper bound.
    // The lower bound shows that spreading goes on until the limit is used up.
    EXPECT_EQ(sheet.primaryTable().merges().size(), 10'000u);
    EXPECT_LE(sheet.primaryTable().storedCellCount(),
              static_cast<std::size_t>(SheetParser::defaultMergeCellLimit) + 10'000u);
    EXPECT_GE(sheet.primaryTable().storedCellCount(),
              static_cast<std::size_t>(SheetParser::defaultMergeCellLimit));
}

// Checks which attribute supplies the target of a link: first a hyperlink relationship named by
// r:id, then the location, then the display text. E5 has both an id and a location, and the id
// wins. H8 has none of the three and must not create a cell, and an address without a row number
// is skipped.
TEST(SheetParserFeatures, Hyperlinks) {
    Options options;
    options.relationships = {
        {"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink",
         "https://example.com/", "External"},
        {"rId2", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
         "../media/image1.png", std::nullopt}};
    const Sheet sheet =
        readPart(R"(<sheetData><row r="5"><c r="E5"><v>7</v></c></row></sheetData>)"
                 R"(<mergeCells><mergeCell ref="A1:C3"/></mergeCells><hyperlinks>)"
                 R"(<hyperlink ref="B2:C3" location="Sheet2!A1" display="go"/>)"
                 R"(<hyperlink ref="E5" r:id="rId1" location="ignored" tooltip="tip"/>)"
                 R"(<hyperlink ref="F6" r:id="rId2" location="'My Sheet'!B2"/>)"
                 R"(<hyperlink ref="G7" display="shown"/><hyperlink ref="H8"/><hyperlink ref="Z"/>)"
                 R"(</hyperlinks>)",
                 options);
    const zedaridev::Table &table = sheet.primaryTable();
    // Gives none both for a cell that is not stored and for a stored cell without a link; that is
    // why H8 is checked below through the stored cell itself.
    const auto link = [&](std::string_view a1) -> std::optional<zedaridev::Hyperlink> {
        const zedaridev::Cell *cell = table.storedCellAtAddress(a1);
        return cell ? cell->hyperlink() : std::nullopt;
    };
    // The link covers B2:C3, which lies inside the merge A1:C3, so it moves to the merge's
    // top-left cell, and B2 has none. The last field is true where the target came from the
    // location attribute, as here and for F6.
    EXPECT_EQ(link("A1"), (zedaridev::Hyperlink{"Sheet2!A1", std::nullopt, "go", true}));
    EXPECT_EQ(link("B2"), std::nullopt);
    EXPECT_EQ(link("E5"),
              (zedaridev::Hyperlink{"https://example.com/", "tip", std::nullopt, false}));
    EXPECT_EQ(table.valueAtAddress("E5"), CellValue::integer(7));
    // An id that names no hyperlink relationship falls back to the location.
    EXPECT_EQ(link("F6"),
              (zedaridev::Hyperlink{"'My Sheet'!B2", std::nullopt, std::nullopt, true}));
    EXPECT_EQ(link("G7"), (zedaridev::Hyperlink{"shown", std::nullopt, "shown", false}));
    EXPECT_EQ(table.storedCellAtAddress("H8"), nullptr);
}

// Checks three things for each block: the flag on the sheet, the number of entries in the model,
// and whether the text is kept. In these cases a validation or format block with something the
// model has no place for is given up as a whole, so one bad rule leaves no entry from its good
// neighbour. The filter with an extension list is held both ways.
TEST(SheetParserFeatures, FeatureBlocksTheModelCannotHoldAreKeptVerbatim) {
    using CountOf = std::function<std::size_t(const Sheet &)>;
    const CountOf filterColumns = [](const Sheet &s) { return s.filterColumns->size(); };
    const CountOf formats = [](const Sheet &s) { return s.conditionalFormatting->size(); };
    const CountOf validations = [](const Sheet &s) { return s.dataValidations->size(); };
    struct Case {
        std::string_view name;
        std::string block;
        bool kept;
        // Pointer to the flag that belongs to this kind of block, so one loop can serve filters,
        // formats and validations.
        bool Sheet::*flag;
        CountOf modelled;
        std::size_t expectedModelled;
    };
    // Left without its closing tag, so that a case can put an extension list inside the rule
    // before closing it.
    const std::string rule = R"(<cfRule type="cellIs" dxfId="0" priority="1" operator="equal">)"
                             R"(<formula>1</formula>)";
    const std::vector<Case> cases = {
        {"a filter that is only its range", R"(<autoFilter ref="A1:C9"/>)", false,
         &Sheet::hasUnmodelledFilters, filterColumns, 0},
        {"a filter with a column",
         R"(<autoFilter ref="A1:C9"><filterColumn colId="2"><filters><filter val="1"/>)"
         R"(</filters></filterColumn><sortState ref="A2:C9"/></autoFilter>)",
         false, &Sheet::hasUnmodelledFilters, filterColumns, 1},
        {"a filter with an extension list: kept both ways",
         R"(<autoFilter ref="A1:C9"><filterColumn colId="0"><top10/></filterColumn>)"
         R"(<extLst><ext uri="{X}"/></extLst></autoFilter>)",
         true, &Sheet::hasUnmodelledFilters, filterColumns, 1},
        {"conditional formats", R"(<conditionalFormatting sqref="A1:A5">)" + rule
         + "</cfRule></conditionalFormatting>",
         false, &Sheet::hasUnmodelledConditionalFormats, formats, 1},
        {"a rule with its extension id",
         R"(<conditionalFormatting sqref="A1:A5">)" + rule
         + "<extLst><ext><x14:id xmlns:x14=\"x\">{G}</x14:id></ext></extLst></cfRule>"
           "</conditionalFormatting>",
         false, &Sheet::hasUnmodelledConditionalFormats, formats, 1},
        {"conditional formats without sqref",
         "<conditionalFormatting>" + rule + "</cfRule></conditionalFormatting>", true,
         &Sheet::hasUnmodelledConditionalFormats, formats, 0},
        {"a rule of an unknown type",
         R"(<conditionalFormatting sqref="A1"><cfRule type="sparkle" priority="1"/>)" + rule
         + "</cfRule></conditionalFormatting>",
         true, &Sheet::hasUnmodelledConditionalFormats, formats, 0},
        {"a rule without a type",
         R"(<conditionalFormatting sqref="A1"><cfRule priority="1"/></conditionalFormatting>)",
         true, &Sheet::hasUnmodelledConditionalFormats, formats, 0},
        {"a rule extension with more than its id",
         R"(<conditionalFormatting sqref="A1">)" + rule
         + "<extLst><ext><id>{G}</id><other/></ext></extLst></cfRule></conditionalFormatting>",
         true, &Sheet::hasUnmodelledConditionalFormats, formats, 0},
        {"a rule extension without an id",
         R"(<conditionalFormatting sqref="A1">)" + rule
         + "<extLst><ext/></extLst></cfRule></conditionalFormatting>",
         true, &Sheet::hasUnmodelledConditionalFormats, formats, 0},
        {"an extension list directly in the block",
         R"(<conditionalFormatting sqref="A1">)" + rule
         + "</cfRule><extLst/></conditionalFormatting>",
         true, &Sheet::hasUnmodelledConditionalFormats, formats, 0},
        {"validations",
         R"(<dataValidations count="1"><dataValidation type="list" sqref="B2">)"
         R"(<formula1>"a,b"</formula1></dataValidation></dataValidations>)",
         false, &Sheet::hasUnmodelledValidations, validations, 1},
        {"a validation with an attribute the model has no field for",
         R"(<dataValidations count="2"><dataValidation type="whole" sqref="A1"/>)"
         R"(<dataValidation type="list" sqref="B2" xr:uid="{1}"/></dataValidations>)",
         true, &Sheet::hasUnmodelledValidations, validations, 0},
        {"a validation without sqref",
         R"(<dataValidations><dataValidation type="whole" sqref="A1"/>)"
         R"(<dataValidation type="list"/></dataValidations>)",
         true, &Sheet::hasUnmodelledValidations, validations, 0},
        {"a validation with an unreadable sqref",
         R"(<dataValidations><dataValidation type="list" sqref="A1 B"/></dataValidations>)",
         true, &Sheet::hasUnmodelledValidations, validations, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The margins come after the block, so the last check in the loop fails if keeping the
        // block's text swallows what follows it.
        const Sheet sheet = readPart("<sheetData/>" + c.block + R"(<pageMargins left="0.5"/>)");
        EXPECT_EQ(sheet.*c.flag, c.kept);
        EXPECT_EQ(c.modelled(sheet), c.expectedModelled);
        const auto &fragments = sheet.preserved->fragments;
        // Fatal, because the first fragment is read next.
        ASSERT_EQ(fragments.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            // The text must equal the source character for character, although it arrived in
            // pieces of 5 bytes.
            EXPECT_EQ(fragments[0].xml, c.block);
        }
        // The elements after the block are still read.
        EXPECT_EQ(sheet.pageMargins.left, 0.5);
    }
    // The range of a filter goes into the model even when the filter has no columns.
    EXPECT_EQ(readPart(R"(<autoFilter ref="A1:C9"/>)").autoFilter, CellRange(1, 1, 9, 3));
}

TEST(SheetParserFeatures, ConditionalFormatsStayTextBesideKeptOnes) {
    // 2010 records that the rules carry leave the blocks to the model; one that no rule can
    // carry keeps the blocks as text beside the records, in document order, before the
    // extension list, and the model keeps them too for display.
    const std::string tied = R"(<conditionalFormatting sqref="A1"><cfRule type="dataBar" )"
                             R"(priority="2"><dataBar><cfvo type="min"/><cfvo type="max"/>)"
                             R"(<color rgb="FF638EC6"/></dataBar><extLst><ext><id>{G}</id>)"
                             R"(</ext></extLst></cfRule></conditionalFormatting>)";
    const std::string plain = R"(<conditionalFormatting sqref="B1"><cfRule type="expression" )"
                              R"(priority="1"><formula>B1&gt;0</formula></cfRule>)"
                              R"(</conditionalFormatting>)";
    // Builds the extension list that holds 2010 records around the given rules. The list with
    // another uri further down is the counterpart that must leave the blocks alone.
    const auto recordsOf = [](const std::string &rules) {
        return R"(<extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}">)"
               R"(<conditionalFormattings><conditionalFormatting>)"
               + rules + "</conditionalFormatting></conditionalFormattings></ext></extLst>";
    };
    // The id is the one that the rule in tied names in its own extension, so this record has a
    // rule to go with.
    const std::string carried =
        recordsOf(R"(<cfRule type="dataBar" id="{G}"><dataBar gradient="0"/></cfRule>)");
    // Puts a second rule in front of the inner closing tag. Its id occurs in neither block, so no
    // rule can carry it. The search text ends with the angle bracket, so it cannot match the
    // plural closing tag that follows.
    const std::string uncarried =
        carried.substr(0, carried.find("</conditionalFormatting>"))
        + R"(<cfRule type="iconSet" id="{X}"><iconSet iconSet="3Stars"/></cfRule>)"
        + carried.substr(carried.find("</conditionalFormatting>"));
    const auto keptTexts = [](const Sheet &sheet) {
        std::vector<std::string> texts;
        for (const zedaridev::XMLFragment &kept : sheet.preserved->fragments)
            texts.push_back(kept.xml);
        return texts;
    };
    const auto rangesOf = [](const Sheet &sheet) {
        std::vector<std::string> ranges;
        for (const zedaridev::ConditionalFormatting &format : *sheet.conditionalFormatting)
            ranges.push_back(format.ranges.description());
        return ranges;
    };
    const Sheet sheet = readPart("<sheetData/>" + plain + tied + R"(<pageMargins/>)" + uncarried);
    // Before the fix the model was emptied here, and the sheet drew no conditional format.
    EXPECT_EQ(rangesOf(sheet), (std::vector<std::string>{"B1", "A1"}));
    EXPECT_TRUE(sheet.hasUnmodelledConditionalFormats);
    // Both blocks and the records are kept, while the margins between them go into the model and
    // leave no text.
    EXPECT_EQ(keptTexts(sheet), (std::vector<std::string>{plain, tied, uncarried}));

    const Sheet modelled = readPart("<sheetData/>" + plain + tied + R"(<pageMargins/>)" + carried);
    ASSERT_EQ(modelled.conditionalFormatting->size(), 2u);
    EXPECT_FALSE(modelled.hasUnmodelledConditionalFormats);
    // With both ids matched, the extension list stays as text, but the two blocks live in the
    // model alone.
    EXPECT_EQ(keptTexts(modelled), std::vector<std::string>{carried});

    // Without the records the blocks are read, the rule with its id; another extension list
    // changes nothing.
    const Sheet alone =
        readPart("<sheetData/>" + plain + tied + R"(<extLst><ext uri="{other}"/></extLst>)");
    ASSERT_EQ(alone.conditionalFormatting->size(), 2u);
    EXPECT_EQ(alone.conditionalFormatting->back().rules.at(0).extensionID, "{G}");
    EXPECT_FALSE(alone.hasUnmodelledConditionalFormats);
    // The one fragment is the other extension list; the blocks leave no text behind.
    EXPECT_EQ(alone.preserved->fragments.size(), 1u);

    // A block kept as text takes the sheet's other blocks with it, in document order.
    const std::string unknown =
        R"(<conditionalFormatting sqref="C1"><cfRule type="sparkle"/></conditionalFormatting>)";
    const Sheet mixed = readPart("<sheetData/>" + plain + unknown + tied + "<phoneticPr/>");
    // C1 is absent because its rule type is unknown. Its neighbours stay in the model although
    // their text is kept too.
    EXPECT_EQ(rangesOf(mixed), (std::vector<std::string>{"B1", "A1"}));
    EXPECT_TRUE(mixed.hasUnmodelledConditionalFormats);
    // The phonetic element is kept as text for reasons of its own and joins the same list at its
    // place in the document.
    EXPECT_EQ(keptTexts(mixed),
              (std::vector<std::string>{plain, unknown, tied, "<phoneticPr/>"}));
}

// Reads three blocks from one part and compares their rules with values built by hand. The stress
// is on fallbacks: an unknown period, a style id past the end of the list, an unknown threshold
// type, and rules without the dataBar or iconSet element their type calls for.
TEST(SheetParserFeatures, ConditionalFormattingRules) {
    using Rule = zedaridev::ConditionalFormattingRule;
    using zedaridev::Color;
    using zedaridev::ConditionalValue;
    using Kind = ConditionalValue::Kind;
    const Sheet sheet = readPart(
        R"(<sheetData/><conditionalFormatting sqref="A1:A5 C1" pivot="1">)"
        R"(<cfRule type="cellIs" dxfId="2" priority="3" operator="greaterThan" stopIfTrue="1">)"
        R"(<formula>10</formula></cfRule>)"
        R"(<cfRule type="cellIs" dxfId="99" priority="4" operator="between">)"
        R"(<formula>1</formula><formula>"a&amp;b"</formula></cfRule>)"
        R"(<cfRule type="timePeriod" priority="5" timePeriod="someday"><formula>X</formula>)"
        R"(<extLst><ext uri="u"><x14:id xmlns:x14="x">)" "\n  {GUID}\n"
        R"(</x14:id></ext></extLst></cfRule>)"
        R"(<cfRule type="top10" rank="7" bottom="1" percent="1" aboveAverage="0" stdDev="2"/>)"
        R"(</conditionalFormatting>)"
        R"(<conditionalFormatting sqref="B1:B9"><cfRule type="colorScale" priority="1">)"
        R"(<colorScale><cfvo type="min"/><cfvo type="percentile" val="50" gte="0"/>)"
        R"(<cfvo type="bogus" val="9"/><color rgb="FFF8696B"/><color theme="4"/>)"
        R"(<color rgb="FF63BE7B"/></colorScale></cfRule>)"
        R"(<cfRule type="dataBar" priority="2"><dataBar minLength="5" showValue="0">)"
        R"(<cfvo type="num" val="1"/><cfvo type="formula" val="$A$1"/><color rgb="FF638EC6"/>)"
        R"(</dataBar></cfRule>)"
        R"(<cfRule type="dataBar" priority="3"/><cfRule type="iconSet" priority="4">)"
        R"(<cfvo type="percent" val="0"/></cfRule>)"
        R"(<cfRule type="iconSet" priority="5"><iconSet iconSet="5Arrows" showValue="0")"
        R"( percent="0" reverse="1"><cfvo type="num" val="2"/></iconSet></cfRule>)"
        R"(</conditionalFormatting><conditionalFormatting sqref="??"/>)");
    // No text is kept although the flag below is set, so the flag can also stand for a single
    // detail that the model has lost.
    EXPECT_TRUE(sheet.preserved->fragments.empty());
    // An unknown period leaves the rule without one and says so on the sheet.
    EXPECT_TRUE(sheet.hasUnmodelledConditionalFormats);
    const auto &blocks = *sheet.conditionalFormatting;
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].ranges,
              (zedaridev::MultiCellRange{CellRange(1, 1, 5, 1), CellRange(1, 3, 1, 3)}));
    EXPECT_TRUE(blocks[0].pivot);
    // An unreadable sqref gives a block without ranges.
    EXPECT_EQ(blocks[2].ranges, zedaridev::MultiCellRange());
    ASSERT_EQ(blocks[0].rules.size(), 4u);
    ASSERT_EQ(blocks[1].rules.size(), 5u);

    const std::vector<zedaridev::DifferentialStyle> &dxfs = fixtureStyles().dxfs();
    ASSERT_EQ(dxfs.size(), 3u);
    // dxfId counts from 0 into the fixture's differential styles, so 2 is the third one, the red
    // fill.
    Rule greater = Rule::cellIs(Rule::Operator::greaterThan, "10", dxfs[2], 3);
    greater.stopIfTrue = true;
    EXPECT_EQ(blocks[0].rules[0], greater);
    // The id from the file is held beside the style it resolves to. For the next rule, with id 99
    // and three styles in the fixture, the id is all there is and the style stays empty.
    EXPECT_EQ(blocks[0].rules[0].sourceStyleID, 2);
    const Rule &between = blocks[0].rules[1];
    EXPECT_EQ(between.sourceStyleID, 99);
    EXPECT_EQ(between.style, std::nullopt);
    EXPECT_EQ(between.formulas, (std::vector<std::string>{"1", "\"a&b\""}));
    EXPECT_EQ(between.comparison, Rule::Operator::between);
    const Rule &period = blocks[0].rules[2];
    EXPECT_EQ(period.kind, Rule::Kind::timePeriod);
    EXPECT_EQ(period.timePeriod, std::nullopt);
    // The id was written with a line break before and after it and with leading spaces, which are
    // trimmed.
    EXPECT_EQ(period.extensionID, "{GUID}");
    const Rule &top = blocks[0].rules[3];
    // This rule gives no priority; 1 is the fallback.
    EXPECT_EQ(top.priority, 1);
    EXPECT_EQ(top.sourceStyleID, std::nullopt);
    EXPECT_EQ(top.rank, 7);
    EXPECT_TRUE(top.bottom && top.percent);
    EXPECT_FALSE(top.aboveAverage);
    EXPECT_EQ(top.standardDeviation, 2);

    // The unknown threshold type reads as num and keeps its value 9. The third argument of a
    // threshold follows gte: "0" gives false, and leaving it out gives true. Thresholds and
    // colours are gathered as two separate lists, each in document order.
    EXPECT_EQ(blocks[1].rules[0].colorScale,
              zedaridev::ColorScale({ConditionalValue::min(),
                                     ConditionalValue(Kind::percentile, "50", false),
                                     ConditionalValue(Kind::num, "9", true)},
                                    {Color::rgb("FFF8696B"), Color::theme(4),
                                     Color::rgb("FF63BE7B")}));
    // The two thresholds become minimum and maximum in the order given. minLength gives the 5, the
    // maximum length is absent, and showValue="0" gives the final false.
    EXPECT_EQ(blocks[1].rules[1].dataBar,
              zedaridev::DataBar(Color::rgb("FF638EC6"),
                                 {.minimum = ConditionalValue::number("1"),
                                  .maximum = ConditionalValue(Kind::formula, "$A$1", true)},
                                 5, std::nullopt, false));
    // A dataBar rule without a dataBar element still gets a bar made of fallbacks: black, running
    // from min to max, with its values shown.
    EXPECT_EQ(blocks[1].rules[2].dataBar,
              zedaridev::DataBar(Color::rgb("FF000000"),
                                 {.minimum = ConditionalValue::min(),
                                  .maximum = ConditionalValue::max()},
                                 std::nullopt, std::nullopt, true));
    // The threshold stands directly in the rule with no iconSet element around it, and it is taken
    // all the same. The set name and the flags are the fallbacks.
    EXPECT_EQ(blocks[1].rules[3].iconSet,
              zedaridev::IconSet("3TrafficLights1", {ConditionalValue::percent(0)}, true, true,
                                 false));
    // showValue and percent are both "0" and give the two false fields; reverse="1" gives the true
    // at the end.
    EXPECT_EQ(blocks[1].rules[4].iconSet,
              zedaridev::IconSet("5Arrows", {ConditionalValue::number("2")}, false, false, true));
    EXPECT_EQ(blocks[1].rules[4].style, std::nullopt);
}

// Covers a sparse validation, one with many attributes, and one with unknown texts. Unlike a
// missing or unreadable sqref, an unknown type, operator or error style does not keep the block as
// text; the validation is modelled with fallbacks and the flag stays off.
TEST(SheetParserFeatures, DataValidations) {
    using zedaridev::DataValidation;
    const Sheet sheet = readPart(
        R"(<sheetData/><dataValidations count="3" disablePrompts="0">)"
        R"(<dataValidation type="list" sqref="B2 D4:D5" showDropDown="1" allowBlank="1">)"
        R"(<formula1>"Yes,No"</formula1></dataValidation>)"
        R"(<dataValidation type="whole" operator="between" errorStyle="warning" sqref="A1")"
        R"( showInputMessage="1" showErrorMessage="1" errorTitle="T" error="E")"
        R"( promptTitle="PT" prompt="P" imeMode="hiragana">)"
        R"(<formula1>1</formula1><formula2>$A$9&lt;2</formula2></dataValidation>)"
        R"(<dataValidation type="odd" operator="around" errorStyle="loud" sqref=""/>)"
        R"(</dataValidations>)");
    EXPECT_FALSE(sheet.hasUnmodelledValidations);
    EXPECT_TRUE(sheet.preserved->fragments.empty());
    const auto &list = *sheet.dataValidations;
    ASSERT_EQ(list.size(), 3u);
    // The quotes around the list belong to the formula and are kept. Of the four flags the first
    // two come from showDropDown and allowBlank, and the message flags are false when not given.
    EXPECT_EQ(list[0],
              DataValidation(DataValidation::Kind::list,
                             {CellRange(2, 2, 2, 2), CellRange(4, 4, 5, 4)}, "\"Yes,No\"",
                             std::nullopt, std::nullopt, std::nullopt, true, true, false, false,
                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    // The escaped less-than sign in the second formula comes out decoded. Here the message flags
    // are given, so the last two of the four are true.
    EXPECT_EQ(list[1], DataValidation(DataValidation::Kind::whole, {CellRange(1, 1, 1, 1)}, "1",
                                      "$A$9<2", DataValidation::Operator::between,
                                      DataValidation::ErrorStyle::warning, false, false, true,
                                      true, "T", "E", "PT", "P", "hiragana"));
    // Unknown texts fall back: kind none, no operator, no error style; an empty sqref is an
    // empty range list.
    EXPECT_EQ(list[2], DataValidation(DataValidation::Kind::none, {}, std::nullopt, std::nullopt,
                                      std::nullopt, std::nullopt, false, false, false, false,
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt));
}

// Each case puts its columns into a filter over A1:F9 and compares the whole list of columns.
// Entries that cannot be used are dropped one at a time, without giving up the column around them.
TEST(SheetParserFeatures, FilterColumnsAndSortState) {
    using zedaridev::FilterColumn;
    struct Case {
        std::string_view name;
        std::string columns;
        std::vector<FilterColumn> expected;
        bool unmodelled = false;
    };
    // A column as it should come out when it gives nothing but its colId: the button counts as
    // shown.
    const auto column = [](std::int64_t offset) {
        FilterColumn made;
        made.columnOffset = offset;
        made.buttonShown = true;
        return made;
    };
    FilterColumn values = column(2);
    // The filter element without val adds no value, and the one in front of the first column
    // belongs to no column, so its 0 does not appear.
    values.values = {"1", "2"};
    values.includesBlanks = true;
    values.calendarType = "japan";
    // One of three date groups is left: the second asks for grouping by week, and the third has no
    // year.
    values.dateGroups = {{zedaridev::DateGroup::Grouping::month, 2020, 3}};
    FilterColumn rank = column(0);
    // What a top10 element without attributes falls back to: true, false, 10 and no fourth value.
    rank.rank = zedaridev::RankFilter{true, false, 10.0, std::nullopt};
    FilterColumn custom = column(1);
    custom.matchesAllConditions = true;
    // The second condition has an operator that is not known and no val. It is not dropped; it
    // reads as equal to an empty text.
    custom.conditions = {{zedaridev::FilterCondition::Comparison::notEqual, "x"},
                         {zedaridev::FilterCondition::Comparison::equal, ""}};
    custom.buttonHidden = true;
    custom.buttonShown = false;
    FilterColumn dynamic = column(3);
    // The type is matched with its case: Q1 is the first quarter, while q1 in the last case is
    // unknown.
    dynamic.dynamicFilter = zedaridev::DynamicFilter{zedaridev::DynamicFilter::Kind::quarter1,
                                                     1.5, std::nullopt, "2020-01-01", std::nullopt};
    FilterColumn colour = column(4);
    colour.colorFilter = zedaridev::ColorFilter{1, false};
    FilterColumn icon = column(5);
    // An icon filter without attributes falls back to this set and names no icon.
    icon.iconFilter = zedaridev::IconFilter{"3TrafficLights1", std::nullopt};
    const std::vector<Case> cases = {
        {"a value list; a filter outside a column is ignored",
         R"(<filter val="0"/><filterColumn colId="2"><filters blank="1" calendarType="japan">)"
         R"(<filter val="1"/><filter/><filter val="2"/><dateGroupItem year="2020" month="3")"
         R"( dateTimeGrouping="month"/><dateGroupItem year="2021" dateTimeGrouping="week"/>)"
         R"(<dateGroupItem month="1" dateTimeGrouping="month"/></filters></filterColumn>)",
         {values}},
        {"a top ten without attributes", R"(<filterColumn colId="0"><top10/></filterColumn>)",
         {rank}},
        {"custom filters",
         R"(<filterColumn colId="1" hiddenButton="1" showButton="0"><customFilters and="1">)"
         R"(<customFilter operator="notEqual" val="x"/><customFilter operator="near"/>)"
         R"(</customFilters></filterColumn>)",
         {custom}},
        {"dynamic, colour and icon filters",
         R"(<filterColumn colId="3"><dynamicFilter type="Q1" val="1.5" valIso="2020-01-01"/>)"
         R"(</filterColumn><filterColumn colId="4"><colorFilter dxfId="1" cellColor="0"/>)"
         R"(</filterColumn><filterColumn colId="5"><iconFilter/></filterColumn>)",
         {dynamic, colour, icon}},
        {"a dynamic filter of an unknown type",
         R"(<filterColumn colId="0"><dynamicFilter type="q1"/></filterColumn>)", {column(0)},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Sheet sheet =
            readPart(R"(<sheetData/><autoFilter ref="A1:F9">)" + c.columns + "</autoFilter>");
        EXPECT_EQ(*sheet.filterColumns, c.expected);
        EXPECT_EQ(sheet.hasUnmodelledFilters, c.unmodelled);
        // Holds for the unknown dynamic type as well: the column stays in the model without a
        // filter, the flag reports the loss, and no text is kept.
        EXPECT_TRUE(sheet.preserved->fragments.empty());
    }

    const Sheet sorted = readPart(
        R"(<sheetData/><autoFilter ref="A1:C9"><sortState ref="A2:C9" caseSensitive="1")"
        R"( columnSort="1"><sortCondition ref="B2:B9" descending="1"/><sortCondition ref="?"/>)"
        R"(<sortCondition ref="C2:C9"/></sortState></autoFilter>)");
    // The condition whose range cannot be read is dropped, and the other two keep their order.
    // Descending is false where it is not given. The two flags at the end come from columnSort and
    // caseSensitive, both set here.
    EXPECT_EQ(sorted.sortState,
              (zedaridev::SortState{CellRange(2, 1, 9, 3),
                                    {{CellRange(2, 2, 9, 2), true}, {CellRange(2, 3, 9, 3), false}},
                                    true,
                                    true}));
    // An unreadable range gives no sort state, and its conditions go nowhere.
    EXPECT_EQ(readPart(R"(<autoFilter ref="A1:C9"><sortState ref="?"><sortCondition )"
                       R"(ref="B2:B9"/></sortState></autoFilter>)")
                  .sortState,
              std::nullopt);
}

} // namespace
} // namespace dovevadaz
