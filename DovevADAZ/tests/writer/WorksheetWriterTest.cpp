/*
 * Builds small Sheet models and checks, mostly as exact text, the worksheet XML, relationships,
 * extra parts and warnings that WorkbookWriter::writeWorksheet makes of them. A test fills a
 * Sheet, sets WorksheetInputs where needed, and passes both to the local write() helper, which
 * joins head, streamed rows and tail into one string. Tests then compare that string, one element
 * cut from it, the rels text or the warning messages. Content kept from a source file sits in
 * sheet.preserved and takes part once inputs.sourceIsPackage is set, so tests of kept text must
 * set that flag. Because the comparisons are literal, a change in attribute order, id numbering or
 * message wording fails here.
 */
#include "DovevADAZ/writer/SharedStringTable.h"
#include "DovevADAZ/writer/StyleRegistry.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "DovevADAZ/writer/WorkbookWriter.h"
#include "DovevADAZ/writer/WriterOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::Cell;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;
using zedaridev::CellValue;
using zedaridev::ColumnDimension;
using zedaridev::ConversionWarning;
using zedaridev::Hyperlink;
using zedaridev::Relationship;
using zedaridev::Sheet;
using zedaridev::XMLFragment;

// The result of one write() call: the part as the writer returned it, the warnings it raised, and
// the complete worksheet text. The head and tail inside part are also in whole, so searches for
// elements can use whole alone.
struct WrittenSheet {
    WorkbookWriter::SheetPart part;
    WarningSink warnings;
    std::string whole;

    // Reduces the collected warnings to their message texts in the order they were raised, so a
    // test can compare the full list in one step and notice an extra warning as well as a lost
    // one.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto &warning : warnings.warnings)
            out.push_back(warning.message);
        return out;
    }
    /// The text of the first `name` element of the whole worksheet, or "(none)".
    std::string element(std::string_view name) const {
        // The character after the name is part of each search, so asking for "col" cannot match
        // "<cols>". The form without attributes is tried first over the whole text, then the one
        // with attributes, then the self-closing one; the first form that occurs anywhere wins,
        // even if another form stands earlier in the document.
        const std::string open = "<" + std::string(name);
        std::size_t start = whole.find(open + ">");
        if (start == std::string::npos)
            start = whole.find(open + " ");
        if (start == std::string::npos)
            start = whole.find(open + "/");
        if (start == std::string::npos)
            return "(none)";
        // Tells a self-closing element from one with content. In <cols><col min="2"/></cols> the
        // first "/>" belongs to the inner col, while the first ">" ends the cols tag, so the two
        // positions do not meet and the closing tag is searched instead. In <dimension
        // ref="A1:A1"/> they meet and the text ends there.
        const std::size_t selfEnd = whole.find("/>", start);
        const std::size_t tagEnd = whole.find('>', start);
        if (selfEnd != std::string::npos && selfEnd + 1 == tagEnd)
            return whole.substr(start, tagEnd + 1 - start);
        // Stops at the first closing tag after the start and does not count nesting, which suits
        // elements that do not contain another of their own name. Where an element occurs several
        // times, as conditionalFormatting may, the caller gets a single one of them.
        const std::string close = "</" + std::string(name) + ">";
        const std::size_t end = whole.find(close, start);
        return whole.substr(start, end + close.size() - start);
    }
};

// Runs the writer for one sheet and assembles the full worksheet text. Default inputs stand for a
// sheet with no source package, no table plans and no active tab; a test passes its own inputs to
// change that.
WrittenSheet write(const Sheet &sheet, WorkbookWriter::WorksheetInputs inputs = {}) {
    WrittenSheet written;
    // Style registry and string table start empty for each call, so a test's outcome does not
    // depend on sheets written before it.
    StyleRegistry registry;
    SharedStringTable strings;
    written.part =
        WorkbookWriter::writeWorksheet(sheet, inputs, registry, strings, written.warnings);
    // The rows are not in the returned part as text: part.rows is a callable that pushes bytes
    // into a PieceBuffer, whose callback appends each piece here. It is run inside this function,
    // while the sheet, the registry and the string table all still exist; a test should read whole
    // and not call rows again later.
    std::string rows;
    PieceBuffer buffer([&](std::span<const std::uint8_t> piece) {
        rows.append(reinterpret_cast<const char *>(piece.data()), piece.size());
    });
    written.part.rows(buffer);
    // Hands over what the buffer still holds. It has to come before rows is joined below, or the
    // end of the row data could be absent from whole.
    buffer.flush();
    written.whole = written.part.head + rows + written.part.tail;
    return written;
}

// Makes a link to an outside address with neither tooltip nor display text. The order of the
// fields can be read from the hyperlink test: target, tooltip, display text, then the flag that is
// true for a place inside the workbook.
Hyperlink external(std::string target) {
    return Hyperlink{std::move(target), {}, {}, false};
}

