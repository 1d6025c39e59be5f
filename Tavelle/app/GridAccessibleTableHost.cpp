/*
 * Publishes a grid's rows to assistive technology as a table of row elements holding cell buttons.
 * `update` stores new rows and throws the old elements away; `elements` builds them again only
 * when they are next asked for, or when the host has moved or changed size on screen. Every
 * element is registered with QAccessible, which then owns it, so the ids in `m_registered` are the
 * way to delete them, while the pointers in `m_elements` and in each row are plain references.
 */
#include "Tavelle/app/GridAccessibleTableHost.h"

#include "Tavelle/app/AccessibleElements.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>

#include <mutex>
#include <utility>

namespace tavelle {

namespace {

const QString tableIdentifier = QStringLiteral("accessible-workbook-table");

/// One row of the table: its index and its cell buttons.
class GridAccessibleRowElement final : public QAccessibleInterface {
public:
    GridAccessibleRowElement(int index, QAccessibleInterface *parent, QRect frame)
        : m_index(index)
        , m_parent(parent)
        , m_frame(frame) {}

    // Not owned: the host registers each button and deletes it by id. Cells without a reference
    // have no button, so a position here need not be the column's.
    std::vector<QAccessibleInterface *> cells;

    bool isValid() const override { return true; }
    QObject *object() const override { return nullptr; }
    // A row has no QObject behind it, so the window has to come from the table.
    QWindow *window() const override { return m_parent->window(); }
    // Takes screen coordinates, the same as the stored cell rectangles.
    QAccessibleInterface *childAt(int x, int y) const override {
        for (QAccessibleInterface *cell : cells)
            if (cell->rect().contains(x, y))
                return cell;
        return nullptr;
    }
    QAccessibleInterface *parent() const override { return m_parent; }
    QAccessibleInterface *child(int index) const override {
        return index >= 0 && index < childCount() ? cells[static_cast<std::size_t>(index)]
                                                  : nullptr;
    }
    int childCount() const override { return static_cast<int>(cells.size()); }
    int indexOfChild(const QAccessibleInterface *child) const override {
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (cells[i] == child)
                return static_cast<int>(i);
        return -1;
    }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return m_frame; }
    QAccessible::Role role() const override { return QAccessible::Row; }
    QAccessible::State state() const override { return {}; }
    int index() const { return m_index; }

private:
    int m_index;
    QAccessibleInterface *m_parent;
    QRect m_frame;
};

/// The table itself, over the host widget: its children are the host's row elements.
class GridAccessibleTable final : public AccessibleElementsWidget {
public:
    // Hands over a function instead of a list, so that children are fetched through `elements`,
    // which first checks that they still fit the host's place on screen.
    explicit GridAccessibleTable(GridAccessibleTableHost *host)
        : AccessibleElementsWidget(
            host, QAccessible::Table,
            [host]() -> const std::vector<QAccessibleInterface *> & { return host->elements(); }) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::UserText)
            return tableIdentifier;
        // Every other kind of text, such as the name set by the host's constructor, comes from the
        // widget's standard interface.
        return QAccessibleWidget::text(kind);
    }
};

} // namespace

// The factory is global to QAccessible, so it is installed once however many hosts are made.
GridAccessibleTableHost::GridAccessibleTableHost() {
    static std::once_flag factory;
    std::call_once(factory, [] { QAccessible::installFactory(&makeInterface); });
    // Mouse events pass through to whatever lies beneath the host.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QCoreApplication::translate("GridAccessibleTableHost", "Sheet"));
}

// The registered elements would otherwise outlive the host and the table they point to.
GridAccessibleTableHost::~GridAccessibleTableHost() {
    discardElements();
}

// Qt offers the factory other objects too; returning null leaves those to other factories.
QAccessibleInterface *GridAccessibleTableHost::makeInterface(const QString &, QObject *object) {
    if (auto *host = dynamic_cast<GridAccessibleTableHost *>(object))
        return new GridAccessibleTable(host);
    return nullptr;
}

void GridAccessibleTableHost::update(std::vector<GridAccessibleRow> rows, Activate activate,
                                     QSizeF inset) {
    m_activate = std::move(activate);
    // Equal rows and inset keep the present elements and send no event, so repeated updates do not
    // make a screen reader read the table again.
    if (rows == m_rows && inset == m_inset)
        return;
    m_rows = std::move(rows);
    m_inset = inset;
    // Discarded before the event is sent, so a client that asks for children in response gets
    // elements built from the new rows.
    discardElements();
    ++m_layoutChanges;
    QAccessibleEvent changed(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
}

// Deleting by id destroys the elements, so the pointers to them must be dropped in the same step.
// Clearing `m_built` forces a rebuild even when the frame has not changed.
void GridAccessibleTableHost::discardElements() {
    for (const unsigned id : m_registered)
        QAccessible::deleteAccessibleInterface(id);
    m_registered.clear();
    m_elements.clear();
    m_built = false;
}

QRect GridAccessibleTableHost::screenFrame() const {
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

const std::vector<QAccessibleInterface *> &GridAccessibleTableHost::elements() {
    const QRect frame = screenFrame();
    // Elements store fixed screen rectangles, so they are reused only while the host's frame is
    // the same. A rebuild destroys the earlier ones, and pointers taken from a former call then no
    // longer hold.
    if (m_built && frame == m_builtFrame)
        return m_elements;
    discardElements();
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(this);
    const auto onScreen = [this](double x, double y, double width, double height) {
        return QRect(mapToGlobal(QPointF(x, y)).toPoint(), QSizeF(width, height).toSize());
    };
    double y = m_inset.height();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const GridAccessibleRow &row = m_rows[i];
        // Counts every cell, including those without a reference: widths of 40, 64 and 64 make a
        // row 168 wide.
        double width = 0;
        for (const GridAccessibleCell &cell : row.cells)
            width += cell.width;
        auto *element = new GridAccessibleRowElement(
            static_cast<int>(i), table, onScreen(m_inset.width(), y, width, row.height));
        m_registered.push_back(QAccessible::registerAccessibleInterface(element));
        double x = m_inset.width();
        for (const GridAccessibleCell &cell : row.cells) {
            // A cell without a reference gets no button but still moves `x` on: after such a cell
            // 40 wide, the next button starts 40 to the right of the inset.
            if (cell.ref) {
                const QString address = QString::fromStdString(cell.ref->description());
                auto *button = new AccessibleButtonElement(
                    {address, QString::fromStdString(cell.value),
                     QStringLiteral("cell-") + address},
                    [activate = m_activate, ref = *cell.ref] {
                        if (activate)
                            activate(ref);
                    },
                    element, onScreen(x, y, cell.width, row.height));
                m_registered.push_back(QAccessible::registerAccessibleInterface(button));
                element->cells.push_back(button);
            }
            x += cell.width;
        }
        m_elements.push_back(element);
        y += row.height;
    }
    m_built = true;
    // Remembers the frame the rectangles were computed for, which the next call compares with the
    // current one.
    m_builtFrame = frame;
    return m_elements;
}

} // namespace tavelle
