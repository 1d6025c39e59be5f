#pragma once

#include "Tavelle/grid/FrozenStrips.h"
#include "Tavelle/grid/GridCanvas.h"

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;

namespace tavelle {

class GridPointer;

/// The colour of a formula reference by its position among the formula's references: blue,
/// red, purple, green, orange, teal and pink, then blue again; a lighter set in the dark
/// appearance.
QColor formulaReferenceColor(std::int64_t offset, bool dark);

/// What the canvas draws on one update.
struct GridCanvasModel {
    CanvasOverlays overlays;
    double zoom = 1;
    /// Sizes the boxes' outlines and dashes, and the distance a press moves before it drags.
    GridChrome chrome;
    /// The selection accent: the palette's highlight.
    QColor accent;
    bool dark = false;
    friend bool operator==(const GridCanvasModel &, const GridCanvasModel &) = default;
};

/// The see-through view over the body tiles of the grid: it paints the selection box, the
/// marquee of a pending move, the formula's reference boxes and the in-cell editor's outline,
/// hosts the picture layer, and turns presses into the pointer's clicks and drags. It never
/// draws a cell, so a click or a keystroke repaints only the boxes that moved.
///
/// The grid hosts it as large as its visible area; canvas points are its own points plus the
/// scroll offset. A press becomes a drag once it moved 4 points; otherwise its release is a
/// click. Main thread only.
class GridCanvasView : public QWidget {
public:
    /// Gives the picture layer's widget for the canvas, or null when there is none yet.
    using PictureLayerSlot = std::function<QWidget *()>;

    explicit GridCanvasView(GridPointer &pointer, QWidget *parent = nullptr);
    ~GridCanvasView() override;

    /// Takes the update's overlays; repaints the union of the old and new boxes only.
    void setModel(GridCanvasModel model);
    /// The scroll position of the grid's visible area, in canvas points.
    void setScrollOffset(QPointF offset);
    const GridCanvasModel &model() const noexcept { return m_model; }
    QPointF scrollOffset() const noexcept { return m_offset; }
    /// Where a rectangle of layer points lies in this widget.
    QRectF toWidget(const zedaridev::Rect &layer) const;

    /// The picture layer: asked for its widget on every update that shows it.
    void setPictureLayerSlot(PictureLayerSlot slot);
    QWidget *pictureLayer() const { return m_pictureLayer; }

    /// Frames the in-cell editor lying at `editor` (in the parent's points) with the accent
    /// line, 2 points wide and centred on its edge; none hides the frame. The frame is a
    /// sibling raised above the editor and takes no pointer.
    void setEditorOutline(std::optional<QRectF> editor);
    QWidget *cellEditorOutline() const;
    /// How many paint events the canvas ran.
    int paintCount() const noexcept { return m_paints; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    /// A right click first selects the cell under it when that lies outside the selection;
    /// the window then opens its grid menu, so the menu always acts on what was clicked.
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Outline;
    /// The widget rectangles the model's boxes cover, with room for their lines.
    QRegion boxesRegion(const GridCanvasModel &model) const;
    void placeChildren();
    zedaridev::Point canvasPoint(QPointF widgetPoint) const;

    GridPointer &m_pointer;
    GridCanvasModel m_model;
    QPointF m_offset;
    PictureLayerSlot m_pictureSlot;
    QPointer<QWidget> m_pictureLayer;
    /// An `Outline`, owned by the parent.
    QPointer<QWidget> m_outline;
    std::optional<QPointF> m_pressed;
    bool m_dragging = false;
    int m_paints = 0;
};

/// One visible frozen cell as assistive technologies see it: its A1 address as name, its
/// calculated value as value and its identifier ("frozen-cell-" and the address); pressing it
/// clicks the cell.
struct FrozenCellElement {
    FrozenCell cell;
    std::string value;
    friend bool operator==(const FrozenCellElement &, const FrozenCellElement &) = default;
};

/// What one frozen strip shows: the strip (absent when the split has no such piece), the part
/// of the selection box over it in the strip's own points, and its visible cells.
struct FrozenStripModel {
    std::optional<FrozenStrip> strip;
    double zoom = 1;
    std::optional<zedaridev::Rect> selection;
    std::vector<FrozenCellElement> cells;
    QColor accent;
    friend bool operator==(const FrozenStripModel &, const FrozenStripModel &) = default;
};

/// The view over the frozen rows, the frozen columns or the corner where they meet: the part
/// of the selection box that falls there and one accessible element per visible frozen cell.
/// Clicks pass through to the canvas underneath, which hands those over frozen cells to the
/// pointer's frozen-cell handling. The corner view also paints the header corner.
class FrozenStripView : public QWidget {
public:
    FrozenStripView(GridPointer &pointer, QWidget *parent = nullptr);
    ~FrozenStripView() override;

    void setModel(FrozenStripModel model);
    void setScrollOffset(QPointF offset);
    const FrozenStripModel &model() const noexcept { return m_model; }
    /// The elements of the visible frozen cells, in rows then columns.
    std::vector<QAbstractButton *> cellElements() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /// The strip's top-left corner in this widget.
    QPointF stripOrigin() const;
    void placeCells();

    GridPointer &m_pointer;
    FrozenStripModel m_model;
    QPointF m_offset;
    std::vector<QAbstractButton *> m_cells;
};

} // namespace tavelle
