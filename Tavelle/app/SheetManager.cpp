/*
 * Lists a workbook's sheets in a dialog where they can be searched, flagged, reordered, coloured,
 * hidden, renamed and deleted. Parts::refresh() is the centre: it reads a fresh snapshot, derives
 * the names and listed rows from it and updates the widgets. User actions go to SheetManagerState
 * or the window's callbacks and are followed by another refresh. The list's model, delegate and
 * view hold no sheet data; they read the shared Parts, and painting, clicks, tool tips and drags
 * take their geometry from managerRowParts(). build() must run before the first refresh(), which
 * uses the widgets it creates.
 */
#include "Tavelle/app/SheetManager.h"

#include "Tavelle/document/LocalizedDiagnostic.h"
#include "Tavelle/state/EditorState.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

namespace tavelle {

namespace {

// One fixed translation context for the free functions and nested classes as well as the dialog; a
// string looked up under another context would not find its translation.
QString managerText(const char *text) {
    return QCoreApplication::translate("SheetManager", text);
}

// The length is passed along because a string view need not end in a null character.
QString sheetText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// The symbols the manager draws, each a few strokes in the given colour.
enum class ManagerSymbol {
    flag,
    flagFill,
    tableCells,
    eyeSlash,
    eye,
    checkmarkCircleFill,
    circle,
    lines,
    ellipsis,
    ellipsisCircle,
    plus,
};

// Draws in unit coordinates inside the largest square centred in `box`, so one set of numbers
// serves each size. The stroke is a twelfth of the side but at least 1.5: a side of 28 gives about
// 2.33, while a side of 12 would give 1 and is raised.
void paintManagerSymbol(QPainter &painter, ManagerSymbol symbol, const QRectF &box,
                        const QColor &color) {
    // The cases change pen and brush freely; the matching restore() at the end keeps that from
    // leaking into the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    QPen pen(color, std::max<qreal>(1.5, side / 12));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Maps 0 to 1 onto the square: with its corner at (10, 10) and a side of 20, at(0.25, 0.1) is
    // (15, 12).
    const auto at = [&r](qreal x, qreal y) {
        return QPointF(r.left() + x * r.width(), r.top() + y * r.height());
    };
    switch (symbol) {
    case ManagerSymbol::flag:
    case ManagerSymbol::flagFill: {
        painter.drawLine(at(0.25, 0.1), at(0.25, 0.92));
        // The cloth's path is left open at the pole, which draws the missing left edge. Filling
        // closes it implicitly.
        QPainterPath cloth(at(0.25, 0.12));
        cloth.lineTo(at(0.85, 0.12));
        cloth.lineTo(at(0.7, 0.33));
        cloth.lineTo(at(0.85, 0.55));
        cloth.lineTo(at(0.25, 0.55));
        if (symbol == ManagerSymbol::flagFill)
            painter.setBrush(color);
        painter.drawPath(cloth);
        break;
    }
    case ManagerSymbol::tableCells: {
        const QRectF grid(at(0.1, 0.2), at(0.9, 0.8));
        painter.drawRoundedRect(grid, side / 12, side / 12);
        painter.drawLine(at(0.1, 0.4), at(0.9, 0.4));
        painter.drawLine(at(0.1, 0.6), at(0.9, 0.6));
        painter.drawLine(at(0.37, 0.2), at(0.37, 0.8));
        painter.drawLine(at(0.63, 0.2), at(0.63, 0.8));
        break;
    }
    case ManagerSymbol::eye:
    case ManagerSymbol::eyeSlash: {
        // A quadratic curve reaches only halfway to its control point, so the lids peak at 0.275
        // and 0.725 of the height, not at 0.05 and 0.95.
        QPainterPath lid(at(0.05, 0.5));
        lid.quadTo(at(0.5, 0.05), at(0.95, 0.5));
        lid.quadTo(at(0.5, 0.95), at(0.05, 0.5));
        painter.drawPath(lid);
        painter.drawEllipse(r.center(), side * 0.13, side * 0.13);
        if (symbol == ManagerSymbol::eyeSlash)
            painter.drawLine(at(0.15, 0.1), at(0.85, 0.9));
        break;
    }
    case ManagerSymbol::checkmarkCircleFill: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(r.adjusted(side * 0.05, side * 0.05, -side * 0.05, -side * 0.05));
        // The disc was filled without an outline, so the tick needs a pen of its own; white keeps
        // it visible on the coloured disc.
        QPen check(Qt::white, std::max<qreal>(1.5, side / 10));
        check.setCapStyle(Qt::RoundCap);
        check.setJoinStyle(Qt::RoundJoin);
        painter.setPen(check);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF({at(0.3, 0.52), at(0.45, 0.67), at(0.72, 0.36)}));
        break;
    }
    case ManagerSymbol::circle:
        painter.drawEllipse(r.adjusted(side * 0.08, side * 0.08, -side * 0.08, -side * 0.08));
        break;
    case ManagerSymbol::lines:
        for (const qreal y : {0.3, 0.5, 0.7})
            painter.drawLine(at(0.15, y), at(0.85, y));
        break;
    case ManagerSymbol::ellipsisCircle:
        // The ring has to be drawn before falling through, since the dots' case switches the pen
        // off.
        painter.drawEllipse(r.adjusted(side * 0.05, side * 0.05, -side * 0.05, -side * 0.05));
        [[fallthrough]];
    case ManagerSymbol::ellipsis:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const qreal x : {0.3, 0.5, 0.7})
            painter.drawEllipse(at(x, 0.5), side * 0.06, side * 0.06);
        break;
    case ManagerSymbol::plus:
        painter.drawLine(at(0.5, 0.15), at(0.5, 0.85));
        painter.drawLine(at(0.15, 0.5), at(0.85, 0.5));
        break;
    }
    painter.restore();
}

