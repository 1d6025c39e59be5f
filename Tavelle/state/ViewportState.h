#pragma once

#include "Tavelle/state/Observation.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

namespace tavelle {

/// The grid's own sizes, given in points and drawn at the point scale whatever the zoom: the
/// header margin before the cells, the header labels, hit zones and outlines.
struct GridChrome {
    /// The row header strip's width and the column header strip's height, in points.
    static constexpr double rowHeaderPoints = 52;
    static constexpr double columnHeaderPoints = 32;
    /// Pixels a point of chrome takes: the point scale.
    double scale = 1;
    double pixels(double points) const { return points * scale; }
    /// The header margin in whole pixels, so that cells on whole pixels stay there.
    double headerWidth() const { return std::round(pixels(rowHeaderPoints)); }
    double headerHeight() const { return std::round(pixels(columnHeaderPoints)); }
    friend bool operator==(const GridChrome &, const GridChrome &) = default;
};

/// The zoom and the grid's visible rectangle: as scrolled, as settled after scrolling, its
/// size, and the region around it for which overlays are laid out.
class ViewportState {
public:
    ViewportState() = default;
    ViewportState(const ViewportState &) = delete;
    ViewportState &operator=(const ViewportState &) = delete;

    const Tracked<double> &zoom() const { return m_zoom; }
    void setZoom(double value) { m_zoom.set(std::move(value)); }
    /// Device-independent pixels a point takes at zoom 1: the logical DPI of the screen the
    /// window is on over 72 (4/3 at 96 DPI), set by the window; 1 until it is set.
    const Tracked<double> &pointScale() const { return m_pointScale; }
    void setPointScale(double value) { m_pointScale.set(std::move(value)); }
    /// Pixels a sheet point takes in the grid: the zoom times `pointScale`. The viewport, the
    /// drawn region and every view length of the grid are in these pixels; the zoom itself
    /// stays what the user chose (its texts and limits).
    double gridScale() const { return m_zoom.get() * m_pointScale.get(); }
    /// `gridScale` without registering the reader.
    double gridScalePeek() const { return m_zoom.peek() * m_pointScale.peek(); }
    /// The chrome at the point scale, without registering the reader.
    GridChrome chromePeek() const { return {m_pointScale.peek()}; }
    const Tracked<zedaridev::Size> &viewportSize() const { return m_viewportSize; }
    void setViewportSize(zedaridev::Size value) { m_viewportSize.set(std::move(value)); }
    /// The viewport 0.25 s after its last change, once no live scroll runs.
    const Tracked<zedaridev::Rect> &settledViewport() const { return m_settledViewport; }
    void setSettledViewport(zedaridev::Rect value) { m_settledViewport.set(std::move(value)); }
    /// The region around the viewport for which overlays are laid out.
    const Tracked<zedaridev::Rect> &drawnRegion() const { return m_drawnRegion; }
    void setDrawnRegion(zedaridev::Rect value) { m_drawnRegion.set(std::move(value)); }
    /// The grid's visible rectangle; notifies no one.
    const zedaridev::Rect &viewport() const { return m_viewport; }
    void setViewport(zedaridev::Rect value) { m_viewport = std::move(value); }
    /// Scrolls the viewport to `origin`, keeping its size.
    void setOrigin(zedaridev::Point origin) {
        m_viewport.x = origin.x;
        m_viewport.y = origin.y;
    }
    /// A live scroll runs; the viewport does not settle meanwhile.
    const bool &scrolling() const { return m_scrolling; }
    void setScrolling(bool value) { m_scrolling = std::move(value); }

    /// Number of the latest settle request, wrapping.
    std::uint64_t settleGeneration() const { return m_settleGeneration; }
    /// Starts a settle request and returns its number; a later request supersedes it.
    std::uint64_t requestSettle() { return ++m_settleGeneration; }
    /// Held weakly by a scheduled settle, so that a closed window is not kept alive.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

private:
    std::uint64_t m_settleGeneration = 0;
    Tracked<double> m_zoom{1.0};
    Tracked<double> m_pointScale{1.0};
    Tracked<zedaridev::Size> m_viewportSize{zedaridev::Size{1100, 700}};
    Tracked<zedaridev::Rect> m_settledViewport{zedaridev::Rect{0, 0, 1100, 700}};
    Tracked<zedaridev::Rect> m_drawnRegion{zedaridev::Rect{0, 0, 1280, 768}};
    zedaridev::Rect m_viewport{0, 0, 1100, 700};
    bool m_scrolling{false};
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace tavelle
