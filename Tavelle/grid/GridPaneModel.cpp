/*
 * Works out what the grid shows around its cells: the zoomed frozen size, the zoom texts, the
 * result of a pinch, the selected headers and the accessibility table. These free functions
 * compute from their arguments alone and keep no state. FlagHintTask is the exception: it holds a
 * token that both marks a running wait and ties the scheduled callback to the object.
 */
#include "Tavelle/grid/GridPaneModel.h"

#include "Tavelle/grid/FrozenStrips.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/Scheduler.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace tavelle {

GridFrozenPanes gridFrozenPanes(const excellayout::SheetGeometry &geometry,
                                const std::optional<zedaridev::CellRef> &freezePanes,
                                bool focusFlags, double zoom) {
    const auto split = frozenSplit(geometry, freezePanes, focusFlags);
    if (!split)
        return {};
    // Only the size comes from the computed split; the cell is the sheet's own freezePanes,
    // unchanged. A split of 100 by 40 at zoom 1.5 gives a size of 150 by 60.
    return {freezePanes, {zoom * split->width, zoom * split->height}};
}

std::string zoomAccessibilityValue(double zoom) {
    return std::to_string(static_cast<std::int64_t>(std::trunc(zoom * 100))) + "%";
}

std::string zoomOverlayText(double zoom) {
    return std::to_string(static_cast<std::int64_t>(std::round(zoom * 100))) + "%";
}

std::pair<double, zedaridev::Point> pinchedZoom(const GridPinchStart &start, double magnification) {
    double zoom = std::clamp(start.zoom * magnification, minimumZoom, maximumZoom);
    // std::clamp passes a NaN through, because its comparisons are false, so the zoom falls back
    // to the one the pinch began with.
    if (std::isnan(zoom))
        zoom = start.zoom;
    if (std::abs(zoom - 1) <= 0.045)
        zoom = 1;
    // The ratio is taken after clamping and snapping, so the origin fits the zoom that is
    // returned. From zoom 1, origin 100 and anchor 50, doubling gives 150 * 2 - 50 = 250, and (250
    // + 50) / 2 is still sheet point 150. start.zoom must not be zero.
    const double ratio = zoom / start.zoom;
    const zedaridev::Point origin{
        std::max(0.0, (start.origin.x + start.anchor.x) * ratio - start.anchor.x),
        std::max(0.0, (start.origin.y + start.anchor.y) * ratio - start.anchor.y)};
    return {zoom, origin};
}

std::optional<std::pair<std::int64_t, std::int64_t>>
selectedHeaders(const zedaridev::CellRange &selection, bool columns) {
    if (columns && selection.minRow == 1 && selection.maxRow == zedaridev::CellRef::rowLimit)
        return std::pair{selection.minColumn, selection.maxColumn};
    if (!columns && selection.minColumn == 1
        && selection.maxColumn == zedaridev::CellRef::columnLimit)
        return std::pair{selection.minRow, selection.maxRow};
    return std::nullopt;
}

std::vector<AccessibilityRow> accessibilityRows(const excellayout::SheetGeometry &geometry,
                                                const zedaridev::Rect &viewport, double zoom,
                                                GridChrome chrome) {
    const double headerWidth = chrome.headerWidth() / zoom;
    const double headerHeight = chrome.headerHeight() / zoom;
    // This rectangle starts at the viewport's edge, beneath the headers, so it can take in lines
    // that the headers hide. Their clipped size comes out as zero and they are skipped below.
    const zedaridev::Rect visible{std::max(0.0, viewport.minX() / zoom - headerWidth),
                                  std::max(0.0, viewport.minY() / zoom - headerHeight),
                                  viewport.width / zoom, viewport.height / zoom};
    const double contentMinX = chrome.headerWidth();
    const double contentMinY = chrome.headerHeight();
    const double contentMaxX = contentMinX + std::max(0.0, viewport.width - contentMinX);
    const double contentMaxY = contentMinY + std::max(0.0, viewport.height - contentMinY);
    // The on-screen extent of [start, end) sheet points along one axis, clipped to the content.
    const auto clipped = [zoom](double start, double end, double header, double origin,
                                double minimum, double maximum) {
        // At zoom 2 with a header of 20 sheet points (40 on screen) and an origin of 120, a column
        // from 50 to 90 runs from 20 to 100 on screen; the header cuts the start to 40, leaving 60
        // of its 80 points.
        const double from = std::max((start + header) * zoom - origin, minimum);
        const double to = std::min((end + header) * zoom - origin, maximum);
        return std::max(0.0, to - from);
    };

    const auto &columnOffsets = geometry.columnOffsets();
    const auto &rowOffsets = geometry.rowOffsets();
    std::vector<std::pair<std::int64_t, double>> columns;
    for (const std::int64_t column : geometry.visibleColumns(visible))
        columns.emplace_back(column,
                             clipped(columnOffsets[static_cast<std::size_t>(column - 1)],
                                     columnOffsets[static_cast<std::size_t>(column)], headerWidth,
                                     viewport.minX(), contentMinX, contentMaxX));

    std::vector<AccessibilityRow> rows;
    std::unordered_set<zedaridev::CellRef> seen;
    for (const std::int64_t row : geometry.visibleRows(visible)) {
        const double top = rowOffsets[static_cast<std::size_t>(row - 1)];
        const double bottom = rowOffsets[static_cast<std::size_t>(row)];
        const double height =
            clipped(top, bottom, headerHeight, viewport.minY(), contentMinY, contentMaxY);
        if (height <= 0)
            continue;
        AccessibilityRow entry{row, height, {}};
        for (const auto &[column, width] : columns) {
            if (width <= 0)
                continue;
            const double left = columnOffsets[static_cast<std::size_t>(column - 1)];
            const double right = columnOffsets[static_cast<std::size_t>(column)];
            AccessibilityCell cell{column, width, std::nullopt};
            // The middle of the slot is looked up, and only the first slot to reach a given cell
            // gets the reference. A merge over two rows and two columns reports it in its first
            // visible slot; the other three keep their widths but no reference. Slots of no width
            // were skipped before this, so they cannot use up the report.
            if (const auto hit = geometry.cell({(left + right) / 2, (top + bottom) / 2});
                hit && seen.insert(*hit).second)
                cell.ref = hit;
            entry.cells.push_back(cell);
        }
        rows.push_back(std::move(entry));
    }
    return rows;
}

void FlagHintTask::update(EditorState &state, Scheduler &scheduler) {
    if (!state.display().showFlagHint().peek()) {
        // Dropping the token expires the weak pointer given to the scheduler, which calls off the
        // pending wait. A later rise of the notice makes a new token, so an old wait cannot cut
        // the new one short.
        m_task.reset();
        return;
    }
    if (m_task)
        return;
    m_task = std::make_shared<int>(0);
    scheduler.postAfter(duration, std::weak_ptr<const void>(m_task), [this, &state] {
        // The token goes first, so running() is already false for whatever reacts to the flag
        // being cleared. The callback holds state by reference, so state must live as long as the
        // wait can still fire.
        m_task.reset();
        if (state.display().showFlagHint().peek())
            state.display().setShowFlagHint(false);
    });
}

} // namespace tavelle
