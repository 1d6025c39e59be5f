#pragma once

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <optional>
#include <utility>

namespace tavelle {

/// What the grid's pointer handling keeps between events: a pinch in progress and when the last
/// one ended, the last tapped cell for double taps, and whether the drag under way points a
/// reference into the formula. Times are in seconds of the gesture handling's clock.
class PointerGestures {
public:
    /// What a pinch captured when it started: its time and two points of the gesture handling.
    struct PinchStart {
        double time = 0;
        zedaridev::Point first;
        zedaridev::Point second;
    };

    PointerGestures() = default;
    PointerGestures(const PointerGestures &) = delete;
    PointerGestures &operator=(const PointerGestures &) = delete;

    const std::optional<PinchStart> &pinchStart() const { return m_pinchStart; }
    void setPinchStart(std::optional<PinchStart> value) { m_pinchStart = value; }
    double lastPinchEnded() const { return m_lastPinchEnded; }
    void setLastPinchEnded(double value) { m_lastPinchEnded = value; }
    /// The last tapped cell and when.
    const std::optional<std::pair<zedaridev::CellRef, double>> &lastCellTap() const {
        return m_lastCellTap;
    }
    void setLastCellTap(std::optional<std::pair<zedaridev::CellRef, double>> value) {
        m_lastCellTap = value;
    }
    /// Decided once per drag on the grid: whether it points a reference into the formula.
    const std::optional<bool> &formulaDrag() const { return m_formulaDrag; }
    void setFormulaDrag(std::optional<bool> value) { m_formulaDrag = value; }

private:
    std::optional<PinchStart> m_pinchStart;
    double m_lastPinchEnded = 0;
    std::optional<std::pair<zedaridev::CellRef, double>> m_lastCellTap;
    std::optional<bool> m_formulaDrag;
};

} // namespace tavelle
