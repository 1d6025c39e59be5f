#include "Tavelle/app/WorkbookView.h"

#include "ExcelLayout/DisplayStyle.h"
#include "ExcelModel/ExcelAppearance.h"
#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "Tavelle/ClipboardCommands.h"
#include "Tavelle/CoalescedUpdate.h"
#include "Tavelle/GridPaneModel.h"
#include "Tavelle/Scheduler.h"
#include "Tavelle/app/Alerts.h"
#include "Tavelle/app/AxisGroupBar.h"
#include "Tavelle/app/CellEditBinding.h"
#include "Tavelle/app/CellTextInput.h"
#include "Tavelle/app/ClipboardPasteboard.h"
#include "Tavelle/app/FocusedTextTarget.h"
#include "Tavelle/app/FormulaBar.h"
#include "Tavelle/app/GridKeyReceiver.h"
#include "Tavelle/app/GridMenuBuilder.h"
#include "Tavelle/app/GridScrollerView.h"
#include "Tavelle/app/HeaderOverlayView.h"
#include "Tavelle/app/HeaderStripView.h"
#include "Tavelle/app/SheetManager.h"
#include "ZedarIdev/cells/CellRef.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tavelle {

namespace {

using excellayout::SheetGeometry;
using zedaridev::CellRef;

constexpr double headerWidth = WorkbookViewState::rowHeaderWidth;
constexpr double headerHeight = WorkbookViewState::columnHeaderHeight;

/// The colours the grid draws over the sheet's own: the selection.
struct ViewColors {
    QColor selection;
    QColor selectionFill;
};

ViewColors viewColors(bool dark) {
    if (dark)
        return {QColor(0x4C, 0x9A, 0xFF), QColor(76, 154, 255, 50)};
    return {QColor(0x1A, 0x73, 0xE8), QColor(26, 115, 232, 40)};
}

QColor toQColor(const excelmodel::ExcelColor &color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

/// Behind the grid: white, or the dark canvas colour 171D24.
QColor paneBackground(excelmodel::ExcelAppearance appearance) {
    return appearance == excelmodel::ExcelAppearance::dark ? QColor(23, 29, 36)
                                                           : QColor(255, 255, 255);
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
    class Pane;
    class Layer;

    WorkbookView &view;
    QtScheduler scheduler;
    std::unique_ptr<CoalescedUpdate> update;
    std::vector<std::function<void()>> actionsChanged;
    /// Held weakly by the published commands, which do nothing once the view is gone.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);

    QAction *editAction = nullptr;
    /// Turns `showSheets` on; the sheet manager is shown while it is on.
    QAction *sheetsAction = nullptr;
    QPointer<SheetManager> sheetManager;
    std::unique_ptr<WindowCommands> commands;
    QPointer<QMenu> contextMenu;
    Pane *pane = nullptr;
    GridScrollerView *scroller = nullptr;
    /// The hosted layers: the scrolling canvas, the frozen rows and columns, the fixed corner.
    Layer *content = nullptr;
    Layer *frozenTop = nullptr;
    Layer *frozenLeft = nullptr;
    Layer *fixed = nullptr;
    HeaderStripView *columnStrip = nullptr;
    HeaderStripView *rowStrip = nullptr;
    /// The corner button and the frozen headers, over the fixed corner.
    HeaderOverlayView *headerOverlay = nullptr;
    std::unique_ptr<HeaderCommands> headers;
    /// The outline bands above the grid, shown in editing mode while the sheet has any.
    AxisGroupBar *axisBar = nullptr;
    GridKeyReceiver::Receiver *receiver = nullptr;
    QLabel *zoomOverlay = nullptr;
    QLabel *flagNotice = nullptr;
    FlagHintTask flagHintTask;
    /// The in-cell editor, made when an edit starts in the cell and deleted when it ends.
    CellTextEditor *editor = nullptr;
    /// A key is being handed to the editor: one it leaves unhandled travels up to the grid,
    /// whose filter hands it to the receiver, and must not be handed over again.
    bool forwardingKey = false;
    FormulaBar *formulaBar = nullptr;
    QTabBar *tabs = nullptr;
    QLabel *status = nullptr;
    /// The sheet index of each tab.
    std::vector<std::int64_t> tabSheets;
    bool updatingTabs = false;
    /// The grid's scroll hook, the same on every update.
    std::shared_ptr<GridScrollController> controller = std::make_shared<GridScrollController>();
    /// Present exactly while a pinch runs.
    std::optional<GridPinchStart> pinchStart;

    /// The window's document as of `documentRevision`. The binding gives a copy on every read
    /// (a copy shares the sheets, but costs as many allocations as there are sheets), so one is
    /// taken per update of the view and per document change, never per paint or key. Taking one
    /// per update also catches a document the window's owner replaced.
    std::optional<WorkbookFile> document;
    std::int64_t documentRevision = -1;

    /// What the last update showed: the layout, zoom, frozen panes and appearance, which the
    /// layers, strips and the cell editor draw and hit-test with.
    std::optional<SheetGeometry> geometry;
    double zoom = 1;
    GridFrozenPanes frozen;
    excelmodel::ExcelAppearance shownAppearance = excelmodel::ExcelAppearance::light;

    /// The accessibility rows of a settled viewport, render revision, zoom and sheet.
    struct AccessibilityKey {
        zedaridev::Rect viewport;
        std::int64_t revision = 0;
        double zoom = 1;
        std::int64_t sheet = 0;
        friend bool operator==(const AccessibilityKey &, const AccessibilityKey &) = default;
    };
    std::optional<AccessibilityKey> accessibilityKey;
    std::vector<GridAccessibleRow> accessibilityCache;

    explicit Parts(WorkbookView &owner)
        : view(owner) {}

    EditorState &state() { return *view.m_state; }
    WorkbookViewState &viewState() { return *view.m_viewState; }
    const WorkbookBinding &file() const { return view.m_file; }

    const zedaridev::Workbook &workbook() {
        const std::int64_t revision = state().revision.peek();
        if (!document || documentRevision != revision) {
            document = file().get();
            documentRevision = revision;
        }
        return document->document.workbook();
    }
    bool hasShownSheet() {
        const std::int64_t shown = state().sheetIndex.peek();
        return shown >= 0 && shown < static_cast<std::int64_t>(workbook().sheets.size());
    }
    const SheetGeometry &sheetGeometry() {
        if (!geometry)
            geometry = viewState().geometry();
        return *geometry;
    }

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

    // ---- Where the grid draws the sheet ----

    /// The scroll position of the grid's visible area.
    QPointF scrollOffset() const { return scroller->clipBounds().topLeft(); }
    /// Whether a cell lies in the frozen columns (rows).
    bool frozenColumn(std::int64_t column) const {
        return frozen.split && column < frozen.split->column;
    }
    bool frozenRow(std::int64_t row) const { return frozen.split && row < frozen.split->row; }
    /// A rectangle of sheet points in the grid's viewport, as the pane that scrolls along the
    /// given axes draws it.
    QRectF toView(const zedaridev::Rect &rect, bool scrollsX, bool scrollsY) const {
        const QPointF offset = scrollOffset();
        return {headerWidth + rect.x * zoom - (scrollsX ? offset.x() : 0),
                headerHeight + rect.y * zoom - (scrollsY ? offset.y() : 0), rect.width * zoom,
                rect.height * zoom};
    }
    QRectF cellArea(CellRef cell) {
        return toView(sheetGeometry().cellRect(cell), !frozenColumn(cell.column),
                      !frozenRow(cell.row));
    }
    /// The sheet point under a point of the grid's viewport, through the frozen panes.
    zedaridev::Point sheetPoint(QPointF point) const {
        const QPointF offset = scrollOffset();
        const double x = point.x() - headerWidth;
        const double y = point.y() - headerHeight;
        return {(x < frozen.size.width ? x : x + offset.x()) / zoom,
                (y < frozen.size.height ? y : y + offset.y()) / zoom};
    }
    /// The visible rows, one page less one row.
    std::int64_t pageRows() {
        const QRectF shown = scroller->clipBounds();
        const zedaridev::Rect rect{shown.x() / zoom, shown.y() / zoom,
                                   std::max(0.0, shown.width() - headerWidth) / zoom,
                                   std::max(0.0, shown.height() - headerHeight) / zoom};
        const auto rows = sheetGeometry().visibleRows(rect);
        return std::max<std::int64_t>(1, static_cast<std::int64_t>(rows.size()) - 1);
    }

    void build();
    void refresh();
    void refreshPane();
    void placeOverlays();
    /// The corner button, the frozen headers and the outline bands for this update.
    void refreshHeaderOverlay(const SheetGeometry &layout);
    /// The window's resize preview is not observed: a header drag asks for the update that
    /// lays it out, from the next turn, since the update replaces the handlers running now.
    void showResizePreview() {
        scheduler.post([this] { update->run(); });
    }
    void refreshTabs();
    void refreshStatus();
    void syncEditor();
    void reportError();
    void syncSheetManager();

    // What the keys and clicks ask for.
    bool handleGridKey(QKeyEvent *event);
    /// Starts an edit in the cell: from its content, or replacing it with `typedKey` (a key as
    /// the editor queues it) when typing started it.
    void beginEditing(const std::optional<std::string> &typedKey);
    /// Commits the draft; true when the cell is no longer edited.
    bool commit();
    /// The display style of the focus cell, as the grid draws it, at the shown zoom.
    excelmodel::ExcelCellStyle focusDisplayStyle();
    /// Gives the grid the keys at once and through the receiver's request.
    void focusGrid() {
        viewState().requestGridFocus();
        receiver->setFocus(Qt::OtherFocusReason);
    }
};

// ---- The pane: the grid with its background, overlays and key receiver ----

class WorkbookView::Parts::Pane : public QWidget {
public:
    explicit Pane(Parts &parts)
        : m_parts(parts) {
        setAutoFillBackground(true);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        m_parts.scroller->setGeometry(rect());
        m_parts.placeOverlays();
    }

private:
    Parts &m_parts;
};

/// A hosted layer of the grid: the scrolling canvas (`main`), the frozen rows (`top`) or columns
/// (`left`), or the fixed corner (`corner`). Each paints the selection within its quadrant. Only
/// the canvas takes clicks.
class WorkbookView::Parts::Layer : public QWidget {
public:
    Layer(Parts &parts, GridPane pane)
        : m_parts(parts)
        , m_pane(pane) {
        setFocusPolicy(Qt::NoFocus);
        if (pane != GridPane::main)
            setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    /// The quadrant this layer draws in, in the grid's viewport.
    QRectF quadrant() const;

    Parts &m_parts;
    GridPane m_pane;
};

QRectF WorkbookView::Parts::Layer::quadrant() const {
    const double fw = m_parts.frozen.size.width, fh = m_parts.frozen.size.height;
    const double left = headerWidth, top = headerHeight;
    const double right = std::max<double>(width(), left), bottom = std::max<double>(height(), top);
    switch (m_pane) {
    case GridPane::main:
        return QRectF(QPointF(left + fw, top + fh), QPointF(right, bottom));
    case GridPane::top:
        return QRectF(QPointF(left + fw, top), QPointF(right, top + fh));
    case GridPane::left:
        return QRectF(QPointF(left, top + fh), QPointF(left + fw, bottom));
    case GridPane::corner:
        return QRectF(left, top, fw, fh);
    }
    return {};
}

void WorkbookView::Parts::Layer::paintEvent(QPaintEvent *) {
    if (!m_parts.geometry)
        return;
    QPainter painter(this);
    const ViewColors colors =
        viewColors(m_parts.shownAppearance == excelmodel::ExcelAppearance::dark);
    const QRectF clip = quadrant();
    if (clip.isEmpty())
        return;
    const bool scrollsX = m_pane == GridPane::main || m_pane == GridPane::top;
    const bool scrollsY = m_pane == GridPane::main || m_pane == GridPane::left;
    const SheetGeometry &geometry = *m_parts.geometry;
    auto &state = m_parts.state();
    zedaridev::CellRange clamped = state.selection();
    clamped.maxRow = std::min(clamped.maxRow, geometry.rowCount());
    clamped.maxColumn = std::min(clamped.maxColumn, geometry.columnCount());
    painter.setClipRect(clip);
    if (clamped.minRow <= clamped.maxRow && clamped.minColumn <= clamped.maxColumn) {
        const QRectF area = m_parts.toView(geometry.rangeRect(clamped), scrollsX, scrollsY);
        if (clamped.minRow != clamped.maxRow || clamped.minColumn != clamped.maxColumn)
            painter.fillRect(area, colors.selectionFill);
        painter.setPen(QPen(colors.selection, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The focused cell: a thicker frame inside the selection.
    painter.setPen(QPen(colors.selection, 2));
    painter.drawRect(m_parts.toView(geometry.cellRect(state.focus.peek()), scrollsX, scrollsY)
                         .adjusted(1, 1, -1, -1));
}

void WorkbookView::Parts::Layer::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    auto &state = m_parts.state();
    if (state.editing.peek() && !m_parts.commit())
        return;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (const auto cell = m_parts.sheetGeometry().cell(m_parts.sheetPoint(event->position())))
        m_parts.viewState().selectCell(*cell, shift);
    m_parts.focusGrid();
}

void WorkbookView::Parts::Layer::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton) || m_parts.state().editing.peek())
        return;
    if (const auto cell = m_parts.sheetGeometry().cell(m_parts.sheetPoint(event->position())))
        m_parts.state().select(*cell, true);
}

void WorkbookView::Parts::Layer::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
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

    axisBar = new AxisGroupBar(&view);
    axisBar->hide();
    layout->addWidget(axisBar);

    pane = new Pane(*this);
    pane->setObjectName(QStringLiteral("grid-pane"));
    // The receiver sits behind the grid, framed to nothing.
    receiver = new GridKeyReceiver::Receiver(pane);
    scroller = new GridScrollerView();
    scroller->setParent(pane);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setFocusProxy(receiver);
    // Keys sent to the grid itself are the receiver's.
    scroller->installEventFilter(&view);
    content = new Layer(*this, GridPane::main);
    frozenTop = new Layer(*this, GridPane::top);
    frozenLeft = new Layer(*this, GridPane::left);
    fixed = new Layer(*this, GridPane::corner);
    columnStrip = new HeaderStripView();
    columnStrip->setObjectName(QStringLiteral("column-headers"));
    rowStrip = new HeaderStripView();
    rowStrip->setObjectName(QStringLiteral("row-headers"));
    headerOverlay = new HeaderOverlayView();
    headerOverlay->setObjectName(QStringLiteral("header-overlay"));
    for (QWidget *hosted : std::initializer_list<QWidget *>{content, frozenTop, frozenLeft, fixed,
                                                            columnStrip, rowStrip, headerOverlay})
        hosted->setParent(scroller->viewport());
    zoomOverlay = new QLabel(pane);
    zoomOverlay->setObjectName(QStringLiteral("zoom-overlay"));
    flagNotice =
        new QLabel(translated("Flags stay in memory and are not saved in the file."), pane);
    flagNotice->setObjectName(QStringLiteral("flag-hint"));
    for (QLabel *overlay : {zoomOverlay, flagNotice}) {
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        overlay->setAlignment(Qt::AlignCenter);
        overlay->setAutoFillBackground(true);
        overlay->setContentsMargins(18, 10, 18, 10);
        overlay->hide();
    }
    QFont overlayFont = zoomOverlay->font();
    overlayFont.setPointSizeF(overlayFont.pointSizeF() * 1.4);
    overlayFont.setWeight(QFont::DemiBold);
    zoomOverlay->setFont(overlayFont);
    layout->addWidget(pane, 1);

    formulaBar = new FormulaBar(viewState(), &view);
    formulaBar->onChange = [this] { update->run(); };
    layout->addWidget(formulaBar);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 6, 0);
    tabs = new QTabBar(&view);
    tabs->setDrawBase(false);
    tabs->setExpanding(false);
    tabs->setShape(QTabBar::RoundedSouth);
    tabs->setFocusPolicy(Qt::NoFocus);
    QObject::connect(tabs, &QTabBar::currentChanged, &view, [this](int index) {
        if (updatingTabs || index < 0 || index >= static_cast<int>(tabSheets.size()))
            return;
        viewState().switchSheet(tabSheets[static_cast<std::size_t>(index)]);
        syncEditor();
        refreshTabs();
        focusGrid();
    });
    bottom->addWidget(tabs, 1);
    status = new QLabel(&view);
    bottom->addWidget(status);
    layout->addLayout(bottom);

