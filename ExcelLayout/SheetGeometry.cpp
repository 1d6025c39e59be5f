/*
 * Turns a sheet's row heights and column widths into running sums of points and answers position
 * questions by searching or indexing those sums. The constructor first scans the stored cells for
 * large fonts and used bounds, then settles the row and column counts, fills the sums, and last
 * filters the merges, which need the final counts. Queries only read the finished data. Rectangles
 * become index ranges and then lists of visible rows or columns, while drawing anchors are turned
 * into frames and back through the same sums.
 */
#include "ExcelLayout/SheetGeometry.h"

#include "ExcelEngine/document/SourcePicture.h"
#include "ZedarIdev/cells/SharedStyle.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

namespace excellayout {

using excelmodel::Rect;
using zedaridev::CellRange;
using zedaridev::CellRef;

namespace {

constexpr double fallbackRowHeight = 15;
// Fonts up to this size fit the default row; larger ones raise a row without its own height.
constexpr double largestFontOfDefaultRow = 11.5;

// A size repaired as construction does: not finite -> `fallback`, negative -> 0, capped.
double repairedSize(double size, double fallback, double cap) {
    // The finite test has to come first: a clamp would let a NaN through, and one NaN would spoil
    // the running sums from there on. An infinite size takes the fallback, not the cap.
    if (!std::isfinite(size))
        return fallback;
    return std::clamp(size, 0.0, cap);
}

// The line height of a font size, rounded up to whole pixels and capped at the row cap.
double lineHeight(double fontSize) {
    // A 20 pt font needs 26.2 points, which is 34.93 pixels; that rounds up to 35 pixels and gives
    // 26.25 points.
    return std::min(std::ceil(fontSize * 1.31 / 0.75) * 0.75, SheetGeometry::maximumRowHeight);
}

// The row height a shared style asks of the rows it is used in, or none.
std::optional<double> styleLineHeight(const zedaridev::SharedStyle &shared) {
    const zedaridev::CellStyle &style = shared.style();
    const std::optional<double> &size = style.font.size;
    // A style equal to the default asks for nothing, even if its font is large. The cheap size
    // tests run before the full style comparison.
    if (!size || !std::isfinite(*size) || *size <= largestFontOfDefaultRow
        || style == zedaridev::CellStyle::defaultStyle())
        return std::nullopt;
    return lineHeight(*size);
}

// The heights that large fonts give rows without their own: (row, height) in ascending rows, with
// the largest row and column that hold a cell.
struct CellPass {
    // Holds at most one entry per row. The constructor walks this list once beside the row
    // dimensions, so the ascending order must hold.
    std::vector<std::pair<std::int64_t, double>> autoHeights;
    // Stays 0 when no cell is stored, as does the column bound; the constructor's clamp still
    // yields at least one row and one column.
    std::int64_t maxRow = 0;
    std::int64_t maxColumn = 0;
};

CellPass passOverCells(const zedaridev::Sheet &sheet, double defaultRowHeight) {
    CellPass pass;
    const auto &rowDimensions = sheet.rowDimensions();
    // This cursor only moves forward, which spares a lookup per cell but depends on the cells
    // arriving in ascending rows.
    auto dimension = rowDimensions.begin();
    // Cells arrive row by row, and a sheet has few distinct styles: the last one judged is kept
    // at hand, the others in a map.
    const zedaridev::SharedStyle *lastStyle = nullptr;
    std::optional<double> lastHeight;
    std::unordered_map<const zedaridev::SharedStyle *, std::optional<double>> judged;
    // The window walk over every stored cell reads the leaves' arrays directly, faster than the
    // plain walk, which steps a cursor out of line for each cell.
    constexpr std::int64_t everything = std::numeric_limits<std::int64_t>::max();
    const CellRange all(1, 1, everything, everything);
    sheet.primaryTable().forEachStoredCell(all, [&](std::int64_t row, std::int64_t column,
                                                    const zedaridev::Cell &cell) {
        // The bounds are taken before any style test, so a cell without a style still widens the
        // used area.
        pass.maxRow = std::max(pass.maxRow, row);
        pass.maxColumn = std::max(pass.maxColumn, column);
        const zedaridev::SharedStyle *shared = cell.styleRef().get();
        if (!shared)
            return;
        if (shared != lastStyle) {
            // A style that asks for no height is stored as an empty optional, so it is not judged
            // a second time either. The key is the address: two equal styles held apart are judged
            // separately, with the same result.
            const auto [at, added] = judged.try_emplace(shared);
            if (added)
                at->second = styleLineHeight(*shared);
            lastStyle = shared;
            lastHeight = at->second;
        }
        if (!lastHeight)
            return;
        while (dimension != rowDimensions.end() && dimension->first < row)
            ++dimension;
        // An explicit height wins over any font. A dimension without a height does not stop the
        // automatic one.
        if (dimension != rowDimensions.end() && dimension->first == row && dimension->second.height)
            return;
        // Rows ascend, so only the last entry can belong to this row, and the tallest font in the
        // row decides.
        if (!pass.autoHeights.empty() && pass.autoHeights.back().first == row) {
            pass.autoHeights.back().second = std::max(pass.autoHeights.back().second, *lastHeight);
        } else if (*lastHeight > defaultRowHeight) {
            // Rows that the default height already fits get no entry and stay on the constructor's
            // fast path. With a default of 30, a 20 pt font asks for 26.25 and adds nothing.
            pass.autoHeights.emplace_back(row, *lastHeight);
        }
    });
    return pass;
}

std::int64_t largestMember(const std::optional<SheetGeometry::IndexSet> &set) {
    // Starting at 0 means that an absent or empty set, or one with only negative members, cannot
    // raise a count.
    std::int64_t largest = 0;
    if (set)
        for (const std::int64_t member : *set)
            largest = std::max(largest, member);
    return largest;
}

// The members of a focus set that can be rows (columns) of the geometry, ascending.
std::vector<std::int64_t> sortedMembers(const SheetGeometry::IndexSet &set, std::int64_t count) {
    std::vector<std::int64_t> members;
    // Members below 1 must go: one at the front of the sorted list would never match a row, and
    // the constructor's focus cursor would stay stuck on it.
    for (const std::int64_t member : set)
        if (member >= 1 && member <= count)
            members.push_back(member);
    std::sort(members.begin(), members.end());
    return members;
}

// The anchors of pictures and shapes as ranges: a cell anchor is its cell, an absolute anchor
// has none.
void addDrawingAnchor(const zedaridev::SheetImage::Anchor &anchor, std::int64_t &maxRow,
                      std::int64_t &maxColumn) {
    // The counts are raised in place and never lowered. Only the far corner of a span is read.
    if (const auto *span = anchor.asSpan()) {
        maxRow = std::max(maxRow, span->range.maxRow);
        maxColumn = std::max(maxColumn, span->range.maxColumn);
    } else if (const auto *cell = anchor.asCell()) {
        maxRow = std::max(maxRow, cell->cell.row);
        maxColumn = std::max(maxColumn, cell->cell.column);
    }
}

} // namespace

SheetGeometry::SheetGeometry(const zedaridev::Sheet &sheet, std::int64_t minimumRows,
                             std::int64_t minimumColumns, std::optional<IndexSet> focusedRows,
                             std::optional<IndexSet> focusedColumns, double minimumRowHeight) {
    const zedaridev::SheetFormatProperties &format = sheet.sheetFormat;
    // The defaults are repaired before anything else because they serve in turn as the fallback
    // for single rows and columns whose own size is not finite.
    const double defaultColumnWidth = repairedSize(
        format.effectiveDefaultColumnWidth(), format.baseDerivedColumnWidth(), maximumColumnWidth);
    const double defaultRowHeight =
        repairedSize(format.defaultRowHeight, fallbackRowHeight, maximumRowHeight);
    const CellPass cells = passOverCells(sheet, defaultRowHeight);

    // Counts: everything that names a row or column must fit.
    std::int64_t rows = std::max(minimumRows, cells.maxRow);
    std::int64_t columns = std::max(minimumColumns, cells.maxColumn);
    const auto addRange = [&](const CellRange &range) {
        rows = std::max(rows, range.maxRow);
        columns = std::max(columns, range.maxColumn);
    };
    if (sheet.declaredDimension)
        addRange(*sheet.declaredDimension);
    const auto &rowDimensions = sheet.rowDimensions();
    const auto &columnDimensions = sheet.columnDimensions();
    // The dimension maps are ordered by number, so the last key is the largest.
    if (!rowDimensions.empty())
        rows = std::max(rows, rowDimensions.rbegin()->first);
    if (!columnDimensions.empty())
        columns = std::max(columns, columnDimensions.rbegin()->first);
    rows = std::max(rows, largestMember(focusedRows));
    columns = std::max(columns, largestMember(focusedColumns));
    for (const CellRange &merge : sheet.merges())
        addRange(merge);
    for (const zedaridev::Chart &chart : *sheet.charts)
        if (chart.anchor())
            addRange(*chart.anchor());
    for (const zedaridev::SheetImage &image : *sheet.images)
        addDrawingAnchor(image.anchor(), rows, columns);
    for (const zedaridev::Shape &shape : *sheet.shapes)
        addDrawingAnchor(shape.anchor(), rows, columns);
    // The lower bound of 1 guarantees at least two entries in each offset list, which
    // pictureAnchor needs to find a cell for any corner. Rows or columns named beyond the limits
    // are cut off here, so the loops below must tolerate larger keys.
    rows = std::clamp<std::int64_t>(rows, 1, maximumRows);
    columns = std::clamp<std::int64_t>(columns, 1, maximumColumns);

    auto data = std::make_shared<Data>();

    // Rows. Between rows with settings of their own (a dimension, an automatic height, a focus
    // member) every row has the same height, which the inner loop adds without lookups.
    const double floor =
        std::isnan(minimumRowHeight) ? 0.0 : std::min(minimumRowHeight, maximumRowHeight);
    // A height of 0 means hidden and stays 0. With a floor of 20, a height of 15 becomes 20 and
    // one of 30 is kept; a floor that is not a number has already become 0 and raises nothing.
    const auto raised = [floor](double height) {
        return height > 0 && height < floor ? floor : height;
    };
    std::vector<double> &rowOffsets = data->rowOffsets;
    rowOffsets.resize(static_cast<std::size_t>(rows) + 1);
    rowOffsets[0] = 0;
    const std::vector<std::int64_t> focusRows =
        focusedRows ? sortedMembers(*focusedRows, rows) : std::vector<std::int64_t>();
    // The height of a row that none of the three lists names. Under a focus such a row lies
    // outside the set, so it gets no height.
    const double plainHeight = format.zeroHeight || focusedRows ? 0.0 : raised(defaultRowHeight);
    // Starting at key 1 skips smaller keys, which would never equal a row and would block the
    // cursor.
    auto dimension = rowDimensions.lower_bound(1);
    auto automatic = cells.autoHeights.begin();
    auto focus = focusRows.begin();
    double offset = 0;
    // Each round fills a run of plain rows and then one special row. With 5 rows, a default of 15
    // and only row 3 set to 30, the run writes 15 and 30, row 3 brings the sum to 60, and the next
    // run writes 75 and 90.
    for (std::int64_t r = 1; r <= rows;) {
        // The nearest special row, where an exhausted list counts as one past the end. The final
        // rows + 1 matters when the count was capped and the lists name only later rows.
        const std::int64_t next =
            std::min({dimension == rowDimensions.end() ? rows + 1 : dimension->first,
                      automatic == cells.autoHeights.end() ? rows + 1 : automatic->first,
                      focus == focusRows.end() ? rows + 1 : *focus, rows + 1});
        for (; r < next; ++r) {
            offset += plainHeight;
            rowOffsets[static_cast<std::size_t>(r)] = offset;
        }
        // The run reached the end, so there is no special row left and the entry at r does not
        // exist.
        if (r > rows)
            break;
        const zedaridev::RowDimension *own =
            dimension != rowDimensions.end() && dimension->first == r ? &dimension->second
                                                                      : nullptr;
        const bool automaticHere = automatic != cells.autoHeights.end() && automatic->first == r;
        const bool focused = focus != focusRows.end() && *focus == r;
        // A row with its own dimension follows that dimension's flag even when the sheet hides
        // rows by default. A focus then hides whatever is not in its set.
        const bool hidden = (own ? own->hidden : format.zeroHeight) || (focusedRows && !focused);
        double height = 0;
        if (!hidden) {
            // The explicit height comes first, then the font's, then the default.
            const double wanted = own && own->height ? *own->height
                                  : automaticHere    ? automatic->second
                                                     : defaultRowHeight;
            // Repair must come before raising: a negative height becomes 0 and stays 0 instead of
            // being lifted to the floor.
            height = raised(repairedSize(wanted, defaultRowHeight, maximumRowHeight));
        }
        offset += height;
        rowOffsets[static_cast<std::size_t>(r)] = offset;
        // Several lists can name the same row, so each one that matched has to step. A cursor left
        // behind would point at an earlier row and never match again.
        if (own)
            ++dimension;
        if (automaticHere)
            ++automatic;
        if (focused)
            ++focus;
        ++r;
    }

    // Columns: at most 16,384, so one lookup each is cheap.
    std::vector<double> &columnOffsets = data->columnOffsets;
    columnOffsets.resize(static_cast<std::size_t>(columns) + 1);
    columnOffsets[0] = 0;
    auto columnDimension = columnDimensions.lower_bound(1);
    double x = 0;
    for (std::int64_t c = 1; c <= columns; ++c) {
        const zedaridev::ColumnDimension *own = nullptr;
        // The cursor steps only on a match. Keys ascend from 1 on, so no column's dimension is
        // skipped.
        if (columnDimension != columnDimensions.end() && columnDimension->first == c)
            own = &(columnDimension++)->second;
        const bool hidden = (own && own->hidden) || (focusedColumns && !focusedColumns->count(c));
        if (!hidden) {
            // Widths are repaired and capped in characters, before the conversion to points.
            const double width = own && own->width ? repairedSize(*own->width, defaultColumnWidth,
                                                                  maximumColumnWidth)
                                                   : defaultColumnWidth;
            x += columnWidthPoints(width);
        }
        columnOffsets[static_cast<std::size_t>(c)] = x;
    }

    // The test uses the final counts, so a kept merge can index the offset lists directly. The
    // counts were already widened for merges, which leaves reversed bounds, bounds below 1 and
    // those past the limits to be dropped.
    for (const CellRange &merge : sheet.merges())
        if (merge.minRow >= 1 && merge.minColumn >= 1 && merge.maxRow <= rows
            && merge.maxColumn <= columns && merge.minRow <= merge.maxRow
            && merge.minColumn <= merge.maxColumn)
            data->merges.push_back(merge);
    // The sets are moved only now because the loops above still read them. They keep members
    // outside the geometry, which visibleIndexes filters out.
    data->focusedRows = std::move(focusedRows);
    data->focusedColumns = std::move(focusedColumns);
    // From here on the data is reached through a pointer to const, which copies of the geometry
    // share.
    m_data = std::move(data);
}

excelmodel::Size SheetGeometry::size() const noexcept {
    return {m_data->columnOffsets.empty() ? 0 : m_data->columnOffsets.back(),
            m_data->rowOffsets.empty() ? 0 : m_data->rowOffsets.back()};
}

// With offsets 0, 15, 15, 40 the coordinate 15 gives row 3: the first larger entry is at position
// 3, and the hidden row 2 is passed over. At 40 no entry is larger, so the result is cut back to
// the last row, 3. A coordinate that is not a number compares false throughout and also ends
// there.
std::int64_t SheetGeometry::index(std::span<const double> offsets, double coordinate) noexcept {
    if (offsets.size() < 2)
        return 1;
    // The first position whose offset lies beyond the coordinate, by bisection.
    std::size_t low = 0;
    std::size_t high = offsets.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (offsets[middle] > coordinate)
            high = middle;
        else
            low = middle + 1;
    }
    const std::size_t found = std::min(low, offsets.size() - 1);
    // Entry i is the far edge of row i, so the position found is already the row number. Position
    // 0 arises for a negative coordinate.
    return found == 0 ? 1 : static_cast<std::int64_t>(found);
}

