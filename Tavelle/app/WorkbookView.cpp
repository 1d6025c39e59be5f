#include "Tavelle/app/WorkbookView.h"

#include "ExcelModel/ExcelAppearance.h"
#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "Tavelle/ClipboardCommands.h"
#include "Tavelle/CoalescedUpdate.h"
#include "Tavelle/Scheduler.h"
#include "Tavelle/app/Alerts.h"
#include "Tavelle/app/ClipboardPasteboard.h"
#include "Tavelle/app/FocusedTextTarget.h"
#include "Tavelle/app/GridMenuBuilder.h"
#include "Tavelle/app/SheetManager.h"
#include "ZedarIdev/cells/CellRef.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavelle {

namespace {

using excellayout::SheetGeometry;
using zedaridev::CellRef;

/// The grid shows at least this many rows and columns, and grows in steps of them as the focus
/// goes further, so that a move seldom rebuilds the geometry.
constexpr std::int64_t rowStep = 1000;
constexpr std::int64_t columnStep = 52;
constexpr double columnHeaderHeight = 20;

std::int64_t roundedUp(std::int64_t value, std::int64_t step) {
    return (value + step - 1) / step * step;
}

/// The colours the view draws around the sheet's own: headers and the selection.
struct ViewColors {
    QColor header;
    QColor headerText;
    QColor headerLine;
    QColor selectedHeader;
    QColor selection;
    QColor selectionFill;
};

ViewColors viewColors(excelmodel::ExcelAppearance appearance) {
    if (appearance == excelmodel::ExcelAppearance::dark)
        return {QColor(0x1F, 0x26, 0x2E), QColor(0xC8, 0xD0, 0xD8), QColor(0x38, 0x41, 0x4B),
                QColor(0x2B, 0x3B, 0x52), QColor(0x4C, 0x9A, 0xFF), QColor(76, 154, 255, 50)};
    return {QColor(0xF2, 0xF2, 0xF2), QColor(0x40, 0x40, 0x40), QColor(0xD0, 0xD0, 0xD0),
            QColor(0xDC, 0xE6, 0xF4), QColor(0x1A, 0x73, 0xE8), QColor(26, 115, 232, 40)};
}

QColor toQColor(const excelmodel::ExcelColor &color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

QColor canvasBackground(excelmodel::ExcelAppearance appearance) {
    return toQColor(excelmodel::background(appearance));
}

QString translated(const char *text) {
    return QCoreApplication::translate("WorkbookView", text);
}

/// The summary's numbers as a person reads them: integers without a fraction, others with up
/// to fifteen significant digits.
QString summaryNumber(double value) {
    if (std::isfinite(value) && std::abs(value) < 1e15 && value == std::floor(value))
        return QString::number(static_cast<qlonglong>(value));
    return QString::number(value, 'g', 15);
}

} // namespace

struct WorkbookView::Parts {
    class Grid;
    class CellEditor;

    WorkbookView &view;
    bool startsInEditMode;
    std::optional<std::string> fileName;
    QtScheduler scheduler;
    std::unique_ptr<CoalescedUpdate> update;
    std::vector<std::function<void()>> actionsChanged;
    /// Held weakly by the published commands, which do nothing once the view is gone.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
    bool appeared = false;

    QAction *editAction = nullptr;
    /// Turns `showSheets` on; the sheet manager is shown while it is on.
    QAction *sheetsAction = nullptr;
    QPointer<SheetManager> sheetManager;
    std::unique_ptr<WindowCommands> commands;
    QPointer<QMenu> contextMenu;
    Grid *grid = nullptr;
    CellEditor *editor = nullptr;
    QTabBar *tabs = nullptr;
    QLabel *status = nullptr;
    /// The sheet index of each tab.
    std::vector<std::int64_t> tabSheets;
    bool updatingTabs = false;

    /// The window's document as of `documentRevision`. The binding gives a copy on every read
    /// (a copy shares the sheets, but costs as many allocations as there are sheets), so one is
    /// taken per update of the view and per document change, never per paint or key. Taking one
    /// per update also catches a document the window's owner replaced.
    std::optional<WorkbookFile> document;
    std::int64_t documentRevision = -1;

    std::optional<SheetGeometry> geometry;
    std::int64_t geometryRevision = -1;
    std::int64_t geometrySheet = -1;
    std::int64_t geometryRows = 0;
    std::int64_t geometryColumns = 0;
    std::optional<std::pair<std::int64_t, CellRef>> shownFocus;

    Parts(WorkbookView &owner, bool editMode, std::optional<std::string> name)
        : view(owner)
        , startsInEditMode(editMode)
        , fileName(std::move(name)) {}

    EditorState &state() { return *view.m_state; }
    const WorkbookBinding &file() const { return view.m_file; }