    view.setFocusProxy(receiver);
    viewState().scroller.scrollTo = [this](zedaridev::Point origin) {
        if (controller->scrollTo)
            controller->scrollTo(QPointF(origin.x, origin.y));
    };
    update = std::make_unique<CoalescedUpdate>(scheduler, [this] { refresh(); });
}

void WorkbookView::Parts::refresh() {
    auto &editorState = state();
    document.reset();
    geometry.reset();
    // What the view shows: reading records it, so any change runs this again.
    (void)editorState.revision();
    (void)editorState.renderRevision();
    (void)editorState.sheetIndex();
    (void)editorState.selection();
    (void)editorState.focus();
    (void)editorState.editing();
    (void)editorState.draft();
    (void)editorState.caret();
    (void)editorState.richRevision();
    (void)editorState.isEditMode();
    (void)editorState.undoStack();
    (void)editorState.redoStack();
    (void)editorState.pendingMove();
    (void)editorState.focusFlags();
    (void)editorState.sheetFlags();
    (void)editorState.rowFlags();
    (void)editorState.columnFlags();
    (void)editorState.showFormulas();
    (void)editorState.showSheets();
    (void)editorState.showFlagHint();
    (void)editorState.zoom();
    (void)editorState.settledViewport();
    (void)view.m_preferences.appearance();

    // The window's reactions to what changed since the last update: layout, scroll position,
    // pending edit and the grid's keys.
    viewState().colorScheme = appearance() == excelmodel::ExcelAppearance::dark
                                  ? WorkbookViewState::ColorScheme::dark
                                  : WorkbookViewState::ColorScheme::light;
    viewState().handleChanges();

    reportError();
    syncSheetManager();
    editAction->setChecked(editorState.isEditMode.peek());
    refreshPane();
    refreshTabs();
    refreshStatus();
    syncEditor();
    viewState().compactLayout = view.width() < 760;
    formulaBar->refresh();
    for (const auto &handler : actionsChanged)
        handler();
}

