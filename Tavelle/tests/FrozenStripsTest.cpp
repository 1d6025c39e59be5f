#include "Tavelle/grid/FrozenStrips.h"

#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using excellayout::SheetGeometry;
using tavelle::FrozenPiece;
using tavelle::FrozenSplit;
using tavelle::FrozenStrip;
using zedaridev::CellRef;
using zedaridev::Rect;

/// Column A 61.5 points wide (11 characters), row 1 20 points high, the rest default; A1:B2
/// merged.
zedaridev::Sheet frozenSheet() {
    zedaridev::Sheet sheet("Sheet1");
    sheet.setColumnWidth(11, 1);
    sheet.setRowHeight(20, 1);
    sheet.merge(zedaridev::CellRange(1, 1, 2, 2));
    return sheet;
}

TEST(FrozenSplit, TakesTheFrozenLinesFromTheLayout) {
    const zedaridev::Sheet sheet = frozenSheet();
    const SheetGeometry geometry(sheet, 20, 10);
    const double rows = geometry.rowOffsets().back();
    const double columns = geometry.columnOffsets().back();
    const struct {
        std::optional<CellRef> freeze;
        bool focusFlags;
        std::optional<FrozenSplit> split;
    } cases[] = {
        {std::nullopt, false, std::nullopt},
        {CellRef(2, 2), false, FrozenSplit{2, 2, 61.5, 20}},
        // Flag focus ignores frozen panes.
        {CellRef(2, 2), true, std::nullopt},
        // Rows only.
        {CellRef(3, 1), false, FrozenSplit{3, 1, 0, geometry.rowOffsets()[2]}},
        // Past the layout: everything laid out is frozen along that axis.
        {CellRef(500, 300), false, FrozenSplit{500, 300, columns, rows}},
    };
    const auto document = excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook());
    for (const auto &c : cases) {
        zedaridev::Sheet shown = sheet;
        shown.setFreezePanes(c.freeze);
        const tavelle::GridFrame frame{document, shown};
        EXPECT_EQ(tavelle::frozenSplit(geometry, frame, c.focusFlags), c.split)
            << (c.freeze ? c.freeze->description() : "none") << " flags " << c.focusFlags;
    }
}

TEST(FrozenSplit, PlacesItsStripsAtBothZooms) {
    const FrozenSplit split{2, 2, 64, 20};
    const zedaridev::Size sheet{1000, 5000};
    EXPECT_EQ(tavelle::frozenStrips(split, sheet, 1),
              (std::vector<FrozenStrip>{
                  {FrozenPiece::top, {64, 0, 936, 20}, true, false, {116, 32}},
                  {FrozenPiece::left, {0, 20, 64, 4980}, false, true, {52, 52}},
                  {FrozenPiece::corner, {0, 0, 64, 20}, false, false, {52, 32}},
              }));
    const auto zoomed = tavelle::frozenStrips(split, sheet, 2);
    ASSERT_EQ(zoomed.size(), 3u);
    EXPECT_EQ(zoomed[0].origin, (zedaridev::Point{180, 32}));
    EXPECT_EQ(zoomed[1].origin, (zedaridev::Point{52, 72}));
    EXPECT_EQ(zoomed[2].origin, (zedaridev::Point{52, 32}));

    // Rows only: one top strip over the whole width.
    EXPECT_EQ(
        tavelle::frozenStrips({3, 1, 0, 40}, sheet, 1),
        (std::vector<FrozenStrip>{{FrozenPiece::top, {0, 0, 1000, 40}, true, false, {52, 32}}}));
    // A split covering the whole sheet leaves strips of no length, never negative.
    EXPECT_EQ(tavelle::frozenStrips({9, 9, 1200, 20}, sheet, 1)[0].rect, (Rect{1200, 0, 0, 20}));
}

TEST(FrozenSplit, VisiblePartFollowsTheScrolledAxisOnly) {
    const FrozenStrip top{FrozenPiece::top, {64, 0, 936, 20}, true, false, {116, 32}};
    // Scrolled 400 canvas points right at zoom 2: 200 sheet points, less the header margin.
    EXPECT_EQ(tavelle::frozenVisiblePart(top, {400, 900, 300, 200}, 2), (Rect{174, 0, 150, 20}));
    const FrozenStrip left{FrozenPiece::left, {0, 20, 64, 4980}, false, true, {52, 52}};
    EXPECT_EQ(tavelle::frozenVisiblePart(left, {0, 0, 500, 300}, 1), (Rect{0, 20, 64, 248}));
    // Scrolled past the sheet's end.
    EXPECT_EQ(tavelle::frozenVisiblePart(left, {0, 9000, 500, 300}, 1), std::nullopt);
}

