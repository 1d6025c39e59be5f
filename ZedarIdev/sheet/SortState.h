#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/support/FieldHash.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace zedaridev {

/// One sort key. The range keeps its optional sheet name, which takes part in equality.
struct SortCondition {
    CellRange range{};
    bool descending = false;

    void hashInto(Hasher &hasher) const { feedFields(hasher, range, descending); }

    friend bool operator==(const SortCondition &, const SortCondition &) = default;
};

/// The sort remembered with a sheet's autofilter.
struct SortState {
    /// The sorted range, its optional sheet name included.
    CellRange range{};
    /// Sort keys, most significant first.
    std::vector<SortCondition> conditions{};
    /// Text comparison tells upper from lower case.
    bool caseSensitive = false;
    /// True: columns are sorted left to right (the keys are rows); false: rows are sorted.
    bool byColumn = false;

    void hashInto(Hasher &hasher) const {
        feedFields(hasher, range, conditions, caseSensitive, byColumn);
    }

    friend bool operator==(const SortState &, const SortState &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::SortCondition> : zedaridev::HashByHashInto<zedaridev::SortCondition> {};

template <>
struct std::hash<zedaridev::SortState> : zedaridev::HashByHashInto<zedaridev::SortState> {};
