/*
 * Condenses the populated cells of a sheet into a fixed grid of buckets, then answers where to
 * draw them and which cell a tap means. build finds the bounding box first, because bucketIndex
 * divides by its extent, and then fills the counts and targets. blocks and markCentre work from
 * the size they are given, whereas cellAt reads canvasSize, so taps match the drawing when both
 * sizes agree.
 */
#include "Tavelle/panels/DataMapModel.h"

#include "ZedarIdev/sheet/Sheet.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavelle {

DataMapModel DataMapModel::build(const zedaridev::Sheet &sheet) {
    DataMapModel model;
    const zedaridev::Table &table = sheet.primaryTable();
    // Both minima start at the largest value so that the first populated cell replaces them.
    std::int64_t minRow = std::numeric_limits<std::int64_t>::max();
    std::int64_t minColumn = minRow;
    std::int64_t maxRow = 0;
    std::int64_t maxColumn = 0;
    // The table's used range counts style-only cells too, so the populated area is found here.
    table.forEachStoredCell(
        [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
            // The second pass has to skip the same cells: one left out here but counted there
            // could lie outside the range and give an index outside the arrays.
            if (cell.hasNoValue())
                return;
            const zedaridev::CellRef ref(row, column);
            if (!model.first || ref < *model.first)
                model.first = ref;
            if (!model.last || *model.last < ref)
                model.last = ref;
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
            minColumn = std::min(minColumn, column);
            maxColumn = std::max(maxColumn, column);
            ++model.count;
        });
    // Leaves the default A1 range in place; the minima and maxima still hold their starting
    // values, which form no valid range.
    if (model.count == 0)
        return model;
    model.range = zedaridev::CellRange(minRow, minColumn, maxRow, maxColumn);

    table.forEachStoredCell(
        [&](std::int64_t row, std::int64_t column, const zedaridev::Cell &cell) {
            if (cell.hasNoValue())
                return;
            const zedaridev::CellRef ref(row, column);
            const auto index = static_cast<std::size_t>(model.bucketIndex(ref));
            // Storage order plays no part: the smallest cell of the bucket is its target.
            if (model.counts[index]++ == 0 || ref < model.targets[index])
                model.targets[index] = ref;
        });
    // blocks divides by the logarithm of 1 + maximum, so this value must not be 0.
    model.maximum =
        std::max<std::int64_t>(1, *std::max_element(model.counts.begin(), model.counts.end()));
    return model;
}

// For rows 1 to 10 and columns 1 to 4, the cell in row 4, column 3 gets bucket row 3 × 80 / 10 =
// 24, bucket column 2 × 40 / 4 = 20 and index 24 × 40 + 20 = 980. The cell must not lie before the
// range, as the result is capped at the upper end alone.
std::int64_t DataMapModel::bucketIndex(zedaridev::CellRef cell) const noexcept {
    const std::int64_t rowCount = range.maxRow - range.minRow + 1;
    const std::int64_t columnCount = range.maxColumn - range.minColumn + 1;
    // At most 1,048,576 × 80: no overflow.
    const std::int64_t bucketRow = std::min((cell.row - range.minRow) * rows / rowCount, rows - 1);
    const std::int64_t bucketColumn =
        std::min((cell.column - range.minColumn) * columns / columnCount, columns - 1);
    return bucketRow * columns + bucketColumn;
}

// On a 400 × 400 canvas a block is 9 wide and 4 high, and index 980 lies at (200, 120). With a
// maximum of 99, a bucket of 9 cells gets ln 10 / ln 100 × 0.7 + 0.25 = 0.6.
std::vector<DataMapModel::Block> DataMapModel::blocks(Size size) const {
    std::vector<Block> drawn;
    const double width = std::max(size.width / double(columns) - 1, 1.0);
    const double height = std::max(size.height / double(rows) - 1, 1.0);
    const double scale = std::log(1.0 + double(maximum));
    for (std::int64_t index = 0; index < bucketCount; ++index) {
        const std::int64_t bucketCells = counts[static_cast<std::size_t>(index)];
        if (bucketCells == 0)
            continue;
        drawn.push_back({index, size.width * double(index % columns) / double(columns),
                         size.height * double(index / columns) / double(rows), width, height,
                         std::log(1.0 + double(bucketCells)) * 0.7 / scale + 0.25});
    }
    return drawn;
}

// Adding 0.5 aims at the middle of the cell's share: row 4 of rows 1 to 10 on a height of 400
// gives 3.5 / 10 × 400 = 140.
std::array<double, 2> DataMapModel::markCentre(zedaridev::CellRef cell, Size size) const noexcept {
    const double rowCount = double(range.maxRow - range.minRow + 1);
    const double columnCount = double(range.maxColumn - range.minColumn + 1);
    return {size.width * (double(cell.column - range.minColumn) + 0.5) / columnCount,
            size.height * (double(cell.row - range.minRow) + 0.5) / rowCount};
}

std::optional<zedaridev::CellRef> DataMapModel::cellAt(double x, double y) const noexcept {
    if (!canvasSize || count == 0)
        return std::nullopt;
    const double width = canvasSize->width;
    const double height = canvasSize->height;
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0
        || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    // Clamping comes before the cast because converting a double too large for the integer type is
    // undefined. A tap at y = 400 on a height of 400 gives 80 and is clamped to 79.
    const auto bucketRow =
        static_cast<std::int64_t>(std::clamp(y / height * double(rows), 0.0, double(rows - 1)));
    const auto bucketColumn = static_cast<std::int64_t>(
        std::clamp(x / width * double(columns), 0.0, double(columns - 1)));
    const std::int64_t tapped = bucketRow * columns + bucketColumn;
    if (counts[static_cast<std::size_t>(tapped)] > 0)
        return targets[static_cast<std::size_t>(tapped)];
    // In index order, so a strictly smaller distance is needed to displace an earlier bucket.
    std::optional<std::int64_t> nearest;
    std::int64_t nearestDistance = 0;
    for (std::int64_t index = 0; index < bucketCount; ++index) {
        if (counts[static_cast<std::size_t>(index)] == 0)
            continue;
        // Distances are squared bucket steps, not canvas points, so one row step weighs as much as
        // one column step whatever the canvas shape.
        const std::int64_t rowStep = index / columns - bucketRow;
        const std::int64_t columnStep = index % columns - bucketColumn;
        const std::int64_t distance = rowStep * rowStep + columnStep * columnStep;
        if (!nearest || distance < nearestDistance) {
            nearest = index;
            nearestDistance = distance;
        }
    }
    // nearest holds a value here: count is above 0, so at least one bucket is not empty.
    return targets[static_cast<std::size_t>(*nearest)];
}

} // namespace tavelle