    const zedaridev::Workbook &workbook() {
        const std::int64_t revision = state().revision.peek();
        if (!document || documentRevision != revision) {
            document = file().get();
            documentRevision = revision;
        }
        return document->document.workbook();
    }
    const excelengine::ExcelDocument &currentDocument() {
        (void)workbook();
        return document->document;
    }
    bool hasShownSheet() {
        const std::int64_t shown = state().sheetIndex.peek();
        return shown >= 0 && shown < static_cast<std::int64_t>(workbook().sheets.size());
    }

    /// The shown sheet's geometry, built again when the document, the view-only sizes, the
    /// sheet or the rows and columns the focus needs change.
    const SheetGeometry &sheetGeometry();

    /// Adds a step of rows or columns to the shown grid.
    void growGeometry(bool rows, bool columns);

    excelmodel::ExcelAppearance appearance() const {
        switch (view.m_preferences.appearance.peek()) {
        case WorkbookAppearance::light:
            return excelmodel::ExcelAppearance::light;
        case WorkbookAppearance::dark:
            return excelmodel::ExcelAppearance::dark;
        case WorkbookAppearance::system:
            break;
        }
        return view.palette().color(QPalette::Window).lightness() < 128
                   ? excelmodel::ExcelAppearance::dark
                   : excelmodel::ExcelAppearance::light;
    }

    void build();
    void refresh();
    void refreshTabs();
    void refreshStatus();
    void syncEditor();
    void reportError();
    void syncSheetManager();
    void scrollToFocus();

    // What the keys and clicks ask for.
    void beginEditing(const std::optional<std::string> &initialText);
    /// Commits the draft; true when the cell is no longer edited.
    bool commit();
    void cancelEditing();
    void moveAfterCommit(std::int64_t rowDelta, std::int64_t columnDelta);
    void editorTextChanged(const QString &text);
    void selectAll();
};

// ---- The grid: headers and cells in one scroll area ----

class WorkbookView::Parts::Grid : public QAbstractScrollArea {
public:
    explicit Grid(Parts &parts)
        : m_parts(parts) {
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("Worksheet"));
        viewport()->setMouseTracking(false);
        horizontalScrollBar()->setSingleStep(20);
        verticalScrollBar()->setSingleStep(20);
    }

    double headerWidth() const {
        const std::int64_t rows = m_parts.geometry ? m_parts.geometry->rowCount() : rowStep;
        const int digits = std::max<int>(3, static_cast<int>(std::to_string(rows).size()));
        return fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('9'))) + 12;
    }
    double headerHeight() const { return columnHeaderHeight; }

    /// The part of the sheet the cells area shows, in sheet points.
    zedaridev::Rect visibleSheetRect() const {
        return {static_cast<double>(horizontalScrollBar()->value()),
                static_cast<double>(verticalScrollBar()->value()),
                std::max(0.0, viewport()->width() - headerWidth()),
                std::max(0.0, viewport()->height() - headerHeight())};
    }
    /// A rectangle of sheet points in the viewport's coordinates.
    QRectF toView(const zedaridev::Rect &rect) const {
        return QRectF(rect.x - horizontalScrollBar()->value() + headerWidth(),
                      rect.y - verticalScrollBar()->value() + headerHeight(), rect.width,
                      rect.height);
    }

    void updateScrollRanges() {
        if (!m_parts.geometry)
            return;
        const auto size = m_parts.geometry->size();
        const auto shown = visibleSheetRect();
        horizontalScrollBar()->setRange(0,
                                        static_cast<int>(std::max(0.0, size.width - shown.width)));
        verticalScrollBar()->setRange(0,
                                      static_cast<int>(std::max(0.0, size.height - shown.height)));
        horizontalScrollBar()->setPageStep(static_cast<int>(shown.width));
        verticalScrollBar()->setPageStep(static_cast<int>(shown.height));
        reportViewport();
    }

    void reportViewport() {
        const auto shown = visibleSheetRect();
        m_parts.state().updateViewport(
            {shown.x + headerWidth(), shown.y + headerHeight(), shown.width, shown.height},
            headerWidth(), headerHeight());
    }

    /// Scrolls the least that brings `rect` (sheet points) into the cells area.
    void reveal(const zedaridev::Rect &rect) {
        const auto shown = visibleSheetRect();
        const auto bring = [](QScrollBar *bar, double start, double extent, double visible) {
            const double first = bar->value();
            if (start < first || extent > visible)
                bar->setValue(static_cast<int>(std::floor(start)));
            else if (start + extent > first + visible)
                bar->setValue(static_cast<int>(std::ceil(start + extent - visible)));
        };
        bring(horizontalScrollBar(), rect.x, rect.width, shown.width);
        bring(verticalScrollBar(), rect.y, rect.height, shown.height);
    }

    /// The visible rows, one page less one row.
    std::int64_t pageRows() const {
        if (!m_parts.geometry)
            return 20;
        const auto rows = m_parts.geometry->visibleRows(visibleSheetRect());
        return std::max<std::int64_t>(1, static_cast<std::int64_t>(rows.size()) - 1);
    }

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void scrollContentsBy(int, int) override {
        // Scrolling to the end of the grid adds rows or columns, as far as the sheet's limits.
        const auto nearEnd = [](const QScrollBar *bar) {
            return bar->maximum() > 0 && bar->value() >= bar->maximum() - bar->pageStep();
        };
        if (!m_growing && m_parts.geometry
            && (nearEnd(verticalScrollBar()) || nearEnd(horizontalScrollBar()))) {
            m_growing = true;
            m_parts.growGeometry(nearEnd(verticalScrollBar()), nearEnd(horizontalScrollBar()));
            m_growing = false;
        }
        reportViewport();
        m_parts.syncEditor();
        viewport()->update();
    }
    void resizeEvent(QResizeEvent *event) override {
        QAbstractScrollArea::resizeEvent(event);
        updateScrollRanges();
    }
    bool event(QEvent *event) override {
        // Tab moves the focus between cells rather than between controls.
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                keyPressEvent(static_cast<QKeyEvent *>(event));
                return true;
            }
        }
        return QAbstractScrollArea::event(event);
    }

