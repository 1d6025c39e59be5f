#pragma once

#include "ZedarIdev/styles/ColumnDimension.h"

#include <cstdint>
#include <map>

namespace dovevadaz {

/// Column settings gathered from a worksheet's `col` elements as runs of consecutive columns
/// that share one dimension, so that a span is applied at a cost that grows with the runs it
/// replaces, not with its columns. Spans are clamped to the sheet's columns 1 to 16,384; a later
/// span replaces what earlier ones set for its columns, also with the default dimension.
class ColumnRuns {
public:
    /// Sets columns `first` through `last` (clamped to the sheet) to `dimension`; nothing when
    /// the clamped span is empty.
    void assign(std::int64_t first, std::int64_t last, const zedaridev::ColumnDimension &dimension);

    bool empty() const noexcept { return m_runs.empty(); }
    /// Number of runs held (adjacent runs are not joined).
    std::size_t runCount() const noexcept { return m_runs.size(); }

    /// One entry per column whose dimension is not the default, at most 16,384.
    std::map<std::int64_t, zedaridev::ColumnDimension> columns() const;

private:
    struct Run {
        std::int64_t last;
        zedaridev::ColumnDimension dimension;
    };
    /// Runs keyed by their first column; they never overlap.
    std::map<std::int64_t, Run> m_runs;

    /// Makes `column` the first column of a run when a run covers it.
    void splitAt(std::int64_t column);
};

} // namespace dovevadaz