TEST(FrozenSplit, SelectionBoxShowsOnlyWhereTheSelectionMeetsTheStrip) {
    const Rect corner{0, 0, 64, 20};
    const Rect left{0, 20, 64, 4980};
    const Rect columnA{0, 0, 64, 5000};
    const Rect body{100, 100, 64, 20};
    const struct {
        Rect selection;
        Rect strip;
        double zoom;
        std::optional<Rect> box;
    } cases[] = {
        {columnA, corner, 1, Rect{0, 0, 64, 5000}},
        {columnA, left, 2, Rect{0, -40, 128, 10000}},
        {body, left, 1, std::nullopt},
        {body, corner, 1, std::nullopt},
        // Touching the strip's edge is not meeting it.
        {Rect{64, 0, 50, 20}, corner, 1, std::nullopt},
        // A hidden column inside the strip still gets a box 1 point wide.
        {Rect{30, 0, 0, 20}, corner, 1, Rect{30, 0, 1, 20}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tavelle::frozenSelectionBox(c.selection, c.strip, c.zoom), c.box)
            << c.selection.x << "," << c.selection.y << " in " << c.strip.y;
}

TEST(FrozenSplit, CellsOfAStripAreTheirOwnTargets) {
    zedaridev::Sheet sheet = frozenSheet();
    sheet.setColumnOutline(2, 2, 0, true); // column B hidden
    const SheetGeometry geometry(sheet, 20, 10);
    const double row1 = geometry.rowOffsets()[1], row2 = geometry.rowOffsets()[2];
    const double colA = geometry.columnOffsets()[1], colC = geometry.columnOffsets()[3];
    // The corner of a split at D3: rows 1 and 2, columns A to C with B hidden.
    const Rect corner{0, 0, colC, row2};
    const auto cells = tavelle::frozenCells(geometry, corner, corner, 2);
    std::vector<std::string> identifiers;
    for (const auto &cell : cells)
        identifiers.push_back(cell.identifier);
    EXPECT_EQ(identifiers, (std::vector<std::string>{"frozen-cell-A1", "frozen-cell-C1",
                                                     "frozen-cell-A2", "frozen-cell-C2"}));
    // A2 lies in the merge A1:B2 but has a button over its own rectangle.
    EXPECT_EQ(cells[2].frame, (Rect{0, 2 * row1, 2 * colA, 2 * (row2 - row1)}));
    EXPECT_EQ(cells[3].label, "C2");

    // A cell only partly in the strip is clipped to it; one outside gets nothing.
    const Rect top{colA / 2, 0, 500, row1};
    EXPECT_EQ(tavelle::frozenCellButton(1, 1, geometry, top, 1)->frame,
              (Rect{0, 0, colA / 2, row1}));
    EXPECT_EQ(tavelle::frozenCellButton(3, 1, geometry, top, 1), std::nullopt);
}

TEST(FrozenSplit, StripBackgroundClickResolvesMerges) {
    const SheetGeometry geometry(frozenSheet(), 20, 10);
    const Rect corner{0, 0, geometry.columnOffsets()[2], geometry.rowOffsets()[2]};
    // The lower-right part of the merge A1:B2 on the background is the merge's A1 ...
    const zedaridev::Point lowerRight{2 * (corner.width - 2), 2 * (corner.height - 2)};
    EXPECT_EQ(tavelle::frozenStripCell(geometry, lowerRight, corner, 2), CellRef(1, 1));
    // ... while the button over that spot is B2's own.
    const auto b2 = tavelle::frozenCellButton(2, 2, geometry, corner, 2);
    ASSERT_TRUE(b2);
    EXPECT_EQ(b2->cell, CellRef(2, 2));
    EXPECT_LT(b2->frame.minX(), lowerRight.x);
    EXPECT_LT(b2->frame.minY(), lowerRight.y);
    // A strip that starts further in maps its own points from its top-left.
    const Rect left{0, 40, 100, 400};
    EXPECT_EQ(tavelle::frozenStripCell(geometry, {5, 1}, left, 1), geometry.cell({5, 41}));
}

TEST(FrozenSplit, WholeBodyStartLandsOnTheRowOrColumnAfterTheFrozenOnes) {
    // Frozen at B2: row 1 of 20 points and column A of 61.5; rows of 15 and columns of 48
    // after them, row 4 hidden.
    zedaridev::Sheet sheet = frozenSheet();
    sheet.updateRowDimension(4, [](zedaridev::RowDimension &d) { d.hidden = true; });
    const SheetGeometry geometry(sheet, 20, 10);
    const FrozenSplit split{2, 2, 61.5, 20};
    const struct {
        const char *name;
        bool rows;
        double offset, zoom;
        bool forward;
        double start;
    } cases[] = {
        {"at the top", true, 0, 1, true, 0},
        {"a row boundary stays", true, 30, 1, true, 30},
        {"forward into row 2", true, 7, 1, true, 15},
        {"back into row 2", true, 7, 1, false, 0},
        {"within half a point forward", true, 15.4, 1, true, 15},
        {"within half a point back", true, 14.6, 1, false, 15},
        {"past the hidden row", true, 31, 1, true, 45},
        {"zoomed rows", true, 7, 2, true, 30},
        {"columns forward", false, 10, 1, true, 48},
        {"columns back", false, 100, 1, false, 96},
        {"zoomed columns", false, 10, 2, true, 96},
        {"past the laid-out sheet", true, 1e6, 1, true, 1e6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(
            tavelle::wholeBodyStart(geometry, split, c.rows, c.offset, c.zoom, c.forward), c.start);
    }
    // Nothing frozen along an axis: any offset stays.
    EXPECT_EQ(tavelle::wholeBodyStart(geometry, FrozenSplit{1, 2, 61.5, 0}, true, 7, 1, true), 7);
}

} // namespace
