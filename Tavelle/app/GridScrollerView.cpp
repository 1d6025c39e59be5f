/*
 * Shows a sheet as a scroll area over a virtual document: square tiles rendered by workers are
 * drawn at the scroll position, with frozen panes and hosted widgets placed above them. Applying a
 * model sets the scroll ranges and then runs a layout pass, which works out the pane rectangles
 * from the scroll bars and tells the tile sets what is visible. Scrolling and resizing end in the
 * same pass, and painting uses the rectangles it left. A finished tile asks for a repaint through
 * a callback. Wheel and gesture input becomes live-scroll and magnification callbacks, with one
 * timer ending the sequences that report no end.
 */
#include "Tavelle/app/GridScrollerView.h"

#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "Tavelle/app/GridAccessibleTableHost.h"
#include "Tavelle/grid/GridTilesPool.h"
#include "Tavelle/state/Scheduler.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tavelle {

namespace {

/// How long after the last wheel event without phase a live scroll or a Ctrl+wheel pinch ends.
constexpr int wheelBurstEnd = 150;

/// The scheduler of the application's event loop, safe to post to from any thread and to
/// release on any thread (it owns no object of its own).
class ApplicationScheduler final : public Scheduler {
public:
    // Queued even when called on the application's own thread, so a task never runs inside the
    // call that posts it. Without an application the task is dropped.
    void post(std::function<void()> task) override {
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
    }
    void postAfter(Clock::duration delay, std::weak_ptr<const void> target,
                   std::function<void()> task) override {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return;
        // Rounding up means the conversion never shortens the delay: 1.2 ms becomes 2 ms.
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(delay), application,
                           [target = std::move(target), task = std::move(task)] {
                               // The lock holds the target until the task returns; a target
                               // already gone cancels the task.
                               if (const auto alive = target.lock())
                                   task();
                           });
    }
    Clock::time_point now() const override { return Clock::now(); }
};

// Opaque in both appearances, so body tiles scrolled beneath the frozen cells do not show through.
QColor frozenBackground(excelmodel::ExcelAppearance appearance) {
    return appearance == excelmodel::ExcelAppearance::dark ? QColor(23, 29, 36)
                                                           : QColor(255, 255, 255);
}

QColor gridCanvasBackground(excelmodel::ExcelAppearance appearance) {
    const excelmodel::ExcelColor &color = excelmodel::background(appearance);
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

/// The grid as a whole: a group identified as "workbook-grid" whose value is the model's
/// (the zoom).
class GridScrollerAccessible final : public QAccessibleWidget {
public:
    explicit GridScrollerAccessible(GridScrollerView *view)
        : QAccessibleWidget(view, QAccessible::Grouping)
        , m_view(view) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::UserText)
            return QStringLiteral("workbook-grid");
        // Read from the view on each request, so a value brought by a new model needs no copy
        // here.
        if (kind == QAccessible::Value)
            return m_view->accessibilityValue();
        return QAccessibleWidget::text(kind);
    }

private:
    GridScrollerView *m_view;
};

// Qt offers objects of other classes here too; null leaves those to the remaining factories.
QAccessibleInterface *gridScrollerInterface(const QString &, QObject *object) {
    if (auto *view = dynamic_cast<GridScrollerView *>(object))
        return new GridScrollerAccessible(view);
    return nullptr;
}

/// Sets a widget's frame only when it changed, so repeated passes invalidate nothing.
void setFrameIfChanged(QWidget *widget, const QRectF &frame) {
    if (!widget)
        return;
    // Rounds outwards to whole pixels, so no fraction of the frame is cut off: an edge at 0.5
    // moves to 0 and one at 10.2 to 11.
    const QRect rounded = frame.toAlignedRect();
    if (widget->geometry() != rounded)
        widget->setGeometry(rounded);
}

} // namespace