// The margin of 2 pixels leaves room for strokes that reach past the symbol's square. The fill
// comes first because a new pixmap's contents are undefined.
QIcon managerSymbolIcon(ManagerSymbol symbol, const QColor &color) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintManagerSymbol(painter, symbol, QRectF(2, 2, 28, 28), color);
    return QIcon(pixmap);
}

// The size does not drop below 6 points. A font sized in pixels reports -1 as its point size and
// therefore also ends at 6. Bold is set either way, so a bold base font becomes regular unless
// asked for.
QFont managerFont(QFont font, qreal change, bool bold = false) {
    font.setPointSizeF(std::max<qreal>(6, font.pointSizeF() + change));
    font.setBold(bold);
    return font;
}

const QColor managerFlagOrange(0xFF, 0x95, 0x00);

/// The object name of a colour item: "sheet-color-" and its label in lower case, spaces as
/// hyphens ("sheet-color-no-color").
QString colorItemName(const char *label) {
    std::string name = "sheet-color-";
    // The cast to unsigned char is required: std::tolower is undefined for the negative values a
    // plain char may hold.
    for (const char *c = label; *c; ++c)
        name += *c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return QString::fromStdString(name);
}

// The least height of a row; rowHeight() goes above it when the fonts need more.
constexpr int managerRowHeight = 50;
constexpr int managerRowSpacing = 12;
constexpr int managerRowInset = 8;

/// Where the parts of one row are; an absent control has an empty rectangle.
struct ManagerRowParts {
    QRect flag;
    QRect main;
    QRect handle;
    QRect actions;
};

// Places the flag from the left and the controls from the right; the main part gets what remains.
// A 320 × 50 row at the origin with both controls has top = 24 - 20 = 4, the flag at x 8 to 40,
// the actions at 276 to 312, the handle at 240 to 264 and the main part from 52 to 228. Without
// the handle, the main part reaches 264.
ManagerRowParts managerRowParts(const QRect &row, bool withHandle, bool withActions) {
    ManagerRowParts parts;
    const int top = row.center().y() - 20;
    parts.flag = QRect(row.left() + managerRowInset, top, 32, 40);
    // QRect::right() is the last pixel inside, one less than left plus width. Adding 1 turns it
    // into an outer edge from which widths can be subtracted.
    int right = row.right() - managerRowInset + 1;
    if (withActions) {
        parts.actions = QRect(right - 36, top, 36, 40);
        right = parts.actions.left() - managerRowSpacing;
    }
    if (withHandle) {
        parts.handle = QRect(right - 24, top, 24, 40);
        right = parts.handle.left() - managerRowSpacing;
    }
    const int left = parts.flag.right() + 1 + managerRowSpacing;
    // A very narrow row would give a negative width; it becomes 0, so the main part takes no
    // clicks.
    parts.main = QRect(left, row.top() + 5, std::max(0, right - left), row.height() - 10);
    return parts;
}

} // namespace

// The state shared by the dialog, its model, its delegate and its list view. Those helpers keep
// references to it, so it has to outlive them. The widget pointers are owned by their Qt parents,
// not by this struct.
struct SheetManager::Parts {
    class Model;
    class Delegate;
    class ListView;

    SheetManager &self;
    std::function<SheetManagerInputs()> read;
    SheetManagerWindow window;
    SheetManagerState state;
    // The snapshot of the last refresh. `names` and `listed` are derived from it, and the three
    // are replaced together so that their indices agree.
    SheetManagerInputs inputs;
    std::vector<std::string> names;
    // Translates list rows into sheet indices. If a search leaves sheets 1 and 3, it holds {1, 3},
    // and row 1 stands for sheet 3.
    std::vector<std::int64_t> listed;

    QLineEdit *search = nullptr;
    QWidget *header = nullptr;
    QPushButton *selectButton = nullptr;
    QToolButton *addMenu = nullptr;
    QToolButton *optionsMenu = nullptr;
    QWidget *banner = nullptr;
    QLabel *bannerText = nullptr;
    QWidget *viewing = nullptr;
    ListView *list = nullptr;
    Model *model = nullptr;
    QWidget *selectionBar = nullptr;
    QLabel *count = nullptr;
    QToolButton *actionsButton = nullptr;
    QMenu *selectionMenu = nullptr;
    // The menu deletes itself when it closes; the guarded pointer then becomes null instead of
    // dangling.
    QPointer<QMenu> rowMenu;

    Parts(SheetManager &manager, std::function<SheetManagerInputs()> reader,
          SheetManagerWindow actions)
        : self(manager)
        , read(std::move(reader))
        , window(std::move(actions)) {}

    void build();
    void refresh();
    // Reordering is off during a search: rows are then not sheet indices, and a place between two
    // listed rows has no clear place in the whole workbook.
    bool movesRows() const { return inputs.canEdit && state.query.empty(); }
    ManagerRowParts partsOfRow(const QRect &row) const {
        return managerRowParts(row, movesRows(), inputs.canEdit);
    }
    /// The sheet index of a list row, or -1.
    std::int64_t sheetOfRow(int row) const {
        return row >= 0 && static_cast<std::size_t>(row) < listed.size()
                   ? listed[static_cast<std::size_t>(row)]
                   : -1;
    }
    // Acts on the part of the row under `position`, given in the list viewport's coordinates.
    void click(int row, const QPoint &position);
    /// The label of the control of list row `row` at `position`: "Flag Sheet" or "Unflag
    /// Sheet", "Drag to Reorder" or "Sheet Actions"; empty elsewhere.
    QString controlLabel(int row, const QPoint &position) const;
    void fillActionsMenu(QMenu &menu, const std::set<std::int64_t> &sheets);
    QAction *addItem(QMenu &menu, const char *label, const char *objectName,
                     std::function<void()> run);
    void openRenameAlert();
    void openDeleteConfirmation();
    void paintRow(QPainter &painter, const QRect &rect, std::int64_t sheet,
                  const QPalette &palette) const;
    /// The fonts of a row's lines: the name, "Hidden Sheet" and the used range.
    struct RowFonts {
        QFont headline;
        QFont caption;
        QFont mono;
    };
    RowFonts rowFonts() const;
    /// Row heights, measured again only when the list's font changes: tall enough for the
    /// row's lines with 5 points above and below, and for its controls.
    mutable std::optional<QFont> measuredFont;
    mutable int visibleRowHeight = managerRowHeight;
    mutable int hiddenRowHeight = managerRowHeight;
    int rowHeight(std::int64_t sheet) const;
};

