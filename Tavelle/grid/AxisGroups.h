#pragma once

#include "ZedarIdev/sheet/Sheet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavelle {

/// One outline band of a sheet: a run of consecutive rows (or columns) at an outline level or
/// deeper. `hidden` when any of them is hidden, so that its button expands rather than collapses.
struct AxisGroup {
    bool columns = false;
    std::int64_t first = 1;
    std::int64_t last = 1;
    /// 1 or more.
    std::int64_t level = 1;
    bool hidden = false;

    /// Tells bands apart between updates: "true" or "false" for the axis, then level, first and
    /// last, colon-separated ("true:2:3:8").
    std::string id() const;
    /// "Rows 3–8" or "Columns 1–3" (numbers, not letters; an en dash between them).
    std::string title() const;
    /// "plus.square" for a hidden band, "minus.square" otherwise.
    std::string systemImage() const;

    friend bool operator==(const AxisGroup &, const AxisGroup &) = default;
};

/// The bands of `sheet`'s row and column settings: for each level from 1 to the deepest, the
/// runs of consecutive numbers at that level or deeper (a number of a lower level is passed
/// over, neither extending nor ending a run), top to bottom; all row bands, then all column
/// bands. A row or column without settings has level 0.
std::vector<AxisGroup> axisGroups(const zedaridev::Sheet &sheet);

} // namespace tavelle
