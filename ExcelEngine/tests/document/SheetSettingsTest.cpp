/*
 * Runs freeze-pane, page-orientation and outline edits on small one-sheet packages and checks both
 * results of an edit: the text of the stored worksheet part and the model read from it. A case
 * goes from settingsParts through settingsDocument to the edit, then back out through
 * storedChildren, rowTags or sheetFormatTag. Expected text is compared as a string, so attribute
 * order, whitespace and the form of empty elements count as much as the values. Refused edits are
 * tested for their error sentence and for leaving the part as it was.
 */
#include "ExcelEngine/document/SheetSettings.h"

#include "DovevADAZ/tests/reader/FrozenPaneCases.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

using dovevadaz::testsupport::mainNamespace;
using zedaridev::CellRef;
using Action = ExcelDocument::OutlineAction;

// Used both to build the part and to check it in storedChildren, so an edit that altered the
// worksheet's start tag would show up as a failure there.
const std::string worksheetStart = "<worksheet xmlns=\"" + mainNamespace + "\">";

// The parts of a one-sheet package whose worksheet part is `worksheetStart` + `children` + its
// end tag.
testsupport::Parts settingsParts(const std::string &children) {
    testsupport::Parts parts = testsupport::workbookParts({""});
    // Replaces the worksheet that workbookParts supplied; the rest of the package stays, which is
    // what makes the result openable.
    parts[testsupport::sheetPath] = worksheetStart + children + "</worksheet>";
    return parts;
}

ExcelDocument settingsDocument(const std::string &children) {
    return testsupport::openedDocument(settingsParts(children));
}

// The worksheet part's children as stored.
std::string storedChildren(const ExcelDocument &document) {
    // The bytes are copied into a string within this expression, so the result does not depend on
    // how long the buffer returned by read() lives.
    const std::string part(
        detail::DocumentInternals::package(document)->read(testsupport::sheetPath).view());
    // Both ends are checked before cutting because the lengths below are right only when the two
    // tags are intact. EXPECT is needed here: the ASSERT macros return without a value and cannot
    // be used in a function that returns a string.
    EXPECT_TRUE(part.starts_with(worksheetStart)) << part;
    EXPECT_TRUE(part.ends_with("</worksheet>")) << part;
    // The end tag is 12 characters long, so for a part holding just `<sheetData/>` the count is
    // the part's size less the start tag less 12, which leaves those 12 characters.
    return part.substr(worksheetStart.size(),
                       part.size() - worksheetStart.size() - std::string_view("</worksheet>").size());
}

