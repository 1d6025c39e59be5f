/*
 * Exercises what the editor keeps per window: the sum of a selection, laid-out tiles with the
 * notes they gather, the drawn and settled viewport, and the pictures and shapes of a sheet.
 * Several tests edit through a window whose binding writes back into its own file, then ask again
 * and compare counts, keys or scenes. Stored tiles belong to a generation key, so
 * updateTileGeneration has to run after a change and before tileScene, or the earlier scene is
 * served. Waiting is tested on a scheduler advanced by hand, and reader callbacks count how often
 * drawings are read.
 */
#include "Tavelle/state/EditorCaches.h"

#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/grid/GridTileLayers.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/Scheduler.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <stdexcept>

namespace {

using excelengine::ExcelDocument;
using excelengine::SourceDrawing;
using excelengine::SourcePicture;
using tavelle::EditorState;
using tavelle::GridPane;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::Rect;

/// A window showing sheet "Data", in editing mode.
struct CachedWindow {
    // The binding below is made from this member in its own initializer, and members are
    // initialized in the order they are declared, so the file has to stay ahead of the binding.
    WorkbookFile file{
        ExcelDocument::initFromWorkbook(zedaridev::Workbook({zedaridev::Sheet("Data")})),
        std::nullopt, false};
    WorkbookBinding binding = WorkbookBinding::to(file);
    EditorState state;

    CachedWindow() { state.display().setIsEditMode(true); }
    // Enters the cells as typed text on sheet 0: "10" becomes a number and "=A1*2" a formula,
    // which the sums below rely on. The call goes through the binding, so the result lands in the
    // file and workbook() shows it at once.
    void enter(std::vector<ExcelDocument::CellEntry> entries) {
        performSetCellInputs(state, binding, 0, entries);
    }
    const zedaridev::Workbook &workbook() const { return file.document.workbook(); }
    // Builds a new geometry from the first sheet as it stands at the call; a test that resizes a
    // row asks again to lay out with the new heights.
    excellayout::SheetGeometry geometry() const {
        return excellayout::SheetGeometry(workbook().sheets[0], 200, 30);
    }
};

// Matches on position alone, so it tells whether a scene carries an entry for the cell, not what
// the entry shows.
bool holdsCell(const excelmodel::ExcelScene &scene, std::int64_t row, std::int64_t column) {
    return std::any_of(scene.cells.begin(), scene.cells.end(),
                       [&](const auto &cell) { return cell.row == row && cell.column == column; });
}

// Column A holds 1 to 10 and one text, which neither counts nor adds: 10 numbers, 55 in all. C1
// spills 1, 2 and 3 into C1:C3, giving 3 and 6, and E1 gives 1 and 2. The 64 × 64 block covers the
// three columns at once: 10 + 3 + 1 = 14 numbers and 55 + 6 + 2 = 63. A12 is empty and yields zero
// for both.
TEST(EditorCaches, SumsTheNumbersOfTheSelectionAsCalculated) {
    CachedWindow window;
    std::vector<ExcelDocument::CellEntry> column;
    for (int row = 1; row <= 10; ++row)
        column.emplace_back(CellRef(row, 1), std::to_string(row));
    column.emplace_back(CellRef(11, 1), "eleven");
    column.emplace_back(CellRef(1, 3), "=SEQUENCE(3)");
    column.emplace_back(CellRef(1, 5), "=A1*2");
    window.enter(column);

    struct Case {
        CellRange selection;
        std::int64_t count;
        double sum;
    };
    const std::vector<Case> cases = {
        // Whole columns: only stored and spilled cells are visited.
        {CellRange(1, 1, 1'048'576, 1), 10, 55},
        {CellRange(1, 3, 1'048'576, 3), 3, 6},
        {CellRange(1, 5, 1'048'576, 5), 1, 2},
        // 64 × 64 = 4,096 cells: every address is asked, the spill included.
        {CellRange(1, 1, 64, 64), 14, 63},
        {CellRange(12, 1, 12, 1), 0, 0},
    };
    // The cases share one window with no edit between them, so a summary kept for the previous
    // selection must not answer for the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selection.description());
        window.state.sheetSelection().setAxisSelection(c.selection);
        EXPECT_EQ(selectionSummary(window.state, window.workbook()),
                  (tavelle::SelectionSummary{c.count, c.sum}));
    }

