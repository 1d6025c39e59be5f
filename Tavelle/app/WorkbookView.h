#pragma once

#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/WindowCommands.h"
#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/grid/FrozenStrips.h"
#include "Tavelle/grid/GridAccessibility.h"
#include "Tavelle/grid/GridPaneModel.h"
#include "Tavelle/grid/HeaderCommands.h"
#include "Tavelle/grid/HeaderStrip.h"
#include "Tavelle/panels/WindowPanels.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/Preferences.h"
#include "Tavelle/state/SelectionSets.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QDialog;
class QMenu;
class QLabel;

namespace tavelle {

class AxisGroupBar;
class CellTextEditor;
class FormatInspector;
class FormulaBar;
class FrozenStripView;
class GridCanvasView;
class GridPointer;
class GridScrollerView;
class WindowPresenter;
class SheetTabBar;
class WindowStatusBar;
class WindowToolbar;

/// The content of one document window: the shown sheet and everything around it, over the
/// window's own `EditorState`. Every document change goes through `file`.
class WorkbookView : public QWidget {
public:
    /// `fileName` is the window's name, absent for a document never saved. The view enters
    /// editing mode at its first appearance when `startsInEditMode` or the preference
    /// "open-workbooks-for-editing" is on.
    WorkbookView(WorkbookBinding file, bool startsInEditMode, std::optional<std::string> fileName,
                 Preferences &preferences, QWidget *parent = nullptr);
    ~WorkbookView() override;

    /// The window's editor state, made once with the view.
    EditorState &state() { return *m_state; }
    /// The window's view state, which owns the editor state; it measures text with the
    /// renderer's text engine.
    WorkbookViewState &viewState() { return *m_viewState; }
    /// What the commands of the table run on in this window: its state and commands, with the
    /// focused text field taking undo, redo and copy first. The document window gives it the
    /// application's own actions.
    CommandHost &commandHost();
    /// `handler` runs after every update of the view, when the commands' availability may have
    /// changed (the menus rebuild then). Handlers add up.
    void onActionsChanged(std::function<void()> handler);

    /// The sheet's grid pane: the tiled grid, whose keys go to `gridKeys`.
    QWidget *grid() const;
    /// The tiled grid itself.
    GridScrollerView &gridView() const;
    /// The invisible widget that takes the grid's keys.
    QWidget *gridKeys() const;
    /// The zoom shown during a pinch, hidden otherwise.
    QLabel *zoomIndicator() const;
    /// The notice that flags are not saved, shown for 4 seconds after the first flag.
    QWidget *flagHint() const;

    /// The live scroll of the grid started or ended; at its end the settled viewport follows at
    /// once.
    void setLiveScrolling(bool live);
    /// A pinch of total `magnification` since it began, at `location` in the visible area; no
    /// magnification when it ended.
    void magnify(std::optional<double> magnification, QPointF location);
    /// The model of the column or row header strip, whose scrolling headers start at `leading`.
    HeaderStripModel headerStripModel(const excellayout::SheetGeometry &geometry, bool columns,
                                      double leading);
    /// What the header strips, the frozen headers and the corner button run.
    HeaderCommands &headerCommands();
    /// The bar of outline bands, which the window places above the grid.
    AxisGroupBar *axisGroupBar() const;
    /// The grid's accessibility table for the settled viewport, with the calculated values.
    std::vector<GridAccessibleRow> accessibilityRows(const excellayout::SheetGeometry &geometry);
    /// The editor over the focused cell while it is edited there, else null.
    CellTextEditor *cellEditor() const;
    /// The formula bar under the grid.
    FormulaBar *formulaBar() const;
    /// The window's toolbar: banner, quick format group, Undo, Show Only Flagged, Filter, More.
    WindowToolbar *toolbar() const;
    /// The row of sheet tabs above the grid.
    SheetTabBar *sheetTabBar() const;
    /// The status bar under the formula bar.
    WindowStatusBar *statusBar() const;
    /// The vertical stack of rows under the toolbar, and in it the row of the grid pane and the
    /// side inspector.
    QWidget *mainColumn() const;
    QWidget *mainRow() const;
    /// The places of the outline group bar and the picture bar: empty rows that show when the
    /// mode and the sheet call for them, for the bar put into them.
    QWidget *outlineBar() const;
    QWidget *pictureBar() const;
    /// Whether the shown sheet has outline groups, for the outline bar's row; none shows it
    /// never.
    void setOutlineGroupsShown(std::function<bool()> shown);
    /// The format inspector, at the side or in the compact sheet; null while closed.
    FormatInspector *inspector() const;
    /// The compact window's inspector sheet while it shows, else null.
    QDialog *compactInspectorSheet() const;
    /// How many tile scenes the grid has laid out to paint tiles since the view was made.
    std::uint64_t tileRenders() const;
    /// Where the grid draws a cell of the shown sheet, in the coordinates of the grid's viewport
    /// (the widget under `gridView()` that is painted and clicked).
    QRect cellArea(zedaridev::CellRef cell) const;
    /// The window's commands, which the menus, the grid's context menu and its keys run.
    WindowCommands &commands();
    /// The grid's context menu while it is open, else null.
    QMenu *gridContextMenu() const;
    /// The window's alerts and export panel; the document window gives it its save panel.
    WindowPresenter &presenter() const;
    /// Opens a modal sheet (Find, Go to Cell, the command palette, Workbook Details, settings or
    /// a tool panel) as the menus and the toolbar do: the Data Map and the row editor commit the
    /// draft first and stay closed while the cell is still edited; the row editor opens in
    /// editing mode only.
    void openSheet(ModalSheet sheet);
    /// The sheet's dialog while it is shown, else null.
    QDialog *sheetDialog(ModalSheet sheet) const;
    /// The sheet tab menu's Rename: the Rename Sheet alert opens on the sheet at `position`,
    /// its field holding `name`.
    void requestSheetRename(const std::string &name, std::int64_t position);
    /// The sheet tab menu's Delete: the confirmation opens for the sheet at `position`.
    void requestSheetDeletion(std::int64_t position);
    /// Opens the grid's command menu for the state of this moment at a point of the screen.
    void openGridMenu(QPoint globalPosition);
    /// The see-through canvas over the grid's body and the views over its frozen rows, frozen
    /// columns and corner.
    GridCanvasView &gridCanvas() const;
    /// What clicks and drags on the grid do; the picture layer selects pictures through it.
    GridPointer &gridPointer() const;
    FrozenStripView &frozenStrip(FrozenPiece piece) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    /// The width classes follow the content's width; the height plays no part.
    void resizeEvent(QResizeEvent *event) override;
    /// A secondary click anywhere on the grid (the grid passes the event on) opens the grid's
    /// command menu for the state of that moment.
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Parts;
    /// Sets the editor state's point scale from the screen the window is on, now and whenever
    /// the window moves to another screen.
    void followScreen();
    /// The focused text field and the keys held now, for the window's commands.
    WindowCommands::Platform windowPlatform();
    WorkbookBinding m_file;
    Preferences &m_preferences;
    std::unique_ptr<WorkbookViewState> m_viewState;
    EditorState *m_state;
    std::unique_ptr<Parts> m_parts;
};

} // namespace tavelle
