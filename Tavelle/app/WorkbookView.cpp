#include "Tavelle/app/WorkbookView.h"

#include "ExcelLayout/DisplayStyle.h"
#include "ExcelModel/ExcelAppearance.h"
#include "ExcelRendering/ExcelCanvasRenderer.h"
#include "Tavelle/app/AxisGroupBar.h"
#include "Tavelle/app/CellEditBinding.h"
#include "Tavelle/app/CellTextInput.h"
#include "Tavelle/app/ClipboardPasteboard.h"
#include "Tavelle/app/FocusedTextTarget.h"
#include "Tavelle/app/FormulaBar.h"
#include "Tavelle/app/GridCanvasView.h"
#include "Tavelle/app/GridKeyReceiver.h"
#include "Tavelle/app/GridMenuBuilder.h"
#include "Tavelle/app/GridScrollerView.h"
#include "Tavelle/app/HeaderOverlayView.h"
#include "Tavelle/app/HeaderStripView.h"
#include "Tavelle/app/WindowLayout.h"
#include "Tavelle/app/WindowPresenter.h"
#include "Tavelle/app/WindowSheets.h"
#include "Tavelle/app/WindowSymbols.h"
#include "Tavelle/app/WorkbookToolHost.h"
#include "Tavelle/commands/ClipboardCommands.h"
#include "Tavelle/grid/FrozenStrips.h"
#include "Tavelle/grid/GridCanvas.h"
#include "Tavelle/grid/GridKeyboard.h"
#include "Tavelle/grid/GridPaneModel.h"
#include "Tavelle/grid/GridPointer.h"
#include "Tavelle/state/CoalescedUpdate.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/Scheduler.h"
#include "Tavelle/state/ShownSheet.h"
#include "Tavelle/state/WindowNavigation.h"
#include "ZedarIdev/cells/CellRef.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace tavelle {

