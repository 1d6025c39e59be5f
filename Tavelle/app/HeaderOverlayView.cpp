/*
 * Shows the headers of frozen rows and columns as child widgets laid over the grid, with a
 * select-all corner where the two meet. An update enters at `HeaderOverlayView::apply`, which
 * stores the actions, grows or shrinks its two lists of header views to fit, places them by zoom
 * and hands them their headers. `FrozenHeaderView::apply` then binds index and axis into closures
 * for its label and resize handle, so pointer input travels back out as calls on those actions.
 * The mask comes last, as it is read from the finished geometry.
 */
#include "Tavelle/app/HeaderOverlayView.h"

#include "Tavelle/app/HeaderStripView.h"
#include "Tavelle/app/WindowSymbols.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWindow>

#include <cmath>

namespace tavelle {

namespace {

/// A rectangle in view points on whole pixels, edges rounded so neighbours meet.
QRect snapped(double left, double top, double right, double bottom) {
    // The width is the difference of the rounded edges: 10.2 to 20.6 gives left 10 and width 11,
    // and a neighbour from 20.6 starts at 21, where this one stops. Rounding the width itself
    // (10.4 to 10) would leave a gap of one pixel.
    const auto l = static_cast<int>(std::lround(left)), t = static_cast<int>(std::lround(top));
    return QRect(l, t, static_cast<int>(std::lround(right)) - l,
                 static_cast<int>(std::lround(bottom)) - t);
}

} // namespace

/// The resize handle at a frozen header's far edge.
class FrozenHeaderView::Handle : public QWidget {
public:
    explicit Handle(FrozenHeaderView &header)
        : QWidget(&header)
        , m_header(header) {
        setFocusPolicy(Qt::NoFocus);
    }
    void setColumns(bool columns) { setCursor(columns ? Qt::SplitHCursor : Qt::SplitVCursor); }
    std::function<void(double translation)> moved;
    std::function<void()> ended;
    std::function<void()> autofit;

protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton)
            return;
        // Kept in global coordinates, because the handle itself moves when its header is resized
        // during the drag, and a local position would then shift under a still pointer.
        m_start = event->globalPosition();
        m_dragging = false;
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        if (!m_start || !(event->buttons() & Qt::LeftButton))
            return;
        const QPointF delta = event->globalPosition() - *m_start;
        // The distance counts both axes, though `moved` gets one: a vertical move past the dead
        // zone on a column starts a drag of translation 0. Once started, moves back inside the
        // zone are still reported, so the size can return to where it began.
        if (!m_dragging
            && std::hypot(delta.x(), delta.y())
                   < m_header.m_chrome.pixels(HeaderStripGesture::deadZone))
            return;
        m_dragging = true;
        if (moved)
            moved(m_header.m_columns ? delta.x() : delta.y());
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton)
            return;
        if (m_dragging && ended)
            ended();
        m_start.reset();
        m_dragging = false;
    }
    // Qt sends the second press of a double click here and not to `mousePressEvent`, so `m_start`
    // stays empty and moving before the release drags nothing.
    void mouseDoubleClickEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && autofit)
            autofit();
    }

private:
    FrozenHeaderView &m_header;
    std::optional<QPointF> m_start;
    bool m_dragging = false;
};

FrozenHeaderView::FrozenHeaderView(QWidget *parent)
    : QWidget(parent)
    , m_control(new HeaderControl::HeaderView(this))
    , m_handle(new Handle(*this)) {
    setFocusPolicy(Qt::NoFocus);
}

QWidget &FrozenHeaderView::handle() const {
    return *m_handle;
}