    // The same selection after an edit, and after flag focus changes what is shown.
    window.state.sheetSelection().setAxisSelection(CellRange(1, 1, 1'048'576, 1));
    // A1 goes from 1 to 100, so the sum becomes 55 - 1 + 100 = 154 while the count stays 10. The
    // selection is not set again: the edit alone has to make the earlier sum stale.
    window.enter({{CellRef(1, 1), "100"}});
    EXPECT_EQ(selectionSummary(window.state, window.workbook()),
              (tavelle::SelectionSummary{10, 154}));
    // Of column A only rows 1, 2 and 11 stay shown. They hold 100, 2 and the text, hence two
    // numbers and 102.
    window.state.display().setRowFlags({{"Data", tavelle::FlagSet{1, 2, 11}}});
    window.state.display().setFocusFlags(true);
    // The test raises the display revision itself once the flags are set. renderRevision mixes
    // this number in, so a change of display alone can be told from the state before it.
    window.state.display().setDisplayRevision(window.state.display().displayRevision().get() + 1);
    EXPECT_EQ(selectionSummary(window.state, window.workbook()),
              (tavelle::SelectionSummary{2, 102}));
}

TEST(EditorCaches, SumsStoredValuesAndFormulasOfASheetWithoutSpills) {
    CachedWindow window;
    // Column A counts 4, the formula's 8 and the 0.5 far down: three numbers, 12.5. TRUE is a
    // boolean and is left out, and the 7 stands in column B, outside the selection.
    window.enter({{CellRef(1, 1), "4"},
                  {CellRef(2, 1), "=A1*2"},
                  {CellRef(3, 1), "TRUE"},
                  {CellRef(500'000, 1), "0.5"},
                  {CellRef(4, 2), "7"}});
    window.state.sheetSelection().setAxisSelection(CellRange(1, 1, 1'048'576, 1));
    EXPECT_EQ(selectionSummary(window.state, window.workbook()),
              (tavelle::SelectionSummary{3, 12.5}));
    // Only column 2 is flagged, so under flag focus nothing of the selected column A is shown and
    // the summary is the empty one.
    window.state.display().setColumnFlags({{"Data", tavelle::FlagSet{2}}});
    window.state.display().setFocusFlags(true);
    window.state.display().setDisplayRevision(1);
    EXPECT_EQ(selectionSummary(window.state, window.workbook()), tavelle::SelectionSummary{});
}

TEST(EditorCaches, RenderRevisionFollowsDocumentDisplayAndDraft) {
    EditorState state;
    state.history().setRevision(2);
    state.display().setDisplayRevision(5);
    // The history revision is multiplied before the display revision is added, so a small step in
    // one does not cancel a step in the other: (2 × 1,000,003 + 5) × 31 = 62,000,341. The
    // generation of a picture draft is then added to this product.
    const std::int64_t base = (2 * 1000003 + 5) * 31;
    EXPECT_EQ(renderRevision(state), base);
    state.pictureSelection().setPictureDraft(tavelle::PictureDraft{});
    EXPECT_EQ(renderRevision(state),
              base + static_cast<std::int64_t>(state.pictureSelection().pictureDraftGeneration()));
    // A generation of 0 would make a state with a draft look the same as one without, since both
    // would give the base.
    EXPECT_NE(state.pictureSelection().pictureDraftGeneration(), 0u);
    state.pictureSelection().setPictureDraft(std::nullopt);
    EXPECT_EQ(renderRevision(state), base);
    // Wraps instead of overflowing.
    state.history().setRevision(std::numeric_limits<std::int64_t>::max());
    (void)renderRevision(state);
}

TEST(EditorCaches, TileGenerationKeyNamesWhatTheTilesShow) {
    CachedWindow window;
    const auto geometry = window.geometry();
    auto &state = window.state;
    updateTileGeneration(state, geometry, CellRef(3, 2), 1.0);
    // The key is a row of parts joined by colons. It begins with the render revision; 1.0 is the
    // zoom, false tells that formulas are not shown, and B3 is the frozen cell, row 3 and column
    // 2.
    const std::regex shape(std::to_string(renderRevision(state))
                           + R"(:0:1\.0:false:[0-9]+(\.[0-9]+)?:[0-9]+(\.[0-9]+)?:B3)");
    EXPECT_TRUE(std::regex_match(state.caches().tileGeneration(), shape))
        << state.caches().tileGeneration();
    EXPECT_NE(state.caches().tileGeneration().find(".0:"), std::string::npos);

    (void)tileScene(state, 0, 0, GridPane::main, window.file.document, geometry, CellRef(3, 2), 1);
    // The same inputs give the same key, and an equal key leaves the stored scene in place.
    updateTileGeneration(state, geometry, CellRef(3, 2), 1.0);
    EXPECT_EQ(state.caches().tileScenes().size(), 1u);

    std::vector<std::string> keys{state.caches().tileGeneration()};
    // The changes run in this order and build on each other: the frozen cell goes, the zoom
    // becomes 1.5, formulas are shown, a cell is edited, and the geometry is made with 400 in
    // place of 200. Each alters one thing, so a part left out of the key would show up as a
    // repeated key.
    const std::vector<std::function<void()>> changes = {
        [&] { updateTileGeneration(state, geometry, std::nullopt, 1.0); },
        [&] { updateTileGeneration(state, geometry, std::nullopt, 1.5); },
        [&] {
            state.panels().setShowFormulas(true);
            updateTileGeneration(state, geometry, std::nullopt, 1.5);
        },
        [&] {
            window.enter({{CellRef(1, 1), "1"}});
            updateTileGeneration(state, geometry, std::nullopt, 1.5);
        },
        [&] {
            updateTileGeneration(state,
                                 excellayout::SheetGeometry(window.workbook().sheets[0], 400, 30),
                                 std::nullopt, 1.5);
        },
    };
    // Each new key is compared with all the earlier ones and then joins them. The first pass finds
    // the scene laid out above and has to see it dropped.
    for (const auto &change : changes) {
        change();
        EXPECT_EQ(std::count(keys.begin(), keys.end(), state.caches().tileGeneration()), 0)
            << state.caches().tileGeneration();
        EXPECT_TRUE(state.caches().tileScenes().empty());
        keys.push_back(state.caches().tileGeneration());
    }
    // keys[0] is from before the loop, so keys[1] belongs to the first change: without a frozen
    // cell the last part is empty and the key ends in its colon.
    EXPECT_EQ(keys[1].back(), ':');
    // keys[3] follows the third change, with zoom 1.5 next to formulas shown.
    EXPECT_NE(keys[3].find(":1.5:true:"), std::string::npos) << keys[3];
}

TEST(EditorCaches, TileNotesGatherWithinAGeneration) {
    zedaridev::Sheet sheet("Data");
    sheet.view.rightToLeft = true;
    sheet.setValue(zedaridev::CellValue(1.0), 1, 1);
    // Far below the first tile: its note comes only with the tile that draws A100.
    sheet.setValue(zedaridev::CellValue(2.0), 100, 1);
    // The rule is made as an average rule and then has its kind overwritten, which is enough for
    // the layout to meet a time-period rule.
    auto relativeDate = zedaridev::ConditionalFormattingRule::average(true, {}, 1);
    relativeDate.kind = zedaridev::ConditionalFormattingRule::Kind::timePeriod;
    sheet.conditionalFormatting.write().push_back(
        *zedaridev::ConditionalFormatting::parse("A100", {relativeDate}, false));
    WorkbookFile file(ExcelDocument::initFromWorkbook(zedaridev::Workbook({sheet})), std::nullopt,
                      false);
    EditorState state;
    const excellayout::SheetGeometry geometry(file.document.workbook().sheets[0], 200, 30);
    const std::string rightToLeft =
        "This sheet requests right-to-left layout; the grid is displayed left-to-right.";
    const std::string relativeDates =
        "Relative-date conditional formatting is preserved but not rendered.";

    updateTileGeneration(state, geometry, std::nullopt, 1.0);
    (void)tileScene(state, 0, 0, GridPane::main, file.document, geometry, std::nullopt, 1.0);
    EXPECT_EQ(state.caches().tileNotes().peek(), std::vector<std::string>{rightToLeft});
    const double row100 = geometry.cellRect(CellRef(100, 1)).y;
    // With rows of 15 points A100 starts at 99 × 15 = 1,485, and 1,485 / 256 cut to a whole number
    // is tile row 5, covering 1,280 to 1,536. At zoom 1 the tile side needs no scaling before the
    // division.
    const auto tileRow = static_cast<std::int64_t>(row100 / tavelle::GridTileLayers::tileSide);
    (void)tileScene(state, 0, tileRow, GridPane::main, file.document, geometry, std::nullopt, 1.0);
    (void)tileScene(state, 0, 0, GridPane::corner, file.document, geometry, std::nullopt, 1.0);
    // The note found later stands first, so the list is not in the order of finding. Three tiles
    // have been laid out by now, yet each text appears once.
    EXPECT_EQ(state.caches().tileNotes().peek(),
              (std::vector<std::string>{relativeDates, rightToLeft}));

    // Another zoom is another generation: its notes start again.
    updateTileGeneration(state, geometry, std::nullopt, 2.0);
    EXPECT_TRUE(state.caches().tileNotes().peek().empty());
}

TEST(EditorCaches, LaysOutATileOnceAndFiltersCellsByPane) {
    CachedWindow window;
    window.enter({{CellRef(5, 1), "left"}, {CellRef(2, 2), "top"}, {CellRef(4, 3), "main"}});
    const auto geometry = window.geometry();
    auto &state = window.state;

    // At zoom 2 a tile side of 256 covers 256 / 2 = 128 points of the sheet, so tile column 3, row
    // 1 starts at 3 × 128 = 384 and 1 × 128 = 128.
    const auto &zoomed =
        tileScene(state, 3, 1, GridPane::main, window.file.document, geometry, std::nullopt, 2.0);
    EXPECT_EQ(zoomed.viewport, (Rect{384, 128, 128, 128}));

    // Rows 1...16 of 15 points and row 17 of 17 put row 18 at 257...272: outside tile (0, 0)
    // but inside the 4 points laid out around it; row 19 starts past them.
    setRowHeights(state, window.binding, 0, 17, 17);
    window.enter({{CellRef(18, 1), "margin"}, {CellRef(19, 1), "beyond"}});
    const auto heights = window.geometry();
    // Offsets count from zero: entry 17 is the top of row 18, 16 × 15 + 17 = 257. It is asserted
    // because the margin checks below mean nothing at another height.
    ASSERT_EQ(heights.rowOffsets()[17], 257);
    const auto edge =
        tileScene(state, 0, 0, GridPane::main, window.file.document, heights, std::nullopt, 1.0);
    EXPECT_EQ(edge.viewport, (Rect{0, 0, 256, 256}));
    EXPECT_TRUE(holdsCell(edge, 18, 1));
    EXPECT_FALSE(holdsCell(edge, 19, 1));
    // Stored scenes are found by pane and tile position, not by the frozen cell. The loop below
    // asks for main tile (0, 0) again with a freeze, so the scene laid out without one has to go
    // first.
    state.caches().tileScenes().clear();

    // B3 is the first cell that is not frozen: rows 1 and 2 and column A are. A5 thus belongs to
    // the left pane, B2 to the top, C4 to the body, and none of them to the corner.
    const std::optional<CellRef> frozen = CellRef(3, 2);
    struct Case {
        GridPane pane;
        bool left, top, main;
    };
    for (const Case &c :
         {Case{GridPane::main, false, false, true}, Case{GridPane::top, false, true, false},
          Case{GridPane::left, true, false, false}, Case{GridPane::corner, false, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.pane));
        const auto scene =
            tileScene(state, 0, 0, c.pane, window.file.document, geometry, frozen, 1.0);
        EXPECT_EQ(holdsCell(scene, 5, 1), c.left);
        EXPECT_EQ(holdsCell(scene, 2, 2), c.top);
        EXPECT_EQ(holdsCell(scene, 4, 3), c.main);
    }
    state.caches().tileScenes().clear();
    // With nothing frozen there is no edge to filter by, and even the corner pane gets all three
    // cells.
    const auto unfrozen =
        tileScene(state, 0, 0, GridPane::corner, window.file.document, geometry, std::nullopt, 1.0);
    EXPECT_TRUE(holdsCell(unfrozen, 5, 1) && holdsCell(unfrozen, 2, 2)
                && holdsCell(unfrozen, 4, 3));

    // A stored scene serves until the generation changes, even when the document did.
    window.enter({{CellRef(1, 1), "new"}});
    EXPECT_FALSE(holdsCell(
        tileScene(state, 0, 0, GridPane::corner, window.file.document, geometry, std::nullopt, 1.0),
        1, 1));
    // The edit raised the revision that the key starts with, so this call empties the map and the
    // same request now lays out the new A1.
    updateTileGeneration(state, geometry, std::nullopt, 1.0);
    EXPECT_TRUE(holdsCell(
        tileScene(state, 0, 0, GridPane::corner, window.file.document, geometry, std::nullopt, 1.0),
        1, 1));

    // More than 300 scenes empty the map before the next is stored.
    state.caches().tileScenes().clear();
    for (std::int64_t column = 0; column <= 300; ++column)
        (void)tileScene(state, column, 0, GridPane::main, window.file.document, geometry,
                        std::nullopt, 1.0);
    // Columns 0 to 300 are 301 tiles. Before the last is stored the map holds 300, which is not
    // more than 300, so it is kept; the next tile finds 301, empties the map and is then alone in
    // it.
    EXPECT_EQ(state.caches().tileScenes().size(), 301u);
    (void)tileScene(state, 0, 1, GridPane::main, window.file.document, geometry, std::nullopt, 1.0);
    EXPECT_EQ(state.caches().tileScenes().size(), 1u);
}

TEST(EditorCaches, AMergeAcrossAFreezeEdgeIsDrawnInEachPaneItReaches) {
    CachedWindow window;
    zedaridev::Sheet sheet("Data");
    sheet.setValue(zedaridev::CellValue::text("merged"), 7, 1);
    sheet.setValue(zedaridev::CellValue::text("corner"), 2, 1);
    sheet.merge(zedaridev::CellRange(7, 1, 8, 3));
    sheet.merge(zedaridev::CellRange(2, 1, 2, 2));
    // The document is put in place directly and not through the binding, so no edit is recorded.
    // The geometry is taken afterwards because it is built from the sheet now in the file.
    window.file.document = ExcelDocument::initFromWorkbook(zedaridev::Workbook({sheet}));
    auto &state = window.state;
    const auto geometry = window.geometry();
    struct Case {
        const char *name;
        CellRef frozen;
        GridPane pane;
        bool merge, cornerMerge;
    };
    // The checks look for the top-left cells A7 and A2 even in panes that do not contain them.
    // With the freeze at B8 the body starts at row 8 and column B: it reaches B8:C8 of the first
    // merge and so must carry A7, while A2:B2 ends above it.
    for (const Case &c : {
             // Column A frozen: A7:C8 is in the left pane and the body, A2:B2 likewise.
             Case{"column A, body", CellRef(1, 2), GridPane::main, true, true},
             Case{"column A, left", CellRef(1, 2), GridPane::left, true, true},
             // Rows 1 to 7 and column A frozen: A7:C8 reaches every pane.
             Case{"to row 7, body", CellRef(8, 2), GridPane::main, true, false},
             Case{"to row 7, top", CellRef(8, 2), GridPane::top, true, true},
             Case{"to row 7, left", CellRef(8, 2), GridPane::left, true, false},
             Case{"to row 7, corner", CellRef(8, 2), GridPane::corner, true, true},
             // Columns A to C frozen: A7:C8 stays in the left pane.
             Case{"columns A to C, body", CellRef(1, 4), GridPane::main, false, false},
         }) {
        SCOPED_TRACE(c.name);
        // Several cases ask for the same pane with another freeze, and a stored scene would answer
        // for the earlier one.
        state.caches().tileScenes().clear();
        const auto scene =
            tileScene(state, 0, 0, c.pane, window.file.document, geometry, c.frozen, 1.0);
        EXPECT_EQ(holdsCell(scene, 7, 1), c.merge);
        EXPECT_EQ(holdsCell(scene, 2, 1), c.cornerMerge);
    }
}

TEST(EditorCaches, DrawnRegionFollowsTheViewportInTileSteps) {
    EditorState state;
    state.viewportState().setScrolling(true);
    EXPECT_EQ(state.viewportState().drawnRegion().get(), (Rect{0, 0, 1280, 768}));
    updateViewport(state, Rect{0, 0, 1100, 700}, 52, 32);
    // The figures fit a reach of one visible size past each side, cut at 0 and widened to
    // multiples of 256: 2 × 1,100 = 2,200 becomes 2,304, and 2 × 700 = 1,400 becomes 1,536.
    EXPECT_EQ(state.viewportState().drawnRegion().get(), (Rect{0, 0, 2304, 1536}));
    updateViewport(state, Rect{0, 100, 1100, 700}, 52, 32);
    // At y = 100 the reach ends at 100 + 1,400 = 1,500, still within 1,536, so the region stays
    // although the viewport moves.
    EXPECT_EQ(state.viewportState().drawnRegion().get(), (Rect{0, 0, 2304, 1536}));
    EXPECT_EQ(state.viewportState().viewport(), (Rect{0, 100, 1100, 700}));
    updateViewport(state, Rect{0, 100, 300, 700}, 52, 32);
    EXPECT_EQ(state.viewportState().drawnRegion().get(), (Rect{0, 0, 768, 1536}));
    EXPECT_EQ(state.viewportState().viewportSize().get(), (zedaridev::Size{300, 700}));
    // Far down the sheet the region starts one visible size above.
    updateViewport(state, Rect{0, 10'000, 300, 700}, 52, 32);
    // One visible size above 10,000 is 9,300, lowered to 36 × 256 = 9,216. The lower end, 11,400,
    // is raised to 11,520, which leaves a height of 2,304.
    EXPECT_EQ(state.viewportState().drawnRegion().get(), (Rect{0, 9216, 768, 2304}));
    // Scrolling set: nothing settles.
    EXPECT_EQ(state.viewportState().settledViewport().get(), (Rect{0, 0, 1100, 700}));
}

TEST(EditorCaches, SettlesOnceAQuarterSecondAfterTheLastChange) {
    using namespace std::chrono_literals;
    // Declared before the window and so destroyed after it, since the caches are given its
    // address. The window sits in a unique_ptr so that the test can close it while the scheduler
    // lives on.
    tavelle::ManualScheduler scheduler;
    auto state = std::make_unique<EditorState>();
    state->caches().setScheduler(&scheduler);
    updateViewport(*state, Rect{0, 50, 1100, 700}, 52, 32);
    scheduler.advance(200ms);
    // This change comes 200 ms into the first wait and starts the wait over. At 400 ms only 200
    // have passed since it, so nothing has settled; the last 50 ms complete the 250.
    updateViewport(*state, Rect{0, 90, 1100, 700}, 52, 32);
    scheduler.advance(200ms);
    EXPECT_EQ(state->viewportState().settledViewport().get(), (Rect{0, 0, 1100, 700}));
    scheduler.advance(50ms);
    EXPECT_EQ(state->viewportState().settledViewport().get(), (Rect{0, 90, 1100, 700}));

    updateViewport(*state, Rect{0, 120, 1100, 700}, 52, 32);
    // Scrolling begins while the wait is running, so the time passes but the settled viewport
    // stays at y = 90.
    state->viewportState().setScrolling(true);
    scheduler.advance(1s);
    EXPECT_EQ(state->viewportState().settledViewport().get(), (Rect{0, 90, 1100, 700}));

    // A closed window's task finds nothing to do.
    state->viewportState().setScrolling(false);
    settle(*state);
    state.reset();
    EXPECT_EQ(scheduler.advance(1s), 0u);
}

// A failed read is a display note, not an edit's alert: nothing was edited. The note stays
// while the failure does, across tile generations, and goes with the next good read.
TEST(EditorCaches, ReadsPicturesOncePerRevisionAndSheetAndNotesAFailure) {
    CachedWindow window;
    auto &state = window.state;
    int reads = 0;
    bool failing = true;
    SourcePicture picture;
    picture.id = SourcePicture::ID{"xl/drawings/drawing1.xml", 0};
    picture.anchor = SourceDrawing::Anchor::absolute(10, 10, 50, 50);
    // The reader refers to the test's own variables, so setting failing to false later changes its
    // behaviour without installing another reader.
    state.caches().setPictureReader([&](const ExcelDocument &, std::int64_t) {
        ++reads;
        if (failing)
            throw std::runtime_error("The drawing part is damaged.");
        return std::vector<SourcePicture>{picture};
    });
    const std::vector<std::string> noted = {
        "The pictures and shapes of this sheet cannot be shown: The drawing part is damaged."};
    EXPECT_TRUE(pictures(state, window.file.document, true).empty());
    EXPECT_FALSE(state.history().error().get());
    EXPECT_EQ(state.caches().tileNotes().get(), noted);
    state.caches().startTileGeneration("next");
    EXPECT_TRUE(state.caches().tileNotes().get().empty());
    // The new generation emptied the notes; asking for the pictures puts the failure back from
    // what was remembered, and the count of reads stays at 1.
    EXPECT_TRUE(pictures(state, window.file.document, true).empty());
    EXPECT_EQ(state.caches().tileNotes().get(), noted);
    EXPECT_EQ(reads, 1);

    failing = false;
    // The edit makes a new revision, for which the remembered failure no longer counts, so the
    // reader runs again and now succeeds.
    window.enter({{CellRef(1, 1), "1"}});
    state.caches().startTileGeneration("after the edit");
    ASSERT_EQ(pictures(state, window.file.document, false).size(), 1u);
    EXPECT_TRUE(state.caches().tileNotes().get().empty());
    EXPECT_EQ(reads, 2);

    // The draft shows in the list asked with it, not in the cached list.
    const auto moved = SourceDrawing::Anchor::absolute(90, 90, 50, 50);
    state.pictureSelection().setPictureDraft(
        tavelle::PictureDraft{picture.id, moved, std::nullopt, std::nullopt});
    EXPECT_TRUE(pictures(state, window.file.document, true)[0].anchor == moved);
    EXPECT_TRUE(pictures(state, window.file.document, false)[0].anchor == picture.anchor);
    EXPECT_EQ(reads, 2);

    int drawingReads = 0;
    // Shapes have a reader of their own, failing here for sheet index 1 only. A failure is kept
    // like a result: three requests make two reads, one for each index.
    state.caches().setDrawingReader([&](const ExcelDocument &, std::int64_t sheet) {
        ++drawingReads;
        if (sheet == 1)
            throw std::runtime_error("The drawing part is damaged.");
        return std::vector<SourceDrawing>{};
    });
    (void)drawings(state, window.file.document);
    state.sheetSelection().setSheetIndex(1);
    (void)drawings(state, window.file.document);
    (void)drawings(state, window.file.document);
    EXPECT_EQ(drawingReads, 2);
    EXPECT_EQ(state.caches().tileNotes().get(), noted);
    EXPECT_FALSE(state.history().error().get());
}

// Without readers of its own a window shows the document's pictures and shapes: a real file
// with one picture and one text box on its first sheet, before and after a cell edit.
TEST(EditorCaches, ShowsTheDocumentsOwnPicturesAndShapes) {
    const std::string name = "XlsxWriter/hyperlink37.xlsx";
    const std::string bytes =
        zedaridev::testsupport::readFileBytes(zedaridev::testsupport::corpusPath() / name);
    // Without the file the test ends as skipped and not as failed.
    if (bytes.empty())
        GTEST_SKIP() << "no " << name << " in the corpus";
    WorkbookFile file = WorkbookFile::read(zedaridev::ByteBuffer::copyOf(bytes), name,
                                           tavelle::WorkbookContentType::xlsx);
    EditorState state;
    state.display().setIsEditMode(true);
    const WorkbookBinding binding = WorkbookBinding::to(file);
    // Both passes share one state and file. The second edits A1 first, so the same picture and
    // shape have to come back for a new revision.
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "after an edit" : "as opened");
        if (edited)
            performSetCellInputs(state, binding, 0, {{CellRef(1, 1), "7"}});
        const auto pictures = tavelle::pictures(state, file.document, false);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].id, (SourcePicture::ID{"xl/drawings/drawing1.xml", 0}));
        ASSERT_TRUE(pictures[0].image);
        EXPECT_EQ(pictures[0].image->size(), 200u);
        ASSERT_EQ(drawings(state, file.document).size(), 1u);
        EXPECT_EQ(drawings(state, file.document)[0].geometry, "textBox");
        const excellayout::SheetGeometry geometry(file.document.workbook().sheets[0], 200, 30);
        const auto scene = viewportScene(state, file.document, geometry, Rect{0, 0, 2000, 2000});
        EXPECT_EQ(scene.images.size(), 1u);
        EXPECT_EQ(scene.shapes.size(), 1u);
        EXPECT_FALSE(state.history().error().get());
    }
}

} // namespace
