#pragma once

#include "ExcelEngine/document/SourceDrawing.h"
#include "ExcelModel/SceneGeometry.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

namespace zedaridev {
class Sheet;
}

namespace excelengine {
struct SourcePicture;
}

namespace excellayout {

/// The point geometry of the shown sheet: where each row and column starts and ends, its merges,
/// and the rows and columns shown under flag focus. Built once from a sheet, it answers the
/// display's spatial questions: sizes, the rows and columns meeting a rectangle, the cell under
/// a point, and the rectangles of cells, merges and ranges.
///
/// Coordinates are points at zoom 1 with the origin at the top-left corner of A1, y downward.
/// Column widths are stored in characters and become points by the pixel rule of
/// `columnWidthPoints` (7 pixels a character plus 5 of padding, or 12 a character below one
/// character; a pixel is 0.75 pt).
///
/// An immutable value: its offsets are shared between copies, so copies are cheap, and it may be
/// read from any thread. Nothing throws: invalid questions get neutral answers (no cell, the zero
/// rectangle, the range 1...1), and corrupt sizes are repaired while building.
class SheetGeometry {
public:
    /// Counts are capped here whatever the sheet or the caller asks for.
    static constexpr std::int64_t maximumRows = zedaridev::CellRef::rowLimit;
    static constexpr std::int64_t maximumColumns = zedaridev::CellRef::columnLimit;
    /// Rows are capped at 409 points and columns at 255 characters.
    static constexpr double maximumRowHeight = 409;
    static constexpr double maximumColumnWidth = 255;

    using IndexSet = std::unordered_set<std::int64_t>;

    /// A closed run of row or column numbers, first <= last.
    struct IndexRange {
        std::int64_t first = 1;
        std::int64_t last = 1;
        friend bool operator==(const IndexRange &, const IndexRange &) = default;
    };

    /// The geometry of `sheet` with at least `minimumRows` rows and `minimumColumns` columns,
    /// and enough for the used cells, the declared dimension, every row and column dimension,
    /// merge, chart and drawing anchor, and the focus sets. Under flag focus (a set given) the
    /// rows or columns outside the set have no size; members below 1 are ignored. A visible row
    /// shorter than `minimumRowHeight` (capped at 409) is raised to it.
    ///
    /// A row without an explicit height grows to the line height of the largest font above
    /// 11.5 pt among its styled cells. Merges that do not lie inside the geometry, or whose
    /// bounds are reversed, are dropped. Never reads the sheet's cell map: one pass over the
    /// stored cells, with each shared style judged once.
    SheetGeometry(const zedaridev::Sheet &sheet, std::int64_t minimumRows,
                  std::int64_t minimumColumns, std::optional<IndexSet> focusedRows = std::nullopt,
                  std::optional<IndexSet> focusedColumns = std::nullopt,
                  double minimumRowHeight = 0);

    /// Prefix sums of row heights: entry 0 is 0 and entry i the bottom edge of row i, so row i
    /// spans [entry i-1, entry i). Non-decreasing; a hidden row repeats the entry before it.
    const std::vector<double> &rowOffsets() const noexcept { return m_data->rowOffsets; }
    /// The same for columns: entry i is the right edge of column i.
    const std::vector<double> &columnOffsets() const noexcept { return m_data->columnOffsets; }
    /// The sheet's merges that lie inside the geometry, in the sheet's order.
    const std::vector<zedaridev::CellRange> &merges() const noexcept { return m_data->merges; }
    const std::optional<IndexSet> &focusedRows() const noexcept { return m_data->focusedRows; }
    const std::optional<IndexSet> &focusedColumns() const noexcept {
        return m_data->focusedColumns;
    }

    std::int64_t rowCount() const noexcept {
        return static_cast<std::int64_t>(m_data->rowOffsets.size()) - 1;
    }
    std::int64_t columnCount() const noexcept {
        return static_cast<std::int64_t>(m_data->columnOffsets.size()) - 1;
    }
    /// The width of all columns and the height of all rows.
    excelmodel::Size size() const noexcept;