private:
    enum class Region { corner, columnHeader, rowHeader, cells };
    Region regionAt(QPointF point) const {
        const bool left = point.x() < headerWidth(), top = point.y() < headerHeight();
        if (left && top)
            return Region::corner;
        if (top)
            return Region::columnHeader;
        if (left)
            return Region::rowHeader;
        return Region::cells;
    }
    zedaridev::Point sheetPoint(QPointF point) const {
        return {point.x() - headerWidth() + horizontalScrollBar()->value(),
                point.y() - headerHeight() + verticalScrollBar()->value()};
    }
    void paintHeaders(QPainter &painter, const ViewColors &colors,
                      const zedaridev::CellRange &selection);

    Parts &m_parts;
    bool m_growing = false;
};

class WorkbookView::Parts::CellEditor : public QLineEdit {
public:
    explicit CellEditor(Parts &parts, QWidget *parent)
        : QLineEdit(parent)
        , m_parts(parts) {
        setFrame(false);
        setTextMargins(1, 0, 1, 0);
        setAccessibleName(QStringLiteral("Cell editor"));
        hide();
    }

protected:
    bool event(QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool shift = key->modifiers() & Qt::ShiftModifier;
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                m_parts.moveAfterCommit(shift ? -1 : 1, 0);
                return true;
            case Qt::Key_Tab:
                m_parts.moveAfterCommit(0, 1);
                return true;
            case Qt::Key_Backtab:
                m_parts.moveAfterCommit(0, -1);
                return true;
            case Qt::Key_Escape:
                m_parts.cancelEditing();
                return true;
            default:
                break;
            }
        }
        return QLineEdit::event(event);
    }

private:
    Parts &m_parts;
};

const SheetGeometry &WorkbookView::Parts::sheetGeometry() {
    const auto &book = workbook();
    const std::int64_t shown = state().sheetIndex.peek();
    const CellRef focused = state().focus.peek();
    const std::int64_t rows =
        std::min(roundedUp(focused.row + rowStep / 10, rowStep), CellRef::rowLimit);
    const std::int64_t columns =
        std::min(roundedUp(focused.column + columnStep / 4, columnStep), CellRef::columnLimit);
    const std::int64_t revision = state().renderRevision();
    if (!geometry || geometryRevision != revision || geometrySheet != shown || rows > geometryRows
        || columns > geometryColumns) {
        geometryRows = std::max(rows, geometrySheet == shown ? geometryRows : 0);
        geometryColumns = std::max(columns, geometrySheet == shown ? geometryColumns : 0);
        if (hasShownSheet())
            geometry.emplace(book.sheets[shown], geometryRows, geometryColumns);
        else
            geometry.emplace(zedaridev::Sheet("Sheet1"), geometryRows, geometryColumns);
        geometryRevision = revision;
        geometrySheet = shown;
    }
    return *geometry;
}

void WorkbookView::Parts::growGeometry(bool rows, bool columns) {
    const SheetGeometry &current = sheetGeometry();
    if (rows)
        geometryRows =
            std::min(roundedUp(current.rowCount() + rowStep, rowStep), CellRef::rowLimit);
    if (columns)
        geometryColumns = std::min(roundedUp(current.columnCount() + columnStep, columnStep),
                                   CellRef::columnLimit);
    geometry.reset();
    (void)sheetGeometry();
    grid->updateScrollRanges();
}

