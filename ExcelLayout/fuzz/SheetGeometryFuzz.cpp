// Builds the geometry of a sheet made from arbitrary bytes (row and column dimensions with any
// sizes, non-finite ones included, merges in any order, picture and chart anchors, fonts that
// raise rows, sheet format, focus sets) and asks it about arbitrary points and rectangles,
// checking that nothing crashes, that the offsets start at 0 and never decrease, that the counts
// stay within the sheet's limits, and that every answer lies inside the geometry.
#include "ExcelLayout/SheetGeometry.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/drawing/Chart.h"
#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace {

using excellayout::SheetGeometry;
using fuzzsupport::require;

// Reads the input once from front to back. Both the loop that edits the sheet and the loop that
// queries the geometry stop when empty() turns true, so a short input means fewer queries, not
// queries made of zeros alone.
class GeometryInput {
public:
    GeometryInput(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size) {}

    bool empty() const { return m_at >= m_size; }

    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }

    // A row or column number: mostly small, now and then around or past the sheet's limits
    // (rarely, since a geometry of a million rows makes a slow run), and sometimes 0 or
    // negative.
    std::int64_t index() {
        // Two bytes are read before the kind is looked at. Kinds 255 and 254 give a number from
        // two below a limit to two above it, and kinds below 232 give 0 to 39.
        const std::uint8_t kind = byte();
        const std::int64_t low = byte();
        // Bytes past the end read as 0, which must stay a small number.
        if (kind == 255)
            return SheetGeometry::maximumRows - 2 + low % 5;
        if (kind == 254)
            return SheetGeometry::maximumColumns - 2 + low % 5;
        // Three bytes in all, for numbers up to 16,777,215, far past the last row.
        if (kind == 253)
            return (low << 16) | (std::int64_t{byte()} << 8) | byte();
        // Two bytes, for numbers up to 65,535: high for a row, and past the last column in the
        // upper part.
        if (kind >= 248)
            return (low << 8) | byte();
        if (kind >= 232)
            return -low;
        return low % 40;
    }

    // A size: a small number most of the time, else any bit pattern (NaN, infinities, huge).
    double size() {
        // The usual sizes run from -4 to 59.75 in quarters; a byte of 16 gives 0.
        if (byte() % 4 != 0)
            return byte() / 4.0 - 4;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | byte();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// The corners are drawn independently, so the second may lie above or to the left of the first, or
// outside the sheet.
zedaridev::CellRange rangeFrom(GeometryInput &in) {
    const std::int64_t minRow = in.index();
    const std::int64_t minColumn = in.index();
    return zedaridev::CellRange(minRow, minColumn, in.index(), in.index());
}

zedaridev::SheetImage::Anchor anchorFrom(GeometryInput &in) {
    switch (in.byte() % 3) {
    case 0:
        return zedaridev::SheetImage::Anchor::span(rangeFrom(in));
    case 1: {
        // The row is read in a statement of its own, which fixes that its bytes come before the
        // column's.
        const std::int64_t row = in.index();
        return zedaridev::SheetImage::Anchor::cell(zedaridev::CellRef(row, in.index()),
                                                   zedaridev::SheetImage::Sizing::original());
    }
    default: {
        const double x = in.size();
        const double y = in.size();
        return zedaridev::SheetImage::Anchor::absolute({{x, y}, in.size(), in.size()});
    }
    }
}

// Holds for rows and columns alike. The offsets are the edges, one more than there are rows: {0,
// 15, 15, 30} is three rows with the second hidden. At least two entries therefore means at least
// one row, and the cap on rows allows cap + 1 entries.
void checkOffsets(const std::vector<double> &offsets, std::int64_t cap) {
    require(offsets.size() >= 2 && static_cast<std::int64_t>(offsets.size()) <= cap + 1);
    require(offsets[0] == 0);
    for (std::size_t i = 1; i < offsets.size(); ++i)
        require(offsets[i] >= offsets[i - 1] && std::isfinite(offsets[i]));
}

// The range must name at least one real row or column whatever was asked, even for a rectangle off
// the sheet or made of NaN. The list may be empty or have gaps, but it must rise strictly and stay
// within the range.
void checkIndexes(const std::vector<std::int64_t> &indexes, SheetGeometry::IndexRange range,
                  std::int64_t count) {
    require(range.first >= 1 && range.first <= range.last && range.last <= count);
    for (std::size_t i = 0; i < indexes.size(); ++i)
        require(indexes[i] >= range.first && indexes[i] <= range.last
                && (i == 0 || indexes[i - 1] < indexes[i]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    GeometryInput in(data, size);
    zedaridev::Sheet sheet("Fuzz");
    // Collected here and given to the sheet in one call after the loop, in the order they were
    // drawn.
    std::vector<zedaridev::CellRange> merges;
    // No set and an empty set are different arguments. These stay unset until an index is
    // inserted, so an empty set is not passed on.
    std::optional<SheetGeometry::IndexSet> focusedRows;
    std::optional<SheetGeometry::IndexSet> focusedColumns;
    const std::size_t operations = in.byte() % 32;
    for (std::size_t n = 0; n < operations && !in.empty(); ++n) {
        switch (in.byte() % 10) {
        case 0: {
            const std::int64_t row = in.index();
            const double height = in.size();
            const bool hidden = in.byte() % 4 == 0;
            sheet.updateRowDimension(row, [&](zedaridev::RowDimension &dimension) {
                // NaN and sizes below -2 fail this test and leave the height as it was, so a row
                // can have a dimension without a height. Sizes from -2 to 0 and infinity go
                // through.
                if (height >= -2)
                    dimension.height = height;
                dimension.hidden = hidden;
                dimension.outlineLevel = 1;
            });
            break;
        }
        case 1: {
            const std::int64_t column = in.index();
            const double width = in.size();
            const bool hidden = in.byte() % 4 == 0;
            sheet.updateColumnDimension(column, [&](zedaridev::ColumnDimension &dimension) {
                if (width >= -2)
                    dimension.width = width;
                dimension.hidden = hidden;
                dimension.outlineLevel = 1;
            });
            break;
        }
        case 2:
            merges.push_back(rangeFrom(in));
            break;
        case 3: {
            zedaridev::Shape shape(zedaridev::Shape::Geometry::rect());
            shape.setAnchor(anchorFrom(in));
            sheet.shapes.write().push_back(shape);
            break;
        }
        case 4: {
            zedaridev::Chart chart(zedaridev::Chart::Kind::line());
            chart.setAnchor(rangeFrom(in));
            sheet.charts.write().push_back(chart);
            break;
        }
        case 5: {
            const std::int64_t row = in.index();
            const std::int64_t column = in.index();
            // A cell with no value and just a font size, so whatever it does to its row comes from
            // the font alone.
            zedaridev::CellStyle style;
            style.font.size = in.size();
            // Positions outside the sheet are dropped for cells, after their bytes have been read.
            // The dimensions, merges, anchors and focus sets get the raw numbers.
            if (row >= 1 && row <= SheetGeometry::maximumRows && column >= 1
                && column <= SheetGeometry::maximumColumns)
                sheet.setCell(zedaridev::Cell(std::nullopt, style), row, column);
            break;
        }
        case 6:
            if (in.byte() % 2)
                sheet.sheetFormat.defaultColumnWidth = in.size();
            // The default height is overwritten each time, while the default width changes for odd
            // bytes alone.
            sheet.sheetFormat.defaultRowHeight = in.size();
            sheet.sheetFormat.zeroHeight = in.byte() % 3 == 0;
            break;
        // The first index creates the set and later ones add to it; both branches give a reference
        // to the same set. The index may be 0, negative or past the last row.
        case 7:
            (focusedRows ? *focusedRows : focusedRows.emplace()).insert(in.index());
            break;
        case 8:
            (focusedColumns ? *focusedColumns : focusedColumns.emplace()).insert(in.index());
            break;
        default:
            // The declared area may be reversed or far larger than the sheet, and the caps checked
            // below must still hold.
            sheet.declaredDimension = rangeFrom(in);
            break;
        }
    }
    // Overlapping, reversed and outlying merges are passed on unsorted; the loop over
    // geometry.merges() shows what must have become of them.
    sheet.setMerges(merges);
    // Either minimum may be 0, negative or past the limit.
    const std::int64_t minimumRows = in.index();
    const std::int64_t minimumColumns = in.index();
    const SheetGeometry geometry(sheet, minimumRows, minimumColumns, focusedRows, focusedColumns,
                                 in.size());

    checkOffsets(geometry.rowOffsets(), SheetGeometry::maximumRows);
    checkOffsets(geometry.columnOffsets(), SheetGeometry::maximumColumns);
    // The minimum is a promise up to the sheet's limit: asked for two rows more than the maximum,
    // the geometry must answer with exactly the maximum.
    require(geometry.rowCount() >= minimumRows
            || geometry.rowCount() == SheetGeometry::maximumRows);
    // However the merges went in, those that come out must have their corners in order and lie
    // within the rows and columns the geometry counts.
    for (const zedaridev::CellRange &merge : geometry.merges())
        require(merge.minRow >= 1 && merge.minRow <= merge.maxRow
                && merge.maxRow <= geometry.rowCount() && merge.minColumn >= 1
                && merge.minColumn <= merge.maxColumn && merge.maxColumn <= geometry.columnCount());

    for (int query = 0; query < 16 && !in.empty(); ++query) {
        // The factor 16 spreads the usual values over -64 to 956, enough to cross many rows.
        // Widths and heights may be negative, and any of the four may be NaN.
        const excelmodel::Rect rect{in.size() * 16, in.size() * 16, in.size() * 16, in.size() * 16};
        checkIndexes(geometry.visibleRows(rect), geometry.rowRange(rect), geometry.rowCount());
        checkIndexes(geometry.visibleColumns(rect), geometry.columnRange(rect),
                     geometry.columnCount());
        // No answer is allowed, but a cell that is named must exist, and its rectangle must not be
        // negative.
        if (const auto cell = geometry.cell({rect.x, rect.y})) {
            require(cell->row >= 1 && cell->row <= geometry.rowCount() && cell->column >= 1
                    && cell->column <= geometry.columnCount());
            const excelmodel::Rect drawn = geometry.cellRect(*cell);
            require(drawn.width >= 0 && drawn.height >= 0);
        }
        const std::int64_t row = in.index();
        const std::int64_t column = in.index();
        // Asked about any row and column, real or not. The comparison with 0 also rejects NaN, so
        // some usable size must come back even for an index outside the sheet.
        const excelmodel::Rect plain = geometry.plainCellRect(row, column);
        require(plain.width >= 0 && plain.height >= 0);
        const excelmodel::Rect range = geometry.rangeRect(rangeFrom(in));
        require(range.width >= 0 && range.height >= 0);
        const double characters = SheetGeometry::columnWidthCharacters(in.size());
        // NaN is accepted here but not from columnWidthPoints() below, where the comparison alone
        // must hold for any width, NaN included.
        require(std::isnan(characters) || characters >= 0);
        require(SheetGeometry::columnWidthPoints(in.size()) >= 0);
    }
    return 0;
}
