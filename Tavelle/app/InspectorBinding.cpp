/*
 * Connects the format inspector to the window: inspectorInputs reads the window's present state
 * into plain values and pairs them with closures that act on the window when the inspector asks
 * for something. The style on show comes from inspectedStyle. A change comes back through
 * applyFormat, which either restyles the text runs of the cell being edited or hands the change to
 * the clipboard commands, depending on the scope. The closures hold the view by reference, so the
 * view must outlive the inputs built from it.
 */
#include "Tavelle/app/InspectorBinding.h"

#include "ExcelEngine/document/StyleBookkeeping.h"
#include "Tavelle/app/RichCellText.h"
#include "Tavelle/commands/ClipboardCommands.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/SheetSizes.h"
#include "Tavelle/state/ShownSheet.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/support/Unicode.h"

#include <utility>

namespace tavelle::InspectorBinding {

namespace {

using zedaridev::CellStyle;

/// The font of the draft's run in which the selection starts; none when that run has no font
/// of its own or no run reaches past the start.
std::optional<zedaridev::Font> selectedRunFont(const std::vector<zedaridev::TextRun> &runs,
                                               std::int64_t location) {
    // `end` is the offset just past the current run, so a start on a boundary belongs to the run
    // after it. With runs of 3 and 4 units, location 3 fails 3 > 3 and takes the second run (7 >
    // 3), while location 7 finds none. An empty run leaves `end` as it was and is passed over.
    std::int64_t end = 0;
    for (const zedaridev::TextRun &run : runs) {
        end += static_cast<std::int64_t>(zedaridev::utf16Length(run.text));
        if (end > location)
            return run.font;
    }
    return std::nullopt;
}

} // namespace

CellStyle inspectedStyle(WorkbookViewState &view) {
    EditorState &state = view.state();
    const zedaridev::CellRef focus = state.sheetSelection().focus().peek();
    // A lambda, so the Normal style is looked up just in the branches that fall back to it.
    const auto base = [&] { return excelengine::normalStyle(view.workbook()); };
    switch (view.dialogs().inspectorScope()) {
    case InspectorScope::columns:
    case InspectorScope::sheet: {
        const zedaridev::Sheet sheet = view.sheet();
        if (const auto &style = sheet.columnDimension(focus.column).style)
            return *style;
        return base();
    }
    case InspectorScope::rows: {
        const zedaridev::Sheet sheet = view.sheet();
        if (const auto &style = sheet.rowDimension(focus.row).style)
            return *style;
        return base();
    }
    case InspectorScope::workbook:
        return base();
    case InspectorScope::cells:
    case InspectorScope::page:
        return focusedCellStyle(view);
    case InspectorScope::text:
        // Text leaves the switch because its answer is built in two steps below: the cell's style
        // first, then perhaps another font.
        break;
    }
    CellStyle style = focusedCellStyle(view);
    const TextRange selection = state.cellDraft().textSelection().peek();
    // A bare caret has length 0 and keeps the cell's font. With characters selected, the run's
    // font replaces the whole font of the style, and the fill, borders and the rest still come
    // from the cell.
    if (selection.length > 0)
        if (auto font = selectedRunFont(state.cellDraft().inputRuns().peek(), selection.location))
            style.font = std::move(*font);
    return style;
}

void applyFormat(WorkbookViewState &view, const StyleChange &change) {
    EditorState &state = view.state();
    // Outside edit mode the request is dropped without a message.
    if (!state.display().isEditMode().peek())
        return;
    const InspectorScope scope = view.dialogs().inspectorScope();
    if (scope == InspectorScope::text) {
        // Text can be restyled when a cell is being edited, at least one character is selected and
        // the draft is not a formula. Any of these failing ends the request here; it does not fall
        // through to restyling the whole cell.
        const TextRange selection = state.cellDraft().textSelection().peek();
        if (!state.cellDraft().editing().peek() || selection.length <= 0
            || state.cellDraft().draft().peek().starts_with('='))
            return;
        // A run may carry no font of its own, so the cell's effective font is passed along with
        // the runs.
        state.cellDraft().setInputRuns(restyleTextRuns(
            state.cellDraft().inputRuns().peek(), selection, focusedCellStyle(view).font, change));
        // The runs, the flag and the revision are all set before syncPendingEdit, which is handed
        // the state and must find the draft complete. The revision goes up by one per restyle, so
        // two restyles of the same text can still be told apart.
        state.cellDraft().setRichTextChanged(true);
        state.cellDraft().setRichRevision(state.cellDraft().richRevision().peek() + 1);
        syncPendingEdit(state, view.file());
        return;
    }
    ClipboardCommands::applyStyle(view, scope, change);
}

void setLandscape(WorkbookViewState &view, bool landscape) {
    performPageOrientation(view.state(), view.file(),
                           view.state().sheetSelection().sheetIndex().peek(), landscape);
}

FormatInspector::Inputs inspectorInputs(WorkbookViewState &view, std::function<void()> changed) {
    EditorState &state = view.state();
    const zedaridev::Sheet sheet = view.sheet();
    const zedaridev::CellRef focus = state.sheetSelection().focus().peek();
    // Wraps a request so that `changed` follows it. Both callables are copied into the wrapper,
    // because the closures are used after this function has returned. `changed` also runs when the
    // action did nothing, as when applyFormat returns early, and it may be empty.
    const auto then = [changed](auto action) {
        return [action, changed](auto... arguments) {
            action(arguments...);
            if (changed)
                changed();
        };
    };

    FormatInspector::Inputs inputs;
    inputs.scope = view.dialogs().inspectorScope();
    inputs.setScope =
        then([&view](InspectorScope scope) { view.dialogs().setInspectorScope(scope); });
    // A selection length alone is not enough: the draft must also be open for editing.
    inputs.hasSelectedText =
        state.cellDraft().editing().peek() && state.cellDraft().textSelection().peek().length > 0;
    inputs.landscape = sheet.pageSetup.orientation == zedaridev::PageSetup::Orientation::landscape;
    inputs.setLandscape = then([&view](bool landscape) { setLandscape(view, landscape); });
    inputs.canEdit = state.display().isEditMode().peek();
    inputs.style = inspectedStyle(view);
    inputs.theme = view.workbook().theme.value_or(zedaridev::Theme::defaultTheme());
    inputs.value = focusedDisplayText(view);
    inputs.selection = state.sheetSelection().selection().description();
    // A column or row without a size of its own shows the sheet's default, so both fields always
    // get a number.
    inputs.columnWidth = sheet.columnDimension(focus.column)
                             .width.value_or(sheet.sheetFormat.effectiveDefaultColumnWidth());
    inputs.rowHeight =
        sheet.rowDimension(focus.row).height.value_or(sheet.sheetFormat.defaultRowHeight);
    inputs.apply = then([&view](const StyleChange &change) { applyFormat(view, change); });
    inputs.resizeColumn =
        then([&view](double width) { setColumnWidth(view, std::nullopt, width); });
    inputs.resizeRow = then([&view](double height) { setRowHeight(view, std::nullopt, height); });
    inputs.autofitColumn = then([&view] { autofitColumn(view); });
    inputs.autofitRow = then([&view] { autofitRow(view); });
    return inputs;
}

} // namespace tavelle::InspectorBinding