// Covers the id generator alone. It tries "rId" plus the counter, counts up past ids in the set,
// adds the one it returns to the set, and leaves the counter one past it.
TEST(NextRelationshipId, SkipsUsedIdsAndMovesPastTheOneTaken) {
    std::unordered_set<std::string> used = {"rId1", "rId3"};
    // rId3 is in use, so the search goes on to rId4 and the counter ends at 5.
    std::int64_t counter = 3;
    EXPECT_EQ(WorkbookWriter::nextRelationshipId(used, counter), "rId4");
    EXPECT_EQ(counter, 5);
    // Setting the counter back shows that the set guards against duplicates, not the counter: rId2
    // is the first gap, and the next call must pass rId3 and also rId4, which was handed out by
    // the first call, before it reaches rId5.
    counter = 1;
    EXPECT_EQ(WorkbookWriter::nextRelationshipId(used, counter), "rId2");
    EXPECT_EQ(WorkbookWriter::nextRelationshipId(used, counter), "rId5");
    EXPECT_TRUE(used.contains("rId2") && used.contains("rId5"));
}

// Pins down everything written for a sheet with no content: the default outline settings, view,
// format and margins, an empty sheetData, and a dimension of A1:A1 although no cell exists.
// Neither a rels text nor extra parts may appear, since nothing refers to another part.
TEST(WriteWorksheet, EmptySheetFromTheModel) {
    const WrittenSheet written = write(Sheet("S"));
    EXPECT_EQ(
        written.whole,
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<sheetPr><outlinePr summaryBelow="1" summaryRight="1"/></sheetPr>)"
        R"(<dimension ref="A1:A1"/>)"
        R"(<sheetViews><sheetView workbookViewId="0"><selection activeCell="A1" sqref="A1"/>)"
        R"(</sheetView></sheetViews>)"
        R"(<sheetFormatPr baseColWidth="8" defaultRowHeight="15"/>)"
        R"(<sheetData></sheetData>)"
        R"(<pageMargins left="0.75" right="0.75" top="1" bottom="1" header="0.5" footer="0.5"/>)"
        R"(</worksheet>)");
    EXPECT_FALSE(written.part.rels);
    EXPECT_TRUE(written.part.parts.empty());
    EXPECT_TRUE(written.warnings.warnings.empty());
    // Fixes where the three pieces are cut: the head must not stop right behind the opening
    // sheetData tag, and the tail begins with the first element after sheetData, so the closing
    // tag is never left to the tail.
    EXPECT_TRUE(written.part.head.ends_with("<sheetData>") == false);
    EXPECT_TRUE(written.part.tail.starts_with("<pageMargins"));
}

// Runs one view setting per case and compares the whole sheetView element. CellRef takes row, then
// column, and names the first cell that scrolls: CellRef(3, 2) is B3, which freezes 1 column
// (xSplit) and 2 rows (ySplit).
TEST(WriteWorksheet, SheetViewPanesZoomAndSelection) {
    struct Case {
        // No value means no frozen panes. A freeze on both axes gives three selections, on one
        // axis a single one, and the active cell is written on the pane that is active.
        std::optional<CellRef> freeze;
        // A zoom of 100 is the default and leaves no zoomScale attribute; 85 does.
        std::int64_t zoom;
        // This flag of the sheet's own view and the active flag below, which arrives through the
        // inputs, each suffice alone for tabSelected="1". The last two cases set one at a time.
        bool viewSelected;
        bool active;
        std::string expected;
    };
    const std::string plain = R"(<selection activeCell="A1" sqref="A1"/>)";
    const std::vector<Case> cases = {
        {CellRef(3, 2), 100, false, false,
         R"(<sheetView workbookViewId="0"><pane xSplit="1" ySplit="2" topLeftCell="B3" )"
         R"(activePane="bottomRight" state="frozen"/><selection pane="topRight"/>)"
         R"(<selection pane="bottomLeft"/><selection pane="bottomRight" activeCell="A1" )"
         R"(sqref="A1"/></sheetView>)"},
        {CellRef(3, 1), 100, false, false,
         R"(<sheetView workbookViewId="0"><pane ySplit="2" topLeftCell="A3" )"
         R"(activePane="bottomLeft" state="frozen"/><selection pane="bottomLeft" )"
         R"(activeCell="A1" sqref="A1"/></sheetView>)"},
        {CellRef(1, 3), 100, false, false,
         R"(<sheetView workbookViewId="0"><pane xSplit="2" topLeftCell="C1" )"
         R"(activePane="topRight" state="frozen"/><selection pane="topRight" )"
         R"(activeCell="A1" sqref="A1"/></sheetView>)"},
        // The model holds no freeze point at A1, so no pane is written for it.
        {CellRef(1, 1), 100, false, false,
         R"(<sheetView workbookViewId="0">)" + plain + "</sheetView>"},
        {std::nullopt, 100, false, false,
         R"(<sheetView workbookViewId="0">)" + plain + "</sheetView>"},
        {std::nullopt, 85, false, false,
         R"(<sheetView workbookViewId="0" zoomScale="85">)" + plain + "</sheetView>"},
        {std::nullopt, 100, false, true,
         R"(<sheetView workbookViewId="0" tabSelected="1">)" + plain + "</sheetView>"},
        {std::nullopt, 100, true, false,
         R"(<sheetView workbookViewId="0" tabSelected="1">)" + plain + "</sheetView>"},
    };
    for (const Case &c : cases) {
        Sheet sheet("S");
        sheet.setFreezePanes(c.freeze);
        sheet.view.zoomScale = c.zoom;
        sheet.view.tabSelected = c.viewSelected;
        WorkbookWriter::WorksheetInputs inputs;
        inputs.isActiveSheet = c.active;
        EXPECT_EQ(write(sheet, inputs).element("sheetView"), c.expected)
            << (c.freeze ? c.freeze->description() : "no pane") << " zoom " << c.zoom;
    }
}