void WorkbookView::Parts::Grid::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    const auto appearance = m_parts.appearance();
    const ViewColors colors = viewColors(appearance);
    const SheetGeometry &geometry = m_parts.sheetGeometry();
    const auto shown = visibleSheetRect();
    const QRectF cells(headerWidth(), headerHeight(), shown.width, shown.height);
    painter.fillRect(viewport()->rect(), canvasBackground(appearance));
    if (m_parts.hasShownSheet()) {
        const auto scene =
            m_parts.state().viewportScene(m_parts.currentDocument(), geometry, shown);
        painter.save();
        painter.translate(cells.topLeft());
        excelrendering::ExcelCanvasRenderer::render(scene, painter, appearance, 1.0);
        painter.restore();
    }

    const auto selection = m_parts.state().selection();
    painter.save();
    painter.setClipRect(cells);
    zedaridev::CellRange clamped = selection;
    clamped.maxRow = std::min(clamped.maxRow, geometry.rowCount());
    clamped.maxColumn = std::min(clamped.maxColumn, geometry.columnCount());
    if (clamped.minRow <= clamped.maxRow && clamped.minColumn <= clamped.maxColumn) {
        const QRectF area = toView(geometry.rangeRect(clamped));
        if (clamped.minRow != clamped.maxRow || clamped.minColumn != clamped.maxColumn)
            painter.fillRect(area, colors.selectionFill);
        painter.setPen(QPen(colors.selection, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The focused cell: a thicker frame inside the selection.
    painter.setPen(QPen(colors.selection, 2));
    painter.drawRect(
        toView(geometry.cellRect(m_parts.state().focus.peek())).adjusted(1, 1, -1, -1));
    painter.restore();
    paintHeaders(painter, colors, selection);
}

void WorkbookView::Parts::Grid::paintHeaders(QPainter &painter, const ViewColors &colors,
                                             const zedaridev::CellRange &selection) {
    const SheetGeometry &geometry = *m_parts.geometry;
    const auto shown = visibleSheetRect();
    const double width = viewport()->width(), height = viewport()->height();
    painter.fillRect(QRectF(0, 0, width, headerHeight()), colors.header);
    painter.fillRect(QRectF(0, 0, headerWidth(), height), colors.header);
    painter.setFont(font());
    const auto &columnOffsets = geometry.columnOffsets();
    const auto &rowOffsets = geometry.rowOffsets();

    painter.save();
    painter.setClipRect(QRectF(headerWidth(), 0, width - headerWidth(), headerHeight()));
    for (const std::int64_t column : geometry.visibleColumns(shown)) {
        const double left = columnOffsets[column - 1] - shown.x + headerWidth();
        const QRectF box(left, 0, columnOffsets[column] - columnOffsets[column - 1],
                         headerHeight());
        if (column >= selection.minColumn && column <= selection.maxColumn)
            painter.fillRect(box, colors.selectedHeader);
        painter.setPen(colors.headerLine);
        painter.drawLine(box.topRight(), box.bottomRight());
        painter.setPen(colors.headerText);
        painter.drawText(box, Qt::AlignCenter,
                         QString::fromStdString(CellRef::columnLetters(column)));
    }
    painter.restore();

    painter.save();
    painter.setClipRect(QRectF(0, headerHeight(), headerWidth(), height - headerHeight()));
    for (const std::int64_t row : geometry.visibleRows(shown)) {
        const double top = rowOffsets[row - 1] - shown.y + headerHeight();
        const QRectF box(0, top, headerWidth(), rowOffsets[row] - rowOffsets[row - 1]);
        if (row >= selection.minRow && row <= selection.maxRow)
            painter.fillRect(box, colors.selectedHeader);
        painter.setPen(colors.headerLine);
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.setPen(colors.headerText);
        painter.drawText(box, Qt::AlignCenter, QString::number(row));
    }
    painter.restore();

    painter.setPen(colors.headerLine);
    painter.drawLine(QPointF(0, headerHeight() - 0.5), QPointF(width, headerHeight() - 0.5));
    painter.drawLine(QPointF(headerWidth() - 0.5, 0), QPointF(headerWidth() - 0.5, height));
}

void WorkbookView::Parts::Grid::keyPressEvent(QKeyEvent *event) {
    auto &state = m_parts.state();
    if (state.editing.peek() && m_parts.editor->isVisible()) {
        // Keys that reach the grid while a cell is edited belong to the editor.
        m_parts.editor->setFocus();
        QApplication::sendEvent(m_parts.editor, event);
        return;
    }
    const auto &book = m_parts.workbook();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        state.moveFocus(-1, 0, shift, control, book);
        return;
    case Qt::Key_Down:
        state.moveFocus(1, 0, shift, control, book);
        return;
    case Qt::Key_Left:
        state.moveFocus(0, -1, shift, control, book);
        return;
    case Qt::Key_Right:
        state.moveFocus(0, 1, shift, control, book);
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        state.moveFocusWithinFlags(event->key() == Qt::Key_End, control, shift, book);
        return;
    case Qt::Key_PageUp:
        state.moveFocus(-pageRows(), 0, shift, false, book);
        return;
    case Qt::Key_PageDown:
        state.moveFocus(pageRows(), 0, shift, false, book);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        state.moveFocus(shift ? -1 : 1, 0, false, false, book);
        return;
    case Qt::Key_Tab:
        state.moveFocus(0, 1, false, false, book);
        return;
    case Qt::Key_Backtab:
        state.moveFocus(0, -1, false, false, book);
        return;
    case Qt::Key_F2:
        m_parts.beginEditing(std::nullopt);
        return;
    default:
        break;
    }
    const QString text = event->text();
    const bool typed =
        !text.isEmpty() && text.at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typed && state.isEditMode.peek()) {
        m_parts.beginEditing(text.toStdString());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void WorkbookView::Parts::Grid::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    auto &state = m_parts.state();
    if (state.editing.peek() && !m_parts.commit())
        return;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const QPointF position = event->position();
    const auto point = sheetPoint(position);
    const SheetGeometry &geometry = m_parts.sheetGeometry();
    switch (regionAt(position)) {
    case Region::corner:
        m_parts.selectAll();
        return;
    case Region::columnHeader:
        if (point.x < geometry.size().width)
            state.selectHeader(SheetGeometry::index(geometry.columnOffsets(), point.x), true,
                               shift);
        return;
    case Region::rowHeader:
        if (point.y < geometry.size().height)
            state.selectHeader(SheetGeometry::index(geometry.rowOffsets(), point.y), false, shift);
        return;
    case Region::cells:
        if (const auto cell = geometry.cell(point))
            state.select(*cell, shift);
        return;
    }
}

void WorkbookView::Parts::Grid::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton) || m_parts.state().editing.peek())
        return;
    const QPointF position = event->position();
    if (regionAt(position) != Region::cells)
        return;
    if (const auto cell = m_parts.sheetGeometry().cell(sheetPoint(position)))
        m_parts.state().select(*cell, true);
}

