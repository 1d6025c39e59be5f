#include "Tavelle/state/WorkbookViewState.h"

#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorFlags.h"
#include "Tavelle/state/ShownSheet.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace tavelle {

namespace {

using excellayout::SheetGeometry;
using zedaridev::CellRef;

std::optional<SheetGeometry::IndexSet> indexSet(const std::optional<FlagSet> &flags) {
    if (!flags)
        return std::nullopt;
    return SheetGeometry::IndexSet(flags->begin(), flags->end());
}

} // namespace

bool containsFunctionKeyCharacter(std::string_view text) {
    while (!text.empty()) {
        const zedaridev::DecodedScalar decoded = zedaridev::decodeUTF8Scalar(text);
        if (decoded.scalar >= 0xF700 && decoded.scalar <= 0xF8FF)
            return true;
        text.remove_prefix(std::max<std::size_t>(decoded.length, 1));
    }
    return false;
}

WorkbookViewState::WorkbookViewState(WorkbookBinding file, bool startsInEditMode,
                                     std::optional<std::string> fileName, Preferences &preferences,
                                     TextMeasure measure, CharacterBound characterBound)
    : m_file(std::move(file))
    , m_startsInEditMode(startsInEditMode)
    , m_preferences(preferences)
    , m_measure(std::move(measure), std::move(characterBound))
    , m_state(std::make_unique<EditorState>())
    , m_dialogs(std::move(fileName)) {
    m_editingRefused = m_file.get().editingRefused;
    // The reactions answer later changes only, never the values the window starts with.
    m_seen = snapshot();
}

// ---- Derived values ----

const zedaridev::Workbook &WorkbookViewState::workbook() const {
    // Every change of the document is an edit, undo or redo of the editor state, each of which
    // raises `revision`; the pending edit it also writes does not change the workbook.
    const std::int64_t revision = m_state->history().revision().get();
    if (!m_document || m_document->first != revision)
        m_document.emplace(revision, m_file.get());
    return m_document->second.document.workbook();
}

zedaridev::Sheet WorkbookViewState::sheet() const {
    return displaySheet(*m_state, storedSheet(*this));
}

SheetGeometry WorkbookViewState::buildGeometry() const {
    const auto &book = workbook();
    const auto shownIndex = shownSheetIndex(*this);
    const CellRef focus = m_state->sheetSelection().focus().get();
    std::int64_t rows = std::max({focus.row + rowsPastFocus, minimumLaidOutRows, m_scrolledRows});
    std::int64_t columns =
        std::max({focus.column + columnsPastFocus, minimumLaidOutColumns, m_scrolledColumns});
    // Dynamic-array results are laid out whole, wherever the focus is.
    for (const auto &spill : calculationSession(*m_state, book).spillRanges(shownIndex)) {
        rows = std::max(rows, spill.second.maxRow);
        columns = std::max(columns, spill.second.maxColumn);
    }
    rows = std::min(rows, CellRef::rowLimit);
    columns = std::min(columns, CellRef::columnLimit);
    return SheetGeometry(sheet(), rows, columns, indexSet(flaggedRows(*this)),
                         indexSet(flaggedColumns(*this)), 0);
}

SheetGeometry WorkbookViewState::geometry() const {
    if (m_layout.resizePreview()) {
        zedaridev::Sheet previewed = sheet();
        const WindowLayoutState::ResizePreview &preview = *m_layout.resizePreview();
        if (preview.columns) {
            previewed.updateColumnDimension(preview.index, [&](zedaridev::ColumnDimension &d) {
                d = zedaridev::ColumnDimension{};
                d.width = preview.value;
            });
        } else {
            previewed.updateRowDimension(preview.index, [&](zedaridev::RowDimension &d) {
                d = zedaridev::RowDimension{};
                d.height = preview.value;
            });
        }
        // Not capped here: the geometry caps its counts at the sheet's limits.
        const CellRef focus = m_state->sheetSelection().focus().get();
        return SheetGeometry(previewed, std::max(focus.row + rowsPastFocus, minimumLaidOutRows),
                             std::max(focus.column + columnsPastFocus, minimumLaidOutColumns),
                             indexSet(flaggedRows(*this)), indexSet(flaggedColumns(*this)), 0);
    }
    if (m_layout.cachedGeometry())
        return *m_layout.cachedGeometry();
    return buildGeometry();
}

// ---- Lifecycle and focus ----

