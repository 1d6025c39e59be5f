/*
 * Tests the shared EditorState: its starting values, which assignments notify readers, and which
 * fields change together. NoticeLog runs a reader and counts the notices for the fields it reads
 * through get(), so a test can tell a silent assignment from an announced one. Some setters reach
 * further than their own field: moving the anchor or focus drops an axis selection, and ending an
 * edit goes back to the sheet it began on. The last tests join the state to a coalesced window
 * update and check the keys and values compared by equality.
 */
#include "Tavelle/state/EditorState.h"

#include "Tavelle/state/CoalescedUpdate.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/Scheduler.h"
#include "Tavelle/tests/support/NoticeLog.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tavelle::EditorState;
using tavelle::tavelletest::NoticeLog;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::Point;
using zedaridev::Rect;
using zedaridev::Size;

TEST(EditorState, StartsViewingTheFirstSheetWithNothingOpenOrCached) {
    const EditorState state;
    // Mode, flags and view-only display.
    EXPECT_FALSE(state.display().isEditMode().get());
    EXPECT_TRUE(state.display().temporaryFilters().get().empty());
    EXPECT_FALSE(state.display().focusFlags().get());
    EXPECT_EQ(state.display().displayRevision().get(), 0);
    EXPECT_FALSE(state.display().showFlagHint().get());
    EXPECT_TRUE(state.display().rowFlags().get().empty());
    EXPECT_TRUE(state.display().columnFlags().get().empty());
    EXPECT_TRUE(state.display().sheetFlags().get().empty());
    EXPECT_TRUE(state.display().viewingColumnWidths().get().empty());
    EXPECT_TRUE(state.display().viewingRowHeights().get().empty());
    // Sheet and selection.
    EXPECT_EQ(state.sheetSelection().initialSheetIndex(), 0);
    EXPECT_EQ(state.sheetSelection().sheetIndex().get(), 0);
    EXPECT_FALSE(state.sheetSelection().axisSelection().get());
    EXPECT_FALSE(state.sheetSelection().pendingMove().get());
    EXPECT_EQ(state.sheetSelection().anchor().get(), CellRef(1, 1));
    EXPECT_EQ(state.sheetSelection().focus().get(), CellRef(1, 1));
    // With no axis selection, the selection is derived from anchor and focus; both at A1 give a
    // range of one cell. CellRange takes the first row and column, then the last row and column.
    EXPECT_EQ(state.sheetSelection().selection(), CellRange(1, 1, 1, 1));
    // In-cell editing.
    EXPECT_EQ(state.cellDraft().draft().get(), "");
    EXPECT_TRUE(state.cellDraft().inputRuns().get().empty());
    EXPECT_EQ(state.cellDraft().textSelection().get(), (tavelle::TextRange{0, 0}));
    EXPECT_EQ(state.cellDraft().richRevision().get(), 0);
    EXPECT_FALSE(state.cellDraft().richTextChanged().get());
    EXPECT_FALSE(state.cellDraft().editing().get());
    EXPECT_FALSE(state.cellDraft().editSheet().get());
    EXPECT_FALSE(state.cellDraft().formulaPoint().get());
    // Empty until something asks for the caret to be placed, which differs from a caret at
    // position 0.
    EXPECT_FALSE(state.cellDraft().caret().get());
    EXPECT_EQ(state.cellDraft().editedViewport(), (Point{0, 0}));
    EXPECT_FALSE(state.cellDraft().replacementEditing().get());
    EXPECT_FALSE(state.cellDraft().draftWasModified().get());
    // Zoom, viewport and panels.
    EXPECT_EQ(state.viewportState().zoom().get(), 1.0);
    EXPECT_EQ(state.viewportState().viewport(), (Rect{0, 0, 1100, 700}));
    // The drawn region starts larger than the viewport in both directions, 1280 against 1100 and
    // 768 against 700, so the two rectangles are not interchangeable.
    EXPECT_EQ(state.viewportState().drawnRegion().get(), (Rect{0, 0, 1280, 768}));
    EXPECT_EQ(state.viewportState().settledViewport().get(), (Rect{0, 0, 1100, 700}));
    EXPECT_EQ(state.viewportState().viewportSize().get(), (Size{1100, 700}));
    EXPECT_FALSE(state.viewportState().scrolling());
    // The list holds addresses, so the state's own fields are read rather than copies of them. The
    // deduced list also requires the accessors to yield one common type.
    for (const auto *panel : {&state.panels().showInspector(), &state.panels().showPalette(),
                              &state.panels().showFind(), &state.panels().showGoTo(),
                              &state.panels().showHelp(), &state.panels().showFormulas(),
                              &state.panels().showSheets(), &state.panels().showRowEditor(),
                              &state.panels().showFunctions(), &state.panels().showDataMap()})
        EXPECT_FALSE((*panel)());
    EXPECT_FALSE(state.sheetSelection().selectionDragging().get());
    EXPECT_TRUE(state.sheetSelection().sheetPositions().empty());
    // Caches: revisions -1 mean nothing is cached.
    EXPECT_FALSE(state.caches().calculation());
    // The history starts at revision 0, so 0 could not stand for an empty cache: it would look
    // like a result for the current workbook.
    EXPECT_EQ(state.caches().calculationRevision(), -1);
    EXPECT_EQ(state.caches().summaryKey(), "");
    EXPECT_EQ(state.caches().cachedSummary(), (tavelle::SelectionSummary{0, 0.0}));
    EXPECT_EQ(state.caches().drawingRevision(), -1);
    // Likewise 0 is the index of a real sheet, the one shown at the start, so an empty cache needs
    // a value outside the list.
    EXPECT_EQ(state.caches().drawingSheet(), -1);
    EXPECT_TRUE(state.caches().cachedDrawings().empty());
    EXPECT_EQ(state.caches().pictureRevision(), -1);
    EXPECT_EQ(state.caches().pictureSheet(), -1);
    EXPECT_TRUE(state.caches().cachedPictures().empty());
    // Pictures.
    EXPECT_FALSE(state.pictureSelection().selectedPicture().get());
    EXPECT_FALSE(state.pictureSelection().pathEditing().get());
    EXPECT_FALSE(state.pictureSelection().selectedPathElement().get());
    EXPECT_FALSE(state.pictureSelection().pictureDraft().get());
    EXPECT_EQ(state.pictureSelection().pictureDraftGeneration(), 0u);
    EXPECT_FALSE(state.sheetSelection().axisOrigin());
    EXPECT_EQ(state.caches().layoutCache().generationCount(), 0);
    // Texts, errors and history.
    EXPECT_EQ(state.panels().findText().get(), "");
    EXPECT_EQ(state.panels().goToText().get(), "");
    EXPECT_EQ(state.panels().commandQuery().get(), "");
    EXPECT_FALSE(state.history().error().get());
    EXPECT_FALSE(state.history().csvConversion().get());
    EXPECT_EQ(state.history().revision().get(), 0);
    EXPECT_TRUE(state.history().undoStack().get().empty());
    EXPECT_TRUE(state.history().redoStack().get().empty());
    // Settling and tiles.
    EXPECT_EQ(state.viewportState().settleGeneration(), 0u);
    EXPECT_TRUE(state.caches().tileScenes().empty());
    EXPECT_EQ(state.caches().tileGeneration(), "");
}

