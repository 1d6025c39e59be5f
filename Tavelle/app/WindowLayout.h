#pragma once

#include "Tavelle/commands/GridActionsMenu.h"
#include "Tavelle/panels/WindowChrome.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QDialog;
class QObject;
class QVBoxLayout;
class QWidget;

namespace tavelle {

class CommandHost;

class FormatInspector;
class FormulaBar;
class SheetTabBar;
class WindowStatusBar;
class WindowToolbar;

/// The body of a document window around its grid pane: the toolbar, then a column of rows
/// without spacing (the sheet tabs, the outline bar's place, the main row of grid pane and side
/// inspector, the picture bar's place, the formula bar and the status bar, with dividers), the
/// inspector's compact sheet and the window's palette. It turns the window's state into the
/// models of its bars once per update and hands the bars' commands to the window.
class WindowLayout {
public:
    /// What the window does for the bars.
    struct Hooks {
        /// Runs the window's update now (after a change the update does not watch).
        std::function<void()> update;
        /// After a command that may have ended or started a cell edit.
        std::function<void()> afterCommand;
        std::function<void(std::int64_t index)> openSheetTab;
        /// What the toolbar's Undo and the More menu run the table's commands on.
        std::function<CommandHost &()> host;
        /// The grid's command menu, for the More menu's "Edit Rows and Columns".
        std::function<std::vector<GridMenuItem>()> gridActions;
        std::function<void(const std::string &name)> toggleSheetFlag;
        /// The document has diagnostics.
        std::function<bool()> documentDiagnostics;
        /// Whether the shown sheet has outline groups; none means never.
        std::function<bool()> outlineGroups;
    };

    /// Lays out `view` around `gridPane` and `formulaBar`, which it takes as children.
    WindowLayout(QWidget &view, WorkbookViewState &viewState, QWidget *gridPane,
                 FormulaBar *formulaBar, Hooks hooks);
    ~WindowLayout();
    WindowLayout(const WindowLayout &) = delete;
    WindowLayout &operator=(const WindowLayout &) = delete;

    /// The colour scheme in effect: the preference's, else the platform's.
    WindowLayoutState::ColorScheme colorScheme() const;
    /// Brings every bar, row and the window's palette up to the state; widgets whose model did
    /// not change are left alone.
    void refresh();
    /// The width of the content changed: true when a width class changed with it.
    bool widthChanged(double width);

    WindowToolbar *toolbar() const { return m_toolbar; }
    SheetTabBar *tabBar() const { return m_tabs; }
    WindowStatusBar *statusBar() const { return m_status; }
    QWidget *mainColumn() const { return m_mainColumn; }
    QWidget *mainRow() const { return m_mainRow; }
    QWidget *outlineBar() const { return m_outlineBar; }
    QWidget *pictureBar() const { return m_pictureBar; }
    FormatInspector *inspector() const { return m_inspector; }
    QDialog *inspectorSheet() const { return m_sheet; }
    Hooks &hooks() { return m_hooks; }

private:
    void placeInspector(InspectorPlacement placement);
    void refreshInspector();
    void applyPalette();
    void followFlags();

    QWidget &m_view;
    WorkbookViewState &m_viewState;
    Hooks m_hooks;
    WindowToolbar *m_toolbar = nullptr;
    SheetTabBar *m_tabs = nullptr;
    WindowStatusBar *m_status = nullptr;
    QWidget *m_mainColumn = nullptr;
    QWidget *m_mainRow = nullptr;
    QWidget *m_outlineBar = nullptr;
    QWidget *m_outlineDivider = nullptr;
    QWidget *m_pictureBar = nullptr;
    QWidget *m_pictureDivider = nullptr;
    QWidget *m_inspectorDivider = nullptr;
    FormatInspector *m_inspector = nullptr;
    QPointer<QDialog> m_sheet;
    InspectorPlacement m_placement = InspectorPlacement::hidden;
    std::optional<WindowLayoutState::ColorScheme> m_appliedScheme;
    /// The flagged sheets the last update saw; none before the first.
    std::optional<std::unordered_set<std::string>> m_seenSheetFlags;
    /// Updates the window on the turn after the platform's palette changed.
    std::unique_ptr<QObject> m_paletteWatch;
};

} // namespace tavelle