// Fills many sheet properties at once and checks each generated element by itself, then the order
// of them all. Values are chosen so that defaults, escaping, sorting and a number XML cannot carry
// each show in the text.
TEST(WriteWorksheet, GeneratedChildrenAsExactText) {
    Sheet sheet("S");
    // The used area runs from B2 to C4, since the arguments are row, then column. The dimension
    // must start at B2 and not at A1.
    sheet.setValue(CellValue::number(1), 2, 2);
    sheet.setValue(CellValue::number(2), 4, 3);
    ColumnDimension wide;
    wide.width = 12.5;
    sheet.setColumnDimensions({{2, wide}, {3, wide}});
    sheet.protection = zedaridev::SheetProtection::unprotected();
    // The XML attribute states a lock, so the meaning flips: allowing sorting is written as
    // sort="0". The sheet itself stays unprotected, so no attribute switching protection on is
    // expected.
    sheet.protection.allowsSorting = true;
    // Given out of order, the breaks must come out ascending, 2 before 5. In the expected text max
    // is the last index counted from 0: 16383 for 16,384 columns in a row break, 1048575 for
    // 1,048,576 rows in a column break.
    sheet.rowBreaks.write() = {5, 2};
    sheet.columnBreaks.write() = {3};
    sheet.merge(CellRange(2, 2, 3, 3));
    // Holds both an ampersand and angle brackets, so the expected text proves that header text is
    // escaped, including the & that begins a header code such as &C.
    sheet.headerFooter.oddHeader = "&CPage & <1>";
    sheet.headerFooter.alignWithMargins = false;
    sheet.pageSetup.orientation = zedaridev::PageSetup::Orientation::landscape;
    sheet.pageSetup.scale = 80;
    sheet.printOptions.gridLines = true;
    // Infinity has no valid form as an attribute value. The writer must leave out the left margin
    // alone and still write the other five.
    sheet.pageMargins.left = std::numeric_limits<double>::infinity();
    const WrittenSheet written = write(sheet);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"dimension", R"(<dimension ref="B2:C4"/>)"},
        {"cols", R"(<cols><col min="2" max="3" width="12.5" customWidth="1"/></cols>)"},
        {"sheetProtection", R"(<sheetProtection sort="0"/>)"},
        {"mergeCells", R"(<mergeCells count="1"><mergeCell ref="B2:C3"/></mergeCells>)"},
        {"printOptions", R"(<printOptions gridLines="1"/>)"},
        {"pageMargins",
         R"(<pageMargins right="0.75" top="1" bottom="1" header="0.5" footer="0.5"/>)"},
        {"pageSetup", R"(<pageSetup orientation="landscape" scale="80"/>)"},
        {"headerFooter", R"(<headerFooter alignWithMargins="0"><oddHeader>&amp;CPage &amp; )"
                         R"(&lt;1&gt;</oddHeader></headerFooter>)"},
        {"rowBreaks", R"(<rowBreaks count="2" manualBreakCount="2"><brk id="2" max="16383" )"
                      R"(man="1"/><brk id="5" max="16383" man="1"/></rowBreaks>)"},
        {"colBreaks", R"(<colBreaks count="1" manualBreakCount="1"><brk id="3" max="1048575" )"
                      R"(man="1"/></colBreaks>)"},
    };
    for (const auto &[name, text] : expected)
        EXPECT_EQ(written.element(name), text) << name;
    // Children follow the schema order.
    std::size_t last = 0;
    // Walks the writer's own order table and requires that each element present starts no earlier
    // than the one before it. Names that are not in the output are skipped, so the table may list
    // more children than this sheet has. Excel may refuse a worksheet whose children are out of
    // schema order.
    for (const auto &name : worksheetChildOrder()) {
        const std::string text = written.element(name);
        if (text == "(none)")
            continue;
        const std::size_t at = written.whole.find(text);
        EXPECT_GE(at, last) << name;
        last = at;
    }
}