void FrozenHeaderView::apply(const FrozenHeader &header, bool columns, double zoom,
                             GridChrome chrome, bool dark, const HeaderOverlayActions &actions) {
    // Compared before the fields below are overwritten. New actions do not count, as nothing
    // painted here depends on them.
    const bool repaint = header != m_header || columns != m_columns || zoom != m_zoom
                         || chrome != m_chrome || dark != m_dark;
    m_header = header;
    m_columns = columns;
    m_zoom = zoom;
    m_chrome = chrome;
    m_dark = dark;
    // Copied out because the closures below outlive this call, while `header` is a reference into
    // the caller's data.
    const std::int64_t index = header.index;
    HeaderControl control;
    // The label is 12 points of chrome at every zoom.
    control.fontSize = chrome.pixels(12);
    control.title = header.title;
    control.selected = header.selected;
    // The wrapper is never empty, even when the action is, so the test for an unset action has to
    // sit inside it.
    control.select = [select = actions.select, index, columns] {
        if (select)
            select(index, columns);
    };
    control.extend = [extend = actions.extend, index, columns] {
        if (extend)
            extend(index, columns);
    };
    // Asked for on each update, not when the menu opens, so the items show the state as of the
    // last `apply`. Without a menu function the list stays empty.
    if (actions.menu)
        control.items = actions.menu(index, columns);
    control.update(*m_control);
    m_control->setDark(dark);
    m_handle->setColumns(columns);
    // Unscaled sheet points, unlike the translation passed beside it: at zoom 2 a translation of
    // 40 view points spans 20 sheet points.
    const double size = columns ? header.cell.width() : header.cell.height();
    m_handle->moved = [drag = actions.dragHandle, index, columns, size](double translation) {
        if (drag)
            drag(index, columns, translation, size);
    };
    m_handle->ended = [end = actions.endHandleDrag, index, columns] {
        if (end)
            end(index, columns);
    };
    m_handle->autofit = [autofit = actions.autofit, index, columns] {
        if (autofit)
            autofit(index, columns);
    };
    setAccessibleName(columns ? QCoreApplication::translate("HeaderStrip", "Column")
                                    + QLatin1Char(' ') + header.title
                              : QString());
    // Needed besides `resizeEvent`: a new zoom, flag or axis moves the margins and the handle even
    // when the header's size stays the same. It reads the fields stored above, so it must follow
    // them.
    place();
    if (repaint)
        update();
}

void FrozenHeaderView::resizeEvent(QResizeEvent *) {
    place();
}

void FrozenHeaderView::place() {
    // The label covers the whole header and centres its title where the strip centres one,
    // clear of the handle and the flag; in a short header the title may then reach over them,
    // as the strip's does.
    const double handle = 8 * m_zoom;
    const double flag = m_header.flagged ? m_chrome.pixels(headerFlagSize) : 0;
    m_control->setGeometry(rect());
    const auto cut = static_cast<int>(std::lround(handle + flag));
    m_control->setContentsMargins(0, 0, m_columns ? cut : 0, m_columns ? 0 : cut);
    const double w = width(), h = height();
    // In a header narrower than its handle the near edge stops at 0: 5 points wide at zoom 1 gives
    // 5 - 8 = -3, raised to 0, and the handle covers the whole header.
    m_handle->setGeometry(m_columns ? snapped(std::max(0.0, w - handle), 0, w, h)
                                    : snapped(0, std::max(0.0, h - handle), w, h));
    // The label fills the whole header, so the handle must lie above it to receive presses along
    // the edge.
    m_handle->raise();
}

void FrozenHeaderView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const HeaderColors colors = headerColors(m_dark, palette());
    const QRectF r(rect());
    painter.fillRect(r, colors.background);
    if (m_header.selected)
        painter.fillRect(r, colors.tint);
    if (m_header.flagged) {
        const double w = m_chrome.pixels(headerFlagSize);
        // The label view starts at the header's origin, so its contents rectangle needs no
        // mapping. Its far edge, set by the margins in `place`, is where the flag begins.
        const QRectF label = QRectF(m_control->contentsRect());
        const QRectF marker = m_columns ? QRectF(label.right(), r.center().y() - w / 2, w, w)
                                        : QRectF(r.center().x() - w / 2, label.bottom(), w, w);
        headerFlagMarker().paint(&painter, marker.toAlignedRect());
    }
    // A hairline is one device pixel: at a ratio of 2 it is half a view point. Before the window
    // has a native handle, 2 is assumed.
    const double scale = window()->windowHandle() ? std::max(devicePixelRatioF(), 1.0) : 2.0;
    const double line = 1 / scale;
    painter.fillRect(QRectF(r.right() - line, r.top(), line, r.height()), colors.line);
    painter.fillRect(QRectF(r.left(), r.bottom() - line, r.width(), line), colors.line);
}

