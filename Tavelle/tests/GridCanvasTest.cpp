/*
 * Checks the geometry of what is drawn over the grid: selection box, move marquee, formula
 * reference boxes, cell editor and picture layer. The functions under test take the editor state
 * and a sheet geometry and return a frame, or nothing when the layer is not to be drawn. Most
 * tests open a CanvasWindow, change its state by selecting, typing or pointing, and then ask for
 * the layer. State lasts through a test, so later expectations rest on the earlier calls, and the
 * workbook's round sizes keep the expected numbers easy to work out.
 */
#include "Tavelle/grid/GridCanvas.h"

#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/CanvasWindow.h"

namespace {

using tavelle::OverlayBox;
using tavelle::tavelletest::CanvasWindow;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::Rect;
using BoxKind = tavelle::OverlayBox::Kind;

/// "Data" with columns 75 points wide, rows 20 high, A1:C3 merged and column E hidden; beside
/// it "Other".
zedaridev::Workbook canvasWorkbook() {
    zedaridev::Sheet data("Data");
    // The width is given in characters. 95/7 characters of 7 pixels plus 5 pixels of padding make
    // 100 pixels, which are 75 points.
    for (std::int64_t column = 1; column <= 14; ++column)
        data.setColumnWidth(95.0 / 7, column);
    for (std::int64_t row = 1; row <= 250; ++row)
        data.setRowHeight(20, row);
    data.merge(CellRange(1, 1, 3, 3));
    // Column 5 is hidden here, so F begins where E would, at 4 × 75 = 300 points. The expected
    // boxes in column F and the width of the marquee depend on it.
    data.setColumnOutline(5, 5, 0, true);
    return zedaridev::Workbook({std::move(data), zedaridev::Sheet("Other")});
}

/// The frame of a box over a sheet rectangle at zoom 1.
Rect canvasBoxAt(double x, double y, double width, double height) {
    // 52 and 32 are the width of the row headers and the height of the column headers, which lie
    // before the sheet's origin on the canvas.
    return {x + 52, y + 32, width, height};
}

TEST(GridCanvas, KeepsTheHeaderMarginAtEveryZoom) {
    zedaridev::Sheet sheet("Data");
    for (std::int64_t column = 1; column <= 14; ++column)
        sheet.setColumnWidth(95.0 / 7, column);
    for (std::int64_t row = 1; row <= 250; ++row)
        sheet.setRowHeight(20, row);
    const excellayout::SheetGeometry geometry(sheet, 250, 14);
    // 14 columns of 75 points and 250 rows of 20. The next checks build on this size, so the test
    // stops if it is off.
    ASSERT_EQ(geometry.size(), (zedaridev::Size{1050, 5000}));
    // The zoom scales the sheet but not the headers: at zoom 2 the width is 2 × 1050 + 52 = 2152
    // and the height 2 × 5000 + 32 = 10032.
    EXPECT_EQ(tavelle::canvasSize(geometry, 1), (zedaridev::Size{1102, 5032}));
    EXPECT_EQ(tavelle::canvasSize(geometry, 2), (zedaridev::Size{2152, 10032}));
    // The frame is in unzoomed units, so the margin is divided by the zoom: 10 + 52/2 = 36 and 20
    // + 32/2 = 36. The height of 0 is raised to 1 so that the box stays visible.
    EXPECT_EQ(tavelle::overlayBoxFrame({10, 20, 30, 0}, 2), (Rect{36, 36, 30, 1}));
}

TEST(GridCanvas, SelectionBoxFollowsMergesClampingAndPictures) {
    CanvasWindow window(canvasWorkbook());
    auto &state = window.state();
    const auto geometry = window.geometry();
    // The last offset is the bottom edge of the laid-out rows. A box from row 4 starts at 60 and
    // can be at most lastRow - 60 high.
    const double lastRow = geometry.rowOffsets().back();
    const struct {
        const char *name;
        CellRef anchor;
        CellRef focus;
        std::optional<Rect> box;
    } cases[] = {
        {"a cell of a merge boxes the merge", CellRef(2, 2), CellRef(2, 2),
         canvasBoxAt(0, 0, 225, 60)},
        {"a range cutting the merge is drawn as selected", CellRef(1, 1), CellRef(1, 2),
         canvasBoxAt(0, 0, 150, 20)},
        {"past the last laid-out row", CellRef(4, 6), CellRef(1'000'000, 6),
         canvasBoxAt(300, 60, 75, lastRow - 60)},
        {"a cell in a hidden column", CellRef(7, 5), CellRef(7, 5), canvasBoxAt(300, 120, 1, 20)},
    };
    // The hidden cell E7 has no width of its own; its box stands at x = 4 × 75 and y = 6 × 20 and
    // is widened to 1 point.
    for (const auto &c : cases) {
        // The first call sets the anchor, the second extends to the focus. With equal cells the
        // result is a single-cell selection.
        select(state, c.anchor, false);
        select(state, c.focus, true);
        const auto box = tavelle::selectionLayer(state, geometry);
        ASSERT_TRUE(box) << c.name;
        EXPECT_EQ(box->kind, BoxKind::selection) << c.name;
        EXPECT_EQ(box->frame, c.box) << c.name;
    }

    // Selects a cell that has a box again, so that its absence below comes from the picture alone.
    select(state, CellRef(2, 2), false);
    state.pictureSelection().setSelectedPicture(
        excelengine::SourcePicture::ID{"xl/drawings/drawing1.xml", 0});
    EXPECT_FALSE(tavelle::selectionLayer(state, geometry)) << "a picture is selected";
    state.pictureSelection().setSelectedPicture(std::nullopt);

    // Editing keeps the box, unless the formula points into another sheet.
    window.type("=1+");
    EXPECT_TRUE(tavelle::selectionLayer(state, geometry));
    // Sheet 1 is "Other". The draft ends in an operator, so the formula can still take a reference
    // from there.
    ASSERT_TRUE(pointToSheet(state, 1, window.view->workbook()));
    EXPECT_FALSE(tavelle::selectionLayer(state, geometry));
}

TEST(GridCanvas, MarqueeOnlyOnTheMovesOwnSheet) {
    CanvasWindow window(canvasWorkbook());
    auto &state = window.state();
    const auto geometry = window.geometry();
    const struct {
        std::string sheet;
        bool shown;
    } cases[] = {{"Data", true}, {"data", false}, {"Other", false}};
    // The marquee compares sheet names with their letter case, unlike the references in formulas:
    // "data" gets none on "Data".
    for (const auto &c : cases) {
        state.sheetSelection().setPendingMove(
            tavelle::PendingMove{c.sheet, CellRange(4, 4, 5, 6), std::nullopt, 0});
        const auto marquee = tavelle::moveMarquee(state, "Data", geometry);
        EXPECT_EQ(marquee.has_value(), c.shown) << c.sheet;
        if (marquee) {
            // D4:F5 spans three columns, but E is hidden, so the width is 2 × 75 = 150.
            EXPECT_EQ(*marquee, (OverlayBox{BoxKind::marquee, canvasBoxAt(225, 60, 150, 40), 0}));
        }
    }
}

TEST(GridCanvas, ReferenceBoxesColourEveryReferenceAndShowThoseOfTheShownSheet) {
    CanvasWindow window(canvasWorkbook());
    auto &state = window.state();
    const auto geometry = window.geometry();
    const double lastRow = geometry.rowOffsets().back();
    // H20 lies outside all references used below, so none of the formulas refers to its own cell.
    select(state, CellRef(20, 8), false);
    const auto boxes = [&](const std::string &draft, const std::string &shown) {
        window.type(draft);
        std::vector<std::pair<std::int64_t, Rect>> found;
        // The same geometry is passed whichever sheet counts as shown, so boxes for "Other" are
        // laid out with these sizes too.
        for (const auto &box :
             tavelle::formulaReferenceLayer(state, window.view->workbook(), shown, geometry)) {
            EXPECT_EQ(box.kind, BoxKind::reference) << draft;
            found.emplace_back(box.offset, box.frame);
        }
        // Ends the edit so that the next call starts from a new draft.
        state.cellDraft().setEditing(false);
        return found;
    };
    using Boxes = std::vector<std::pair<std::int64_t, Rect>>;
    EXPECT_EQ(boxes("=A4+D5", "Data"),
              (Boxes{{0, canvasBoxAt(0, 60, 75, 20)}, {1, canvasBoxAt(225, 80, 75, 20)}}));
    // The eighth reference takes the first colour again.
    EXPECT_EQ(boxes("=D1+D2+D3+D4+D5+D6+D7+D8", "Data").back().first % 7, 0);
    // Colours count references on other sheets; unqualified ones belong to the formula's sheet.
    EXPECT_EQ(boxes("=Other!A1+D4", "Data"), (Boxes{{1, canvasBoxAt(225, 60, 75, 20)}}));
    // A reference is boxed as written, never widened to a merge it touches.
    EXPECT_EQ(boxes("=Other!A1+D4", "Other"), (Boxes{{0, canvasBoxAt(0, 0, 75, 20)}}));
    // Sheet names match whatever their letter case.
    EXPECT_EQ(boxes("=DATA!D4", "Data"), (Boxes{{0, canvasBoxAt(225, 60, 75, 20)}}));
    // Not a formula.
    EXPECT_EQ(boxes("A4+D5", "Data"), Boxes{});
    // A range past the laid-out rows stops at the last one.
    EXPECT_EQ(boxes("=SUM(F4:F1048576)", "Data"),
              (Boxes{{0, canvasBoxAt(300, 60, 75, lastRow - 60)}}));
}

TEST(GridCanvas, PointedReferenceIsActive) {
    CanvasWindow window(canvasWorkbook());
    auto &state = window.state();
    const auto geometry = window.geometry();
    select(state, CellRef(20, 8), false);
    // The trailing operator leaves a place for the reference that insertReference puts in, here
    // row 5, column 4.
    window.type("=A4+");
    ASSERT_TRUE(insertReference(state, 5, 4, false, window.view->workbook()));
    const auto boxes =
        tavelle::formulaReferenceLayer(state, window.view->workbook(), "Data", geometry);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, BoxKind::reference);
    EXPECT_EQ(boxes[1], (OverlayBox{BoxKind::activeReference, canvasBoxAt(225, 80, 75, 20), 1}));

