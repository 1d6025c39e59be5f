/*
 * Keeps the last scene laid out and lays out again only when its key changes. `scene` widens the
 * viewport to a coarse grid, so small scrolls usually give the same key and reuse the scene.
 * Workbook content, session, drawings and pictures are not in the key, so a change to them shows
 * only if the caller also passes a new revision.
 */
#include "ExcelLayout/ExcelLayoutCache.h"

#include "ZedarIdev/support/NumberText.h"

#include <cmath>
#include <vector>

namespace excellayout {

namespace {

constexpr double gridStep = 256;

} // namespace

std::optional<excelmodel::Rect>
ExcelLayoutCache::snappedViewport(const excelmodel::Rect &viewport) {
    const double minX = viewport.minX();
    const double minY = viewport.minY();
    const double width = std::abs(viewport.width);
    const double height = std::abs(viewport.height);
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(width)
        || !std::isfinite(height) || !(width > 0) || !(height > 0))
        return std::nullopt;
    // Edges move outward to multiples of 256: `minX` 300 with width 500 gives x 256 and right edge
    // 1024, so width 768. A viewport wholly left of or above the sheet still gets one grid step.
    const double x = std::max(0.0, std::floor(minX / gridStep) * gridStep);
    const double y = std::max(0.0, std::floor(minY / gridStep) * gridStep);
    const double snappedWidth =
        std::max(gridStep, std::ceil((minX + width) / gridStep) * gridStep - x);
    const double snappedHeight =
        std::max(gridStep, std::ceil((minY + height) / gridStep) * gridStep - y);
    return excelmodel::Rect{x, y, snappedWidth, snappedHeight};
}

std::string ExcelLayoutCache::key(std::int64_t revision, std::int64_t sheetIndex,
                                  excelmodel::Size sheetSize, bool showFormulas,
                                  const excelmodel::Rect &snapped) {
    // The separators keep neighbouring fields apart, so 1 and 23 cannot read like 12 and 3.
    std::string text = std::to_string(revision);
    text += ':';
    text += std::to_string(sheetIndex);
    for (const double field : {sheetSize.width, sheetSize.height}) {
        text += ':';
        zedaridev::appendShortestDoubleText(text, field);
    }
    text += showFormulas ? ":true" : ":false";
    for (const double field : {snapped.x, snapped.y, snapped.width, snapped.height}) {
        text += ':';
        zedaridev::appendShortestDoubleText(text, field);
    }
    return text;
}

excelmodel::ExcelScene ExcelLayoutCache::scene(
    const zedaridev::Workbook &workbook, std::int64_t sheetIndex, const SheetGeometry &geometry,
    std::int64_t revision, bool showFormulas, ExcelLayoutEngine::Session *calculation,
    std::span<const excelengine::SourceDrawing> drawings,
    std::span<const excelengine::SourcePicture> pictures, const excelmodel::Rect &viewport) {
    const std::optional<excelmodel::Rect> snapped = snappedViewport(viewport);
    // An unusable viewport gives an empty scene and leaves the cached one in place.
    if (!snapped)
        return excelmodel::ExcelScene{};
    // The last offset is taken as the sheet's extent, or 0 when there are none.
    const auto last = [](const std::vector<double> &offsets) {
        return offsets.empty() ? 0.0 : offsets.back();
    };
    const excelmodel::Size sheetSize{last(geometry.columnOffsets()), last(geometry.rowOffsets())};
    std::string newKey = key(revision, sheetIndex, sheetSize, showFormulas, *snapped);
    if (!m_cached || newKey != m_key) {
        // The layout covers the snapped rectangle, so it serves every viewport that snaps to it.
        // The key is stored afterwards; if the layout throws, the old scene and key still match.
        m_cached = ExcelLayoutEngine::layout(workbook, sheetIndex, geometry, showFormulas,
                                             calculation, drawings, pictures, *snapped);
        m_key = std::move(newKey);
        ++m_generationCount;
    }
    return *m_cached;
}

} // namespace excellayout