TEST(EditorState, EqualAssignmentsAreSilentAndHistoryAlwaysNotifies) {
    EditorState state;
    // The logs are declared after the state they read, and locals are destroyed in reverse order,
    // so the state outlives its observers.
    NoticeLog zoom([&] { (void)state.viewportState().zoom().get(); });
    NoticeLog anchor([&] { (void)state.sheetSelection().anchor().get(); });
    NoticeLog region([&] { (void)state.viewportState().drawnRegion().get(); });
    NoticeLog undo([&] { (void)state.history().undoStack().get(); });
    // These three assignments repeat the starting values, which is what makes them equal ones.
    state.viewportState().setZoom(1.0);
    state.sheetSelection().setAnchor(CellRef(1, 1));
    state.viewportState().setDrawnRegion(Rect{0, 0, 1280, 768});
    // Counts cannot be negative, so a sum of 0 shows that each of the three readers stayed silent.
    EXPECT_EQ(zoom.changeCount() + anchor.changeCount() + region.changeCount(), 0u);
    state.viewportState().setZoom(1.5);
    // A move by 256 with the size unchanged is enough to make the rectangle unequal.
    state.viewportState().setDrawnRegion(Rect{0, 256, 1280, 768});
    EXPECT_EQ(zoom.changeCount(), 1u);
    EXPECT_EQ(region.changeCount(), 1u);

    // The undo stack has no equality: the very list it holds is still news.
    state.history().setUndoStack(state.history().undoStack().peek());
    // The function changes nothing, yet modifying in place notifies, since there is no comparison
    // that could find the list unchanged.
    state.history().modifyUndoStack([](auto &) {});
    // One notice from the assignment and one from the empty modification.
    EXPECT_EQ(undo.changeCount(), 2u);
    // Counters raised in place always notify.
    NoticeLog revision([&] { (void)state.history().revision().get(); });
    state.history().modifyRevision([](std::int64_t &value) { ++value; });
    EXPECT_EQ(revision.changeCount(), 1u);
    EXPECT_EQ(state.history().revision().peek(), 1);
}