SheetGeometry::IndexRange SheetGeometry::indexRange(std::span<const double> offsets, double minimum,
                                                    double maximum) noexcept {
    // The negated comparison also rejects a total that is not a number.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || minimum > maximum || offsets.empty()
        || !(offsets.back() > 0))
        return {};
    // Stepping to the next smaller double makes the far end exclusive. With offsets 0, 15, 30 the
    // extent 15 to 30 gives row 2 alone.
    const auto below = [](double v) {
        return std::nextafter(v, -std::numeric_limits<double>::infinity());
    };
    const double last = below(offsets.back());
    // Both ends are pulled inside the sheet, so an extent wholly past the far edge gives the last
    // row that has a size.
    const std::int64_t lower = index(offsets, std::max(0.0, std::min(minimum, last)));
    const std::int64_t upper = index(offsets, std::max(0.0, std::min(below(maximum), last)));
    // An empty extent on a boundary comes out reversed: at 15 to 15 with offsets 0, 15, 30 the
    // lower end is row 2 and the upper end row 1. Ordering them keeps first <= last.
    return {std::min(lower, upper), std::max(lower, upper)};
}

namespace {

// A rect's extent along one axis; not finite when either field is not.
std::pair<double, double> extent(double origin, double length) {
    // Both ends become NaN together, which indexRange answers with its neutral range.
    if (!std::isfinite(origin) || !std::isfinite(length))
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    // A negative length is accepted: origin 40 with length -10 covers 30 to 40. A sum that
    // overflows to infinity is turned away by indexRange.
    return {std::min(origin, origin + length), std::max(origin, origin + length)};
}

} // namespace

