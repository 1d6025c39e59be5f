#pragma once

#include "ExcelEngine/document/SourcePicture.h"
#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/grid/FrozenStrips.h"
#include "Tavelle/state/Scheduler.h"
#include "Tavelle/state/ViewportState.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavelle {

class WorkbookViewState;

/// The sheet point under a canvas point: the header margin taken off and the zoom divided out;
/// over the pinned frozen columns (rows) of `split` the point maps into them whatever the
/// scroll position `viewport` (the visible part of the canvas). Negative over the headers.
zedaridev::Point sheetPoint(zedaridev::Point location, double zoom, const zedaridev::Rect &viewport,
                            const std::optional<FrozenSplit> &split, GridChrome chrome = {});

/// What a click or a drag on the grid does: selects or extends, drags a range, begins editing
/// on a second click on the same cell within 0.35 s, points references into a formula being
/// typed, selects a picture or an element of the vector picture whose paths are edited, and on
/// frozen cells opens the cell context menu after a delayed single click.
///
/// Times are seconds of the scheduler's monotonic clock; the window's pinch handling writes
/// `lastPinchEnded` on the same clock. Clicks during a pinch and within 0.25 s after one are
/// ignored. Shift is read when a handler runs, not from the event. Main thread only; the
/// delayed click is a scheduler task that does nothing once this object is gone.
class GridPointer {
public:
    static constexpr double doubleClickInterval = 0.35;
    static constexpr double pinchQuietTime = 0.25;
    static constexpr std::chrono::milliseconds singleClickDelay{350};
    /// Points the pointer moves before a press becomes a drag.
    static constexpr double dragDistance = 4;
    /// How far from a path a click still picks it, in points on screen.
    static constexpr double pathTolerance = 12;

    /// `shiftHeld` reads the application's modifier flags now; `beginEditing` starts in-cell
    /// editing of the focus cell with its own content.
    GridPointer(WorkbookViewState &view, Scheduler &scheduler, std::function<bool()> shiftHeld,
                std::function<void()> beginEditing);
    GridPointer(const GridPointer &) = delete;
    GridPointer &operator=(const GridPointer &) = delete;

    /// The geometry of the shown sheet and its frozen split, as the canvas shows them; read by
    /// `sheetPoint`.
    void setLayout(const excellayout::SheetGeometry &geometry, std::optional<FrozenSplit> split);

    /// Seconds on the scheduler's clock.
    double now() const;

    zedaridev::Point sheetPoint(zedaridev::Point location) const;
    /// A click at a canvas point.
    void handleCanvasTap(zedaridev::Point location);
    /// The topmost picture whose frame holds a sheet point; only in editing mode while no cell
    /// is edited.
    std::optional<excelengine::SourcePicture> pictureAt(zedaridev::Point point);
    /// Commits the draft, then (unless it was refused) selects the picture, or none, leaving
    /// path editing and any picture draft.
    void selectPicture(const std::optional<excelengine::SourcePicture::ID> &id);
    /// Records a click on a cell; true when it is the second click on that cell within 0.35 s,
    /// which begins editing.
    bool registerCellTap(std::int64_t row, std::int64_t column);
    /// A drag from `start` to `current` (canvas points), on every move once it began.
    void handleCanvasDrag(zedaridev::Point start, zedaridev::Point current);
    void endCanvasDrag();
    /// Opens the cell context menu 0.35 s after a click on a frozen cell inside the selection,
    /// unless by then a cell is edited, the cell left the selection or another click came.
    void deferredSingleTap(std::int64_t row, std::int64_t column,
                           std::pair<zedaridev::CellRef, double> registered);
    /// A click on a strip's background at a point of the strip's own screen points.
    void handleFrozenStripTap(zedaridev::Point location, const zedaridev::Rect &strip);
    /// A click on the button of a frozen cell.
    void handleFrozenCellTap(std::int64_t row, std::int64_t column);
    /// The frozen cell whose button lies under a canvas point over the pinned frozen rows or
    /// columns: the cell itself, not its merge's first cell, since every frozen cell is a
    /// target of its own. None elsewhere, over a hidden line or past the sheet.
    std::optional<zedaridev::CellRef> frozenCellAt(zedaridev::Point location) const;
    /// A click at a canvas point of the grid: over a frozen cell it is that cell's click,
    /// elsewhere the canvas's.
    void handleGridTap(zedaridev::Point location);

    /// A secondary (right) click at a canvas point, before the grid's menu opens: a cell, or a
    /// frozen cell, outside the selection becomes the selection, as a header outside the
    /// selected band does. Nothing while a cell is edited or over a picture.
    void handleSecondaryClick(zedaridev::Point location);

    /// Called after the delayed single click set `showCellContextMenu`, so that the window
    /// shows the menu.
    std::function<void()> onCellContextMenu;

private:
    bool pinching() const;

    WorkbookViewState &m_view;
    Scheduler &m_scheduler;
    std::function<bool()> m_shiftHeld;
    std::function<void()> m_beginEditing;
    std::optional<excellayout::SheetGeometry> m_geometry;
    std::optional<FrozenSplit> m_split;
    /// Held weakly by the delayed click.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace tavelle
