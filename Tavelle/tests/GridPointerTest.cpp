/*
 * Drives a grid pointer on a clock moved by hand and checks what it leaves in the editor's state.
 * Taps and drags arrive as canvas points, header margin and scroll offset included, and are mapped
 * to a sheet point, then to a cell, picture or frozen cell. What follows depends on the time since
 * the last tap, on Shift, on the draft being edited and on the selected picture. The pointer needs
 * a layout before it can map anything, and time passes only when a test advances the clock, so
 * each gap between clicks is exact.
 */
#include "Tavelle/grid/GridPointer.h"

#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "Tavelle/grid/FrozenStrips.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/Scheduler.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/CanvasWindow.h"

namespace {

using namespace std::chrono_literals;
using tavelle::GridPointer;
using tavelle::tavelletest::CanvasWindow;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::Point;

/// Columns 75 points wide and rows 20 high: cell (r, c) starts at canvas point
/// (52 + 75 (c − 1), 32 + 20 (r − 1)) at zoom 1.
zedaridev::Workbook pointerWorkbook(std::optional<CellRef> freeze = std::nullopt,
                                    std::optional<CellRange> merge = std::nullopt) {
    // The width of 95 / 7 units is what yields the 75 points that centreOf and the expected cells
    // below count on; changing it shifts the columns under the fixed tap points.
    zedaridev::Sheet sheet("Data");
    for (std::int64_t column = 1; column <= 30; ++column)
        sheet.setColumnWidth(95.0 / 7, column);
    for (std::int64_t row = 1; row <= 200; ++row)
        sheet.setRowHeight(20, row);
    sheet.setFreezePanes(freeze);
    if (merge)
        sheet.merge(*merge);
    return zedaridev::Workbook({std::move(sheet), zedaridev::Sheet("Other")});
}

/// The centre of a cell on the unscrolled canvas at zoom 1.
Point centreOf(CellRef cell) {
    // The point lies 30 points right of and 10 points below the cell's top-left corner: B2 gives
    // (52 + 75 + 30, 32 + 20 + 10) = (157, 62). It holds only while the canvas is unscrolled at
    // zoom 1, so tests that scroll or zoom spell out their own points.
    return {52 + 75 * static_cast<double>(cell.column - 1) + 30,
            32 + 20 * static_cast<double>(cell.row - 1) + 10};
}

/// A window with a pointer on a manual clock, Shift as `shift` says.
struct PointerWindow : CanvasWindow {
    // The clock is declared before the pointer because members are built in this order and
    // destroyed in reverse: the pointer takes the clock in its constructor and is gone before it.
    tavelle::ManualScheduler scheduler;
    bool shift = false;
    // Counts the pointer's own requests to edit. Tests that call beginEditing directly do not
    // raise it.
    int editsBegun = 0;
    GridPointer pointer;

