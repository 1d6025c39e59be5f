#pragma once

#include "ZedarIdev/cells/CellRef.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// An inclusive rectangle of cells, optionally naming its sheet (`sheet` holds the name as
/// written, without quotes). Ranges built by the parsers and the corner constructors have
/// minRow <= maxRow and minColumn <= maxColumn, and the geometry operations keep that; the
/// field-by-field constructor checks nothing. Enumerating a range whose minimum exceeds its
/// maximum gives empty lists, and containment tests on it are false.
///
/// Bounds are signed 64-bit; arithmetic that would leave that width clamps (or, where the
/// operation can give no result, gives none) instead of overflowing.
struct CellRange {
    std::int64_t minRow = 1;
    std::int64_t minColumn = 1;
    std::int64_t maxRow = 1;
    std::int64_t maxColumn = 1;
    std::optional<std::string> sheet;

    /// A1, no sheet.
    CellRange() = default;
    /// The values as given, unchecked.
    CellRange(std::int64_t minRow, std::int64_t minColumn, std::int64_t maxRow,
              std::int64_t maxColumn, std::optional<std::string> sheet = std::nullopt)
        : minRow(minRow)
        , minColumn(minColumn)
        , maxRow(maxRow)
        , maxColumn(maxColumn)
        , sheet(std::move(sheet)) {}
    /// The single-cell range of `cell`, no sheet.
    explicit CellRange(CellRef cell)
        : minRow(cell.row)
        , minColumn(cell.column)
        , maxRow(cell.row)
        , maxColumn(cell.column) {}
    /// The rectangle between any two opposite corners.
    CellRange(CellRef from, CellRef to, std::optional<std::string> sheet = std::nullopt);

    friend bool operator==(const CellRange &, const CellRange &) = default;

    /// Reads an optional sheet prefix (Sheet1!, 'My Sheet'!) and then a range with both corners
    /// complete and in order: B2, A1:D9, $A$1:$D$9. Whole rows or columns (A:C, 1:3), reversed
    /// corners (B2:A1) and anything RangeBounds::parse refuses give no result. Rows are limited
    /// only by ten digits and columns by three letters; callers compare with the sheet limits.
    [[nodiscard]] static std::optional<CellRange> parse(std::string_view text);

    /// B2 for a single cell, else B2:D9; the sheet is never written.
    std::string description() const;
    /// $B$2 or $B$2:$D$9; no sheet.
    std::string absoluteText() const;
    /// `description` behind the sheet name, which is always quoted: 'Sheet1'!B2:D9.
    std::string qualifiedText() const;

    CellRef bottomRight() const noexcept { return {maxRow, maxColumn}; }
    bool isSingleCell() const noexcept { return minRow == maxRow && minColumn == maxColumn; }

    struct Size {
        std::int64_t rows = 0;
        std::int64_t columns = 0;
        friend bool operator==(const Size &, const Size &) = default;
    };
    /// Rows and columns covered (max - min + 1 on each axis, clamped to 64 bits).
    Size size() const noexcept;

    bool contains(std::int64_t row, std::int64_t column) const noexcept {
        return minRow <= row && row <= maxRow && minColumn <= column && column <= maxColumn;
    }
    /// The cell's A1 text through CellRef::parse; false when it does not parse.
    bool contains(std::string_view cellText) const;
    /// True when `other`'s bounds lie within this range's (sheets ignored).
    bool contains(const CellRange &other) const noexcept {
        return minRow <= other.minRow && other.maxRow <= maxRow && minColumn <= other.minColumn
               && other.maxColumn <= maxColumn;
    }
    /// True when this range's bounds lie within `other`'s (sheets ignored).
    bool isInside(const CellRange &other) const noexcept { return other.contains(*this); }
    /// False when a equals b (bounds and sheet); otherwise a's bounds lie within b's.
    static bool isStrictlyInside(const CellRange &a, const CellRange &b) {
        return a != b && b.contains(a);
    }
    /// False when a equals b; otherwise b's bounds lie within a's.
    static bool strictlyContains(const CellRange &a, const CellRange &b) {
        return a != b && a.contains(b);
    }
    /// True when the rectangles share no cell (sheets ignored).
    bool isDisjoint(const CellRange &other) const noexcept {
        return other.maxColumn < minColumn || maxColumn < other.minColumn || other.maxRow < minRow
               || maxRow < other.minRow;
    }
    /// True when `other` names a sheet and this range names none or a different one.
    bool sheetConflicts(const CellRange &other) const noexcept {
        return other.sheet && sheet != other.sheet;
    }

    /// The shared cells, on this range's sheet; no result on a sheet conflict or when the
    /// rectangles are disjoint.
    [[nodiscard]] std::optional<CellRange> intersection(const CellRange &other) const;
    /// The smallest rectangle holding both (they need not touch), on this range's sheet; no
    /// result on a sheet conflict.
    [[nodiscard]] std::optional<CellRange> unionWith(const CellRange &other) const;
    /// The range moved by `rows` and `columns`, sheet kept; no result when the top row or left
    /// column would fall below 1 or a bound would leave 64 bits. No upper limit applies.
    [[nodiscard]] std::optional<CellRange> offset(std::int64_t rows, std::int64_t columns) const;
    /// The same move in place; the caller guarantees the new minimums are at least 1 (they are
    /// raised to 1 otherwise, so the range stays usable).
    void shift(std::int64_t rows, std::int64_t columns) noexcept;
    /// Grown by the four amounts, in this order: right, bottom, left, top. The top row and left
    /// column are raised to 1 when they would fall below it; sheet kept.
    CellRange expanded(std::int64_t right, std::int64_t bottom, std::int64_t left,
                       std::int64_t top) const;
    /// Shrunk by the four amounts (right, bottom, left, top); no result when nothing is left.
    [[nodiscard]] std::optional<CellRange> inset(std::int64_t right, std::int64_t bottom,
                                                 std::int64_t left, std::int64_t top) const;

    /// The enumerations below throw std::length_error when the range holds more than
    /// CellRef::enumerationLimit cells, and give empty lists for a range with reversed bounds.

    /// One list per row, top to bottom, each left to right.
    std::vector<std::vector<CellRef>> rows() const;
    /// One list per column, left to right, each top to bottom.
    std::vector<std::vector<CellRef>> columns() const;
    /// Every cell, row by row, left to right.
    std::vector<CellRef> cells() const;
    std::vector<CellRef> topEdgeCells() const;
    std::vector<CellRef> bottomEdgeCells() const;
    std::vector<CellRef> leftEdgeCells() const;
    std::vector<CellRef> rightEdgeCells() const;

    /// The order of ranges in a list: top row, then left column, then `description` text, so
    /// A1 before A1:B2 and A1:B10 before A1:B2. Ranges with equal texts are not ordered.
    static bool sortsBefore(const CellRange &a, const CellRange &b);
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CellRange> {
    std::size_t operator()(const zedaridev::CellRange &range) const noexcept;
};