void WorkbookView::Parts::refreshPane() {
    auto &editorState = state();
    // Layout, zoom and frozen panes, then the tile generation they make.
    const SheetGeometry &layout = sheetGeometry();
    zoom = editorState.zoom.peek();
    const auto &book = workbook();
    const std::optional<CellRef> freezePanes =
        hasShownSheet()
            ? book.sheets[static_cast<std::size_t>(editorState.sheetIndex.peek())].freezePanes()
            : std::nullopt;
    frozen = gridFrozenPanes(layout, freezePanes, editorState.focusFlags.peek(), zoom);
    editorState.updateTileGeneration(layout, frozen.split, zoom);
    shownAppearance = appearance();

    QPalette background = pane->palette();
    background.setColor(QPalette::Window, paneBackground(shownAppearance));
    pane->setPalette(background);

    const zedaridev::Size sheetSize = layout.size();
    GridTileSource tiles;
    tiles.generation = editorState.tileGeneration;
    tiles.appearance = shownAppearance;
    tiles.sheetSize = {zoom * sheetSize.width, zoom * sheetSize.height};
    tiles.frozen = frozen.size;
    tiles.zoom = zoom;
    // The scene function keeps this update's document, layout, split and zoom, so a late call
    // lays out what this generation shows.
    tiles.scene = [state = &editorState, document = document->document, layout,
                   split = frozen.split, factor = zoom](GridPane tilePane, TileKey key) {
        return state->tileScene(key.column, key.row, tilePane, document, layout, split, factor);
    };

    GridScrollerModel model;
    model.contentSize = {zoom * sheetSize.width + headerWidth,
                         zoom * sheetSize.height + headerHeight};
    model.banner = 0;
    model.headers = {headerWidth, headerHeight};
    model.frozen = {frozen.size.width, frozen.size.height};
    model.content = content;
    model.fixed = fixed;
    model.frozenTop = frozen.size.height > 0 ? frozenTop : nullptr;
    model.frozenLeft = frozen.size.width > 0 ? frozenLeft : nullptr;
    frozenTop->setVisible(frozen.size.height > 0);
    frozenLeft->setVisible(frozen.size.width > 0);
    model.tiles = std::move(tiles);
    model.controller = controller;
    model.onViewport = [this](QRectF rect) {
        state().updateViewport({rect.x(), rect.y(), rect.width(), rect.height()}, headerWidth,
                               headerHeight);
        // The editor and the layers follow the scroll position.
        syncEditor();
        for (QWidget *layer : std::initializer_list<QWidget *>{content, frozenTop, frozenLeft})
            layer->update();
    };
    model.onScrolling = [this](bool live) { view.setLiveScrolling(live); };
    model.onMagnify = [this](std::optional<double> magnification, QPointF location) {
        view.magnify(magnification, location);
    };
    model.accessibilityValue = QString::fromStdString(zoomAccessibilityValue(zoom));
    columnStrip->setModel(view.headerStripModel(layout, true, frozen.size.width + headerWidth));
    rowStrip->setModel(view.headerStripModel(layout, false, frozen.size.height + headerHeight));
    model.columnStrip = columnStrip;
    model.rowStrip = rowStrip;
    refreshHeaderOverlay(layout);
    model.headerOverlay = headerOverlay;
    model.accessibilityRows = view.accessibilityRows(layout);
    model.activateCell = [this](CellRef cell) {
        viewState().selectCell(cell, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    };
    scroller->apply(std::move(model));
    if (editor)
        editor->raise();
    for (QWidget *layer : std::initializer_list<QWidget *>{content, frozenTop, frozenLeft, fixed})
        layer->update();

    // Overlays: the zoom during a pinch, the flags notice for its four seconds.
    zoomOverlay->setVisible(pinchStart.has_value());
    zoomOverlay->setText(QString::fromStdString(zoomOverlayText(zoom)));
    flagHintTask.update(editorState, scheduler);
    flagNotice->setVisible(editorState.showFlagHint.peek());
    placeOverlays();

    GridKeyReceiver{viewState().focusRequest, !editorState.editing.peek(),
                    [this](QKeyEvent *event) { return handleGridKey(event); }}
        .updateView(*receiver, scheduler);
}

void WorkbookView::Parts::refreshHeaderOverlay(const SheetGeometry &layout) {
    const bool dark = shownAppearance == excelmodel::ExcelAppearance::dark;
    const zedaridev::Sheet shown = viewState().sheet();
    const std::string sheetName = shown.name;
    HeaderOverlayActions actions;
    actions.select = [this](std::int64_t index, bool columns) {
        headers->selectWholeAxis(index, columns);
    };
    actions.extend = [this](std::int64_t index, bool columns) {
        headers->extendHeaderSelection(index, columns);
    };
    actions.menu = [this, sheetName](std::int64_t index, bool columns) {
        return headers->headerMenu(index, columns, sheetName);
    };
    actions.dragHandle = [this](std::int64_t index, bool columns, double translation, double size) {
        headers->dragHandle(index, columns, translation, size, zoom);
        showResizePreview();
    };
    actions.endHandleDrag = [this](std::int64_t index, bool columns) {
        headers->endHandleDrag(index, columns);
        showResizePreview();
    };
    actions.autofit = [this](std::int64_t index, bool columns) {
        headers->autofitHeader(index, columns);
    };
    actions.selectAll = [this] { headers->selectAllFromCorner(viewState().sheet()); };
    headerOverlay->apply(headers->headerStrips(frozen.split, layout, zoom, sheetName), zoom, dark,
                         std::move(actions));

    // The outline bands: only in editing mode, and only when the sheet has any.
    const std::vector<AxisGroup> bands =
        hasShownSheet() ? axisGroups(shown) : std::vector<AxisGroup>{};
    const bool editMode = state().isEditMode.peek();
    axisBar->update(bands, editMode, [this](const AxisGroup &band) {
        commands->toggleAxisGroup(band.hidden ? excelengine::ExcelDocument::OutlineAction::expand
                                              : excelengine::ExcelDocument::OutlineAction::collapse,
                                  band.columns, band.first, band.last, false);
    });
    axisBar->setVisible(editMode && !bands.empty());
}

void WorkbookView::Parts::placeOverlays() {
    const auto place = [this](QLabel *overlay, bool top) {
        const QSize size = overlay->sizeHint();
        const int x = (pane->width() - size.width()) / 2;
        const int y = top ? 18 : pane->height() - size.height() - 16;
        overlay->setGeometry(x, y, size.width(), size.height());
        overlay->raise();
    };
    place(zoomOverlay, true);
    place(flagNotice, false);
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
    // The editor over the cell shows while the edit is in the cell and on the shown sheet; an
    // edit in the formula bar, or pointing at another sheet, shows none.
    const bool inCell = state().editing.peek() && hasShownSheet() && !viewState().editsInFormulaBar
                        && state().editIsOnCurrentSheet();
    if (!inCell) {
        if (editor) {
            const bool hadFocus = editor->hasFocus();
            editor->hide();
            // Deleted later: this may run inside the editor's own key handling.
            editor->deleteLater();
            editor = nullptr;
            if (hadFocus)
                focusGrid();
        }
        return;
    }
    const CellTextInput input = CellEditBinding::cellInput(viewState(), focusDisplayStyle());
    if (!editor) {
        editor = new CellTextEditor(input, scroller->viewport());
        editor->setAccessibleName(QStringLiteral("Cell editor"));
    }
    const QRectF cell = cellArea(state().focus.peek());
    const QSizeF text = editor->document()->size();
    const auto margins = editor->insets();
    editor->setGeometry(
        static_cast<int>(cell.x()), static_cast<int>(cell.y()),
        std::max(static_cast<int>(cell.width()) + 1,
                 static_cast<int>(std::ceil(text.width())) + margins.left() + margins.right() + 4),
        std::max(static_cast<int>(cell.height()) + 1,
                 static_cast<int>(std::ceil(text.height())) + margins.top() + margins.bottom()));
    editor->setSystemColors(toQColor(excelmodel::foreground(shownAppearance)),
                            toQColor(excelmodel::background(shownAppearance)));
    editor->update(input);
    if (!editor->isVisible()) {
        editor->show();
        editor->raise();
    }
}

excelmodel::ExcelCellStyle WorkbookView::Parts::focusDisplayStyle() {
    const auto &book = workbook();
    const zedaridev::Theme &theme = book.theme ? *book.theme : zedaridev::Theme::defaultTheme();
    const excellayout::DisplayStyleResolver resolver(theme, *book.indexedColors);
    const CellRef focus = state().focus.peek();
    const auto value = viewState().sheet().value(focus.row, focus.column);
    excelmodel::ExcelCellStyle style = resolver.displayStyle(
        viewState().focusedCellStyle(), excellayout::valueKind(value ? &*value : nullptr));
    // The grid draws a point as one pixel at zoom 1; the editor's text matches it.
    style.font.size *= zoom * 72.0 / std::max(1, view.logicalDpiY());
    return style;
}

bool WorkbookView::Parts::handleGridKey(QKeyEvent *event) {
    auto &state = this->state();
    if (state.editing.peek()) {
        // Keys that reach the grid while a cell is edited belong to the editor: queued until it
        // has the keyboard, which replays them in order, and sent to it afterwards.
        if (editor && editor->focused()) {
            if (forwardingKey)
                return true;
            const QScopedValueRollback forwarding(forwardingKey, true);
            editor->setFocus();
            QApplication::sendEvent(editor, event);
        } else {
            viewState().initialEvents.push_back(queuedKeyText(*event));
        }
        return true;
    }
    const auto &book = workbook();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        state.moveFocus(-1, 0, shift, control, book);
        return true;
    case Qt::Key_Down:
        state.moveFocus(1, 0, shift, control, book);
        return true;
    case Qt::Key_Left:
        state.moveFocus(0, -1, shift, control, book);
        return true;
    case Qt::Key_Right:
        state.moveFocus(0, 1, shift, control, book);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        state.moveFocusWithinFlags(event->key() == Qt::Key_End, control, shift, book);
        return true;
    case Qt::Key_PageUp:
        state.moveFocus(-pageRows(), 0, shift, false, book);
        return true;
    case Qt::Key_PageDown:
        state.moveFocus(pageRows(), 0, shift, false, book);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        state.moveFocus(shift ? -1 : 1, 0, false, false, book);
        return true;
    case Qt::Key_Tab:
        state.moveFocus(0, 1, false, false, book);
        return true;
    case Qt::Key_Backtab:
        state.moveFocus(0, -1, false, false, book);
        return true;
    case Qt::Key_F2:
        beginEditing(std::nullopt);
        return true;
    default:
        break;
    }
    const QString text = event->text();
    const bool typed =
        !text.isEmpty() && text.at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typed && state.isEditMode.peek()) {
        beginEditing(queuedKeyText(*event));
        return true;
    }
    return false;
}