class SheetManager::Parts::Model : public QAbstractListModel {
public:
    explicit Model(Parts &parts)
        : m_parts(parts) {}

    // A valid parent is a row, and rows have no children in a flat list.
    int rowCount(const QModelIndex &parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_parts.listed.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        const std::int64_t sheet = m_parts.sheetOfRow(index.row());
        if (sheet < 0)
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return sheetText(m_parts.names[static_cast<std::size_t>(sheet)]);
        // Carries the sheet's index in the workbook, which differs from the row number while a
        // search is active.
        if (role == Qt::UserRole)
            return QVariant::fromValue(static_cast<qlonglong>(sheet));
        return {};
    }
    // Rows are left without the selectable flag, since choosing sheets is kept in the state and
    // painted by hand. Dragging is offered only while rows can be moved.
    Qt::ItemFlags flags(const QModelIndex &index) const override {
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
        if (m_parts.movesRows())
            flags |= Qt::ItemIsDragEnabled;
        return flags;
    }
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    Qt::DropActions supportedDropActions() const override {
        return Qt::MoveAction | Qt::CopyAction;
    }
    // Only the first index counts, so a drag carries one sheet. Ownership passes to the caller, as
    // Qt expects of this function.
    QMimeData *mimeData(const QModelIndexList &indexes) const override {
        if (indexes.isEmpty())
            return nullptr;
        return m_parts.self.dragData(m_parts.sheetOfRow(indexes.front().row())).release();
    }
    /// The list's own move of rows, which reorders the sheets; taken only while every sheet is
    /// listed in editing mode.
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                  const QModelIndex &destinationParent, int destinationChild) override {
        if (sourceParent.isValid() || destinationParent.isValid() || count <= 0)
            return false;
        // Rows are used as sheet indices here, which holds only while the whole workbook is
        // listed.
        std::set<std::int64_t> offsets;
        for (int row = sourceRow; row < sourceRow + count; ++row)
            offsets.insert(row);
        // The destination is handed on in Qt's form, the row before which the moved rows go,
        // counted before the move. Taking row 0 to just after row 2 is therefore destination 3.
        const bool sent =
            m_parts.state.moveRows(static_cast<std::int64_t>(m_parts.names.size()), offsets,
                                   destinationChild, m_parts.inputs.canEdit, m_parts.window);
        // The changed order is read back from the workbook rather than applied to the rows here; a
        // refused move leaves the list alone.
        if (sent)
            m_parts.refresh();
        return sent;
    }
    // With no rows stored in the model, a reset is enough to make the view ask again for count,
    // contents and heights.
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    Parts &m_parts;
};

class SheetManager::Parts::Delegate : public QStyledItemDelegate {
public:
    Delegate(Parts &parts, QObject *owner)
        : QStyledItemDelegate(owner)
        , m_parts(parts) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        m_parts.paintRow(*painter, option.rect, m_parts.sheetOfRow(index.row()), option.palette);
    }
    // The height depends on whether the sheet is hidden, so a refresh after hiding or showing a
    // sheet changes the layout as well as the painting.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override {
        return {320, m_parts.rowHeight(m_parts.sheetOfRow(index.row()))};
    }

private:
    Parts &m_parts;
};

/// Rows take clicks on their parts rather than selecting; the handle starts a drag of the
/// sheet's name, and any plain text dropped on a row goes through the drop rule.
class SheetManager::Parts::ListView : public QListView {
public:
    ListView(Parts &parts, QWidget *parent)
        : QListView(parent)
        , m_parts(parts) {
        setSelectionMode(QAbstractItemView::NoSelection);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDropIndicatorShown(true);
        // A hidden sheet's row has a line more.
        setUniformItemSizes(false);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Moves arrive only while a button is held, which is all that starting a drag needs.
        setMouseTracking(false);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    }

protected:
    /// The painted controls' labels show as tool tips.
    bool viewportEvent(QEvent *event) override {
        if (event->type() != QEvent::ToolTip)
            return QListView::viewportEvent(event);
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        // Off the rows the index is invalid and its row is -1, for which controlLabel() returns
        // nothing, so an open tip is hidden.
        const QString label = m_parts.controlLabel(index.row(), help->pos());
        if (label.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), label, viewport());
        return true;
    }
    // The base class is not called, so Qt starts no selection or drag of its own. The press only
    // records its row and position, and whether it hit the handle; move and release decide what
    // becomes of it.
    void mousePressEvent(QMouseEvent *event) override {
        m_pressRow = indexAt(event->position().toPoint()).row();
        m_pressAt = event->position().toPoint();
        const QModelIndex index = model()->index(m_pressRow, 0);
        // The row is checked first: partsOfRow() is of use only with a real row's rectangle.
        m_dragging = m_pressRow >= 0 && m_parts.movesRows()
                     && m_parts.partsOfRow(visualRect(index)).handle.contains(m_pressAt);
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        // A small tremble on the handle is no drag. With a start distance of 10, moving 6 across
        // and 4 down gives 10 and starts it; one pixel less does not.
        if (!m_dragging
            || (event->position().toPoint() - m_pressAt).manhattanLength()
                   < QApplication::startDragDistance())
            return;
        // Cleared before exec(), which runs its own event loop until the drop. With no pressed row
        // left, a release arriving later cannot count as a click. The sheet is looked up first,
        // while the row is still known.
        m_dragging = false;
        const std::int64_t sheet = m_parts.sheetOfRow(m_pressRow);
        m_pressRow = -1;
        auto *drag = new QDrag(this);
        drag->setMimeData(m_parts.self.dragData(sheet).release());
        drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    }
    // A click needs press and release on the same row, but its position is that of the release.
    // The press is forgotten before click() runs, because click() may refresh the list or open a
    // menu.
    void mouseReleaseEvent(QMouseEvent *event) override {
        const int row = indexAt(event->position().toPoint()).row();
        const bool same = row >= 0 && row == m_pressRow;
        m_pressRow = -1;
        m_dragging = false;
        event->accept();
        if (same && event->button() == Qt::LeftButton)
            m_parts.click(row, event->position().toPoint());
    }
    // Qt delivers the second press of a quick pair as a double click. Without forwarding it, no
    // row would be recorded and the second of two fast clicks would be lost.
    void mouseDoubleClickEvent(QMouseEvent *event) override { mousePressEvent(event); }
    void dragEnterEvent(QDragEnterEvent *event) override {
        if (event->mimeData()->hasText())
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent *event) override {
        // Drops are taken on rows only; the space below the last row refuses them.
        if (event->mimeData()->hasText() && indexAt(event->position().toPoint()).isValid())
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent *event) override {
        // Translating the row to a sheet index keeps the target right in a searched list too,
        // where text from elsewhere can still be dropped.
        const std::int64_t target = m_parts.sheetOfRow(indexAt(event->position().toPoint()).row());
        std::vector<std::string> texts;
        if (event->mimeData()->hasText())
            texts.push_back(event->mimeData()->text().toStdString());
        // The text may come from any source, so dropText() decides from the names whether it means
        // a move. If it refuses, the event is ignored and the drag's source learns that nothing
        // was taken.
        if (target >= 0
            && m_parts.state.dropText(m_parts.names, texts, target, m_parts.inputs.canEdit,
                                      m_parts.window)) {
            event->acceptProposedAction();
            m_parts.refresh();
        } else {
            event->ignore();
        }
    }