SheetGeometry::IndexRange SheetGeometry::rowRange(const Rect &rect) const noexcept {
    const auto [low, high] = extent(rect.y, rect.height);
    return indexRange(m_data->rowOffsets, low, high);
}

SheetGeometry::IndexRange SheetGeometry::columnRange(const Rect &rect) const noexcept {
    const auto [low, high] = extent(rect.x, rect.width);
    return indexRange(m_data->columnOffsets, low, high);
}

std::vector<std::int64_t> SheetGeometry::visibleIndexes(std::span<const double> offsets,
                                                        IndexRange range,
                                                        const std::optional<IndexSet> &focus) {
    // The bounds are checked before indexing because the stored focus set may hold numbers outside
    // the geometry. Equal neighbouring offsets mean a hidden row or column.
    const auto hasSize = [&](std::int64_t i) {
        return i >= 1 && static_cast<std::size_t>(i) < offsets.size()
               && offsets[static_cast<std::size_t>(i - 1)] < offsets[static_cast<std::size_t>(i)];
    };
    std::vector<std::int64_t> result;
    if (focus) {
        // Walking the set instead of the range avoids stepping over the many hidden rows. The set
        // has no order, hence the sort afterwards.
        for (const std::int64_t i : *focus)
            if (i >= range.first && i <= range.last && hasSize(i))
                result.push_back(i);
        std::sort(result.begin(), result.end());
        return result;
    }
    // The neutral range 1...1 looks like a real one here, so without a focus a rect that is not
    // finite still lists row 1 if that row has a size.
    for (std::int64_t i = range.first; i <= range.last; ++i)
        if (hasSize(i))
            result.push_back(i);
    return result;
}

