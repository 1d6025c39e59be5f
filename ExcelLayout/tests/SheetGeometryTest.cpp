/*
 * Pins down how SheetGeometry turns a sheet's sizes, hidden rows and columns, merges and content
 * into offsets in points, and how it answers questions in both directions. The tests build a
 * sheet, construct a geometry from it with a least number of rows and columns, and compare the
 * offsets, which hold one entry more than there are rows or columns. Widths go from characters to
 * pixels to points at 0.75 points a pixel; hit tests, spans and rectangles are then read from the
 * offsets.
 */
#include "ExcelLayout/SheetGeometry.h"

#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/drawing/Chart.h"
#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/styles/CellStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using excellayout::SheetGeometry;
using excelmodel::Point;
using excelmodel::Rect;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::Sheet;

// Stands for a size or coordinate that is not a usable number; the tests expect a default or an
// empty answer for it.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Measured in column 1, which every geometry has. A row outside the geometry gives 0, the same as
// a hidden row.
double rowHeight(const SheetGeometry &geometry, std::int64_t row) {
    return geometry.plainCellRect(row, 1).height;
}

double columnWidth(const SheetGeometry &geometry, std::int64_t column) {
    return geometry.plainCellRect(1, column).width;
}

// Stores a cell with a style and no value, so a row can be raised by a font even where nothing is
// written.
void putFontSize(Sheet &sheet, std::int64_t row, std::int64_t column, double size) {
    zedaridev::CellStyle style;
    style.font.size = size;
    sheet.setCell(zedaridev::Cell(std::nullopt, style), row, column);
}

TEST(SheetGeometryDefaults, PlainAndNewDocumentSheets) {
    const SheetGeometry plain(Sheet("Plain"), 3, 2);
    EXPECT_EQ(plain.rowCount(), 3);
    EXPECT_EQ(plain.columnCount(), 2);
    // Three rows give four offsets: the first is 0 and the last is the sheet's full height.
    EXPECT_EQ(plain.rowOffsets(), (std::vector<double>{0, 15, 30, 45}));
    EXPECT_EQ(plain.columnOffsets(), (std::vector<double>{0, 48, 96}));
    EXPECT_EQ(plain.size(), (excelmodel::Size{96, 45}));

    Sheet fresh("Sheet1");
    fresh.sheetFormat.defaultColumnWidth = 16.0;
    fresh.sheetFormat.defaultRowHeight = 28.0;
    const SheetGeometry geometry(fresh, 1, 1);
    // 16 characters are 16 × 7 + 5 = 117 pixels, and 117 × 0.75 = 87.75 points.
    EXPECT_EQ(columnWidth(geometry, 1), 87.75);
    EXPECT_EQ(rowHeight(geometry, 1), 28);

    // No row or column: one of each all the same.
    const SheetGeometry least(Sheet("Least"), 0, -5);
    EXPECT_EQ(least.rowCount(), 1);
    EXPECT_EQ(least.columnCount(), 1);
}

