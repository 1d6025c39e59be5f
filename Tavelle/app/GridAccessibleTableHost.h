#pragma once

#include "Tavelle/grid/GridAccessibility.h"

#include <QRect>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAccessibleInterface;

namespace tavelle {

/// An invisible widget over the visible cells of the grid that exposes them to assistive
/// technologies as a table: one row element per visible row, one button per visible cell with
/// its A1 address as name, its value as value and a press that activates the cell.
///
/// The window hands it the rows on every update; the elements are rebuilt only when the rows,
/// their inset or the widget's place on screen changed, and only when next asked for. The
/// widget never takes mouse events, so clicks reach the grid underneath. Identifiers are
/// exposed as the elements' user text ("accessible-workbook-table", "cell-B12").
class GridAccessibleTableHost : public QWidget {
public:
    using Activate = std::function<void(zedaridev::CellRef)>;

    GridAccessibleTableHost();
    ~GridAccessibleTableHost() override;

    /// Takes new rows, the function a press runs and the offset of the first row and cell from
    /// the widget's top-left corner (the header strips). The function is always replaced; only
    /// rows or an inset that differ from the last discard the elements and announce a layout
    /// change.
    void update(std::vector<GridAccessibleRow> rows, Activate activate, QSizeF inset);

    const std::vector<GridAccessibleRow> &rows() const noexcept { return m_rows; }
    /// How many layout changes were announced to assistive technologies.
    int layoutChanges() const noexcept { return m_layoutChanges; }
    /// The row elements, built now if the rows changed or the widget moved on screen since they
    /// were last built. Owned by the widget (registered with QAccessible) until the next build.
    const std::vector<QAccessibleInterface *> &elements();

    /// Makes the table's accessibility interface for a `GridAccessibleTableHost`; installed once
    /// per process by the first host.
    static QAccessibleInterface *makeInterface(const QString &className, QObject *object);

private:
    void discardElements();
    QRect screenFrame() const;

    std::vector<GridAccessibleRow> m_rows;
    QSizeF m_inset;
    Activate m_activate;
    /// The row elements last built; valid while `m_built`.
    std::vector<QAccessibleInterface *> m_elements;
    /// Ids of every row and cell element registered with QAccessible, which deletes them.
    std::vector<unsigned> m_registered;
    bool m_built = false;
    QRect m_builtFrame;
    int m_layoutChanges = 0;
};

} // namespace tavelle