std::vector<std::int64_t> SheetGeometry::visibleRows(const Rect &rect) const {
    return visibleIndexes(m_data->rowOffsets, rowRange(rect), m_data->focusedRows);
}

std::vector<std::int64_t> SheetGeometry::visibleColumns(const Rect &rect) const {
    return visibleIndexes(m_data->columnOffsets, columnRange(rect), m_data->focusedColumns);
}

// A linear search in the sheet's order, so the first of two overlapping merges wins. The pointer
// leads into the shared data and must not outlive the last geometry that holds it.
const CellRange *SheetGeometry::mergeContaining(std::int64_t row, std::int64_t column) const {
    for (const CellRange &merge : m_data->merges)
        if (row >= merge.minRow && row <= merge.maxRow && column >= merge.minColumn
            && column <= merge.maxColumn)
            return &merge;
    return nullptr;
}

std::optional<CellRef> SheetGeometry::cell(excelmodel::Point point) const {
    const excelmodel::Size total = size();
    // The far edges are excluded here because index clamps: without this test a point beyond the
    // sheet would report the last row or column.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || point.x < 0 || point.y < 0
        || point.x >= total.width || point.y >= total.height)
        return std::nullopt;
    const std::int64_t row = index(m_data->rowOffsets, point.y);
    const std::int64_t column = index(m_data->columnOffsets, point.x);
    if (const CellRange *merge = mergeContaining(row, column))
        return CellRef(merge->minRow, merge->minColumn);
    return CellRef(row, column);
}