TEST(SetFrozenPanes, RewritesTheFirstSheetView) {
    // CellRef takes the row first, so CellRef(3, 2) is B3, the first cell that still scrolls. One
    // column lies to its left (xSplit 1) and two rows lie above it (ySplit 2). The attributes are
    // expected in alphabetical order.
    const std::string paneB3 =
        R"(<pane activePane="bottomRight" state="frozen" topLeftCell="B3" xSplit="1" ySplit="2"></pane>)";
    struct Case {
        std::string_view name;
        std::string children;
        // Both no value and A1 mean unfreeze, since A1 has nothing above it or to its left.
        std::optional<CellRef> cell;
        std::string expected;
    };
    // The active pane follows from which splits are above zero: both give bottomRight, rows alone
    // bottomLeft, columns alone topRight, and a zero split is still written. Old panes and
    // selections go, while other children such as extLst stay behind the new pane, and a second
    // view is not touched. Without sheetViews, new ones go after sheetPr and dimension but before
    // sheetFormatPr, because the schema fixes the order of a worksheet's children; existing line
    // breaks stay where they were.
    const std::vector<Case> cases = {
        {"self-closing view, rows and columns", R"(<sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetData/>)",
         CellRef(3, 2), R"(<sheetViews><sheetView workbookViewId="0">)" + paneB3 + "</sheetView></sheetViews><sheetData/>"},
        {"rows only", R"(<sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetData/>)",
         CellRef(2, 1),
         R"(<sheetViews><sheetView workbookViewId="0"><pane activePane="bottomLeft" state="frozen" topLeftCell="A2" xSplit="0" ySplit="1"></pane></sheetView></sheetViews><sheetData/>)"},
        {"columns only", R"(<sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetData/>)",
         CellRef(1, 3),
         R"(<sheetViews><sheetView workbookViewId="0"><pane activePane="topRight" state="frozen" topLeftCell="C1" xSplit="2" ySplit="0"></pane></sheetView></sheetViews><sheetData/>)"},
        {"A1 removes the panes and selections",
         R"(<sheetViews><sheetView tabSelected="1" workbookViewId="0"><pane xSplit="1" topLeftCell="B1" activePane="topRight" state="frozen"/><selection pane="topRight"/><selection activeCell="A1" sqref="A1"/></sheetView></sheetViews><sheetData/>)",
         CellRef(1, 1),
         R"(<sheetViews><sheetView tabSelected="1" workbookViewId="0"></sheetView></sheetViews><sheetData/>)"},
        {"unfreezing removes the panes and selections",
         R"(<sheetViews><sheetView workbookViewId="0"><pane ySplit="4" topLeftCell="A5" activePane="bottomLeft" state="frozen"/><selection pane="bottomLeft" activeCell="B7" sqref="B7"/></sheetView></sheetViews><sheetData/>)",
         std::nullopt, R"(<sheetViews><sheetView workbookViewId="0"></sheetView></sheetViews><sheetData/>)"},
        {"extLst kept after the new pane, second view untouched",
         R"(<sheetViews><sheetView zoomScale="120" workbookViewId="0"><selection activeCell="C4" sqref="C4"/><extLst><ext uri="{X}"/></extLst></sheetView><sheetView workbookViewId="1"><selection activeCell="A1"/></sheetView></sheetViews><sheetData/>)",
         CellRef(3, 2),
         R"(<sheetViews><sheetView zoomScale="120" workbookViewId="0">)" + paneB3
             + R"(<extLst><ext uri="{X}"/></extLst></sheetView><sheetView workbookViewId="1"><selection activeCell="A1"/></sheetView></sheetViews><sheetData/>)"},
        {"new sheetViews after sheetPr and dimension",
         "<sheetPr/>\n<dimension ref=\"A1\"/>\n<sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"1\" width=\"9\"/></cols><sheetData/>",
         CellRef(3, 2),
         "<sheetPr/>\n<dimension ref=\"A1\"/>\n<sheetViews><sheetView workbookViewId=\"0\">" + paneB3
             + "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"1\" width=\"9\"/></cols><sheetData/>"},
        {"new sheetViews first", "<sheetData/>", CellRef(3, 2),
         R"(<sheetViews><sheetView workbookViewId="0">)" + paneB3 + "</sheetView></sheetViews><sheetData/>"},
        {"protected sheet", R"(<sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetData/><sheetProtection sheet="1"/>)",
         CellRef(3, 2),
         R"(<sheetViews><sheetView workbookViewId="0">)" + paneB3
             + R"(</sheetView></sheetViews><sheetData/><sheetProtection sheet="1"/>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document = settingsDocument(c.children);
        document.setFrozenPanes(0, c.cell);
        EXPECT_EQ(storedChildren(document), c.expected);
        // The model reports no frozen panes for A1, so that case expects the same as an empty
        // optional.
        const std::optional<CellRef> frozen =
            c.cell && *c.cell != CellRef(1, 1) ? c.cell : std::nullopt;
        EXPECT_EQ(document.workbook().sheets[0].freezePanes(), frozen);
        EXPECT_TRUE(document.isChanged());
    }
}

// This worksheet binds the main namespace to `x` and declares no default one, so a new element
// written without the prefix would belong to no namespace.
TEST(SetFrozenPanes, NewElementsTakeThePrefixOfTheWorksheet) {
    testsupport::Parts parts = testsupport::workbookParts({""});
    parts[testsupport::sheetPath] = "<x:worksheet xmlns:x=\"" + mainNamespace
                                    + "\"><x:dimension ref=\"A1\"/><x:sheetData/></x:worksheet>";
    ExcelDocument document = testsupport::openedDocument(parts);
    document.setFrozenPanes(0, CellRef(2, 2));
    // Reads the whole part directly, because storedChildren expects the unprefixed start tag.
    EXPECT_EQ(
        std::string(
            detail::DocumentInternals::package(document)->read(testsupport::sheetPath).view()),
        "<x:worksheet xmlns:x=\"" + mainNamespace
            + "\"><x:dimension ref=\"A1\"/><x:sheetViews><x:sheetView "
              "workbookViewId=\"0\"><x:pane activePane=\"bottomRight\" state=\"frozen\" "
              "topLeftCell=\"B2\" xSplit=\"1\" ySplit=\"1\"></x:pane></x:sheetView>"
              "</x:sheetViews><x:sheetData/></x:worksheet>");
    EXPECT_EQ(document.workbook().sheets[0].freezePanes(), CellRef(2, 2));
}

// The sheet's frozen panes come from the pane's splits when the document opens and when an edit
// reads the model again; the pane is saved as it was read. Before, a pane saved scrolled below
// its split froze every row above the scroll position.
TEST(FrozenPanesRead, ComeFromThePaneSplits) {
    for (const dovevadaz::testsupport::FrozenPaneCase &c :
         dovevadaz::testsupport::frozenPaneCases()) {
        SCOPED_TRACE(c.name);
        const std::string views = dovevadaz::testsupport::sheetViewsWithPane(c.pane);
        const testsupport::Parts parts = settingsParts(views + "<sheetData/>");
        ExcelDocument document = testsupport::openedDocument(parts);
        EXPECT_EQ(document.workbook().sheets[0].freezePanes(), c.freezePanes);
        // Compared before the edit below, since only an unedited document can be expected to save
        // to the same bytes as the packed input.
        EXPECT_EQ(document.save().view(), testsupport::packed(parts).view());

        // Any edit unrelated to panes would do here: it makes the document read its model again
        // while the stored view has to stay as it was.
        document.setPageOrientation(0, /*landscape=*/true);
        EXPECT_EQ(document.workbook().sheets[0].freezePanes(), c.freezePanes);
        // A prefix check is enough, and an equality check would fail, because the new pageSetup
        // comes after sheetData.
        EXPECT_TRUE(storedChildren(document).starts_with(views));
    }
}

TEST(SheetSettingsEdits, RefusedTargetsLeaveTheDocumentUnchanged) {
    const ExcelDocument original = settingsDocument("<sheetData/>");
    struct Case {
        std::string_view name;
        std::function<void(ExcelDocument &)> edit;
        ExcelError::Kind kind;
        std::string sentence;
    };
    const std::string noSheet = "The selected sheet does not exist.";
    const std::string outside = "The cell is outside Excel's row or column limits.";
    // The numbers sit just past the limits: the last row is 1,048,576, the last column 16,384, and
    // counting starts at 1. The column range begins inside the sheet and ends one past it, so its
    // last index has to be checked too. The 100,001 rows all exist on the sheet, so that case gets
    // a different kind, unsafeEdit, for the size of the selection.
    const std::vector<Case> cases = {
        {"freeze on a missing sheet",
         [](ExcelDocument &d) { d.setFrozenPanes(1, CellRef(2, 2)); },
         ExcelError::Kind::invalidInput, noSheet},
        {"freeze past the last row",
         [](ExcelDocument &d) { d.setFrozenPanes(0, CellRef(1'048'577, 1)); },
         ExcelError::Kind::invalidInput, outside},
        {"orientation on a missing sheet", [](ExcelDocument &d) { d.setPageOrientation(3, true); },
         ExcelError::Kind::invalidInput, noSheet},
        {"outline past the last column",
         [](ExcelDocument &d) { d.outlineAxes(0, 16'384, 16'385, true, Action::group); },
         ExcelError::Kind::invalidInput, outside},
        {"outline of row 0", [](ExcelDocument &d) { d.outlineAxes(0, 0, 3, false, Action::group); },
         ExcelError::Kind::invalidInput, outside},
        {"outline of 100,001 rows",
         [](ExcelDocument &d) { d.outlineAxes(0, 1, 100'001, false, Action::group); },
         ExcelError::Kind::unsafeEdit, "Select at most 100,000 unprotected rows or columns."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits its own copy, so a refusal that did change something could not affect
        // the next case.
        ExcelDocument document = original;
        EXPECT_EQ(testsupport::excelErrorSentence([&] { c.edit(document); }, c.kind), c.sentence);
        EXPECT_FALSE(document.isChanged());
        // The part is compared as well as the flag, which would not reveal a change made without
        // setting it.
        EXPECT_EQ(storedChildren(document), "<sheetData/>");
    }
}

TEST(SetPageOrientation, PlacesAndSetsPageSetup) {
    struct Case {
        std::string_view name;
        std::string children;
        bool landscape;
        std::string expected;
    };
    const std::string margins =
        R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)";
    const std::string breaks =
        R"(<rowBreaks count="1" manualBreakCount="1"><brk id="5" max="16383" man="1"/></rowBreaks>)";
    // An existing orientation is changed where it stands and a missing one goes after the last
    // attribute; either way the element keeps its `/>` form. A new pageSetup is written with a
    // separate end tag, after pageMargins and before headerFooter or rowBreaks, whichever comes
    // first, to keep the schema's order.
    const std::vector<Case> cases = {
        {"replaced in place",
         "<sheetData/>" + margins + R"(<pageSetup paperSize="9" orientation="portrait" r:id="rId9"/>)",
         true, "<sheetData/>" + margins + R"(<pageSetup paperSize="9" orientation="landscape" r:id="rId9"/>)"},
        {"added last to the start tag",
         "<sheetData/>" + margins + R"(<pageSetup paperSize="9"/>)", false,
         "<sheetData/>" + margins + R"(<pageSetup paperSize="9" orientation="portrait"/>)"},
        {"new before headerFooter",
         "<sheetData/>" + margins + "<headerFooter><oddHeader>Top</oddHeader></headerFooter>" + breaks,
         true,
         "<sheetData/>" + margins + R"(<pageSetup orientation="landscape"></pageSetup>)"
             + "<headerFooter><oddHeader>Top</oddHeader></headerFooter>" + breaks},
        {"new before rowBreaks", "<sheetData/>" + breaks, true,
         R"(<sheetData/><pageSetup orientation="landscape"></pageSetup>)" + breaks},
        {"new last", "<sheetData/>" + margins, false,
         "<sheetData/>" + margins + R"(<pageSetup orientation="portrait"></pageSetup>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Parts parts = testsupport::workbookParts({""});
        // r:id needs its namespace; the other cases do not mind the declaration.
        parts[testsupport::sheetPath] = "<worksheet xmlns=\"" + mainNamespace + "\" xmlns:r=\""
                                        + dovevadaz::testsupport::relationshipNamespace + "\">"
                                        + c.children + "</worksheet>";
        ExcelDocument document = testsupport::openedDocument(parts);
        document.setPageOrientation(0, c.landscape);
        const std::string part(
            detail::DocumentInternals::package(document)->read(testsupport::sheetPath).view());
        // Searches the part instead of calling storedChildren, whose check would fail on the extra
        // `xmlns:r` in the start tag. The expected text spans all the children, so a misplaced or
        // doubled pageSetup between them is still caught.
        EXPECT_NE(part.find(c.expected), std::string::npos) << part;
        EXPECT_EQ(document.workbook().sheets[0].pageSetup.orientation,
                  c.landscape ? zedaridev::PageSetup::Orientation::landscape
                              : zedaridev::PageSetup::Orientation::portrait);
    }
}

// Page orientation is allowed on a protected sheet, unlike outlineAxes, which LimitsAndRefusals
// shows being refused there. The new element has to follow sheetProtection.
TEST(SetPageOrientation, ProtectedSheetIsNotRefused) {
    ExcelDocument document = settingsDocument(R"(<sheetData/><sheetProtection sheet="1"/>)");
    document.setPageOrientation(0, true);
    EXPECT_EQ(storedChildren(document),
              R"(<sheetData/><sheetProtection sheet="1"/><pageSetup orientation="landscape"></pageSetup>)");
}

// The `row` start tags of the stored worksheet, in order.
std::vector<std::string> rowTags(const ExcelDocument &document) {
    // Parsed anew from the package on each call, so the tags reflect what is stored and not what
    // the model holds.
    const PreservingXML tree(
        detail::DocumentInternals::package(document)->read(testsupport::sheetPath));
    std::vector<XMLPiece> rows;
    tree.root.collectElements("row", rows);
    std::vector<std::string> tags;
    // The start tag is kept as text, including a closing `/>`, so a test can tell a row that
    // stayed self-closing from one written with an end tag.
    for (const XMLPiece &row : rows)
        tags.emplace_back(row.opening());
    return tags;
}

std::string sheetFormatTag(const ExcelDocument &document) {
    const PreservingXML tree(
        detail::DocumentInternals::package(document)->read(testsupport::sheetPath));
    const std::optional<XMLPiece> element = tree.root.firstElement("sheetFormatPr");
    // "(none)" cannot equal any tag, so a missing element fails the comparison and is readable in
    // the message.
    return element ? std::string(element->opening()) : "(none)";
}

TEST(OutlineAxes, WritesRowLevelsHiddenAndSummaryFlags) {
    // Row 3 is left out on purpose: grouping 2 to 4 has to create it between its neighbours, keep
    // the attributes of row 2 and leave row 4 self-closing.
    const std::string rows2to4 =
        R"(<row r="2" spans="1:1"><c r="A2"><v>1</v></c></row><row r="4"/>)";
    // With summaryBelow="0" the summary row is the one before the group, so `collapsed` goes there
    // instead of on the row after it.
    const std::string above = R"(<sheetPr><outlinePr summaryBelow="0"/></sheetPr>)";
    struct Step {
        std::int64_t first;
        std::int64_t last;
        Action action;
    };
    struct Case {
        std::string_view name;
        std::string beforeSheetData;
        std::string rows;
        // Applied in order to one document, so a later step starts from the levels the earlier
        // ones stored.
        std::vector<Step> steps;
        std::vector<std::string> expectedRows;
        // outlineLevelRow is the highest level among the rows after the last step. A sheetFormatPr
        // that had to be created gets defaultRowHeight="15" and a separate end tag, hence the
        // plain `>` at its end.
        std::string expectedFormat;
    };
    // Grouping adds one level and stops at 7, so eight steps still give 7; ungrouping stops at 0.
    // Collapsing hides the rows without changing their level, so ungrouped rows get
    // outlineLevel="0" hidden="1". The summary row takes the collapsed flag: collapsing 5 to 9
    // marks row 10, or row 4 for 5 to 6 with the summary above. When that group starts at row 1
    // there is no row before it and no flag is written. In the last case an old outlineLevelRow of
    // 5 drops to 1, the highest level actually present.
    const std::vector<Case> cases = {
        {"grouped twice", "", rows2to4, {{2, 4, Action::group}, {2, 4, Action::group}},
         {R"(<row r="2" spans="1:1" outlineLevel="2">)", R"(<row r="3" outlineLevel="2">)",
          R"(<row r="4" outlineLevel="2"/>)"},
         R"(<sheetFormatPr defaultRowHeight="15" outlineLevelRow="2">)"},
        {"eighth grouping stays at 7", "", "", std::vector<Step>(8, {3, 3, Action::group}),
         {R"(<row r="3" outlineLevel="7">)"},
         R"(<sheetFormatPr defaultRowHeight="15" outlineLevelRow="7">)"},
        {"ungrouped at level 0", "", "", {{2, 3, Action::ungroup}},
         {R"(<row r="2" outlineLevel="0" hidden="0">)", R"(<row r="3" outlineLevel="0" hidden="0">)",
          R"(<row r="4" collapsed="0">)"},
         R"(<sheetFormatPr defaultRowHeight="15" outlineLevelRow="0">)"},
        {"collapsed, summary below", "", R"(<row r="10" ht="20" customHeight="1"/>)",
         {{5, 9, Action::group}, {5, 9, Action::collapse}},
         {R"(<row r="5" outlineLevel="1" hidden="1">)", R"(<row r="6" outlineLevel="1" hidden="1">)",
          R"(<row r="7" outlineLevel="1" hidden="1">)", R"(<row r="8" outlineLevel="1" hidden="1">)",
          R"(<row r="9" outlineLevel="1" hidden="1">)",
          R"(<row r="10" ht="20" customHeight="1" collapsed="1"/>)"},
         R"(<sheetFormatPr defaultRowHeight="15" outlineLevelRow="1">)"},
        {"collapsed, summary above", above, "", {{5, 6, Action::collapse}},
         {R"(<row r="4" collapsed="1">)", R"(<row r="5" outlineLevel="0" hidden="1">)",
          R"(<row r="6" outlineLevel="0" hidden="1">)"},
         R"(<sheetFormatPr defaultRowHeight="15" outlineLevelRow="0">)"},
        {"collapsed from row 1, summary above", above, "", {{1, 2, Action::collapse}},
         {R"(<row r="1" outlineLevel="0" hidden="1">)", R"(<row r="2" outlineLevel="0" hidden="1">)"},
         R"(<sheetFormatPr defaultRowHeight="15" outlineLevelRow="0">)"},
        {"expanded", "", "", {{2, 2, Action::group}, {2, 2, Action::collapse}, {2, 2, Action::expand}},
         {R"(<row r="2" outlineLevel="1" hidden="0">)", R"(<row r="3" collapsed="0">)"},
         R"(<sheetFormatPr defaultRowHeight="15" outlineLevelRow="1">)"},
        {"existing sheetFormatPr keeps its place and attributes", R"(<sheetFormatPr baseColWidth="10" defaultRowHeight="16" outlineLevelRow="5"/>)", "",
         {{8, 8, Action::group}},
         {R"(<row r="8" outlineLevel="1">)"},
         R"(<sheetFormatPr baseColWidth="10" defaultRowHeight="16" outlineLevelRow="1"/>)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDocument document =
            settingsDocument(c.beforeSheetData + "<sheetData>" + c.rows + "</sheetData>");
        for (const Step &step : c.steps)
            document.outlineAxes(0, step.first, step.last, /*columns=*/false, step.action);
        EXPECT_EQ(rowTags(document), c.expectedRows);
        EXPECT_EQ(sheetFormatTag(document), c.expectedFormat);
    }
}

TEST(OutlineAxes, ModelIsReadAgainFromThePart) {
    ExcelDocument document = settingsDocument("<sheetData/>");
    document.outlineAxes(0, 5, 9, false, Action::group);
    // The bounds are given in reverse on purpose: 9 to 5 has to select the same rows as 5 to 9.
    document.outlineAxes(0, 9, 5, false, Action::collapse);
    // Taken after both edits, because an edit reads the model again and a reference from before it
    // could dangle.
    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    for (std::int64_t row = 5; row <= 9; ++row) {
        EXPECT_EQ(sheet.rowDimension(row).outlineLevel, 1) << row;
        EXPECT_TRUE(sheet.rowDimension(row).hidden) << row;
    }
    // Without an outlinePr the summary row is the one below, so row 10 carries the flag for 5 to 9
    // and row 4 does not.
    EXPECT_TRUE(sheet.rowDimension(10).collapsed);
    EXPECT_FALSE(sheet.rowDimension(4).collapsed);
}

TEST(OutlineAxes, SplitsColumnRangesAndCreatesSheetFormatBeforeCols) {
    // A single `col` covers columns 1 to 10, so grouping 3 to 5 has to split it without losing the
    // width of any column.
    ExcelDocument document = settingsDocument(
        R"(<dimension ref="A1"/><cols><col min="1" max="10" width="12" customWidth="1"/></cols><sheetData/>)");
    document.outlineAxes(0, 3, 5, /*columns=*/true, Action::group);
    // The range becomes 1-2, 3, 4, 5 and 6-10: the selected columns get an element each, the
    // untouched ends stay ranges, and all five pieces copy the width attributes. The sheetFormatPr
    // has to come before `cols`, and columns use outlineLevelCol where rows use outlineLevelRow.
    EXPECT_EQ(storedChildren(document),
              R"(<dimension ref="A1"/><sheetFormatPr defaultRowHeight="15" outlineLevelCol="1"></sheetFormatPr><cols>)"
              R"(<col min="1" max="2" width="12" customWidth="1"/>)"
              R"(<col min="3" max="3" width="12" customWidth="1" outlineLevel="1"/>)"
              R"(<col min="4" max="4" width="12" customWidth="1" outlineLevel="1"/>)"
              R"(<col min="5" max="5" width="12" customWidth="1" outlineLevel="1"/>)"
              R"(<col min="6" max="10" width="12" customWidth="1"/></cols><sheetData/>)");

    // Collapses one column inside the group of three, so the summary column is 5, itself a member
    // of that group; column 3 stays visible.
    document.outlineAxes(0, 4, 4, true, Action::collapse);
    const zedaridev::Sheet &sheet = document.workbook().sheets[0];
    EXPECT_EQ(sheet.columnDimension(3).outlineLevel, 1);
    EXPECT_TRUE(sheet.columnDimension(4).hidden);
    EXPECT_FALSE(sheet.columnDimension(3).hidden);
    EXPECT_TRUE(sheet.columnDimension(5).collapsed);
}

TEST(OutlineAxes, LimitsAndRefusals) {
    ExcelDocument large = settingsDocument("<sheetData/>");
    // Exactly 100,000 rows is the largest selection accepted;
    // RefusedTargetsLeaveTheDocumentUnchanged covers one more.
    large.outlineAxes(0, 1, 100'000, false, Action::group);
    EXPECT_EQ(large.workbook().sheets[0].rowDimension(100'000).outlineLevel, 1);
    EXPECT_EQ(large.workbook().sheets[0].rowDimension(100'001).outlineLevel, 0);

    const std::string sentence = "Select at most 100,000 unprotected rows or columns.";
    ExcelDocument protectedSheet = settingsDocument(R"(<sheetData/><sheetProtection sheet="1"/>)");
    // Even expanding columns is refused on a protected sheet, with the same sentence as a
    // selection that is too large.
    EXPECT_EQ(testsupport::excelErrorSentence(
                  [&] { protectedSheet.outlineAxes(0, 2, 2, true, Action::expand); }),
              sentence);
    EXPECT_FALSE(protectedSheet.isChanged());

    ExcelDocument noSheetData = settingsDocument(R"(<dimension ref="A1"/>)");
    EXPECT_EQ(testsupport::excelErrorSentence(
                  [&] { noSheetData.outlineAxes(0, 2, 3, false, Action::group); },
                  ExcelError::Kind::invalidPackage),
              "The worksheet has no sheetData element.");
    // The failed edit must not leave a new sheetFormatPr behind, although that element would come
    // before the missing sheetData.
    EXPECT_EQ(storedChildren(noSheetData), R"(<dimension ref="A1"/>)");
}

// Levels are read from the XML itself: `&#52;` is a character reference for 4, so the rows give
// the highest of 2 and 4. The column value "x" is not a number and leaves the 3 standing. The
// "1.5" cannot raise the result however it is read. With no rows at all the result is 0.
TEST(HighestOutlineLevel, ReadsEveryRowOrColumn) {
    const PreservingXML tree(zedaridev::ByteBuffer::copyOf(std::string_view(
        R"(<worksheet><cols><col min="1" max="1" outlineLevel="3"/><col min="2" max="2" outlineLevel="x"/></cols>)"
        R"(<sheetData><row r="1" outlineLevel="2"><c r="A1"><v>1</v></c></row><row r="2" outlineLevel="&#52;"/>)"
        R"(<row r="3" outlineLevel="1.5"/></sheetData></worksheet>)")));
    EXPECT_EQ(highestOutlineLevel(tree.root, /*columns=*/false), 4);
    EXPECT_EQ(highestOutlineLevel(tree.root, /*columns=*/true), 3);
    const PreservingXML none(zedaridev::ByteBuffer::copyOf(std::string_view("<worksheet><sheetData/></worksheet>")));
    EXPECT_EQ(highestOutlineLevel(none.root, false), 0);
}

} // namespace
} // namespace excelengine