// Before, every column was written as its own element: one column element spanning all
// 16,384 columns came back as 16,384 of them.
TEST(WriteWorksheet, AdjacentColumnsAlikeAreJoinedIntoRuns) {
    // The two kinds differ in the hidden flag alone. Equal width is therefore not enough to join
    // neighbours: the whole ColumnDimension has to match.
    ColumnDimension wide;
    wide.width = 20;
    ColumnDimension hidden = wide;
    hidden.hidden = true;
    const std::string wideXML = R"( width="20" customWidth="1"/>)";
    const std::string hiddenXML = R"( width="20" customWidth="1" hidden="1"/>)";
    struct Case {
        const char *name;
        std::vector<std::pair<std::int64_t, ColumnDimension>> columns;
        std::string expected;
    };
    // Fills all columns up to the limit with the same dimension, the largest run there can be; it
    // must shrink to a single col element with min 1 and max 16384.
    std::vector<std::pair<std::int64_t, ColumnDimension>> every;
    for (std::int64_t column = 1; column <= zedaridev::CellRef::columnLimit; ++column)
        every.emplace_back(column, wide);
    // Besides the full run, the cases cover both ways a run ends. Columns 1 to 5 with a hidden one
    // at 3 give the runs 1-2, 3-3 and 4-5; columns 2 and 4 are alike, but with 3 unset they stay
    // apart, as a joined 2-4 would give column 3 a width it never had.
    const Case cases[] = {
        {"every column", every, R"(<cols><col min="1" max="16384")" + wideXML + "</cols>"},
        {"a different column splits a run",
         {{1, wide}, {2, wide}, {3, hidden}, {4, wide}, {5, wide}},
         R"(<cols><col min="1" max="2")" + wideXML + R"(<col min="3" max="3")" + hiddenXML
             + R"(<col min="4" max="5")" + wideXML + "</cols>"},
        {"a gap splits a run",
         {{2, wide}, {4, wide}},
         R"(<cols><col min="2" max="2")" + wideXML + R"(<col min="4" max="4")" + wideXML
             + "</cols>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet("S");
        sheet.setColumnDimensions({c.columns.begin(), c.columns.end()});
        EXPECT_EQ(write(sheet).element("cols"), c.expected);
    }
}

// Checks hyperlinks together with their relationships. Links to outside addresses need an entry in
// the rels, links within the workbook are written with a location and need none.
TEST(WriteWorksheet, HyperlinksTakeIdsAfterTheKeptOnes) {
    Sheet sheet("S");
    // The cells are added as A3, B1, A2, but the links must come out in row order: B1, A2, A3. New
    // ids follow that order too, so A2 gets rId4 and A3 gets rId5.
    sheet.setCell(Cell(CellValue::text("x"), CellStyle(), external("https://b.example/")), 3, 1);
    sheet.setCell(Cell(CellValue::text("y"), CellStyle(),
                       Hyperlink{"Other!A1", std::string("tip"), std::string("go"), true}),
                  1, 2);
    // A cell with its own link and two run links, one of them equal to its own.
    const Hyperlink own = external("https://own.example/");
    // Excel keeps one link per cell. The run link equal to the cell's own loses nothing and is not
    // counted; the one to another address is dropped, which is why the warning says 1 and not 2.
    sheet.setCell(Cell(CellValue::richText({{"a", std::nullopt, own},
                                            {"b", std::nullopt, external("https://run.example/")}}),
                       CellStyle(), own),
                  2, 1);
    // The kept ids leave a gap at rId2. The expected ids show that the gap is not filled and that
    // kept entries are repeated unchanged ahead of the new ones.
    sheet.preserved.write().relationships = {
        {"rId1", "http://x/printerSettings", "../printerSettings/p1.bin", std::nullopt},
        {"rId3", "http://x/other", "o.xml", std::nullopt}};
    WorkbookWriter::WorksheetInputs inputs;
    inputs.sourceIsPackage = true;
    const WrittenSheet written = write(sheet, inputs);
    EXPECT_EQ(written.element("hyperlinks"),
              R"(<hyperlinks><hyperlink ref="B1" location="Other!A1" display="go" tooltip="tip"/>)"
              R"(<hyperlink ref="A2" r:id="rId4"/><hyperlink ref="A3" r:id="rId5"/></hyperlinks>)");
    ASSERT_TRUE(written.part.rels);
    EXPECT_EQ(
        *written.part.rels,
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://x/printerSettings" Target="../printerSettings/p1.bin"/>)"
        R"(<Relationship Id="rId3" Type="http://x/other" Target="o.xml"/>)"
        R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" )"
        R"(Target="https://own.example/" TargetMode="External"/>)"
        R"(<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" )"
        R"(Target="https://b.example/" TargetMode="External"/>)"
        R"(</Relationships>)");
    EXPECT_EQ(written.messages(),
              std::vector<std::string>{"1 link(s) on parts of a cell's text dropped: Excel holds "
                                       "one link per cell, and the first was kept"});

    // With an internal link as the sole link and nothing kept, there is no relationship to write,
    // so rels must have no value at all, not an empty list.
    Sheet internalOnly("S");
    internalOnly.setCell(Cell(CellValue::text("y"), CellStyle(), Hyperlink{"A9", {}, {}, true}), 1,
                         1);
    EXPECT_FALSE(write(internalOnly).part.rels);
}

