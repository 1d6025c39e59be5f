#pragma once

#include "Tavelle/app/GridScrollerView.h"
#include "Tavelle/grid/HeaderStrip.h"

#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QPointer>

#include <optional>
#include <vector>

class QAccessibleInterface;

namespace tavelle {

/// The colours of the headers, scrolling or frozen: an opaque background, hairlines, the accent
/// of a selected header (its tint at 8 %) and the secondary colour of the other labels.
struct HeaderColors {
    QColor background;
    QColor line;
    QColor accent;
    QColor tint;
    QColor label;
};

HeaderColors headerColors(bool dark, const QPalette &palette);

/// The font of a header's label: `base` at `pixelSize`, or smaller, down to a third of it, when
/// `text` is wider than `width` at that size, so that a row number of seven digits fits a row
/// header's label area.
QFont headerLabelFont(QFont base, double pixelSize, const QString &text, double width);

/// How a header label's font sets its line: measured once per font, as a strip draws many
/// labels in one.
struct HeaderLabelLine {
    double ascent = 0;
    double descent = 0;
    double capHeight = 0;

    /// From the font's own line metrics, as the cells' text is set, and its cap height.
    static HeaderLabelLine of(const QFont &font);

    /// The baseline of a label centred in `label` as cells centre their text (the line's
    /// ascent and descent about the label's middle, its line gap left out), but never so high
    /// that capitals and digits start less than a unit below `top`: in a row little higher
    /// than the label's line, centring in the label area (the row less its bottom 8 points)
    /// would lift the number past the top of its row.
    double baseline(const QRectF &label, double top) const;
};

/// The flag marker drawn in a flagged header: an orange flag of 9 points. Made anew by each
/// call; a view keeps its own, since an icon must not outlive the application.
QIcon headerFlagMarker();
inline constexpr double headerFlagSize = 9;

/// Opens a header's context menu at `globalPosition`: one item per entry, its symbol beside its
/// translated title, tagged with its position; choosing an item passes its tag to `chosen`. The
/// menu deletes itself when closed.
QMenu *popUpHeaderMenu(QWidget *owner, const std::vector<HeaderMenuItem> &items,
                       QPoint globalPosition, std::function<void(int)> chosen);

/// A header strip of the grid: the column letters along the top or the row numbers down the
/// side, scrolled with the grid. It draws only the headers meeting the area to paint, and turns
/// presses, drags, double clicks and secondary clicks on them into the model's functions; the
/// cursor shows the resize zone. Nothing before the model's `leading` (where the fixed overlay
/// lies) is hit or exposed. Its headers are accessibility buttons ("Column C", "12"), built
/// when first asked for and kept while the strip stays in place.
class HeaderStripView : public GridHeaderStrip {
public:
    HeaderStripView();
    ~HeaderStripView() override;

    /// Every model repaints the whole strip and drops the accessibility buttons.
    void setModel(HeaderStripModel model);
    const std::optional<HeaderStripModel> &model() const noexcept { return m_model; }
    /// A new offset repaints the strip and drops the accessibility buttons; the same does
    /// nothing.
    void setOffset(double offset) override;
    double offset() const noexcept { return m_offset; }
    const HeaderStripGesture &gesture() const noexcept { return m_gesture; }
    /// The context menu while it is open, else null.
    QMenu *contextMenu() const { return m_menu; }
    /// Runs item `tag` of the menu shown last; another tag does nothing.
    void performItem(int tag);

    /// The accessibility buttons, built now when the model, the offset or the strip's place on
    /// screen changed since they were last built.
    const std::vector<QAccessibleInterface *> &elements();

    static QAccessibleInterface *makeInterface(const QString &className, QObject *object);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void discardElements();
    void updateCursor(QPointF point);

    std::optional<HeaderStripModel> m_model;
    double m_offset = 0;
    HeaderStripGesture m_gesture;
    std::vector<HeaderMenuItem> m_menuItems;
    QPointer<QMenu> m_menu;
    QIcon m_flagMarker;
    std::vector<QAccessibleInterface *> m_elements;
    std::vector<unsigned> m_registered;
    bool m_built = false;
    QRect m_elementsFrame;
};

} // namespace tavelle