Rect SheetGeometry::plainCellRect(std::int64_t row, std::int64_t column) const noexcept {
    // Within these bounds both the near edge, at number - 1, and the far edge, at the number
    // itself, exist in the offset lists.
    if (row < 1 || row > rowCount() || column < 1 || column > columnCount())
        return {};
    const auto &rowsAt = m_data->rowOffsets;
    const auto &columnsAt = m_data->columnOffsets;
    const double x = columnsAt[static_cast<std::size_t>(column - 1)];
    const double y = rowsAt[static_cast<std::size_t>(row - 1)];
    return {x, y, columnsAt[static_cast<std::size_t>(column)] - x,
            rowsAt[static_cast<std::size_t>(row)] - y};
}

Rect SheetGeometry::rangeRect(const CellRange &range) const noexcept {
    if (range.minRow < 1 || range.minColumn < 1 || range.maxRow > rowCount()
        || range.maxColumn > columnCount() || range.minRow > range.maxRow
        || range.minColumn > range.maxColumn)
        return {};
    const auto &rowsAt = m_data->rowOffsets;
    const auto &columnsAt = m_data->columnOffsets;
    const double x = columnsAt[static_cast<std::size_t>(range.minColumn - 1)];
    const double y = rowsAt[static_cast<std::size_t>(range.minRow - 1)];
    // Only the two outer edges are read, so hidden rows and columns inside the range add nothing
    // to its size.
    return {x, y, columnsAt[static_cast<std::size_t>(range.maxColumn)] - x,
            rowsAt[static_cast<std::size_t>(range.maxRow)] - y};
}

