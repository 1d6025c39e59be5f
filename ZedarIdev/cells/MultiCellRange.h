#pragma once

#include "ZedarIdev/cells/CellRange.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zedaridev {

/// A set of ranges, written as their A1 texts separated by blanks (A1:B2 D4) in list order: top
/// row, then left column, then text. No two members are equal (bounds and sheet); members may
/// overlap. Equality is set equality and the hash does not depend on order.
struct MultiCellRange {
    std::unordered_set<CellRange> ranges;

    MultiCellRange() = default;
    /// The set of the given ranges, duplicates dropped, no containment test.
    template <std::ranges::input_range Ranges>
    requires std::convertible_to<std::ranges::range_reference_t<Ranges>, CellRange>
    explicit MultiCellRange(const Ranges &sequence)
        : ranges(sequence.begin(), sequence.end()) {}
    MultiCellRange(std::initializer_list<CellRange> list)
        : ranges(list) {}

    friend bool operator==(const MultiCellRange &, const MultiCellRange &) = default;

    /// Reads blank-separated ranges (each as CellRange::parse, sheet prefix included); runs of
    /// blanks are one separator. Empty or all-blank text gives the empty set; any piece that does
    /// not parse makes the whole give no result. A quoted sheet name holding a blank cannot be
    /// read from this form.
    [[nodiscard]] static std::optional<MultiCellRange> parse(std::string_view text);

    /// Inserts `range` unless a member's bounds already contain it (sheets ignored); members that
    /// the new range contains stay.
    void add(const CellRange &range);
    /// add() of the text through CellRange::parse; nothing happens when it does not parse.
    void add(std::string_view rangeText);
    /// Removes the equal member (bounds and sheet); true when one was removed.
    bool remove(const CellRange &range);
    /// remove() of the text through CellRange::parse; false when it does not parse.
    bool remove(std::string_view rangeText);

    /// True when some member contains the cell (sheets ignored).
    bool contains(std::int64_t row, std::int64_t column) const noexcept;
    /// The cell's A1 text through CellRef::parse; false when it does not parse.
    bool contains(std::string_view cellText) const;

    /// The members in list order (CellRange::sortsBefore; ranges of equal text by sheet).
    std::vector<CellRange> sortedRanges() const;
    /// The members' descriptions in list order joined by single blanks ("A1 C1 A2:B3"); sheets
    /// are dropped; empty text for the empty set.
    std::string description() const;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::MultiCellRange> {
    std::size_t operator()(const zedaridev::MultiCellRange &set) const noexcept;
};
