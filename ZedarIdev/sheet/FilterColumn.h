#pragma once

#include "ZedarIdev/sheet/DateGroup.h"
#include "ZedarIdev/sheet/DynamicFilter.h"
#include "ZedarIdev/sheet/FilterCondition.h"
#include "ZedarIdev/support/FieldHash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zedaridev {

/// A top or bottom N (or N percent) criterion. `top` starts true, as the file format reads an
/// absent attribute.
struct RankFilter {
    /// True: the highest values; false: the lowest.
    bool top = true;
    /// `count` is a percentage of the rows rather than a number of items.
    bool percent = false;
    double count = 0.0;
    /// The cut-off value in effect when the criterion was last applied.
    std::optional<double> boundary{};

    void hashInto(Hasher &hasher) const { feedFields(hasher, top, percent, count, boundary); }

    friend bool operator==(const RankFilter &, const RankFilter &) = default;
};

/// A criterion by cell or font colour. `byCellColor` starts true, as the file format reads an
/// absent attribute.
struct ColorFilter {
    /// Index into the workbook's differential styles; that style's colour is the one matched.
    std::optional<std::int64_t> differentialStyleID{};
    /// True: match the cell's fill colour; false: match the font colour.
    bool byCellColor = true;

    void hashInto(Hasher &hasher) const { feedFields(hasher, differentialStyleID, byCellColor); }

    friend bool operator==(const ColorFilter &, const ColorFilter &) = default;
};

/// A criterion by conditional-format icon.
struct IconFilter {
    /// The icon set's name as the file writes it.
    std::string iconSet{};
    /// 0-based icon within the set; absent selects cells that show no icon.
    std::optional<std::int64_t> iconID{};

    void hashInto(Hasher &hasher) const { feedFields(hasher, iconSet, iconID); }

    friend bool operator==(const IconFilter &, const IconFilter &) = default;
};

/// The criteria of one column of a sheet's autofilter range, as stored; nothing evaluates them.
///
/// The file format allows one kind of criterion per column but its record can hold several;
/// `criterionCount` tells how many kinds are present so that a writer can report a column it
/// cannot write faithfully. Built as an aggregate, fields in this order.
struct FilterColumn {
    /// 0-based position of the column within the filter range.
    std::int64_t columnOffset = 0;
    /// Value list: the values to show, as text, in the file's order.
    std::vector<std::string> values{};
    /// Value list: blank cells are shown too.
    bool includesBlanks = false;
    /// Value list: dates falling in one of these groups are shown.
    std::vector<DateGroup> dateGroups{};
    /// Calendar of the value list's dates, as the file states it.
    std::optional<std::string> calendarType{};
    std::vector<FilterCondition> conditions{};
    /// True: every condition must hold; false: any one suffices.
    bool matchesAllConditions = false;
    std::optional<RankFilter> rank{};
    std::optional<DynamicFilter> dynamicFilter{};
    std::optional<ColorFilter> colorFilter{};
    std::optional<IconFilter> iconFilter{};
    /// The two button flags are independent; neither is derived from the other.
    bool buttonHidden = false;
    bool buttonShown = false;

    /// The number of criterion kinds present, 0 to 6: the value list (values, blanks or date
    /// groups, counted once), rank, conditions, dynamic, icon and colour filters. The calendar,
    /// the all-conditions flag and the buttons do not count.
    int criterionCount() const noexcept;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const FilterColumn &, const FilterColumn &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::RankFilter> : zedaridev::HashByHashInto<zedaridev::RankFilter> {};

template <>
struct std::hash<zedaridev::ColorFilter> : zedaridev::HashByHashInto<zedaridev::ColorFilter> {};

template <>
struct std::hash<zedaridev::IconFilter> : zedaridev::HashByHashInto<zedaridev::IconFilter> {};

template <>
struct std::hash<zedaridev::FilterColumn> : zedaridev::HashByHashInto<zedaridev::FilterColumn> {};