void WorkbookViewState::appear() {
    if (!m_didInitialize) {
        // The initial sheet is the first visible one, whatever sheet the file made active.
        chooseInitialSheet(*m_state, workbook());
        // A document that can only be viewed says why, once, rather than entering editing
        // mode for the first edit to be refused.
        if (std::optional<std::string> reason = m_file.get().viewingOnly)
            m_dialogs.setViewingNotice(std::move(reason));
        else if (m_firstMode.value_or(m_startsInEditMode || m_preferences.opensForEditing.peek()))
            enterEditMode(*m_state);
        m_didInitialize = true;
    }
    m_layout.setCachedGeometry(buildGeometry());
    m_gridFocus.requestGridFocus();
}

WorkbookViewState::Snapshot WorkbookViewState::snapshot() const {
    // Read with recording, so that the update calling `handleChanges` runs again on a change.
    const EditorState &state = *m_state;
    return Snapshot{state.viewportState().viewportSize().get(),
                    state.cellDraft().editing().get(),
                    state.cellDraft().draft().get(),
                    state.sheetSelection().focus().get(),
                    state.history().revision().get(),
                    state.display().displayRevision().get(),
                    state.sheetSelection().sheetIndex().get()};
}

bool WorkbookViewState::changed(const Snapshot &before, const Snapshot &after,
                                WatchedField field) const {
    switch (field) {
    case WatchedField::viewportSize:
        return before.viewportSize != after.viewportSize;
    case WatchedField::editing:
        return before.editing != after.editing;
    case WatchedField::draft:
        return before.draft != after.draft;
    case WatchedField::focus:
        return before.focus != after.focus;
    case WatchedField::revision:
        return before.revision != after.revision;
    case WatchedField::displayRevision:
        return before.displayRevision != after.displayRevision;
    case WatchedField::sheetIndex:
        return before.sheetIndex != after.sheetIndex;
    }
    return false;
}

bool WorkbookViewState::growToSettledViewport() {
    if (!m_layout.cachedGeometry())
        return false;
    // The viewport is in pixels of the scrolled grid, header strips included.
    const double zoom = m_state->viewportState().gridScalePeek();
    const zedaridev::Rect shown = m_state->viewportState().settledViewport().peek();
    const double screenHeight = shown.height / zoom;
    const double screenWidth = shown.width / zoom;
    const GridChrome chrome = m_state->viewportState().chromePeek();
    const double bottom = (shown.y + shown.height - chrome.headerHeight()) / zoom;
    const double right = (shown.x + shown.width - chrome.headerWidth()) / zoom;
    const excelmodel::Size laidOut = m_layout.cachedGeometry()->size();
    bool grew = false;
    // An axis grows once the grid was scrolled along it (or a screen holds more than all that
    // is laid out) and the viewport is within half a screen of the end: a sheet just opened
    // keeps its first layout, whose building costs a frame on a large sheet. Each step lays
    // out at least another screen, counted in the smallest rows and columns a sheet usually
    // has; a later settle grows again where that fell short.
    const bool rowsScrolled = shown.y > 0 || screenHeight > laidOut.height;
    const bool columnsScrolled = shown.x > 0 || screenWidth > laidOut.width;
    if (rowsScrolled && bottom > laidOut.height - screenHeight / 2
        && m_layout.cachedGeometry()->rowCount() < CellRef::rowLimit) {
        m_scrolledRows = std::min(m_layout.cachedGeometry()->rowCount() + minimumLaidOutRows
                                      + static_cast<std::int64_t>(std::ceil(screenHeight / 10)),
                                  CellRef::rowLimit);
        grew = true;
    }
    if (columnsScrolled && right > laidOut.width - screenWidth / 2
        && m_layout.cachedGeometry()->columnCount() < CellRef::columnLimit) {
        m_scrolledColumns =
            std::min(m_layout.cachedGeometry()->columnCount() + minimumLaidOutColumns
                         + static_cast<std::int64_t>(std::ceil(screenWidth / 20)),
                     CellRef::columnLimit);
        grew = true;
    }
    return grew;
}