/// The select-all button in the corner: the header background with its symbol in the middle,
/// and no bezel.
class HeaderOverlayView::Corner : public QAbstractButton {
public:
    explicit Corner(QWidget *parent)
        : QAbstractButton(parent) {}
    void setAppearance(bool dark) {
        m_dark = dark;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const HeaderColors colors = headerColors(m_dark, palette());
        const QRectF r(rect());
        painter.fillRect(r, colors.background);
        // The symbol keeps this size at every zoom. A corner 40 wide puts it at (40 - 16) / 2 =
        // 12; one narrower than 16 gives a negative offset and cuts it evenly at both sides.
        const QSize symbol(16, 16);
        WindowSymbols::icon("rectangle.split.2x2", colors.label)
            .paint(&painter,
                   QRect(QPoint((width() - symbol.width()) / 2, (height() - symbol.height()) / 2),
                         symbol));
        const double scale = window()->windowHandle() ? std::max(devicePixelRatioF(), 1.0) : 2.0;
        const double line = 1 / scale;
        painter.fillRect(QRectF(r.right() - line, 0, line, r.height()), colors.line);
        painter.fillRect(QRectF(0, r.bottom() - line, r.width(), line), colors.line);
    }

private:
    bool m_dark = false;
};

QAbstractButton &HeaderOverlayView::cornerButton() const {
    return *m_corner;
}

HeaderOverlayView::HeaderOverlayView(QWidget *parent)
    : QWidget(parent)
    , m_corner(new Corner(this)) {
    setFocusPolicy(Qt::NoFocus);
    m_corner->setObjectName(QStringLiteral("select-all-corner"));
    m_corner->setFocusPolicy(Qt::NoFocus);
    m_corner->setAccessibleName(QCoreApplication::translate("HeaderStrip", "Select All"));
    // Connected once; the action is looked up at the click, so later updates need no new
    // connection.
    QObject::connect(m_corner, &QAbstractButton::clicked, this, [this] {
        if (m_actions.selectAll)
            m_actions.selectAll();
    });
}

void HeaderOverlayView::apply(const HeaderOverlay &overlay, double zoom, bool dark,
                              HeaderOverlayActions actions) {
    // Stored first, since the header views below are given `m_actions`; `actions` is moved from
    // after this.
    m_actions = std::move(actions);
    // The corner is the header margin, in sheet points at `zoom`.
    const double rowHeaderWidth = overlay.corner.width() * zoom;
    const double columnHeaderHeight = overlay.corner.height() * zoom;
    const auto sync = [&](std::vector<FrozenHeaderView *> &views,
                          const std::vector<FrozenHeader> &headers, bool columns) {
        // Surplus views go from the back, so the views before them keep their positions and any
        // drag under way.
        while (views.size() > headers.size()) {
            delete views.back();
            views.pop_back();
        }
        while (views.size() < headers.size()) {
            views.push_back(new FrozenHeaderView(this));
            // A child made after its parent is already visible stays hidden until shown.
            views.back()->show();
        }
        for (std::size_t i = 0; i < headers.size(); ++i) {
            const QRectF &cell = headers[i].cell;
            // Cells are measured from the end of the header margin: at zoom 2, with a corner 30
            // wide, a column from 0 to 50 runs from 60 to 160 in the view.
            views[i]->setGeometry(
                columns ? snapped(rowHeaderWidth + cell.left() * zoom, 0,
                                  rowHeaderWidth + cell.right() * zoom, columnHeaderHeight)
                        : snapped(0, columnHeaderHeight + cell.top() * zoom, rowHeaderWidth,
                                  columnHeaderHeight + cell.bottom() * zoom));
            views[i]->apply(headers[i], columns, zoom, overlay.chrome, dark, m_actions);
        }
    };
    sync(m_columns, overlay.columns, true);
    sync(m_rows, overlay.rows, false);
    m_box = QSize(static_cast<int>(std::lround(overlay.box.width() * zoom)),
                  static_cast<int>(std::lround(overlay.box.height() * zoom)));
    m_corner->setGeometry(0, 0, static_cast<int>(std::lround(rowHeaderWidth)),
                          static_cast<int>(std::lround(columnHeaderHeight)));
    m_corner->setAppearance(dark);
    // Views created above were stacked on top of the corner, so it is lifted again.
    m_corner->raise();
    // The overlay takes the pointer only over its headers and the corner.
    QRegion drawn(m_corner->geometry());
    for (const auto *views : {&m_columns, &m_rows})
        for (const FrozenHeaderView *view : *views)
            drawn += view->geometry();
    // A mask clips painting as well as input, so a child placed outside these rectangles would be
    // invisible too.
    setMask(drawn);
}

} // namespace tavelle
