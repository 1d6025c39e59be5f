/*
 * Maps between pointer positions and row or column headers, names the headers for accessibility,
 * and turns presses and drags into selections and resizes; it paints nothing. The free functions
 * read a HeaderStripModel and convert between strip coordinates, which scroll by `offset`, and the
 * unscrolled, unzoomed sheet geometry. HeaderStripGesture carries one gesture from press through
 * dragTo to release, with m_drag holding the selection or resize in between. Results leave through
 * the model's callbacks, and an unset callback is skipped.
 */
#include "Tavelle/grid/HeaderStrip.h"

#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace tavelle {

namespace {

/// A header's cell, merges ignored: row 1 of a column, column 1 of a row.
excelmodel::Rect headerCell(const HeaderStripModel &model, std::int64_t index) {
    return model.columns ? model.geometry.plainCellRect(1, index)
                         : model.geometry.plainCellRect(index, 1);
}

/// Left and top edges inside, right and bottom edges outside.
bool holds(const QRectF &rect, QPointF point) {
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top()
           && point.y() < rect.bottom();
}

} // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const excellayout::SheetGeometry &emptyHeaderGeometry() {
    static const excellayout::SheetGeometry empty(zedaridev::Sheet("Sheet1"), 0, 0);
    return empty;
}

// Undoes the scroll, the header size and the zoom to query the geometry in sheet points: left 152,
// offset 100, header width 52 and zoom 2 ask from (152 + 100 - 52) / 2 = 100. A start before the
// first header is clamped to 0 without shortening the extent, so callers check each header's own
// rectangle again.
std::vector<std::int64_t> headerVisibleIndices(const HeaderStripModel &model, double offset,
                                               const QRectF &rect) {
    const double zoom = model.zoom;
    if (model.columns) {
        const double x = (rect.left() + offset - model.headers.width()) / zoom;
        return model.geometry.visibleColumns(
            {std::max(x, 0.0), 0, std::max(rect.width() / zoom, 1.0), 1});
    }
    const double y = (rect.top() + offset - model.headers.height()) / zoom;
    return model.geometry.visibleRows(
        {0, std::max(y, 0.0), 1, std::max(rect.height() / zoom, 1.0)});
}

// The inverse of the conversion in headerVisibleIndices: a column at sheet x 100, 64 wide, with
// zoom 2, header width 52 and offset 100 starts at 52 + 200 - 100 = 152 and is 128 wide.
QRectF headerRect(const HeaderStripModel &model, double offset, std::int64_t index) {
    const excelmodel::Rect cell = headerCell(model, index);
    const double zoom = model.zoom;
    if (model.columns)
        return {model.headers.width() + zoom * cell.x - offset, 0, zoom * cell.width,
                model.headers.height()};
    return {0, model.headers.height() + zoom * cell.y - offset, model.headers.width(),
            zoom * cell.height};
}

std::optional<HeaderHit> headerAt(const HeaderStripModel &model, double offset, QPointF point) {
    const double along = model.columns ? point.x() : point.y();
    // Headers scrolled under the fixed overlay must not react here. The negated test also turns
    // away a NaN coordinate.
    if (!(along >= model.leading))
        return std::nullopt;
    // The small square around the point only gathers candidates. `holds` then decides, and its
    // half-open edges give a shared border to the following header.
    const auto candidates =
        headerVisibleIndices(model, offset, QRectF(point.x() - 1, point.y() - 1, 2, 2));
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        const QRectF rect = headerRect(model, offset, *it);
        if (!holds(rect, point))
            continue;
        const double extent = model.columns ? rect.width() : rect.height();
        const double toEnd = model.columns ? rect.right() - point.x() : rect.bottom() - point.y();
        // The quarter limit leaves narrow headers room to be selected: if pixels(5) is 5, a header
        // 12 long has a zone of 3 and one 64 long a zone of 5.
        return HeaderHit{*it, toEnd <= std::min(0.25 * extent, model.chrome.pixels(5))};
    }
    return std::nullopt;
}

QString headerTitle(bool columns, std::int64_t index) {
    return columns ? QString::fromStdString(zedaridev::CellRef::columnLetters(index))
                   : QString::number(index);
}

