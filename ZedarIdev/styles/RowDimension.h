#pragma once

#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace zedaridev {

/// The settings of one row that may differ from the sheet's defaults. The row number is the key
/// of the table's map, not part of the record.
///
/// A record equal to the default value (built with no arguments) carries nothing: holders drop
/// it and writers skip it, so a missing entry and a default entry mean the same. Nothing is
/// validated. Equality compares the height by numeric value, so an explicit 0.0 is not the
/// absent default and a height that is not a number equals nothing (such a record is never
/// default); a present style counts even when it equals the default cell style.
struct RowDimension {
    /// Explicit height in points; absent means the sheet's default row height.
    std::optional<double> height;
    bool hidden = false;
    /// Outline (grouping) level; 0 is ungrouped.
    std::int64_t outlineLevel = 0;
    /// The row sums up a collapsed outline group.
    bool collapsed = false;
    bool thickTop = false;
    bool thickBottom = false;
    /// Style of the whole row.
    std::optional<CellStyle> style;

    bool isDefault() const { return *this == RowDimension{}; }

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const RowDimension &, const RowDimension &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::RowDimension> {
    std::size_t operator()(const zedaridev::RowDimension &dimension) const noexcept {
        zedaridev::Hasher hasher;
        dimension.hashInto(hasher);
        return hasher.value();
    }
};