private:
    Parts &m_parts;
    int m_pressRow = -1;
    QPoint m_pressAt;
    bool m_dragging = false;
};

// Runs once and creates the widgets with their connections. What depends on the workbook, such as
// visibility, counts and the selection menu's items, is left to refresh().
void SheetManager::Parts::build() {
    self.setObjectName(QStringLiteral("sheet-manager"));
    self.setWindowTitle(managerText("All Sheets"));
    self.setMinimumSize(340, 420);
    self.resize(420, 620);
    // These two colours are fixed into icons and labels now, whereas paintRow() takes its colours
    // from the palette it is given at each paint.
    const QColor accent = self.palette().color(QPalette::Highlight);
    const QColor secondary = self.palette().color(QPalette::PlaceholderText);
    auto *layout = new QVBoxLayout(&self);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *chrome = new QHBoxLayout;
    chrome->setContentsMargins(12, 10, 12, 6);
    auto *done = new QPushButton(managerText("Done"), &self);
    done->setObjectName(QStringLiteral("done"));
    // Keeps Return in the search field from pressing Done and closing the dialog.
    done->setAutoDefault(false);
    // The window's callback is optional and runs first; reject() then closes the dialog and emits
    // `finished`.
    QObject::connect(done, &QPushButton::clicked, &self, [this] {
        if (window.done)
            window.done();
        self.reject();
    });
    auto *title = new QLabel(managerText("All Sheets"), &self);
    title->setFont(managerFont(self.font(), 1, true));
    chrome->addWidget(done);
    chrome->addStretch(1);
    chrome->addWidget(title);
    chrome->addStretch(1);
    layout->addLayout(chrome);
    search = new QLineEdit(&self);
    search->setObjectName(QStringLiteral("sheet-search"));
    search->setPlaceholderText(managerText("Search Sheets"));
    search->setClearButtonEnabled(true);
    // Typing, the clear button and text set by code all arrive here, and each filters the list
    // anew.
    QObject::connect(search, &QLineEdit::textChanged, &self, [this](const QString &text) {
        state.query = text.toStdString();
        refresh();
    });
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 8);
    searchRow->addWidget(search);
    layout->addLayout(searchRow);

    header = new QWidget(&self);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::AlternateBase);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 10, 16, 10);
    headerRow->setSpacing(16);
    selectButton = new QPushButton(header);
    selectButton->setObjectName(QStringLiteral("select-button"));
    selectButton->setFlat(true);
    selectButton->setAutoDefault(false);
    QObject::connect(selectButton, &QPushButton::clicked, &self, [this] {
        state.toggleSelecting();
        refresh();
    });
    headerRow->addWidget(selectButton);
    addMenu = new QToolButton(header);
    addMenu->setObjectName(QStringLiteral("add-sheet-menu"));
    addMenu->setText(managerText("Add Sheet"));
    addMenu->setIcon(managerSymbolIcon(ManagerSymbol::plus, accent));
    addMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addMenu->setPopupMode(QToolButton::InstantPopup);
    addMenu->setAutoRaise(true);
    auto *adds = new QMenu(addMenu);
    // `names` is a member read when the item runs, not a copy from build time, so the action sees
    // the sheets of the latest refresh.
    addItem(*adds, "Add at Beginning", "add-at-beginning",
            [this] { state.addSheet(names, false, window); });
    addItem(*adds, "Add at End", "add-at-end", [this] { state.addSheet(names, true, window); });
    addMenu->setMenu(adds);
    headerRow->addWidget(addMenu);
    headerRow->addStretch(1);
    optionsMenu = new QToolButton(header);
    optionsMenu->setObjectName(QStringLiteral("sheet-options-menu"));
    optionsMenu->setAccessibleName(managerText("Sheet Options"));
    optionsMenu->setToolTip(managerText("Sheet Options"));
    optionsMenu->setIcon(managerSymbolIcon(ManagerSymbol::ellipsisCircle, accent));
    optionsMenu->setPopupMode(QToolButton::InstantPopup);
    optionsMenu->setAutoRaise(true);
    auto *options = new QMenu(optionsMenu);
    addItem(*options, "Show All Sheets", "show-all-sheets",
            [this] { state.showAllSheets(static_cast<std::int64_t>(names.size()), window); });
    addItem(*options, "Sort by Name A–Z", "sort-ascending",
            [this] { state.sortByName(names, false, window); });
    addItem(*options, "Sort by Name Z–A", "sort-descending",
            [this] { state.sortByName(names, true, window); });
    addItem(*options, "Select All", "select-all", [this] { state.selectAll(names); });
    optionsMenu->setMenu(options);
    headerRow->addWidget(optionsMenu);
    layout->addWidget(header);

    auto *divider = new QFrame(&self);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    // The error strip stays in the layout and is shown only while the snapshot holds an error.
    banner = new QWidget(&self);
    banner->setObjectName(QStringLiteral("error-banner"));
    banner->setAutoFillBackground(true);
    banner->setBackgroundRole(QPalette::AlternateBase);
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(12, 8, 12, 8);
    bannerText = new QLabel(banner);
    bannerText->setTextFormat(Qt::PlainText);
    bannerText->setWordWrap(true);
    QPalette red = bannerText->palette();
    red.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x1E));
    bannerText->setPalette(red);
    bannerRow->addWidget(bannerText, 1);
    auto *dismiss = new QPushButton(managerText("Dismiss"), banner);
    dismiss->setObjectName(QStringLiteral("dismiss-error"));
    dismiss->setAutoDefault(false);
    // The error belongs to the window, so it is cleared there; the refresh then reads it back as
    // absent and hides the strip.
    QObject::connect(dismiss, &QPushButton::clicked, &self, [this] {
        window.setError(std::nullopt);
        refresh();
    });
    bannerRow->addWidget(dismiss);
    layout->addWidget(banner);

    viewing = new QWidget(&self);
    viewing->setObjectName(QStringLiteral("viewing-mode"));
    auto *viewingRow = new QHBoxLayout(viewing);
    viewingRow->setContentsMargins(8, 8, 8, 8);
    viewingRow->setSpacing(6);
    auto *eye = new QLabel(viewing);
    eye->setPixmap(managerSymbolIcon(ManagerSymbol::eye, secondary).pixmap(14, 14));
    auto *viewingText = new QLabel(managerText("Viewing Mode"), viewing);
    viewingText->setFont(managerFont(self.font(), -1));
    QPalette grey = viewingText->palette();
    grey.setColor(QPalette::WindowText, secondary);
    viewingText->setPalette(grey);
    viewingRow->addWidget(eye);
    viewingRow->addWidget(viewingText);
    viewingRow->addStretch(1);
    layout->addWidget(viewing);

    list = new ListView(*this, &self);
    list->setObjectName(QStringLiteral("sheet-manager-list"));
    model = new Model(*this);
    // A view does not take ownership of its model or delegate. Making the list their parent ties
    // their lifetime to it.
    model->setParent(list);
    list->setModel(model);
    list->setItemDelegate(new Delegate(*this, list));
    layout->addWidget(list, 1);

    selectionBar = new QWidget(&self);
    selectionBar->setObjectName(QStringLiteral("selection-bar"));
    selectionBar->setAutoFillBackground(true);
    selectionBar->setBackgroundRole(QPalette::AlternateBase);
    auto *selectionRow = new QHBoxLayout(selectionBar);
    selectionRow->setContentsMargins(12, 8, 12, 8);
    count = new QLabel(selectionBar);
    count->setObjectName(QStringLiteral("selection-count"));
    count->setTextFormat(Qt::PlainText);
    count->setFont(managerFont(self.font(), -1));
    selectionRow->addWidget(count);
    selectionRow->addStretch(1);
    actionsButton = new QToolButton(selectionBar);
    actionsButton->setObjectName(QStringLiteral("selection-actions"));
    actionsButton->setText(managerText("Actions"));
    actionsButton->setIcon(managerSymbolIcon(ManagerSymbol::ellipsisCircle, accent));
    actionsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actionsButton->setPopupMode(QToolButton::InstantPopup);
    actionsButton->setAutoRaise(true);
    // One menu kept for the dialog's life. refresh() refills it with the chosen sheets, unlike the
    // row menu, which is made anew for each click.
    selectionMenu = new QMenu(actionsButton);
    actionsButton->setMenu(selectionMenu);
    selectionRow->addWidget(actionsButton);
    layout->addWidget(selectionBar);
}

