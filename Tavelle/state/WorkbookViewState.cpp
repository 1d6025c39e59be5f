#include "Tavelle/state/WorkbookViewState.h"

#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/styles/NamedStyle.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <unordered_map>

namespace tavelle {

namespace {

using excellayout::SheetGeometry;
using zedaridev::Cell;
using zedaridev::CellRange;
using zedaridev::CellRef;
using zedaridev::CellStyle;

constexpr std::string_view defaultFontFamily = "Calibri";
constexpr double defaultFontSize = 11;
constexpr std::int64_t stackedRotation = 255;

std::optional<SheetGeometry::IndexSet> indexSet(const std::optional<FlagSet> &flags) {
    if (!flags)
        return std::nullopt;
    return SheetGeometry::IndexSet(flags->begin(), flags->end());
}

// One character (as the user sees it) per line.
std::string stackedText(std::string_view text) {
    std::string stacked;
    zedaridev::GraphemeIterator characters(text);
    while (const auto character = characters.next()) {
        if (!stacked.empty())
            stacked += '\n';
        stacked += *character;
    }
    return stacked;
}

// At most the width a level, unwrapped text takes in a font whose characters advance at
// most `character` points: the count of its characters times that, with a tenth more for
// kerning. Only for text made of printable Latin letters, digits and signs, which the measuring
// font itself draws; any other text (tabs, breaks, other scripts that may come from a wider
// fallback font) or a turned one has no bound short of infinity.
double textWidthBound(const WorkbookViewState::CellText &text, double character) {
    constexpr double none = std::numeric_limits<double>::infinity();
    if (text.rotation != 0 || !std::isfinite(character))
        return none;
    std::size_t count = 0;
    for (std::string_view rest = text.text; !rest.empty(); ++count) {
        const zedaridev::DecodedScalar decoded = zedaridev::decodeUTF8Scalar(rest);
        const char32_t c = decoded.scalar;
        if (!decoded.valid || c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x24F)
            return none;
        rest.remove_prefix(decoded.length);
    }
    return double(count) * std::max(character, 0.0) * 1.1;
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
    , m_fileName(std::move(fileName))
    , m_preferences(preferences)
    , m_measure(std::move(measure))
    , m_characterBound(std::move(characterBound))
    , m_state(std::make_unique<EditorState>()) {
    assert(m_measure && "a view state needs a text measure");
    // The reactions answer later changes only, never the values the window starts with.
    m_seen = snapshot();
}

double WorkbookViewState::pointsForCharacters(double characters) noexcept {
    return SheetGeometry::columnWidthPoints(characters);
}

double WorkbookViewState::charactersForPoints(double points) noexcept {
    return SheetGeometry::columnWidthCharacters(points);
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

std::int64_t WorkbookViewState::shownSheetIndex() const {
    const auto &sheets = workbook().sheets;
    assert(!sheets.empty() && "a workbook holds at least one sheet");
    const auto last = static_cast<std::int64_t>(sheets.size()) - 1;
    return std::clamp<std::int64_t>(m_state->sheetSelection().sheetIndex().get(), 0, last);
}

const zedaridev::Sheet &WorkbookViewState::storedSheet() const {
    return workbook().sheets[static_cast<std::size_t>(shownSheetIndex())];
}

zedaridev::Sheet WorkbookViewState::sheet() const {
    return m_state->displaySheet(storedSheet());
}

std::optional<FlagSet> WorkbookViewState::flaggedLines(bool columns) const {
    if (!m_state->display().focusFlags().get())
        return std::nullopt;
    const auto &flags =
        columns ? m_state->display().columnFlags().get() : m_state->display().rowFlags().get();
    const auto found = flags.find(storedSheet().name);
    if (found == flags.end() || found->second.empty())
        return std::nullopt;
    return found->second;
}

std::optional<FlagSet> WorkbookViewState::flaggedRows() const {
    return flaggedLines(/*columns=*/false);
}

std::optional<FlagSet> WorkbookViewState::flaggedColumns() const {
    return flaggedLines(/*columns=*/true);
}

SheetGeometry WorkbookViewState::buildGeometry() const {
    const auto &book = workbook();
    const auto shownIndex = shownSheetIndex();
    const CellRef focus = m_state->sheetSelection().focus().get();
    std::int64_t rows = std::max({focus.row + rowsPastFocus, minimumLaidOutRows, m_scrolledRows});
    std::int64_t columns =
        std::max({focus.column + columnsPastFocus, minimumLaidOutColumns, m_scrolledColumns});
    // Dynamic-array results are laid out whole, wherever the focus is.
    for (const auto &spill : m_state->calculationSession(book).spillRanges(shownIndex)) {
        rows = std::max(rows, spill.second.maxRow);
        columns = std::max(columns, spill.second.maxColumn);
    }
    rows = std::min(rows, CellRef::rowLimit);
    columns = std::min(columns, CellRef::columnLimit);
    return SheetGeometry(sheet(), rows, columns, indexSet(flaggedRows()),
                         indexSet(flaggedColumns()), 0);
}

SheetGeometry WorkbookViewState::geometry() const {
    if (resizePreview) {
        zedaridev::Sheet previewed = sheet();
        const ResizePreview &preview = *resizePreview;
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
                             indexSet(flaggedRows()), indexSet(flaggedColumns()), 0);
    }
    if (cachedGeometry)
        return *cachedGeometry;
    return buildGeometry();
}

CellStyle WorkbookViewState::focusedCellStyle() const {
    const zedaridev::Sheet shown = sheet();
    const CellRef focus = m_state->sheetSelection().focus().get();
    if (const auto cell = shown.storedCell(focus.row, focus.column); cell && cell->hasCustomStyle())
        return cell->style();
    if (const auto row = shown.rowDimensions().find(focus.row);
        row != shown.rowDimensions().end() && row->second.style)
        return *row->second.style;
    if (const auto column = shown.columnDimensions().find(focus.column);
        column != shown.columnDimensions().end() && column->second.style)
        return *column->second.style;
    for (const zedaridev::NamedStyle &named : workbook().namedStyles.read())
        if (named.builtinID == 0 || named.name == "Normal")
            return named.style;
    return CellStyle::defaultStyle();
}

std::string WorkbookViewState::focusedDisplayText() const {
    const auto &book = workbook();
    const auto shownIndex = shownSheetIndex();
    const CellRef focus = m_state->sheetSelection().focus().get();
    const auto value = m_state->calculationSession(book).value(focus.row, focus.column, shownIndex);
    return excelengine::ExcelFormulaTextFormatter::displayText(
        value, focusedCellStyle().numberFormat, book.epoch);
}

excelmodel::ExcelFont WorkbookViewState::measuringFont(const CellStyle &style) const {
    const zedaridev::Font &font = style.font;
    const auto &theme = workbook().theme;
    excelmodel::ExcelFont measured;
    if (font.scheme == zedaridev::Font::Scheme::minor && theme && theme->minorFont())
        measured.name = *theme->minorFont();
    else if (font.scheme == zedaridev::Font::Scheme::major && theme && theme->majorFont())
        measured.name = *theme->majorFont();
    else
        measured.name = font.name.value_or(std::string(defaultFontFamily));
    measured.size = font.size.value_or(defaultFontSize);
    measured.bold = font.bold;
    measured.italic = font.italic;
    return measured;
}

std::string WorkbookViewState::shownText(std::int64_t row, std::int64_t column, const Cell &cell,
                                         const CellStyle &style) const {
    EditorState &state = *m_state;
    if (state.cellDraft().editing().get()
        && state.sheetSelection().focus().get() == CellRef(row, column))
        return state.cellDraft().draft().get();
    if (state.panels().showFormulas().get()) {
        const zedaridev::CellValue *value = cell.value();
        return value ? value->displayText() : std::string();
    }
    const auto &book = workbook();
    const auto shownIndex = shownSheetIndex();
    return excelengine::ExcelFormulaTextFormatter::displayText(
        state.calculationSession(book).value(row, column, shownIndex), style.numberFormat,
        book.epoch);
}

WorkbookViewState::CellText WorkbookViewState::cellText(std::int64_t row, std::int64_t column,
                                                        const Cell &cell) const {
    const CellStyle &style = cell.style();
    CellText text{shownText(row, column, cell, style), measuringFont(style),
                  style.alignment.textRotation};
    if (text.rotation == stackedRotation)
        text.text = stackedText(text.text);
    return text;
}

zedaridev::Size WorkbookViewState::measured(const CellText &text,
                                            std::optional<double> wrapWidth) const {
    const zedaridev::Size size = m_measure(text.text, text.font, wrapWidth);
    if (text.rotation == 0 || text.rotation == stackedRotation)
        return size;
    // 1...90 turn upward, 91...180 downward by (rotation − 90) degrees; the box of the turned
    // text is what the cell needs.
    const double degrees = text.rotation < 91 ? double(text.rotation) : double(90 - text.rotation);
    const double angle = degrees * std::numbers::pi / 180;
    const double cosine = std::abs(std::cos(angle));
    const double sine = std::abs(std::sin(angle));
    return {size.width * cosine + size.height * sine, size.width * sine + size.height * cosine};
}

zedaridev::Size WorkbookViewState::cellTextSize(std::int64_t row, std::int64_t column,
                                                const Cell &cell,
                                                std::optional<double> wrapWidth) const {
    return measured(cellText(row, column, cell), wrapWidth);
}

// ---- Sizes ----

void WorkbookViewState::setColumnWidth(std::optional<std::int64_t> index, double width) {
    const std::int64_t column = index.value_or(m_state->sheetSelection().focus().peek().column);
    if (m_state->display().isEditMode().peek()) {
        const auto shownIndex = shownSheetIndex();
        m_state->setColumnWidths(m_file, shownIndex, column, width);
    } else {
        setViewingSize(column, /*columns=*/true, width);
    }
}

void WorkbookViewState::setRowHeight(std::optional<std::int64_t> index, double height) {
    const std::int64_t row = index.value_or(m_state->sheetSelection().focus().peek().row);
    if (m_state->display().isEditMode().peek()) {
        const auto shownIndex = shownSheetIndex();
        m_state->setRowHeights(m_file, shownIndex, row, height);
    } else {
        setViewingSize(row, /*columns=*/false, height);
    }
}

void WorkbookViewState::setViewingSize(std::int64_t index, bool columns, double size) {
    m_state->setViewingSize(storedSheet().name, index, columns, size);
}

namespace {

// The room a column's cell asks for besides its text: 8 points and its indent.
double columnPadding(const CellStyle &style) {
    return 8 + style.font.size.value_or(defaultFontSize) * double(style.alignment.indent) * 0.75;
}

} // namespace

double WorkbookViewState::autofitColumnMeasure(std::int64_t row, std::int64_t column,
                                               const Cell &cell) const {
    return cellTextSize(row, column, cell, std::nullopt).width + columnPadding(cell.style());
}

double WorkbookViewState::autofitRowMeasure(std::int64_t row, std::int64_t column, const Cell &cell,
                                            const SheetGeometry &geometry) const {
    std::optional<double> wrapWidth;
    if (cell.style().alignment.wrapsText)
        wrapWidth = std::max(geometry.cellRect(CellRef(row, column)).width - 8, 1.0);
    return cellTextSize(row, column, cell, wrapWidth).height + 6;
}

std::optional<double>
WorkbookViewState::widestText(const std::vector<std::pair<CellText, double>> &texts) const {
    if (texts.empty())
        return std::nullopt;
    const auto width = [&](std::size_t i) {
        return measured(texts[i].first, std::nullopt).width + texts[i].second;
    };
    double widest = 0;
    if (!m_characterBound) {
        for (std::size_t i = 0; i < texts.size(); ++i)
            widest = std::max(widest, width(i));
        return widest;
    }
    // Shaping every text of a long column costs far more than finding its widest one: texts
    // are measured from the largest bound down, and once a bound is no more than the widest
    // measured, neither is any text after it.
    std::unordered_map<excelmodel::ExcelFont, double> characterBounds;
    std::vector<std::pair<double, std::size_t>> bounds;
    bounds.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const CellText &text = texts[i].first;
        auto found = characterBounds.find(text.font);
        if (found == characterBounds.end())
            found = characterBounds.emplace(text.font, m_characterBound(text.font)).first;
        bounds.emplace_back(textWidthBound(text, found->second) + texts[i].second, i);
    }
    std::sort(bounds.begin(), bounds.end(), std::greater<>());
    for (const auto &[bound, i] : bounds) {
        if (bound <= widest)
            break;
        widest = std::max(widest, width(i));
    }
    return widest;
}

void WorkbookViewState::autofitColumn(std::optional<std::int64_t> index) {
    m_state->commitDraft(m_file);
    if (m_state->cellDraft().editing().peek())
        return;
    const std::int64_t column = index.value_or(m_state->sheetSelection().focus().peek().column);
    const zedaridev::Sheet shown = sheet();
    std::vector<std::pair<CellText, double>> texts;
    shown.primaryTable().forEachStoredCell(CellRange(1, column, CellRef::rowLimit, column),
                                           [&](std::int64_t row, std::int64_t, const Cell &cell) {
                                               texts.emplace_back(cellText(row, column, cell),
                                                                  columnPadding(cell.style()));
                                           });
    std::optional<double> points = widestText(texts);
    if (!points) {
        const double characters = shown.sheetFormat.defaultColumnWidth.value_or(8.43);
        // A default that is no positive width measures nothing and ends at the minimum.
        points = std::isfinite(characters) && characters > 0 ? pointsForCharacters(characters) : 0;
    }
    const double width =
        std::clamp(charactersForPoints(*points), minimumAutofitWidth, maximumAutofitWidth);
    setColumnWidth(column, width);
}

void WorkbookViewState::autofitRow(std::optional<std::int64_t> index) {
    m_state->commitDraft(m_file);
    if (m_state->cellDraft().editing().peek())
        return;
    const std::int64_t row = index.value_or(m_state->sheetSelection().focus().peek().row);
    const zedaridev::Sheet shown = sheet();
    const SheetGeometry layout = geometry();
    std::optional<double> tallest;
    shown.primaryTable().forEachStoredCell(
        CellRange(row, 1, row, CellRef::columnLimit),
        [&](std::int64_t, std::int64_t column, const Cell &cell) {
            tallest = std::max(tallest.value_or(0), autofitRowMeasure(row, column, cell, layout));
        });
    const double defaultHeight = shown.sheetFormat.defaultRowHeight;
    const double height = std::min(
        std::max(std::ceil(tallest.value_or(defaultHeight)), defaultHeight), maximumAutofitHeight);
    setRowHeight(row, height);
}

// ---- Lifecycle and focus ----

void WorkbookViewState::requestGridFocus() {
    ++focusRequest;
    gridFocused = true;
}

void WorkbookViewState::appear() {
    if (!didInitialize) {
        // The initial sheet is the first visible one, whatever sheet the file made active.
        m_state->chooseInitialSheet(workbook());
        if (m_startsInEditMode || m_preferences.opensForEditing.peek())
            m_state->enterEditMode();
        didInitialize = true;
    }
    cachedGeometry = buildGeometry();
    requestGridFocus();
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
    if (!cachedGeometry)
        return false;
    // The viewport is in pixels of the scrolled grid, header strips included.
    const double zoom = m_state->viewportState().gridScalePeek();
    const zedaridev::Rect shown = m_state->viewportState().settledViewport().peek();
    const double screenHeight = shown.height / zoom;
    const double screenWidth = shown.width / zoom;
    const GridChrome chrome = m_state->viewportState().chromePeek();
    const double bottom = (shown.y + shown.height - chrome.headerHeight()) / zoom;
    const double right = (shown.x + shown.width - chrome.headerWidth()) / zoom;
    const excelmodel::Size laidOut = cachedGeometry->size();
    bool grew = false;
    // An axis grows once the grid was scrolled along it (or a screen holds more than all that
    // is laid out) and the viewport is within half a screen of the end: a sheet just opened
    // keeps its first layout, whose building costs a frame on a large sheet. Each step lays
    // out at least another screen, counted in the smallest rows and columns a sheet usually
    // has; a later settle grows again where that fell short.
    const bool rowsScrolled = shown.y > 0 || screenHeight > laidOut.height;
    const bool columnsScrolled = shown.x > 0 || screenWidth > laidOut.width;
    if (rowsScrolled && bottom > laidOut.height - screenHeight / 2
        && cachedGeometry->rowCount() < CellRef::rowLimit) {
        m_scrolledRows = std::min(cachedGeometry->rowCount() + minimumLaidOutRows
                                      + static_cast<std::int64_t>(std::ceil(screenHeight / 10)),
                                  CellRef::rowLimit);
        grew = true;
    }
    if (columnsScrolled && right > laidOut.width - screenWidth / 2
        && cachedGeometry->columnCount() < CellRef::columnLimit) {
        m_scrolledColumns = std::min(cachedGeometry->columnCount() + minimumLaidOutColumns
                                         + static_cast<std::int64_t>(std::ceil(screenWidth / 20)),
                                     CellRef::columnLimit);
        grew = true;
    }
    return grew;
}

void WorkbookViewState::handleChanges() {
    handleChanges(allWatchedFields);
}

void WorkbookViewState::handleChanges(std::span<const WatchedField> order) {
    Snapshot now = snapshot();
    // The temporary filters follow the changed document first; the display change this makes
    // is answered in this same update.
    if (changed(*m_seen, now, WatchedField::revision)) {
        m_state->applyTemporaryFilter(workbook());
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
            if (!cachedGeometry || now.focus.row > cachedGeometry->rowCount()
                || now.focus.column > cachedGeometry->columnCount())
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
        m_state->syncPendingEdit(m_file);
    // The cached layout is the last sheet's after a switch; the next settle measures the new one.
    if (!switchedSheet && growToSettledViewport())
        rebuild = true;
    if (rebuild)
        cachedGeometry = buildGeometry();
    // The editor state owns the scroll position; after a display change or a sheet switch the
    // grid is put back where the state says.
    if (restoreOrigin && scroller.scrollTo)
        scroller.scrollTo(zedaridev::Point{m_state->viewportState().viewport().x,
                                           m_state->viewportState().viewport().y});
    if (scrollFocus)
        scrollFocusIntoView();
    if (focusGrid)
        requestGridFocus();
}

void WorkbookViewState::scrollFocusIntoView() {
    const SheetGeometry layout = geometry();
    const CellRef focus = m_state->sheetSelection().focus().get();
    const excelmodel::Rect r = layout.cellRect(focus);
    const double z = m_state->viewportState().gridScale();
    const zedaridev::Rect v = m_state->viewportState().viewport();
    const GridChrome chrome = m_state->viewportState().chromePeek();

    std::int64_t frozenRow = 1;
    std::int64_t frozenColumn = 1;
    double frozenWidth = 0;
    double frozenHeight = 0;
    const bool flagFocus = flaggedRows() || flaggedColumns();
    if (const auto frozen = storedSheet().freezePanes(); frozen && !flagFocus) {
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
    }
    double y = v.y;
    if (focus.row >= frozenRow) {
        if (v.y > r.minY() * z - frozenHeight)
            y = r.minY() * z - frozenHeight;
        else if (r.maxY() * z > v.maxY() - chrome.headerHeight())
            y = r.maxY() * z - v.height + chrome.headerHeight() + chrome.pixels(scrollMargin);
    }
    if ((x == v.x && y == v.y) || !scroller.scrollTo)
        return;
    scroller.scrollTo(zedaridev::Point{std::max(x, 0.0), std::max(y, 0.0)});
}

void WorkbookViewState::selectCell(CellRef cell, bool extending) {
    m_state->commitDraft(m_file);
    if (m_state->cellDraft().editing().peek())
        return;
    if (m_state->display().focusFlags().peek()) {
        const auto rows = flaggedRows();
        const auto columns = flaggedColumns();
        if ((rows && !rows->contains(cell.row)) || (columns && !columns->contains(cell.column))) {
            m_state->display().setFocusFlags(false);
            m_state->display().setDisplayRevision(m_state->display().displayRevision().peek() + 1);
        }
    }
    m_state->select(cell, extending);
    requestGridFocus();
}

bool WorkbookViewState::switchSheet(std::int64_t index) {
    const std::int64_t previous = m_state->sheetSelection().sheetIndex().peek();
    // A formula taking a reference at its caret keeps its edit and points into the other
    // sheet; the draft goes on in the formula bar.
    if (m_state->pointToSheet(index, workbook())) {
        if (index != previous)
            editsInFormulaBar = true;
        return true;
    }
    m_state->commitDraft(m_file);
    if (m_state->cellDraft().editing().peek())
        return false;
    m_state->selectSheet(index, workbook());
    return true;
}

} // namespace tavelle