    // Both callbacks capture this, so a window must stay where it was built; a copy or a move
    // would leave them reading the old object's Shift flag and counter.
    explicit PointerWindow(zedaridev::Workbook book = pointerWorkbook())
        : CanvasWindow(std::move(book))
        , pointer(
              *view, scheduler, [this] { return shift; },
              [this] {
                  ++editsBegun;
                  // A double click edits in the cell, not in the formula bar. The difference
                  // matters later, when a click lands on the edited cell itself.
                  view->gridFocus().setEditsInFormulaBar(false);
                  beginEditing(state(), view->workbook());
              }) {
        // Well past the clock's start, so that no pinch seems recent.
        scheduler.advance(10s);
        relayout();
    }
    // Hands the pointer the geometry and the frozen split, both in sheet points. Tests change the
    // zoom and point scale afterwards without a new call; a change of the freeze panes or of flag
    // focus needs one, since the split is worked out here.
    void relayout() {
        const auto geometry = view->geometry();
        pointer.setLayout(geometry, tavelle::frozenSplit(geometry, view->sheet().freezePanes(),
                                                         state().display().focusFlags().peek()));
    }
    // Time moves before the tap, so work that falls due in the gap runs first. The default second
    // is longer than the 0.35 s of a double click, which keeps successive clicks apart unless a
    // test passes a shorter gap.
    void click(CellRef cell, std::chrono::milliseconds after = 1s) {
        scheduler.advance(after);
        pointer.handleCanvasTap(centreOf(cell));
    }
    CellRange selection() { return state().sheetSelection().selection(); }
};

TEST(GridPointer, MapsCanvasPointsThroughZoomAndFrozenPanes) {
    // Columns and rows before 3 are pinned, and they take up 150 by 40 sheet points, as two
    // 75-point columns and two 20-point rows do.
    const tavelle::FrozenSplit split{3, 3, 150, 40};
    const zedaridev::Rect scrolled{600, 200, 800, 500};
    // Each axis is decided by itself. Over the pinned columns x is 752 − 600 − 52 = 100, less than
    // 150, so the scroll is left out; y is 532 − 200 − 32 = 300, more than 40, so it scrolls and
    // gives 532 − 32 = 500. At zoom 2 the offsets are halved before they are compared: 60 / 2 = 30
    // is still in the pinned rows, while x becomes (1052 − 52) / 2 = 500.
    const struct {
        const char *name;
        Point location;
        double zoom;
        zedaridev::Rect viewport;
        std::optional<tavelle::FrozenSplit> split;
        Point sheet;
    } cases[] = {
        {"zoom 2", {152, 132}, 2, {}, std::nullopt, {50, 50}},
        {"over the headers", {10, 10}, 1, {}, std::nullopt, {-42, -22}},
        {"scrolled over the pinned columns",
         {652 + 100, 232 + 300},
         1,
         scrolled,
         split,
         {100, 500}},
        {"scrolled over the body", {652 + 200, 232 + 30}, 1, scrolled, split, {800, 30}},
        {"scrolled without a split (flag focus)",
         {652 + 100, 232 + 30},
         1,
         scrolled,
         std::nullopt,
         {700, 230}},
        {"zoom 2 scrolled over the pinned rows",
         {652 + 400, 232 + 60},
         2,
         scrolled,
         split,
         {500, 30}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tavelle::sheetPoint(c.location, c.zoom, c.viewport, c.split), c.sheet) << c.name;
}

TEST(GridPointer, AnyPointMapsToACellDrawnUnderIt) {
    // The fixed seed repeats the same rounds on each run, so a round number printed by a failure
    // can be found again.
    std::mt19937 random(7);
    zedaridev::Sheet sheet("Data");
    std::uniform_real_distribution<double> width(0, 30), height(0, 40);
    for (std::int64_t index = 1; index <= 60; ++index) {
        // Every seventh line hidden.
        sheet.setColumnWidth(index % 7 == 0 ? 0 : width(random), index);
        sheet.setRowHeight(index % 7 == 0 ? 0 : height(random), index);
    }
    const excellayout::SheetGeometry geometry(sheet, 60, 60);
    std::uniform_real_distribution<double> zooms(0.25, 4), unit(0, 1);
    std::uniform_int_distribution<std::int64_t> lines(1, 70);
    int checked = 0;
    for (int round = 0; round < 2000; ++round) {
        const double zoom = zooms(random);
        // The zoom scales the sheet but not the 52 by 32 header margin, which is added after it.
        const zedaridev::Size canvas = {geometry.size().width * zoom + 52,
                                        geometry.size().height * zoom + 32};
        const auto split =
            round % 3 == 0
                ? std::nullopt
                : tavelle::frozenSplit(geometry, CellRef(lines(random), lines(random)), false);
        // The origin falls in the first half of the canvas, yet the visible area can still reach
        // past the last line. Points out there have no cell and are skipped below.
        const zedaridev::Rect viewport{unit(random) * canvas.width / 2,
                                       unit(random) * canvas.height / 2, 400, 300};
        const Point location{viewport.x + unit(random) * viewport.width,
                             viewport.y + unit(random) * viewport.height};
        // The header strips lie over the visible area's first 52 × 32 points.
        if (location.x - viewport.x < 52 || location.y - viewport.y < 32)
            continue;
        const Point point = tavelle::sheetPoint(location, zoom, viewport, split);
        const auto cell = geometry.cell(point);
        if (!cell)
            continue;
        // Drawn back: a frozen line sits at the viewport's edge, the others scroll.
        const zedaridev::Rect rect = geometry.cellRect(*cell);
        // A split names the first line that scrolls, so the comparison is strict: with a split at
        // column 3, columns 1 and 2 are pinned.
        const bool pinnedColumn = split && cell->column < split->column;
        const bool pinnedRow = split && cell->row < split->row;
        const double left = (pinnedColumn ? viewport.x : 0) + 52 + zoom * rect.x;
        const double top = (pinnedRow ? viewport.y : 0) + 32 + zoom * rect.y;
        // Dividing by the zoom and multiplying back can miss an edge by a rounding error, which
        // this allows for.
        constexpr double slack = 1e-9;
        ASSERT_GE(location.x, left - slack) << round;
        // The upper bound also catches hidden lines: one has no width, so a point mapped to it
        // would fall outside its rectangle.
        ASSERT_LT(location.x, left + zoom * rect.width + slack) << round;
        ASSERT_GE(location.y, top - slack) << round;
        ASSERT_LT(location.y, top + zoom * rect.height + slack) << round;
        ++checked;
    }
    // Rounds over the headers or off the sheet check nothing. This keeps the test from passing
    // because nearly all of them were skipped.
    EXPECT_GT(checked, 500);
}

TEST(GridPointer, ClicksSelectAndSecondClicksBeginEditing) {
    // The gaps lie on either side of the 0.35 s limit. The last case is fast enough but changes
    // cell, so it selects and does not edit.
    const struct {
        const char *name;
        CellRef second;
        std::chrono::milliseconds gap;
        bool edits;
    } cases[] = {
        {"0.3 s apart on the same cell", CellRef(2, 2), 300ms, true},
        {"0.4 s apart on the same cell", CellRef(2, 2), 400ms, false},
        {"quickly on another cell", CellRef(3, 2), 100ms, false},
    };
    for (const auto &c : cases) {
        // A new window for each case keeps its first click from pairing with the last click of the
        // case before.
        PointerWindow window;
        window.click(CellRef(2, 2));
        window.click(c.second, c.gap);
        EXPECT_EQ(window.selection(), CellRange(c.second)) << c.name;
        EXPECT_EQ(window.state().cellDraft().editing().peek(), c.edits) << c.name;
        EXPECT_EQ(window.editsBegun, c.edits ? 1 : 0) << c.name;
    }

    // A third quick click after a double click starts a new pair.
    PointerWindow window;
    window.click(CellRef(2, 2));
    window.click(CellRef(2, 2), 100ms);
    // Ending the edit first lets the third click reach an idle cell. It comes 100 ms after the
    // second, so the count would rise to 2 if the second click could also open a new pair.
    commitDraft(window.state(), window.view->file());
    window.click(CellRef(2, 2), 100ms);
    EXPECT_EQ(window.editsBegun, 1);

    // Shift extends.
    window.click(CellRef(5, 4));
    window.shift = true;
    window.click(CellRef(7, 6));
    EXPECT_EQ(window.selection(), CellRange(5, 4, 7, 6));
    // Over the headers nothing is selected and nothing counts as a click on a cell.
    window.shift = false;
    window.click(CellRef(7, 6));
    // The point (20, 100) is left of the 52-point header edge. Two taps 100 ms apart would begin
    // an edit on a cell, so this shows that header taps are not paired either.
    window.scheduler.advance(1s);
    window.pointer.handleCanvasTap({20, 100});
    window.scheduler.advance(100ms);
    window.pointer.handleCanvasTap({20, 100});
    EXPECT_EQ(window.selection(), CellRange(CellRef(7, 6)));
    EXPECT_EQ(window.editsBegun, 1);
}

TEST(GridPointer, TapsFindCellsAtTheScreensPointScale) {
    // Cell (r, c) spans pixels 52 p + 75 s (c − 1) ... and 32 p + 20 s (r − 1) ..., with p the
    // point scale, which sizes the header margin, and s the zoom times p; a tap a pixel inside
    // either edge hits the cell.
    const struct {
        double pointScale, zoom;
        CellRef cell;
    } cases[] = {
        {4.0 / 3, 1, CellRef(2, 2)}, {4.0 / 3, 1, CellRef(9, 5)}, {1.5, 2, CellRef(4, 3)},
        {1, 1, CellRef(9, 5)},       {2, 0.5, CellRef(7, 7)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.pointScale) + " at zoom " + std::to_string(c.zoom));
        PointerWindow window;
        window.state().viewportState().setPointScale(c.pointScale);
        window.state().viewportState().setZoom(c.zoom);
        // For point scale 1.5 and zoom 2, s is 3. Cell (4, 3) then starts at 52 × 1.5 + 75 × 3 × 2
        // = 528 and 32 × 1.5 + 20 × 3 × 3 = 228, and the taps fall on (529, 229) and (752, 287).
        const double s = c.pointScale * c.zoom;
        const double left = 52 * c.pointScale + 75 * s * static_cast<double>(c.cell.column - 1);
        const double top = 32 * c.pointScale + 20 * s * static_cast<double>(c.cell.row - 1);
        for (const Point tap :
             {Point{left + 1, top + 1}, Point{left + 75 * s - 1, top + 20 * s - 1}}) {
            // Both taps hit the same cell, so without the wait the second would count as a double
            // click and begin an edit.
            window.scheduler.advance(1s);
            window.pointer.handleCanvasTap(tap);
            EXPECT_EQ(window.selection(), CellRange(c.cell)) << tap.x << ", " << tap.y;
        }
    }
}

TEST(GridPointer, SecondaryClicksSelectACellOutsideTheSelectionOnly) {
    const struct {
        const char *name;
        CellRange selected;
        CellRef clicked;
        CellRange after;
    } cases[] = {
        {"outside a single cell", CellRange(CellRef(12, 1)), CellRef(10, 1),
         CellRange(CellRef(10, 1))},
        {"inside a block", CellRange(2, 2, 6, 4), CellRef(4, 3), CellRange(2, 2, 6, 4)},
        {"just outside a block", CellRange(2, 2, 6, 4), CellRef(7, 4), CellRange(CellRef(7, 4))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PointerWindow window;
        // The first call sets one corner and the second extends to the opposite one. For a single
        // cell the two are the same.
        select(window.state(), CellRef(c.selected.minRow, c.selected.minColumn), false);
        select(window.state(), CellRef(c.selected.maxRow, c.selected.maxColumn), true);
        window.pointer.handleSecondaryClick(centreOf(c.clicked));
        EXPECT_EQ(window.selection(), c.after);
    }

    // Over the headers, and while a cell is edited, the selection stays.
    PointerWindow window;
    window.click(CellRef(3, 3));
    window.pointer.handleSecondaryClick({20, 100});
    EXPECT_EQ(window.selection(), CellRange(CellRef(3, 3)));
    beginEditing(window.state(), window.view->workbook());
    window.pointer.handleSecondaryClick(centreOf(CellRef(8, 2)));
    EXPECT_EQ(window.selection(), CellRange(CellRef(3, 3)));
}

TEST(GridPointer, PinchesSilenceClicks) {
    PointerWindow window;
    window.click(CellRef(2, 2));
    window.view->gestures().setPinchStart(tavelle::PointerGestures::PinchStart{});
    // A whole second passes, and the tap is still ignored: an unfinished pinch silences clicks
    // however long it lasts.
    window.click(CellRef(4, 4));
    EXPECT_EQ(window.selection(), CellRange(CellRef(2, 2))) << "during a pinch";
    window.view->gestures().setPinchStart(std::nullopt);
    // The end is stamped with the pointer's own time, so it can be compared with the taps that
    // follow on the manual clock.
    window.view->gestures().setLastPinchEnded(window.pointer.now());
    window.click(CellRef(4, 4), 200ms);
    EXPECT_EQ(window.selection(), CellRange(CellRef(2, 2))) << "0.2 s after a pinch";
    // The two gaps add up to 300 ms since the pinch ended. The ignored tap in between must not
    // start the quiet time again.
    window.click(CellRef(4, 4), 100ms);
    EXPECT_EQ(window.selection(), CellRange(CellRef(4, 4))) << "0.3 s after a pinch";
}

TEST(GridPointer, ClicksPointReferencesIntoAFormula) {
    PointerWindow window;
    auto &state = window.state();
    window.click(CellRef(1, 1));
    window.type("=SUM(");
    window.click(CellRef(2, 3));
    window.shift = true;
    // With Shift the reference just written grows into a range from C2, where a plain click would
    // point at a single cell.
    window.click(CellRef(5, 3));
    EXPECT_EQ(state.cellDraft().draft().peek(), "=SUM(C2:C5");
    EXPECT_EQ(window.selection(), CellRange(CellRef(1, 1))) << "pointing does not select";
    // Inside the edited cell the editor takes the click.
    window.shift = false;
    window.click(CellRef(1, 1));
    EXPECT_EQ(state.cellDraft().draft().peek(), "=SUM(C2:C5");
    EXPECT_TRUE(state.cellDraft().editing().peek());
    // In the formula bar a Shift-click on the edited cell points at it.
    window.view->gridFocus().setEditsInFormulaBar(true);
    state.cellDraft().setDraft("=1+");
    // An empty text selection after the three characters of =1+ puts the caret where the reference
    // is to go.
    state.cellDraft().setTextSelection(tavelle::TextRange{3, 0});
    window.shift = true;
    window.click(CellRef(1, 1));
    EXPECT_EQ(state.cellDraft().draft().peek(), "=1+A1");

    // A plain draft is committed first, then the cell is selected.
    PointerWindow plain;
    plain.click(CellRef(1, 1));
    plain.type("12");
    plain.click(CellRef(3, 3));
    EXPECT_FALSE(plain.state().cellDraft().editing().peek());
    EXPECT_EQ(plain.selection(), CellRange(CellRef(3, 3)));
    // The value must land in A1, the cell that was being edited, and not in C3, which the same
    // click selects.
    EXPECT_EQ(plain.view->sheet().value(1, 1), zedaridev::CellValue::integer(12));
}

TEST(GridPointer, DragsSelectRangesOrPointWhileAFormulaIsTyped) {
    PointerWindow window;
    auto &state = window.state();
    state.sheetSelection().setAxisSelection(CellRange(1, 2, 200, 2));
    // Each call takes the point where the drag began and the point it has reached, so the range
    // runs from the first to the second, and anchor and focus keep that direction.
    window.pointer.handleCanvasDrag(centreOf(CellRef(2, 2)), centreOf(CellRef(5, 4)));
    EXPECT_EQ(state.sheetSelection().anchor().peek(), CellRef(2, 2));
    EXPECT_EQ(state.sheetSelection().focus().peek(), CellRef(5, 4));
    EXPECT_FALSE(state.sheetSelection().axisSelection().peek())
        << "a whole-column selection is replaced";
    window.pointer.endCanvasDrag();

    // From the headers nothing happens.
    window.pointer.handleCanvasDrag({20, 100}, centreOf(CellRef(9, 9)));
    EXPECT_EQ(window.selection(), CellRange(2, 2, 5, 4));
    // With a picture selected neither.
    state.pictureSelection().setSelectedPicture(
        excelengine::SourcePicture::ID{"xl/drawings/drawing1.xml", 0});
    // No picture reader is set here; a selected picture's id is enough to keep a drag away from
    // the cells.
    window.pointer.handleCanvasDrag(centreOf(CellRef(7, 7)), centreOf(CellRef(9, 9)));
    EXPECT_EQ(window.selection(), CellRange(2, 2, 5, 4));
    state.pictureSelection().setSelectedPicture(std::nullopt);

    // Pointing: the start cell's reference grows with the drag.
    window.click(CellRef(1, 1));
    window.type("=SUM(");
    window.pointer.handleCanvasDrag(centreOf(CellRef(2, 3)), centreOf(CellRef(3, 3)));
    // The second step must replace the C2:C3 written by the first. Adding to it would leave two
    // references in the draft.
    window.pointer.handleCanvasDrag(centreOf(CellRef(2, 3)), centreOf(CellRef(5, 3)));
    EXPECT_EQ(state.cellDraft().draft().peek(), "=SUM(C2:C5");
    // The drag has three states: true while it points, false when it began in the edited cell, and
    // empty when no drag is under way. EXPECT_FALSE below therefore checks for the empty state, as
    // a held false would fail it.
    EXPECT_EQ(window.view->gestures().formulaDrag(), true);
    window.pointer.endCanvasDrag();
    EXPECT_FALSE(window.view->gestures().formulaDrag());

    // A drag from inside the edited cell never points, even out of it.
    state.cellDraft().setDraft("=1+");
    state.cellDraft().setTextSelection(tavelle::TextRange{3, 0});
    // Where the drag begins settles its kind. This step starts in A1, the edited cell, so the next
    // one may leave for D4 without writing a reference.
    window.pointer.handleCanvasDrag(centreOf(CellRef(1, 1)), centreOf(CellRef(1, 1)));
    window.pointer.handleCanvasDrag(centreOf(CellRef(1, 1)), centreOf(CellRef(4, 4)));
    EXPECT_EQ(state.cellDraft().draft().peek(), "=1+");
    EXPECT_EQ(window.view->gestures().formulaDrag(), false);
}

TEST(GridPointer, PicturesTakeClicksInEditingMode) {
    // Objects are 100 points wide and 60 high. Those at 0 and 50 overlap from 50 to 100, so a tap
    // at 70 is over both and a tap at 20 is over the first alone.
    const auto object = [](std::int64_t index, double x) {
        excelengine::SourcePicture made;
        made.id = {"xl/drawings/drawing1.xml", index};
        made.anchor = excelengine::SourceDrawing::Anchor::absolute(x, 0, 100, 60);
        return made;
    };
    using Objects = std::vector<excelengine::SourcePicture>;
    struct Case {
        std::string_view name;
        Objects pictures;
        Objects shapes;
    };
    // A shape standing in its own anchor takes clicks as a picture does.
    const std::vector<Case> cases = {
        {"two pictures", {object(0, 0), object(1, 50)}, {}},
        {"a shape over a picture", {object(0, 0)}, {object(1, 50)}},
        {"a picture over a shape", {object(1, 50)}, {object(0, 0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PointerWindow window;
        auto &state = window.state();
        // The readers refer to the case itself, which outlives the window made inside the loop.
        state.caches().setPictureReader(
            [&](const excelengine::ExcelDocument &, std::int64_t) { return c.pictures; });
        state.caches().setShapeReader(
            [&](const excelengine::ExcelDocument &, std::int64_t) { return c.shapes; });
        window.click(CellRef(5, 5));
        // Over both: the one drawn last is on top.
        window.scheduler.advance(1s);
        window.pointer.handleCanvasTap({52 + 70, 32 + 10});
        ASSERT_TRUE(state.pictureSelection().selectedPicture().peek());
        // The higher index wins whether it belongs to a picture or a shape, so the two lists are
        // judged together by drawing order.
        EXPECT_EQ(state.pictureSelection().selectedPicture().peek()->index, 1);
        EXPECT_EQ(window.selection(), CellRange(CellRef(5, 5)))
            << "a picture click selects no cell";
        window.scheduler.advance(1s);
        window.pointer.handleCanvasTap({52 + 20, 32 + 10});
        EXPECT_EQ(state.pictureSelection().selectedPicture().peek()->index, 0);
        EXPECT_TRUE(window.view->pictures().keepsPictureAspect());
        // A drag on the grid leaves the cells alone while something is selected.
        window.pointer.handleCanvasDrag({52 + 20, 32 + 10}, {52 + 300, 32 + 200});
        EXPECT_EQ(window.selection(), CellRange(CellRef(5, 5)));

        // In viewing mode pictures are not there for the pointer.
        state.pictureSelection().setSelectedPicture(std::nullopt);
        state.display().setIsEditMode(false);
        window.scheduler.advance(1s);
        window.pointer.handleCanvasTap({52 + 20, 32 + 10});
        EXPECT_FALSE(state.pictureSelection().selectedPicture().peek());
        // Sheet point (20, 10) lies in A1, so the tap passes through the picture to the cell
        // beneath.
        EXPECT_EQ(window.selection(), CellRange(CellRef(1, 1)));
    }
}

TEST(GridPointer, PathEditingPicksElementsOfTheSelectedPicture) {
    PointerWindow window;
    auto &state = window.state();
    const auto picture = [](std::int64_t index, double x, std::optional<std::string> svg) {
        excelengine::SourcePicture made;
        made.id = {"xl/drawings/drawing1.xml", index};
        made.anchor = excelengine::SourceDrawing::Anchor::absolute(x, 0, 100, 100);
        // Without SVG text the picture can still be selected, but it has no elements to pick. With
        // it, the 100 by 100 view box fills the 100-point frame, so one drawing unit is one sheet
        // point.
        if (svg)
            made.svg = excelengine::SVGGraphic::parse(zedaridev::ByteBuffer::copyOf(
                "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">" + *svg
                + "</svg>"));
        return made;
    };
    // 0: a filled square, 1: a hairline across the middle.
    const auto vector = picture(0, 0,
                                "<rect x='0' y='0' width='40' height='40' fill='red'/>"
                                "<path fill='none' stroke='black' stroke-width='0.1' "
                                "d='M10 50 L90 50'/>");
    state.caches().setPictureReader([&](const excelengine::ExcelDocument &, std::int64_t) {
        return std::vector{vector, picture(1, 200, std::nullopt)};
    });
    state.viewportState().setZoom(2);
    state.pictureSelection().setSelectedPicture(vector.id);
    state.pictureSelection().setPathEditing(true);
    // Takes sheet points and applies zoom 2 without scaling the header margin; the second before
    // each tap keeps repeated taps from pairing.
    const auto tapSheet = [&](Point sheet) {
        window.scheduler.advance(1s);
        window.pointer.handleCanvasTap({52 + 2 * sheet.x, 32 + 2 * sheet.y});
    };
    tapSheet({20, 20});
    EXPECT_EQ(state.pictureSelection().selectedPathElement().peek(), 0);
    // 12 screen points of tolerance are 6 sheet points at zoom 2: 2.9 from the hairline hits.
    tapSheet({50, 52.9});
    EXPECT_EQ(state.pictureSelection().selectedPathElement().peek(), 1);
    // The tolerance is spread over both sides of the line, about 3 points each way: 52.9 is 2.9
    // from the line at 50 and hits, while 53.2 is 3.2 away and clears the choice.
    tapSheet({50, 53.2});
    EXPECT_EQ(state.pictureSelection().selectedPathElement().peek(), std::nullopt);
    // An element is chosen again first, so that the miss at (65, 10) has something to clear. That
    // point is inside the picture but far from both elements, so the picture and path editing
    // stay.
    tapSheet({20, 20});
    tapSheet({65, 10});
    EXPECT_EQ(state.pictureSelection().selectedPathElement().peek(), std::nullopt);
    EXPECT_TRUE(state.pictureSelection().pathEditing().peek());
    EXPECT_EQ(state.pictureSelection().selectedPicture().peek(), vector.id);
    // Another picture is selected and path editing ends.
    tapSheet({250, 20});
    EXPECT_EQ(state.pictureSelection().selectedPicture().peek()->index, 1);
    EXPECT_FALSE(state.pictureSelection().pathEditing().peek());
}

TEST(GridPointer, FrozenCellClicks) {
    PointerWindow window(pointerWorkbook(CellRef(3, 3)));
    auto &state = window.state();
    window.relayout();
    auto &pointer = window.pointer;

    // An unselected frozen cell is selected alone, Shift or not.
    window.click(CellRef(6, 6));
    window.shift = true;
    // This tap follows the click on F6 with no time between them, yet it begins no pair because
    // the cell differs.
    pointer.handleFrozenCellTap(2, 3);
    EXPECT_EQ(window.selection(), CellRange(CellRef(2, 3)));
    window.shift = false;
    // A second click within 0.35 s begins editing; no menu follows.
    window.scheduler.advance(200ms);
    pointer.handleFrozenCellTap(2, 3);
    EXPECT_TRUE(state.cellDraft().editing().peek());
    // The wait runs past 0.35 s to show that the tap which began the edit left no menu request
    // pending.
    window.scheduler.advance(1s);
    EXPECT_FALSE(window.view->dialogs().showCellContextMenu());
    state.cellDraft().setEditing(false);

    // A single click on the selected cell asks for the menu 0.35 s later.
    int menus = 0;
    pointer.onCellContextMenu = [&] { ++menus; };
    window.scheduler.advance(1s);
    pointer.handleFrozenCellTap(2, 3);
    // The tap is on a cell already selected, so the menu waits to see whether a second click
    // comes. The checks at 340 and 360 ms enclose the 350 ms limit.
    window.scheduler.advance(340ms);
    EXPECT_FALSE(window.view->dialogs().showCellContextMenu());
    window.scheduler.advance(20ms);
    EXPECT_TRUE(window.view->dialogs().showCellContextMenu());
    EXPECT_EQ(menus, 1);
    // Opening the menu also forgets the tap, so the next click on this cell starts a new pair.
    EXPECT_FALSE(window.view->gestures().lastCellTap());
    window.view->dialogs().setShowCellContextMenu(false);

    // A click elsewhere in between supersedes it.
    window.scheduler.advance(1s);
    pointer.handleFrozenCellTap(2, 3);
    window.scheduler.advance(100ms);
    // A1 was not selected, so this tap drops the waiting menu and asks for none of its own.
    pointer.handleFrozenCellTap(1, 1);
    window.scheduler.advance(1s);
    EXPECT_FALSE(window.view->dialogs().showCellContextMenu());
    EXPECT_EQ(window.selection(), CellRange(CellRef(1, 1)));

    // While a formula is typed a frozen cell's reference is written; a plain draft is
    // committed and the cell selected.
    window.click(CellRef(8, 8));
    window.type("=");
    pointer.handleFrozenCellTap(2, 2);
    EXPECT_EQ(state.cellDraft().draft().peek(), "=B2");
    // Without the equals sign the draft is plain, so the same tap now commits 7 to H8 and selects
    // B2 where it wrote a reference before.
    state.cellDraft().setDraft("7");
    pointer.handleFrozenCellTap(2, 2);
    EXPECT_FALSE(state.cellDraft().editing().peek());
    EXPECT_EQ(window.selection(), CellRange(CellRef(2, 2)));
    EXPECT_EQ(window.view->sheet().value(8, 8), zedaridev::CellValue::integer(7));
}

TEST(GridPointer, FrozenStripBackgroundAndThePinnedArea) {
    PointerWindow window(pointerWorkbook(CellRef(3, 3), CellRange(1, 1, 2, 2)));
    window.relayout();
    // Scrolled right: a click over the pinned columns lands in them, not on the body under it.
    window.state().viewportState().setViewport({600, 0, 800, 500});
    window.scheduler.advance(1s);
    // The offset of 80 is inside the 150 pinned points and gives column 2. The next tap, at 160,
    // is past them: 652 + 160 − 52 = 760, which is in column 11.
    window.pointer.handleCanvasTap({652 + 80, 32 + 50});
    EXPECT_EQ(window.selection(), CellRange(CellRef(3, 2)));
    window.scheduler.advance(1s);
    window.pointer.handleCanvasTap({652 + 160, 32 + 50});
    EXPECT_EQ(window.selection(), CellRange(CellRef(3, 11)));

    // A background click on the left strip at zoom 1.
    window.scheduler.advance(1s);
    // The tap is given relative to the strip, whose rectangle starts below the 40 pinned points.
    // It becomes sheet point (80, 30 + 40), in column 2 and row 4.
    window.pointer.handleFrozenStripTap({80, 30}, {0, 40, 150, 3960});
    EXPECT_EQ(window.selection(), CellRange(CellRef(4, 2)));

    // On the grid, a click over the frozen area is the click of the frozen cell under it: in
    // the lower-right part of the merge A1:B2 that is B2 itself.
    const struct {
        Point location;
        std::optional<CellRef> frozen;
    } cases[] = {
        {{652 + 100, 232 + 25}, CellRef(2, 2)},  {{652 + 100, 232 + 300}, CellRef(26, 2)},
        {{652 + 400, 232 + 30}, CellRef(2, 14)}, {{652 + 400, 232 + 300}, std::nullopt},
        {{652 - 10, 232 + 300}, std::nullopt},
    };
    window.state().viewportState().setViewport({600, 200, 800, 500});
    // In the second case x is pinned at 100, column 2, while y scrolls to 532 − 32 = 500, row 26.
    // The last two points, over the scrolling body and over the row headers, belong to no frozen
    // cell.
    for (const auto &c : cases)
        EXPECT_EQ(window.pointer.frozenCellAt(c.location), c.frozen)
            << c.location.x << "," << c.location.y;
    window.scheduler.advance(1s);
    window.pointer.handleGridTap({652 + 100, 232 + 25});
    EXPECT_EQ(window.selection(), CellRange(CellRef(2, 2)));
    window.scheduler.advance(1s);
    // The same point is tapped through the other entry: the grid tap goes to the frozen cell
    // first, while the canvas tap resolves the merge to its top-left cell.
    window.pointer.handleCanvasTap({652 + 100, 232 + 25});
    EXPECT_EQ(window.selection(), CellRange(CellRef(1, 1))) << "the canvas takes the merge's A1";
}

} // namespace