// Adds an item that runs `run` and then refreshes, so callers need no refresh of their own. The
// label is the untranslated text and is translated here. The dialog is the connection's context: a
// call still queued when it is destroyed is dropped.
QAction *SheetManager::Parts::addItem(QMenu &menu, const char *label, const char *objectName,
                                      std::function<void()> run) {
    QAction *action = menu.addAction(managerText(label));
    action->setObjectName(QString::fromLatin1(objectName));
    // Queued, so that the menu has closed and the refresh that may rebuild it never deletes
    // the item while it is being triggered.
    QObject::connect(
        action, &QAction::triggered, &self,
        [this, run = std::move(run)] {
            run();
            refresh();
        },
        Qt::QueuedConnection);
    return action;
}

// Serves both the row menu and the selection menu. The items copy `sheets`, so each acts on the
// sheets given here even if the choice changes while the menu is open. Without editing the menu
// stays empty.
void SheetManager::Parts::fillActionsMenu(QMenu &menu, const std::set<std::int64_t> &sheets) {
    // Clearing a menu leaves its submenus, which are its children.
    qDeleteAll(menu.findChildren<QMenu *>(Qt::FindDirectChildrenOnly));
    menu.clear();
    if (!inputs.canEdit)
        return;
    // Renaming and duplicating make sense for exactly one sheet; with two or more chosen, these
    // items are left out.
    if (sheets.size() == 1) {
        const std::int64_t sheet = *sheets.begin();
        addItem(menu, "Rename Sheet", "rename-sheet", [this, sheet] {
            state.beginRename(names, sheet);
            openRenameAlert();
        });
        addItem(menu, "Duplicate Sheet", "duplicate-sheet",
                [this, sheet] { state.duplicateSheet(names, sheet, window); });
    }
    QMenu *colors = menu.addMenu(managerText("Sheet Color"));
    colors->setObjectName(QStringLiteral("sheet-color"));
    for (const auto &choice : tabColorChoices) {
        QAction *item = addItem(*colors, choice.label, "", [this, sheets, hex = choice.hex] {
            state.colorSheets(sheets, hex, window);
        });
        // The colour's object name is derived from its label and replaces the name given to
        // addItem().
        item->setObjectName(colorItemName(choice.label));
    }
    addItem(menu, "Show Sheets", "show-sheets",
            [this, sheets] { state.setSheetsVisible(sheets, true, window); });
    addItem(menu, "Hide Sheets", "hide-sheets",
            [this, sheets] { state.setSheetsVisible(sheets, false, window); });
    addItem(menu, "Move to Beginning", "move-to-beginning", [this, sheets] {
        state.moveSheets(static_cast<std::int64_t>(names.size()), sheets, false, window);
    });
    addItem(menu, "Move to End", "move-to-end", [this, sheets] {
        state.moveSheets(static_cast<std::int64_t>(names.size()), sheets, true, window);
    });
    menu.addSeparator();
    // Deleting takes two steps: the sheets are recorded in the state, and only the confirmation
    // carries the deletion out.
    QAction *remove = addItem(menu, "Delete Sheets", "delete-sheets", [this, sheets] {
        state.beginDelete(sheets);
        openDeleteConfirmation();
    });
    remove->setIcon(self.style()->standardIcon(QStyle::SP_TrashIcon));
}

