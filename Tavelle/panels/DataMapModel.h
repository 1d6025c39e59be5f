#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zedaridev {
class Sheet;
}

namespace tavelle {

/// Where a sheet holds data: every populated cell of its primary table (a stored value, an
/// empty text included; style-only cells do not count) reduced to a fixed grid of 80 × 40
/// buckets laid over the populated area, each bucket knowing how many cells fall into it and
/// the first of them. Built once per showing of the data map; only `canvasSize` changes later.
///
/// A bucket index is bucket row × 40 + bucket column, 0 to 3,199 in reading order. A range with
/// fewer than 80 rows (40 columns) gives each row (column) a bucket row (column) of its own,
/// spread over the whole grid with empty ones between them.
struct DataMapModel {
    static constexpr std::int64_t rows = 80;
    static constexpr std::int64_t columns = 40;
    static constexpr std::int64_t bucketCount = rows * columns;

    struct Size {
        double width = 0;
        double height = 0;
    };

    /// One drawn block of a bucket with data, in canvas points.
    struct Block {
        std::int64_t index = 0;
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        double opacity = 0;
    };

    /// The bounding box of the populated cells; A1 when there are none.
    zedaridev::CellRange range{1, 1, 1, 1};
    std::int64_t count = 0;
    /// The first and last populated cells in row, then column order.
    std::optional<zedaridev::CellRef> first;
    std::optional<zedaridev::CellRef> last;
    /// Populated cells per bucket; 0 for a bucket without data.
    std::array<std::int64_t, bucketCount> counts{};
    /// The first populated cell of each bucket with data (row 0 where `counts` is 0).
    std::array<zedaridev::CellRef, bucketCount> targets{};
    /// The drawn map's size once it has been laid out.
    std::optional<Size> canvasSize;
    /// The largest bucket count; 1 when no bucket holds data.
    std::int64_t maximum = 1;

    /// One pass over the stored cells to find the populated area, one to fill the buckets.
    static DataMapModel build(const zedaridev::Sheet &sheet);

    bool hasData() const noexcept { return count > 0; }
    /// The bucket a cell of `range` falls into.
    std::int64_t bucketIndex(zedaridev::CellRef cell) const noexcept;

    /// The blocks of the buckets with data on a canvas of `size`, in index order: each 1/40 of
    /// the width and 1/80 of the height less a one-point gap (never under one point), at opacity
    /// 0.25 to 0.95 growing with the logarithm of its count.
    std::vector<Block> blocks(Size size) const;
    /// The centre of the mark of `cell` on a canvas of `size`, from the cell itself rather than
    /// its bucket, and not clamped: a cell outside `range` lies outside the blocks.
    std::array<double, 2> markCentre(zedaridev::CellRef cell, Size size) const noexcept;

    /// The cell a tap at (x, y) on the canvas jumps to: the first cell of the bucket under it
    /// (positions on or past an edge count as the edge bucket), else of the nearest bucket with
    /// data, the smaller index winning a tie. None before `canvasSize` is known, for a size or
    /// position that is not finite and positive, and without data.
    std::optional<zedaridev::CellRef> cellAt(double x, double y) const noexcept;
};

} // namespace tavelle