    // Pointed on another sheet: only that sheet's references, the inserted one active.
    ASSERT_TRUE(pointToSheet(state, 1, window.view->workbook()));
    ASSERT_TRUE(insertReference(state, 2, 2, false, window.view->workbook()));
    const auto other =
        tavelle::formulaReferenceLayer(state, window.view->workbook(), "Other", geometry);
    // The pointed D5 became Other!B2.
    EXPECT_EQ(state.cellDraft().draft().peek(), "=A4+Other!B2");
    // A4 is unqualified and belongs to the formula's own sheet, so it gets no box on "Other".
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].kind, BoxKind::activeReference);
    // A4 still counts although it is not drawn, so the inserted reference keeps position 1 and
    // with it its colour.
    EXPECT_EQ(other[0].offset, 1);
}

TEST(GridCanvas, LinesKeepTheirScreenWidthAtEveryZoom) {
    const struct {
        BoxKind kind;
        double width;
        std::vector<double> dashes;
        bool filled;
    } cases[] = {
        {BoxKind::selection, 2, {}, true},
        {BoxKind::marquee, 2, {6, 4}, false},
        {BoxKind::reference, 1.5, {}, true},
        {BoxKind::activeReference, 2, {5, 3}, true},
    };
    // Multiplying by the zoom gives the width on screen: the selection's 2 points are 1 unit at
    // zoom 2 and 4 units at 0.5. These zooms are powers of two, so the dashes can be compared
    // exactly.
    for (const double zoom : {1.0, 2.0, 0.5})
        for (const auto &c : cases) {
            EXPECT_DOUBLE_EQ(tavelle::overlayLineWidth(c.kind, zoom) * zoom, c.width);
            std::vector<double> dashes = tavelle::overlayDashes(c.kind, zoom);
            for (double &dash : dashes)
                dash *= zoom;
            EXPECT_EQ(dashes, c.dashes);
            EXPECT_EQ(tavelle::overlayFilled(c.kind), c.filled);
        }
}

