/*
 * Paints the scrolling header strip, passes pointer events on it to a gesture object, and offers
 * its headers as accessibility buttons; the colour, flag and font helpers at the top also serve
 * code outside the strip. Model and offset are the shared state: setting a model or a different
 * offset drops the buttons and repaints, and `elements` rebuilds them on demand. Pointer handlers
 * work on a copy of the model, because the functions they reach may install a new one. A secondary
 * click stores its menu items, and the menu hands back just a position in that list.
 */
#include "Tavelle/app/HeaderStripView.h"

#include "ExcelRendering/FontLineMetrics.h"
#include "Tavelle/app/AccessibleElements.h"
#include "Tavelle/app/WindowSymbols.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tavelle {

namespace {

// Qt menus read a single `&` as a shortcut mark, so "Cut & Paste" must become "Cut && Paste" to
// show its ampersand. Doubling follows the translation, as the lookup needs the unchanged title.
QString headerMenuTitle(const std::string &title) {
    return QCoreApplication::translate("HeaderMenu", title.c_str())
        .replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

HeaderColors headerColors(bool dark, const QPalette &palette) {
    HeaderColors colors;
    colors.background = dark ? QColor(27, 33, 40) : QColor::fromRgbF(0.98f, 0.98f, 0.98f);
    colors.line = dark ? QColor::fromRgbF(1, 1, 1, 0.1f) : QColor::fromRgbF(0, 0, 0, 0.07f);
    // Taken from the active group, so the accent stays the same when the window loses focus.
    colors.accent = palette.color(QPalette::Active, QPalette::Highlight);
    colors.tint = colors.accent;
    colors.tint.setAlphaF(0.08f);
    colors.label = dark ? QColor::fromRgbF(0.92f, 0.92f, 0.96f, 0.6f)
                        : QColor::fromRgbF(0.24f, 0.24f, 0.26f, 0.6f);
    return colors;
}

QFont headerLabelFont(QFont base, double pixelSize, const QString &text, double width) {
    // Qt accepts only pixel sizes above zero, hence the floor of 1, which also keeps `smallest`
    // from exceeding `full` in the clamp below.
    const int full = std::max(1, static_cast<int>(std::lround(pixelSize)));
    base.setPixelSize(full);
    const double natural = QFontMetricsF(base).horizontalAdvance(text);
    // Written as negations so that a NaN width also returns the full size. Past this test both
    // numbers are positive, and the division below is sound.
    if (!(natural > width) || !(width > 0))
        return base;
    // Advances grow about linearly with the size; whole pixels keep the digits crisp, and one
    // step down more covers the rounding of their advances.
    int size = static_cast<int>(std::floor(full * width / natural));
    // With `full` 12, a natural width of 45 and 30 available, the first guess is 12 * 30 / 45 = 8
    // and the limit is 4. Sizes 8, 7, 6 and 5 are measured in turn; if none fits, 4 is returned
    // unmeasured, and the text may still be too wide.
    const int smallest = std::max(1, full / 3);
    for (size = std::clamp(size, smallest, full); size > smallest; --size) {
        base.setPixelSize(size);
        if (QFontMetricsF(base).horizontalAdvance(text) <= width)
            return base;
    }
    base.setPixelSize(smallest);
    return base;
}

HeaderLabelLine HeaderLabelLine::of(const QFont &font) {
    const auto lines = excelrendering::FontLineMetrics::of(font);
    return {lines.ascent, lines.descent, QFontMetricsF(font).capHeight()};
}

double HeaderLabelLine::baseline(const QRectF &label, double top) const {
    // For a label from 0 to 8 with ascent 11, descent 3 and cap height 9, centring gives 4 + 4 =
    // 8, which would start the capitals at -1. The lower bound, 0 + 9 + 1 = 10, wins.
    const double centred = label.center().y() + (ascent - descent) / 2;
    // One unit of room above the capitals, where their antialiased edge falls.
    return std::max(centred, top + capHeight + 1);
}

QIcon headerFlagMarker() {
    return WindowSymbols::icon("flag.fill", QColor(0xFF, 0x95, 0x00));
}

QMenu *popUpHeaderMenu(QWidget *owner, const std::vector<HeaderMenuItem> &items,
                       QPoint globalPosition, std::function<void(int)> chosen) {
    auto *menu = new QMenu(owner);
    // The returned pointer dies with the menu, so a caller that keeps it needs something like
    // `QPointer`, which turns null by itself.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("header-menu"));
    for (std::size_t k = 0; k < items.size(); ++k) {
        const HeaderMenuItem &item = items[k];
        QAction *action = menu->addAction(headerMenuTitle(item.title));
        action->setData(static_cast<int>(k));
        action->setEnabled(item.enabled);
        action->setIcon(
            WindowSymbols::icon(item.systemImage, owner->palette().color(QPalette::WindowText)));
        action->setIconVisibleInMenu(true);
        // With `owner` as context the connection ends when the owner is destroyed. `chosen` is
        // called without a test, so it must not be empty.
        QObject::connect(action, &QAction::triggered, owner,
                         [chosen, tag = static_cast<int>(k)] { chosen(tag); });
    }
    menu->popup(globalPosition);
    return menu;
}

HeaderStripView::HeaderStripView()
    : m_flagMarker(headerFlagMarker()) {
    static std::once_flag factory;
    // The factory list belongs to the whole process, so one installation serves the strips created
    // later too.
    std::call_once(factory, [] { QAccessible::installFactory(&makeInterface); });
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over the resize zone.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

HeaderStripView::~HeaderStripView() {
    discardElements();
}

QAccessibleInterface *HeaderStripView::makeInterface(const QString &, QObject *object) {
    // The strip is a group whose children are its header buttons.
    if (auto *strip = dynamic_cast<HeaderStripView *>(object))
        return new AccessibleElementsWidget(
            strip, QAccessible::Grouping,
            [strip]() -> const std::vector<QAccessibleInterface *> & { return strip->elements(); });
    return nullptr;
}

void HeaderStripView::setModel(HeaderStripModel model) {
    m_model = std::move(model);
    discardElements();
    update();
}

void HeaderStripView::setOffset(double offset) {
    if (offset == m_offset)
        return;
    m_offset = offset;
    discardElements();
    update();
}

void HeaderStripView::discardElements() {
    // Deleting by id both unregisters and destroys the interface, so the pointers in `m_elements`
    // dangle from here until they are cleared.
    for (const unsigned id : m_registered)
        QAccessible::deleteAccessibleInterface(id);
    m_registered.clear();
    m_elements.clear();
    m_built = false;
}

const std::vector<QAccessibleInterface *> &HeaderStripView::elements() {
    if (!m_model || !window()->windowHandle()) {
        discardElements();
        return m_elements;
    }
    const QRect screen(mapToGlobal(QPoint(0, 0)), size());
    // Moving the window changes the buttons' screen frames without a new model or offset, so the
    // place they were built for is compared as well.
    if (m_built && m_elementsFrame == screen)
        return m_elements;
    discardElements();
    QAccessibleInterface *parent = QAccessible::queryAccessibleInterface(this);
    for (const HeaderAccessibleButton &button :
         headerAccessibleButtons(*m_model, m_offset, QRectF(rect()))) {
        const QRect frame(mapToGlobal(button.frame.topLeft().toPoint()),
                          button.frame.size().toSize());
        auto *element = new AccessibleButtonElement(
            {button.label, {}, {}},
            [select = m_model->select, index = button.index] {
                if (select)
                    select(index);
            },
            parent, frame);
        // Registration hands the element to Qt's accessibility cache; the id is kept because
        // `discardElements` needs it to delete the element.
        m_registered.push_back(QAccessible::registerAccessibleInterface(element));
        m_elements.push_back(element);
    }
    // A separate flag, since an empty list can be a finished result and would otherwise be rebuilt
    // at each request.
    m_built = true;
    m_elementsFrame = screen;
    return m_elements;
}

void HeaderStripView::paintEvent(QPaintEvent *event) {
    if (!m_model)
        return;
    const HeaderStripModel &model = *m_model;
    const HeaderColors colors = headerColors(model.dark, palette());
    QPainter painter(this);
    const double scale = window()->windowHandle() ? std::max(devicePixelRatioF(), 1.0) : 2.0;
    const double line = 1 / scale;
    const QRectF visible = QRectF(event->rect()).intersected(QRectF(rect()));
    // `WA_OpaquePaintEvent` stops Qt from clearing the strip, so the exposed area is filled before
    // anything translucent, such as the tint, goes on it.
    painter.fillRect(visible, colors.background);
    const GridChrome chrome = model.chrome;
    QFont font = painter.font();
    font.setPixelSize(static_cast<int>(std::lround(chrome.pixels(12))));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const HeaderLabelLine labelLine = HeaderLabelLine::of(font);
    const QIcon &marker = m_flagMarker;
    for (const std::int64_t index : headerVisibleIndices(model, m_offset, visible)) {
        const QRectF r = headerRect(model, m_offset, index);
        if (!r.intersects(visible))
            continue;
        const bool selected =
            model.selected && index >= model.selected->first && index <= model.selected->second;
        if (selected)
            painter.fillRect(r, colors.tint);
        painter.fillRect(QRectF(r.right() - line, r.top(), line, r.height()), colors.line);
        painter.fillRect(QRectF(r.left(), r.bottom() - line, r.width(), line), colors.line);
        // Keeps the title clear of the far edge. The inset is capped by the header's own size, so
        // a header smaller than it gets an empty label, not a negative one.
        const double inset = chrome.pixels(8);
        QRectF label = model.columns ? r.adjusted(0, 0, -std::min(r.width(), inset), 0)
                                     : r.adjusted(0, 0, 0, -std::min(r.height(), inset));
        if (model.flagged.contains(index) && !marker.isNull()) {
            const double w = chrome.pixels(headerFlagSize), h = w;
            if (model.columns) {
                marker.paint(
                    &painter,
                    QRectF(label.right() - w, label.center().y() - h / 2, w, h).toAlignedRect());
                label.setRight(label.right() - w);
            } else {
                marker.paint(
                    &painter,
                    QRectF(label.center().x() - w / 2, label.bottom() - h, w, h).toAlignedRect());
                label.setBottom(label.bottom() - h);
            }
        }
        // The flag may have shrunk the label below zero; this test catches that too, after the
        // flag itself is painted.
        if (label.width() < 4 || label.height() < 4)
            continue;
        const QString text = headerTitle(model.columns, index);
        double width = metrics.horizontalAdvance(text);
        double baseline = labelLine.baseline(label, r.top());
        if (width > label.width()) {
            // A long row number or column name takes a smaller size than the others.
            const QFont smaller = headerLabelFont(font, chrome.pixels(12), text, label.width());
            // The smaller font has its own advance, ascent and cap height, so width and baseline
            // are both worked out again; keeping the old ones would set the title off centre.
            painter.setFont(smaller);
            width = QFontMetricsF(smaller).horizontalAdvance(text);
            baseline = HeaderLabelLine::of(smaller).baseline(label, r.top());
        }
        painter.setPen(selected ? colors.accent : colors.label);
        painter.drawText(QPointF(label.center().x() - width / 2, baseline), text);
        // Restored for the next header, whose width and baseline come from `metrics` and
        // `labelLine`, both measured for `font`.
        painter.setFont(font);
    }
}

void HeaderStripView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !m_model)
        return;
    // A copy: what it calls may replace the model.
    const HeaderStripModel model = *m_model;
    m_gesture.press(model, m_offset, event->position(), 1);
}

void HeaderStripView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !m_model)
        return;
    // A copy: what it calls may replace the model.
    const HeaderStripModel model = *m_model;
    // Qt delivers the second press of a double click here in place of `mousePressEvent`, so it is
    // passed on as a press with a click count of 2.
    m_gesture.press(model, m_offset, event->position(), 2);
}

