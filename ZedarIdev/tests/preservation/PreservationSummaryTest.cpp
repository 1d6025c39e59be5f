/*
 * Checks how preserved parts are counted by kind and put into words. Stores are built from bare
 * path lists, because the path decides the kind, and sheet records are passed as pointers to show
 * which parts they already cover and what they add. The partCounts and holdingsPhrase tests use
 * those sheets, while summaryText sorts paths into its own groups without them. The last test
 * checks that PreservationSummary combines the store's fields with the same counts and compares by
 * all of them.
 */
#include "ZedarIdev/preservation/PreservationSummary.h"

#include "ZedarIdev/preservation/PreservationStore.h"
#include "ZedarIdev/preservation/SheetPreservation.h"
#include "ZedarIdev/tests/support/ValueChanges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {
namespace {

using K = PreservedPartKind;
using Counts = std::map<PreservedPartKind, std::int64_t>;

// Each part holds its own path as content, which is mere filler. A repeated path would keep its
// first entry, since emplace does not overwrite.
PreservationStore storeWith(const std::vector<std::string> &paths) {
    PreservationStore store;
    for (const std::string &path : paths)
        store.parts.emplace(path, OpaquePart::bytes(ByteBuffer::copyOf(path)));
    return store;
}

// The pointers refer to the caller's elements, so the vector must outlive the result and must not
// be resized while it is in use.
std::vector<const SheetPreservation *> pointers(const std::vector<SheetPreservation> &sheets) {
    std::vector<const SheetPreservation *> result;
    for (const SheetPreservation &sheet : sheets)
        result.push_back(&sheet);
    return result;
}

// A worksheet at xl/worksheets/sheet1.xml with a note, whose legacy drawing and comment parts are
// named by relationships relative to the sheet's folder.
SheetPreservation sheetWithNote() {
    SheetPreservation sheet;
    sheet.partPath = "xl/worksheets/sheet1.xml";
    sheet.comments[CellRef(1, 1)] = CellNote("n", "a");
    const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // From xl/worksheets, the first target resolves to xl/drawings/vmlDrawing1.vml. The second
    // starts with a slash and is taken from the package root. The third is an ordinary drawing,
    // which a note must not cover.
    sheet.relationships = {
        {"rId1", ns + "vmlDrawing", "../drawings/vmlDrawing1.vml", {}},
        {"rId2", ns + "comments", "/xl/comments1.xml", {}},
        {"rId3", ns + "drawing", "../drawings/drawing2.xml", {}},
    };
    return sheet;
}

TEST(PreservationStorePartCounts, CountsByKindAndSkipsCoveredParts) {
    // Of these 15 paths, nine are counted when no sheet covers them. The three relationship parts,
    // the chart style, commentsDrawing1.vml and comments1.xml are left out.
    const std::vector<std::string> paths = {
        "_rels/.rels",
        "xl/_rels/workbook.xml.rels",
        "xl/charts/_rels/chart1.xml.rels",
        "xl/charts/chart1.xml",
        "xl/charts/chart2.xml",
        "xl/charts/style1.xml",
        "xl/drawings/drawing1.xml",
        "xl/drawings/drawing2.xml",
        "xl/drawings/vmlDrawing1.vml",
        "xl/drawings/commentsDrawing1.vml",
        "xl/comments1.xml",
        "xl/theme/theme1.xml",
        "xl/vbaProject.bin",
        "xl/media/image1.png",
        "docProps/custom.xml",
    };
    // Covers drawing1.xml by its path, and chart1.xml and image1.png as its parts. That leaves one
    // chart, two drawings and no image.
    SheetPreservation drawn;
    drawn.drawingPath = "xl/drawings/drawing1.xml";
    drawn.drawingParts = {"xl/charts/chart1.xml", "xl/media/image1.png"};
    // These five texts add four counts: the repeated shape group gives two, and the other three
    // texts together give two drawing objects. Duplicates are counted separately.
    drawn.drawingUnmodelled = {"SmartArt", "a group of shapes", "a group of shapes",
                               "an embedded object", "an object in AlternateContent"};
    SheetPreservation macroSheet;
    macroSheet.foreignSheet = ForeignSheet{"macrosheet", "urn:t", "application/xml", {}};
    // Keeps the relationships of the note sheet but swaps the note for a thread, to show that
    // either kind of comment is enough for cover.
    SheetPreservation threadOnly = sheetWithNote();
    threadOnly.comments.clear();
    threadOnly.threads[CellRef(2, 2)] = CommentThread("t", "a", {});
    // Without the sheet's own path there is no folder to resolve the relative target against, so
    // the legacy drawing stays counted.
    SheetPreservation noteWithoutPath = sheetWithNote();
    noteWithoutPath.partPath.reset();
    // Relationships alone give no cover; the sheet must also hold a note or a thread.
    SheetPreservation relationshipsWithoutNotes = sheetWithNote();
    relationshipsWithoutNotes.comments.clear();

    struct Case {
        std::string_view name;
        std::vector<SheetPreservation> sheets;
        bool themeIsModelled;
        Counts counts;
    };
    // The three drawings are drawing1.xml, drawing2.xml and vmlDrawing1.vml, and the one other
    // part is docProps/custom.xml.
    const Counts unCovered = {{K::chart(), 2}, {K::drawing(), 3}, {K::image(), 1},
                              {K::other(), 1}, {K::theme(), 1},   {K::vbaProject(), 1}};
    Counts withLegacyDrawingCovered = unCovered;
    withLegacyDrawingCovered[K::drawing()] = 2;
    Counts withoutTheme = unCovered;
    // The kind is erased, not set to zero, because a kind without parts has no entry in the
    // result.
    withoutTheme.erase(K::theme());
    Counts withChartSheets = unCovered;
    // Foreign sheets are counted from the sheet records and not from a path, so passing the same
    // record twice gives two.
    withChartSheets[K::chartSheet()] = 2;
    const std::vector<Case> cases = {
        {"no sheets", {}, false, unCovered},
        {"theme modelled", {}, true, withoutTheme},
        {"a drawing covers its parts and counts its unmodelled objects",
         {drawn},
         false,
         {{K::chart(), 1},
          {K::drawing(), 2},
          {K::drawingObject(), 2},
          {K::other(), 1},
          {K::shapeGroup(), 2},
          {K::theme(), 1},
          {K::vbaProject(), 1}}},
        {"a note covers the legacy drawing but not the sheet's other drawing",
         {sheetWithNote()},
         false,
         withLegacyDrawingCovered},
        {"a threaded comment alone covers it too", {threadOnly}, false, withLegacyDrawingCovered},
        {"no cover without a part path", {noteWithoutPath}, false, unCovered},
        {"no cover without notes", {relationshipsWithoutNotes}, false, unCovered},
        {"a foreign macro sheet counts as a chart sheet",
         {macroSheet, macroSheet},
         false,
         withChartSheets},
    };
    const PreservationStore store = storeWith(paths);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.partCounts(pointers(c.sheets), c.themeIsModelled), c.counts);
    }
}

