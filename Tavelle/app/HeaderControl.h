#pragma once

#include "Tavelle/grid/HeaderStrip.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace tavelle {

/// The label and pointer target of one frozen row or column header, rebuilt on every update and
/// applied to a `HeaderView` that lives across updates: a press selects, a drag across headers
/// extends each one under the pointer, a secondary click selects an unselected header and opens
/// its menu. Only the font size, title and selection repaint the view; new functions and items
/// take effect silently.
struct HeaderControl {
    class HeaderView;

    /// The label's font size in the view's own points.
    double fontSize = 12;
    QString title;
    bool selected = false;
    std::function<void()> select;
    std::function<void()> extend;
    std::vector<HeaderMenuItem> items;

    /// Copies the functions and items into `view`, and the label and selection when they
    /// differ (repainting it and naming it for accessibility then).
    void update(HeaderView &view) const;
};

/// The view of a `HeaderControl`: draws its title centred in its contents rectangle (left out
/// when that is under 4 points either way), in the accent colour when selected, else in the
/// secondary colour; an accessibility button named by its title.
class HeaderControl::HeaderView : public QWidget {
public:
    explicit HeaderView(QWidget *parent = nullptr);

    double fontSize() const noexcept { return m_fontSize; }
    const QString &title() const noexcept { return m_title; }
    bool selected() const noexcept { return m_selected; }
    const std::vector<HeaderMenuItem> &items() const noexcept { return m_items; }
    /// Repaints asked for by updates, for tests of what repaints.
    int repaints() const noexcept { return m_repaints; }
    /// The dark appearance's colours.
    void setDark(bool dark);
    /// The context menu while it is open, else null.
    QMenu *contextMenu() const { return m_menu; }
    /// Runs item `tag` of the items; another tag does nothing.
    void performItem(int tag);
    /// The accessibility press: selects.
    void pressForAccessibility();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    friend struct HeaderControl;

    double m_fontSize = 0;
    QString m_title;
    bool m_selected = false;
    bool m_dark = false;
    std::function<void()> m_select;
    std::function<void()> m_extend;
    std::vector<HeaderMenuItem> m_items;
    int m_repaints = 0;
    QPointer<QMenu> m_menu;
};

} // namespace tavelle