TEST(GridCanvas, EditorFrameGrowsToTheRightAndDown) {
    // The arguments are the cell's width, whether the text wraps, and the text's width. Unwrapped
    // text needs its width plus 16, so 30 gives 46; the result is never below 20 or the cell's own
    // width. Wrapped text ignores the text's width.
    EXPECT_EQ(tavelle::cellEditorWidth(10, false, 30), 46);
    EXPECT_EQ(tavelle::cellEditorWidth(10, false, 0), 20);
    EXPECT_EQ(tavelle::cellEditorWidth(100, false, 30), 100);
    EXPECT_EQ(tavelle::cellEditorWidth(10, true, 300), 20);
    EXPECT_EQ(tavelle::cellEditorWidth(50, true, 300), 50);
    const struct {
        std::string text;
        bool lineBreak;
    } breaks[] = {{"a\nb", true},     {"a\rb", true},   {"a\u2028b", true}, {"a\u0085", true},
                  {"a\u000Bb", true}, {"plain", false}, {"", false},        {"\t", false}};
    for (const auto &c : breaks)
        EXPECT_EQ(tavelle::containsLineBreak(c.text), c.lineBreak) << c.text;

    zedaridev::Sheet sheet("Data");
    sheet.setColumnWidth(0.8, 2); // 12 pixels × 0.8: 7.2 points
    sheet.setRowHeight(12, 3);
    CanvasWindow window(zedaridev::Workbook({std::move(sheet)}));
    auto &state = window.state();
    select(state, CellRef(3, 2), false);
    const auto geometry = window.geometry();
    const Rect cell = geometry.cellRect(CellRef(3, 2));
    // The cell has to be narrower than the editor's minimum, or the widths below would come from
    // the cell.
    ASSERT_LT(cell.width, 10);

    window.type("abc");
    auto layers = tavelle::canvasLayers(*window.view, geometry, false);
    ASSERT_TRUE(layers.editor);
    // Three characters of 6 points and 16 of padding; 18 points over a 12-point row.
    EXPECT_EQ(layers.editor->frame, (Rect{cell.x + 52, cell.y + 32, 34, 18}));
    EXPECT_FALSE(layers.editor->wraps);
    // The line break makes the editor wrap, so its width falls from 34 to the minimum of 20.
    state.cellDraft().setDraft("abc\ndef");
    layers = tavelle::canvasLayers(*window.view, geometry, false);
    EXPECT_EQ(layers.editor->frame.width, 20);
    EXPECT_TRUE(layers.editor->wraps);
    EXPECT_TRUE(layers.selection) << "the selection box stays while a cell is edited";
    EXPECT_FALSE(layers.pictureLayer);

    // Editing in the formula bar removes the editor from the cell but leaves the selection box.
    window.view->gridFocus().setEditsInFormulaBar(true);
    layers = tavelle::canvasLayers(*window.view, geometry, true);
    EXPECT_FALSE(layers.editor);
    EXPECT_TRUE(layers.selection);
}

TEST(GridCanvas, PictureLayerOnlyInEditingModeWithoutAnEdit) {
    CanvasWindow window(canvasWorkbook());
    auto &state = window.state();
    EXPECT_TRUE(tavelle::showsPictureLayer(state, true));
    EXPECT_FALSE(tavelle::showsPictureLayer(state, false));
    window.type("x");
    EXPECT_FALSE(tavelle::showsPictureLayer(state, true));
    // The edit is ended before the mode changes, so the last result is due to viewing mode alone.
    state.cellDraft().setEditing(false);
    state.display().setIsEditMode(false);
    EXPECT_FALSE(tavelle::showsPictureLayer(state, true));
}

} // namespace
