/*
 * Paints a header's label and turns presses, drags, menu choices and accessibility presses into
 * the callbacks it was given. A `HeaderControl` is a description whose `update` copies callbacks,
 * menu items and look into an existing view. The view does not change its selected state itself:
 * it calls out, and shows what a later update brings.
 */
#include "Tavelle/app/HeaderControl.h"

#include "Tavelle/app/HeaderStripView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <mutex>

namespace tavelle {

namespace {

/// A header view as an accessibility button named by its title; a press selects.
class HeaderViewAccessible final : public QAccessibleWidget {
public:
    explicit HeaderViewAccessible(HeaderControl::HeaderView *view)
        : QAccessibleWidget(view, QAccessible::Button)
        , m_view(view) {}

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override {
        if (name == pressAction())
            m_view->pressForAccessibility();
    }

private:
    HeaderControl::HeaderView *m_view;
};

QAccessibleInterface *makeHeaderViewInterface(const QString &, QObject *object) {
    if (auto *view = dynamic_cast<HeaderControl::HeaderView *>(object))
        return new HeaderViewAccessible(view);
    return nullptr;
}

} // namespace

void HeaderControl::update(HeaderView &view) const {
    // Replaced before the early return, since the callbacks and items may differ even when the
    // look is the same.
    view.m_select = select;
    view.m_extend = extend;
    view.m_items = items;
    if (view.m_fontSize == fontSize && view.m_title == title && view.m_selected == selected)
        return;
    view.m_fontSize = fontSize;
    view.m_title = title;
    view.m_selected = selected;
    ++view.m_repaints;
    view.setAccessibleName(title);
    view.update();
}

HeaderControl::HeaderView::HeaderView(QWidget *parent)
    : QWidget(parent) {
    static std::once_flag factory;
    std::call_once(factory, [] { QAccessible::installFactory(&makeHeaderViewInterface); });
    // Clicking a header leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void HeaderControl::HeaderView::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
}

void HeaderControl::HeaderView::paintEvent(QPaintEvent *) {
    // Below 4 points of room the label is left out, as the strips leave theirs out.
    if (m_title.isEmpty() || m_fontSize <= 0 || contentsRect().width() < 4
        || contentsRect().height() < 4)
        return;
    QPainter painter(this);
    // Centred in the contents, which a host may narrow to leave room beside the label.
    const QRectF area(contentsRect());
    const QFont font = headerLabelFont(painter.font(), m_fontSize, m_title, area.width());
    painter.setFont(font);
    const HeaderColors colors = headerColors(m_dark, palette());
    // Measured with the font chosen for the available width, then centred: a label 30 wide in an
    // area of 100 starts at 35.
    const double width = QFontMetricsF(font).horizontalAdvance(m_title);
    painter.setPen(m_selected ? colors.accent : colors.label);
    painter.drawText(QPointF(area.center().x() - width / 2,
                             HeaderLabelLine::of(font).baseline(area, area.top())),
                     m_title);
}

void HeaderControl::HeaderView::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && m_select)
        m_select();
}

void HeaderControl::HeaderView::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The pressed view keeps the pointer; the header under it is found from the window.
    QWidget *top = window();
    QWidget *under = top->childAt(mapTo(top, event->position().toPoint()));
    // `childAt` gives the deepest widget, so the walk upwards also finds a header whose child is
    // under the pointer. The extend callback is that header's own, not the pressed one's.
    for (QWidget *widget = under; widget; widget = widget->parentWidget())
        if (auto *header = dynamic_cast<HeaderView *>(widget)) {
            if (header->m_extend)
                header->m_extend();
            return;
        }
}

void HeaderControl::HeaderView::contextMenuEvent(QContextMenuEvent *event) {
    event->accept();
    // A header outside the selection is selected before its menu opens; one already selected
    // leaves the selection as it is.
    if (!m_selected && m_select)
        m_select();
    if (m_menu)
        m_menu->close();
    m_menu =
        popUpHeaderMenu(this, m_items, event->globalPos(), [this](int tag) { performItem(tag); });
}

void HeaderControl::HeaderView::performItem(int tag) {
    if (tag < 0 || tag >= static_cast<int>(m_items.size()))
        return;
    // Copied before the call, because the action may lead to an update that replaces `m_items`
    // while it runs. The tag is an index into that list, and one out of range is ignored.
    const auto action = m_items[static_cast<std::size_t>(tag)].action;
    if (action)
        action();
}

void HeaderControl::HeaderView::pressForAccessibility() {
    if (m_select)
        m_select();
}

} // namespace tavelle
