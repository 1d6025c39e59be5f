#pragma once

#include "ExcelLayout/ExcelLayoutEngine.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ExcelModel/ExcelScene.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace excellayout {

/// A one-entry cache of the scene of a window's viewport. The viewport is widened outward to a
/// grid of 256-point squares, so scrolling within the widened rectangle is served from the
/// cached scene; a new scene is laid out only when the rectangle moves to other squares or the
/// revision, sheet, sheet size or formula display changes.
///
/// The session, drawings, pictures and geometry (but for its total size) are not part of the
/// key: the caller changes the revision whenever they change. Owned by one window and used on
/// the main thread only; no lock.
class ExcelLayoutCache {
public:
    ExcelLayoutCache() = default;
    ExcelLayoutCache(const ExcelLayoutCache &) = delete;
    ExcelLayoutCache &operator=(const ExcelLayoutCache &) = delete;

    /// The scene of the snapped viewport, laid out again only when its key changed. A viewport
    /// whose standardised origin or extent is not finite, or whose width or height is 0, gives
    /// the empty scene and leaves the cache as it was.
    excelmodel::ExcelScene scene(const zedaridev::Workbook &workbook, std::int64_t sheetIndex,
                                 const SheetGeometry &geometry, std::int64_t revision,
                                 bool showFormulas, ExcelLayoutEngine::Session *calculation,
                                 std::span<const excelengine::SourceDrawing> drawings,
                                 std::span<const excelengine::SourcePicture> pictures,
                                 const excelmodel::Rect &viewport);

    /// The viewport widened outward to multiples of 256 points, origin at least 0 and each side
    /// at least 256; none when the viewport is not valid (see `scene`).
    [[nodiscard]] static std::optional<excelmodel::Rect>
    snappedViewport(const excelmodel::Rect &viewport);
    /// The key of a scene: revision, sheet index, sheet width and height (the last column and
    /// row offsets), showFormulas and the snapped rectangle, joined by ":", each double in its
    /// shortest round-trip text.
    static std::string key(std::int64_t revision, std::int64_t sheetIndex,
                           excelmodel::Size sheetSize, bool showFormulas,
                           const excelmodel::Rect &snapped);

    /// Scenes laid out by this cache since it was made.
    std::int64_t generationCount() const noexcept { return m_generationCount; }

private:
    std::string m_key;
    std::optional<excelmodel::ExcelScene> m_cached;
    std::int64_t m_generationCount = 0;
};

} // namespace excellayout