void HeaderStripView::mouseMoveEvent(QMouseEvent *event) {
    if (!m_model)
        return;
    // A move event names no button of its own, so the held ones are asked. During a drag the
    // cursor is left as it was, even when the pointer leaves the resize zone.
    if (event->buttons() & Qt::LeftButton) {
        const HeaderStripModel model = *m_model;
        m_gesture.dragTo(model, m_offset, event->position());
        return;
    }
    updateCursor(event->position());
}

void HeaderStripView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<HeaderStripModel> model = m_model;
    // Unlike a press, a release is passed on even without a model, as null, so the gesture still
    // learns that the button is up.
    m_gesture.release(model ? &*model : nullptr);
}

void HeaderStripView::contextMenuEvent(QContextMenuEvent *event) {
    // Taken here, so the grid's own menu does not open over a header.
    event->accept();
    if (!m_model)
        return;
    const HeaderStripModel model = *m_model;
    auto items = HeaderStripGesture::secondaryClick(model, m_offset, event->pos());
    if (!items)
        return;
    // The menu's tags are positions in this list, so list and menu change together, and a menu
    // still open from before is closed so that its tags cannot pick from the new items.
    m_menuItems = std::move(*items);
    if (m_menu)
        m_menu->close();
    m_menu = popUpHeaderMenu(this, m_menuItems, event->globalPos(),
                             [this](int tag) { performItem(tag); });
}

void HeaderStripView::performItem(int tag) {
    if (tag < 0 || tag >= static_cast<int>(m_menuItems.size()))
        return;
    // A copy: the action may replace the items.
    const auto action = m_menuItems[static_cast<std::size_t>(tag)].action;
    if (action)
        action();
}

void HeaderStripView::leaveEvent(QEvent *) {
    // No further moves arrive once the pointer is outside, so a resize cursor is reset here.
    setCursor(Qt::ArrowCursor);
}

void HeaderStripView::updateCursor(QPointF point) {
    // Reads the model without a test: callers must make sure there is one, as `mouseMoveEvent`
    // does.
    switch (headerCursorAt(*m_model, m_offset, point)) {
    case HeaderCursor::arrow:
        setCursor(Qt::ArrowCursor);
        break;
    case HeaderCursor::splitHorizontal:
        setCursor(Qt::SplitHCursor);
        break;
    case HeaderCursor::splitVertical:
        setCursor(Qt::SplitVCursor);
        break;
    }
}

} // namespace tavelle
