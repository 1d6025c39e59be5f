/*
 * Builds a horizontal bar of sheet tabs between a fixed all-sheets button on the left and an add
 * button that follows the last tab. A new model replaces every tab button instead of updating it,
 * and a changed selection then scrolls the strip to the selected tab. Clicks, double clicks and
 * context menus go out through the stored actions with the sheet's index; the selection shown
 * changes only when `setModel` brings it back in.
 */
#include "Tavelle/app/SheetTabBar.h"

#include "Tavelle/app/GridMenuBuilder.h"
#include "Tavelle/app/WindowPalette.h"
#include "Tavelle/app/WindowSymbols.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace tavelle {

namespace {

QString tabBarText(const char *text) {
    return QCoreApplication::translate("SheetTabBar", text);
}

const QColor flagOrange(0xFF, 0x95, 0x00);

/// One tab: the colour dot, the name (semibold when selected) and the flag, on the accent
/// colour at 12 % for the selected tab, in a rounded rectangle.
class SheetTabButton : public QAbstractButton {
public:
    SheetTabButton(SheetTab tab, QWidget *parent)
        : QAbstractButton(parent)
        , m_tab(std::move(tab)) {
        setObjectName(QString::fromStdString(m_tab.identifier));
        setText(QString::fromStdString(m_tab.name));
        // Clicking a tab leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        QFont callout = font();
        callout.setWeight(m_tab.selected ? QFont::DemiBold : QFont::Normal);
        setFont(callout);
        if (m_tab.flagged) {
            // The flag is an element of its own, so that it carries its label.
            m_flag = new QLabel(this);
            m_flag->setObjectName(QStringLiteral("sheet-tab-flag"));
            m_flag->setAccessibleName(tabBarText("Flagged"));
            // Mouse events pass through the label to the tab, so a press on the flag still opens
            // the sheet.
            m_flag->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_flag->setFixedSize(flagSize, flagSize);
            m_flag->setPixmap(
                WindowSymbols::icon("flag.fill", flagOrange).pixmap(flagSize, flagSize));
        }
    }

    const SheetTab &tab() const { return m_tab; }
    std::function<void()> doubleClicked;