void WorkbookView::Parts::beginEditing(const std::optional<std::string> &typedKey) {
    if (!state().isEditMode.peek() || !hasShownSheet())
        return;
    if (typedKey) {
        // Typing replaces the cell's content; the editor replays the key that started it.
        viewState().editsInFormulaBar = false;
        state().beginEditing(workbook(), std::string());
        viewState().initialEvents = {*typedKey};
    } else {
        CellEditBinding::beginEditing(viewState(), /*inBar=*/false);
    }
    // Made at once, so that it takes the keyboard on the next turn.
    syncEditor();
}

bool WorkbookView::Parts::commit() {
    state().commitDraft(file());
    syncEditor();
    return !state().editing.peek();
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
    , m_parts(std::make_unique<Parts>(*this)) {
    m_state->scheduler = &m_parts->scheduler;
    m_parts->build();
    m_parts->commands = std::make_unique<WindowCommands>(*m_viewState, windowPlatform());
    m_parts->headers = std::make_unique<HeaderCommands>(
        *m_viewState, *m_parts->commands,
        HeaderCommands::Platform{[this] {
                                     if (const auto copy = actions().copy)
                                         copy();
                                 },
                                 [this] { return m_parts->pinchStart.has_value(); }});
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

bool WorkbookView::eventFilter(QObject *watched, QEvent *event) {
    // Keys sent to the grid itself go to its receiver, as the keyboard's would.
    if (watched == m_parts->scroller
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        if (event->type() == QEvent::KeyPress)
            QCoreApplication::sendEvent(m_parts->receiver, event);
        return event->type() == QEvent::KeyPress;
    }
    return QWidget::eventFilter(watched, event);
}

void WorkbookView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Every appearance lays the sheet out again and gives the grid the keys; the first one
    // also chooses the sheet and the mode.
    m_viewState->appear();
    m_parts->receiver->setFocus(Qt::OtherFocusReason);
    m_parts->update->run();
}

void WorkbookView::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The system appearance follows the palette.
    if ((event->type() == QEvent::PaletteChange
         || event->type() == QEvent::ApplicationPaletteChange)
        && m_parts->update)
        m_parts->update->run();
}

