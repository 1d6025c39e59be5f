/*
 * Draws the outlined boxes that lie over the grid's tiles and turns mouse events into calls on the
 * pointer object. Setters compare new input with what is held, store it, ask for a repaint and
 * place child widgets again; painting then reads only the stored model and scroll offset. Layer
 * rectangles are multiplied by the zoom and shifted by the offset on the way to the screen, while
 * mouse positions only get the offset added back. The frozen strips share the box painting but
 * take no mouse input: their child buttons exist for assistive technologies, whose press reaches
 * the pointer through the clicked signal.
 */
#include "Tavelle/app/GridCanvasView.h"

#include "Tavelle/grid/GridPointer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace tavelle {

namespace {

/// Blue, red, purple, green, orange, teal, pink: deep enough on white, lifted on the dark
/// canvas.
constexpr std::array<QRgb, formulaReferenceColorCount> lightReferences = {
    0x1F6FEB, 0xD1352B, 0x8A3FC1, 0x2E9A48, 0xE0771B, 0x14948F, 0xD6337F};
// Must keep the order of the light table, since one index picks the same hue from either.
constexpr std::array<QRgb, formulaReferenceColorCount> darkReferences = {
    0x4C9AFF, 0xFF6B61, 0xBC82F2, 0x4FCB6B, 0xFFA14A, 0x3CC8C2, 0xFF70B0};

QRectF toQRect(const zedaridev::Rect &rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

/// Fills at opacity 0.08 and strokes a box in `color`: the stroke, `width` screen points wide,
/// lies inside the rectangle, solid or with the dashes given in screen points.
void paintBox(QPainter &painter, const QRectF &rect, const QColor &color, bool filled, double width,
              const std::vector<double> &dashes) {
    if (filled) {
        QColor fill = color;
        fill.setAlphaF(0.08F);
        painter.fillRect(rect, fill);
    }
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (!dashes.empty()) {
        // A pen's dashes count in line widths.
        QList<qreal> pattern;
        // Dividing turns screen points into the pen's unit: a dash of 6 at width 2 is stored as 3.
        // The width must not be zero when dashes are given.
        for (const double dash : dashes)
            pattern.append(dash / width);
        pen.setDashPattern(pattern);
        pen.setDashOffset(0);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt centres a stroke on its path, so moving the path in by half the width keeps the line's
    // outer edge on the rectangle. With width 2, a box of 100 by 20 is stroked along a path of 98
    // by 18.
    const double inset = width / 2;
    painter.drawRect(rect.adjusted(inset, inset, -inset, -inset));
}

/// An element of a visible frozen cell; it paints nothing and takes no pointer, the canvas
/// beneath does.
class FrozenCellButton final : public QAbstractButton {
public:
    FrozenCellButton(FrozenCellElement element, QWidget *parent)
        : QAbstractButton(parent)
        , element(std::move(element)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // The parameter has the member's name and was moved from above, so the member must be read
        // through `this`.
        setObjectName(QString::fromStdString(this->element.cell.identifier));
        setAccessibleName(QString::fromStdString(this->element.cell.label));
    }
    FrozenCellElement element;

protected:
    void paintEvent(QPaintEvent *) override {}
};

/// Reads a frozen cell's value and identifier out to assistive technologies.
class FrozenCellAccessible final : public QAccessibleWidget {
public:
    explicit FrozenCellAccessible(FrozenCellButton *button)
        : QAccessibleWidget(button, QAccessible::Button) {}
    // The cast holds because the constructor accepts nothing but a FrozenCellButton.
    QString text(QAccessible::Text kind) const override {
        const auto &element = static_cast<FrozenCellButton *>(widget())->element;
        switch (kind) {
        case QAccessible::Name:
            return QString::fromStdString(element.cell.label);
        case QAccessible::Value:
            return QString::fromStdString(element.value);
        case QAccessible::UserText:
            return QString::fromStdString(element.cell.identifier);
        default:
            return QAccessibleWidget::text(kind);
        }
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // click() emits the clicked signal although the button ignores the mouse, which is how a press
    // by a screen reader reaches the handler connected in FrozenStripView::setModel.
    void doAction(const QString &name) override {
        if (name == pressAction())
            static_cast<FrozenCellButton *>(widget())->click();
    }
};

// Tests the object itself, not the class name: the button declares no meta-object of its own, so
// Qt reports it under its base class. Null for other objects lets Qt go on to other factories.
QAccessibleInterface *frozenCellInterface(const QString &, QObject *object) {
    if (auto *button = dynamic_cast<FrozenCellButton *>(object))
        return new FrozenCellAccessible(button);
    return nullptr;
}

} // namespace

QColor formulaReferenceColor(std::int64_t offset, bool dark) {
    const auto &table = dark ? darkReferences : lightReferences;
    // The first remainder can be negative for a negative offset; adding the count and taking the
    // remainder again brings it into the table. With seven colours, offset 8 gives index 1, red.
    const auto index = static_cast<std::size_t>(
        ((offset % formulaReferenceColorCount) + formulaReferenceColorCount)
        % formulaReferenceColorCount);
    return QColor::fromRgb(table[index]);
}

// ---- The canvas ----

/// The in-cell editor's frame: a stroke centred on its edge, above the editor.
class GridCanvasView::Outline final : public QWidget {
public:
    explicit Outline(QWidget *parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    /// Frames `editor` (in the parent's points) with a line `width` wide.
    void frame(const QRectF &editor, const QColor &color, double width) {
        // Half of the centred stroke falls outside the editor, so the widget is larger by a
        // whole-point margin on each side. For width 2 and an editor at (100, 50) sized 80 by 20,
        // the widget lies at (98, 48) sized 84 by 24 and draws its box at (2, 2).
        const double margin = std::ceil(width);
        m_color = color;
        m_width = width;
        m_editor = editor.translated(-editor.topLeft() + QPointF(margin, margin));
        setGeometry(editor.adjusted(-margin, -margin, margin, margin).toAlignedRect());
        show();
        // Repeated on each call, because a sibling raised or created since would otherwise cover
        // the line.
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QPen pen(m_color, m_width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_editor);
    }

private:
    QColor m_color;
    double m_width = 2;
    QRectF m_editor;
};

GridCanvasView::GridCanvasView(GridPointer &pointer, QWidget *parent)
    : QWidget(parent)
    , m_pointer(pointer) {
    setObjectName(QStringLiteral("grid-canvas"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

GridCanvasView::~GridCanvasView() {
    // The outline is a child of this widget's parent, so Qt does not delete it along with the
    // canvas. If the parent has already deleted it, the QPointer is null and this does nothing.
    delete m_outline.data();
}

QRectF GridCanvasView::toWidget(const zedaridev::Rect &layer) const {
    const double zoom = m_model.zoom;
    // At zoom 1.5 and offset (30, 0), a layer rectangle with x 100 and width 40 lands at x 120
    // with width 60.
    return {zoom * layer.x - m_offset.x(), zoom * layer.y - m_offset.y(), zoom * layer.width,
            zoom * layer.height};
}

// Scales by the given model's zoom instead of calling toWidget, which uses the stored model;
// setModel needs the region of the old and of the new one.
QRegion GridCanvasView::boxesRegion(const GridCanvasModel &model) const {
    QRegion region;
    const auto add = [&](const zedaridev::Rect &frame) {
        const double zoom = model.zoom;
        const QRectF rect(zoom * frame.x - m_offset.x(), zoom * frame.y - m_offset.y(),
                          zoom * frame.width, zoom * frame.height);
        region += rect.toAlignedRect().adjusted(-2, -2, 2, 2);
    };
    if (model.overlays.selection)
        add(model.overlays.selection->frame);
    if (model.overlays.marquee)
        add(model.overlays.marquee->frame);
    for (const auto &box : model.overlays.references)
        add(box.frame);
    return region;
}

void GridCanvasView::setModel(GridCanvasModel model) {
    if (model == m_model)
        return;
    // These values change how a box looks or where it lands even when its frame stays the same, so
    // the whole canvas is repainted for them.
    const bool restyled = model.zoom != m_model.zoom || model.chrome != m_model.chrome
                          || model.dark != m_model.dark || model.accent != m_model.accent;
    // Taken before the model is replaced; without the old region, a box that moved would leave its
    // former image behind.
    const QRegion before = boxesRegion(m_model);
    m_model = std::move(model);
    if (restyled)
        update();
    else
        update(before + boxesRegion(m_model));
    placeChildren();
}

void GridCanvasView::setScrollOffset(QPointF offset) {
    if (offset == m_offset)
        return;
    m_offset = offset;
    update();
    placeChildren();
}

void GridCanvasView::setPictureLayerSlot(PictureLayerSlot slot) {
    m_pictureSlot = std::move(slot);
    placeChildren();
}

QWidget *GridCanvasView::cellEditorOutline() const {
    return m_outline.data();
}

void GridCanvasView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

void GridCanvasView::placeChildren() {
    // The picture layer covers the canvas while it is shown; it lies under the editor.
    QWidget *layer = m_model.overlays.pictureLayer && m_pictureSlot ? m_pictureSlot() : nullptr;
    // A layer that was swapped or switched off is hidden, not deleted. The QPointer reads null if
    // its owner destroyed it in the meantime.
    if (m_pictureLayer && m_pictureLayer != layer)
        m_pictureLayer->hide();
    m_pictureLayer = layer;
    if (layer) {
        // Reparenting hides a widget, so it is done only when the parent differs, and show() has
        // to come after it.
        if (layer->parentWidget() != this)
            layer->setParent(this);
        layer->setGeometry(rect());
        layer->show();
    }
}

void GridCanvasView::setEditorOutline(std::optional<QRectF> editor) {
    // Created on first use, as it needs the parent widget; without a parent the call has no
    // effect.
    if (!m_outline && parentWidget())
        m_outline = new Outline(parentWidget());
    if (!m_outline)
        return;
    // Colour and line width come from the stored model at this moment, so call this after setModel
    // when either changed.
    if (!editor)
        m_outline->hide();
    else
        static_cast<Outline *>(m_outline.data())
            ->frame(*editor, m_model.accent, m_model.chrome.pixels(2));
}

void GridCanvasView::paintEvent(QPaintEvent *) {
    ++m_paints;
    QPainter painter(this);
    const double zoom = m_model.zoom;
    const auto draw = [&](const OverlayBox &box, const QColor &color) {
        // Dash lengths and line width are multiplied by the zoom to become the screen points that
        // paintBox expects.
        std::vector<double> dashes = overlayDashes(box.kind, zoom, m_model.chrome);
        for (double &dash : dashes)
            dash *= zoom;
        paintBox(painter, toWidget(box.frame), color, overlayFilled(box.kind),
                 overlayLineWidth(box.kind, zoom, m_model.chrome) * zoom, dashes);
    };
    // Later boxes are painted over earlier ones: selection, then marquee, then references in their
    // listed order.
    const CanvasOverlays &overlays = m_model.overlays;
    if (overlays.selection)
        draw(*overlays.selection, m_model.accent);
    if (overlays.marquee)
        draw(*overlays.marquee, m_model.accent);
    for (const auto &box : overlays.references)
        draw(box, formulaReferenceColor(box.offset, m_model.dark));
}

// Undoes the scroll shift but not the zoom: widget point (10, 5) at offset (200, 100) becomes
// (210, 105).
zedaridev::Point GridCanvasView::canvasPoint(QPointF widgetPoint) const {
    return {widgetPoint.x() + m_offset.x(), widgetPoint.y() + m_offset.y()};
}

void GridCanvasView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Nothing is sent to the pointer yet; whether this is a click or a drag is settled by later
    // moves or the release.
    m_pressed = event->position();
    m_dragging = false;
}

void GridCanvasView::mouseDoubleClickEvent(QMouseEvent *event) {
    // The pointer tells double clicks apart on its own clock: this is one more press.
    mousePressEvent(event);
}

void GridCanvasView::mouseMoveEvent(QMouseEvent *event) {
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF moved = event->position() - *m_pressed;
    // The distance counts only until the drag starts, so moving back near the press point does not
    // turn it into a click. With a threshold of 4, a move of (3, 2) is about 3.6 and waits, while
    // (3, 3) is about 4.2 and drags.
    if (!m_dragging
        && std::hypot(moved.x(), moved.y()) < m_model.chrome.pixels(GridPointer::dragDistance))
        return;
    m_dragging = true;
    m_pointer.handleCanvasDrag(canvasPoint(*m_pressed), canvasPoint(event->position()));
}

void GridCanvasView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The press state is cleared before the pointer is called, so whatever that call sets off
    // finds no press pending.
    const bool dragged = m_dragging;
    m_pressed.reset();
    m_dragging = false;
    if (dragged)
        m_pointer.endCanvasDrag();
    else
        m_pointer.handleGridTap(canvasPoint(event->position()));
}

void GridCanvasView::contextMenuEvent(QContextMenuEvent *event) {
    // A menu opened from the keyboard leaves the selection as it is.
    if (event->reason() == QContextMenuEvent::Mouse)
        m_pointer.handleSecondaryClick(canvasPoint(event->pos()));
    // The window opens the menu.
    event->ignore();
}

// ---- The frozen strips ----

FrozenStripView::FrozenStripView(GridPointer &pointer, QWidget *parent)
    : QWidget(parent)
    , m_pointer(pointer) {
    // The static initialiser runs once per process, with the first strip, so later strips do not
    // register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(frozenCellInterface);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

FrozenStripView::~FrozenStripView() = default;

// The pointers stay valid until a setModel call that changes the cells or the strip.
std::vector<QAbstractButton *> FrozenStripView::cellElements() const {
    return m_cells;
}

QPointF FrozenStripView::stripOrigin() const {
    if (!m_model.strip)
        return {};
    // The offset is subtracted only on an axis the strip scrolls along: origin x 60 at offset 25
    // gives 35 if it follows x, otherwise 60.
    const FrozenStrip &strip = *m_model.strip;
    // This view lies at the visible area's top-left corner.
    return {strip.origin.x - (strip.followsX ? m_offset.x() : 0),
            strip.origin.y - (strip.followsY ? m_offset.y() : 0)};
}

void FrozenStripView::setModel(FrozenStripModel model) {
    if (model == m_model)
        return;
    // Compared before the model is replaced. When only the selection, zoom or accent changed, the
    // buttons survive, and with them the elements assistive technologies hold.
    const bool sameCells = model.cells == m_model.cells && model.strip == m_model.strip;
    m_model = std::move(model);
    if (!sameCells) {
        for (QAbstractButton *button : m_cells)
            delete button;
        m_cells.clear();
        for (const auto &element : m_model.cells) {
            auto *button = new FrozenCellButton(element, this);
            const zedaridev::CellRef cell = element.cell.cell;
            QObject::connect(button, &QAbstractButton::clicked, this, [this, cell] {
                m_pointer.handleFrozenCellTap(cell.row, cell.column);
            });
            m_cells.push_back(button);
        }
    }
    placeCells();
    update();
}

void FrozenStripView::setScrollOffset(QPointF offset) {
    if (offset == m_offset)
        return;
    m_offset = offset;
    placeCells();
    update();
}

void FrozenStripView::placeCells() {
    const QPointF origin = stripOrigin();
    for (QAbstractButton *button : m_cells) {
        const auto &frame = static_cast<FrozenCellButton *>(button)->element.cell.frame;
        button->setGeometry(toQRect(frame).translated(origin).toAlignedRect());
        // A child added to a parent that is already visible stays hidden until shown explicitly.
        button->show();
    }
}

void FrozenStripView::paintEvent(QPaintEvent *) {
    if (!m_model.strip || !m_model.selection)
        return;
    QPainter painter(this);
    const FrozenStrip &strip = *m_model.strip;
    // The strip's size is scaled here, but its origin and the selection are used as they come,
    // without the zoom.
    const QRectF frame(stripOrigin(),
                       QSizeF(m_model.zoom * strip.rect.width, m_model.zoom * strip.rect.height));
    // A strip scrolled along its axis slides under the corner: it shows only from where it
    // starts unscrolled.
    painter.setClipRect(frame.intersected(
        QRectF(QPointF(strip.origin.x, strip.origin.y), QSizeF(width(), height()))));
    // For a strip with origin x 60 scrolled to 35, the clip set above cuts off the part of this
    // box left of 60.
    paintBox(painter, toQRect(*m_model.selection).translated(frame.topLeft()), m_model.accent, true,
             2, {});
}

} // namespace tavelle