TEST(EditorState, AnchorAndFocusClearAnAxisSelection) {
    EditorState state;
    NoticeLog axis([&] { (void)state.sheetSelection().axisSelection().get(); });
    NoticeLog anchor([&] { (void)state.sheetSelection().anchor().get(); });
    // Whole rows 3 and 4: the range runs from column 1 to the last column.
    const CellRange rows(3, 1, 4, CellRef::columnLimit);
    state.sheetSelection().setAxisSelection(rows);
    // Asserted rather than expected, because the later counts build on this first notice.
    ASSERT_EQ(axis.changeCount(), 1u);
    // The same cell: no notice for the anchor, one for the cleared axis selection.
    state.sheetSelection().setAnchor(CellRef(1, 1));
    EXPECT_EQ(anchor.changeCount(), 0u);
    EXPECT_EQ(axis.changeCount(), 2u);
    // The clearing happens even though the anchor kept its value, so the setter cannot return
    // early on an equal cell before it has dropped the axis selection.
    EXPECT_FALSE(state.sheetSelection().axisSelection().peek());
    // Already clear: nothing more.
    state.sheetSelection().setFocus(CellRef(2, 2));
    EXPECT_EQ(axis.changeCount(), 2u);
    // Whole rows are selected by assigning the axis selection last.
    state.sheetSelection().setAnchor(CellRef(3, 1));
    // This call and the one before it each drop an axis selection, so one assigned ahead of them
    // would be lost.
    state.sheetSelection().setFocus(CellRef(4, CellRef::columnLimit));
    state.sheetSelection().setAxisSelection(rows);
    EXPECT_EQ(state.sheetSelection().axisSelection().peek(), rows);
}

TEST(EditorState, SelectionIsTheAxisRangeOrTheCornersInOrder) {
    EditorState state;
    // The anchor is C5 and the focus A2, a selection made up and to the left. The range takes the
    // smaller and larger of each pair: rows 2 to 5 and columns 1 to 3.
    state.sheetSelection().setAnchor(CellRef(5, 3));
    state.sheetSelection().setFocus(CellRef(2, 1));
    EXPECT_EQ(state.sheetSelection().selection(), CellRange(2, 1, 5, 3));
    EXPECT_EQ(state.sheetSelection().selection().description(), "A2:C5");
    const CellRange rows(3, 1, 4, CellRef::columnLimit);
    state.sheetSelection().setAxisSelection(rows);
    // The axis range wins over the two corners, which are still C5 and A2 underneath.
    EXPECT_EQ(state.sheetSelection().selection(), rows);

    // A reader of the selection hears of each field it depends on.
    NoticeLog selection(
        [&] { (void)state.sheetSelection().selection(); },
        [&] { return state.sheetSelection().axisSelection().peek() ? "rows" : "cells"; });
    // The label is taken once before the change and once after it, so clearing the rows logs "will
    // rows" and then "did cells".
    state.sheetSelection().setAxisSelection(std::nullopt);
    // The axis selection is already clear, so moving the focus adds one pair of lines, not two.
    state.sheetSelection().setFocus(CellRef(9, 9));
    EXPECT_EQ(selection.lines(),
              (std::vector<std::string>{"will rows", "did cells", "will cells", "did cells"}));
}

