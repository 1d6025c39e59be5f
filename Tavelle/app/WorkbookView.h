#pragma once

#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/EditorActions.h"
#include "Tavelle/EditorState.h"
#include "Tavelle/GridAccessibility.h"
#include "Tavelle/GridPaneModel.h"
#include "Tavelle/HeaderCommands.h"
#include "Tavelle/HeaderStrip.h"
#include "Tavelle/Preferences.h"
#include "Tavelle/SelectionSets.h"
#include "Tavelle/WindowCommands.h"
#include "Tavelle/WorkbookFile.h"
#include "Tavelle/WorkbookViewState.h"

#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QLabel;

namespace tavelle {

class AxisGroupBar;
class CellTextEditor;
class FormulaBar;
class GridScrollerView;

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
    /// A new record of the view's commands and flags.
    EditorActions actions();
    /// `handler` runs after every update of the view, when the record's flags may have changed
    /// (the menus rebuild then). Handlers add up.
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
    QLabel *flagHint() const;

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
    /// The control that switches between viewing and editing mode.
    QAction *editModeAction() const;
    /// The names on the sheet tabs, in order.
    std::vector<std::string> sheetTabNames() const;
    /// Where the grid draws a cell of the shown sheet, in the coordinates of the grid's viewport
    /// (the widget under `gridView()` that is painted and clicked).
    QRect cellArea(zedaridev::CellRef cell) const;
    /// The status line's text: Count and Sum of the selection.
    std::string statusText() const;
    /// The window's commands, which the menus, the grid's context menu and its keys run.
    WindowCommands &commands();
    /// The grid's context menu while it is open, else null.
    QMenu *gridContextMenu() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    /// A secondary click anywhere on the grid (the grid passes the event on) opens the grid's
    /// command menu for the state of that moment.
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Parts;
    /// The focused text field and the keys held now, for the window's commands.
    WindowCommands::Platform windowPlatform();
    WorkbookBinding m_file;
    Preferences &m_preferences;
    std::unique_ptr<WorkbookViewState> m_viewState;
    EditorState *m_state;
    std::unique_ptr<Parts> m_parts;
};

} // namespace tavelle
