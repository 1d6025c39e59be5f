/*
 * Assembles the window's content from its bars and keeps those bars in step with the view state.
 * The constructor stacks the widgets and gives them closures that change the state and, where
 * needed, call a hook of the window. `refresh` is the way back: it settles width classes, sheet
 * flags and palette, then hands each bar a new model and places the inspector. The inspector is
 * either absent, beside the grid or in a sheet of its own, and `placeInspector` moves the same
 * widget between the last two.
 */
#include "Tavelle/app/WindowLayout.h"

#include "Tavelle/app/FormatInspector.h"
#include "Tavelle/app/FormulaBar.h"
#include "Tavelle/app/InspectorBinding.h"
#include "Tavelle/app/SheetTabBar.h"
#include "Tavelle/app/WindowPalette.h"
#include "Tavelle/app/WindowStatusBar.h"
#include "Tavelle/app/WindowToolbar.h"
#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/MoreMenu.h"
#include "Tavelle/panels/SheetTabBarModel.h"
#include "Tavelle/state/ShownSheet.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavelle {

namespace {

QString layoutText(const char *text) {
    return QCoreApplication::translate("WindowLayout", text);
}

// A plain frame draws its line in the foreground colour, so the Mid role lets the divider follow
// the palette that `applyPalette` sets on the window.
QFrame *layoutDivider(bool vertical, QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

/// An empty row with a layout, for a bar another part of the window puts there.
QWidget *barPlace(const char *name, QWidget *parent) {
    auto *place = new QWidget(parent);
    place->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    place->hide();
    return place;
}

/// Calls `changed` on the next turn whenever the application's palette changes, which the
/// window, with a palette of its own, is not told of.
class PlatformPaletteWatch : public QObject {
public:
    // A filter on the application object sees the events of all objects on the main thread, hence
    // the test of `watched` below. Qt removes the filter when this object is destroyed.
    explicit PlatformPaletteWatch(std::function<void()> changed)
        : m_changed(std::move(changed)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Queued, so the callback runs after the palette event has been handled. With `this` as
        // its context, a call still waiting is dropped if the watch is destroyed first.
        if (watched == QCoreApplication::instance()
            && event->type() == QEvent::ApplicationPaletteChange)
            QMetaObject::invokeMethod(this, m_changed, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> m_changed;
};

} // namespace

WindowLayout::WindowLayout(QWidget &view, WorkbookViewState &viewState, QWidget *gridPane,
                           FormulaBar *formulaBar, Hooks hooks)
    : m_view(view)
    , m_viewState(viewState)
    , m_hooks(std::move(hooks)) {
    // The closures below take copies of this helper and of `update`, because they are called long
    // after these locals are gone. Both look at the hook when called, so an empty hook simply does
    // nothing.
    const auto afterCommand = [this] {
        if (m_hooks.afterCommand)
            m_hooks.afterCommand();
    };
    const auto update = [this] {
        if (m_hooks.update)
            m_hooks.update();
    };
    auto *outer = new QVBoxLayout(&view);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    WindowToolbar::Actions toolbarActions;
    toolbarActions.enterEditMode = [this, afterCommand] {
        toggleEditMode(m_viewState);
        afterCommand();
    };
    toolbarActions.applyQuickFormat = [this](StyleChange change) {
        applyQuickFormat(m_viewState, change);
    };
    toolbarActions.toggleInspector = [this] { toggleInspector(m_viewState.state().panels()); };
    toolbarActions.find = [this] {
        if (!m_viewState.state().panels().showFind().peek())
            m_viewState.state().panels().setShowFind(true);
    };
    toolbarActions.undo = [this] {
        if (m_hooks.host)
            runCommand(CommandId::undo, m_hooks.host());
    };
    toolbarActions.toggleFlagFocus = [this, afterCommand] {
        toggleFlagFocus(m_viewState);
        afterCommand();
    };
    toolbarActions.openFilter = [this, update] {
        openFilter(m_viewState);
        update();
    };
    toolbarActions.moreMenu = [this, afterCommand] {
        // Commands need a host to run on, so without one the menu is empty.
        if (!m_hooks.host)
            return std::vector<GridMenuItem>();
        std::vector<GridMenuItem> items =
            moreMenu(m_viewState, m_hooks.host(),
                     m_hooks.gridActions ? m_hooks.gridActions() : std::vector<GridMenuItem>());
        // Some choices set plain fields of the window record, which the update reads; others
        // may end the cell edit.
        std::function<void(std::vector<GridMenuItem> &)> settle =
            [&](std::vector<GridMenuItem> &list) {
                // Submenus are settled first, so a choice at any depth ends in `afterCommand`. The
                // old action is copied into the wrapper before the assignment replaces it. An
                // empty action stays empty: wrapped, it would test as set and then throw when
                // called.
                for (GridMenuItem &item : list) {
                    settle(item.submenu);
                    if (item.action)
                        item.action = [choose = item.action, afterCommand] {
                            choose();
                            afterCommand();
                        };
                }
            };
        settle(items);
        return items;
    };
    m_toolbar = new WindowToolbar(std::move(toolbarActions), &view);
    outer->addWidget(m_toolbar);

    m_mainColumn = new QWidget(&view);
    m_mainColumn->setObjectName(QStringLiteral("main-column"));
    auto *column = new QVBoxLayout(m_mainColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    SheetTabBar::Actions tabActions;
    tabActions.openTab = [this](std::int64_t index) {
        if (m_hooks.openSheetTab)
            m_hooks.openSheetTab(index);
    };
    tabActions.renameTab = [this, update](std::int64_t index) {
        requestTabRename(m_viewState, index);
        update();
    };
    tabActions.addSheet = [this, afterCommand] {
        addSheet(m_viewState);
        afterCommand();
    };
    tabActions.showSheets = [this] { m_viewState.state().panels().setShowSheets(true); };
    tabActions.tabMenu = [this, update](std::int64_t index) {
        std::vector<GridMenuItem> items = sheetTabMenu(m_viewState, index, m_hooks.toggleSheetFlag);
        // The menu is built anew for each opening, so an action is wrapped just once. The choice
        // runs before the update, which therefore sees its result.
        for (GridMenuItem &item : items)
            if (item.action)
                item.action = [choose = item.action, update] {
                    choose();
                    update();
                };
        return items;
    };
    m_tabs = new SheetTabBar(std::move(tabActions), m_mainColumn);
    column->addWidget(m_tabs);
    column->addWidget(layoutDivider(false, m_mainColumn));

    m_outlineBar = barPlace("outline-bar", m_mainColumn);
    m_outlineDivider = layoutDivider(false, m_mainColumn);
    m_outlineDivider->hide();
    column->addWidget(m_outlineBar);
    column->addWidget(m_outlineDivider);

    m_mainRow = new QWidget(m_mainColumn);
    m_mainRow->setObjectName(QStringLiteral("main-row"));
    auto *row = new QHBoxLayout(m_mainRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Reparenting puts the pane in this window's widget tree, which then owns it. Its stretch of 1
    // gives it the width that the divider and the inspector leave over.
    gridPane->setParent(m_mainRow);
    row->addWidget(gridPane, 1);
    m_inspectorDivider = layoutDivider(true, m_mainRow);
    m_inspectorDivider->hide();
    row->addWidget(m_inspectorDivider);
    column->addWidget(m_mainRow, 1);

    m_pictureDivider = layoutDivider(false, m_mainColumn);
    m_pictureDivider->hide();
    m_pictureBar = barPlace("picture-bar", m_mainColumn);
    column->addWidget(m_pictureDivider);
    column->addWidget(m_pictureBar);

    column->addWidget(layoutDivider(false, m_mainColumn));
    formulaBar->setParent(m_mainColumn);
    column->addWidget(formulaBar);
    column->addWidget(layoutDivider(false, m_mainColumn));

    WindowStatusBar::Actions statusActions;
    statusActions.zoomOut = [this] {
        setZoom(m_viewState, m_viewState.state().viewportState().zoom().peek() - zoomStep);
    };
    statusActions.resetZoom = [this] { setZoom(m_viewState, 1.0); };
    statusActions.zoomIn = [this] {
        setZoom(m_viewState, m_viewState.state().viewportState().zoom().peek() + zoomStep);
    };
    statusActions.details = [this, update] {
        m_viewState.dialogs().setShowDetails(true);
        update();
    };
    m_status = new WindowStatusBar(std::move(statusActions), m_mainColumn);
    column->addWidget(m_status);
    outer->addWidget(m_mainColumn, 1);

    m_paletteWatch = std::make_unique<PlatformPaletteWatch>(update);
}

// The sheet is a child of the view and its closures capture this object, so it is deleted here
// rather than left to the view. An inspector inside it goes with it, and deleting a visible dialog
// does not emit `finished`.
WindowLayout::~WindowLayout() {
    if (m_sheet)
        delete m_sheet.data();
}

WindowLayoutState::ColorScheme WindowLayout::colorScheme() const {
    if (const auto preferred = preferredColorScheme(m_viewState.preferences().appearance()))
        return *preferred;
    // Without a preferred scheme the application's palette decides. The window's own palette would
    // not do, since it holds the scheme applied last and would only confirm it.
    return isDarkPalette(QGuiApplication::palette()) ? WindowLayoutState::ColorScheme::dark
                                                     : WindowLayoutState::ColorScheme::light;
}

// Tells whether the new width crossed a limit of either class. A resize that stays within both
// classes returns false, although the state has been given the width.
bool WindowLayout::widthChanged(double width) {
    const bool compact = m_viewState.layout().compactLayout();
    const bool wide = m_viewState.layout().wideToolbar();
    updateWidthClasses(m_viewState, width);
    return compact != m_viewState.layout().compactLayout()
           || wide != m_viewState.layout().wideToolbar();
}

void WindowLayout::applyPalette() {
    const WindowLayoutState::ColorScheme scheme = colorScheme();
    // Setting a palette and recolouring the symbols touches the whole window, so a refresh with an
    // unchanged scheme stops here.
    if (m_appliedScheme == scheme)
        return;
    m_appliedScheme = scheme;
    // The whole window, its menu bar included.
    QWidget *window = m_view.window();
    window->setPalette(windowPalette(scheme));
    if (m_sheet)
        m_sheet->setPalette(window->palette());
    recolourSymbols(*window);
}

// The first call only records the flags, as there is nothing to compare them with; later calls act
// on a difference. The new flags are stored before `followSheetFlags` runs, so a nested refresh
// would not see the same change twice.
void WindowLayout::followFlags() {
    const auto &flags = m_viewState.state().display().sheetFlags().get();
    const bool first = !m_seenSheetFlags;
    const bool changed = !first && *m_seenSheetFlags != flags;
    m_seenSheetFlags = flags;
    if (changed)
        followSheetFlags(m_viewState);
}

void WindowLayout::refresh() {
    EditorState &state = m_viewState.state();
    // The width classes come first because the models below are built from the view state that
    // holds them.
    updateWidthClasses(m_viewState, m_view.width());
    followFlags();
    applyPalette();
    const bool dark = colorScheme() == WindowLayoutState::ColorScheme::dark;

    const zedaridev::Workbook &workbook = m_viewState.workbook();
    m_tabs->setModel(sheetTabBarModel(state, workbook));
    const zedaridev::Theme &theme =
        workbook.theme ? *workbook.theme : zedaridev::Theme::defaultTheme();
    const ToolbarModel toolbar = toolbarModel(state, m_viewState, dark);
    // The focused cell's style is looked up only when the toolbar shows quick formatting;
    // otherwise a default style is passed.
    m_toolbar->setModel(
        toolbar, toolbar.quickFormat ? focusedCellStyle(m_viewState) : zedaridev::CellStyle(),
        theme);
    m_status->setModel(
        statusBarModel(m_viewState, m_hooks.documentDiagnostics && m_hooks.documentDiagnostics()));

    const WindowRows rows =
        windowRows(state, m_viewState, m_hooks.outlineGroups && m_hooks.outlineGroups(),
                   state.pictureSelection().selectedPicture().get().has_value());
    m_outlineBar->setVisible(rows.outlineBar);
    m_outlineDivider->setVisible(rows.outlineBar);
    m_pictureBar->setVisible(rows.pictureBar);
    m_pictureDivider->setVisible(rows.pictureBar);
    placeInspector(rows.inspector);
    refreshInspector();
}

// Moves the inspector to `placement` and does nothing if it is there already. The new value is
// stored before any widget changes, so a nested call with the same placement returns at once.
void WindowLayout::placeInspector(InspectorPlacement placement) {
    if (placement == m_placement)
        return;
    m_placement = placement;
    if (placement == InspectorPlacement::hidden) {
        if (m_sheet) {
            // `hide` does not emit `finished`, so this is not taken for a dismissal by the user.
            // Deletion is deferred because the Done button's click calls the update hook, which
            // may lead here while the button is still emitting.
            m_sheet->hide();
            m_sheet->deleteLater();
            m_sheet = nullptr;
        }
        m_inspectorDivider->hide();
        if (m_inspector) {
            m_inspector->hide();
            m_inspector->deleteLater();
            m_inspector = nullptr;
        }
        return;
    }
    if (!m_inspector) {
        // Created with empty inputs; `refresh` calls `refreshInspector` right after the placement
        // to fill them.
        m_inspector = new FormatInspector(FormatInspector::Inputs(), m_mainRow);
        m_inspector->setObjectName(QStringLiteral("format-inspector"));
    }
    if (placement == InspectorPlacement::side) {
        // Out of the sheet first; its closing then finds the window wide and changes nothing.
        m_inspector->setParent(m_mainRow);
        m_inspector->setFixedWidth(static_cast<int>(sideInspectorWidth));
        m_mainRow->layout()->addWidget(m_inspector);
        m_inspectorDivider->show();
        // Needed after each move, since `setParent` hides a widget.
        m_inspector->show();
        if (m_sheet) {
            QDialog *sheet = m_sheet;
            // Cleared before `close`, so the `finished` handler finds a different sheet and
            // returns without reporting a dismissal.
            m_sheet = nullptr;
            sheet->close();
            sheet->deleteLater();
        }
        return;
    }
    // The compact sheet: "Format" above the inspector, with "Done".
    m_inspectorDivider->hide();
    auto *sheet = new QDialog(&m_view);
    sheet->setObjectName(QStringLiteral("inspector-sheet"));
    sheet->setWindowTitle(layoutText("Format"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setPalette(m_view.palette());
    sheet->setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(sheet);
    auto *heading = new QHBoxLayout;
    auto *title = new QLabel(layoutText("Format"), sheet);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    auto *done = new QPushButton(layoutText("Done"), sheet);
    done->setObjectName(QStringLiteral("inspector-done"));
    heading->addWidget(title, 1);
    heading->addWidget(done);
    layout->addLayout(heading);
    // Lifts the fixed width of the side placement, which set both minimum and maximum, so the
    // inspector can fill the sheet.
    m_inspector->setMinimumWidth(0);
    m_inspector->setMaximumWidth(QWIDGETSIZE_MAX);
    m_inspector->setParent(sheet);
    layout->addWidget(m_inspector, 1);
    m_inspector->show();
    // Done only changes the panel state. The sheet itself goes when a later refresh asks for the
    // hidden placement.
    QObject::connect(done, &QPushButton::clicked, sheet, [this] {
        closeInspector(m_viewState.state().panels());
        if (m_hooks.update)
            m_hooks.update();
    });
    // Reached through Escape or the dialog's close button, for example. The state must learn of
    // it, or it would still count the inspector as shown.
    QObject::connect(sheet, &QDialog::finished, &m_view, [this, sheet](int) {
        // Closed by other means than the window's own placement.
        if (m_sheet != sheet)
            return;
        inspectorSheetDismissed(m_viewState);
        if (m_hooks.update)
            m_hooks.update();
    });
    // Set before `open`, so the handler above recognises this sheet whenever it finishes.
    m_sheet = sheet;
    // Half the view's height, but at least 320: a view of 900 gives 450, while one of 500 would
    // give 250 and gets 320.
    sheet->resize(360, std::max(320, m_view.height() / 2));
    sheet->open();
}

// There is no inspector while the placement is hidden, so nothing is gathered for it then.
void WindowLayout::refreshInspector() {
    if (!m_inspector)
        return;
    m_inspector->setInputs(InspectorBinding::inspectorInputs(m_viewState, m_hooks.update));
}

} // namespace tavelle