Rect SheetGeometry::cellRect(CellRef cell) const {
    // Stored merges lie inside the geometry, so a cell outside it matches none and gets the zero
    // rect from plainCellRect.
    if (const CellRange *merge = mergeContaining(cell.row, cell.column))
        return rangeRect(*merge);
    return plainCellRect(cell.row, cell.column);
}

namespace {

// A side of a picture frame: at least 0.01, and 0.01 for a side that is not a number.
double frameSide(double side) noexcept {
    // The comparison is written so that a NaN fails it and takes the minimum.
    return side >= 0.01 ? side : 0.01;
}

// The offset entry of a 1-based marker position clamped to 1...offsets.size(): the near edge
// of that row or column, the far edge of the sheet past the last one.
double markerEdge(const std::vector<double> &offsets, std::int64_t position) noexcept {
    // For three columns the list has four entries. Position 2 reads entry 1, the left edge of
    // column 2; position 9 is clamped to 4 and reads the right edge of the sheet; position 0 reads
    // entry 0.
    const auto last = static_cast<std::int64_t>(offsets.size());
    return offsets[static_cast<std::size_t>(std::clamp<std::int64_t>(position, 1, last) - 1)];
}

} // namespace

Rect SheetGeometry::pictureFrame(const excelengine::SourcePicture &picture) const noexcept {
    return anchorFrame(picture.anchor);
}