void WorkbookView::setLiveScrolling(bool live) {
    m_state->scrolling = live;
    if (!live && m_state->settledViewport.peek() != m_state->viewport)
        m_state->settledViewport.set(m_state->viewport);
}

void WorkbookView::magnify(std::optional<double> magnification, QPointF location) {
    Parts &parts = *m_parts;
    if (!magnification) {
        parts.pinchStart.reset();
        m_viewState->lastPinchEnded =
            static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        m_viewState->lastCellTap.reset();
        // The overlay goes with the pinch, even when the zoom did not change.
        parts.zoomOverlay->hide();
        return;
    }
    if (!parts.pinchStart) {
        m_viewState->lastCellTap.reset();
        parts.pinchStart = GridPinchStart{m_state->zoom.peek(),
                                          {m_state->viewport.x, m_state->viewport.y},
                                          {location.x(), location.y()}};
    }
    const auto [zoom, origin] = pinchedZoom(*parts.pinchStart, *magnification);
    if (m_state->zoom.peek() != zoom)
        m_state->zoom.set(zoom);
    parts.zoomOverlay->setText(QString::fromStdString(zoomOverlayText(zoom)));
    parts.zoomOverlay->show();
    parts.placeOverlays();
    // The new zoom's content size first, so the origin is not clamped to the old one.
    parts.update->run();
    if (parts.controller->scrollTo)
        parts.controller->scrollTo(QPointF(origin.x, origin.y));
}

