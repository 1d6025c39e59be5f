#pragma once

#include "ExcelEngine/document/SourcePicture.h"
#include "Tavelle/grid/PictureEditing.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAccessibleInterface;
class QMouseEvent;
class QPaintEvent;

namespace tavelle {

/// The selection frame drawn over the one selected picture in editing mode: drag inside it to
/// move the picture, drag one of its four round corner handles to resize it, and, in
/// path-editing mode, drag the anchor and control points of the selected SVG element.
///
/// The overlay changes nothing itself: every drag previews through a closure while the pointer
/// moves and commits once on release, each computed from the frame or outline as it was when the
/// drag began. The window hands in new inputs as the previews redraw the picture.
///
/// The widget covers the sheet area and is laid out in sheet points scaled by `zoom` about its
/// top-left corner (a sheet point p lies at (p + origin) · zoom). A press it does not take (away
/// from the picture, or inside it while path editing, where the window picks the element with
/// `svgElementAtPoint`) is ignored and goes on to the parent beneath.
///
/// Assistive technologies see the frame (named after the picture, selected, identified as
/// "selected-picture" in its user text), then the four resize handles or the path's nodes, each
/// over the area that takes its drag. Main thread only.
class PictureOverlay : public QWidget {
public:
    using Role = PictureEditing::Role;
    using Node = PictureEditing::Node;
    using Rect = PictureEditing::Rect;
    using Point = PictureEditing::Point;
    using Segment = PictureEditing::Segment;

    struct Inputs {
        /// The selected picture with the current draft applied; `name` and `svg` are read.
        excelengine::SourcePicture picture;
        /// The picture's frame on the sheet.
        Rect rect;
        /// Where the sheet's top-left corner lies in the layer, in sheet points.
        Point origin;
        /// Screen points per sheet point.
        double zoom = 1;
        /// Screen points per point of the overlay's own sizes (handles, lines, hit squares):
        /// the window's point scale.
        double pointScale = 1;
        bool keepsAspect = true;
        bool pathEditing = false;
        /// Index into `picture.svg->elements` of the element whose points are shown.
        std::optional<int> selectedElement;
        std::function<void(Rect)> preview;
        std::function<void(Rect)> commit;
        /// Held for the window; the element is chosen on the sheet surface beneath.
        std::function<void(std::optional<int>)> selectElement;
        std::function<void(std::vector<Segment>, int)> previewSegments;
        std::function<void(std::vector<Segment>, int)> commitSegments;
    };

    /// Screen-point sizes that stay the same at every zoom the window allows.
    static constexpr double handleDiameter = 11;
    static constexpr double handleHitSide = 44;
    static constexpr double nodeHitSide = 34;
    /// How far the pointer travels, in screen points, before a drag of each kind starts.
    static constexpr double frameDragDistance = 3;
    static constexpr double handleDragDistance = 2;
    static constexpr double nodeDragDistance = 1;

    explicit PictureOverlay(QWidget *parent = nullptr);
    ~PictureOverlay() override;

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }

    /// The transform from the selected element's coordinates to sheet points, and its outline
    /// (pointing into the inputs, so valid until the next `setInputs`); none unless path editing
    /// shows an element.
    struct ShownElement {
        int index = 0;
        QTransform transform;
        const std::vector<Segment> *segments = nullptr;
    };
    std::optional<ShownElement> shownElement() const;

    /// The widget position of a sheet point.
    QPointF screenPoint(Point sheetPoint) const;

    /// One part of the overlay as assistive technologies see it, over the area (in widget
    /// coordinates) where a drag takes it.
    struct AccessibleElement {
        enum class Kind { picture, resizeHandle, anchorPoint, controlPoint };
        Kind kind = Kind::picture;
        QRectF area;
        friend bool operator==(const AccessibleElement &, const AccessibleElement &) = default;
    };
    /// Back to front as drawn: the frame, then the four handles (top-left, top-right,
    /// bottom-left, bottom-right) or, while path editing shows an element, its nodes in
    /// `pathNodes` order. Worked out when first asked after `setInputs`.
    const std::vector<AccessibleElement> &accessibleElements() const;
    /// The interface of element `index` of `accessibleElements`, made when first asked and kept
    /// (registered with QAccessible) until the elements change in number or kind.
    QAccessibleInterface *accessibleElement(int index);

    /// Makes the overlay's accessibility interface; installed once per process by the first
    /// overlay.
    static QAccessibleInterface *makeInterface(const QString &className, QObject *object);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Target { none, frame, handle, node };

    /// What a press at widget position `position` grabs; `handle` or `node` say which.
    Target targetAt(QPointF position, int &handle, std::optional<Node> &node) const;
    /// The zoom that sizes handles and lines: the zoom over the point scale, but never below
    /// 0.25.
    double drawingZoom() const;
    void dragTo(QPointF position, bool release);
    /// Drops the worked-out elements after new inputs; when assistive technologies hold element
    /// interfaces and the elements changed in number or kind, discards them and says so.
    void refreshAccessibleElements();
    void discardAccessibleElements();

    Inputs m_inputs;
    Target m_target = Target::none;
    int m_handle = 0;
    std::optional<Node> m_node;
    QPointF m_pressPosition;
    bool m_dragging = false;
    std::optional<Rect> m_startRect;
    std::optional<std::vector<Segment>> m_startSegments;
    mutable std::optional<std::vector<AccessibleElement>> m_accessibleElements;
    /// One entry per element once any was asked for; null until that element is.
    std::vector<QAccessibleInterface *> m_accessibleInterfaces;
};

} // namespace tavelle
