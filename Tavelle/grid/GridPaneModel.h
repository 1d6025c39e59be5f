#pragma once

#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/state/ViewportState.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavelle {

class EditorState;
class Scheduler;

/// The zoom a pinch or a command can reach.
inline constexpr double minimumZoom = 0.25;
inline constexpr double maximumZoom = 4;

/// The frozen panes the grid shows: the first unfrozen cell and the zoomed width of the frozen
/// columns and height of the frozen rows.
struct GridFrozenPanes {
    std::optional<zedaridev::CellRef> split;
    zedaridev::Size size;
    friend bool operator==(const GridFrozenPanes &, const GridFrozenPanes &) = default;
};

/// The sheet's `freezePanes` as the grid shows them: none under flag focus; a split beyond the
/// layout freezes all the layout covers on that axis.
GridFrozenPanes gridFrozenPanes(const excellayout::SheetGeometry &geometry,
                                const std::optional<zedaridev::CellRef> &freezePanes,
                                bool focusFlags, double zoom);

/// The grid's accessibility value: zoom × 100 truncated toward zero, then "%" (123% for 1.236).
std::string zoomAccessibilityValue(double zoom);
/// The text of the overlay shown during a pinch: zoom × 100 rounded half away from zero, then
/// "%" (124% for 1.236).
std::string zoomOverlayText(double zoom);

/// What a pinch recorded when it began: the zoom, the visible area's origin and the pinch's
/// location in the visible area.
struct GridPinchStart {
    double zoom = 1;
    zedaridev::Point origin;
    zedaridev::Point anchor;
};

/// The zoom and origin a pinch of total `magnification` since `start` gives: the zoom clamped to
/// 0.25...4 and snapped to 1 within 0.045 of it; the origin keeps the sheet point under the
/// anchor where it was, never negative.
std::pair<double, zedaridev::Point> pinchedZoom(const GridPinchStart &start, double magnification);

/// The headers a strip marks as selected: the selection's columns when it spans every row (its
/// rows for the row strip when it spans every column), lowest first; none otherwise.
std::optional<std::pair<std::int64_t, std::int64_t>>
selectedHeaders(const zedaridev::CellRange &selection, bool columns);

/// One visible cell of a row of the grid's accessibility table: its column, its on-screen width
/// and the cell it shows, absent for further columns of a merged cell already reported.
struct AccessibilityCell {
    std::int64_t id = 0;
    double width = 0;
    std::optional<zedaridev::CellRef> ref;
    friend bool operator==(const AccessibilityCell &, const AccessibilityCell &) = default;
};

/// One visible row of the grid's accessibility table: its number, its on-screen height and its
/// cells.
struct AccessibilityRow {
    std::int64_t id = 0;
    double height = 0;
    std::vector<AccessibilityCell> cells;
    friend bool operator==(const AccessibilityRow &, const AccessibilityRow &) = default;
};

/// The visible rows and cells of `viewport` (the visible area in the grid's document
/// coordinates, the headers included) at `zoom`, clipped to the area right of and below the
/// header strips; rows of no height are left out and each merged cell is reported once.
std::vector<AccessibilityRow> accessibilityRows(const excellayout::SheetGeometry &geometry,
                                                const zedaridev::Rect &viewport, double zoom,
                                                GridChrome chrome = {});

/// Keeps the notice that flags are not saved for 4 seconds: `update`, called on every update of
/// the window, starts the wait when `showFlagHint` rises and drops it when the notice went
/// first. The wait ends by clearing `showFlagHint`; it is held by this object, so it does
/// nothing once the window is gone.
class FlagHintTask {
public:
    static constexpr std::chrono::seconds duration{4};

    void update(EditorState &state, Scheduler &scheduler);
    bool running() const noexcept { return m_task != nullptr; }

private:
    std::shared_ptr<int> m_task;
};

} // namespace tavelle