namespace {

using excellayout::SheetGeometry;
using zedaridev::CellRef;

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

/// The notice that flags are not saved: the flag symbol beside the sentence, 12 points inside
/// a rounded rectangle of radius 12. It takes no clicks.
class FlagNotice : public QWidget {
public:
    explicit FlagNotice(QWidget *parent)
        : QWidget(parent)
        , m_symbol(new QLabel(this)) {
        setObjectName(QStringLiteral("flag-hint"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(6);
        m_symbol->setObjectName(QStringLiteral("flag-hint-symbol"));
        row->addWidget(m_symbol);
        auto *text =
            new QLabel(translated("Flags stay in memory and are not saved in the file."), this);
        text->setObjectName(QStringLiteral("flag-hint-text"));
        row->addWidget(text);
        paintSymbol();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    void changeEvent(QEvent *event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            paintSymbol();
    }

private:
    // In the text's colour, as tall as a line of it.
    void paintSymbol() {
        const int side = fontMetrics().height();
        m_symbol->setPixmap(WindowSymbols::icon("flag.fill", palette().color(QPalette::WindowText))
                                .pixmap(side, side));
    }

    QLabel *m_symbol;
};

} // namespace

struct WorkbookView::Parts {
    class Pane;

    WorkbookView &view;
    QtScheduler scheduler;
    std::unique_ptr<CoalescedUpdate> update;
    std::vector<std::function<void()>> actionsChanged;

    /// The window's alerts and export panel, and its modal sheets.
    std::unique_ptr<WindowPresenter> presenter;
    std::unique_ptr<WindowSheets> sheets;
    /// The toolbar, tab bar, status bar and the rows around the grid.
    std::unique_ptr<WindowLayout> chrome;
    std::unique_ptr<WindowCommands> commands;
    class Host;
    /// What the menus, the palette, the header menus and the keys run the table's commands on.
    std::unique_ptr<Host> host;
    QPointer<QMenu> contextMenu;
    Pane *pane = nullptr;
    GridScrollerView *scroller = nullptr;
    /// Clicks and drags on the grid, on the scheduler's clock.
    std::unique_ptr<GridPointer> pointer;
    /// The hosted layers: the canvas over the body, the frozen rows and columns, the corner.
    GridCanvasView *canvas = nullptr;
    FrozenStripView *frozenTop = nullptr;
    FrozenStripView *frozenLeft = nullptr;
    FrozenStripView *fixed = nullptr;
    HeaderStripView *columnStrip = nullptr;
    HeaderStripView *rowStrip = nullptr;
    /// The corner button and the frozen headers, over the fixed corner.
    HeaderOverlayView *headerOverlay = nullptr;
    std::unique_ptr<HeaderCommands> headers;
    /// The outline bands above the grid, shown in editing mode while the sheet has any.
    AxisGroupBar *axisBar = nullptr;
    /// The shown sheet's bands as this update found them.
    std::vector<AxisGroup> outlineBands;
    GridKeyReceiver::Receiver *receiver = nullptr;
    QLabel *zoomOverlay = nullptr;
    QWidget *flagNotice = nullptr;
    FlagHintTask flagHintTask;
    /// The in-cell editor, made when an edit starts in the cell and deleted when it ends.
    CellTextEditor *editor = nullptr;
    /// A key is being handed to the editor: one it leaves unhandled travels up to the grid,
    /// whose filter hands it to the receiver, and must not be handed over again.
    bool forwardingKey = false;
    FormulaBar *formulaBar = nullptr;
    /// The pictures over the grid, the picture bar, the inspector and the insertion dialogs.
    std::unique_ptr<WorkbookToolHost> tools;
    /// The grid's scroll hook, the same on every update.
    std::shared_ptr<GridScrollController> controller = std::make_shared<GridScrollController>();
    /// Set while an update reacts to the editor state's changes; a scroll asked for meanwhile
    /// waits in `heldScroll` for the update's new layout, whose size it may need.
    bool reacting = false;
    std::optional<zedaridev::Point> heldScroll;
    /// The tile scenes laid out so far, for tests that a change repaints no tile.
    std::shared_ptr<std::uint64_t> tileRenders = std::make_shared<std::uint64_t>(0);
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
    /// The header margin and the grid's other sizes in points, at the point scale.
    GridChrome gridChrome;
    GridFrozenPanes frozen;
    excelmodel::ExcelAppearance shownAppearance = excelmodel::ExcelAppearance::light;

    /// The accessibility rows of a settled viewport, render revision, zoom and sheet.
    struct AccessibilityKey {
        zedaridev::Rect viewport;
        std::int64_t revision = 0;
        double zoom = 1;
        GridChrome chrome;
        std::int64_t sheet = 0;
        friend bool operator==(const AccessibilityKey &, const AccessibilityKey &) = default;
    };
    std::optional<AccessibilityKey> accessibilityKey;
    std::vector<GridAccessibleRow> accessibilityCache;
    /// The window whose screen changes the point scale.
    QPointer<QWindow> screenWatch;

    explicit Parts(WorkbookView &owner)
        : view(owner) {}

    EditorState &state() { return *view.m_state; }
    WorkbookViewState &viewState() { return *view.m_viewState; }
    const WorkbookBinding &file() const { return view.m_file; }

    const zedaridev::Workbook &workbook() {
        const std::int64_t revision = state().history().revision().peek();
        if (!document || documentRevision != revision) {
            document = file().get();
            documentRevision = revision;
        }
        return document->document.workbook();
    }
    bool hasShownSheet() {
        const std::int64_t shown = state().sheetSelection().sheetIndex().peek();
        return shown >= 0 && shown < static_cast<std::int64_t>(workbook().sheets.size());
    }
    const SheetGeometry &sheetGeometry() {
        if (!geometry)
            geometry = viewState().geometry();
        return *geometry;
    }

    /// The window's colour scheme: the preference's, else the platform's.
    excelmodel::ExcelAppearance appearance() const {
        return chrome && chrome->colorScheme() == WindowLayoutState::ColorScheme::dark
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
        return {gridChrome.headerWidth() + rect.x * zoom - (scrollsX ? offset.x() : 0),
                gridChrome.headerHeight() + rect.y * zoom - (scrollsY ? offset.y() : 0),
                rect.width * zoom, rect.height * zoom};
    }
    QRectF cellArea(CellRef cell) {
        return toView(sheetGeometry().cellRect(cell), !frozenColumn(cell.column),
                      !frozenRow(cell.row));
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
    void syncEditor();
    /// The canvas's overlays and the frozen strips' selection and cells for this update.
    void refreshLayers(const SheetGeometry &layout, const std::optional<FrozenSplit> &split);
    /// The canvas and strips follow the grid's scroll position.
    void placeLayers();

    // What the keys and clicks ask for.
    /// The grid's keys, decided by `GridKeyboard`: a key for the cell editor goes to it, or is
    /// queued as a copy until it has the keyboard.
    bool dispatchGridKey(QKeyEvent *event);
    /// Starts an edit of the focus cell, in the cell, from its content.
    void beginEditing();
    /// Commits the draft; true when the cell is no longer edited.
    bool commit();
    /// The display style of the focus cell, as the grid draws it, at the shown zoom.
    excelmodel::ExcelCellStyle focusDisplayStyle();
    /// Gives the grid the keys at once and through the receiver's request.
    void focusGrid() {
        viewState().gridFocus().requestGridFocus();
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

void WorkbookView::Parts::build() {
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
    pointer = std::make_unique<GridPointer>(
        viewState(), scheduler,
        [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); },
        [this] { beginEditing(); });
    // The delayed click on a selected frozen cell opens the grid's menu where the pointer is.
    pointer->onCellContextMenu = [this] {
        viewState().dialogs().setShowCellContextMenu(false);
        view.openGridMenu(QCursor::pos());
    };
    canvas = new GridCanvasView(*pointer);
    frozenTop = new FrozenStripView(*pointer);
    frozenLeft = new FrozenStripView(*pointer);
    fixed = new FrozenStripView(*pointer);
    columnStrip = new HeaderStripView();
    columnStrip->setObjectName(QStringLiteral("column-headers"));
    rowStrip = new HeaderStripView();
    rowStrip->setObjectName(QStringLiteral("row-headers"));
    headerOverlay = new HeaderOverlayView();
    headerOverlay->setObjectName(QStringLiteral("header-overlay"));
    for (QWidget *hosted : std::initializer_list<QWidget *>{canvas, frozenTop, frozenLeft, fixed,
                                                            columnStrip, rowStrip, headerOverlay})
        hosted->setParent(scroller->viewport());
    zoomOverlay = new QLabel(pane);
    zoomOverlay->setObjectName(QStringLiteral("zoom-overlay"));
    zoomOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    zoomOverlay->setAlignment(Qt::AlignCenter);
    zoomOverlay->setAutoFillBackground(true);
    zoomOverlay->setContentsMargins(18, 10, 18, 10);
    zoomOverlay->hide();
    flagNotice = new FlagNotice(pane);
    flagNotice->hide();
    QFont overlayFont = zoomOverlay->font();
    overlayFont.setPointSizeF(overlayFont.pointSizeF() * 1.4);
    overlayFont.setWeight(QFont::DemiBold);
    zoomOverlay->setFont(overlayFont);

    formulaBar = new FormulaBar(viewState(), &view);
    formulaBar->onChange = [this] { update->run(); };

    WindowLayout::Hooks hooks;
    hooks.update = [this] { update->run(); };
    hooks.afterCommand = [this] {
        syncEditor();
        update->run();
    };
    hooks.openSheetTab = [this](std::int64_t index) {
        switchSheet(viewState(), index);
        syncEditor();
        focusGrid();
    };
    hooks.host = [this]() -> CommandHost & { return view.commandHost(); };
    hooks.gridActions = [this] {
        return gridActionsMenu(GridMenuState::of(viewState()), view.commandHost());
    };
    hooks.toggleSheetFlag = [this](const std::string &name) { commands->toggleSheetFlag(name); };
    hooks.documentDiagnostics = [this] {
        (void)workbook();
        return !document->document.diagnostics().empty();
    };
    // The bands of this update, found once by the header overlay's refresh, which runs first.
    hooks.outlineGroups = [this] { return !outlineBands.empty(); };
    chrome = std::make_unique<WindowLayout>(view, viewState(), pane, formulaBar, std::move(hooks));
    axisBar = new AxisGroupBar(chrome->outlineBar());
    axisBar->hide();
    chrome->outlineBar()->layout()->addWidget(axisBar);
    tools = std::make_unique<WorkbookToolHost>(viewState(), *canvas, *chrome->pictureBar(),
                                               [this] { update->run(); });
    canvas->setPictureLayerSlot([this] { return static_cast<QWidget *>(&tools->pictureLayer()); });
    chrome->pictureBar()->layout()->addWidget(&tools->pictureBar());

    view.setFocusProxy(receiver);
    viewState().gridFocus().setScroller({[this](zedaridev::Point origin) {
        if (reacting)
            heldScroll = origin;
        else if (controller->scrollTo)
            controller->scrollTo(QPointF(origin.x, origin.y));
    }});
    update = std::make_unique<CoalescedUpdate>(scheduler, [this] { refresh(); });
    presenter =
        std::make_unique<WindowPresenter>(viewState(), &view, scheduler, [this] { update->run(); });
    sheets = std::make_unique<WindowSheets>(WindowSheets::Context{
        viewState(), file(), view.m_preferences, &view,
        [this]() -> CommandHost & { return view.commandHost(); }, [this] { update->run(); }});
}

void WorkbookView::Parts::refresh() {
    auto &editorState = state();
    document.reset();
    geometry.reset();
    // What the view shows: reading records it, so any change runs this again.
    (void)editorState.history().revision().get();
    (void)renderRevision(editorState);
    (void)editorState.sheetSelection().sheetIndex().get();
    (void)editorState.sheetSelection().selection();
    (void)editorState.sheetSelection().focus().get();
    (void)editorState.cellDraft().editing().get();
    (void)editorState.cellDraft().draft().get();
    (void)editorState.cellDraft().caret().get();
    (void)editorState.cellDraft().richRevision().get();
    (void)editorState.display().isEditMode().get();
    (void)editorState.history().undoStack().get();
    (void)editorState.history().redoStack().get();
    (void)editorState.sheetSelection().pendingMove().get();
    (void)editorState.display().focusFlags().get();
    (void)editorState.display().sheetFlags().get();
    (void)editorState.display().rowFlags().get();
    (void)editorState.display().columnFlags().get();
    (void)editorState.panels().showFormulas().get();
    (void)editorState.panels().showSheets().get();
    for (const Tracked<bool> *flag :
         {&editorState.panels().showFind(), &editorState.panels().showGoTo(),
          &editorState.panels().showPalette(), &editorState.panels().showDataMap(),
          &editorState.panels().showFunctions(), &editorState.panels().showRowEditor()})
        (void)(*flag)();
    (void)editorState.history().error().get();
    (void)editorState.history().csvConversion().get();
    (void)editorState.display().showFlagHint().get();
    (void)editorState.viewportState().zoom().get();
    (void)editorState.viewportState().pointScale().get();
    (void)editorState.viewportState().settledViewport().get();
    (void)view.m_preferences.appearance();

    // The window's reactions to what changed since the last update: layout, scroll position,
    // pending edit and the grid's keys.
    viewState().layout().setColorScheme(appearance() == excelmodel::ExcelAppearance::dark
                                            ? WindowLayoutState::ColorScheme::dark
                                            : WindowLayoutState::ColorScheme::light);
    {
        // A focus far beyond the laid-out cells grows the layout: the grid takes the new size
        // before it scrolls, or the scroll would stop at the old end.
        QScopedValueRollback<bool> held(reacting, true);
        viewState().handleChanges();
    }

    presenter->sync();
    sheets->sync();
    (void)editorState.panels().showInspector().get();
    (void)editorState.pictureSelection().selectedPicture().get();
    (void)editorState.display().temporaryFilters().get();
    refreshPane();
    if (const std::optional<zedaridev::Point> origin = std::exchange(heldScroll, std::nullopt);
        origin && controller->scrollTo)
        controller->scrollTo(QPointF(origin->x, origin->y));
    tools->refresh(sheetGeometry(), zoom, scrollOffset(),
                   {gridChrome.headerWidth(), gridChrome.headerHeight()});
    chrome->refresh();
    syncEditor();
    formulaBar->refresh();
    for (const auto &handler : actionsChanged)
        handler();
}

void WorkbookView::Parts::refreshPane() {
    auto &editorState = state();
    // Layout, zoom and frozen panes, then the tile generation they make.
    const SheetGeometry &layout = sheetGeometry();
    zoom = editorState.viewportState().gridScalePeek();
    gridChrome = editorState.viewportState().chromePeek();
    const double headerWidth = gridChrome.headerWidth(), headerHeight = gridChrome.headerHeight();
    const auto &book = workbook();
    const std::optional<CellRef> freezePanes =
        hasShownSheet() ? book.sheets[static_cast<std::size_t>(
                                          editorState.sheetSelection().sheetIndex().peek())]
                              .freezePanes()
                        : std::nullopt;
    frozen = gridFrozenPanes(layout, freezePanes, editorState.display().focusFlags().peek(), zoom);
    updateTileGeneration(editorState, layout, frozen.split, zoom);
    shownAppearance = appearance();
    const std::optional<FrozenSplit> split =
        frozenSplit(layout, freezePanes, editorState.display().focusFlags().peek());
    pointer->setLayout(layout, split);

    QPalette background = pane->palette();
    background.setColor(QPalette::Window, paneBackground(shownAppearance));
    pane->setPalette(background);

    const zedaridev::Size sheetSize = layout.size();
    GridTileSource tiles;
    tiles.generation = editorState.caches().tileGeneration();
    tiles.appearance = shownAppearance;
    tiles.sheetSize = {zoom * sheetSize.width, zoom * sheetSize.height};
    tiles.frozen = frozen.size;
    tiles.zoom = zoom;
    // The scene function keeps this update's document, layout, split and zoom, so a late call
    // lays out what this generation shows.
    tiles.scene = [state = &editorState, document = document->document, layout,
                   split = frozen.split, factor = zoom,
                   renders = tileRenders](GridPane tilePane, TileKey key) {
        ++*renders;
        return tileScene(*state, key.column, key.row, tilePane, document, layout, split, factor);
    };

    GridScrollerModel model;
    model.contentSize = {zoom * sheetSize.width + headerWidth,
                         zoom * sheetSize.height + headerHeight};
    model.banner = 0;
    model.headers = {headerWidth, headerHeight};
    model.frozen = {frozen.size.width, frozen.size.height};
    if (split)
        model.wholeStart = [layout, split = *split, factor = zoom](bool rows, double offset,
                                                                   bool forward) {
            return wholeBodyStart(layout, split, rows, offset, factor, forward);
        };
    model.content = canvas;
    model.fixed = fixed;
    model.frozenTop = frozen.size.height > 0 ? frozenTop : nullptr;
    model.frozenLeft = frozen.size.width > 0 ? frozenLeft : nullptr;
    frozenTop->setVisible(frozen.size.height > 0);
    frozenLeft->setVisible(frozen.size.width > 0);
    model.tiles = std::move(tiles);
    model.controller = controller;
    model.onViewport = [this](QRectF rect) {
        updateViewport(state(), {rect.x(), rect.y(), rect.width(), rect.height()},
                       gridChrome.headerWidth(), gridChrome.headerHeight());
        // The editor, the pictures and the layers follow the scroll position.
        syncEditor();
        tools->refresh(sheetGeometry(), zoom, scrollOffset(),
                       {gridChrome.headerWidth(), gridChrome.headerHeight()});
        placeLayers();
    };
    model.onScrolling = [this](bool live) { view.setLiveScrolling(live); };
    model.onMagnify = [this](std::optional<double> magnification, QPointF location) {
        view.magnify(magnification, location);
    };
    model.accessibilityValue =
        QString::fromStdString(zoomAccessibilityValue(editorState.viewportState().zoom().peek()));
    columnStrip->setModel(view.headerStripModel(layout, true, frozen.size.width + headerWidth));
    rowStrip->setModel(view.headerStripModel(layout, false, frozen.size.height + headerHeight));
    model.columnStrip = columnStrip;
    model.rowStrip = rowStrip;
    refreshHeaderOverlay(layout);
    model.headerOverlay = headerOverlay;
    model.accessibilityRows = view.accessibilityRows(layout);
    model.activateCell = [this](CellRef cell) {
        selectCell(viewState(), cell, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    };
    scroller->apply(std::move(model));
    refreshLayers(layout, split);
    if (editor) {
        editor->raise();
        if (QWidget *outline = canvas->cellEditorOutline())
            outline->raise();
    }

    // Overlays: the zoom during a pinch, the flags notice for its four seconds.
    zoomOverlay->setVisible(pinchStart.has_value());
    zoomOverlay->setText(
        QString::fromStdString(zoomOverlayText(editorState.viewportState().zoom().peek())));
    flagHintTask.update(editorState, scheduler);
    flagNotice->setVisible(editorState.display().showFlagHint().peek());
    placeOverlays();

    GridKeyReceiver{viewState().gridFocus().focusRequest(),
                    !editorState.cellDraft().editing().peek(),
                    [this](QKeyEvent *event) { return dispatchGridKey(event); }}
        .updateView(*receiver, scheduler);
}

void WorkbookView::Parts::refreshLayers(const SheetGeometry &layout,
                                        const std::optional<FrozenSplit> &split) {
    auto &editorState = state();
    const bool dark = shownAppearance == excelmodel::ExcelAppearance::dark;
    const QColor accent = view.palette().color(QPalette::Highlight);
    const bool hasPictures = hasShownSheet() && editorState.display().isEditMode().get()
                             && !editorState.cellDraft().editing().get()
                             && !pictures(editorState, document->document, true).empty();
    canvas->setModel(
        {canvasLayers(viewState(), layout, hasPictures), zoom, gridChrome, accent, dark});

    // The frozen strips: the selection box's part over them and one element per visible cell.
    const bool showsSelection = editIsOnCurrentSheet(editorState);
    const zedaridev::Rect selection =
        selectionRect(editorState.sheetSelection().selection(), layout);
    const zedaridev::Rect settled = editorState.viewportState().settledViewport().get();
    std::optional<FrozenStrip> pieces[3];
    if (split)
        for (const FrozenStrip &strip : frozenStrips(*split, layout.size(), zoom, gridChrome))
            pieces[static_cast<int>(strip.piece)] = strip;
    const auto stripModel = [&](const std::optional<FrozenStrip> &strip) {
        FrozenStripModel model{strip, zoom, std::nullopt, {}, accent};
        if (!strip)
            return model;
        if (showsSelection)
            model.selection = frozenSelectionBox(selection, strip->rect, zoom);
        const auto visible = strip->piece == FrozenPiece::corner
                                 ? std::optional(strip->rect)
                                 : frozenVisiblePart(*strip, settled, zoom, gridChrome);
        if (!visible || !hasShownSheet())
            return model;
        auto &session = calculationSession(editorState, workbook());
        const std::int64_t sheet = editorState.sheetSelection().sheetIndex().peek();
        for (FrozenCell &cell : frozenCells(layout, strip->rect, *visible, zoom)) {
            std::string value;
            if (const auto calculated = session.value(cell.cell.row, cell.cell.column, sheet))
                value = calculated->displayText();
            model.cells.push_back({std::move(cell), std::move(value)});
        }
        return model;
    };
    frozenTop->setModel(stripModel(pieces[static_cast<int>(FrozenPiece::top)]));
    frozenLeft->setModel(stripModel(pieces[static_cast<int>(FrozenPiece::left)]));
    fixed->setModel(stripModel(pieces[static_cast<int>(FrozenPiece::corner)]));
    placeLayers();
}

void WorkbookView::Parts::placeLayers() {
    const QPointF offset = scrollOffset();
    canvas->setScrollOffset(offset);
    for (FrozenStripView *strip : {frozenTop, frozenLeft, fixed})
        strip->setScrollOffset(offset);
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
    outlineBands = hasShownSheet() ? axisGroups(shown) : std::vector<AxisGroup>{};
    const bool editMode = state().display().isEditMode().peek();
    axisBar->update(outlineBands, editMode, [this](const AxisGroup &band) {
        commands->toggleAxisGroup(band.hidden ? excelengine::ExcelDocument::OutlineAction::expand
                                              : excelengine::ExcelDocument::OutlineAction::collapse,
                                  band.columns, band.first, band.last, false);
    });
    axisBar->setVisible(editMode && !outlineBands.empty());
}

void WorkbookView::Parts::placeOverlays() {
    const auto place = [this](QWidget *overlay, bool top) {
        const QSize size = overlay->sizeHint();
        const int x = (pane->width() - size.width()) / 2;
        const int y = top ? 18 : pane->height() - size.height() - 16;
        overlay->setGeometry(x, y, size.width(), size.height());
        overlay->raise();
    };
    place(zoomOverlay, true);
    place(flagNotice, false);
}

// ---- The commands' host: the platform's side of the table's commands ----

class WorkbookView::Parts::Host : public CommandHost {
public:
    explicit Host(Parts &parts)
        : CommandHost(parts.viewState(), *parts.commands)
        , m_parts(parts) {}

    // A focused text field undoes, redoes and copies its own text.
    void undo() override {
        if (FocusedTextTarget::runIfFocused(&m_parts.view, &FocusedTextTarget::undo))
            return;
        CommandHost::undo();
        m_parts.syncEditor();
    }
    void redo() override {
        if (FocusedTextTarget::runIfFocused(&m_parts.view, &FocusedTextTarget::redo))
            return;
        CommandHost::redo();
        m_parts.syncEditor();
    }
    void copy() override {
        if (!FocusedTextTarget::runIfFocused(&m_parts.view, &FocusedTextTarget::copy))
            CommandHost::copy();
    }
    void beginEditing() override { m_parts.beginEditing(); }
    // The view's commit also hides the line editor once the cell is no longer edited.
    bool prepareSave() override { return m_parts.commit(); }
    void openPanel(ModalSheet sheet) override {
        if (commitsDraftOnOpen(sheet) && !m_parts.commit())
            return;
        tavelle::openPanel(m_parts.viewState(), sheet);
        m_parts.update->run();
    }
    void presentInsertion() override { m_parts.tools->presentRequested(); }

private:
    Parts &m_parts;
};

void WorkbookView::Parts::syncEditor() {
    // The editor over the cell shows while the edit is in the cell and on the shown sheet; an
    // edit in the formula bar, or pointing at another sheet, shows none.
    const bool inCell = state().cellDraft().editing().peek() && hasShownSheet()
                        && !viewState().gridFocus().editsInFormulaBar()
                        && editIsOnCurrentSheet(state());
    if (!inCell) {
        canvas->setEditorOutline(std::nullopt);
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
    // The editor grows right and down from the cell's top-left corner; over frozen lines it
    // stays with them.
    const auto overlay = cellEditorOverlay(viewState(), sheetGeometry());
    if (overlay) {
        const QRectF cell = cellArea(state().sheetSelection().focus().peek());
        const QRectF frame(cell.topLeft(),
                           QSizeF(zoom * overlay->frame.width, zoom * overlay->frame.height));
        editor->setGeometry(frame.toAlignedRect());
        canvas->setEditorOutline(frame);
        // The editor takes its style when the edit starts; a line break typed since then
        // makes it wrap too.
        const auto wrap = overlay->wraps ? QTextEdit::WidgetWidth : QTextEdit::NoWrap;
        if (editor->lineWrapMode() != wrap) {
            editor->setLineWrapMode(wrap);
            QTextOption option = editor->document()->defaultTextOption();
            option.setWrapMode(overlay->wraps ? QTextOption::WordWrap : QTextOption::NoWrap);
            editor->document()->setDefaultTextOption(option);
        }
    }
    editor->setSystemColors(toQColor(excelmodel::foreground(shownAppearance)),
                            toQColor(excelmodel::background(shownAppearance)));
    editor->update(input);
    if (!editor->isVisible()) {
        editor->show();
        editor->raise();
        if (QWidget *outline = canvas->cellEditorOutline())
            outline->raise();
    }
}

excelmodel::ExcelCellStyle WorkbookView::Parts::focusDisplayStyle() {
    const auto &book = workbook();
    const zedaridev::Theme &theme = book.theme ? *book.theme : zedaridev::Theme::defaultTheme();
    const excellayout::DisplayStyleResolver resolver(theme, *book.indexedColors);
    const CellRef focus = state().sheetSelection().focus().peek();
    const auto value = viewState().sheet().value(focus.row, focus.column);
    excelmodel::ExcelCellStyle style = resolver.displayStyle(
        focusedCellStyle(viewState()), excellayout::valueKind(value ? &*value : nullptr));
    // Qt draws a font's point at the screen's logical DPI, the grid a sheet point as `zoom`
    // pixels (its scale): the editor's text matches the grid's.
    style.font.size *= zoom * 72.0 / std::max(1, view.logicalDpiY());
    // A draft of several lines wraps inside the editor, which keeps the cell's width.
    if (containsLineBreak(state().cellDraft().draft().peek()))
        style.wrapsText = true;
    return style;
}

bool WorkbookView::Parts::dispatchGridKey(QKeyEvent *event) {
    const GridKeyPress press = gridKeyPress(event->key(), event->modifiers(), event->text());
    switch (GridKeyboard(viewState(), *host).dispatchGridKey(press)) {
    case GridKeyboard::Outcome::declined:
        return false;
    case GridKeyboard::Outcome::handled:
        return true;
    case GridKeyboard::Outcome::queue:
        // Queued until the editor has the keyboard, which replays them in order, and sent to it
        // afterwards.
        if (editor && editor->focused()) {
            // A key the editor leaves unhandled travels up to the grid, whose filter hands it to
            // the receiver and so back here: it must not be handed over again.
            if (forwardingKey)
                return true;
            const QScopedValueRollback forwarding(forwardingKey, true);
            editor->setFocus();
            QApplication::sendEvent(editor, event);
        } else {
            viewState().gridFocus().queueInitialEvent(
                std::shared_ptr<const QKeyEvent>(event->clone()));
        }
        return true;
    case GridKeyboard::Outcome::editCell:
        beginEditing();
        return true;
    case GridKeyboard::Outcome::typed:
        // The editor types the key that started the edit as its first.
        if (state().cellDraft().editing().peek()) {
            viewState().gridFocus().setInitialEvents(
                {std::shared_ptr<const QKeyEvent>(event->clone())});
            syncEditor();
        }
        return true;
    }
    return false;
}

void WorkbookView::Parts::beginEditing() {
    if (!state().display().isEditMode().peek() || !hasShownSheet())
        return;
    CellEditBinding::beginEditing(viewState(), /*inBar=*/false);
    // Made at once, so that it takes the keyboard on the next turn.
    syncEditor();
}

bool WorkbookView::Parts::commit() {
    commitDraft(state(), file());
    syncEditor();
    return !state().cellDraft().editing().peek();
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
    m_state->caches().setScheduler(&m_parts->scheduler);
    followScreen();
    m_parts->build();
    m_parts->commands = std::make_unique<WindowCommands>(*m_viewState, windowPlatform());
    m_parts->host = std::make_unique<Parts::Host>(*m_parts);
    m_parts->headers = std::make_unique<HeaderCommands>(
        *m_viewState, *m_parts->commands,
        HeaderCommands::Platform{m_parts->host.get(),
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

void WorkbookView::followScreen() {
    const double scale = logicalDpiY() / 72.0;
    if (scale > 0 && m_state->viewportState().pointScale().peek() != scale)
        m_state->viewportState().setPointScale(scale);
    QWindow *handle = window()->windowHandle();
    if (!handle || handle == m_parts->screenWatch)
        return;
    m_parts->screenWatch = handle;
    connect(handle, &QWindow::screenChanged, this, [this] { followScreen(); });
}

void WorkbookView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    followScreen();
    // Every appearance lays the sheet out again and gives the grid the keys; the first one
    // also chooses the sheet and the mode.
    m_viewState->appear();
    m_parts->receiver->setFocus(Qt::OtherFocusReason);
    m_parts->update->run();
}

void WorkbookView::changeEvent(QEvent *event) {
    // The window sets its own palette in its update; the platform's is watched by the layout.
    QWidget::changeEvent(event);
}

void WorkbookView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // From the next turn: the children are laid out for the new size only after this event,
    // and an update now would lay the grid's tiles out for the old one and then again.
    if (m_parts->chrome && m_parts->chrome->widthChanged(width()) && m_parts->update)
        m_parts->scheduler.post([parts = m_parts.get()] { parts->update->run(); });
}

void WorkbookView::setLiveScrolling(bool live) {
    m_state->viewportState().setScrolling(live);
    if (!live
        && m_state->viewportState().settledViewport().peek() != m_state->viewportState().viewport())
        m_state->viewportState().setSettledViewport(m_state->viewportState().viewport());
}

void WorkbookView::magnify(std::optional<double> magnification, QPointF location) {
    Parts &parts = *m_parts;
    if (!magnification) {
        parts.pinchStart.reset();
        m_viewState->gestures().setPinchStart(std::nullopt);
        // On the clock the pointer reads, which silences clicks just after a pinch.
        m_viewState->gestures().setLastPinchEnded(parts.pointer->now());
        m_viewState->gestures().setLastCellTap(std::nullopt);
        // The overlay goes with the pinch, even when the zoom did not change.
        parts.zoomOverlay->hide();
        return;
    }
    if (!parts.pinchStart) {
        m_viewState->gestures().setLastCellTap(std::nullopt);
        m_viewState->gestures().setPinchStart(
            PointerGestures::PinchStart{parts.pointer->now(), {location.x(), location.y()}, {}});
        parts.pinchStart = GridPinchStart{
            m_state->viewportState().zoom().peek(),
            {m_state->viewportState().viewport().x, m_state->viewportState().viewport().y},
            {location.x(), location.y()}};
    }
    const auto [zoom, origin] = pinchedZoom(*parts.pinchStart, *magnification);
    if (m_state->viewportState().zoom().peek() != zoom)
        m_state->viewportState().setZoom(zoom);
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
        geometry, columns, leading, m_state->viewportState().gridScalePeek(),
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
    const Parts::AccessibilityKey key{
        m_state->viewportState().settledViewport().get(), renderRevision(*m_state),
        m_state->viewportState().gridScale(), m_state->viewportState().chromePeek(),
        m_state->sheetSelection().sheetIndex().get()};
    if (parts.accessibilityKey == key)
        return parts.accessibilityCache;
    std::vector<GridAccessibleRow> rows;
    if (parts.hasShownSheet()) {
        auto &session = calculationSession(*m_state, parts.workbook());
        for (const AccessibilityRow &row :
             tavelle::accessibilityRows(geometry, key.viewport, key.zoom, key.chrome)) {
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

CommandHost &WorkbookView::commandHost() {
    return *m_parts->host;
}

void WorkbookView::contextMenuEvent(QContextMenuEvent *event) {
    QWidget *target = childAt(event->pos());
    QWidget *shownGrid = grid();
    if (!target || (target != shownGrid && !shownGrid->isAncestorOf(target))) {
        QWidget::contextMenuEvent(event);
        return;
    }
    openGridMenu(event->globalPos());
    event->accept();
}

void WorkbookView::openGridMenu(QPoint globalPosition) {
    if (m_parts->contextMenu)
        m_parts->contextMenu->close();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("grid-actions"));
    populateGridMenu(*menu, gridActionsMenu(GridMenuState::of(*m_viewState), *m_parts->host));
    m_parts->contextMenu = menu;
    menu->popup(globalPosition);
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

WindowPresenter &WorkbookView::presenter() const {
    return *m_parts->presenter;
}

void WorkbookView::openSheet(ModalSheet sheet) {
    m_parts->host->openPanel(sheet);
}

QDialog *WorkbookView::sheetDialog(ModalSheet sheet) const {
    return m_parts->sheets->dialog(sheet);
}

void WorkbookView::requestSheetRename(const std::string &name, std::int64_t position) {
    m_viewState->dialogs().setSheetNameDraft(name);
    m_viewState->dialogs().setRenameSheetIndex(position);
    m_parts->update->run();
}

void WorkbookView::requestSheetDeletion(std::int64_t position) {
    m_viewState->dialogs().setDeleteSheetIndex(position);
    m_parts->update->run();
}

GridCanvasView &WorkbookView::gridCanvas() const {
    return *m_parts->canvas;
}

GridPointer &WorkbookView::gridPointer() const {
    return *m_parts->pointer;
}

FrozenStripView &WorkbookView::frozenStrip(FrozenPiece piece) const {
    switch (piece) {
    case FrozenPiece::top:
        return *m_parts->frozenTop;
    case FrozenPiece::left:
        return *m_parts->frozenLeft;
    case FrozenPiece::corner:
        break;
    }
    return *m_parts->fixed;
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

QWidget *WorkbookView::flagHint() const {
    return m_parts->flagNotice;
}

CellTextEditor *WorkbookView::cellEditor() const {
    return m_parts->editor;
}

FormulaBar *WorkbookView::formulaBar() const {
    return m_parts->formulaBar;
}

WindowToolbar *WorkbookView::toolbar() const {
    return m_parts->chrome->toolbar();
}

SheetTabBar *WorkbookView::sheetTabBar() const {
    return m_parts->chrome->tabBar();
}

WindowStatusBar *WorkbookView::statusBar() const {
    return m_parts->chrome->statusBar();
}

QWidget *WorkbookView::mainColumn() const {
    return m_parts->chrome->mainColumn();
}

QWidget *WorkbookView::mainRow() const {
    return m_parts->chrome->mainRow();
}

QWidget *WorkbookView::outlineBar() const {
    return m_parts->chrome->outlineBar();
}

QWidget *WorkbookView::pictureBar() const {
    return m_parts->chrome->pictureBar();
}

void WorkbookView::setOutlineGroupsShown(std::function<bool()> shown) {
    m_parts->chrome->hooks().outlineGroups = std::move(shown);
    m_parts->update->run();
}

FormatInspector *WorkbookView::inspector() const {
    return m_parts->chrome->inspector();
}

QDialog *WorkbookView::compactInspectorSheet() const {
    return m_parts->chrome->inspectorSheet();
}

std::uint64_t WorkbookView::tileRenders() const {
    return *m_parts->tileRenders;
}

QRect WorkbookView::cellArea(CellRef cell) const {
    return m_parts->cellArea(cell).toRect();
}

} // namespace tavelle