void WorkbookViewState::handleChanges(std::span<const WatchedField> order) {
    Snapshot now = snapshot();
    // The temporary filters follow the changed document first; the display change this makes
    // is answered in this same update.
    if (changed(*m_seen, now, WatchedField::revision)) {
        applyTemporaryFilter(*m_state, workbook());
        now = snapshot();
    }
    const Snapshot before = std::exchange(*m_seen, now);
    const bool editing = now.editing;
    // What the reactions ask for, done once below in a fixed order.
    bool syncPendingEdit = false;
    bool rebuild = false;
    bool switchedSheet = false;
    bool restoreOrigin = false;
    bool scrollFocus = false;
    bool focusGrid = false;
    for (const WatchedField field : order) {
        if (!changed(before, now, field))
            continue;
        switch (field) {
        case WatchedField::viewportSize:
            // A window not laid out yet has nothing to scroll.
            if (now.viewportSize.width > 0 && now.viewportSize.height > 0)
                scrollFocus = true;
            break;
        case WatchedField::editing:
        case WatchedField::draft:
            syncPendingEdit = true;
            break;
        case WatchedField::focus:
            if (!m_layout.cachedGeometry() || now.focus.row > m_layout.cachedGeometry()->rowCount()
                || now.focus.column > m_layout.cachedGeometry()->columnCount())
                rebuild = true;
            if (!m_state->sheetSelection().selectionDragging().get())
                scrollFocus = true;
            // The cell editor keeps the keys.
            if (!editing)
                focusGrid = true;
            break;
        case WatchedField::revision:
            rebuild = true;
            break;
        case WatchedField::displayRevision:
            rebuild = true;
            restoreOrigin = true;
            scrollFocus = true;
            break;
        case WatchedField::sheetIndex:
            rebuild = true;
            restoreOrigin = true;
            switchedSheet = true;
            m_scrolledRows = 0;
            m_scrolledColumns = 0;
            if (!editing) {
                scrollFocus = true;
                focusGrid = true;
            }
            break;
        }
    }
    if (syncPendingEdit)
        tavelle::syncPendingEdit(*m_state, m_file);
    // The cached layout is the last sheet's after a switch; the next settle measures the new one.
    if (!switchedSheet && growToSettledViewport())
        rebuild = true;
    if (rebuild)
        m_layout.setCachedGeometry(buildGeometry());
    // The editor state owns the scroll position; after a display change or a sheet switch the
    // grid is put back where the state says.
    if (restoreOrigin && m_gridFocus.scroller().scrollTo)
        m_gridFocus.scroller().scrollTo(zedaridev::Point{m_state->viewportState().viewport().x,
                                                         m_state->viewportState().viewport().y});
    if (scrollFocus)
        scrollFocusIntoView();
    m_keyedFocus = false;
    if (focusGrid)
        m_gridFocus.requestGridFocus();
}

void WorkbookViewState::scrollFocusIntoView() {
    const SheetGeometry layout = geometry();
    const CellRef focus = m_state->sheetSelection().focus().get();
    const excelmodel::Rect r = layout.cellRect(focus);
    const double z = m_state->viewportState().gridScale();
    const zedaridev::Rect v = m_state->viewportState().viewport();
    const GridChrome chrome = m_state->viewportState().chromePeek();
    const bool keyed = std::exchange(m_keyedFocus, false);

    std::int64_t frozenRow = 1;
    std::int64_t frozenColumn = 1;
    double frozenWidth = 0;
    double frozenHeight = 0;
    const bool flagFocus = flaggedRows(*this) || flaggedColumns(*this);
    if (const auto frozen = storedSheet(*this).freezePanes(); frozen && !flagFocus) {
        frozenRow = frozen->row;
        frozenColumn = frozen->column;
        const auto &columns = layout.columnOffsets();
        const auto &rows = layout.rowOffsets();
        frozenWidth = columns[static_cast<std::size_t>(
                          std::clamp<std::int64_t>(frozenColumn - 1, 0, layout.columnCount()))]
                      * z;
        frozenHeight = rows[static_cast<std::size_t>(
                           std::clamp<std::int64_t>(frozenRow - 1, 0, layout.rowCount()))]
                       * z;
    }

    double x = v.x;
    if (focus.column >= frozenColumn) {
        if (r.minX() * z - frozenWidth < v.x)
            x = r.minX() * z - frozenWidth;
        else if (r.maxX() * z > v.maxX() - chrome.headerWidth())
            x = r.maxX() * z - v.width + chrome.headerWidth() + chrome.pixels(scrollMargin);
    } else if (keyed) {
        x = 0;
    }
    double y = v.y;
    if (focus.row >= frozenRow) {
        if (v.y > r.minY() * z - frozenHeight)
            y = r.minY() * z - frozenHeight;
        else if (r.maxY() * z > v.maxY() - chrome.headerHeight())
            y = r.maxY() * z - v.height + chrome.headerHeight() + chrome.pixels(scrollMargin);
    } else if (keyed) {
        y = 0;
    }
    if ((x == v.x && y == v.y) || !m_gridFocus.scroller().scrollTo)
        return;
    m_gridFocus.scroller().scrollTo(zedaridev::Point{std::max(x, 0.0), std::max(y, 0.0)});
}

} // namespace tavelle