void WorkbookView::Parts::Grid::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && regionAt(event->position()) == Region::cells)
        m_parts.beginEditing(std::nullopt);
}

// ---- Building and updating ----

void WorkbookView::Parts::build() {
    auto *layout = new QVBoxLayout(&view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolBar = new QToolBar(&view);
    editAction = toolBar->addAction(translated("Edit"));
    editAction->setCheckable(true);
    editAction->setToolTip(translated("Switch between viewing and editing the workbook."));
    QObject::connect(editAction, &QAction::triggered, &view, [this](bool checked) {
        if (checked)
            state().enterEditMode();
        else
            state().leaveEditMode(file());
        // The action shows the mode, which a refused commit may have kept.
        editAction->setChecked(state().isEditMode.peek());
        syncEditor();
    });
    sheetsAction = toolBar->addAction(translated("All Sheets"));
    sheetsAction->setObjectName(QStringLiteral("all-sheets"));
    QObject::connect(sheetsAction, &QAction::triggered, &view,
                     [this] { state().showSheets.set(true); });
    layout->addWidget(toolBar);

    grid = new Grid(*this);
    layout->addWidget(grid, 1);
    // Headers and the cell editor use the size of the sheet's default text, 11 points drawn at
    // one pixel each.
    QFont small = grid->font();
    small.setPixelSize(11);
    grid->setFont(small);
    editor = new CellEditor(*this, grid->viewport());
    editor->setFont(small);
    QObject::connect(editor, &QLineEdit::textChanged, &view,
                     [this](const QString &text) { editorTextChanged(text); });

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 6, 0);
    tabs = new QTabBar(&view);
    tabs->setDrawBase(false);
    tabs->setExpanding(false);
    tabs->setShape(QTabBar::RoundedSouth);
    QObject::connect(tabs, &QTabBar::currentChanged, &view, [this](int index) {
        if (updatingTabs || index < 0 || index >= static_cast<int>(tabSheets.size()))
            return;
        if (!state().editing.peek() || commit())
            state().selectSheet(tabSheets[static_cast<std::size_t>(index)], workbook());
        syncEditor();
        refreshTabs();
        grid->setFocus();
    });
    bottom->addWidget(tabs, 1);
    status = new QLabel(&view);
    bottom->addWidget(status);
    layout->addLayout(bottom);

    view.setFocusProxy(grid);
    update = std::make_unique<CoalescedUpdate>(scheduler, [this] { refresh(); });
}