HeaderStripModel WorkbookView::headerStripModel(const excellayout::SheetGeometry &geometry,
                                                bool columns, double leading) {
    HeaderStripModel model = m_parts->headers->headerStripModel(
        geometry, columns, leading, m_state->zoom.peek(),
        m_parts->appearance() == excelmodel::ExcelAppearance::dark);
    // A resize preview is shown by the next update, in the middle of the drag.
    model.resize = [this, resize = std::move(model.resize)](std::int64_t index,
                                                            std::optional<double> size) {
        resize(index, size);
        m_parts->showResizePreview();
    };
    return model;
}

std::vector<GridAccessibleRow>
WorkbookView::accessibilityRows(const excellayout::SheetGeometry &geometry) {
    Parts &parts = *m_parts;
    const Parts::AccessibilityKey key{m_state->settledViewport(), m_state->renderRevision(),
                                      m_state->zoom(), m_state->sheetIndex()};
    if (parts.accessibilityKey == key)
        return parts.accessibilityCache;
    std::vector<GridAccessibleRow> rows;
    if (parts.hasShownSheet()) {
        auto &session = m_state->calculationSession(parts.workbook());
        for (const AccessibilityRow &row :
             tavelle::accessibilityRows(geometry, key.viewport, key.zoom)) {
            GridAccessibleRow shown{row.height, {}};
            for (const AccessibilityCell &cell : row.cells) {
                std::string value;
                if (cell.ref)
                    if (const auto calculated =
                            session.value(cell.ref->row, cell.ref->column, key.sheet))
                        value = calculated->displayText();
                shown.cells.push_back({cell.ref, cell.width, std::move(value)});
            }
            rows.push_back(std::move(shown));
        }
    }
    parts.accessibilityKey = key;
    parts.accessibilityCache = rows;
    return rows;
}

