/*
 * Works out what the parts around the grid show, and carries out their commands. The model
 * functions turn state into plain values for the toolbar, the status bar and the optional rows.
 * Commands that filter, format, change the flag focus or follow the flags to another sheet go
 * through `draftCommitted` first and give up if a cell is still being edited, so a refused entry
 * is not lost or left behind. Zooming and switching the editing mode follow their own order of
 * steps.
 */
#include "Tavelle/panels/WindowChrome.h"

#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "Tavelle/commands/ClipboardCommands.h"
#include "Tavelle/commands/GridTransfer.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorFlags.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/ShownSheet.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/support/NumberText.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace tavelle {

namespace {

// The sum as a cell of ample width shows a number under General: at most 15 significant digits
// (a sum of doubles collects digits past them, 0.30000000000000004 for 0.1 and 0.2), in exponent
// form when the number needs more than 15 digits before the point or is below 1E-4, so it never
// takes more than about 20 characters. A plain number keeps the locale's grouping and decimal
// point, an exponent form the locale's decimal point.
QString sumText(double sum, const QLocale &locale) {
    // A sum with no decimal form, or one the General format cannot fit below, falls back to the
    // locale's own number text.
    const std::optional<zedaridev::Decimal> number = zedaridev::Decimal::fromDouble(sum);
    if (!number)
        return locale.toString(sum);
    const excelengine::ExcelFormulaTextFormatter::FittingText general =
        excelengine::ExcelFormulaTextFormatter::fittingText(zedaridev::CellValue::number(*number),
                                                            "General", zedaridev::DateEpoch::system1900());
    if (!general.general)
        return locale.toString(sum);
    if (general.text.find('E') == std::string::npos)
        // At most 15 significant digits: the double they read as is written with the same ones.
        if (const std::optional<double> plain = zedaridev::parseDouble(general.text))
            return locale.toString(*plain, 'f', QLocale::FloatingPointShortest);
    // Reached for exponent forms, or if the plain text did not parse. Only the point is replaced
    // and no grouping is added: "1.5E+20" becomes "1,5E+20" where the decimal point is a comma.
    QString text = QString::fromStdString(general.text);
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

std::string chromeText(const char *text) {
    // Uses the same translation context as the labels in `summaryText`; Qt returns the source text
    // when it finds no translation.
    return QCoreApplication::translate("WindowChrome", text).toStdString();
}

/// Commits the draft; true when no cell is edited any more.
bool draftCommitted(WorkbookViewState &view) {
    commitDraft(view.state(), view.file());
    // The outcome is read from the state: a refused draft stays open, and callers must then stop.
    return !view.state().cellDraft().editing().peek();
}

/// The shown sheet's name, without building the sheet as shown.
std::string shownSheetName(const WorkbookViewState &view) {
    const auto &sheets = view.workbook().sheets;
    // Must precede the clamp: with no sheets `last` would be -1, and `std::clamp` is undefined
    // when its upper bound is below the lower one. Otherwise an index outside the workbook goes to
    // the nearest end, so with three sheets 5 reads the third name.
    if (sheets.empty())
        return {};
    const auto last = static_cast<std::int64_t>(sheets.size()) - 1;
    return sheets[static_cast<std::size_t>(std::clamp<std::int64_t>(
                      view.state().sheetSelection().sheetIndex().peek(), 0, last))]
        .name;
}

} // namespace

void updateWidthClasses(WorkbookViewState &view, double width) {
    // The limits differ at equality: a width of exactly `compactLayoutWidth` is not compact, while
    // one of exactly `wideToolbarWidth` is already wide.
    view.layout().setCompactLayout(width < compactLayoutWidth);
    view.layout().setWideToolbar(width >= wideToolbarWidth);
}

InspectorPlacement inspectorPlacement(bool showInspector, bool compactLayout) {
    if (!showInspector)
        return InspectorPlacement::hidden;
    return compactLayout ? InspectorPlacement::sheet : InspectorPlacement::side;
}

void closeInspector(PanelState &panels) {
    panels.setShowInspector(false);
}

void inspectorSheetDismissed(WorkbookViewState &view) {
    // Dismissal turns the inspector off only in the compact layout. If the window has grown and
    // the inspector now belongs at the side, the sheet going away must not close it.
    if (view.layout().compactLayout())
        view.state().panels().setShowInspector(false);
}

WindowRows windowRows(const EditorState &state, const WorkbookViewState &view,
                      bool sheetHasOutlineGroups, bool pictureSelected) {
    const bool editMode = state.display().isEditMode().get();
    return {editMode && sheetHasOutlineGroups,
            inspectorPlacement(state.panels().showInspector().get(), view.layout().compactLayout()),
            editMode && pictureSelected};
}

ChromeColor toolbarColor(bool editMode, bool dark) {
    // Outside editing mode the colour is the same in light and dark appearance, so this test comes
    // first.
    if (!editMode)
        return {1.0, 0.78, 0.28};
    if (dark)
        return {27 / 255.0, 33 / 255.0, 40 / 255.0};
    return {0.98, 0.98, 0.98};
}

std::optional<WindowLayoutState::ColorScheme> preferredColorScheme(WorkbookAppearance appearance) {
    switch (appearance) {
    case WorkbookAppearance::light:
        return WindowLayoutState::ColorScheme::light;
    case WorkbookAppearance::dark:
        return WindowLayoutState::ColorScheme::dark;
    case WorkbookAppearance::system:
        break;
    }
    // No scheme is forced for the system setting, nor for a value outside the enumeration.
    return std::nullopt;
}

WorkbookAppearance appearanceFromStored(std::string_view stored) {
    return appearanceNamed(stored).value_or(WorkbookAppearance::system);
}

std::optional<std::int64_t> sheetAfterFlagChange(const EditorState &state,
                                                 const zedaridev::Workbook &workbook) {
    const std::int64_t shown = state.sheetSelection().sheetIndex().get();
    const auto count = static_cast<std::int64_t>(workbook.sheets.size());
    // A sheet that is still listed stays shown. The range check comes first because the stored
    // index may lie outside the workbook.
    if (shown >= 0 && shown < count
        && state.display().isSheetListed(workbook.sheets[static_cast<std::size_t>(shown)]))
        return std::nullopt;
    const auto &flags = state.display().sheetFlags().get();
    for (std::int64_t index = 0; index < count; ++index) {
        const zedaridev::Sheet &sheet = workbook.sheets[static_cast<std::size_t>(index)];
        if (sheet.isHidden())
            continue;
        // An empty flag set filters nothing, so the first visible sheet is taken even with the
        // focus on. With visible sheets A, B, C, the focus on, C flagged and A no longer listed,
        // the answer is 2.
        if (!state.display().focusFlags().get() || flags.empty() || flags.contains(sheet.name))
            return index;
    }
    // No candidate gives the same answer as no need to move, and the caller stays where it is in
    // both cases.
    return std::nullopt;
}

void followSheetFlags(WorkbookViewState &view) {
    EditorState &state = view.state();
    const auto index = sheetAfterFlagChange(state, view.workbook());
    // The order matters: the draft is committed only when the sheet is really about to change, so
    // flagging another sheet does not end an edit in progress.
    if (!index || !draftCommitted(view))
        return;
    selectSheet(state, *index, view.workbook());
}

ToolbarModel toolbarModel(const EditorState &state, const WorkbookViewState &view, bool dark) {
    const bool editMode = state.display().isEditMode().get();
    const bool focus = state.display().focusFlags().get();
    const auto &filters = state.display().temporaryFilters().get();
    const bool filtered = filters.contains(shownSheetName(view));
    // The values are positional and must follow the order of the members of `ToolbarModel`. Undo
    // needs both editing mode and a non-empty undo stack.
    return {toolbarColor(editMode, dark),
            !editMode,
            !view.editingRefused(),
            editMode && view.layout().wideToolbar(),
            editMode,
            editMode && !state.history().undoStack().get().empty(),
            focus ? "flag.fill" : "flag",
            focus ? chromeText("On") : chromeText("Off"),
            filtered ? "line.3.horizontal.decrease.circle.fill"
                     : "line.3.horizontal.decrease.circle"};
}

void toggleFlagFocus(WorkbookViewState &view) {
    if (!draftCommitted(view))
        return;
    toggleFlagFocus(view.state(), view.sheet().name, &view.workbook());
}

void openFilter(WorkbookViewState &view) {
    if (draftCommitted(view))
        view.dialogs().setShowFilter(true);
}

void toggleInspector(PanelState &panels) {
    panels.setShowInspector(!panels.showInspector().peek());
}

void applyQuickFormat(WorkbookViewState &view, const StyleChange &change) {
    if (!draftCommitted(view))
        return;
    // Sheet, selection and flags are read after the commit, which may have changed the state, and
    // before the edit starts. The lambda refers to these locals, so it is valid only while this
    // function runs.
    EditorState &state = view.state();
    const std::int64_t sheet = state.sheetSelection().sheetIndex().peek();
    const zedaridev::CellRange selection = state.sheetSelection().selection();
    const auto axis = GridTransfer::axisOf(state.sheetSelection().axisSelection().peek());
    const bool focus = state.display().focusFlags().peek();
    const ClipboardCommands::FocusedFlags flags =
        ClipboardCommands::focusedFlags(state.display(), view.sheet().name);
    performEdit(state, view.file(), false, [&](excelengine::ExcelDocument &document) {
        ClipboardCommands::applyQuickStyle(document, axis, sheet, selection, focus, flags, change);
    });
}

std::string zoomLevelValue(double zoom) {
    // Truncates instead of rounding, so 1.256 reads "125%".
    return std::to_string(static_cast<long long>(std::trunc(zoom * 100))) + "%";
}

std::string zoomLevelText(double zoom) {
    return zoomLevelValue(zoom) + " ";
}

ZoomChange zoomChange(double current, const zedaridev::Rect &viewport, double requested) {
    // The request is limited first, so the origin below is computed for the zoom that will really
    // apply.
    const double zoom = std::min(std::max(requested, minimumZoom), maximumZoom);
    const double w = viewport.width, h = viewport.height;
    // Keeps the centre of the viewport in place: the centre is divided by the old zoom, scaled by
    // the new one, and half the viewport is taken off again. Going from 1 to 2 with x 100 and
    // width 400 gives 2 * 300 / 1 - 200 = 400. Zooming out near the top left could give a negative
    // origin, which becomes 0. `current` must not be zero.
    return {zoom,
            {std::max(0.0, zoom * (w / 2 + viewport.x) / current - w / 2),
             std::max(0.0, zoom * (h / 2 + viewport.y) / current - h / 2)}};
}

void setZoom(WorkbookViewState &view, double requested) {
    EditorState &state = view.state();
    // Computed before the new zoom is stored, because the formula needs the old one.
    const ZoomChange change = zoomChange(state.viewportState().zoom().peek(),
                                         state.viewportState().viewport(), requested);
    if (state.viewportState().zoom().peek() != change.zoom)
        state.viewportState().setZoom(change.zoom);
    // Scrolling follows the zoom, as the origin is measured at the new scale. It is skipped while
    // no scroll function is bound.
    if (view.gridFocus().scroller().scrollTo)
        view.gridFocus().scroller().scrollTo(change.origin);
}

void toggleEditMode(WorkbookViewState &view) {
    EditorState &state = view.state();
    if (state.display().isEditMode().peek())
        leaveEditMode(state, view.file());
    else if (!view.editingRefused())
        enterEditMode(state);
    // Rebuilt after the switch, so the cached geometry is taken from the state the switch left.
    // This and the focus request also run when entering was refused.
    view.layout().setCachedGeometry(view.buildGeometry());
    view.gridFocus().requestGridFocus();
}

std::string summaryText(const SelectionSummary &summary) {
    const QLocale locale;
    return (QCoreApplication::translate("WindowChrome", "Count") + QStringLiteral(": ")
            + QString::number(summary.count) + QStringLiteral("    ")
            + QCoreApplication::translate("WindowChrome", "Sum") + QStringLiteral(": ")
            + sumText(summary.sum, locale))
        .toStdString();
}

StatusBarModel statusBarModel(WorkbookViewState &view, bool documentDiagnostics) {
    EditorState &state = view.state();
    StatusBarModel model;
    model.address = state.sheetSelection().selection().description();
    model.value = focusedDisplayText(view);
    // In the compact layout the summary stays empty, and the selection is not summed at all.
    if (!view.layout().compactLayout())
        model.summary = summaryText(selectionSummary(state, view.workbook()));
    model.valueWidth = view.layout().compactLayout() ? 72 : 160;
    model.details = documentDiagnostics || !view.state().caches().tileNotes().get().empty();
    model.zoomText = zoomLevelText(state.viewportState().zoom().get());
    model.zoomValue = zoomLevelValue(state.viewportState().zoom().get());
    return model;
}

} // namespace tavelle