    /// The row (column) whose span [offsets[i-1], offsets[i]) holds `coordinate`: a coordinate
    /// on a boundary belongs to the following row, a zero-size row holds none, a negative one
    /// gives 1 and one at or past the far edge the last row. 1 with fewer than two offsets.
    static std::int64_t index(std::span<const double> offsets, double coordinate) noexcept;
    /// The rows from `minimum` to `maximum`, the far end exclusive (a span ending on a boundary
    /// does not take the row starting there). 1...1 when an end is not finite, when minimum >
    /// maximum, or when the offsets end at 0.
    static IndexRange indexRange(std::span<const double> offsets, double minimum,
                                 double maximum) noexcept;

    /// `indexRange` over the rect's vertical (horizontal) extent, hidden rows included.
    IndexRange rowRange(const excelmodel::Rect &rect) const noexcept;
    IndexRange columnRange(const excelmodel::Rect &rect) const noexcept;
    /// The rows (columns) that meet the rect and have a size, ascending. Under flag focus the
    /// cost follows the size of the focus set.
    std::vector<std::int64_t> visibleRows(const excelmodel::Rect &rect) const;
    std::vector<std::int64_t> visibleColumns(const excelmodel::Rect &rect) const;

    /// The cell under a point, the top-left cell of its merge when it lies in one; none for a
    /// point that is not finite or lies outside the sheet.
    std::optional<zedaridev::CellRef> cell(excelmodel::Point point) const;
    /// The drawn rectangle of a cell: the whole merge when the cell is merged.
    excelmodel::Rect cellRect(zedaridev::CellRef cell) const;
    /// The rectangle of one grid cell, merges ignored; the zero rect outside the geometry. A
    /// hidden row or column gives a rect of no height or width at its place.
    excelmodel::Rect plainCellRect(std::int64_t row, std::int64_t column) const noexcept;
    /// The rectangle of a range (its sheet name ignored); the zero rect unless the range lies
    /// inside the geometry with ordered bounds.
    excelmodel::Rect rangeRect(const zedaridev::CellRange &range) const noexcept;

    /// The frame of a picture's anchor in points. A marker is placed at the left edge of its
    /// column plus its x offset and the top edge of its row plus its y offset, its column and
    /// row clamped to the geometry (0 and below count as 1; past the end lands on the far
    /// edge). Two markers give the rectangle between them in either order; a one-cell anchor
    /// has its extent, an absolute one its rectangle. No side is below 0.01 (a side that is not
    /// a number becomes 0.01); positions that are not finite stay so.
    excelmodel::Rect pictureFrame(const excelengine::SourcePicture &picture) const noexcept;
    /// The same rule for any anchor of a drawing part.
    excelmodel::Rect anchorFrame(const excelengine::SourceDrawing::Anchor &anchor) const noexcept;
    /// An anchor of the case of `like` (its values are not read) that places a picture at
    /// `rect`: markers in the cells under the rectangle's corners with the distance from the
    /// cell's edges (never negative) as offsets, a one-cell anchor with the rectangle's size,
    /// or the rectangle itself. As `index` clamps, a rectangle past the sheet is anchored in the
    /// last cell with a larger offset; for one inside, `anchorFrame` of the result gives it back.
    excelengine::SourceDrawing::Anchor
    pictureAnchor(const excelmodel::Rect &rect,
                  const excelengine::SourceDrawing::Anchor &like) const;

    /// A width in characters as points: 0 unless finite and above 0; otherwise w × 12 pixels
    /// below one character and w × 7 + 5 from one, rounded half away from zero, × 0.75. Not
    /// capped.
    static double columnWidthPoints(double characters) noexcept;
    /// The inverse: 0 for a negative width or one that is not a number; below 12 pixels the
    /// pixels over 12; otherwise (pixels − 5) / 7.
    static double columnWidthCharacters(double points) noexcept;

private:
    struct Data {
        std::vector<double> rowOffsets;
        std::vector<double> columnOffsets;
        std::vector<zedaridev::CellRange> merges;
        std::optional<IndexSet> focusedRows;
        std::optional<IndexSet> focusedColumns;
    };

    static std::vector<std::int64_t> visibleIndexes(std::span<const double> offsets,
                                                    IndexRange range,
                                                    const std::optional<IndexSet> &focus);
    const zedaridev::CellRange *mergeContaining(std::int64_t row, std::int64_t column) const;

    std::shared_ptr<const Data> m_data;
};

} // namespace excellayout