    // Adds up the same margins and gaps that `paintEvent` and `resizeEvent` use to place the
    // parts, so the three must change together. A name 40 pixels wide gives 14 + 40 + 14 = 68; a
    // dot adds 6 + 6 and a flag 6 + 9, which makes 95.
    QSize sizeHint() const override {
        const int name = fontMetrics().horizontalAdvance(text());
        int width = 14 + name + 14;
        if (m_tab.dot)
            width += dotSize + spacing;
        if (m_tab.flagged)
            width += spacing + flagSize;
        return {width, 8 + fontMetrics().height() + 8};
    }

protected:
    // Other buttons, or a tab without a handler, fall back to the base class, which treats the
    // double click as another press.
    void mouseDoubleClickEvent(QMouseEvent *event) override {
        // The first click already opened the tab; the second is no further press.
        if (event->button() != Qt::LeftButton || !doubleClicked) {
            QAbstractButton::mouseDoubleClickEvent(event);
            return;
        }
        event->accept();
        doubleClicked();
    }

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        if (m_tab.selected) {
            QColor fill = accent;
            fill.setAlphaF(0.12F);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
            painter.fillPath(shape, fill);
        }
        double x = 14;
        const double middle = height() / 2.0;
        // A dot without a colour of its own takes the accent colour. The name starts 12 pixels
        // further right when there is a dot.
        if (m_tab.dot) {
            const QColor dot = m_tab.dotColor
                                   ? QColor::fromRgbF(static_cast<float>(m_tab.dotColor->red),
                                                      static_cast<float>(m_tab.dotColor->green),
                                                      static_cast<float>(m_tab.dotColor->blue))
                                   : accent;
            painter.setPen(Qt::NoPen);
            painter.setBrush(dot);
            painter.drawEllipse(QRectF(x, middle - dotSize / 2.0, dotSize, dotSize));
            x += dotSize + spacing;
        }
        painter.setPen(palette().color(QPalette::WindowText));
        const int name = fontMetrics().horizontalAdvance(text());
        painter.drawText(QRectF(x, 0, name + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }
    // Places the flag after the name, here because its vertical position depends on the height.
    // With a name 40 pixels wide and no dot, x is 14 + 40 + 6 = 60; at a height of 32, y is 16 -
    // 4.5, cut to 11.
    void resizeEvent(QResizeEvent *event) override {
        QAbstractButton::resizeEvent(event);
        if (!m_flag)
            return;
        int x = 14 + fontMetrics().horizontalAdvance(text()) + spacing;
        if (m_tab.dot)
            x += dotSize + spacing;
        m_flag->move(x, static_cast<int>(height() / 2.0 - flagSize / 2.0));
    }

private:
    static constexpr int dotSize = 6;
    static constexpr int spacing = 6;
    static constexpr int flagSize = 9;
    // The button's own copy, fixed for its lifetime; a changed tab gets a new button in `rebuild`.
    SheetTab m_tab;
    // Null unless the tab is flagged; owned by the button as its child.
    QLabel *m_flag = nullptr;
};

QToolButton *tabBarButton(const char *symbol, const char *identifier, const char *label,
                          QPalette::ColorRole color, int side, QWidget *parent,
                          std::function<void()> action) {
    QToolButton *button = barButton(parent, std::move(action));
    button->setObjectName(QString::fromLatin1(identifier));
    button->setAccessibleName(tabBarText(label));
    button->setToolTip(tabBarText(label));
    setPaletteSymbol(*button, symbol, color);
    button->setFixedSize(side, side);
    return button;
}

} // namespace

SheetTabBar::SheetTabBar(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("sheet-tab-bar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The action is tested at the click, so an empty one leaves the button without effect.
    m_allSheets = tabBarButton("square.grid.2x2", "all-sheets", "All Sheets", QPalette::Highlight,
                               44, this, [this] {
                                   if (m_actions.showSheets)
                                       m_actions.showSheets();
                               });
    row->addWidget(m_allSheets);

    m_strip = new QScrollArea(this);
    m_strip->setObjectName(QStringLiteral("sheet-tabs"));
    m_strip->setFrameShape(QFrame::NoFrame);
    // The content grows to fill the strip while the tabs fit, and scrolls sideways once they need
    // more room.
    m_strip->setWidgetResizable(true);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_strip->setFocusPolicy(Qt::NoFocus);
    m_content = new QWidget(m_strip);
    m_row = new QHBoxLayout(m_content);
    m_row->setContentsMargins(8, 4, 8, 4);
    m_row->setSpacing(4);
    // Lives inside the scrolled content, so it moves along with the tabs.
    m_addSheet = tabBarButton("plus", "add-sheet", "Add Sheet", QPalette::PlaceholderText, 36,
                              m_content, [this] {
                                  if (m_actions.addSheet)
                                      m_actions.addSheet();
                              });
    m_row->addWidget(m_addSheet);
    // Takes up the spare width, which keeps the tabs and the add button together at the left.
    m_row->addStretch(1);
    m_strip->setWidget(m_content);
    row->addWidget(m_strip, 1);
    setFixedHeight(44);
}

// The first model is always built, even if it equals the default one, and does not scroll. Later,
// an equal model changes nothing, and the strip scrolls only when a different sheet becomes
// selected, so other updates keep the user's scroll position.
void SheetTabBar::setModel(const SheetTabBarModel &model) {
    const auto selected = [](const SheetTabBarModel &shown) -> std::optional<std::int64_t> {
        for (const SheetTab &tab : shown.tabs)
            if (tab.selected)
                return tab.index;
        return std::nullopt;
    };
    const bool first = !m_hasModel;
    // Has to be read before `m_model` is overwritten, or no change of selection would be seen.
    const auto before = selected(m_model);
    if (!first && model == m_model)
        return;
    m_model = model;
    m_hasModel = true;
    rebuild();
    const auto after = selected(m_model);
    if (!first && after && after != before)
        // On the next turn, once the strip has laid out and sized the new tabs.
        QMetaObject::invokeMethod(
            this, [this, index = *after] { centre(index); }, Qt::QueuedConnection);
}

void SheetTabBar::rebuild() {
    // Deleted later: a click on a tab may be what changed the model.
    for (QWidget *tab : m_tabs) {
        // Taken out of the row and hidden at once, since deletion waits for the event loop and the
        // old tabs would otherwise show beside the new ones.
        m_row->removeWidget(tab);
        tab->hide();
        tab->deleteLater();
    }
    m_tabs.clear();
    int position = 0;
    for (const SheetTab &tab : m_model.tabs) {
        auto *button = new SheetTabButton(tab, m_content);
        // Captured by value, as the model's tabs may be replaced while the button exists.
        const std::int64_t index = tab.index;
        QObject::connect(button, &QAbstractButton::clicked, this, [this, index] {
            if (m_actions.openTab)
                m_actions.openTab(index);
        });
        button->doubleClicked = [this, index] {
            if (m_actions.renameTab)
                m_actions.renameTab(index);
        };
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(button, &QWidget::customContextMenuRequested, this,
                         [this, index](const QPoint &at) { openTabMenu(index, at); });
        // Counting from 0 puts the tabs ahead of the add button and the stretch: three tabs take
        // places 0 to 2 and push the add button to 3.
        m_row->insertWidget(position++, button);
        m_tabs.push_back(button);
    }
    m_addSheet->setVisible(m_model.addSheet);
}

// Scrolls so that the tab's middle meets the middle of the strip, as far as the range allows. A
// middle at 500 in a strip 300 wide asks for 350; with a maximum of 200 the bar stops there. As
// the call is queued, the tab may be gone by then, and nothing happens.
void SheetTabBar::centre(std::int64_t index) {
    QWidget *shown = tab(index);
    if (!shown)
        return;
    QScrollBar *bar = m_strip->horizontalScrollBar();
    const int middle = shown->geometry().center().x();
    bar->setValue(
        std::clamp(middle - m_strip->viewport()->width() / 2, bar->minimum(), bar->maximum()));
}

QWidget *SheetTabBar::tab(std::int64_t index) const {
    // The cast holds because `rebuild` puts nothing but `SheetTabButton` objects into `m_tabs`.
    for (QWidget *shown : m_tabs)
        if (static_cast<SheetTabButton *>(shown)->tab().index == index)
            return shown;
    return nullptr;
}

// Returns the menu while it is still open, or null when the index has no tab or no menu action is
// set. `at` is in the tab's own coordinates. The menu deletes itself on closing, so callers must
// not keep the pointer beyond that.
QMenu *SheetTabBar::openTabMenu(std::int64_t index, QPoint at) {
    QWidget *shown = tab(index);
    if (!shown || !m_actions.tabMenu)
        return nullptr;
    if (m_menu)
        m_menu->close();
    // The bar is the parent, not the tab, so the menu survives a rebuild that deletes the tab
    // under it.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("sheet-tab-menu"));
    // The entries are asked for at each opening, so they are not kept from an earlier one.
    populateGridMenu(*menu, m_actions.tabMenu(index));
    m_menu = menu;
    menu->popup(shown->mapToGlobal(at));
    return menu;
}

} // namespace tavelle
