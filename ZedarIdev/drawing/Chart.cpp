#include "ZedarIdev/drawing/Chart.h"

#include "ZedarIdev/drawing/detail/FieldHash.h"

#include <algorithm>
#include <cmath>

namespace zedaridev {

namespace {

// The 1-based column or row whose cell holds `position`, with cells `cellSize` points long,
// clamped to 1…limit. Clamping in floating point first keeps huge or negative positions away
// from an out-of-range conversion.
std::int64_t clampedCell(double position, double cellSize, std::int64_t limit) {
    const double index = std::trunc(position / cellSize) + 1;
    return static_cast<std::int64_t>(std::clamp(index, 1.0, static_cast<double>(limit)));
}

} // namespace

bool Chart::Kind::isKnown() const {
    for (const Kind &kind : known())
        if (kind.rawValue == rawValue)
            return true;
    return false;
}

std::optional<CellRange> Chart::resolvedAnchor() const {
    if (m_anchor)
        return m_anchor;
    if (!m_frame)
        return std::nullopt;
    const double x = m_frame->origin.x;
    const double y = m_frame->origin.y;
    const double w = m_frame->width;
    const double h = m_frame->height;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    // x + w may overflow to infinity; it then clamps to the last column like any huge value.
    const std::int64_t firstColumn = clampedCell(x, assumedColumnWidth, CellRef::columnLimit);
    const std::int64_t firstRow = clampedCell(y, assumedRowHeight, CellRef::rowLimit);
    const std::int64_t lastColumn =
        std::max(firstColumn, clampedCell(x + w - 1, assumedColumnWidth, CellRef::columnLimit));
    const std::int64_t lastRow =
        std::max(firstRow, clampedCell(y + h - 1, assumedRowHeight, CellRef::rowLimit));
    return CellRange(firstRow, firstColumn, lastRow, lastColumn);
}

void Chart::hashInto(Hasher &hasher) const {
    hasher.add(kind);
    detail::hashField(hasher, title);
    detail::addList(hasher, series);
    hasher.add(legend);
    detail::hashField(hasher, m_anchor);
    detail::hashField(hasher, m_drawingAnchor);
    detail::hashField(hasher, m_frame);
}

} // namespace zedaridev

std::size_t std::hash<zedaridev::Chart::Series>::operator()(
    const zedaridev::Chart::Series &series) const noexcept {
    zedaridev::Hasher hasher;
    hasher.add(std::string_view(series.values));
    zedaridev::detail::hashField(hasher, series.categories);
    zedaridev::detail::hashField(hasher, series.name);
    zedaridev::detail::hashField(hasher, series.nameReference);
    return hasher.value();
}