TEST(EditorState, EndingEditingReturnsToTheEditSheet) {
    EditorState state;
    // Editing began on sheet 0 scrolled to (0, 300); a formula points at sheet 2.
    state.cellDraft().setEditing(true);
    state.cellDraft().setEditSheet(0);
    state.viewportState().setViewport(Rect{0, 300, 1100, 700});
    // Stores the current origin as the place to return to before it shows the other sheet; the 300
    // set above is what comes back at the end.
    showSheetWhileEditing(state, 2);
    EXPECT_EQ(state.cellDraft().editedViewport(), (Point{0, 300}));
    EXPECT_EQ(state.sheetSelection().sheetIndex().peek(), 2);
    // Sheet 2 has no stored position yet, so it starts at the origin; the viewport's size is kept.
    EXPECT_EQ(state.viewportState().viewport(), (Rect{0, 0, 1100, 700}));
    // Scrolling the pointed-at sheet must not disturb the origin kept for the edited one, and
    // gives sheet 2 a position worth storing.
    state.viewportState().setViewport(Rect{50, 80, 1100, 700});
    state.cellDraft().setFormulaPoint(tavelle::FormulaPoint{2, CellRef(1, 1), {1, 2}});

    NoticeLog sheet([&] { (void)state.sheetSelection().sheetIndex().get(); });
    // The return is part of this setter, so code that ends an edit by setting the flag gets it
    // without a further call.
    state.cellDraft().setEditing(false);
    EXPECT_EQ(state.sheetSelection().sheetIndex().peek(), 0);
    // One notice means the sheet goes straight from 2 to 0, with no sheet in between for readers
    // to draw.
    EXPECT_EQ(sheet.changeCount(), 1u);
    EXPECT_EQ(state.viewportState().viewport(), (Rect{0, 300, 1100, 700}));
    // Leaving sheet 2 stores its scroll origin and anchor under its index, so a later visit can
    // take them up again.
    EXPECT_EQ(state.sheetSelection().sheetPositions().at(2).origin, (Point{50, 80}));
    EXPECT_EQ(state.sheetSelection().sheetPositions().at(2).anchor, CellRef(1, 1));
    EXPECT_FALSE(state.cellDraft().formulaPoint().peek());
    EXPECT_FALSE(state.cellDraft().editSheet().peek());

    // On the same sheet only the pointing state is cleared.
    state.cellDraft().setEditing(true);
    state.cellDraft().setEditSheet(0);
    state.cellDraft().setFormulaPoint(tavelle::FormulaPoint{0, CellRef(2, 2), {1, 2}});
    // An origin of 40 differs from the 300 of the earlier edit, so restoring that older origin by
    // mistake would show.
    state.viewportState().setViewport(Rect{0, 40, 1100, 700});
    state.cellDraft().setEditing(false);
    EXPECT_EQ(state.sheetSelection().sheetIndex().peek(), 0);
    EXPECT_EQ(state.viewportState().viewport(), (Rect{0, 40, 1100, 700}));
    EXPECT_FALSE(state.cellDraft().formulaPoint().peek());
    EXPECT_FALSE(state.cellDraft().editSheet().peek());

    // False to false, and true, do nothing more.
    state.cellDraft().setEditSheet(3);
    // Editing is already off, so this is no end of an edit: the edit sheet stays 3. A return made
    // here by mistake would move the shown sheet from 0 to 3.
    state.cellDraft().setEditing(false);
    state.cellDraft().setEditing(true);
    EXPECT_EQ(state.cellDraft().editSheet().peek(), 3);
    EXPECT_EQ(state.sheetSelection().sheetIndex().peek(), 0);
}

