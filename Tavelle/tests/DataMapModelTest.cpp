/*
 * Checks the model that condenses a sheet's used range into a grid of 80 bucket rows by 40 bucket
 * columns for drawing and tapping. Building it counts the cells that hold a value and gives an
 * occupied bucket a count and a target cell. blocks and markCentre turn this into canvas
 * coordinates for a size passed in, while cellAt goes from a point back to a cell and needs
 * canvasSize set beforehand.
 */
#include "Tavelle/panels/DataMapModel.h"

#include "ZedarIdev/sheet/Sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

namespace {

using tavelle::DataMapModel;
using zedaridev::CellRef;

/// A sheet holding a number at each of `cells`, written in the order given.
zedaridev::Sheet dataMapSheet(std::initializer_list<CellRef> cells) {
    // The value encodes the position, so row 2, column 3 holds 203. Callers can pass cells out of
    // order to check that the result does not follow the order of writing.
    zedaridev::Sheet sheet("Data");
    for (const CellRef &cell : cells)
        sheet.setValue(zedaridev::CellValue(cell.row * 100 + cell.column), cell.row, cell.column);
    return sheet;
}

// Indexes come back in ascending order. An index is bucket row × 40 + bucket column.
std::vector<std::int64_t> usedBuckets(const DataMapModel &model) {
    std::vector<std::int64_t> used;
    for (std::int64_t index = 0; index < DataMapModel::bucketCount; ++index)
        if (model.counts[std::size_t(index)] > 0)
            used.push_back(index);
    return used;
}

TEST(DataMapModel, EmptyAndStyleOnlySheetsHaveNoData) {
    zedaridev::Sheet styled("Styled");
    // A style makes the sheet non-empty without giving it a value, and must not count as data.
    styled.setStyle(3, 4, [](zedaridev::CellStyle &style) { style.font.bold = true; });
    for (const zedaridev::Sheet &sheet : {zedaridev::Sheet("Empty"), styled}) {
        SCOPED_TRACE(sheet.name);
        const DataMapModel model = DataMapModel::build(sheet);
        EXPECT_FALSE(model.hasData());
        EXPECT_EQ(model.range.description(), "A1");
        EXPECT_EQ(model.first, std::nullopt);
        EXPECT_EQ(model.last, std::nullopt);
        // The maximum is 1 even without data, so a count divided by it never divides by zero.
        EXPECT_EQ(model.maximum, 1);
        EXPECT_TRUE(usedBuckets(model).empty());
        EXPECT_TRUE(model.blocks({400, 300}).empty());
    }
}

TEST(DataMapModel, BucketsSpreadSmallRangesAndShareLargeOnes) {
    // A bucket is the offset from the start of the range times the number of buckets, divided by
    // the size of the range and truncated. For rows 5 to 14, row 6 gives 1 × 80 ÷ 10 = 8, hence
    // index 8 × 40. Column 200 of 200 gives 199 × 40 ÷ 200 = 39.8, hence 39.
    const struct {
        const char *name;
        std::vector<CellRef> cells;
        std::string range;
        std::vector<std::int64_t> buckets;
    } cases[] = {
        {"one cell", {{5, 3}}, "C5", {0}},
        // 999 × 80 ÷ 1000 = 79.92, truncated.
        {"A1 and A1000", {{1, 1}, {1000, 1}}, "A1:A1000", {0, 79 * 40}},
        {"rows 5 to 14 spread 8 bucket rows apart",
         {{5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {10, 2}, {11, 2}, {12, 2}, {13, 2}, {14, 2}},
         "B5:B14",
         {0, 8 * 40, 16 * 40, 24 * 40, 32 * 40, 40 * 40, 48 * 40, 56 * 40, 64 * 40, 72 * 40}},
        {"last column clamps to 39", {{1, 1}, {1, 200}}, "A1:GR1", {0, 39}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zedaridev::Sheet sheet("Data");
        for (const CellRef &cell : c.cells)
            sheet.setValue(zedaridev::CellValue(1), cell.row, cell.column);
        const DataMapModel model = DataMapModel::build(sheet);
        EXPECT_EQ(model.range.description(), c.range);
        EXPECT_EQ(model.count, std::int64_t(c.cells.size()));
        EXPECT_EQ(usedBuckets(model), c.buckets);
        // Holds because the cases list their cells in row and column order; a new case must do the
        // same.
        EXPECT_EQ(model.first, c.cells.front());
        EXPECT_EQ(model.last, c.cells.back());
    }
}

TEST(DataMapModel, SharedBucketCountsAllAndTargetsItsFirstCell) {
    // 100 columns: B and C share bucket column 0 (1 × 40 ÷ 100 and 2 × 40 ÷ 100 truncate to 0).
    const DataMapModel model =
        DataMapModel::build(dataMapSheet({{2, 3}, {2, 2}, {2, 100}, {1, 1}}));
    EXPECT_EQ(model.range.description(), "A1:CV2");
    const std::size_t shared = std::size_t(model.bucketIndex({2, 2}));
    // Row 2 of 2 gives bucket row 1 × 80 ÷ 2 = 40, and each bucket row takes 40 indexes.
    EXPECT_EQ(shared, std::size_t(40 * 40));
    EXPECT_EQ(model.counts[shared], 2);
    // C2 was written before B2, so the target follows the position in the sheet and not the order
    // of writing.
    EXPECT_EQ(model.targets[shared], (CellRef{2, 2}));
    EXPECT_EQ(model.maximum, 2);
    EXPECT_EQ(model.first, (CellRef{1, 1}));
    EXPECT_EQ(model.last, (CellRef{2, 100}));
}

// Empty text is still a value and is counted. The styled cell I9 must not stretch the range beyond
// B2.
TEST(DataMapModel, CountsEmptyTextsButNotStyleOnlyCells) {
    zedaridev::Sheet sheet("Data");
    sheet.setValue(zedaridev::CellValue::text(""), 2, 2);
    sheet.setStyle(9, 9, [](zedaridev::CellStyle &style) { style.font.italic = true; });
    const DataMapModel model = DataMapModel::build(sheet);
    EXPECT_EQ(model.count, 1);
    EXPECT_EQ(model.range.description(), "B2");
}

TEST(DataMapModel, BlocksAndMarkFollowTheCanvas) {
    const DataMapModel single = DataMapModel::build(dataMapSheet({{5, 3}}));
    const auto blocks = single.blocks({400, 320});
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].index, 0);
    EXPECT_DOUBLE_EQ(blocks[0].x, 0);
    EXPECT_DOUBLE_EQ(blocks[0].y, 0);
    EXPECT_DOUBLE_EQ(blocks[0].width, 9);  // 400 ÷ 40 − 1
    EXPECT_DOUBLE_EQ(blocks[0].height, 3); // 320 ÷ 80 − 1
    // The only bucket holds the maximum count, so it gets the strongest opacity.
    EXPECT_NEAR(blocks[0].opacity, 0.95, 1e-12);
    const auto centre = single.markCentre({5, 3}, {400, 320});
    // The mark is placed by the cell's share of the range, not by its bucket: a lone cell fills
    // the whole range, so its centre is mid-canvas although its block sits in the top left corner.
    EXPECT_DOUBLE_EQ(centre[0], 200);
    EXPECT_DOUBLE_EQ(centre[1], 160);

    // A tiny canvas keeps one-point blocks; a far cell is marked off the canvas.
    const DataMapModel model = DataMapModel::build(dataMapSheet({{1, 1}, {1, 2}, {1, 3}, {4, 4}}));
    // 20 ÷ 40 − 1 and 40 ÷ 80 − 1 are both −0.5, so the minimum of one point applies.
    for (const auto &block : model.blocks({20, 40})) {
        EXPECT_DOUBLE_EQ(block.width, 1);
        EXPECT_DOUBLE_EQ(block.height, 1);
        EXPECT_GE(block.opacity, 0.25);
        EXPECT_LE(block.opacity, 0.95 + 1e-12);
    }
    // Row 500 and column 60 lie outside the range A1:D4, and the mark is not clamped to the
    // canvas.
    const auto far = model.markCentre({500, 60}, {400, 300});
    EXPECT_GT(far[0], 400);
    EXPECT_GT(far[1], 300);
}

TEST(DataMapModel, TapsFindTheBucketOrTheNearestOne) {
    // A 80 × 40 range: every row and column has a bucket of its own.
    DataMapModel model =
        DataMapModel::build(dataMapSheet({{1, 1}, {80, 40}, {11, 5}, {11, 9}, {20, 20}, {20, 21}}));
    EXPECT_EQ(model.cellAt(10, 10), std::nullopt) << "no size yet";
    model.canvasSize = DataMapModel::Size{400, 800}; // 10 × 10 points per bucket
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // At 10 points per bucket, 195 falls in zero-based bucket 19, hence row and column 20. Points
    // beyond an edge are clamped to the outermost bucket, but NaN and infinity give no cell. The
    // point (205, 250) lies in bucket column 20, row 25, which is empty; U20 is in the same column
    // six rows up and wins over T20, one column further off.
    const struct {
        const char *name;
        double x, y;
        std::optional<CellRef> expected;
    } cases[] = {
        {"on a block", 195, 195, CellRef{20, 20}},
        {"top-left corner", 0, 0, CellRef{1, 1}},
        {"past the right and bottom edges", 1000, 5000, CellRef{80, 40}},
        {"before the left and top edges", -50, -50, CellRef{1, 1}},
        // Row 11, column 7 lies two buckets from column 5 and from column 9: the smaller index.
        {"tie between neighbours on a row", 65, 105, CellRef{11, 5}},
        {"nearest below", 205, 250, CellRef{20, 21}},
        {"not finite", nan, 10, std::nullopt},
        {"infinite", inf, 10, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model.cellAt(c.x, c.y), c.expected);
    }
    model.canvasSize = DataMapModel::Size{0, 800};
    EXPECT_EQ(model.cellAt(10, 10), std::nullopt) << "zero width";
}

} // namespace
