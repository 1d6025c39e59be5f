/*
 * Turns A1 range texts into rectangles and back, derives new rectangles from old ones, and lists
 * the cells they cover. Text passes through the sheet prefix split and RangeBounds::parse before a
 * range is built, and output text is assembled from the two corner cells. Sums on bounds saturate
 * or are checked for overflow, because a bound may hold any 64-bit value. Listing turns away
 * reversed bounds, checks the count against CellRef::enumerationLimit before reserving memory, and
 * leaves each loop before the index could pass the last one.
 */
#include "ZedarIdev/cells/CellRange.h"

#include "ZedarIdev/cells/RangeBounds.h"
#include "ZedarIdev/cells/SheetNames.h"
#include "ZedarIdev/cells/detail/A1Text.h"
#include "ZedarIdev/support/Hash.h"

#include <algorithm>
#include <stdexcept>

namespace zedaridev {

using detail::saturatingAdd;
using detail::saturatingSubtract;

namespace {

/// Cells in `count` rows or columns; refuses lists too large to build.
std::size_t checkedCount(std::int64_t count) {
    // Exactly 33,554,432 cells are still accepted; one more throws.
    if (count > CellRef::enumerationLimit)
        throw std::length_error("A list of more than 33554432 cells cannot be built.");
    // A negative count becomes 0 here, since the cast to an unsigned size would turn it into a
    // huge number.
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

/// Cells in a range of at least one row and one column; refuses ranges too large to list.
std::size_t cellCount(CellRange::Size extent) {
    // Dividing avoids a product that could overflow. With 16,384 columns the quotient is 2,048, so
    // 2,049 rows are refused; with more columns than the limit the quotient is 0 and even one row
    // is refused. Columns must be at least 1, or this would divide by zero.
    if (extent.rows > CellRef::enumerationLimit / extent.columns)
        return checkedCount(CellRef::enumerationLimit + 1);
    return checkedCount(extent.rows * extent.columns);
}

/// Cells from (row, firstColumn) to (row, lastColumn), or down a column when `alongRow` is false.
std::vector<CellRef> line(std::int64_t fixed, std::int64_t first, std::int64_t last,
                          bool alongRow) {
    std::vector<CellRef> cells;
    // Tests only the axis being walked; callers check the fixed axis themselves.
    if (last < first)
        return cells;
    cells.reserve(checkedCount(saturatingAdd(saturatingSubtract(last, first), 1)));
    for (std::int64_t i = first;; ++i) {
        cells.push_back(alongRow ? CellRef(fixed, i) : CellRef(i, fixed));
        if (i == last) // stop before ++i could pass INT64_MAX
            break;
    }
    return cells;
}

} // namespace

// Each axis is sorted on its own, so the corners may be any opposite pair: B9 and D2 give B2:D9.
CellRange::CellRange(CellRef from, CellRef to, std::optional<std::string> sheet)
    : minRow(std::min(from.row, to.row))
    , minColumn(std::min(from.column, to.column))
    , maxRow(std::max(from.row, to.row))
    , maxColumn(std::max(from.column, to.column))
    , sheet(std::move(sheet)) {}

std::optional<CellRange> CellRange::parse(std::string_view text) {
    std::optional<std::string> sheet;
    std::string_view rest = text;
    if (auto prefix = detail::splitSheetPrefixView(text)) {
        sheet = std::move(prefix->sheet);
        rest = prefix->rest;
    }
    const auto bounds = RangeBounds::parse(rest);
    // A whole-column or whole-row text leaves some bounds unset, so all four must be present
    // before they are dereferenced below.
    if (!bounds || !bounds->minRow || !bounds->minColumn || !bounds->maxRow || !bounds->maxColumn)
        return std::nullopt;
    // Reversed corners are refused here rather than swapped, because the constructor used below
    // stores its values unchecked.
    if (*bounds->maxColumn < *bounds->minColumn || *bounds->maxRow < *bounds->minRow)
        return std::nullopt;
    return CellRange(*bounds->minRow, *bounds->minColumn, *bounds->maxRow, *bounds->maxColumn,
                     std::move(sheet));
}

std::string CellRange::description() const {
    std::string text = CellRef(minRow, minColumn).description();
    if (!isSingleCell()) {
        text.push_back(':');
        text += CellRef(maxRow, maxColumn).description();
    }
    return text;
}

std::string CellRange::absoluteText() const {
    std::string text = CellRef(minRow, minColumn).absoluteText();
    if (!isSingleCell()) {
        text.push_back(':');
        text += CellRef(maxRow, maxColumn).absoluteText();
    }
    return text;
}

std::string CellRange::qualifiedText() const {
    if (!sheet)
        return description();
    // Only the sheet name is quoted; the cell part is the same relative text as `description`.
    return quoteSheetName(*sheet) + "!" + description();
}

// B2:D9 gives 9 - 2 + 1 = 8 rows and 4 - 2 + 1 = 3 columns. Reversed bounds give zero or negative
// extents, so the listing methods test the bounds before they use this.
CellRange::Size CellRange::size() const noexcept {
    return {saturatingAdd(saturatingSubtract(maxRow, minRow), 1),
            saturatingAdd(saturatingSubtract(maxColumn, minColumn), 1)};
}

bool CellRange::contains(std::string_view cellText) const {
    const auto cell = CellRef::parse(cellText);
    // A text with a sheet prefix does not parse as a cell and therefore counts as not contained.
    return cell && contains(cell->row, cell->column);
}

std::optional<CellRange> CellRange::intersection(const CellRange &other) const {
    // The sheet test is one-sided: a range with a sheet accepts an `other` without one, but a
    // range without a sheet refuses an `other` that names one. Swapping the operands can therefore
    // change the result.
    if (sheetConflicts(other) || isDisjoint(other))
        return std::nullopt;
    // The larger minimums and smaller maximums bound the overlap: A1:D9 with C3:F12 gives C3:D9.
    // For ordered inputs the disjoint test above ensures that the result is ordered too.
    return CellRange(std::max(minRow, other.minRow), std::max(minColumn, other.minColumn),
                     std::min(maxRow, other.maxRow), std::min(maxColumn, other.maxColumn), sheet);
}

std::optional<CellRange> CellRange::unionWith(const CellRange &other) const {
    if (sheetConflicts(other))
        return std::nullopt;
    return CellRange(std::min(minRow, other.minRow), std::min(minColumn, other.minColumn),
                     std::max(maxRow, other.maxRow), std::max(maxColumn, other.maxColumn), sheet);
}

std::optional<CellRange> CellRange::offset(std::int64_t rows, std::int64_t columns) const {
    // The zeros are placeholders that the additions below overwrite; this object is returned only
    // when all four sums fit.
    CellRange moved(0, 0, 0, 0, sheet);
    if (__builtin_add_overflow(minRow, rows, &moved.minRow)
        || __builtin_add_overflow(minColumn, columns, &moved.minColumn)
        || __builtin_add_overflow(maxRow, rows, &moved.maxRow)
        || __builtin_add_overflow(maxColumn, columns, &moved.maxColumn))
        return std::nullopt;
    // Testing the minimums is enough for an ordered range, whose maximums are no smaller. B2:D9
    // moved by (-1, -1) gives A1:C8; moved by (-2, 0) it would start in row 0 and gives none.
    if (moved.minRow < 1 || moved.minColumn < 1)
        return std::nullopt;
    return moved;
}

void CellRange::shift(std::int64_t rows, std::int64_t columns) noexcept {
    minRow = std::max<std::int64_t>(saturatingAdd(minRow, rows), 1);
    minColumn = std::max<std::int64_t>(saturatingAdd(minColumn, columns), 1);
    maxRow = saturatingAdd(maxRow, rows);
    maxColumn = saturatingAdd(maxColumn, columns);
}

CellRange CellRange::expanded(std::int64_t right, std::int64_t bottom, std::int64_t left,
                              std::int64_t top) const {
    // Growing B2:C3 by right 1, bottom 1, left 5, top 1 gives A1:D4: the left column would be -3
    // and is raised to 1.
    return CellRange(std::max<std::int64_t>(saturatingSubtract(minRow, top), 1),
                     std::max<std::int64_t>(saturatingSubtract(minColumn, left), 1),
                     saturatingAdd(maxRow, bottom), saturatingAdd(maxColumn, right), sheet);
}

std::optional<CellRange> CellRange::inset(std::int64_t right, std::int64_t bottom,
                                          std::int64_t left, std::int64_t top) const {
    CellRange shrunk(saturatingAdd(minRow, top), saturatingAdd(minColumn, left),
                     saturatingSubtract(maxRow, bottom), saturatingSubtract(maxColumn, right),
                     sheet);
    // B2:D9 shrunk by 1 on each side leaves C3:C8; by 2 on each side the columns become 4 to 2, so
    // nothing is left.
    if (shrunk.maxColumn < shrunk.minColumn || shrunk.maxRow < shrunk.minRow)
        return std::nullopt;
    return shrunk;
}

std::vector<std::vector<CellRef>> CellRange::rows() const {
    std::vector<std::vector<CellRef>> result;
    if (maxRow < minRow || maxColumn < minColumn)
        return result;
    const Size extent = size();
    // Called only for its exception: the total must be checked before the outer reserve, as `line`
    // checks just one row at a time.
    cellCount(extent);
    result.reserve(static_cast<std::size_t>(extent.rows));
    for (std::int64_t row = minRow;; ++row) {
        result.push_back(line(row, minColumn, maxColumn, /*alongRow=*/true));
        if (row == maxRow)
            break;
    }
    return result;
}

std::vector<std::vector<CellRef>> CellRange::columns() const {
    std::vector<std::vector<CellRef>> result;
    if (maxRow < minRow || maxColumn < minColumn)
        return result;
    const Size extent = size();
    // The same total check as in `rows`, made before any column is built.
    cellCount(extent);
    result.reserve(static_cast<std::size_t>(extent.columns));
    for (std::int64_t column = minColumn;; ++column) {
        result.push_back(line(column, minRow, maxRow, /*alongRow=*/false));
        if (column == maxColumn)
            break;
    }
    return result;
}

std::vector<CellRef> CellRange::cells() const {
    std::vector<CellRef> result;
    if (maxRow < minRow || maxColumn < minColumn)
        return result;
    result.reserve(cellCount(size()));
    for (std::int64_t row = minRow;; ++row) {
        for (std::int64_t column = minColumn;; ++column) {
            result.emplace_back(row, column);
            // Leaving before the increment lets a bound of INT64_MAX end the loop without
            // overflow; the row loop does the same.
            if (column == maxColumn)
                break;
        }
        if (row == maxRow)
            break;
    }
    return result;
}

// The edge methods check the axis they hold fixed and leave the other to `line`. Corners belong to
// two edges, so joining the lists repeats them: for A1:B2 the top is A1, B1 and the left is A1,
// A2.
std::vector<CellRef> CellRange::topEdgeCells() const {
    return maxRow < minRow ? std::vector<CellRef>{} : line(minRow, minColumn, maxColumn, true);
}

std::vector<CellRef> CellRange::bottomEdgeCells() const {
    return maxRow < minRow ? std::vector<CellRef>{} : line(maxRow, minColumn, maxColumn, true);
}

std::vector<CellRef> CellRange::leftEdgeCells() const {
    return maxColumn < minColumn ? std::vector<CellRef>{}
                                 : line(minColumn, minRow, maxRow, /*alongRow=*/false);
}

std::vector<CellRef> CellRange::rightEdgeCells() const {
    return maxColumn < minColumn ? std::vector<CellRef>{}
                                 : line(maxColumn, minRow, maxRow, /*alongRow=*/false);
}

bool CellRange::sortsBefore(const CellRange &a, const CellRange &b) {
    if (a.minRow != b.minRow)
        return a.minRow < b.minRow;
    if (a.minColumn != b.minColumn)
        return a.minColumn < b.minColumn;
    // Texts are built only when the top-left corners tie. They compare as characters, not numbers,
    // and omit the sheet, so ranges differing only in sheet rank as equivalent.
    return a.description() < b.description();
}

} // namespace zedaridev

std::size_t
std::hash<zedaridev::CellRange>::operator()(const zedaridev::CellRange &range) const noexcept {
    zedaridev::Hasher hasher;
    hasher.add(range.minRow).add(range.minColumn).add(range.maxRow).add(range.maxColumn);
    // Hashing the presence flag first keeps the input in step with equality, which also tells a
    // missing sheet from a present one.
    hasher.add(range.sheet.has_value());
    if (range.sheet)
        hasher.add(std::string_view(*range.sheet));
    return hasher.value();
}