void WorkbookView::Parts::refresh() {
    auto &editorState = state();
    document.reset();
    // What the view shows: reading records it, so any change runs this again.
    (void)editorState.revision();
    (void)editorState.renderRevision();
    (void)editorState.sheetIndex();
    (void)editorState.selection();
    (void)editorState.focus();
    (void)editorState.editing();
    (void)editorState.draft();
    (void)editorState.isEditMode();
    (void)editorState.undoStack();
    (void)editorState.redoStack();
    (void)editorState.pendingMove();
    (void)editorState.focusFlags();
    (void)editorState.sheetFlags();
    (void)editorState.showFormulas();
    (void)editorState.showSheets();
    (void)view.m_preferences.appearance();

    reportError();
    syncSheetManager();
    editAction->setChecked(editorState.isEditMode.peek());
    QPalette editorPalette = editor->palette();
    editorPalette.setColor(QPalette::Base, canvasBackground(appearance()));
    editorPalette.setColor(QPalette::Text, toQColor(excelmodel::foreground(appearance())));
    editor->setPalette(editorPalette);
    sheetGeometry();
    grid->updateScrollRanges();
    scrollToFocus();
    refreshTabs();
    refreshStatus();
    syncEditor();
    grid->viewport()->update();
    for (const auto &handler : actionsChanged)
        handler();
}

void WorkbookView::Parts::reportError() {
    // The sheet manager shows the error in its banner while it is open.
    if (state().showSheets.peek())
        return;
    const auto &error = state().error();
    if (!error)
        return;
    std::string sentence = *error;
    state().error.set(std::nullopt);
    // Shown from the next turn: the alert is modal and must not run inside the update.
    scheduler.post([this, sentence = std::move(sentence)] { showAlert(&view, sentence); });
}

void WorkbookView::Parts::syncSheetManager() {
    if (!state().showSheets.peek()) {
        // Out of the update that may run inside one of its own handlers.
        if (sheetManager) {
            sheetManager->hide();
            sheetManager->deleteLater();
            sheetManager = nullptr;
        }
        return;
    }
    if (!sheetManager) {
        sheetManager = windowSheetManager(state(), file(), &view).release();
        sheetManager->open();
    } else {
        sheetManager->refresh();
    }
}

void WorkbookView::Parts::scrollToFocus() {
    const auto shownNow = std::make_pair(state().sheetIndex.peek(), state().focus.peek());
    if (shownFocus == shownNow)
        return;
    const bool sheetChanged = !shownFocus || shownFocus->first != shownNow.first;
    shownFocus = shownNow;
    if (sheetChanged) {
        // A sheet shown again opens where it was left.
        grid->horizontalScrollBar()->setValue(static_cast<int>(state().viewport.x));
        grid->verticalScrollBar()->setValue(static_cast<int>(state().viewport.y));
    }
    grid->reveal(sheetGeometry().cellRect(shownNow.second));
}

void WorkbookView::Parts::refreshTabs() {
    const auto &book = workbook();
    std::vector<std::int64_t> listed;
    for (std::size_t index = 0; index < book.sheets.size(); ++index)
        if (state().isSheetListed(book.sheets[index]))
            listed.push_back(static_cast<std::int64_t>(index));
    updatingTabs = true;
    bool same = listed == tabSheets && tabs->count() == static_cast<int>(listed.size());
    for (int index = 0; same && index < tabs->count(); ++index)
        same = tabs->tabText(index).toStdString()
               == book.sheets[static_cast<std::size_t>(listed[index])].name;
    if (!same) {
        while (tabs->count() > 0)
            tabs->removeTab(0);
        for (const std::int64_t sheet : listed)
            tabs->addTab(QString::fromStdString(book.sheets[static_cast<std::size_t>(sheet)].name));
        tabSheets = listed;
    }
    const auto current = std::find(tabSheets.begin(), tabSheets.end(), state().sheetIndex.peek());
    tabs->setCurrentIndex(
        current == tabSheets.end() ? -1 : static_cast<int>(current - tabSheets.begin()));
    updatingTabs = false;
}

void WorkbookView::Parts::refreshStatus() {
    if (!hasShownSheet()) {
        status->clear();
        return;
    }
    const SelectionSummary summary = state().selectionSummary(workbook());
    status->setText(
        translated("Count: %1    Sum: %2").arg(summary.count).arg(summaryNumber(summary.sum)));
}