TEST(EditorState, EveryPictureDraftAssignmentRaisesTheGeneration) {
    EditorState state;
    NoticeLog draft([&] { (void)state.pictureSelection().pictureDraft().get(); });
    const tavelle::PictureDraft moved{
        {"xl/drawings/drawing1.xml", 0}, std::nullopt, Rect{1, 2, 3, 4}, std::nullopt};
    // The same value is assigned twice on purpose. Both assignments raise the generation and
    // notify, so equality is not used to skip the second.
    state.pictureSelection().setPictureDraft(moved);
    state.pictureSelection().setPictureDraft(moved);
    EXPECT_EQ(state.pictureSelection().pictureDraftGeneration(), 2u);
    EXPECT_EQ(draft.changeCount(), 2u);
    state.pictureSelection().setPictureDraft(std::nullopt);
    // Clearing the draft counts as an assignment too. A generation noted earlier therefore no
    // longer matches, whether the draft was replaced or removed.
    EXPECT_EQ(state.pictureSelection().pictureDraftGeneration(), 3u);
    // The counter wraps instead of overflowing.
    state.pictureSelection().setPictureDraftGeneration(std::numeric_limits<std::uint64_t>::max());
    // The counter is an unsigned 64-bit number at its maximum, so one more step gives 0. The draft
    // is already empty here, which does not stop the count.
    state.pictureSelection().setPictureDraft(std::nullopt);
    EXPECT_EQ(state.pictureSelection().pictureDraftGeneration(), 0u);
}

TEST(EditorState, WindowUpdatesOnceForTenAssignments) {
    // Nothing runs by itself with this scheduler: a pending update waits until runPending is
    // called, which lets the test look at the moment in between.
    tavelle::ManualScheduler scheduler;
    EditorState state;
    std::vector<std::string> drawn;
    tavelle::CoalescedUpdate window(scheduler, [&] {
        // What is read here decides what triggers a redraw: the selection, the draft and the
        // history revision.
        drawn.push_back(state.sheetSelection().selection().description() + " "
                        + state.cellDraft().draft().get() + " "
                        + std::to_string(state.history().revision().get()));
    });
    // The first run draws at once and makes the fields it reads known. The draft is still empty,
    // hence the two spaces in "A1  0".
    window.run();
    // Five steps with two assignments each make the ten. They end with the focus at E5 and five
    // equals signs, and the one redraw shows those last values without the steps between.
    for (int step = 1; step <= 5; ++step) {
        state.sheetSelection().setFocus(CellRef(step, step));
        state.cellDraft().setDraft(std::string(static_cast<std::size_t>(step), '='));
    }
    state.panels().setShowFind(true); // not read by the window: no update for it
    EXPECT_EQ(drawn.size(), 1u);
    EXPECT_EQ(scheduler.runPending(), 1u);
    EXPECT_EQ(drawn, (std::vector<std::string>{"A1  0", "A1:E5 ===== 0"}));
    // Drawing only reads the state, so the update leaves no further one pending.
    EXPECT_EQ(scheduler.runPending(), 0u);
}

TEST(EditorState, TileKeysHashByPaneAndPosition) {
    // As keys of an unordered map, tiles need a hash and an equality that agree; a tile's pane and
    // position both take part.
    std::unordered_map<tavelle::PaneTile, int> tiles;
    for (const tavelle::GridPane pane : tavelle::gridPaneAllCases)
        for (std::int64_t column = 0; column < 3; ++column)
            tiles[{pane, {column, 1}}] = 1;
    // This key is already in the map, so the assignment replaces its value and the size stays at
    // four panes times three columns, 12.
    tiles[{tavelle::GridPane::corner, {2, 1}}] = 2;
    EXPECT_EQ(tiles.size(), 12u);
    // Column and row are not interchangeable: the same two numbers in the other order name another
    // tile.
    EXPECT_NE((tavelle::PaneTile{tavelle::GridPane::top, {1, 2}}),
              (tavelle::PaneTile{tavelle::GridPane::top, {2, 1}}));
    // Two moves built separately are equal when their sheet name, range, axis and target agree.
    // The range covers rows 2 and 3 up to column 16,384, the last one in an Excel sheet.
    EXPECT_EQ((tavelle::PendingMove{"Sheet1", CellRange(2, 1, 3, 16'384),
                                    tavelle::GridTransfer::Axis::rows, 4}),
              (tavelle::PendingMove{"Sheet1", CellRange(2, 1, 3, 16'384),
                                    tavelle::GridTransfer::Axis::rows, 4}));
}

} // namespace