// A table plan carries the part path and the relationship id it would like. The id is honoured if
// nothing else on the sheet has it; otherwise the next unused one is given, and tableParts and the
// rels must agree on the result.
TEST(WriteWorksheet, TablePlansClaimTheirIdWhenFree) {
    Sheet sheet("S");
    sheet.preserved.write().relationships = {{"rId1", "http://x/a", "a.xml", std::nullopt},
                                             {"rId2", "http://x/b", "b.xml", std::nullopt}};
    const zedaridev::StructuredTable table = zedaridev::StructuredTable::memberwise(
        "T1", "T1", CellRange(1, 1, 3, 2), 1, 0, false,
        {zedaridev::StructuredTableColumn{.id = 1, .name = "a"},
         zedaridev::StructuredTableColumn{.id = 2, .name = "b"}},
        std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, {}, {},
        std::nullopt, std::nullopt, std::nullopt);
    WorkbookWriter::WorksheetInputs inputs;
    inputs.sourceIsPackage = true;
    // The first plan asks for rId2, which a kept relationship holds, so it gets rId3. The second
    // asks for rId7, which is free, and keeps it even though that leaves a gap.
    inputs.tables = {{table, "xl/tables/table1.xml", "rId2", 1},
                     {table, "xl/tables/table2.xml", "rId7", 2}};
    const WrittenSheet written = write(sheet, inputs);
    EXPECT_EQ(
        written.element("tableParts"),
        R"(<tableParts count="2"><tablePart r:id="rId3"/><tablePart r:id="rId7"/></tableParts>)");
    ASSERT_TRUE(written.part.rels);
    EXPECT_NE(
        written.part.rels->find(
            R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/table" Target="/xl/tables/table1.xml"/>)"),
        std::string::npos);
    // Each plan also yields a part, listed in plan order under its path without a leading slash,
    // while the relationship target above has one.
    ASSERT_EQ(written.part.parts.size(), 2U);
    EXPECT_EQ(written.part.parts[0].first, "xl/tables/table1.xml");
    EXPECT_TRUE(
        std::string_view(reinterpret_cast<const char *>(written.part.parts[0].second.data()),
                         written.part.parts[0].second.size())
            .starts_with("<?xml"));

    // Ids the external links took are not free for a plan; another spelling of a number is.
    sheet.setCell(Cell(CellValue::text("a"), CellStyle(), external("https://a.example/")), 5, 1);
    sheet.setCell(Cell(CellValue::text("b"), CellStyle(), external("https://b.example/")), 6, 1);
    // The two links now hold rId3 and rId4. Plan 1 wants rId4 and gets rId5, plan 2 keeps rId9,
    // plan 3 wants rId3 and gets rId6. "rId04" is compared as text, differs from rId4 and stays.
    // The empty id counts as no wish and gets rId7.
    inputs.tables = {{table, "xl/tables/table1.xml", "rId4", 1},
                     {table, "xl/tables/table2.xml", "rId9", 2},
                     {table, "xl/tables/table3.xml", "rId3", 3},
                     {table, "xl/tables/table4.xml", "rId04", 4},
                     {table, "xl/tables/table5.xml", "", 5}};
    EXPECT_EQ(write(sheet, inputs).element("tableParts"),
              R"(<tableParts count="5"><tablePart r:id="rId5"/><tablePart r:id="rId9"/>)"
              R"(<tablePart r:id="rId6"/><tablePart r:id="rId04"/><tablePart r:id="rId7"/>)"
              R"(</tableParts>)");
}

// Model and kept text both describe the same features here. First the kept text must win, with a
// warning for each model item left out; then the kept conditional format is removed and the
// model's rule is to be written instead.
TEST(WriteWorksheet, KeptContentWinsOrIsReplacedWithItsWarning) {
    Sheet sheet("S");
    sheet.addConditionalFormatting(
        zedaridev::ConditionalFormattingRule::expression("A1>0", zedaridev::DifferentialStyle(), 1),
        zedaridev::MultiCellRange{CellRange(1, 1, 2, 2)});
    sheet.dataValidations.write() = {zedaridev::DataValidation::list(
        "\"a,b\"", zedaridev::MultiCellRange{CellRange(1, 1, 1, 1)}, true, true)};
    // The same range as in the kept autoFilter text, A1:B3, and no message is expected for it,
    // unlike the formats and validations, which differ from theirs.
    sheet.autoFilter = CellRange(1, 1, 3, 2);
    auto &kept = sheet.preserved.write();
    kept.fragments = {{"conditionalFormatting", R"(<conditionalFormatting sqref="C1"/>)"},
                      {"dataValidations", R"(<dataValidations count="0"/>)"},
                      {"extLst",
                       R"(<extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><x/></ext>)"
                       R"(<ext uri="{OTHER}"><y/></ext></extLst>)"},
                      {"autoFilter", R"(<autoFilter ref="A1:B3"/>)"}};
    // Kept root attributes are merged with the writer's own: the expected tag lists the namespace
    // declarations first, with xmlns:mc ahead of xmlns:r, and the ordinary attribute mc:Ignorable
    // last.
    kept.rootAttributes = {{"xmlns:mc", "urn:mc"}, {"mc:Ignorable", "x14ac"}};
    WorkbookWriter::WorksheetInputs inputs;
    inputs.sourceIsPackage = true;
    const WrittenSheet written = write(sheet, inputs);
    EXPECT_TRUE(written.whole.starts_with(
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:mc="urn:mc" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
        R"(mc:Ignorable="x14ac">)"))
        << written.whole.substr(0, 300);
    EXPECT_EQ(written.element("conditionalFormatting"), R"(<conditionalFormatting sqref="C1"/>)");
    EXPECT_EQ(written.element("dataValidations"), R"(<dataValidations count="0"/>)");
    EXPECT_EQ(written.element("autoFilter"), R"(<autoFilter ref="A1:B3"/>)");
    // The kept conditional formats keep their 2010 extension too.
    EXPECT_NE(written.whole.find("{78C0D931"), std::string::npos);
    EXPECT_EQ(written.messages(),
              (std::vector<std::string>{
                  "1 conditional format(s) not written: this sheet was read from a file whose "
                  "own rules the model could not say, and those are written back unchanged",
                  "1 data validation(s) not written: this sheet was read from a file that "
                  "carries its own, which is written back unchanged"}));

    // Without kept conditional formats the 2010 extension of the source goes, other
    // extensions stay.
    kept.fragments.erase(kept.fragments.begin());
    // Stands for extension rules that could not be tied to a rule in the model. They go once the
    // formats are regenerated, and the last warning must give this number.
    kept.unmatchedConditionalExtensions = 2;
    const WrittenSheet regenerated = write(sheet, inputs);
    EXPECT_EQ(regenerated.element("extLst"), R"(<extLst><ext uri="{OTHER}"><y/></ext></extLst>)");
    EXPECT_EQ(regenerated.messages().back(),
              "2 conditional format(s) of Excel 2010's extension dropped: the rules were "
              "regenerated, and those had no 2007 form the model could carry");
}