Rect SheetGeometry::anchorFrame(const excelengine::SourceDrawing::Anchor &anchor) const noexcept {
    using Anchor = excelengine::SourceDrawing::Anchor;
    // The marker's own offset is added without a limit, so it may reach beyond its cell.
    // pictureAnchor relies on this for rectangles past the sheet.
    const auto point = [&](const excelengine::SourceDrawing::Marker &marker) {
        return excelmodel::Point{markerEdge(m_data->columnOffsets, marker.column) + marker.x,
                                 markerEdge(m_data->rowOffsets, marker.row) + marker.y};
    };
    switch (anchor.kind()) {
    case Anchor::Kind::cells: {
        const Anchor::Cells &cells = *anchor.asCells();
        const excelmodel::Point p = point(cells.from);
        const excelmodel::Point q = point(cells.to);
        return {std::min(p.x, q.x), std::min(p.y, q.y), frameSide(std::abs(q.x - p.x)),
                frameSide(std::abs(q.y - p.y))};
    }
    case Anchor::Kind::cell: {
        const Anchor::Cell &cell = *anchor.asCell();
        const excelmodel::Point p = point(cell.from);
        return {p.x, p.y, frameSide(cell.width), frameSide(cell.height)};
    }
    case Anchor::Kind::absolute: {
        const Anchor::Absolute &absolute = *anchor.asAbsolute();
        return {absolute.x, absolute.y, frameSide(absolute.width), frameSide(absolute.height)};
    }
    }
    return {};
}

excelengine::SourceDrawing::Anchor
SheetGeometry::pictureAnchor(const Rect &rect,
                             const excelengine::SourceDrawing::Anchor &like) const {
    using Anchor = excelengine::SourceDrawing::Anchor;
    // With two columns of 48 points, x = 100 gives column 2 and an offset of 52, and anchorFrame
    // adds 48 and 52 back to 100. A corner left of or above the sheet gets offset 0 in the first
    // cell, so its negative part is lost.
    const auto marker = [&](double x, double y) {
        const std::int64_t column = index(m_data->columnOffsets, x);
        const std::int64_t row = index(m_data->rowOffsets, y);
        const double dx = x - m_data->columnOffsets[static_cast<std::size_t>(column - 1)];
        const double dy = y - m_data->rowOffsets[static_cast<std::size_t>(row - 1)];
        return excelengine::SourceDrawing::Marker(column, row, dx < 0 ? 0 : dx, dy < 0 ? 0 : dy);
    };
    const double width = rect.maxX() - rect.minX();
    const double height = rect.maxY() - rect.minY();
    switch (like.kind()) {
    case Anchor::Kind::cell:
        return Anchor::cell(marker(rect.minX(), rect.minY()), width, height);
    case Anchor::Kind::cells:
        // A far corner exactly on an inner boundary is placed in the following cell with offset 0,
        // which is the same point.
        return Anchor::cells(marker(rect.minX(), rect.minY()), marker(rect.maxX(), rect.maxY()));
    // Leaves the switch for the shared return below, which also serves a kind outside the three
    // cases.
    case Anchor::Kind::absolute:
        break;
    }
    return Anchor::absolute(rect.minX(), rect.minY(), width, height);
}

double SheetGeometry::columnWidthPoints(double characters) noexcept {
    if (!std::isfinite(characters) || characters <= 0)
        return 0;
    // A width of 10 gives 75 pixels and 56.25 points; 0.5 gives 6 pixels and 4.5 points. Both
    // formulas yield 12 pixels at one character, so the widths join without a jump.
    const double pixels = characters < 1 ? characters * 12 : characters * 7 + 5;
    // Past the 64-bit range a double is already a whole number.
    const std::optional<std::int64_t> rounded = zedaridev::roundedHalfAwayFromZero(pixels);
    return (rounded ? static_cast<double>(*rounded) : pixels) * 0.75;
}

// The rounding to whole pixels in columnWidthPoints is not undone: 10.1 characters become 76
// pixels or 57 points, and 57 points come back as about 10.14.
double SheetGeometry::columnWidthCharacters(double points) noexcept {
    const double pixels = points / 0.75;
    if (std::isnan(pixels) || pixels < 0)
        return 0;
    // 12 pixels is the width of one character, where the two formulas of columnWidthPoints meet.
    if (pixels < 12)
        return pixels / 12;
    return std::max((pixels - 5) / 7, 0.0);
}

} // namespace excellayout