TEST(SheetGeometryColumns, DefaultWidthFollowsTheBaseWidth) {
    // The base gives base × 7 + 5 pixels rounded up to a multiple of 8; an explicit default wins.
    struct Case {
        std::string_view name;
        std::int64_t base;
        std::optional<double> defaultWidth;
        double characters;
        double points;
    };
    // Base 9 gives 68 pixels, rounded up to 72, which is 54 points and (72 - 5) / 7 = 9.57
    // characters. A default of 0 is a real width, while NaN falls back to the base. A negative
    // base counts as 0: 5 pixels become 8, or 0.43 characters, which at 12 pixels a character is 5
    // pixels and 3.75 points. Base 400 counts as 255.
    const Case cases[] = {
        {"base 8", 8, std::nullopt, 8.43, 48},
        {"base 9", 9, std::nullopt, 9.57, 54},
        {"base 10", 10, std::nullopt, 10.71, 60},
        {"base 12", 12, std::nullopt, 13, 72},
        {"base 8 with a default", 8, 12.0, 12, 66.75},
        {"base 9 with a default", 9, 8.43, 8.43, 48},
        {"base 10 with a default", 10, 8.43, 8.43, 48},
        {"base 12 with a default of 0", 12, 0.0, 0, 0},
        {"base 10 with a default not a number", 10, notANumber, notANumber, 60},
        {"negative base", -3, std::nullopt, 0.43, 3.75},
        {"base beyond the largest", 400, std::nullopt, 255.29, 1342.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet("Base");
        sheet.sheetFormat.baseColumnWidth = c.base;
        sheet.sheetFormat.defaultColumnWidth = c.defaultWidth;
        // NaN does not equal itself, so it needs its own check.
        if (std::isnan(c.characters))
            EXPECT_TRUE(std::isnan(sheet.sheetFormat.effectiveDefaultColumnWidth()));
        else
            EXPECT_DOUBLE_EQ(sheet.sheetFormat.effectiveDefaultColumnWidth(), c.characters);
        // The width comes first and the column second. Column 2 has 2 × 7 + 5 = 19 pixels, or
        // 14.25 points, which shows that a width of its own is untouched by the default.
        sheet.setColumnWidth(2, 2);
        const SheetGeometry geometry(sheet, 1, 3);
        EXPECT_EQ(geometry.columnOffsets(),
                  (std::vector<double>{0, c.points, c.points + 14.25, 2 * c.points + 14.25}));
    }
}

TEST(SheetGeometryColumns, WidthsInCharactersBecomePoints) {
    struct Case {
        std::string_view name;
        double characters;
        double points;
    };
    // Below one character the width is 12 pixels a character without the 5 pixels of padding: 0.5
    // gives 6 pixels, or 4.5 points, and 0.01 gives 0.12, which rounds to none. From one character
    // on, 1.5 gives 15.5 pixels, rounded to 16, or 12 points.
    const Case cases[] = {
        {"half a character", 0.5, 4.5},
        {"one character", 1, 9},
        {"rounds to no pixel", 0.01, 0},
        {"largest", 255, 1342.5},
        {"capped", 300, 1342.5},
        {"not a number takes the default", notANumber, 48},
        {"negative", -1, 0},
        {"rounds half away from zero", 1.5, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet("Widths");
        sheet.setColumnWidth(c.characters, 2);
        const SheetGeometry geometry(sheet, 1, 3);
        EXPECT_EQ(columnWidth(geometry, 2), c.points);
        // The neighbour keeps the default, so the width reached its own column only.
        EXPECT_EQ(columnWidth(geometry, 3), 48);
    }

    Sheet sheet("Hidden");
    sheet.updateColumnDimension(1, [](zedaridev::ColumnDimension &d) { d.hidden = true; });
    sheet.sheetFormat.zeroHeight = true;
    const SheetGeometry geometry(sheet, 1, 2);
    // zeroHeight concerns rows only: column 1 is hidden by its own dimension, and column 2 keeps
    // its 48 points.
    EXPECT_EQ(geometry.columnOffsets(), (std::vector<double>{0, 0, 48}));
}

TEST(SheetGeometryColumns, ConversionBothWays) {
    // The cap at 255 characters belongs to building a geometry, not to this conversion: 300 × 7 +
    // 5 = 2105 pixels, or 1578.75 points.
    EXPECT_EQ(SheetGeometry::columnWidthPoints(300), 1578.75); // not capped
    EXPECT_EQ(SheetGeometry::columnWidthPoints(-2), 0);
    EXPECT_EQ(SheetGeometry::columnWidthPoints(std::numeric_limits<double>::infinity()), 0);
    // 48 points are 64 pixels, less 5 of padding is 59, over 7 a character. The 4.5 points below
    // are 6 pixels, under one character, and so divide by 12.
    EXPECT_DOUBLE_EQ(SheetGeometry::columnWidthCharacters(48), 59.0 / 7.0);
    EXPECT_EQ(SheetGeometry::columnWidthCharacters(4.5), 0.5);
    EXPECT_EQ(SheetGeometry::columnWidthCharacters(-3), 0);
    EXPECT_EQ(SheetGeometry::columnWidthCharacters(notANumber), 0);
    EXPECT_EQ(SheetGeometry::columnWidthPoints(SheetGeometry::columnWidthCharacters(87.75)), 87.75);
}

// Four rows cover the ways a font can meet a row: row 1 has only the font, row 2 also a height of
// 20, row 3 a dimension without a height, and row 4 nothing.
TEST(SheetGeometryRows, LargeFontsRaiseRowsWithoutTheirOwnHeight) {
    struct Case {
        std::string_view name;
        double fontSize;
        double automatic;
    };
    const Case cases[] = {
        {"11 pt", 11, 15},
        {"11.5 pt raises nothing", 11.5, 15},
        {"12 pt", 12, 15.75},
        {"14 pt", 14, 18.75},
        {"20 pt", 20, 26.25},
        {"400 pt is capped", 400, 409},
        {"not a number", notANumber, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet("Fonts");
        putFontSize(sheet, 1, 1, c.fontSize);
        // This font sits in column 3 though only one column is asked for, so the explicit height
        // in row 2 has something to win against.
        putFontSize(sheet, 2, 3, c.fontSize);
        sheet.setRowHeight(20, 2);
        putFontSize(sheet, 3, 2, c.fontSize);
        sheet.updateRowDimension(3, [](zedaridev::RowDimension &d) { d.outlineLevel = 1; });
        const SheetGeometry geometry(sheet, 4, 1);
        EXPECT_EQ(rowHeight(geometry, 1), c.automatic);
        EXPECT_EQ(rowHeight(geometry, 2), 20) << "an explicit height wins";
        EXPECT_EQ(rowHeight(geometry, 3), c.automatic) << "a dimension without a height";
        EXPECT_EQ(rowHeight(geometry, 4), 15);

        // Rows without a dimension are hidden under zeroHeight; those with one keep theirs.
        sheet.sheetFormat.zeroHeight = true;
        // A new geometry is built from the changed sheet. Row 3 stays visible because it has a
        // dimension, even though that dimension gives no height.
        const SheetGeometry zero(sheet, 4, 1);
        EXPECT_EQ(rowHeight(zero, 1), 0);
        EXPECT_EQ(rowHeight(zero, 2), 20);
        EXPECT_EQ(rowHeight(zero, 3), c.automatic);
        EXPECT_EQ(rowHeight(zero, 4), 0);
    }

    // The largest font of a row counts, and the default row height is the floor.
    Sheet sheet("Mixed");
    putFontSize(sheet, 1, 1, 20);
    putFontSize(sheet, 1, 2, 12);
    putFontSize(sheet, 2, 1, 12);
    sheet.sheetFormat.defaultRowHeight = 18;
    const SheetGeometry geometry(sheet, 2, 2);
    // 20 pt outweighs the 12 pt beside it. In row 2 the 12 pt font would ask for 15.75, which is
    // below the default of 18.
    EXPECT_EQ(rowHeight(geometry, 1), 26.25);
    EXPECT_EQ(rowHeight(geometry, 2), 18);
}

// Covers sizes that cannot be used as they stand, together with a least row height of 10, the last
// constructor argument.
TEST(SheetGeometryRows, RepairsSizesAndRaisesToTheMinimum) {
    Sheet sheet("Repairs");
    sheet.sheetFormat.defaultRowHeight = notANumber;
    sheet.sheetFormat.defaultColumnWidth = -4.0;
    sheet.setRowHeight(notANumber, 1);
    sheet.setRowHeight(-3, 2);
    sheet.setRowHeight(1000, 3);
    sheet.setRowHeight(4, 4);
    sheet.updateRowDimension(5, [](zedaridev::RowDimension &d) { d.hidden = true; });
    const SheetGeometry geometry(sheet, 6, 1, std::nullopt, std::nullopt, 10);
    // By row: NaN falls back to the default, itself NaN and so 15; -3 becomes 0; 1000 is cut to
    // 409; 4 is raised to 10; the hidden row stays 0; row 6 takes 15. The minimum therefore raises
    // small rows but does not bring back those of no height.
    EXPECT_EQ(geometry.rowOffsets(), (std::vector<double>{0, 15, 15, 15 + 409, 15 + 409 + 10,
                                                          15 + 409 + 10, 15 + 409 + 10 + 15}));
    EXPECT_EQ(columnWidth(geometry, 1), 0);
}

// Rows 1 and 3 of 10 pt with row 2 hidden: offsets [0, 10, 10, 20].
Sheet hiddenSecondRow() {
    Sheet sheet("Hidden row");
    sheet.setRowHeight(10, 1);
    sheet.updateRowDimension(2, [](zedaridev::RowDimension &d) { d.hidden = true; });
    sheet.setRowHeight(10, 3);
    return sheet;
}

TEST(SheetGeometryHitTest, BoundariesAndHiddenRows) {
    const SheetGeometry geometry(hiddenSecondRow(), 3, 2);
    ASSERT_EQ(geometry.rowOffsets(), (std::vector<double>{0, 10, 10, 20}));
    struct Case {
        std::string_view name;
        Point point;
        std::optional<CellRef> cell;
    };
    // A row owns its top edge and not its bottom edge. At 10 three edges meet, of rows 1, 2 and 3,
    // and the hidden row 2 must not be the answer, so the hit goes to row 3. Points on or past the
    // far edges, or not finite, hit no cell.
    const Case cases[] = {
        {"boundary belongs to the next visible row", {0, 10}, CellRef(3, 1)},
        {"just above the boundary", {0, 9.99}, CellRef(1, 1)},
        {"far edge is outside", {0, 20}, std::nullopt},
        {"negative", {0, -1}, std::nullopt},
        {"second column", {48, 0}, CellRef(1, 2)},
        {"right edge is outside", {96, 0}, std::nullopt},
        {"not a number", {notANumber, 0}, std::nullopt},
        {"infinite", {0, std::numeric_limits<double>::infinity()}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(geometry.cell(c.point), c.cell);
    }
}

TEST(SheetGeometrySpans, FarEndIsExclusiveAndHiddenRowsAreSkipped) {
    const SheetGeometry geometry(hiddenSecondRow(), 3, 2);
    using Range = SheetGeometry::IndexRange;
    struct Case {
        std::string_view name;
        Rect rect;
        Range rows;
        std::vector<std::int64_t> visible;
    };
    // A span that ends exactly at 10 does not touch row 3, while 10.5 does. The range may include
    // the hidden row 2, but the visible list leaves it out. A position or height that is not
    // finite falls back to the first row, and a span beyond the sheet to the last, so a range is
    // never empty.
    const Case cases[] = {
        {"whole sheet", {0, 0, 10, 20}, {1, 3}, {1, 3}},
        {"exactly to a boundary", {0, 0, 10, 10}, {1, 1}, {1}},
        {"past a boundary", {0, 0, 10, 10.5}, {1, 3}, {1, 3}},
        {"negative height reads as its span", {0, 10.5, 10, -10.5}, {1, 3}, {1, 3}},
        {"not a number", {0, notANumber, 10, 10}, {1, 1}, {1}},
        {"infinite height", {0, 0, 10, std::numeric_limits<double>::infinity()}, {1, 1}, {1}},
        {"beyond the sheet", {0, 500, 10, 10}, {3, 3}, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(geometry.rowRange(c.rect), c.rows);
        EXPECT_EQ(geometry.visibleRows(c.rect), c.visible);
    }
    const std::vector<double> offsets = {0, 10, 10, 20};
    // An end before the start gives the first row instead of a reversed range.
    EXPECT_EQ(SheetGeometry::indexRange(offsets, 15, 5), (Range{1, 1}));
    EXPECT_EQ(SheetGeometry::indexRange(std::vector<double>{0, 0}, 0, 5), (Range{1, 1}));
    // Offsets with no row at all still answer 1, and positions past the end answer the last row,
    // so callers get an index of at least 1.
    EXPECT_EQ(SheetGeometry::index(std::vector<double>{0}, 5), 1);
    EXPECT_EQ(SheetGeometry::index(offsets, 1e9), 3);
    // From 50 to 90 lies within column 2, which runs from 48 to 96.
    EXPECT_EQ(geometry.columnRange({50, 0, 40, 1}), (Range{2, 2}));
    EXPECT_EQ(geometry.visibleColumns({0, 0, 96, 1}), (std::vector<std::int64_t>{1, 2}));
}

TEST(SheetGeometryMerges, CellsInAMergeAnswerForTheWholeMerge) {
    Sheet sheet("Merged");
    sheet.merge(CellRange(2, 2, 3, 3));
    const SheetGeometry geometry(sheet, 4, 4);
    const Rect merged = geometry.rangeRect(CellRange(2, 2, 3, 3));
    // B2:C3 starts after one column of 48 and one row of 15, and covers two of each.
    EXPECT_EQ(merged, (Rect{48, 15, 96, 30}));
    EXPECT_EQ(geometry.cell({48 * 2 + 1, 15 * 2 + 1}), CellRef(2, 2)); // inside C3
    EXPECT_EQ(geometry.cellRect(CellRef(3, 3)), merged);
    // plainCellRect ignores merges and gives C3 its own place, which cellRect does not.
    EXPECT_EQ(geometry.plainCellRect(3, 3), (Rect{96, 30, 48, 15}));
    EXPECT_EQ(geometry.cellRect(CellRef(4, 4)), (Rect{144, 45, 48, 15}));

    // Questions outside the geometry get the zero rect.
    EXPECT_EQ(geometry.plainCellRect(0, 1), Rect());
    EXPECT_EQ(geometry.plainCellRect(1, 5), Rect());
    EXPECT_EQ(geometry.cellRect(CellRef(9, 9)), Rect());
    // The range ends in row 5 of a sheet of 4, and the one below runs backwards; neither is cut or
    // turned round.
    EXPECT_EQ(geometry.rangeRect(CellRange(1, 1, 5, 1)), Rect());
    EXPECT_EQ(geometry.rangeRect(CellRange(3, 1, 2, 1)), Rect());
    // The sheet name in a range is not looked at; only its rows and columns count.
    EXPECT_EQ(geometry.rangeRect(CellRange(1, 1, 1, 1, "Other")), (Rect{0, 0, 48, 15}));
}

// Focus sets leave the numbering as it is and give rows and columns outside them no size, so
// offsets keep their length. Members below 1 are ignored.
TEST(SheetGeometryFocus, OnlyFocusedRowsAndColumnsHaveSize) {
    Sheet sheet("Focus");
    sheet.setRowHeight(30, 2);
    const SheetGeometry geometry(sheet, 6, 3, SheetGeometry::IndexSet{5, 2, 0, -4},
                                 SheetGeometry::IndexSet{3});
    // Row 2 keeps its own 30 points and row 5 the default 15; the other rows repeat the offset
    // before them.
    EXPECT_EQ(geometry.rowOffsets(), (std::vector<double>{0, 0, 30, 30, 30, 45, 45}));
    EXPECT_EQ(geometry.columnOffsets(), (std::vector<double>{0, 0, 0, 48}));
    EXPECT_EQ(geometry.visibleRows({0, 0, 200, 100}), (std::vector<std::int64_t>{2, 5}));
    // From 31 to 41 lies inside row 5, which starts at 30 because rows 3 and 4 take no space.
    EXPECT_EQ(geometry.visibleRows({0, 31, 200, 10}), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(geometry.visibleColumns({0, 0, 200, 100}), (std::vector<std::int64_t>{3}));

    // A focus member past the content makes room for itself.
    const SheetGeometry wider(Sheet("Wide"), 1, 1, SheetGeometry::IndexSet{40}, std::nullopt);
    EXPECT_EQ(wider.rowCount(), 40);
}

TEST(SheetGeometryCounts, EverythingThatNamesACellFitsUpToTheCaps) {
    Sheet sheet("Counts");
    sheet.setValue(zedaridev::CellValue::integer(1), 7, 2);
    sheet.declaredDimension = CellRange(1, 1, 9, 3);
    const SheetGeometry plain(sheet, 2, 1);
    // The declared dimension reaches row 9 and column 3, further than both the value in row 7 and
    // the counts asked for; the largest wins.
    EXPECT_EQ(plain.rowCount(), 9);
    EXPECT_EQ(plain.columnCount(), 3);

    zedaridev::Chart chart(zedaridev::Chart::Kind::column());
    chart.setAnchor(CellRange(20, 1, 30, 5));
    sheet.charts.write().push_back(chart);
    zedaridev::Shape shape(zedaridev::Shape::Geometry::rect());
    shape.setAnchor(zedaridev::SheetImage::Anchor::cell(CellRef(12, 40),
                                                        zedaridev::SheetImage::Sizing::original()));
    sheet.shapes.write().push_back(shape);
    zedaridev::Shape floating(zedaridev::Shape::Geometry::ellipse());
    // An absolute anchor names no cell, so however far down it lies, the shape adds no rows.
    floating.setAnchor(zedaridev::SheetImage::Anchor::absolute({{0, 90000}, 10, 10}));
    sheet.shapes.write().push_back(floating);
    const SheetGeometry drawn(sheet, 2, 1);
    // The rows come from the chart, which ends in row 30, and the columns from the shape in column
    // 40: each direction takes its own largest.
    EXPECT_EQ(drawn.rowCount(), 30);
    EXPECT_EQ(drawn.columnCount(), 40);

    sheet.setRowHeight(20, 2'000'000);
    sheet.updateColumnDimension(20'000, [](zedaridev::ColumnDimension &d) { d.hidden = true; });
    // Only the middle merge is kept. The first runs past the last possible row, and the third has
    // its rows in reverse order.
    sheet.setMerges({CellRange(1'048'570, 1, 1'048'580, 2), CellRange(1'048'575, 1, 1'048'576, 2),
                     CellRange(5, 3, 4, 3)});
    const SheetGeometry capped(sheet, 1, 1);
    EXPECT_EQ(capped.rowCount(), SheetGeometry::maximumRows);
    EXPECT_EQ(capped.columnCount(), SheetGeometry::maximumColumns);
    EXPECT_EQ(capped.merges(), (std::vector<CellRange>{CellRange(1'048'575, 1, 1'048'576, 2)}));
    // Row 2,000,000 lies beyond the cap, so its height of 20 is not part of the total.
    EXPECT_EQ(capped.size().height, 15.0 * 1'048'576);
    // The point is 1 point into the last row, and the merge there answers with its top row.
    EXPECT_EQ(capped.cell({0, 15.0 * 1'048'575 + 1}), CellRef(1'048'575, 1));
}

} // namespace
