/*
 * Keeps column formatting as non-overlapping runs keyed by first column, so a wide span costs one
 * map entry. `assign` cuts existing runs at the edges of a new span and replaces what lies
 * between, so the latest assignment wins.
 */
#include "DovevADAZ/reader/ColumnRuns.h"

#include "ZedarIdev/cells/CellRef.h"

#include <algorithm>
#include <iterator>

namespace dovevadaz {

void ColumnRuns::splitAt(std::int64_t column) {
    auto after = m_runs.upper_bound(column);
    if (after == m_runs.begin())
        return;
    auto run = std::prev(after);
    if (run->first == column || run->second.last < column)
        return;
    // Splitting 1–10 at 4 leaves 1–3 and adds 4–10 with the same dimension.
    Run tail{run->second.last, run->second.dimension};
    run->second.last = column - 1;
    m_runs.emplace_hint(after, column, std::move(tail));
}

void ColumnRuns::assign(std::int64_t first, std::int64_t last,
                        const zedaridev::ColumnDimension &dimension) {
    first = std::max<std::int64_t>(first, 1);
    last = std::min<std::int64_t>(last, zedaridev::CellRef::columnLimit);
    if (last < first)
        return;
    splitAt(first);
    // A span reaching the last column has nothing after it to cut off.
    if (last < zedaridev::CellRef::columnLimit)
        splitAt(last + 1);
    // Every run now lies wholly inside or wholly outside the span.
    auto begin = m_runs.lower_bound(first);
    auto end = m_runs.upper_bound(last);
    auto hint = m_runs.erase(begin, end);
    m_runs.emplace_hint(hint, first, Run{last, dimension});
}

std::map<std::int64_t, zedaridev::ColumnDimension> ColumnRuns::columns() const {
    std::map<std::int64_t, zedaridev::ColumnDimension> columns;
    for (const auto &[first, run] : m_runs) {
        // Default runs are stored because they override earlier ones, but they yield no columns.
        if (run.dimension.isDefault())
            continue;
        for (std::int64_t column = first; column <= run.last; ++column)
            columns.emplace_hint(columns.end(), column, run.dimension);
    }
    return columns;
}

} // namespace dovevadaz
