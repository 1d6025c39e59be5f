/*
 * Turns taps, drags and secondary clicks on the grid into cell selections, picture selections,
 * formula references and cell edits. Until setLayout has supplied a geometry, these handlers do
 * nothing. handleGridTap sends a tap over frozen lines to handleFrozenCellTap and any other to
 * handleCanvasTap, and both count taps through registerCellTap to recognise a double click. What
 * must last between events, such as the last tap, the end of a pinch and the decision about a
 * formula drag, is kept in the view's gestures. An open cell draft is considered before anything
 * else is selected.
 */
#include "Tavelle/grid/GridPointer.h"

#include "Tavelle/grid/GridCanvas.h"
#include "Tavelle/grid/PictureEditing.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/WindowNavigation.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <algorithm>

namespace tavelle {

namespace {

using zedaridev::CellRef;
using zedaridev::Point;
using zedaridev::Rect;

/// Whether a rectangle holds a point: its far edges belong to what follows.
bool holds(const Rect &rect, Point point) {
    return point.x >= rect.minX() && point.x < rect.maxX() && point.y >= rect.minY()
           && point.y < rect.maxY();
}

bool selectionHolds(const zedaridev::CellRange &selection, std::int64_t row, std::int64_t column) {
    return selection.minRow <= row && row <= selection.maxRow && selection.minColumn <= column
           && column <= selection.maxColumn;
}

} // namespace

// Takes a location in the scrolled document and gives sheet points, negative before the first
// column or row. At zoom 2 with a header 40 wide, x 300 becomes 150 - 20 = 130. If the viewport
// starts at 200, that is 30 from the edge of the visible cells, so with frozen columns 50 wide the
// result is 30 instead. Each axis is decided on its own, so a point over frozen columns alone
// still follows the vertical scroll.
Point sheetPoint(Point location, double zoom, const Rect &viewport,
                 const std::optional<FrozenSplit> &split, GridChrome chrome) {
    double x = location.x / zoom - chrome.headerWidth() / zoom;
    double y = location.y / zoom - chrome.headerHeight() / zoom;
    if (split) {
        // Over the pinned frozen lines the point shows sheet x′ (y′) whatever the scroll.
        const double pinnedX = x - viewport.minX() / zoom;
        if (pinnedX >= 0 && pinnedX < split->width)
            x = pinnedX;
        const double pinnedY = y - viewport.minY() / zoom;
        if (pinnedY >= 0 && pinnedY < split->height)
            y = pinnedY;
    }
    return {x, y};
}

GridPointer::GridPointer(WorkbookViewState &view, Scheduler &scheduler,
                         std::function<bool()> shiftHeld, std::function<void()> beginEditing)
    : m_view(view)
    , m_scheduler(scheduler)
    , m_shiftHeld(std::move(shiftHeld))
    , m_beginEditing(std::move(beginEditing)) {}

// Geometry and split are replaced together because frozenCellAt measures against the split and
// then looks the cell up in the geometry's offsets; they have to describe the same layout.
void GridPointer::setLayout(const excellayout::SheetGeometry &geometry,
                            std::optional<FrozenSplit> split) {
    m_geometry = geometry;
    m_split = split;
}

// Tap and pinch times are compared with this value, so a stored pinch end has to be in seconds of
// the same scheduler clock.
double GridPointer::now() const {
    return std::chrono::duration<double>(m_scheduler.now().time_since_epoch()).count();
}

bool GridPointer::pinching() const {
    // A pinch-end time of 0 is none yet.
    return m_view.gestures().pinchStart()
           || (m_view.gestures().lastPinchEnded() > 0
               && now() - m_view.gestures().lastPinchEnded() <= pinchQuietTime);
}

Point GridPointer::sheetPoint(Point location) const {
    const EditorState &state = m_view.state();
    return tavelle::sheetPoint(location, state.viewportState().gridScalePeek(),
                               state.viewportState().viewport(), m_split,
                               state.viewportState().chromePeek());
}

// The cases run in a fixed order: an open draft may take the tap as a reference, then a drawing
// under the point, then the cell. When a draft does not take the reference, pictureAt finds
// nothing while editing is on, so the tap goes on to selectCell.
void GridPointer::handleCanvasTap(Point location) {
    if (!m_geometry || pinching())
        return;
    EditorState &state = m_view.state();
    const auto &geometry = *m_geometry;
    const Point point = sheetPoint(location);
    const bool shift = m_shiftHeld();
    if (state.cellDraft().editing().peek()) {
        // The in-cell editor covers its cell and takes the clicks there.
        if (!m_view.gridFocus().editsInFormulaBar()
            && holds(geometry.cellRect(state.sheetSelection().focus().peek()), point))
            return;
        if (point.x >= 0 && point.y >= 0)
            if (const auto cell = geometry.cell(point);
                cell && insertReference(state, cell->row, cell->column, shift, m_view.workbook()))
                return;
    }
    if (const auto picture = pictureAt(point)) {
        if (picture->id == state.pictureSelection().selectedPicture().peek()) {
            if (state.pictureSelection().pathEditing().peek() && picture->svg) {
                // The tap tolerance is divided by the scale because the hit test works in sheet
                // points; this keeps its reach the same on screen at every zoom. A miss clears the
                // selected element. Only a tap on the picture already selected gets here, since
                // the first tap just selects it.
                const auto element = PictureEditing::svgElementAtPoint(
                    *picture->svg, point, geometry.pictureFrame(*picture),
                    state.viewportState().chromePeek().pixels(pathTolerance)
                        / state.viewportState().gridScalePeek());
                state.pictureSelection().setSelectedPathElement(
                    element ? std::optional<std::int64_t>(*element) : std::nullopt);
            }
        } else {
            selectPicture(picture->id);
        }
        return;
    }
    if (point.x < 0 || point.y < 0)
        return;
    const auto cell = geometry.cell(point);
    // A click over the headers or past the sheet selects nothing and counts as no click on a
    // cell, so two of them never begin editing.
    if (!cell)
        return;
    selectCell(m_view, *cell, shift);
    // The focus is read back after selecting, so the tap counts for the cell that ended up
    // focused, even if that is not the one hit.
    const CellRef focus = state.sheetSelection().focus().peek();
    registerCellTap(focus.row, focus.column);
}

std::optional<excelengine::SourcePicture> GridPointer::pictureAt(Point point) {
    EditorState &state = m_view.state();
    if (!m_geometry || !state.display().isEditMode().peek() || state.cellDraft().editing().peek())
        return std::nullopt;
    const auto pictures =
        selectableDrawings(state, m_view.file().get().document, /*withDraft=*/true);
    // Walking the list backwards makes the later drawing win where two overlap.
    for (auto picture = pictures.rbegin(); picture != pictures.rend(); ++picture)
        if (holds(m_geometry->pictureFrame(*picture), point))
            return *picture;
    return std::nullopt;
}

void GridPointer::selectPicture(const std::optional<excelengine::SourcePicture::ID> &id) {
    EditorState &state = m_view.state();
    commitDraft(state, m_view.file());
    // A draft still open after the commit means it was not accepted, so the picture selection
    // stays as it was.
    if (state.cellDraft().editing().peek())
        return;
    // The draft, the path mode and the chosen element belong to the picture selected before, so
    // they are cleared before the id changes. An empty id leaves no picture selected.
    state.pictureSelection().setPictureDraft(std::nullopt);
    state.pictureSelection().setPathEditing(false);
    state.pictureSelection().setSelectedPathElement(std::nullopt);
    state.pictureSelection().setSelectedPicture(id);
    m_view.pictures().setKeepsPictureAspect(true);
}

// Returns true when this tap completes a double click and has begun editing. The record is then
// cleared, so a third quick tap counts as a first one again. A tap on another cell, or one that
// comes too late, replaces the record and starts a new pair.
bool GridPointer::registerCellTap(std::int64_t row, std::int64_t column) {
    const double time = now();
    const CellRef cell(row, column);
    if (m_view.gestures().lastCellTap() && m_view.gestures().lastCellTap()->first == cell
        && time - m_view.gestures().lastCellTap()->second < doubleClickInterval) {
        m_beginEditing();
        m_view.gestures().setLastCellTap(std::nullopt);
        return true;
    }
    m_view.gestures().setLastCellTap(std::pair{cell, time});
    return false;
}

// Each call gets the drag's fixed start and its current point, so the range is worked out afresh
// every time. A selected picture leaves cell drags without effect.
void GridPointer::handleCanvasDrag(Point start, Point current) {
    EditorState &state = m_view.state();
    if (!m_geometry || state.pictureSelection().selectedPicture().peek())
        return;
    const auto &geometry = *m_geometry;
    const Point a = sheetPoint(start);
    const Point b = sheetPoint(current);
    if (a.x < 0 || a.y < 0)
        return;
    const auto from = geometry.cell(a);
    const auto to = geometry.cell(b);
    if (!from || !to)
        return;
    if (!state.cellDraft().editing().peek()) {
        // A drag from B2 that has reached D5 has its anchor at B2 and its focus at D5; dragging
        // back to C3 moves only the focus.
        state.sheetSelection().setAnchor(*from);
        state.sheetSelection().setFocus(*to);
        return;
    }
    // formulaDrag has three states: unset before the first move of a drag, then true if the draft
    // took a reference at the start cell, or false if it did not. A refusal holds until
    // endCanvasDrag, so the later moves of that drag do nothing.
    if (!m_view.gestures().formulaDrag()) {
        // Decided once: a drag that began inside the in-cell editor never points.
        const bool inEditor = !m_view.gridFocus().editsInFormulaBar() && editIsOnCurrentSheet(state)
                              && holds(geometry.cellRect(state.sheetSelection().focus().peek()), a);
        m_view.gestures().setFormulaDrag(
            !inEditor
            && insertReference(state, from->row, from->column, m_shiftHeld(), m_view.workbook()));
    }
    if (*m_view.gestures().formulaDrag())
        insertReference(state, to->row, to->column, /*extend=*/true, m_view.workbook());
}

void GridPointer::endCanvasDrag() {
    // Without this reset the next drag would reuse the previous decision and never insert its own
    // starting reference.
    m_view.gestures().setFormulaDrag(std::nullopt);
}

// Opens the context menu only if the tap stays single. A second tap in the meantime either clears
// the record or stores a new time, so it no longer equals the registered pair and the callback
// stops. m_lifetime goes along with the callback because it captures this.
void GridPointer::deferredSingleTap(std::int64_t row, std::int64_t column,
                                    std::pair<CellRef, double> registered) {
    m_scheduler.postAfter(singleClickDelay, m_lifetime, [this, row, column, registered] {
        EditorState &state = m_view.state();
        if (state.cellDraft().editing().peek()
            || !selectionHolds(state.sheetSelection().selection(), row, column))
            return;
        if (m_view.gestures().lastCellTap() != registered)
            return;
        // Clearing the record keeps a tap made after the menu opens from counting as the second
        // half of a double click.
        m_view.gestures().setLastCellTap(std::nullopt);
        m_view.dialogs().setShowCellContextMenu(true);
        if (onCellContextMenu)
            onCellContextMenu();
    });
}

void GridPointer::handleFrozenStripTap(Point location, const Rect &strip) {
    if (!m_geometry)
        return;
    if (const auto cell = frozenStripCell(*m_geometry, location, strip,
                                          m_view.state().viewportState().gridScalePeek()))
        handleFrozenCellTap(cell->row, cell->column);
}

// The first tap on an unselected cell selects it and registers the tap. A quick second tap then
// finds it selected, and registerCellTap begins editing; a slower one is registered as single and
// leads to the context menu after the delay. Shift plays no part here: references and selections
// are made without extending.
void GridPointer::handleFrozenCellTap(std::int64_t row, std::int64_t column) {
    if (pinching())
        return;
    EditorState &state = m_view.state();
    if (state.cellDraft().editing().peek()) {
        if (insertReference(state, row, column, /*extend=*/false, m_view.workbook()))
            return;
    }
    commitDraft(state, m_view.file());
    if (state.cellDraft().editing().peek())
        return;
    // While a picture is selected, a tap within the old cell selection goes on to select the cell
    // and does not lead to the menu.
    if (selectionHolds(state.sheetSelection().selection(), row, column)
        && !state.pictureSelection().selectedPicture().peek()) {
        if (registerCellTap(row, column) || !m_view.gestures().lastCellTap())
            return;
        deferredSingleTap(row, column, *m_view.gestures().lastCellTap());
        return;
    }
    selectCell(m_view, CellRef(row, column), /*extending=*/false);
    registerCellTap(row, column);
}

std::optional<CellRef> GridPointer::frozenCellAt(Point location) const {
    if (!m_geometry || !m_split)
        return std::nullopt;
    const EditorState &state = m_view.state();
    const double zoom = state.viewportState().gridScalePeek();
    // Leaving out the split gives the scrolled position; taking the scroll off it then gives the
    // distance from the edge of the visible cells. At zoom 1 with a header of 40, a scroll of 300
    // and x 400, that is 360 - 300 = 60, which lies over frozen columns 120 wide.
    const Point unpinned = tavelle::sheetPoint(location, zoom, state.viewportState().viewport(),
                                               std::nullopt, state.viewportState().chromePeek());
    const double pinnedX = unpinned.x - state.viewportState().viewport().minX() / zoom;
    const double pinnedY = unpinned.y - state.viewportState().viewport().minY() / zoom;
    const bool overColumns = pinnedX >= 0 && pinnedX < m_split->width;
    const bool overRows = pinnedY >= 0 && pinnedY < m_split->height;
    if (!overColumns && !overRows)
        return std::nullopt;
    const Point point = sheetPoint(location);
    const auto &rows = m_geometry->rowOffsets();
    const auto &columns = m_geometry->columnOffsets();
    // The offsets hold one entry more than there are lines, so fewer than two means no line to
    // find. A point at or past the last offset lies beyond the sheet.
    if (point.x < 0 || point.y < 0 || rows.size() < 2 || columns.size() < 2
        || point.x >= columns.back() || point.y >= rows.back())
        return std::nullopt;
    const CellRef cell(excellayout::SheetGeometry::index(rows, point.y),
                       excellayout::SheetGeometry::index(columns, point.x));
    const Rect rect = m_geometry->plainCellRect(cell.row, cell.column);
    // A line of no width or height has nothing on screen to tap.
    if (rect.width <= 0 || rect.height <= 0)
        return std::nullopt;
    return cell;
}

void GridPointer::handleGridTap(Point location) {
    if (const auto cell = frozenCellAt(location))
        handleFrozenCellTap(cell->row, cell->column);
    else
        handleCanvasTap(location);
}

void GridPointer::handleSecondaryClick(Point location) {
    EditorState &state = m_view.state();
    if (!m_geometry || pinching() || state.cellDraft().editing().peek())
        return;
    std::optional<CellRef> cell = frozenCellAt(location);
    if (!cell) {
        const Point point = sheetPoint(location);
        if (point.x < 0 || point.y < 0 || pictureAt(point))
            return;
        cell = m_geometry->cell(point);
    }
    // A click inside the selection keeps it whole, so a range is not reduced to the cell under the
    // pointer; only a click outside selects that one cell. No tap is registered, so a secondary
    // click never forms half of a double click.
    if (!cell || selectionHolds(state.sheetSelection().selection(), cell->row, cell->column))
        return;
    selectCell(m_view, *cell, /*extending=*/false);
}

} // namespace tavelle
