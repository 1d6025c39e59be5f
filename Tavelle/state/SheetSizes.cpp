/*
 * Sets column widths and row heights for the sheet a window shows, and works out fitting sizes
 * from the stored cells. Each setter picks its destination by mode: the document in editing mode,
 * a view-only size otherwise. The auto-fit functions first commit the draft, then measure, limit
 * the result and hand it to the matching setter, so they follow the same mode choice. Column
 * widths are measured in points but limited and set in characters; row heights stay in points
 * throughout.
 */
#include "Tavelle/state/SheetSizes.h"

#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorFlags.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/ShownSheet.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/cells/CellRange.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tavelle {

namespace {

using excellayout::SheetGeometry;
using zedaridev::Cell;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;

// Auto-fit never goes below or above these widths, in characters; a row never above 409 points.
constexpr double minimumAutofitWidth = 4;
constexpr double maximumAutofitWidth = 255;
constexpr double maximumAutofitHeight = 409;

// The room a column's cell asks for besides its text: 8 points and its indent.
double columnPadding(const CellStyle &style) {
    // At font size 12 an indent of 2 asks for 8 + 12 * 2 * 0.75 = 26 points.
    return 8
           + style.font.size.value_or(CellMeasure::defaultFontSize) * double(style.alignment.indent)
                 * 0.75;
}

// The height one cell asks for in `geometry`: its text, wrapped to its rectangle when the style
// wraps, and 6 points.
double autofitRowMeasure(const WorkbookViewState &view, std::int64_t row, std::int64_t column,
                         const Cell &cell, const SheetGeometry &geometry) {
    // Left empty, the text is measured unwrapped. The floor of 1 keeps a very narrow column from
    // giving a zero or negative wrap width: 5 points would otherwise become -3.
    std::optional<double> wrapWidth;
    if (cell.style().alignment.wrapsText)
        wrapWidth = std::max(geometry.cellRect(CellRef(row, column)).width - 8, 1.0);
    return cellTextSize(view, row, column, cell, wrapWidth).height + 6;
}

// View-only sizes are filed under the sheet's name, not its index. The qualified call reaches the
// namespace's own function of this name, as this helper would be found first by plain lookup.
void setViewingSize(WorkbookViewState &view, std::int64_t index, bool columns, double size) {
    tavelle::setViewingSize(view.state(), storedSheet(view).name, index, columns, size);
}

} // namespace

double pointsForCharacters(double characters) noexcept {
    return SheetGeometry::columnWidthPoints(characters);
}

double charactersForPoints(double points) noexcept {
    return SheetGeometry::columnWidthCharacters(points);
}

void setColumnWidth(WorkbookViewState &view, std::optional<std::int64_t> index, double width) {
    EditorState &state = view.state();
    // The focus is read with peek, so using it as the default does not record a read of it.
    const std::int64_t column = index.value_or(state.sheetSelection().focus().peek().column);
    if (state.display().isEditMode().peek())
        setColumnWidths(state, view.file(), shownSheetIndex(view), column, width);
    else
        setViewingSize(view, column, /*columns=*/true, width);
}

void setRowHeight(WorkbookViewState &view, std::optional<std::int64_t> index, double height) {
    EditorState &state = view.state();
    const std::int64_t row = index.value_or(state.sheetSelection().focus().peek().row);
    if (state.display().isEditMode().peek())
        setRowHeights(state, view.file(), shownSheetIndex(view), row, height);
    else
        setViewingSize(view, row, /*columns=*/false, height);
}

void autofitColumn(WorkbookViewState &view, std::optional<std::int64_t> index) {
    EditorState &state = view.state();
    // Must come before the sheet is read, so that the edited cell is measured with its committed
    // content. If editing is still on afterwards, the draft was refused and no size is changed.
    commitDraft(state, view.file());
    if (state.cellDraft().editing().peek())
        return;
    const std::int64_t column = index.value_or(state.sheetSelection().focus().peek().column);
    const zedaridev::Sheet shown = view.sheet();
    // Each text travels with its own padding because font size and indent differ by cell; the
    // widest sum need not belong to the longest text.
    std::vector<std::pair<CellMeasure::CellText, double>> texts;
    // Spans every possible row, but visits only stored cells.
    shown.primaryTable().forEachStoredCell(CellRange(1, column, CellRef::rowLimit, column),
                                           [&](std::int64_t row, std::int64_t, const Cell &cell) {
                                               texts.emplace_back(cellText(view, row, column, cell),
                                                                  columnPadding(cell.style()));
                                           });
    std::optional<double> points = view.measure().widestText(texts);
    if (!points) {
        const double characters = shown.sheetFormat.effectiveDefaultColumnWidth();
        // A default that is no positive width measures nothing and ends at the minimum.
        points = std::isfinite(characters) && characters > 0 ? pointsForCharacters(characters) : 0;
    }
    // The limits are in characters, so the conversion comes first. A fallback of 0 points converts
    // to 0 characters and is raised to 4.
    const double width =
        std::clamp(charactersForPoints(*points), minimumAutofitWidth, maximumAutofitWidth);
    setColumnWidth(view, column, width);
}

void autofitRow(WorkbookViewState &view, std::optional<std::int64_t> index) {
    EditorState &state = view.state();
    // Same order as in autofitColumn: commit, stop if still editing, and only then read the sheet.
    commitDraft(state, view.file());
    if (state.cellDraft().editing().peek())
        return;
    const std::int64_t row = index.value_or(state.sheetSelection().focus().peek().row);
    const zedaridev::Sheet shown = view.sheet();
    // Wrapped text needs the current column widths, so a row's fitted height depends on them and
    // is not updated here when they change later.
    const SheetGeometry layout = view.geometry();
    // Stays empty when the row has no stored cell, which selects the default height below.
    std::optional<double> tallest;
    shown.primaryTable().forEachStoredCell(
        CellRange(row, 1, row, CellRef::columnLimit),
        [&](std::int64_t, std::int64_t column, const Cell &cell) {
            tallest =
                std::max(tallest.value_or(0), autofitRowMeasure(view, row, column, cell, layout));
        });
    const double defaultHeight = shown.sheetFormat.defaultRowHeight;
    // A tallest cell of 17.2 with a default of 15 gives 18. The cap is applied last, so it also
    // wins over a default height above 409.
    const double height = std::min(
        std::max(std::ceil(tallest.value_or(defaultHeight)), defaultHeight), maximumAutofitHeight);
    setRowHeight(view, row, height);
}

} // namespace tavelle