void WorkbookView::Parts::syncEditor() {
    if (!state().editing.peek() || !hasShownSheet()) {
        if (editor->isVisible()) {
            const bool hadFocus = editor->hasFocus();
            editor->hide();
            if (hadFocus)
                grid->setFocus();
        }
        return;
    }
    const QRectF cell = grid->toView(sheetGeometry().cellRect(state().focus.peek()));
    const int width = std::max(static_cast<int>(cell.width()) + 1,
                               editor->fontMetrics().horizontalAdvance(editor->text()) + 12);
    editor->setGeometry(
        static_cast<int>(cell.x()), static_cast<int>(cell.y()), width,
        std::max(static_cast<int>(cell.height()) + 1, editor->fontMetrics().height() + 2));
    const QString draft = QString::fromStdString(state().draft.peek());
    if (editor->text() != draft)
        editor->setText(draft);
    if (!editor->isVisible()) {
        editor->show();
        editor->setFocus();
        editor->end(false);
    }
}

void WorkbookView::Parts::beginEditing(const std::optional<std::string> &initialText) {
    if (!state().isEditMode.peek() || !hasShownSheet())
        return;
    state().beginEditing(workbook(), initialText);
    if (initialText)
        state().syncPendingEdit(file());
    // Shown at once, so that the keys typed next reach it.
    syncEditor();
}

bool WorkbookView::Parts::commit() {
    state().commitDraft(file());
    syncEditor();
    return !state().editing.peek();
}

void WorkbookView::Parts::cancelEditing() {
    state().editing.set(false);
    state().syncPendingEdit(file());
    syncEditor();
}

void WorkbookView::Parts::moveAfterCommit(std::int64_t rowDelta, std::int64_t columnDelta) {
    if (!commit())
        return;
    state().moveFocus(rowDelta, columnDelta, false, false, workbook());
    grid->setFocus();
}

void WorkbookView::Parts::editorTextChanged(const QString &text) {
    if (!state().editing.peek())
        return;
    const QString draft = QString::fromStdString(state().draft.peek());
    if (text == draft)
        return;
    state().replaceDraftText(0, draft.size(), text.toStdString());
    state().syncPendingEdit(file());
}

void WorkbookView::Parts::selectAll() {
    state().select(CellRef(1, 1), false);
    state().select(CellRef(CellRef::rowLimit, CellRef::columnLimit), true);
}

// ---- The view ----

WorkbookView::WorkbookView(WorkbookBinding file, bool startsInEditMode,
                           std::optional<std::string> fileName, Preferences &preferences,
                           QWidget *parent)
    : QWidget(parent)
    , m_file(std::move(file))
    , m_preferences(preferences)
    , m_viewState(std::make_unique<WorkbookViewState>(
          m_file, startsInEditMode, fileName, preferences,
          &excelrendering::ExcelCanvasRenderer::textSize,
          &excelrendering::ExcelCanvasRenderer::widestCharacter))
    , m_state(&m_viewState->state())
    , m_parts(std::make_unique<Parts>(*this, startsInEditMode, std::move(fileName))) {
    m_state->scheduler = &m_parts->scheduler;
    m_parts->build();
    m_parts->commands = std::make_unique<WindowCommands>(*m_viewState, windowPlatform());
}

WindowCommands::Platform WorkbookView::windowPlatform() {
    WindowCommands::Platform platform;
    platform.textCommand = [this](WindowCommands::TextCommand command) {
        switch (command) {
        case WindowCommands::TextCommand::cut:
            return FocusedTextTarget::runIfFocused(this, &FocusedTextTarget::cut);
        case WindowCommands::TextCommand::paste:
        case WindowCommands::TextCommand::pasteAsPlainText:
            // The window's text fields hold plain text only, so both pastes are one.
            return FocusedTextTarget::runIfFocused(this, &FocusedTextTarget::paste);
        case WindowCommands::TextCommand::selectAll:
            return FocusedTextTarget::runIfFocused(this, &FocusedTextTarget::selectAll);
        }
        return false;
    };
    platform.pasteboard = &ClipboardPasteboard::shared();
    platform.heldKeys = [] {
        const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
        return WindowCommands::HeldKeys{.shift = held.testFlag(Qt::ShiftModifier),
                                        .alt = held.testFlag(Qt::AltModifier)};
    };
    return platform;
}

WorkbookView::~WorkbookView() {
    // The widgets' callbacks reach the parts, which are destroyed before QWidget deletes its
    // children: the widgets go first.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

void WorkbookView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_parts->appeared)
        return;
    m_parts->appeared = true;
    m_state->chooseInitialSheet(m_parts->workbook());
    if (m_parts->startsInEditMode || m_preferences.opensForEditing.peek())
        m_state->enterEditMode();
    m_parts->grid->setFocus();
    m_parts->update->run();
}

void WorkbookView::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The system appearance follows the palette.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        m_parts->grid->viewport()->update();
}