// Default sheet records must add no entries of their own, not even kinds with a zero count.
TEST(PreservationStorePartCounts, EmptyStoreAndSheetsCountNothing) {
    const std::vector<SheetPreservation> sheets(2);
    EXPECT_TRUE(PreservationStore().partCounts(pointers(sheets), false).empty());
}

// The phrase is empty when no kind is left to name. Otherwise it opens with a semicolon, so that
// it can follow other text.
TEST(PreservationStoreHoldingsPhrase, ListsKindsInOrderWithoutTheMacroProject) {
    SheetPreservation grouped;
    grouped.drawingUnmodelled = {"a group of shapes"};
    SheetPreservation chartSheet;
    chartSheet.foreignSheet = ForeignSheet{"chartsheet", "urn:t", "application/xml", {}};
    struct Case {
        std::string_view name;
        std::vector<std::string> paths;
        std::vector<SheetPreservation> sheets;
        std::string_view phrase;
    };
    // In the fourth row the three other parts are the workbook, docProps/app.xml and the content
    // types, and the macro project goes unmentioned. In the last row the two sheets contribute
    // chartSheet and shapeGroup, which are sorted in among the kinds that come from paths.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, ""},
        {"only the macro project", {"xl/vbaProject.bin"}, {}, ""},
        {"only parts that are not counted", {"xl/comments1.xml", "_rels/.rels"}, {}, ""},
        {"charts, a drawing and other parts",
         {"xl/charts/chart1.xml", "xl/charts/chart2.xml", "xl/drawings/drawing1.xml",
          "xl/vbaProject.bin", "xl/workbook.xml", "docProps/app.xml", "[Content_Types].xml"},
         {},
         "; what they hold: chart 2, drawing 1, other 3"},
        {"kinds sorted by their text",
         {"xl/tables/table1.xml", "customXml/item1.xml", "xl/media/a.png", "xl/media/b.png",
          "xl/externalLinks/externalLink1.xml"},
         {grouped, chartSheet},
         "; what they hold: chartSheet 1, customXML 1, externalLink 1, image 2, shapeGroup 1, "
         "table 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storeWith(c.paths).holdingsPhrase(pointers(c.sheets), false), c.phrase);
    }
}