std::vector<HeaderAccessibleButton> headerAccessibleButtons(const HeaderStripModel &model,
                                                            double offset, const QRectF &bounds) {
    std::vector<HeaderAccessibleButton> buttons;
    const QString column = QCoreApplication::translate("HeaderStrip", "Column");
    for (const std::int64_t index : headerVisibleIndices(model, offset, bounds)) {
        const QRectF frame = headerRect(model, offset, index).intersected(bounds);
        if (frame.isEmpty())
            continue;
        // A header partly under the overlay stays exposed as long as its far end passes `leading`;
        // its frame is not cut back to that point.
        if (!(model.leading < (model.columns ? frame.right() : frame.bottom())))
            continue;
        buttons.push_back({index,
                           model.columns ? column + QLatin1Char(' ') + headerTitle(true, index)
                                         : headerTitle(false, index),
                           frame});
    }
    return buttons;
}

// Uses the same hit test as press, so the resize cursor appears exactly where a press would take
// the edge.
HeaderCursor headerCursorAt(const HeaderStripModel &model, double offset, QPointF point) {
    const auto hit = headerAt(model, offset, point);
    if (!hit || !hit->onEdge)
        return HeaderCursor::arrow;
    return model.columns ? HeaderCursor::splitHorizontal : HeaderCursor::splitVertical;
}

void HeaderStripGesture::press(const HeaderStripModel &model, double offset, QPointF point,
                               int clickCount) {
    const auto hit = headerAt(model, offset, point);
    if (!hit)
        return;
    if (hit->onEdge && clickCount == 2) {
        // Dropping the drag keeps the coming release from committing a resize over the auto-fitted
        // size.
        m_drag.reset();
        if (model.autofit)
            model.autofit(hit->index);
        return;
    }
    if (hit->onEdge) {
        // The starting size comes from the geometry in sheet points, while the press position
        // stays in view points; dragTo brings the two together.
        const excelmodel::Rect cell = headerCell(model, hit->index);
        m_drag = Resize{hit->index, model.columns ? point.x() : point.y(),
                        model.columns ? cell.width : cell.height, false};
        return;
    }
    m_drag = Select{hit->index};
    if (model.select)
        model.select(hit->index);
}

void HeaderStripGesture::dragTo(const HeaderStripModel &model, double offset, QPointF point) {
    if (!m_drag)
        return;
    if (auto *resize = std::get_if<Resize>(&*m_drag)) {
        const double along = model.columns ? point.x() : point.y();
        // The dead zone applies only until it is first left. After that, moving back near the
        // start still reports sizes, so the original size can be reached again.
        if (!resize->moved && std::abs(along - resize->start) < model.chrome.pixels(deadZone))
            return;
        resize->moved = true;
        // Measured from the press, so rounding does not build up: base 64, a move of 30 view
        // points and zoom 2 give 64 + 15 = 79. The value is not clamped here and can go below
        // zero.
        if (model.resize)
            model.resize(resize->index, resize->base + (along - resize->start) / model.zoom);
        return;
    }
    const std::int64_t current = std::get<Select>(*m_drag).index;
    // Off the headers, or still on the same one, the selection stays as it was, so `extend` runs
    // once per header entered.
    const auto hit = headerAt(model, offset, point);
    if (!hit || hit->index == current)
        return;
    m_drag = Select{hit->index};
    if (model.extend)
        model.extend(hit->index);
}

// Without a model the gesture is dropped and nothing is committed. A resize that never left the
// dead zone commits nothing either, so a plain click on an edge keeps the size.
void HeaderStripGesture::release(const HeaderStripModel *model) {
    if (model && m_drag) {
        if (const auto *resize = std::get_if<Resize>(&*m_drag);
            resize && resize->moved && model->resize)
            model->resize(resize->index, std::nullopt);
    }
    m_drag.reset();
}

std::optional<std::vector<HeaderMenuItem>>
HeaderStripGesture::secondaryClick(const HeaderStripModel &model, double offset, QPointF point) {
    const auto hit = headerAt(model, offset, point);
    if (!hit)
        return std::nullopt;
    // Both ends of the range are inclusive. A click inside it leaves a selection of several
    // headers intact while the menu opens.
    const bool selected = model.selected && hit->index >= model.selected->first
                          && hit->index <= model.selected->second;
    if (!selected && model.select)
        model.select(hit->index);
    // The selection above comes first because the menu is built from the state at this moment. An
    // empty list means a header without a menu function, unlike the nullopt for a click off the
    // headers.
    return model.menu ? model.menu(hit->index) : std::vector<HeaderMenuItem>{};
}

} // namespace tavelle