GridTileImage renderTileImage(const excelmodel::ExcelScene &scene,
                              excelmodel::ExcelAppearance appearance, double zoom, double scale) {
    const double side = std::round(GridTileLayers::tileSide * scale);
    // The negated test also turns away NaN, which `side < 1` would let through to the integer
    // cast. With 256-point tiles the upper bound admits scales up to 64.
    if (!(side >= 1) || side > 16384)
        return nullptr;
    auto tile = std::make_shared<GridTileQImage>();
    tile->image =
        QImage(static_cast<int>(side), static_cast<int>(side), QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation as a null image, which a painter cannot open.
    if (tile->image.isNull())
        return nullptr;
    // The scene paints its own background, but only over its viewport.
    tile->image.fill(Qt::transparent);
    // Has to be set before the painter opens: from then on the painter works in points, and the
    // scene is drawn at the same coordinates whatever the scale.
    tile->image.setDevicePixelRatio(scale);
    QPainter painter(&tile->image);
    excelrendering::ExcelCanvasRenderer::render(scene, painter, appearance, zoom);
    return tile;
}

/// Paints the frozen rows, columns and corner over the body; takes no mouse events.
class GridScrollerView::FrozenPanes final : public QWidget {
public:
    FrozenPanes(GridScrollerView &view, QWidget *parent)
        : QWidget(parent)
        , m_view(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // The painter's origin is this widget's corner, which the layout pass puts at the corner
        // of `m_clipFrame`. All frozen drawing therefore uses clip coordinates, not viewport ones.
        m_view.paintFrozen(painter);
    }

private:
    GridScrollerView &m_view;
};

GridScrollerView::GridScrollerView(std::shared_ptr<GridTileWorkers> workers,
                                   std::shared_ptr<Scheduler> scheduler, GridTileRenderer renderer)
    : m_workers(workers ? std::move(workers) : GridTilesPool::shared())
    , m_scheduler(scheduler ? std::move(scheduler) : std::make_shared<ApplicationScheduler>()) {
    for (const GridPane pane : gridPaneAllCases) {
        auto &tiles = m_tiles[static_cast<std::size_t>(pane)];
        tiles = std::make_shared<GridTileLayers>(pane, renderer, m_workers, m_scheduler);
        // The token, not the captured pointer, tells whether the view still exists, so it is
        // checked before anything else is touched.
        tiles->onInstalled = [this, alive = std::weak_ptr<int>(m_lifetime)](TileKey) {
            if (alive.lock())
                viewport()->update();
        };
    }
    static std::once_flag factory;
    std::call_once(factory, [] { QAccessible::installFactory(&gridScrollerInterface); });
    setObjectName(QStringLiteral("workbook-grid"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    // The viewport is the parent of this widget and of the table host below, and deletes both; the
    // destructor has nothing to do for them.
    m_frozen = new FrozenPanes(*this, viewport());
    m_accessibility = new GridAccessibleTableHost();
    m_accessibility->setParent(viewport());
    m_liveEnd = new QTimer(this);
    m_liveEnd->setSingleShot(true);
    m_liveEnd->setInterval(wheelBurstEnd);
    // A quiet interval stands in for the end that these wheel events do not report. A pinch gets
    // its closing call without a factor, and a live scroll is ended; `setLive` ignores the call
    // when none was running.
    QObject::connect(m_liveEnd, &QTimer::timeout, this, [this] {
        if (m_pinching) {
            m_pinching = false;
            if (m_model && m_model->onMagnify)
                m_model->onMagnify(std::nullopt, m_anchor);
        }
        setLive(false);
    });
    // A thumb drag has a start and an end of its own, so it sets the live state without the timer.
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        QObject::connect(bar, &QScrollBar::sliderPressed, this, [this] { setLive(true); });
        QObject::connect(bar, &QScrollBar::sliderReleased, this, [this] { setLive(false); });
    }
}

GridScrollerView::~GridScrollerView() {
    // Renders still in flight keep their tile sets alive; their installs must not reach here.
    m_lifetime.reset();
    for (auto &tiles : m_tiles)
        tiles->onInstalled = nullptr;
}

// The order counts: widgets get their parent before they are stacked, and the frozen flags and
// scroll ranges are set before the layout pass reads them.
void GridScrollerView::apply(GridScrollerModel model) {
    m_model = std::move(model);
    GridScrollerModel &current = *m_model;
    // The controller is shared with the window and can outlive this view, hence the token beside
    // the plain pointer.
    if (current.controller)
        current.controller->scrollTo = [this, alive = std::weak_ptr<int>(m_lifetime)](QPointF to) {
            if (alive.lock())
                scrollTo(to);
        };
    // Qt hides a widget when its parent changes, so a newly hosted one is shown again. One already
    // in place is left alone, which keeps the visibility that `layoutPanes` gave it.
    const auto host = [this](QWidget *hosted) {
        if (hosted && hosted->parentWidget() != viewport()) {
            hosted->setParent(viewport());
            hosted->show();
        }
    };
    host(current.content);
    host(current.frozenLeft);
    host(current.frozenTop);
    host(current.rowStrip);
    host(current.columnStrip);
    host(current.fixed);
    host(current.headerOverlay);
    // Back to front: body content, frozen tiles, frozen content, headers, corner, table.
    for (QWidget *widget :
         {current.content.data(), static_cast<QWidget *>(m_frozen), current.frozenLeft.data(),
          current.frozenTop.data(), static_cast<QWidget *>(current.rowStrip.data()),
          static_cast<QWidget *>(current.columnStrip.data()), current.fixed.data(),
          current.headerOverlay.data(), static_cast<QWidget *>(m_accessibility)})
        if (widget)
            widget->raise();
    m_showsTop = current.frozen.height() > 0;
    m_showsLeft = current.frozen.width() > 0;
    m_accessibility->update(current.accessibilityRows, current.activateCell, current.headers);
    updateScrollBars();
    layoutPanes();
    m_frozen->update();
    viewport()->update();
}

void GridScrollerView::updateScrollBars() {
    if (!m_model)
        return;
    // Measured on the viewport, not the whole widget, since that is the area the document scrolls
    // in.
    const QSize shown = viewport()->size();
    const QPointF end = scrollEnd(shown);
    // A whole start may lie a fraction of a pixel off the pixel grid, and within half a pixel
    // counts as on it; the document's own end is always reached.
    const auto range = [snapped = static_cast<bool>(m_model->wholeStart)](
                           QScrollBar *bar, double last, int visible) {
        // For an end at 99.3, rounding gives 99 when there are whole starts, and the ceiling gives
        // 100 when there are none, so that the last fraction can be reached.
        const int maximum = static_cast<int>(snapped ? std::round(last) : std::ceil(last));
        // A shorter range can pull the bar's value in, and that comes back through
        // `scrollContentsBy` as a scroll.
        if (bar->maximum() != maximum || bar->minimum() != 0)
            bar->setRange(0, maximum);
        // A page is one visible extent, and at least 1 while the viewport has no size.
        bar->setPageStep(std::max(visible, 1));
        bar->setSingleStep(20);
    };
    range(horizontalScrollBar(), end.x(), shown.width());
    range(verticalScrollBar(), end.y(), shown.height());
}

QPointF GridScrollerView::scrollEnd(QSizeF shown) const {
    // The model must be present here; callers check it. With content 1000 high, a banner of 50 and
    // 600 visible, the end is 450; a document smaller than the view ends at 0. The starting point
    // of -1 below makes both axes search forward, even from 0.
    const double x = std::max(m_model->contentSize.width() - shown.width(), 0.0);
    const double y =
        std::max(m_model->contentSize.height() + m_model->banner - shown.height(), 0.0);
    // A frozen sheet's body ends on a whole row and column as it starts on one: the last
    // position is the first whole start at or past the document's end, so it shows the last
    // rows whole, with a little room under them, not a sliver of a row under the frozen ones.
    return wholeStarts({x, y}, {-1, -1});
}

QRectF GridScrollerView::clipBounds() const {
    // The scroll bars are the store of the position, so its coordinates are whole numbers.
    return {static_cast<double>(horizontalScrollBar()->value()),
            static_cast<double>(verticalScrollBar()->value()),
            static_cast<double>(viewport()->width()), static_cast<double>(viewport()->height())};
}

QPointF GridScrollerView::wholeStarts(QPointF to, QPointF from) const {
    if (!m_model || !m_model->wholeStart)
        return to;
    // The model counts vertical starts from below the banner, so the banner is taken off and added
    // back. With a banner of 40 and starts every 24, moving from 90 to 100 asks for 60, gets 72
    // and returns 112. Inside the banner, y is kept as it is.
    const double banner = m_model->banner;
    // The direction follows the movement: onward takes the next start, while going back or staying
    // takes the one at or before the position.
    const double x = m_model->wholeStart(false, to.x(), to.x() > from.x());
    // The banner scrolls away before the body does.
    const double y = to.y() > banner
                         ? banner + m_model->wholeStart(true, to.y() - banner, to.y() > from.y())
                         : to.y();
    return {x, y};
}

void GridScrollerView::scrollTo(QPointF point) {
    if (!m_model)
        return;
    const QRectF shown = clipBounds();
    const QPointF end = scrollEnd(shown.size());
    // NaN clamps to the start.
    point = wholeStarts(
        QPointF(std::isnan(point.x()) ? 0 : point.x(), std::isnan(point.y()) ? 0 : point.y()),
        shown.topLeft());
    // Clamped after the move to a whole start, because that move can go past the end. `scrollEnd`
    // is itself a whole start, so clamping to it does not leave the body on a partial row.
    const double x = std::clamp(point.x(), 0.0, end.x());
    const double y = std::clamp(point.y(), 0.0, end.y());
    // One pass for the new position, not one per axis: a pass at the halfway corner of a jump
    // would paint and queue tiles nobody sees.
    m_scrolling = true;
    // Each changed value calls `scrollContentsBy`, which returns at once while the flag is set.
    horizontalScrollBar()->setValue(static_cast<int>(std::round(x)));
    verticalScrollBar()->setValue(static_cast<int>(std::round(y)));
    m_scrolling = false;
    // Zero deltas skip the search for whole starts, already done above, and go straight to layout
    // and repaint.
    scrollContentsBy(0, 0);
}

const GridTileLayers &GridScrollerView::tiles(GridPane pane) const {
    return *m_tiles[static_cast<std::size_t>(pane)];
}

std::optional<QRectF> GridScrollerView::lastTileUpdate(GridPane pane) const {
    // Empty until a layout pass has updated the pane, so a frozen pane has no rectangle if nothing
    // was ever frozen on its axis.
    return m_tileUpdates[static_cast<std::size_t>(pane)];
}

void GridScrollerView::layoutPanes() {
    if (!m_model)
        return;
    const GridScrollerModel &model = *m_model;
    const QRectF shown = clipBounds();
    const double x = shown.x(), y = shown.y(), w = shown.width(), h = shown.height();
    const double banner = model.banner;
    const double hw = model.headers.width(), hh = model.headers.height();
    const double fw = model.frozen.width(), fh = model.frozen.height();
    // At most one of the two is above zero. With a banner of 100, a position of 30 gives g = 0 and
    // v = 70, and a position of 150 gives g = 50 and v = 0.
    const double g = std::max(y - banner, 0.0);
    const double v = std::max(banner - y, 0.0);
    m_gridOffset = g;
    // The height stops at zero when the visible part of the banner is taller than the viewport.
    m_clipFrame = QRectF(0, v, w, std::max(h - v, 0.0));
    const double ch = m_clipFrame.height();
    // Both windows are in clip coordinates, as the frozen painter needs them; the hosted widgets
    // get them shifted by `clipOrigin` into the viewport.
    m_topWindow = QRectF(0, 0, w, hh + fh);
    m_leftWindow = QRectF(0, 0, hw + fw, ch);
    const QPointF clipOrigin = m_clipFrame.topLeft();

    setFrameIfChanged(model.content, QRectF(QPointF(0, 0), viewport()->size()));
    setFrameIfChanged(m_frozen, m_clipFrame);
    setFrameIfChanged(model.columnStrip, QRectF(clipOrigin, QSizeF(w, hh)));
    setFrameIfChanged(model.rowStrip, QRectF(clipOrigin, QSizeF(hw, ch)));
    if (model.columnStrip)
        model.columnStrip->setOffset(x);
    // Only the part of the scroll past the banner, so the row headers hold still against their
    // strip while the banner moves away.
    if (model.rowStrip)
        model.rowStrip->setOffset(g);
    // The hosted frozen views cover their windows and read the offset from the view, as the
    // body content does.
    if (model.frozenTop) {
        model.frozenTop->setVisible(m_showsTop);
        setFrameIfChanged(model.frozenTop,
                          m_topWindow.translated(clipOrigin).intersected(m_clipFrame));
    }
    if (model.frozenLeft) {
        model.frozenLeft->setVisible(m_showsLeft);
        setFrameIfChanged(model.frozenLeft,
                          m_leftWindow.translated(clipOrigin).intersected(m_clipFrame));
    }
    setFrameIfChanged(model.fixed,
                      QRectF(clipOrigin, QSizeF(hw + fw, hh + fh)).intersected(m_clipFrame));
    setFrameIfChanged(model.headerOverlay,
                      QRectF(clipOrigin, QSizeF(hw + fw, hh + fh)).intersected(m_clipFrame));
    setFrameIfChanged(m_accessibility, m_clipFrame);

    // Without a window yet, tiles are painted for a dense display.
    const double scale = window()->windowHandle() ? devicePixelRatioF() : 2.0;
    const auto updateTiles = [&](GridPane pane, QPointF origin, QRectF rect) {
        // The source, origin and scale are configured before the update, so the visible rectangle
        // is applied to the current model's tiles.
        auto &tiles = *m_tiles[static_cast<std::size_t>(pane)];
        tiles.configure(model.tiles, {origin.x(), origin.y()}, scale);
        tiles.update({rect.x(), rect.y(), rect.width(), rect.height()});
        m_tileUpdates[static_cast<std::size_t>(pane)] = rect;
    };
    // The body's container is the whole document, so its cells start after the banner and headers,
    // and the visible rectangle needs no change. The frozen containers start at their first cell,
    // so the header size comes off the scroll position instead: at x = 0 with headers 52 wide, the
    // top pane's rectangle starts at -52, the stretch under the row headers.
    updateTiles(GridPane::main, {hw, banner + hh}, shown);
    if (fh > 0)
        updateTiles(GridPane::top, {0, 0}, {x - hw, 0, w, fh});
    if (fw > 0) {
        // Moves with the vertical offset alone; the corner below has a fixed rectangle because it
        // does not scroll.
        updateTiles(GridPane::left, {0, 0}, {0, g - hh, fw, ch});
        if (fh > 0)
            updateTiles(GridPane::corner, {0, 0}, {0, 0, fw, fh});
    }

    const QRectF viewportRect(x, g, w, h);
    // The flag makes the first pass report its rectangle even if it equals the default one.
    if (!m_hasViewport || viewportRect != m_lastViewport) {
        m_hasViewport = true;
        // Stored before the callback, so a callback that leads back into layout does not get the
        // same rectangle again.
        m_lastViewport = viewportRect;
        if (model.onViewport)
            model.onViewport(viewportRect);
    }
}

void GridScrollerView::paintTiles(QPainter &painter, GridPane pane, const QRectF &clip,
                                  QPointF container) const {
    if (clip.isEmpty())
        return;
    painter.save();
    // This replaces the painter's clip rather than narrowing it, so `paintFrozen` passes a
    // rectangle already cut to its window.
    painter.setClipRect(clip);
    for (const auto &[key, layer] : tiles(pane).layers()) {
        // Without an image the background already painted stays visible in the tile's place.
        if (!layer.image)
            continue;
        const QRectF frame(container.x() + layer.frame.x, container.y() + layer.frame.y,
                           layer.frame.width, layer.frame.height);
        if (!frame.intersects(clip))
            continue;
        // The cast is unchecked: a renderer given to the constructor must return `GridTileQImage`
        // bitmaps, as `renderTileImage` does.
        const QImage &image = static_cast<const GridTileQImage &>(*layer.image).image;
        // The image is fitted to the frame in points, so its pixel size does not affect where it
        // lands.
        painter.drawImage(frame, image);
    }
    painter.restore();
}

void GridScrollerView::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    const auto appearance =
        m_model ? m_model->tiles.appearance : excelmodel::ExcelAppearance::light;
    // Shows wherever no tile is drawn, and is all that is painted before the first model.
    painter.fillRect(viewport()->rect(), gridCanvasBackground(appearance));
    if (!m_model)
        return;
    const QRectF shown = clipBounds();
    // Scrolled to (300, 200), the container is drawn at (-300, -200), which puts that document
    // point in the viewport's corner.
    paintTiles(painter, GridPane::main, QRectF(viewport()->rect()), -shown.topLeft());
}

void GridScrollerView::paintFrozen(QPainter &painter) const {
    if (!m_model)
        return;
    const GridScrollerModel &model = *m_model;
    const double hw = model.headers.width(), hh = model.headers.height();
    const double fw = model.frozen.width(), fh = model.frozen.height();
    const double W = model.contentSize.width(), H = model.contentSize.height();
    // The vertical offset is the one the last layout pass left, matching the clip frame and
    // windows used below.
    const double x = clipBounds().x(), g = m_gridOffset;
    const QColor background = frozenBackground(model.tiles.appearance);
    QColor border = palette().color(QPalette::PlaceholderText);
    border.setAlphaF(0.3f);
    // Each cells view: its background, its tiles, and a 1-point border just outside them.
    const auto cells = [&](GridPane pane, const QRectF &window, const QRectF &frame) {
        // The frame is one point larger than the cells on every side. The inner rectangle is the
        // cells themselves, and its corner is where the pane's tiles begin.
        const QRectF inner = frame.adjusted(1, 1, -1, -1);
        painter.save();
        painter.setClipRect(window);
        painter.fillRect(frame, background);
        paintTiles(painter, pane, inner.intersected(window), inner.topLeft());
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a point inwards centres the pen on that outer ring, so the border does not cover
        // the tiles.
        painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
    };
    // The left cells move up with the grid: with headers 32 high and an offset of 100 the frame
    // starts at 32 - 1 - 100 = -69, and the window cuts off the part above the clip.
    if (m_showsLeft)
        cells(GridPane::left, m_leftWindow,
              QRectF(hw - 1, hh - 1 - g, fw + 2, std::max(H - hh, 0.0) + 2));
    if (m_showsTop)
        cells(GridPane::top, m_topWindow,
              QRectF(hw - 1 - x, hh - 1, std::max(W - hw, 0.0) + 2, fh + 2));
    // Drawn after the other two, since their cells scroll through this area and the corner's
    // opaque background has to cover them.
    if (m_showsTop && m_showsLeft)
        cells(GridPane::corner, QRectF(QPointF(0, 0), m_clipFrame.size()),
              QRectF(hw - 1, hh - 1, fw + 2, fh + 2));
    // A divider clearer than the grid lines along each freeze edge, over the cells' border.
    QColor divider = palette().color(QPalette::PlaceholderText);
    divider.setAlphaF(0.8f);
    // The half-point offsets below put each 1-point line just past the frozen cells, not astride
    // their edge.
    painter.setPen(QPen(divider, 1));
    if (m_showsTop)
        painter.drawLine(QPointF(hw, hh + fh + 0.5), QPointF(m_clipFrame.width(), hh + fh + 0.5));
    if (m_showsLeft)
        painter.drawLine(QPointF(hw + fw + 0.5, hh), QPointF(hw + fw + 0.5, m_clipFrame.height()));
}

void GridScrollerView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // Ranges come first: they depend on the new size and can change the position that layout then
    // reads.
    updateScrollBars();
    layoutPanes();
}