TEST(WriteWorksheet, BlocksShownBesideKeptTextAreWrittenFromTheText) {
    // Before the fix a read sheet kept such blocks only as text; shown through the model too,
    // they must neither be written twice nor warn as lost while they are the kept ones.
    const std::string shown = R"(<conditionalFormatting sqref="A1:B2"><cfRule type="expression" )"
                              R"(priority="1"><formula>A1&gt;0</formula></cfRule>)"
                              R"(</conditionalFormatting>)";
    const std::string unknown =
        R"(<conditionalFormatting sqref="C1"><cfRule type="sparkle"/></conditionalFormatting>)";
    const auto rule =
        zedaridev::ConditionalFormattingRule::expression("A1>0", zedaridev::DifferentialStyle(), 1);
    const std::string lost = "1 conditional format(s) not written: this sheet was read from a "
                             "file whose own rules the model could not say, and those are "
                             "written back unchanged";
    // The first case matches the text in range and rule, so it must stay silent. The other two
    // change one thing each, the range to A1:B3 or the number of rules to two, and must warn. The
    // message counts 1 in both, also for the block with two rules.
    const struct {
        std::string_view name;
        CellRange range;
        int rules;
        bool warns;
    } cases[] = {
        {"the kept block", CellRange(1, 1, 2, 2), 1, false},
        {"its range changed", CellRange(1, 1, 3, 2), 1, true},
        {"a rule added", CellRange(1, 1, 2, 2), 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet("S");
        sheet.conditionalFormatting.write().emplace_back(
            zedaridev::MultiCellRange{c.range},
            std::vector<zedaridev::ConditionalFormattingRule>(std::size_t(c.rules), rule), false);
        // The block the model cannot express comes first. Both must be written side by side in
        // this order, which the search for unknown + shown checks.
        sheet.preserved.write().fragments = {{"conditionalFormatting", unknown},
                                             {"conditionalFormatting", shown}};
        WorkbookWriter::WorksheetInputs inputs;
        inputs.sourceIsPackage = true;
        const WrittenSheet written = write(sheet, inputs);
        EXPECT_NE(written.whole.find(unknown + shown), std::string::npos);
        // Searches on from just past the start of the shown block, so a second copy generated from
        // the model would be found.
        EXPECT_EQ(written.whole.find("<conditionalFormatting", written.whole.find(shown) + 1),
                  std::string::npos);
        EXPECT_EQ(written.messages(),
                  c.warns ? std::vector<std::string>{lost} : std::vector<std::string>{});
    }
}

// Kept fragments, relationships and root attributes must all be ignored unless the inputs say the
// source is a package. The same sheet is written twice, and the flag is all that changes between
// the runs.
TEST(WriteWorksheet, NotFromAPackageUsesNothingKept) {
    Sheet sheet("S");
    auto &kept = sheet.preserved.write();
    kept.fragments = {{"phoneticPr", R"(<phoneticPr fontId="1"/>)"}};
    kept.relationships = {{"rId1", "http://x/a", "a.xml", std::nullopt}};
    kept.rootAttributes = {{"xmlns:mc", "urn:mc"}};
    const WrittenSheet written = write(sheet);
    EXPECT_EQ(written.whole.find("phoneticPr"), std::string::npos);
    EXPECT_EQ(written.whole.find("urn:mc"), std::string::npos);
    EXPECT_FALSE(written.part.rels);

    WorkbookWriter::WorksheetInputs inputs;
    inputs.sourceIsPackage = true;
    const WrittenSheet fromPackage = write(sheet, inputs);
    EXPECT_EQ(fromPackage.element("phoneticPr"), R"(<phoneticPr fontId="1"/>)");
    EXPECT_TRUE(fromPackage.part.rels);
}

// Kept targets are resolved against the sheet's old path and looked up among the package's parts.
// An entry whose part is absent goes, along with the element that used its id, so no dangling
// reference is written.
TEST(WriteWorksheet, KeptRelationshipsToMissingPartsAreLeftOut) {
    Sheet sheet("S");
    auto &kept = sheet.preserved.write();
    // The base for relative targets: "../drawings/drawing1.xml" becomes xl/drawings/drawing1.xml,
    // which the set below does not hold, while the printer settings resolve to the one path it
    // does.
    kept.partPath = "xl/worksheets/sheet1.xml";
    kept.relationships = {
        {"rId1", "http://x/drawing", "../drawings/drawing1.xml", std::nullopt},
        {"rId2", "http://x/printerSettings", "../printerSettings/p1.bin", std::nullopt},
        {"rId3", "http://x/hyperlink", "https://a.example/", std::string("External")}};
    kept.fragments = {{"drawing", R"(<drawing r:id="rId1"/>)"},
                      {"legacyDrawingHF", R"(<legacyDrawingHF r:id="rId2"/>)"}};
    WorkbookWriter::WorksheetInputs inputs;
    inputs.sourceIsPackage = true;
    inputs.packageParts = std::set<std::string>{"xl/printerSettings/p1.bin"};
    const WrittenSheet written = write(sheet, inputs);
    EXPECT_EQ(written.element("drawing"), "(none)");
    EXPECT_EQ(written.element("legacyDrawingHF"), R"(<legacyDrawingHF r:id="rId2"/>)");
    ASSERT_TRUE(written.part.rels);
    EXPECT_EQ(written.part.rels->find("rId1"), std::string::npos);
    EXPECT_NE(written.part.rels->find("rId2"), std::string::npos);
    EXPECT_NE(written.part.rels->find("rId3"), std::string::npos);
    EXPECT_EQ(written.messages(),
              std::vector<std::string>{"a kept drawing element was dropped: the part it referred "
                                       "to is not in the package"});
}

// A sheet can be written to a path other than the one it was read from, which would bend its
// relative targets. They are resolved from the old path and rewritten for the new one, while
// absolute and external targets stay as they are.
TEST(WriteWorksheet, KeptRelativeTargetsFollowTheSheetIntoAnotherFolder) {
    Sheet sheet("S");
    auto &kept = sheet.preserved.write();
    kept.partPath = "xl/sheets/deep/sheet1.xml";
    kept.relationships = {
        {"rId1", "http://x/printerSettings", "../../printerSettings/p1.bin", std::nullopt},
        {"rId2", "http://x/other", "/xl/media/absolute.bin", std::nullopt},
        {"rId3", "http://x/hyperlink", "../a.html", std::string("External")}};
    kept.fragments = {{"legacyDrawingHF", R"(<legacyDrawingHF r:id="rId1"/>)"}};
    WorkbookWriter::WorksheetInputs inputs;
    inputs.sourceIsPackage = true;
    inputs.packageParts =
        std::set<std::string>{"xl/printerSettings/p1.bin", "xl/media/absolute.bin"};
    // Both sheet paths lead to the same part, xl/printerSettings/p1.bin. Under the old path the
    // target keeps its text. From xl/worksheets the part lies outside the sheet's folder and
    // becomes absolute; from xl it lies below the folder and a short relative target is enough.
    const std::pair<std::string, std::string> cases[] = {
        {"xl/sheets/deep/sheet1.xml", "../../printerSettings/p1.bin"},
        {"xl/worksheets/sheet3.xml", "/xl/printerSettings/p1.bin"},
        {"xl/sheet3.xml", "printerSettings/p1.bin"}};
    for (const auto &[path, printerTarget] : cases) {
        inputs.partPath = path;
        const WrittenSheet written = write(sheet, inputs);
        ASSERT_TRUE(written.part.rels) << path;
        const std::string &rels = *written.part.rels;
        EXPECT_NE(rels.find("Target=\"" + printerTarget + "\""), std::string::npos) << rels;
        EXPECT_NE(rels.find("Target=\"/xl/media/absolute.bin\""), std::string::npos) << rels;
        EXPECT_NE(rels.find("Target=\"../a.html\""), std::string::npos) << rels;
        // The kept element names its relationship by id, so the id must survive the rewriting of
        // the target.
        EXPECT_EQ(written.element("legacyDrawingHF"), R"(<legacyDrawingHF r:id="rId1"/>)");
        EXPECT_TRUE(written.messages().empty()) << path;
    }
}

// A second table on the sheet has no place in a worksheet and must be reported, and every warning
// must name the sheet it concerns.
TEST(WriteWorksheet, WarningsForWhatCannotBeWrittenYet) {
    Sheet sheet("S");
    sheet.addTable(std::string("Second"), 1, 1);
    const WrittenSheet written = write(sheet);
    EXPECT_EQ(written.messages(),
              (std::vector<std::string>{
                  "1 other table(s) not written: a worksheet holds a single grid (write .numbers "
                  "to keep them)"}));
    for (const auto &warning : written.warnings.warnings)
        EXPECT_EQ(warning.sheet, std::optional<std::string>("S"));
}

// A data bar with settings that the 2007 format lacks is written twice: as a plain rule, and as an
// x14 twin in the worksheet's extLst. The same id in both ties them together.
TEST(WriteWorksheet, ExtendedRulesGetTheirTwinsUnderOneID) {
    Sheet sheet("S");
    zedaridev::DataBar plain(zedaridev::Color::rgb("FFFF0000"),
                             {.minimum = zedaridev::ConditionalValue::min(),
                              .maximum = zedaridev::ConditionalValue::max()},
                             std::nullopt, std::nullopt, true);
    zedaridev::DataBar solid = plain;
    // Turning the gradient off is what makes this bar need a twin; the copy above it needs none.
    solid.gradient = false;
    sheet.addConditionalFormatting(zedaridev::ConditionalFormattingRule::dataBarRule(plain, 1),
                                   zedaridev::MultiCellRange{CellRange(1, 2, 5, 2)});
    sheet.addConditionalFormatting(zedaridev::ConditionalFormattingRule::dataBarRule(solid, 2),
                                   zedaridev::MultiCellRange{CellRange(1, 1, 5, 1)});
    WorkbookWriter::WorksheetInputs inputs;
    // Counting ids replace random ones, so the first id handed out is known and can be compared as
    // text.
    inputs.newUUID = WorkbookWriter::countingUUIDs();
    const WrittenSheet written = write(sheet, inputs);
    EXPECT_TRUE(written.messages().empty());
    const std::string id = "{434F5256-414E-4000-8000-000000000001}";
    // The bar without 2010 settings has no twin and no id.
    EXPECT_EQ(written.whole.find("<x14:id>"), written.whole.rfind("<x14:id>"));
    EXPECT_EQ(written.element("conditionalFormatting").find("x14"), std::string::npos);
    const std::string twoThousandSeven =
        written.whole.substr(written.whole.find("<conditionalFormatting sqref=\"A1:A5\""));
    EXPECT_NE(twoThousandSeven.find("<x14:id>" + id + "</x14:id></ext></extLst></cfRule>"),
              std::string::npos);
    // The rule has an extLst of its own, so the search runs from the end to reach the list of the
    // worksheet.
    const std::string list = written.whole.substr(written.whole.rfind("<extLst>"));
    EXPECT_NE(list.find(R"(<x14:cfRule type="dataBar" id=")" + id
                        + R"("><x14:dataBar gradient="0"><x14:cfvo type="autoMin"/>)"
                          R"(<x14:cfvo type="autoMax"/></x14:dataBar></x14:cfRule>)"
                          R"(<xm:sqref>A1:A5</xm:sqref>)"),
              std::string::npos)
        << list;
}