// Does nothing unless beginRename() has set the sheet to rename. The text being typed lives in the
// state, not just in the field, so confirmRename() finds it there.
void SheetManager::Parts::openRenameAlert() {
    if (!state.renameIndex)
        return;
    auto *alert = new QDialog(&self);
    alert->setObjectName(QStringLiteral("rename-alert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowTitle(managerText("Rename Sheet"));
    auto *column = new QVBoxLayout(alert);
    column->addWidget(new QLabel(managerText("Rename Sheet"), alert));
    auto *field = new QLineEdit(sheetText(state.name), alert);
    field->setObjectName(QStringLiteral("rename-field"));
    field->setPlaceholderText(managerText("Sheet Name"));
    field->setAccessibleName(managerText("Sheet Name"));
    // Only the user's edits are passed on. The starting text came from the state and needs no
    // copying back.
    QObject::connect(field, &QLineEdit::textEdited, alert,
                     [this](const QString &text) { state.name = text.toStdString(); });
    column->addWidget(field);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(managerText("Cancel"), alert);
    cancel->setObjectName(QStringLiteral("rename-cancel"));
    auto *rename = new QPushButton(managerText("Rename"), alert);
    rename->setObjectName(QStringLiteral("rename-confirm"));
    // Return confirms the new name, in contrast to the delete box, where it cancels.
    rename->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(rename);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, alert, &QDialog::reject);
    // The rename must be confirmed before accept(): closing emits `finished`, whose handler calls
    // cancelRename() on this path too and would drop the pending name.
    QObject::connect(rename, &QPushButton::clicked, alert, [this, alert] {
        state.confirmRename(window);
        alert->accept();
    });
    // Any other way of closing it closes the alert as Cancel does.
    QObject::connect(alert, &QDialog::finished, &self, [this](int) {
        state.cancelRename();
        refresh();
    });
    // open() returns at once, so the outcome arrives through `finished` and not here. Selecting
    // the text lets typing replace the old name.
    alert->open();
    field->selectAll();
    field->setFocus();
}

void SheetManager::Parts::openDeleteConfirmation() {
    if (state.deleting.empty())
        return;
    auto *confirmation = new QMessageBox(&self);
    confirmation->setObjectName(QStringLiteral("delete-confirmation"));
    confirmation->setAttribute(Qt::WA_DeleteOnClose);
    confirmation->setWindowTitle(managerText("Delete selected sheets?"));
    confirmation->setText(managerText("Delete selected sheets?"));
    QPushButton *remove =
        confirmation->addButton(managerText("Delete Sheets"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("delete-confirm"));
    remove->setIcon(self.style()->standardIcon(QStyle::SP_TrashIcon));
    QPushButton *cancel = confirmation->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("delete-cancel"));
    // Cancel is the default, so pressing Return without reading deletes nothing.
    confirmation->setDefaultButton(cancel);
    // The box closes before a button's own handlers run, so the button is asked for at the end;
    // any other way of closing it cancels.
    QObject::connect(confirmation, &QDialog::finished, &self, [this, confirmation, remove](int) {
        if (confirmation->clickedButton() == remove)
            state.confirmDelete(window);
        else
            state.cancelDelete();
        refresh();
    });
    confirmation->open();
}

// Finds the part with the same geometry paintRow() uses, so what is seen is what is hit. A click
// on the handle or between the parts does nothing.
void SheetManager::Parts::click(int row, const QPoint &position) {
    const std::int64_t sheet = sheetOfRow(row);
    if (sheet < 0)
        return;
    const ManagerRowParts parts = partsOfRow(list->visualRect(model->index(row, 0)));
    if (parts.flag.contains(position)) {
        // Flags go by sheet name, which is also how paintRow() and controlLabel() look them up.
        window.toggleFlag(names[static_cast<std::size_t>(sheet)]);
        refresh();
    } else if (parts.actions.contains(position)) {
        // An earlier menu that is still alive is removed later from the event loop rather than
        // here, since it may still be handling an event.
        if (rowMenu)
            rowMenu->deleteLater();
        rowMenu = new QMenu(&self);
        rowMenu->setObjectName(QStringLiteral("sheet-actions-%1").arg(sheet));
        rowMenu->setAttribute(Qt::WA_DeleteOnClose);
        // The menu concerns this row's sheet alone, even when other sheets are selected.
        fillActionsMenu(*rowMenu, {sheet});
        // popup() does not wait, so no refresh follows here; each item refreshes once it has run.
        rowMenu->popup(list->viewport()->mapToGlobal(parts.actions.bottomLeft()));
    } else if (parts.main.contains(position)) {
        state.tapRow(inputs.workbook, sheet, window);
        refresh();
    }
}

// Empty for the main part, which has no tool tip. A control absent from the row has an empty
// rectangle, which contains no point, so its label is not returned either.
QString SheetManager::Parts::controlLabel(int row, const QPoint &position) const {
    const std::int64_t sheet = sheetOfRow(row);
    if (sheet < 0)
        return {};
    const ManagerRowParts parts = partsOfRow(list->visualRect(model->index(row, 0)));
    if (parts.flag.contains(position))
        return inputs.flagged.contains(names[static_cast<std::size_t>(sheet)])
                   ? managerText("Unflag Sheet")
                   : managerText("Flag Sheet");
    if (parts.handle.contains(position))
        return managerText("Drag to Reorder");
    if (parts.actions.contains(position))
        return managerText("Sheet Actions");
    return {};
}

void SheetManager::Parts::paintRow(QPainter &painter, const QRect &rect, std::int64_t sheetIndex,
                                   const QPalette &palette) const {
    if (sheetIndex < 0)
        return;
    // Indexes the snapshot directly, which holds because `listed` was derived from that same
    // snapshot.
    const zedaridev::Sheet &sheet = inputs.workbook.sheets[static_cast<std::size_t>(sheetIndex)];
    const QColor secondary = palette.color(QPalette::PlaceholderText);
    const QColor accent = palette.color(QPalette::Highlight);
    const ManagerRowParts parts = partsOfRow(rect);
    painter.save();
    // Fades the whole row of a hidden sheet, controls included; restore() below brings the opacity
    // back.
    painter.setOpacity(sheet.isHidden() ? 0.6 : 1.0);
    paintManagerSymbol(painter,
                       inputs.flagged.contains(sheet.name) ? ManagerSymbol::flagFill
                                                           : ManagerSymbol::flag,
                       QRectF(parts.flag).adjusted(6, 10, -6, -10), managerFlagOrange);

    // A working copy that shrinks as symbols are placed, leaving the text's room. From x 52 to
    // 228, the icon moves the left edge to 90, or to 122 after a selection mark, and the active
    // sheet's tick moves the right edge in by 32.
    QRect main = parts.main;
    // Captures the rectangle by reference, so the second call starts where the selection mark
    // ended.
    const auto symbolBox = [&main](int side) {
        return QRectF(main.left(), main.center().y() - side / 2.0, side, side);
    };
    if (state.selecting) {
        // The selection is kept by name, so it stays with a sheet when the order changes.
        const bool chosen = state.selected.contains(sheet.name);
        paintManagerSymbol(painter,
                           chosen ? ManagerSymbol::checkmarkCircleFill : ManagerSymbol::circle,
                           symbolBox(20), chosen ? accent : secondary);
        main.setLeft(main.left() + 20 + managerRowSpacing);
    }
    // A sheet without a tab colour has its icon in the accent colour.
    const auto tint = sheetTabColor(sheet);
    const QColor iconColor =
        tint ? QColor::fromRgbF(static_cast<float>(tint->red), static_cast<float>(tint->green),
                                static_cast<float>(tint->blue))
             : accent;
    paintManagerSymbol(painter,
                       sheet.isHidden() ? ManagerSymbol::eyeSlash : ManagerSymbol::tableCells,
                       symbolBox(26), iconColor);
    main.setLeft(main.left() + 26 + managerRowSpacing);
    if (sheetIndex == inputs.activeIndex) {
        // The 19 places a box of 20 flush with the edge, because right() is the last pixel inside.
        paintManagerSymbol(painter, ManagerSymbol::checkmarkCircleFill,
                           QRectF(main.right() - 19, main.center().y() - 10, 20, 20), accent);
        main.setRight(main.right() - 20 - managerRowSpacing);
    }

    const auto [headline, caption, mono] = rowFonts();
    const auto usedRange = sheet.usedRange();
    struct Line {
        QString text;
        QFont font;
        QColor color;
    };
    std::vector<Line> lines;
    lines.push_back({sheetText(sheet.name), headline, palette.color(QPalette::Text)});
    if (sheet.isHidden())
        lines.push_back({managerText("Hidden Sheet"), caption, secondary});
    lines.push_back({usedRange ? sheetText(usedRange->description()) : managerText("Empty Sheet"),
                     mono, secondary});
    // Centres the lines as one block with gaps of 4 between them. Heights of 18 and 14 make 36, so
    // around a centre of 24 the first line starts at 6. rowHeight() adds up the same lines and
    // gaps, so the two have to change together.
    int height = 0;
    for (const auto &line : lines)
        height += QFontMetrics(line.font).height();
    height += 4 * static_cast<int>(lines.size() - 1);
    int y = main.center().y() - height / 2;
    for (const auto &line : lines) {
        const QFontMetrics metrics(line.font);
        painter.setFont(line.font);
        painter.setPen(line.color);
        painter.drawText(QRect(main.left(), y, main.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(line.text, Qt::ElideRight, main.width()));
        y += metrics.height() + 4;
    }
    if (!parts.handle.isEmpty())
        paintManagerSymbol(painter, ManagerSymbol::lines,
                           QRectF(parts.handle).adjusted(2, 10, -2, -10), secondary);
    if (!parts.actions.isEmpty())
        paintManagerSymbol(painter, ManagerSymbol::ellipsis,
                           QRectF(parts.actions).adjusted(6, 8, -6, -8), accent);
    painter.restore();
}

// Sizes follow the list's font: from 13 points come a bold headline of 14 and a caption of 11. The
// fixed-width font takes the caption's size, since its system default may differ.
SheetManager::Parts::RowFonts SheetManager::Parts::rowFonts() const {
    const QFont base = list->font();
    RowFonts fonts{managerFont(base, 1, true), managerFont(base, -2), QFont()};
    fonts.mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fonts.mono.setPointSizeF(fonts.caption.pointSizeF());
    return fonts;
}

int SheetManager::Parts::rowHeight(std::int64_t sheet) const {
    // Both heights are measured together and kept, because the view asks for a height row by row.
    if (!measuredFont || *measuredFont != list->font()) {
        measuredFont = list->font();
        const RowFonts fonts = rowFonts();
        const int lines =
            QFontMetrics(fonts.headline).height() + QFontMetrics(fonts.mono).height() + 4;
        // The 10 is the margin of 5 above and below. With line heights of 18 and 14, 36 + 10 = 46
        // is raised to 50.
        visibleRowHeight = std::max(managerRowHeight, lines + 10);
        hiddenRowHeight =
            std::max(managerRowHeight, lines + QFontMetrics(fonts.caption).height() + 14);
    }
    return sheet >= 0 && inputs.workbook.sheets[static_cast<std::size_t>(sheet)].isHidden()
               ? hiddenRowHeight
               : visibleRowHeight;
}

// Brings everything shown in line with the workbook. The order matters: names come from the new
// inputs, the listed rows from the names, and the model is reset after that so the view reads
// matching data.
void SheetManager::Parts::refresh() {
    inputs = read();
    names = inputs.workbook.sheets.names();
    listed = state.listedIndices(names);
    model->reset();

    const bool canEdit = inputs.canEdit;
    selectButton->setText(state.selecting ? managerText("Done Selecting") : managerText("Select"));
    selectButton->setVisible(canEdit);
    addMenu->setVisible(canEdit);
    optionsMenu->setVisible(canEdit);
    banner->setVisible(inputs.error.has_value());
    if (inputs.error)
        bannerText->setText(sheetText(localizedDiagnostic(*inputs.error)));
    viewing->setVisible(!canEdit);
    selectionBar->setVisible(state.selecting);
    // Worked out anew from the names at each refresh, so the indices fit the present order even
    // after sheets have moved.
    const std::set<std::int64_t> selected = state.selectedIndices(names);
    count->setText(managerText("%1 selected").arg(static_cast<qlonglong>(selected.size())));
    // Items hold the indices they were made with; refilling keeps them from acting on positions
    // that are out of date.
    fillActionsMenu(*selectionMenu, selected);
    // With nothing chosen the menu would still offer colours, moves and deletion, so its button is
    // disabled.
    actionsButton->setEnabled(!selected.empty());
}

SheetManager::SheetManager(std::function<SheetManagerInputs()> read, SheetManagerWindow window,
                           QWidget *parent)
    : QDialog(parent)
    , d(std::make_unique<Parts>(*this, std::move(read), std::move(window))) {
    // The widgets must exist before the first refresh fills them.
    d->build();
    d->refresh();
}

SheetManager::~SheetManager() {
    // The list's model and delegate reach the parts: the widgets go first.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

void SheetManager::refresh() {
    d->refresh();
}

const SheetManagerState &SheetManager::state() const {
    return d->state;
}

QListView *SheetManager::list() const {
    return d->list;
}

// Null when no row menu is open.
QMenu *SheetManager::rowActionsMenu() const {
    return d->rowMenu;
}

// Splits the identifier at its last hyphen: "sheet-flag-3" gives the kind "sheet-flag-" and sheet
// 3, which is an index in the workbook and not a row. The rectangle is in the list viewport's
// coordinates. It is empty for a malformed identifier, an unknown kind, a sheet the search leaves
// out or a control not shown.
QRect SheetManager::controlRect(const QString &identifier) const {
    const auto dash = identifier.lastIndexOf(QLatin1Char('-'));
    bool isNumber = false;
    const std::int64_t sheet = identifier.mid(dash + 1).toLongLong(&isNumber);
    const auto row = std::find(d->listed.begin(), d->listed.end(), sheet);
    // Testing for the missing hyphen matters: "12" alone would parse as a number, since mid(0)
    // then returns the whole string.
    if (dash < 0 || !isNumber || row == d->listed.end())
        return {};
    const QRect rect =
        d->list->visualRect(d->model->index(static_cast<int>(row - d->listed.begin()), 0));
    const ManagerRowParts parts = d->partsOfRow(rect);
    const QString kind = identifier.left(dash + 1);
    if (kind == QLatin1String("sheet-flag-"))
        return parts.flag;
    if (kind == QLatin1String("sheet-item-"))
        return parts.main;
    if (kind == QLatin1String("sheet-drag-"))
        return parts.handle;
    if (kind == QLatin1String("sheet-actions-"))
        return parts.actions;
    return {};
}

// An index out of range gives data without text, which the list's drag handlers refuse. The
// payload is just the sheet's name, so a drop has to find the sheet by name.
std::unique_ptr<QMimeData> SheetManager::dragData(std::int64_t index) const {
    auto data = std::make_unique<QMimeData>();
    if (index >= 0 && static_cast<std::size_t>(index) < d->names.size())
        data->setText(sheetText(d->names[static_cast<std::size_t>(index)]));
    return data;
}

// The reader is called at each refresh and so follows changes in the editor. It refers to `state`,
// which must outlive the dialog, and holds its own copy of `file`.
std::unique_ptr<SheetManager> windowSheetManager(EditorState &state, WorkbookBinding file,
                                                 QWidget *parent) {
    auto manager = std::make_unique<SheetManager>(
        [&state, file] { return windowSheetManagerInputs(state, file); },
        windowSheetManagerActions(state, file), parent);
    // `finished` is emitted for Done and for closing the window alike, so the panel flag is turned
    // off in both cases.
    QObject::connect(manager.get(), &QDialog::finished, manager.get(),
                     [&state](int) { state.panels().setShowSheets(false); });
    return manager;
}

} // namespace tavelle
