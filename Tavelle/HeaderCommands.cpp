/*
 * Handles the row and column headers of the sheet: selecting, the context menu, resizing, autofit
 * and the strips that show them. `headerStripModel` packs geometry, selection and flags with
 * closures that call back into this object, so the object must outlive the model and its menus. A
 * resize has two stages: `resizeHeader` or `dragHandle` writes `m_view.resizePreview`, then
 * `commitPreview` turns it into a column width or row height. Actions that must not run over an
 * unfinished cell edit call `commit` first and stop when it fails. Row and column indexes count
 * from 1.
 */
#include "Tavelle/HeaderCommands.h"

#include "Tavelle/ClipboardCommands.h"
#include "Tavelle/GridPaneModel.h"
#include "ZedarIdev/cells/CellRef.h"

#include <algorithm>

namespace tavelle {

namespace {

using zedaridev::CellRange;
using zedaridev::CellRef;

// A sheet without an entry has no flags. The lookup uses `find`, so asking about such a sheet adds
// nothing to the map.
bool flaggedIn(const EditorState::ByName<FlagSet> &sets, const std::string &sheetName,
               std::int64_t index) {
    const auto found = sets.find(sheetName);
    return found != sets.end() && found->second.contains(index);
}

QRectF toQRect(const excelmodel::Rect &rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

} // namespace

HeaderCommands::HeaderCommands(WorkbookViewState &view, WindowCommands &commands, Platform platform)
    : m_view(view)
    , m_state(view.state())
    , m_commands(commands)
    , m_platform(std::move(platform)) {}

// Tries to end the cell edit, then reports whether it did. False means a draft is still open, and
// the caller must leave the sheet as it is.
bool HeaderCommands::commit() {
    m_state.commitDraft(m_view.file());
    return !m_state.cellDraft().editing().peek();
}

// Converts before clamping, because the width limits are in characters while a drag measures
// points. The result is in characters too, the unit in which `commitPreview` hands a width on.
double HeaderCommands::clampedWidth(double points) {
    return std::clamp(WorkbookViewState::charactersForPoints(points), minimumWidth, maximumWidth);
}

// Heights stay in points throughout, so unlike a width this one needs no conversion.
double HeaderCommands::clampedHeight(double points) {
    return std::clamp(points, minimumHeight, maximumHeight);
}

void HeaderCommands::selectWholeAxis(std::int64_t index, bool columns) {
    m_commands.selectWholeAxis(index, columns);
}

// Extends a header selection that already exists. During a cell edit, or when no whole row or
// column is selected, the call does nothing.
void HeaderCommands::extendHeaderSelection(std::int64_t index, bool columns) {
    if (m_state.cellDraft().editing().peek() || !m_state.sheetSelection().axisSelection().peek())
        return;
    m_state.selectHeader(index, columns, true);
}

// Builds the menu for one header. The closures copy `sheetName`, `index` and `columns` because
// they run after this call has returned, when an item is chosen.
std::vector<HeaderMenuItem> HeaderCommands::headerMenu(std::int64_t index, bool columns,
                                                       const std::string &sheetName) {
    const bool focus = m_state.display().focusFlags().peek();
    const bool flagged = flaggedIn(columns ? m_state.display().columnFlags().peek()
                                           : m_state.display().rowFlags().peek(),
                                   sheetName, index);
    std::vector<HeaderMenuItem> items;
    items.push_back({flagged ? (columns ? "Unflag Column" : "Unflag Row")
                             : (columns ? "Flag Column" : "Flag Row"),
                     flagged ? "flag.slash" : "flag.fill", true, [this, sheetName, index, columns] {
                         m_state.toggleAxisFlags(sheetName, index, columns);
                     }});
    items.push_back({"Copy", "doc.on.doc", true, m_platform.copy});
    // Outside edit mode the menu ends here, with just the flag item and Copy. Items that change
    // cells belong below this line.
    if (!m_state.display().isEditMode().peek())
        return items;
    // Read only to choose a title below; no closure keeps this reference, so a later change of the
    // pending move cannot leave one dangling.
    const auto &pending = m_state.sheetSelection().pendingMove().peek();
    items.push_back({"Cut", "scissors", !focus, [this] { m_commands.cut(); }});
    items.push_back({"Move Cells", "arrow.up.and.down.and.arrow.left.and.right", !focus,
                     [this] { m_commands.moveCells(); }});
    // Paste reads the keys held when it is chosen, as the menu bar's Paste does.
    items.push_back({"Paste", "doc.on.clipboard", true, [this] { m_commands.paste(); }});
    items.push_back(
        {"Paste Values Only", "clipboard", true, [this] { m_commands.pasteSpecial(true, false); }});
    // The two arguments of `pasteSpecial` are values-only and insert, so this is the reverse of
    // the pair used for Paste Values Only. The title says Moved only when the pending move covers
    // whole rows or columns.
    items.push_back({pending && pending->axis ? "Insert Moved Rows or Columns"
                                              : "Insert Copied Rows or Columns",
                     "plus.rectangle.on.rectangle", !focus,
                     [this] { m_commands.pasteSpecial(false, true); }});
    items.push_back(
        {columns ? "Insert Columns Before" : "Insert Rows Above", "plus", !focus, [this, columns] {
             m_commands.changeStructure(columns ? GridStructureCommand::insertColumns
                                                : GridStructureCommand::insertRows);
         }});
    items.push_back({columns ? "Delete Columns" : "Delete Rows", "trash", !focus, [this, columns] {
                         m_commands.changeStructure(columns ? GridStructureCommand::deleteColumns
                                                            : GridStructureCommand::deleteRows);
                     }});
    items.push_back({"Format", "paintbrush", true,
                     [this, columns] { ClipboardCommands::formatFromHeader(m_view, columns); }});
    items.push_back(
        {columns ? "Group Columns" : "Group Rows", "rectangle.3.group", !focus, [this, columns] {
             m_commands.toggleAxisGroup(excelengine::ExcelDocument::OutlineAction::group, columns,
                                        0, 0, /*useSelection=*/true);
         }});
    items.push_back(
        {"Freeze Through Here", "pin", !focus, [this, index, columns] {
             // Frozen panes are given by the first row and column that still scroll, hence the +
             // 1. Through row 3 gives row 4, column 1; through column 2 gives row 1, column 3. The
             // cap keeps the last row or column from naming one beyond the sheet.
             const std::int64_t row = columns ? 1 : std::min(index + 1, CellRef::rowLimit);
             const std::int64_t column = columns ? std::min(index + 1, CellRef::columnLimit) : 1;
             if (!commit())
                 return;
             m_state.setFrozenPanes(m_view.file(), m_state.sheetSelection().sheetIndex().peek(),
                                    row, column, false);
         }});
    return items;
}

// A call with a size updates the preview, and a call without one ends the gesture and applies it.
// The sheet's own width or height changes only at that end.
void HeaderCommands::resizeHeader(std::int64_t index, std::optional<double> size, bool columns) {
    if (!size) {
        commitPreview(index, columns);
        return;
    }
    // A pinch can look like a resize, so the preview is dropped. A closing call that follows
    // directly then finds nothing to apply.
    if (m_platform.pinching && m_platform.pinching()) {
        m_view.resizePreview.reset();
        return;
    }
    if (!commit())
        return;
    const double value = columns ? clampedWidth(*size) : clampedHeight(*size);
    m_view.resizePreview = WorkbookViewState::ResizePreview{columns, index, *size, value};
}

// `translation` is the whole distance since the drag began, not the step since the last call,
// because it is added to a base that stays fixed during the drag.
void HeaderCommands::dragHandle(std::int64_t index, bool columns, double translation, double size,
                                double zoom) {
    if (m_platform.pinching && m_platform.pinching()) {
        m_view.resizePreview.reset();
        return;
    }
    if (!commit())
        return;
    const auto &preview = m_view.resizePreview;
    // The first call for a header takes `size` as the base; later calls reuse the stored one.
    // Otherwise the distance already dragged could be counted twice once `size` follows the
    // preview.
    const double base =
        preview && preview->columns == columns && preview->index == index ? preview->base : size;
    // Screen distance is divided by the zoom to get sheet points. With base 60 and zoom 2, a
    // translation of 20 gives 70 and a later one of 30 gives 75, before clamping. `zoom` must not
    // be zero.
    const double points = base + translation / zoom;
    const double value = columns ? clampedWidth(points) : clampedHeight(points);
    m_view.resizePreview = WorkbookViewState::ResizePreview{columns, index, base, value};
}

void HeaderCommands::endHandleDrag(std::int64_t index, bool columns) {
    commitPreview(index, columns);
}

// Applies the preview only if it belongs to this very header. With none, or one for another row or
// column, nothing changes and the other preview stays. The value was clamped when the preview was
// made.
void HeaderCommands::commitPreview(std::int64_t index, bool columns) {
    // A copy, since the preview is reset before its value is used.
    const auto preview = m_view.resizePreview;
    if (!preview || preview->columns != columns || preview->index != index)
        return;
    m_view.resizePreview.reset();
    if (columns)
        m_view.setColumnWidth(index, preview->value);
    else
        m_view.setRowHeight(index, preview->value);
}

void HeaderCommands::autofitHeader(std::int64_t index, bool columns) {
    if (columns)
        m_view.autofitColumn(index);
    else
        m_view.autofitRow(index);
}

// Selects from A1 to the last row and column the sheet reports, not to the grid's limits. The
// lower bound of 1 makes an empty sheet select A1 alone.
void HeaderCommands::selectAllFromCorner(const zedaridev::Sheet &sheet) {
    m_state.sheetSelection().setAnchor(CellRef(1, 1));
    m_state.sheetSelection().setFocus(CellRef(std::max<std::int64_t>(sheet.maxRow(), 1),
                                              std::max<std::int64_t>(sheet.maxColumn(), 1)));
}

HeaderStripModel HeaderCommands::headerStripModel(const excellayout::SheetGeometry &geometry,
                                                  bool columns, double leading, double zoom,
                                                  bool dark) {
    const std::string sheetName = m_view.sheet().name;
    const auto &flags =
        columns ? m_state.display().columnFlags().get() : m_state.display().rowFlags().get();
    // Stays empty when the sheet has no entry among the flags.
    FlagSet flagged;
    if (const auto found = flags.find(sheetName); found != flags.end())
        flagged = found->second;
    HeaderStripModel model;
    model.columns = columns;
    model.geometry = geometry;
    model.zoom = zoom;
    model.headers = {WorkbookViewState::rowHeaderWidth, WorkbookViewState::columnHeaderHeight};
    model.leading = leading;
    model.selected = selectedHeaders(m_state.selection(), columns);
    model.flagged = std::move(flagged);
    model.dark = dark;
    model.select = [this, columns](std::int64_t index) { selectWholeAxis(index, columns); };
    model.extend = [this, columns](std::int64_t index) { extendHeaderSelection(index, columns); };
    // The menu keeps the name of the sheet the strip was built for, so its flag item acts on that
    // sheet even if another is showing by then.
    model.menu = [this, columns, sheetName](std::int64_t index) {
        return headerMenu(index, columns, sheetName);
    };
    model.resize = [this, columns](std::int64_t index, std::optional<double> size) {
        resizeHeader(index, size, columns);
    };
    model.autofit = [this, columns](std::int64_t index) { autofitHeader(index, columns); };
    return model;
}

// Lays out the headers that belong to the frozen rows and columns. Without a split the overlay is
// just the corner, with no row or column titles.
HeaderOverlay HeaderCommands::headerStrips(const std::optional<zedaridev::CellRef> &split,
                                           const excellayout::SheetGeometry &geometry, double zoom,
                                           const std::string &sheetName) {
    HeaderOverlay overlay;
    // Dividing by the zoom cancels the later scaling, so the headers keep their size on screen: at
    // zoom 2 the corner is half as large in sheet points.
    overlay.corner = {WorkbookViewState::rowHeaderWidth / zoom,
                      WorkbookViewState::columnHeaderHeight / zoom};
    overlay.box = overlay.corner;
    if (!split)
        return overlay;
    const auto &columnOffsets = geometry.columnOffsets();
    const auto &rowOffsets = geometry.rowOffsets();
    // The offset at which row or column `index` starts, which is the size of what lies before it.
    // With offsets {0, 50, 120}, index 3 reads entry 2 and gives 120, and index 1 gives 0. An
    // index past the end takes the last offset. The empty check must come first, as clamping to an
    // upper bound of -1 is undefined.
    const auto before = [](const std::vector<double> &offsets, std::int64_t index) {
        const auto last = static_cast<std::int64_t>(offsets.size()) - 1;
        return offsets.empty() ? 0.0
                               : offsets[static_cast<std::size_t>(
                                   std::clamp<std::int64_t>(index - 1, 0, last))];
    };
    const double frozenWidth = before(columnOffsets, split->column);
    const double frozenHeight = before(rowOffsets, split->row);
    overlay.box += QSizeF(frozenWidth, frozenHeight);
    const CellRange selection = m_state.selection();
    // A column header counts as selected only when the selection spans the full height of the
    // grid, so a tall block of cells does not light it up.
    const bool wholeColumns = selection.minRow == 1 && selection.maxRow == CellRef::rowLimit;
    const bool wholeRows = selection.minColumn == 1 && selection.maxColumn == CellRef::columnLimit;
    const auto &columnFlags = m_state.display().columnFlags().peek();
    const auto &rowFlags = m_state.display().rowFlags().peek();
    // The queried area ends exactly where the split column begins, so that column may be returned
    // as well; the comparison with `split->column` keeps it out. A zero width means no column is
    // frozen.
    if (frozenWidth > 0)
        for (const std::int64_t column : geometry.visibleColumns({0, 0, frozenWidth, 1}))
            if (column < split->column)
                overlay.columns.push_back(
                    {column, headerTitle(true, column), toQRect(geometry.plainCellRect(1, column)),
                     wholeColumns && selection.minColumn <= column && column <= selection.maxColumn,
                     flaggedIn(columnFlags, sheetName, column)});
    // The same for rows, with the split row left out.
    if (frozenHeight > 0)
        for (const std::int64_t row : geometry.visibleRows({0, 0, 1, frozenHeight}))
            if (row < split->row)
                overlay.rows.push_back(
                    {row, headerTitle(false, row), toQRect(geometry.plainCellRect(row, 1)),
                     wholeRows && selection.minRow <= row && row <= selection.maxRow,
                     flaggedIn(rowFlags, sheetName, row)});
    return overlay;
}

} // namespace tavelle