// The groups here differ from the kinds of partCounts: relationship parts are counted too, and the
// order is fixed instead of alphabetical.
TEST(PreservationStoreSummaryText, GroupsInOrder) {
    struct Case {
        std::string_view name;
        std::vector<std::string> paths;
        std::string_view text;
    };
    // The macro line is present even for an empty store, while groups without parts are omitted.
    // The project itself is not counted again under other parts. In the row with every group, the
    // two other parts are the pivot table's relationship part and the macro signature.
    const std::vector<Case> cases = {
        {"empty store", {}, "VBA project: no"},
        {"only the macro project", {"xl/vbaProject.bin"}, "VBA project: yes"},
        {"charts, a picture and other parts",
         {"xl/charts/chart1.xml", "xl/charts/chart2.xml", "xl/media/image1.png", "xl/workbook.xml",
          "xl/styles.xml", "docProps/app.xml", "[Content_Types].xml"},
         "VBA project: no / charts: 2 / images: 1 / other parts: 4"},
        {"relationship parts count with tables but not with charts",
         {"xl/tables/table1.xml", "xl/tables/_rels/table1.xml.rels", "xl/charts/chart1.xml",
          "xl/charts/_rels/chart1.xml.rels"},
         "VBA project: no / charts: 1 / tables: 2 / other parts: 1"},
        {"legacy drawings and drawing relationships are other parts",
         {"xl/drawings/drawing1.xml", "xl/drawings/vmlDrawing1.vml",
          "xl/drawings/commentsDrawing1.vml", "xl/drawings/_rels/drawing1.xml.rels"},
         "VBA project: no / drawings: 1 / other parts: 3"},
        {"every group in its order",
         {"xl/media/image1.png", "xl/comments1.xml", "xl/tables/table1.xml",
          "xl/pivotTables/pivotTable1.xml", "xl/pivotTables/_rels/pivotTable1.xml.rels",
          "xl/drawings/drawing1.xml", "xl/charts/chart1.xml", "xl/vbaProject.bin",
          "xl/vbaProjectSignature.bin"},
         "VBA project: yes / charts: 1 / drawings: 1 / pivot tables: 1 / tables: 1 / comments: 1 "
         "/ images: 1 / other parts: 2"},
        {"prefixes are case-sensitive",
         {"xl/Charts/chart1.xml", "XL/media/a.png"},
         "VBA project: no / other parts: 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storeWith(c.paths).summaryText(), c.text);
    }
}

// The two counts in a summary answer different questions: opaquePartCount takes in every part,
// while the counts by kind drop a theme that is modelled.
TEST(PreservationSummary, TakesTheStoreFieldsAndCounts) {
    PreservationStore store = storeWith({"xl/vbaProject.bin", "xl/theme/theme1.xml"});
    store.sourceFormat = SheetFormat::xlsm;
    const std::vector<SheetPreservation> sheets(1);
    const PreservationSummary withTheme = PreservationSummary::of(store, pointers(sheets), true);
    // The store has two parts, but the modelled theme leaves only the macro project among the
    // kinds.
    EXPECT_EQ(withTheme, (PreservationSummary{SheetFormat::xlsm, 2, true, {{K::vbaProject(), 1}}}));
    EXPECT_EQ(PreservationSummary::of(store, pointers(sheets), false).parts,
              (Counts{{K::theme(), 1}, {K::vbaProject(), 1}}));

    using Change = testsupport::ValueChange<PreservationSummary>;
    // Rows marked true must stay equal to the starting summary; the others must differ. The parts
    // row adds a new kind and the last row changes an existing count, so both keys and numbers
    // matter.
    const std::vector<Change> changes = {
        {"nothing", [](auto &) {}, true},
        {"sourceFormat", [](auto &s) { s.sourceFormat = SheetFormat::xlsx; }},
        {"no sourceFormat", [](auto &s) { s.sourceFormat.reset(); }},
        {"opaquePartCount", [](auto &s) { s.opaquePartCount = 3; }},
        {"hasVBAProject", [](auto &s) { s.hasVBAProject = false; }},
        {"parts", [](auto &s) { s.parts[K::theme()] = 1; }},
        {"a count", [](auto &s) { s.parts[K::vbaProject()] = 2; }},
    };
    testsupport::expectChangesCompareAndHash<PreservationSummary>(withTheme, changes);
}

} // namespace
} // namespace zedaridev
