#pragma once

#include "Tavelle/grid/GridPaneModel.h"
#include "Tavelle/panels/FormatChanges.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/Preferences.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavelle {

// The window's bars as values: what the layout, the toolbar and the status bar show for a mode,
// flag focus and width, and the commands behind their buttons. Thin widgets in app/ draw them.

/// Below this content width the window takes its compact arrangement, in points.
inline constexpr double compactLayoutWidth = 760;
/// From this content width on the toolbar holds the quick format group, in points.
inline constexpr double wideToolbarWidth = 1100;
/// The side inspector's width, in points.
inline constexpr double sideInspectorWidth = 270;

/// Sets `compactLayout` and `wideToolbar` from the content's width; the height plays no part.
void updateWidthClasses(WorkbookViewState &view, double width);

/// Where the format inspector shows: nowhere, as the side panel of a wide window or in the
/// compact window's sheet. One switch, `showInspector`, opens it; the width decides where.
enum class InspectorPlacement { hidden, side, sheet };
InspectorPlacement inspectorPlacement(bool showInspector, bool compactLayout);

/// The compact sheet's "Done".
void closeInspector(PanelState &panels);
/// The compact sheet went by other means than "Done": the inspector closes while the window is
/// still compact, and stays open (as the side panel) when the window has just widened.
void inspectorSheetDismissed(WorkbookViewState &view);

/// Which optional rows the window shows between the tab bar and the formula bar.
struct WindowRows {
    /// The outline group bar: in editing mode on a sheet with an outline group.
    bool outlineBar = false;
    InspectorPlacement inspector = InspectorPlacement::hidden;
    /// The picture bar: in editing mode while a picture is selected.
    bool pictureBar = false;
    friend bool operator==(const WindowRows &, const WindowRows &) = default;
};
WindowRows windowRows(const EditorState &state, const WorkbookViewState &view,
                      bool sheetHasOutlineGroups, bool pictureSelected);

/// A colour as sRGB components from 0 to 1, fully opaque.
struct ChromeColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    friend bool operator==(const ChromeColor &, const ChromeColor &) = default;
};

/// The toolbar's background: amber in viewing mode, near black or near white in editing mode.
ChromeColor toolbarColor(bool editMode, bool dark);

/// The colour scheme the preference asks of the window: none for "system" (the window follows
/// the platform), dark or light otherwise.
std::optional<WindowLayoutState::ColorScheme> preferredColorScheme(WorkbookAppearance appearance);
/// The preference as stored: an unknown value reads as "system".
WorkbookAppearance appearanceFromStored(std::string_view stored);

/// The sheet the window switches to when the flagged sheets changed and the shown one is no
/// longer listed: the first visible sheet, in workbook order, that passes the flag filter; none
/// when the shown sheet is still listed or no sheet passes.
std::optional<std::int64_t> sheetAfterFlagChange(const EditorState &state,
                                                 const zedaridev::Workbook &workbook);
/// Switches to that sheet, committing the draft first; nothing while the cell stays edited.
void followSheetFlags(WorkbookViewState &view);

// ---- Toolbar ----

/// The toolbar as shown: which items are present and how its buttons read.
struct ToolbarModel {
    ChromeColor background;
    /// The viewing-mode banner in the centre: viewing mode only.
    bool banner = false;
    /// The banner's Edit button: absent for a document that cannot be edited.
    bool editShown = true;
    /// The quick format controls with the Format and Find buttons: wide window in editing mode
    /// only.
    bool quickFormat = false;
    /// Undo: editing mode only; enabled while the undo stack holds an edit.
    bool undoShown = false;
    bool undoEnabled = false;
    /// "flag.fill" while flag focus is on, else "flag"; the accessibility value "On" or "Off".
    std::string flagImage;
    std::string flagValue;
    /// The filled filter image while the shown sheet has a temporary filter.
    std::string filterImage;
    friend bool operator==(const ToolbarModel &, const ToolbarModel &) = default;
};
ToolbarModel toolbarModel(const EditorState &state, const WorkbookViewState &view, bool dark);

/// Show Only Flagged: commits the draft, then toggles flag focus for the shown sheet.
void toggleFlagFocus(WorkbookViewState &view);
/// Filter: commits the draft, then opens the temporary filter panel.
void openFilter(WorkbookViewState &view);
/// "Format": opens the inspector, or closes it when open.
void toggleInspector(PanelState &panels);
/// A quick format change: commits the draft, then applies `change` to the selection as one
/// undoable edit.
void applyQuickFormat(WorkbookViewState &view, const StyleChange &change);

// ---- Status bar ----

/// What the zoom buttons add or take away.
inline constexpr double zoomStep = 0.1;

/// The zoom level button's text: the percentage truncated toward zero, "%" and a space.
std::string zoomLevelText(double zoom);
/// Its accessibility value: the same percentage and "%".
std::string zoomLevelValue(double zoom);

/// A zoom change that keeps the visible centre on the same sheet point.
struct ZoomChange {
    double zoom = 1;
    zedaridev::Point origin;
};
/// `requested` clamped to the bounds, and the origin that keeps the centre of `viewport` (in
/// points at zoom `current`) in place, never negative.
ZoomChange zoomChange(double current, const zedaridev::Rect &viewport, double requested);
/// Applies that change to the window: stores the zoom, then scrolls the grid.
void setZoom(WorkbookViewState &view, double requested);

/// The viewing-mode banner's Edit and the More menu's first item: leaves or enters editing mode,
/// rebuilds the layout and gives the grid the keys.
void toggleEditMode(WorkbookViewState &view);

/// "Count: 3    Sum: 6", the sum as a wide cell shows it under General: at most 15 significant
/// digits, plain in the locale's number formatting (1,234.75) or, beyond 15 digits before the
/// point and below 1E-4, in exponent form (9.00719925474099E+15).
std::string summaryText(const SelectionSummary &summary);

/// The status bar as shown.
struct StatusBarModel {
    std::string address;
    std::string value;
    /// Count and Sum; absent in the compact arrangement.
    std::optional<std::string> summary;
    /// The value's widest extent: 72 points in the compact arrangement, 160 otherwise.
    double valueWidth = 160;
    /// "Details": while the document or the renderer has diagnostics.
    bool details = false;
    std::string zoomText;
    std::string zoomValue;
    friend bool operator==(const StatusBarModel &, const StatusBarModel &) = default;
};
/// The status bar of the window; `documentDiagnostics` when the document has diagnostics.
StatusBarModel statusBarModel(WorkbookViewState &view, bool documentDiagnostics);

} // namespace tavelle