// kept.sparklines records what the kept text says. While the model equals it, the source ext is
// written back as text; once they differ, that ext is taken out and a new one generated, with
// other extensions left alone.
TEST(WriteWorksheet, SparklinesReplaceTheirExtOnlyWhenChanged) {
    Sheet sheet("S");
    // The doubled space and the made-up attribute could not come from the generator, so finding
    // them again proves that the text was copied.
    const std::string keptSparklines =
        R"(<ext xmlns:x14="urn:x14" uri="{05C60535-1F16-4fd2-B633-F4F36F0B64E0}">)"
        R"(<x14:sparklineGroups  kept="as is"/></ext>)";
    const zedaridev::SparklineGroup group(zedaridev::SparklineGroup::Kind::line(), "A1:D1",
                                          CellRef(1, 5));
    sheet.sparklines.write() = {group};
    auto &kept = sheet.preserved.write();
    kept.sparklines = {group};
    kept.fragments = {{"extLst", "<extLst>" + keptSparklines + R"(<ext uri="{OTHER}"/></extLst>)"}};
    WorkbookWriter::WorksheetInputs inputs;
    inputs.sourceIsPackage = true;
    EXPECT_EQ(write(sheet, inputs).element("extLst"),
              "<extLst>" + keptSparklines + R"(<ext uri="{OTHER}"/></extLst>)");

    // Changes the model but not the recorded copy. The new ext goes behind {OTHER}, and the data
    // range gains the sheet name, 'S'!A1:D1.
    sheet.sparklines.write()[0].color = zedaridev::Color::rgb("FF123456");
    const WrittenSheet changed = write(sheet, inputs);
    EXPECT_TRUE(changed.messages().empty());
    const std::string list = changed.element("extLst");
    EXPECT_TRUE(list.starts_with(R"(<extLst><ext uri="{OTHER}"/><ext xmlns:x14=)")) << list;
    EXPECT_NE(list.find(R"(<x14:colorSeries rgb="FF123456"/><x14:sparklines><x14:sparkline>)"
                        R"(<xm:f>'S'!A1:D1</xm:f><xm:sqref>E1</xm:sqref>)"),
              std::string::npos)
        << list;

    // An empty model still differs from the recorded copy, so this is a deletion: the sparkline
    // ext must vanish and not fall back to the kept text.
    sheet.sparklines.write().clear();
    EXPECT_EQ(write(sheet, inputs).element("extLst"), R"(<extLst><ext uri="{OTHER}"/></extLst>)");
}

} // namespace
} // namespace dovevadaz
