#pragma once

#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace zedaridev {

/// The settings of one column that may differ from the sheet's defaults; the column number is
/// the key of the table's map. Default records carry nothing and are dropped by holders and
/// skipped by writers, exactly as for `RowDimension`, with the same equality rules: an explicit
/// width of 0.0 is not default, a width that is not a number equals nothing.
struct ColumnDimension {
    /// Explicit width in the file format's character-width unit; absent means the sheet's
    /// default column width.
    std::optional<double> width;
    bool hidden = false;
    /// Outline (grouping) level; 0 is ungrouped.
    std::int64_t outlineLevel = 0;
    /// The column sums up a collapsed outline group.
    bool collapsed = false;
    /// The width was set to fit the content.
    bool bestFit = false;
    /// Style of the whole column.
    std::optional<CellStyle> style;

    bool isDefault() const { return *this == ColumnDimension{}; }

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const ColumnDimension &, const ColumnDimension &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::ColumnDimension> {
    std::size_t operator()(const zedaridev::ColumnDimension &dimension) const noexcept {
        zedaridev::Hasher hasher;
        dimension.hashInto(hasher);
        return hasher.value();
    }
};