void GridScrollerView::scrollContentsBy(int dx, int dy) {
    // The bars are being moved from within this class, and whoever set the flag runs the pass
    // afterwards.
    if (m_scrolling)
        return;
    // Whatever moved the scroll bars (the wheel, a drag, a page step), a frozen sheet's body
    // goes on to start with a whole row and column.
    if (dx != 0 || dy != 0) {
        // Qt passes the old position minus the new one, so adding the deltas gives the position
        // before the move: from 40 to 60, dy is -20 and 60 - 20 = 40. That tells `wholeStarts`
        // which way to go.
        const QPointF now = clipBounds().topLeft();
        const QPointF whole = wholeStarts(now, now + QPointF(dx, dy));
        if (whole != now) {
            // The flag keeps this correction from starting a second pass inside the first.
            m_scrolling = true;
            horizontalScrollBar()->setValue(static_cast<int>(std::round(whole.x())));
            verticalScrollBar()->setValue(static_cast<int>(std::round(whole.y())));
            m_scrolling = false;
        }
    }
    layoutPanes();
    m_frozen->update();
    viewport()->update();
}

void GridScrollerView::setLive(bool live) {
    // Only changes are reported, so a burst of many wheel events gives one start and one end.
    if (live == m_live)
        return;
    m_live = live;
    if (m_model && m_model->onScrolling)
        m_model->onScrolling(live);
}