EditorActions WorkbookView::actions() {
    // The flags and the grid's commands; undo, redo, copy and the panels are the view's own.
    EditorActions actions = m_parts->commands->actions();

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
    for (auto *command :
         {&actions.cut, &actions.move, &actions.paste, &actions.selectAll, &actions.palette,
          &actions.help, &actions.insertImage, &actions.insertShape})
        *command = bound(*command);
    actions.pasteSpecial = bound(actions.pasteSpecial);
    actions.moveAxis = bound(actions.moveAxis);
    actions.structure = bound(actions.structure);
    actions.insertCells = bound(actions.insertCells);
    actions.find = bound([this] { m_state->showFind.set(true); });
    actions.goTo = bound([this] { m_state->showGoTo.set(true); });
    // The view's commit also hides the line editor once the cell is no longer edited.
    actions.prepareSave = bound([this] { return m_parts->commit(); });
    return actions;
}

void WorkbookView::contextMenuEvent(QContextMenuEvent *event) {
    QWidget *target = childAt(event->pos());
    QWidget *shownGrid = grid();
    if (!target || (target != shownGrid && !shownGrid->isAncestorOf(target))) {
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

HeaderCommands &WorkbookView::headerCommands() {
    return *m_parts->headers;
}

AxisGroupBar *WorkbookView::axisGroupBar() const {
    return m_parts->axisBar;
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
    return m_parts->scroller;
}

GridScrollerView &WorkbookView::gridView() const {
    return *m_parts->scroller;
}

QWidget *WorkbookView::gridKeys() const {
    return m_parts->receiver;
}

QLabel *WorkbookView::zoomIndicator() const {
    return m_parts->zoomOverlay;
}

QLabel *WorkbookView::flagHint() const {
    return m_parts->flagNotice;
}

CellTextEditor *WorkbookView::cellEditor() const {
    return m_parts->editor;
}

FormulaBar *WorkbookView::formulaBar() const {
    return m_parts->formulaBar;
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
    return m_parts->cellArea(cell).toRect();
}

std::string WorkbookView::statusText() const {
    return m_parts->status->text().toStdString();
}

} // namespace tavelle
