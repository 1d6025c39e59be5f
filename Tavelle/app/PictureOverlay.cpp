/*
 * Draws the selection frame of one picture and turns presses and drags on it into new frames or
 * outlines. What a press grabs is settled once, at the press; the moves after it measure their
 * travel from there and report through the preview closures, and the release reports through the
 * commit ones. The results are worked out from a copy of the frame or outline taken when the drag
 * starts, because new inputs may arrive between two moves. Painting, hit testing and the
 * accessible elements share the same geometry: sheet points go through the origin and the zoom,
 * while handles and lines are sized by a separate drawing zoom with a lower limit.
 */
#include "Tavelle/app/PictureOverlay.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <utility>

namespace tavelle {

namespace {

using PictureEditing::Point;
using PictureEditing::Rect;

QPointF overlayPoint(Point point) {
    return {point.x, point.y};
}

// The order is a contract: the index is what a press stores in `m_handle` and hands to
// `resizedFrame`, and the accessible handles are listed in it too. 0 is top-left, 1 top-right, 2
// bottom-left, 3 bottom-right.
std::array<Point, 4> frameCorners(const Rect &rect) {
    return {Point{rect.minX(), rect.minY()}, Point{rect.maxX(), rect.minY()},
            Point{rect.minX(), rect.maxY()}, Point{rect.maxX(), rect.maxY()}};
}

// `side` is the full width and the edges count as inside: a side of 44 takes positions up to 22
// away on each axis.
bool withinSquare(QPointF position, QPointF centre, double side) {
    return std::abs(position.x() - centre.x()) <= side / 2
           && std::abs(position.y() - centre.y()) <= side / 2;
}

QRectF squareAround(QPointF centre, double side) {
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

} // namespace

PictureOverlay::PictureOverlay(QWidget *parent)
    : QWidget(parent) {
    // The factory list belongs to the process, not to a widget, so one installation serves every
    // later overlay.
    static std::once_flag factory;
    std::call_once(factory, [] { QAccessible::installFactory(&makeInterface); });
    // A child widget without a filled background: the sheet beneath shows through.
    setObjectName(QStringLiteral("picture-overlay"));
}

PictureOverlay::~PictureOverlay() {
    // The element interfaces keep a plain pointer to this overlay, so they have to go before it
    // does.
    discardAccessibleElements();
}

void PictureOverlay::setInputs(Inputs inputs) {
    // The new inputs must be in place before the refresh, which may work out the elements from
    // them at once. The drag state is left alone, so inputs that arrive during a drag do not end
    // it.
    m_inputs = std::move(inputs);
    refreshAccessibleElements();
    update();
}

double PictureOverlay::drawingZoom() const {
    // With a point scale of 1, a zoom of 2 gives 2, while a zoom of 0.1 gives 0.25, which keeps
    // sizes divided by it from growing without bound on the sheet.
    return std::max(m_inputs.zoom / m_inputs.pointScale, 0.25);
}

QPointF PictureOverlay::screenPoint(Point sheetPoint) const {
    // The origin is added before scaling, as it is in sheet points: with origin (10, 0) and zoom
    // 2, sheet point (5, 20) lies at (30, 40).
    return {(sheetPoint.x + m_inputs.origin.x) * m_inputs.zoom,
            (sheetPoint.y + m_inputs.origin.y) * m_inputs.zoom};
}

std::optional<PictureOverlay::ShownElement> PictureOverlay::shownElement() const {
    const auto &svg = m_inputs.picture.svg;
    if (!m_inputs.pathEditing || !svg || !m_inputs.selectedElement)
        return std::nullopt;
    const int index = *m_inputs.selectedElement;
    // An index outside the list counts as no element, and so does an outline without segments.
    // Painting, hit testing and dragging all ask here, so they agree on when there are nodes.
    if (index < 0 || static_cast<std::size_t>(index) >= svg->elements.size())
        return std::nullopt;
    const excelengine::SVGGraphic::Element &element = svg->elements[std::size_t(index)];
    if (element.segments.empty())
        return std::nullopt;
    return ShownElement{index, PictureEditing::elementTransform(*svg, element, m_inputs.rect),
                        &element.segments};
}

// Fills the cache from a const method. The reference stays good only until the next `setInputs`,
// which drops the list.
const std::vector<PictureOverlay::AccessibleElement> &PictureOverlay::accessibleElements() const {
    if (m_accessibleElements)
        return *m_accessibleElements;
    using Kind = AccessibleElement::Kind;
    std::vector<AccessibleElement> elements;
    const Rect &rect = m_inputs.rect;
    elements.push_back({Kind::picture, QRectF(screenPoint({rect.x, rect.y}),
                                              QSizeF(std::max(rect.width, 1.0) * m_inputs.zoom,
                                                     std::max(rect.height, 1.0) * m_inputs.zoom))
                                           .normalized()});
    // The same squares as the drags take (see targetAt).
    const double scale = m_inputs.zoom / drawingZoom();
    // While path editing shows no element, the list holds the frame alone.
    if (!m_inputs.pathEditing) {
        for (const Point &corner : frameCorners(rect))
            elements.push_back(
                {Kind::resizeHandle, squareAround(screenPoint(corner), handleHitSide * scale)});
    } else if (const std::optional<ShownElement> shown = shownElement()) {
        for (const Node &node : PictureEditing::pathNodes(*shown->segments)) {
            const QPointF at = shown->transform.map(overlayPoint(node.point));
            elements.push_back({node.role == Role::anchor ? Kind::anchorPoint : Kind::controlPoint,
                                squareAround(screenPoint({at.x(), at.y()}), nodeHitSide * scale)});
        }
    }
    m_accessibleElements = std::move(elements);
    return *m_accessibleElements;
}

// The scale turns the hit sizes into widget units. At zoom 2 and point scale 1 it is 2 / 2 = 1, so
// a handle takes a square of 44; at zoom 0.125 it is 0.125 / 0.25 = 0.5 and the square shrinks to
// 22.
PictureOverlay::Target PictureOverlay::targetAt(QPointF position, int &handle,
                                                std::optional<Node> &node) const {
    // Sizes are screen points at every zoom from 0.25 up; below that they shrink with the layer.
    const double scale = m_inputs.zoom / drawingZoom();
    if (m_inputs.pathEditing) {
        const std::optional<ShownElement> shown = shownElement();
        if (!shown)
            return Target::none;
        const std::vector<Node> nodes = PictureEditing::pathNodes(*shown->segments);
        // A later node lies above an earlier one.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            const QPointF at = shown->transform.map(overlayPoint(it->point));
            if (withinSquare(position, screenPoint({at.x(), at.y()}), nodeHitSide * scale)) {
                node = *it;
                return Target::node;
            }
        }
        // The frame is not tried in path editing, so a press beside the nodes is ignored and
        // reaches the parent.
        return Target::none;
    }
    const std::array<Point, 4> corners = frameCorners(m_inputs.rect);
    // Corners go before the frame, since their squares reach into it, and from last to first, so
    // that on a small picture with overlapping squares the handle painted on top wins.
    for (int i = 3; i >= 0; --i) {
        if (withinSquare(position, screenPoint(corners[std::size_t(i)]), handleHitSide * scale)) {
            handle = i;
            return Target::handle;
        }
    }
    const QPointF topLeft = screenPoint({m_inputs.rect.x, m_inputs.rect.y});
    // At least one sheet point each way, as in painting, so a picture without width or height can
    // still be grabbed.
    const QRectF frame(topLeft, QSizeF(std::max(m_inputs.rect.width, 1.0) * m_inputs.zoom,
                                       std::max(m_inputs.rect.height, 1.0) * m_inputs.zoom));
    return frame.normalized().contains(position) ? Target::frame : Target::none;
}

void PictureOverlay::mousePressEvent(QMouseEvent *event) {
    // Returning before any state is touched lets a left-button drag go on when another button is
    // pressed during it.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_node.reset();
    m_target = targetAt(event->position(), m_handle, m_node);
    if (m_target == Target::none) {
        event->ignore();
        return;
    }
    m_pressPosition = event->position();
    m_dragging = false;
    event->accept();
}

void PictureOverlay::mouseMoveEvent(QMouseEvent *event) {
    if (m_target == Target::none) {
        event->ignore();
        return;
    }
    dragTo(event->position(), /*release=*/false);
}

void PictureOverlay::mouseReleaseEvent(QMouseEvent *event) {
    if (m_target == Target::none || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A press that never travelled far enough is a click, not a drag: nothing to commit.
    if (m_dragging)
        dragTo(event->position(), /*release=*/true);
    // Dropping the starting frame and outline makes the next drag take fresh ones; otherwise it
    // would start from where this one began.
    m_target = Target::none;
    m_dragging = false;
    m_startRect.reset();
    m_startSegments.reset();
}

void PictureOverlay::dragTo(QPointF position, bool release) {
    // This is the whole travel since the press, not the step since the last move, which is why it
    // is applied to the starting frame or outline below.
    const QPointF moved = position - m_pressPosition;
    if (!m_dragging) {
        const double minimum = m_target == Target::frame    ? frameDragDistance
                               : m_target == Target::handle ? handleDragDistance
                                                            : nodeDragDistance;
        // The limit is scaled to widget units: moving the frame at point scale 2 starts after 3 ·
        // 2 = 6. Once passed it is not asked again, so a drag that comes back to its start still
        // reports.
        if (std::hypot(moved.x(), moved.y()) < minimum * m_inputs.pointScale)
            return;
        m_dragging = true;
    }
    // Screen points to sheet points by the zoom itself: the layer is scaled by it.
    const double dx = moved.x() / m_inputs.zoom;
    const double dy = moved.y() / m_inputs.zoom;

    if (m_target == Target::frame || m_target == Target::handle) {
        // Taken once per drag. `m_inputs.rect` may already hold a preview, and adding the whole
        // travel to that would count part of it twice.
        if (!m_startRect)
            m_startRect = m_inputs.rect;
        const Rect base = *m_startRect;
        const Rect frame = m_target == Target::frame
                               ? PictureEditing::movedFrame(base, dx, dy)
                               : PictureEditing::resizedFrame(base, m_inputs.rect, m_handle, dx, dy,
                                                              m_inputs.keepsAspect);
        const auto &report = release ? m_inputs.commit : m_inputs.preview;
        if (report)
            report(frame);
        return;
    }

    const std::optional<ShownElement> shown = shownElement();
    // The element is looked up anew on each move, so if the inputs stop showing one during the
    // drag, nothing is reported.
    if (!shown || !m_node)
        return;
    // A copy, because `segments` points into the inputs, which the next `setInputs` replaces.
    if (!m_startSegments)
        m_startSegments = *shown->segments;
    const std::vector<Segment> &base = *m_startSegments;
    // The node's point when the drag began, read from the outline as it was then.
    std::optional<Point> start;
    for (const Node &node : PictureEditing::pathNodes(base)) {
        // Segment and role identify the node; its position cannot, as previews move it.
        if (node.segment == m_node->segment && node.role == m_node->role) {
            start = node.point;
            break;
        }
    }
    if (!start)
        return;
    const std::optional<Point> to =
        PictureEditing::draggedNodePoint(shown->transform, *start, dx, dy);
    if (!to)
        return;
    std::vector<Segment> segments =
        PictureEditing::moveNode(base, m_node->segment, m_node->role, *to);
    // The receiver gets the complete outline with the element's index, not just the moved node.
    const auto &report = release ? m_inputs.commitSegments : m_inputs.previewSegments;
    if (report)
        report(std::move(segments), shown->index);
}

void PictureOverlay::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling first and translating second gives (p + origin) · zoom, the same as `screenPoint`.
    // From here on coordinates are sheet points, so a fixed size on screen has to be divided by
    // `z`.
    painter.scale(m_inputs.zoom, m_inputs.zoom);
    painter.translate(m_inputs.origin.x, m_inputs.origin.y);
    const double z = drawingZoom();
    const QColor accent = palette().color(QPalette::Highlight);
    const Rect &rect = m_inputs.rect;

    // The border lies inside the frame's edge.
    const double borderWidth = 1.5 / z;
    QPen border(accent, borderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    // Qt counts dash lengths in pen widths, hence the division: 4 / 1.5 is about 2.67 widths,
    // which comes to a dash of 4 and a gap of 3 in the overlay's own points.
    if (m_inputs.pathEditing)
        border.setDashPattern({4 / z / borderWidth, 3 / z / borderWidth});
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    const QRectF frame(rect.x, rect.y, std::max(rect.width, 1.0), std::max(rect.height, 1.0));
    painter.drawRect(
        frame.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2));

    const double ringWidth = 1.5 / z;
    if (!m_inputs.pathEditing) {
        // The pen is centred on the outline, so half of it is taken off the radius: at `z` 1 the
        // ellipse has radius 5.5 - 0.75 = 4.75 and the ring ends at 5.5.
        const double radius = handleDiameter / z / 2;
        painter.setPen(QPen(accent, ringWidth));
        painter.setBrush(Qt::white);
        for (const Point &corner : frameCorners(rect))
            painter.drawEllipse(overlayPoint(corner), radius - ringWidth / 2,
                                radius - ringWidth / 2);
        return;
    }

    const std::optional<ShownElement> shown = shownElement();
    if (!shown)
        return;
    // Drawn before the nodes, which then cover the line ends. `controlLines` is given the
    // transform, so its points are not mapped again as the node points below are.
    QPainterPath lines;
    for (const auto &[from, to] :
         PictureEditing::controlLines(*shown->segments, shown->transform)) {
        lines.moveTo(overlayPoint(from));
        lines.lineTo(overlayPoint(to));
    }
    QColor lineColor = accent;
    lineColor.setAlphaF(0.7f);
    painter.setPen(QPen(lineColor, 1 / z, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(lines);

    const double anchorSide = 9 / z;
    const double controlRadius = 8 / z / 2;
    for (const Node &node : PictureEditing::pathNodes(*shown->segments)) {
        const QPointF at = shown->transform.map(overlayPoint(node.point));
        if (node.role == Role::anchor) {
            painter.setPen(QPen(accent, ringWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.setBrush(Qt::white);
            // The same allowance for the pen: at `z` 1 a rectangle of 7.5 with a 1.5 border fills
            // the side of 9.
            const double inner = anchorSide - ringWidth;
            painter.drawRect(QRectF(at.x() - inner / 2, at.y() - inner / 2, inner, inner));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawEllipse(at, controlRadius, controlRadius);
        }
    }
}

} // namespace tavelle