void GridScrollerView::magnify(int phase, double magnification, QPointF location) {
    if (!m_model || !m_model->onMagnify)
        return;
    if (phase == Qt::BeginNativeGesture) {
        // Nothing is reported until the first step; the anchor stays where the pinch began, even
        // if the pointer moves.
        m_accumulated = 1;
        m_anchor = location;
        return;
    }
    if (phase == Qt::EndNativeGesture) {
        m_model->onMagnify(std::nullopt, m_anchor);
        return;
    }
    // Steps multiply: two of 0.1 give 1.1 × 1.1 = 1.21. The callback gets this total, not the
    // single step.
    m_accumulated *= 1 + magnification;
    m_model->onMagnify(m_accumulated, m_anchor);
}

bool GridScrollerView::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::NativeGesture) {
        const auto *gesture = static_cast<QNativeGestureEvent *>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
        case Qt::EndNativeGesture:
            magnify(gesture->gestureType(), 0, gesture->position());
            return true;
        case Qt::ZoomNativeGesture:
            magnify(Qt::ZoomNativeGesture, gesture->value(), gesture->position());
            return true;
        // Other gestures go on to the base class.
        default:
            break;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void GridScrollerView::wheelEvent(QWheelEvent *event) {
    // Ctrl+wheel acts as a pinch about the pointer, 10 % per notch, ending as a burst does.
    if (event->modifiers() & Qt::ControlModifier) {
        // The first event of a burst opens the pinch and fixes its anchor; later ones only add
        // steps.
        if (!m_pinching) {
            m_pinching = true;
            magnify(Qt::BeginNativeGesture, 0, event->position());
        }
        // A notch is an angle of 120, so the step is 120 / 1200 = 0.1, and a notch the other way
        // multiplies by 0.9.
        magnify(Qt::ZoomNativeGesture, event->angleDelta().y() / 1200.0, event->position());
        // Each event restarts the timer, so the pinch ends only after a full quiet interval.
        m_liveEnd->start();
        event->accept();
        return;
    }
    switch (event->phase()) {
    case Qt::ScrollBegin:
        setLive(true);
        break;
    case Qt::ScrollEnd:
        setLive(false);
        break;
    case Qt::NoScrollPhase:
        setLive(true);
        m_liveEnd->start();
        break;
    // The remaining phases neither start nor end a scroll here and leave the timer alone.
    default:
        break;
    }
    // The base class moves the scroll bars. The live state is set first, so a start is reported
    // before the movement it belongs to.
    QAbstractScrollArea::wheelEvent(event);
}

} // namespace tavelle
