/*
 * Turns actions on row and column headers into changes of the selection, flags and sizes, and
 * builds the models for drawing the headers. The callbacks placed in a strip model lead back into
 * the methods here, with the axis already bound. A resize passes through one preview in the view's
 * layout state: each drag step replaces it, and only the end of the drag writes its value to the
 * sheet. Resizing and selecting all first commit the cell draft and give up if a cell is still
 * being edited afterwards. The model callbacks and the flag menu item hold a plain `this`, so they
 * must not be called once the object is gone.
 */
#include "Tavelle/grid/HeaderCommands.h"

#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/CommandTable.h"
#include "Tavelle/commands/GridActionsMenu.h"
#include "Tavelle/grid/GridPaneModel.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorFlags.h"
#include "Tavelle/state/EditorNavigation.h"
#include "Tavelle/state/SheetSizes.h"
#include "ZedarIdev/cells/CellRef.h"

#include <algorithm>

namespace tavelle {

namespace {

using zedaridev::CellRange;
using zedaridev::CellRef;

// A sheet without an entry in `sets` has no flagged headers.
bool flaggedIn(const ByName<FlagSet> &sets, const std::string &sheetName, std::int64_t index) {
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

// True when no cell is being edited afterwards. False means the draft stayed open, and callers
// then leave selection and sizes as they are.
bool HeaderCommands::commit() {
    commitDraft(m_state, m_view.file());
    return !m_state.cellDraft().editing().peek();
}

// The width limits are in characters, so the points are converted before clamping. Heights are
// clamped in points directly.
double HeaderCommands::clampedWidth(double points) {
    return std::clamp(charactersForPoints(points), minimumWidth, maximumWidth);
}

double HeaderCommands::clampedHeight(double points) {
    return std::clamp(points, minimumHeight, maximumHeight);
}

void HeaderCommands::selectWholeAxis(std::int64_t index, bool columns) {
    m_commands.selectWholeAxis(index, columns);
}

void HeaderCommands::extendHeaderSelection(std::int64_t index, bool columns) {
    // An open draft is left alone here rather than committed, and without a row or column
    // selection there is nothing to extend.
    if (m_state.cellDraft().editing().peek() || !m_state.sheetSelection().axisSelection().peek())
        return;
    selectHeader(m_state, index, columns, true);
}

std::vector<HeaderMenuItem> HeaderCommands::headerMenu(std::int64_t index, bool columns,
                                                       const std::string &sheetName) {
    const bool flagged = flaggedIn(columns ? m_state.display().columnFlags().peek()
                                           : m_state.display().rowFlags().peek(),
                                   sheetName, index);
    // The title and image are settled by the flag state at the time the menu is built, while the
    // toggle itself runs when the item is chosen.
    const GridMenuItem flag = axisFlagItem(columns, flagged, [this, sheetName, index, columns] {
        toggleAxisFlags(m_state, sheetName, index, columns);
    });
    // The flag item comes first, is always enabled and carries no command id.
    std::vector<HeaderMenuItem> items{{flag.title, flag.image, true, flag.action, std::nullopt}};
    // One snapshot serves every row, so availability and titles in a menu all reflect the same
    // state.
    const CommandSnapshot snapshot = CommandSnapshot::of(m_state);
    const CommandTarget target{HeaderTarget{index, columns}};
    using C = CommandId;
    // The list order is the menu order. A command that is not shown is left out, while one that is
    // shown but unavailable stays as a disabled item.
    for (const CommandId id :
         {C::copy, C::cut, C::moveCells, C::paste, C::pasteValuesOnly, C::insertCopiedRowsOrColumns,
          columns ? C::insertColumnsBefore : C::insertRowsAbove,
          columns ? C::deleteColumns : C::deleteRows, C::formatInspector,
          columns ? C::groupColumns : C::groupRows, C::freezeThroughHere}) {
        const Command &row = command(id);
        const CommandAvailability availability =
            commandAvailability(id, snapshot, CommandPlace::headerMenu);
        if (!availability.shown)
            continue;
        items.push_back({std::string(commandTitle(id, snapshot)), std::string(row.image),
                         availability.enabled,
                         [host = m_platform.host, id, target] {
                             // The host was copied when the menu was built; if there was none,
                             // choosing the item does nothing.
                             if (host)
                                 runCommand(id, *host, target);
                         },
                         id});
    }
    return items;
}

void HeaderCommands::resizeHeader(std::int64_t index, std::optional<double> size, bool columns) {
    // No size marks the end of the drag, which applies the last preview.
    if (!size) {
        commitPreview(index, columns);
        return;
    }
    if (m_platform.pinching && m_platform.pinching()) {
        // Dropping the preview during a pinch also means that ending the drag finds nothing to
        // apply, unless a later step sets a new one.
        m_view.layout().setResizePreview(std::nullopt);
        return;
    }
    if (!commit())
        return;
    const double value = columns ? clampedWidth(*size) : clampedHeight(*size);
    // The preview keeps the requested size in points as its base, beside the clamped value, which
    // for a column is in characters.
    m_view.layout().setResizePreview(
        WindowLayoutState::ResizePreview{columns, index, *size, value});
}

void HeaderCommands::dragHandle(std::int64_t index, bool columns, double translation, double size,
                                double zoom) {
    if (m_platform.pinching && m_platform.pinching()) {
        m_view.layout().setResizePreview(std::nullopt);
        return;
    }
    if (!commit())
        return;
    const auto &preview = m_view.layout().resizePreview();
    // The base is fixed by the first step of a drag, because `translation` counts from the start
    // of the drag. With size 100 and zoom 2, a translation of 30 gives 115 and a following 50
    // gives 125, even if `size` has meanwhile grown to 115.
    const double base =
        preview && preview->columns == columns && preview->index == index ? preview->base : size;
    const double points = base + translation / zoom;
    const double value = columns ? clampedWidth(points) : clampedHeight(points);
    m_view.layout().setResizePreview(WindowLayoutState::ResizePreview{columns, index, base, value});
}

void HeaderCommands::endHandleDrag(std::int64_t index, bool columns) {
    commitPreview(index, columns);
}

void HeaderCommands::commitPreview(std::int64_t index, bool columns) {
    // Taken as a copy, since the preview is cleared before its value is used.
    const auto preview = m_view.layout().resizePreview();
    // A preview of another header or axis is neither applied nor cleared, and ending the same drag
    // twice applies it once.
    if (!preview || preview->columns != columns || preview->index != index)
        return;
    m_view.layout().setResizePreview(std::nullopt);
    if (columns)
        setColumnWidth(m_view, index, preview->value);
    else
        setRowHeight(m_view, index, preview->value);
}

void HeaderCommands::autofitHeader(std::int64_t index, bool columns) {
    if (columns)
        autofitColumn(m_view, index);
    else
        autofitRow(m_view, index);
}

void HeaderCommands::selectAllFromCorner(const zedaridev::Sheet &sheet) {
    if (!commit())
        return;
    m_state.sheetSelection().setAnchor(CellRef(1, 1));
    // At least row 1 and column 1, so a sheet reporting 0 for both still gets the valid selection
    // (1, 1) to (1, 1).
    m_state.sheetSelection().setFocus(CellRef(std::max<std::int64_t>(sheet.maxRow(), 1),
                                              std::max<std::int64_t>(sheet.maxColumn(), 1)));
}

HeaderStripModel HeaderCommands::headerStripModel(const excellayout::SheetGeometry &geometry,
                                                  bool columns, double leading, double zoom,
                                                  bool dark) {
    const std::string sheetName = m_view.sheet().name;
    const auto &flags =
        columns ? m_state.display().columnFlags().get() : m_state.display().rowFlags().get();
    FlagSet flagged;
    if (const auto found = flags.find(sheetName); found != flags.end())
        flagged = found->second;
    HeaderStripModel model;
    model.columns = columns;
    model.geometry = geometry;
    model.zoom = zoom;
    model.chrome = m_state.viewportState().chromePeek();
    model.headers = {model.chrome.headerWidth(), model.chrome.headerHeight()};
    model.leading = leading;
    model.selected = selectedHeaders(m_state.sheetSelection().selection(), columns);
    model.flagged = std::move(flagged);
    model.dark = dark;
    model.select = [this, columns](std::int64_t index) { selectWholeAxis(index, columns); };
    model.extend = [this, columns](std::int64_t index) { extendHeaderSelection(index, columns); };
    // The sheet name is bound by value, so the menu's flag item keeps to the sheet the model was
    // built for.
    model.menu = [this, columns, sheetName](std::int64_t index) {
        return headerMenu(index, columns, sheetName);
    };
    model.resize = [this, columns](std::int64_t index, std::optional<double> size) {
        resizeHeader(index, size, columns);
    };
    model.autofit = [this, columns](std::int64_t index) { autofitHeader(index, columns); };
    return model;
}

HeaderOverlay HeaderCommands::headerStrips(const std::optional<zedaridev::CellRef> &split,
                                           const excellayout::SheetGeometry &geometry, double zoom,
                                           const std::string &sheetName) {
    HeaderOverlay overlay;
    overlay.chrome = m_state.viewportState().chromePeek();
    // Header sizes are divided by the zoom to share the unscaled units of the geometry's offsets,
    // which are added to them below.
    overlay.corner = {overlay.chrome.headerWidth() / zoom, overlay.chrome.headerHeight() / zoom};
    overlay.box = overlay.corner;
    if (!split)
        return overlay;
    const auto &columnOffsets = geometry.columnOffsets();
    const auto &rowOffsets = geometry.rowOffsets();
    // The offset where line `index` begins, which is the extent of the lines before it. With
    // offsets 0, 64, 128 and a split at column 3, the result is 128, the width of columns 1 and 2.
    // An index past the end takes the last offset; empty offsets are handled first, as
    // `std::clamp` needs an upper bound not below the lower.
    const auto before = [](const std::vector<double> &offsets, std::int64_t index) {
        const auto last = static_cast<std::int64_t>(offsets.size()) - 1;
        return offsets.empty() ? 0.0
                               : offsets[static_cast<std::size_t>(
                                   std::clamp<std::int64_t>(index - 1, 0, last))];
    };
    const double frozenWidth = before(columnOffsets, split->column);
    const double frozenHeight = before(rowOffsets, split->row);
    overlay.box += QSizeF(frozenWidth, frozenHeight);
    const CellRange selection = m_state.sheetSelection().selection();
    // Headers count as selected only when the selection spans the full sheet limit on the other
    // axis, so an ordinary cell range highlights none here.
    const bool wholeColumns = selection.minRow == 1 && selection.maxRow == CellRef::rowLimit;
    const bool wholeRows = selection.minColumn == 1 && selection.maxColumn == CellRef::columnLimit;
    const auto &columnFlags = m_state.display().columnFlags().peek();
    const auto &rowFlags = m_state.display().rowFlags().peek();
    if (frozenWidth > 0)
        for (const std::int64_t column : geometry.visibleColumns({0, 0, frozenWidth, 1}))
            if (column < split->column)
                overlay.columns.push_back(
                    {column, headerTitle(true, column), toQRect(geometry.plainCellRect(1, column)),
                     wholeColumns && selection.minColumn <= column && column <= selection.maxColumn,
                     flaggedIn(columnFlags, sheetName, column)});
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