EditorActions WorkbookView::actions() {
    EditorState &state = *m_state;
    const bool editing = state.editing();
    const bool editMode = state.isEditMode();
    EditorActions actions;
    const auto &pending = state.pendingMove();
    actions.hasPendingAxisMove = pending && pending->axis;
    actions.isEditMode = editMode;
    actions.canUndo = editing || (editMode && !state.undoStack().empty());
    actions.canRedo = editing || (editMode && !state.redoStack().empty());
    actions.canChangeStructure = editMode && !editing && !state.focusFlags();

    // The commands are kept by the menus; once the view is gone they do nothing.
    const std::weak_ptr<int> alive = m_parts->lifetime;
    const auto bound = [alive](auto command) {
        return [alive, command](auto... arguments) {
            if (alive.lock())
                return command(arguments...);
            return decltype(command(arguments...))();
        };
    };
    const auto textOr = [this, bound](FocusedTextTarget::Command command,
                                      std::function<void()> otherwise) {
        return bound([this, command, otherwise] {
            if (!FocusedTextTarget::runIfFocused(this, command) && otherwise)
                otherwise();
        });
    };
    actions.undo = textOr(&FocusedTextTarget::undo, [this] {
        m_state->undo(m_file);
        m_parts->syncEditor();
    });
    actions.redo = textOr(&FocusedTextTarget::redo, [this] {
        m_state->redo(m_file);
        m_parts->syncEditor();
    });
    actions.copy = textOr(&FocusedTextTarget::copy, [this] {
        if (!m_state->editing.peek())
            ClipboardCommands::copySelection(*m_state, m_file, ClipboardPasteboard::shared());
    });
    WindowCommands &commands = *m_parts->commands;
    actions.cut = bound([&commands] { commands.cut(); });
    actions.move = bound([&commands] { commands.moveCells(); });
    actions.paste = bound([&commands] { commands.paste(); });
    actions.pasteSpecial = bound(
        [&commands](bool valuesOnly, bool insert) { commands.pasteSpecial(valuesOnly, insert); });
    actions.selectAll = bound([&commands] { commands.selectAll(); });
    actions.find = bound([this] { m_state->showFind.set(true); });
    actions.goTo = bound([this] { m_state->showGoTo.set(true); });
    actions.palette = bound([&commands] { commands.showPalette(); });
    actions.help = bound([&commands] { commands.showHelp(); });
    actions.prepareSave = bound([this] { return m_parts->commit(); });
    actions.insertImage = bound([&commands] { commands.presentImageImporter(); });
    actions.insertShape = bound([&commands] { commands.presentShapePicker(); });
    actions.moveAxis =
        bound([&commands](bool columns, std::int64_t delta) { commands.moveAxis(columns, delta); });
    actions.structure =
        bound([&commands](GridStructureCommand command) { commands.changeStructure(command); });
    actions.insertCells = bound([&commands](bool down) { commands.insertCells(down); });
    return actions;
}

void WorkbookView::contextMenuEvent(QContextMenuEvent *event) {
    QWidget *target = childAt(event->pos());
    if (!target || (target != m_parts->grid && !m_parts->grid->isAncestorOf(target))) {
        QWidget::contextMenuEvent(event);
        return;
    }
    if (m_parts->contextMenu)
        m_parts->contextMenu->close();
    GridMenuContext context = m_parts->commands->gridMenuContext();
    context.actions = actions();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("grid-actions"));
    populateGridMenu(*menu, gridActionsMenu(context));
    m_parts->contextMenu = menu;
    menu->popup(event->globalPos());
    event->accept();
}

WindowCommands &WorkbookView::commands() {
    return *m_parts->commands;
}

QMenu *WorkbookView::gridContextMenu() const {
    return m_parts->contextMenu;
}

void WorkbookView::onActionsChanged(std::function<void()> handler) {
    m_parts->actionsChanged.push_back(std::move(handler));
}

QWidget *WorkbookView::grid() const {
    return m_parts->grid;
}

QWidget *WorkbookView::cellEditor() const {
    return m_parts->editor;
}

QAction *WorkbookView::editModeAction() const {
    return m_parts->editAction;
}

std::vector<std::string> WorkbookView::sheetTabNames() const {
    std::vector<std::string> names;
    for (int index = 0; index < m_parts->tabs->count(); ++index)
        names.push_back(m_parts->tabs->tabText(index).toStdString());
    return names;
}

QRect WorkbookView::cellArea(CellRef cell) const {
    return m_parts->grid->toView(m_parts->sheetGeometry().cellRect(cell)).toRect();
}

std::string WorkbookView::statusText() const {
    return m_parts->status->text().toStdString();
}

} // namespace tavelle
