#include "ExcelLayout/ExcelLayoutEngine.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/Scheduler.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace tavelle {

namespace {

/// The tile side in the grid's zoomed points, and the snapping step of the drawn region.
constexpr double tileSide = 256;
/// Cells beyond the edge of a tile that are laid out with it, so that text, borders and
/// pictures crossing the edge are drawn whole.
constexpr double tileMargin = 4;
/// Selections up to this many cells are summed address by address.
constexpr std::int64_t summaryWalkLimit = 4096;
constexpr auto settleDelay = std::chrono::milliseconds(250);

/// The shortest text that reads back as the same double, with ".0" after a whole number.
std::string keyNumber(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

bool inPane(GridPane pane, const excelmodel::ExcelSceneCell &cell, zedaridev::CellRef frozen) {
    const bool lower = cell.row >= frozen.row;
    const bool right = cell.column >= frozen.column;
    switch (pane) {
    case GridPane::main:
        return lower && right;
    case GridPane::top:
        return !lower && right;
    case GridPane::left:
        return lower && !right;
    case GridPane::corner:
        return !lower && !right;
    }
    return true;
}

/// Reads the shown sheet's list again when the document or the sheet changed since it was
/// read; a failed read empties it, shows its sentence once and is not retried until then.
template <typename Item, typename Reader>
void refreshSheetList(EditorState &state, const Reader &reader,
                      const excelengine::ExcelDocument &document, std::vector<Item> &cache,
                      std::int64_t &cachedRevision, std::int64_t &cachedSheet) {
    const std::int64_t currentRevision = state.history().revision().get();
    const std::int64_t shown = state.sheetSelection().sheetIndex().get();
    if (cachedRevision == currentRevision && cachedSheet == shown)
        return;
    try {
        cache = reader ? reader(document, shown) : std::vector<Item>();
    } catch (const std::exception &failure) {
        cache.clear();
        state.history().setError(localizedErrorSentence(failure));
    }
    cachedRevision = currentRevision;
    cachedSheet = shown;
}

} // namespace

excelengine::FormulaEvaluator::Session &
EditorState::calculationSession(const zedaridev::Workbook &workbook) {
    if (!m_caches.m_calculation || m_caches.m_calculationRevision != m_history.revision().get()) {
        m_caches.m_calculation.emplace(workbook);
        m_caches.m_calculationRevision = m_history.revision().get();
    }
    return *m_caches.m_calculation;
}

void EditorState::refreshCalculation(const zedaridev::Workbook &workbook) {
    m_caches.m_calculation.emplace(workbook);
    m_caches.m_calculationRevision = m_history.revision().peek() + 1;
}

std::vector<excelengine::SourcePicture> EditorState::pictures(const Document &document,
                                                              bool withDraft) {
    refreshSheetList(*this, m_caches.m_pictureReader, document, m_caches.m_cachedPictures,
                     m_caches.m_pictureRevision, m_caches.m_pictureSheet);
    const auto &draft = m_pictures.pictureDraft().get();
    if (!withDraft || !draft)
        return m_caches.m_cachedPictures;
    std::vector<excelengine::SourcePicture> drafted = m_caches.m_cachedPictures;
    const auto found = std::find_if(drafted.begin(), drafted.end(),
                                    [&](const auto &picture) { return picture.id == draft->id; });
    if (found != drafted.end()) {
        if (draft->anchor)
            found->anchor = *draft->anchor;
        if (draft->svg)
            found->svg = *draft->svg;
    }
    return drafted;
}

const std::vector<excelengine::SourceDrawing> &EditorState::drawings(const Document &document) {
    refreshSheetList(*this, m_caches.m_drawingReader, document, m_caches.m_cachedDrawings,
                     m_caches.m_drawingRevision, m_caches.m_drawingSheet);
    return m_caches.m_cachedDrawings;
}

SelectionSummary EditorState::selectionSummary(const zedaridev::Workbook &workbook) {
    const zedaridev::CellRange range = selection();
    const std::int64_t shown = m_selection.sheetIndex().get();
    std::string key = std::to_string(m_history.revision().get()) + ":"
                      + std::to_string(m_display.displayRevision().get()) + ":"
                      + std::to_string(shown) + ":" + range.description();
    if (key == m_caches.m_summaryKey)
        return m_caches.m_cachedSummary;
    auto &session = calculationSession(workbook);

    const zedaridev::Sheet *sheet = static_cast<std::uint64_t>(shown) < workbook.sheets.size()
                                        ? &workbook.sheets[shown]
                                        : nullptr;
    const FlagSet *rows = nullptr;
    const FlagSet *columns = nullptr;
    if (m_display.focusFlags().get() && sheet) {
        const auto &rowFlagsBySheet = m_display.rowFlags().get();
        const auto &columnFlagsBySheet = m_display.columnFlags().get();
        if (const auto found = rowFlagsBySheet.find(sheet->name);
            found != rowFlagsBySheet.end() && !found->second.empty())
            rows = &found->second;
        if (const auto found = columnFlagsBySheet.find(sheet->name);
            found != columnFlagsBySheet.end() && !found->second.empty())
            columns = &found->second;
    }
    SelectionSummary summary;
    const auto shownRowAndColumn = [&](std::int64_t row, std::int64_t column) {
        return (!rows || rows->contains(row)) && (!columns || columns->contains(column));
    };
    const auto add = [&](const zedaridev::CellValue &value) {
        if (const auto number = value.doubleValue()) {
            ++summary.count;
            summary.sum += *number;
        }
    };
    const auto count = [&](std::int64_t row, std::int64_t column) {
        if (!shownRowAndColumn(row, column))
            return;
        if (const auto value = session.value(row, column, shown))
            add(*value);
    };
    const std::int64_t cellCount = countSelectionCells(range);
    if (cellCount <= summaryWalkLimit) {
        for (std::int64_t row = range.minRow; row <= range.maxRow; ++row) {
            for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column)
                count(row, column);
        }
    } else if (sheet) {
        const zedaridev::Table &table = sheet->primaryTable();
        // A stored value is its own calculated value, unless a spill covers it: on a sheet
        // without spills only formulas are asked of the session, which keeps a whole column
        // of a large sheet to one pass over its stored cells.
        const auto &spills = session.spillRanges(shown);
        table.forEachStoredCell(range, [&](std::int64_t row, std::int64_t column,
                                           const zedaridev::Cell &cell) {
            const zedaridev::CellValue *stored = cell.value();
            if (spills.empty() && stored && stored->kind() != zedaridev::CellValue::Kind::formula) {
                if (shownRowAndColumn(row, column))
                    add(*stored);
            } else {
                count(row, column);
            }
        });
        // Spilled cells that are not stored: a stored one was counted above.
        for (const auto &[anchor, spill] : spills) {
            const std::int64_t top = std::max(spill.minRow, range.minRow);
            const std::int64_t bottom = std::min(spill.maxRow, range.maxRow);
            const std::int64_t left = std::max(spill.minColumn, range.minColumn);
            const std::int64_t right = std::min(spill.maxColumn, range.maxColumn);
            for (std::int64_t row = top; row <= bottom; ++row) {
                for (std::int64_t column = left; column <= right; ++column) {
                    if (!table.storedCell(row, column))
                        count(row, column);
                }
            }
        }
    }
    m_caches.m_summaryKey = std::move(key);
    m_caches.m_cachedSummary = summary;
    return summary;
}

std::int64_t EditorState::renderRevision() const {
    // Unsigned arithmetic wraps instead of overflowing.
    const std::uint64_t draftPart =
        m_pictures.pictureDraft().get() ? m_pictures.pictureDraftGeneration() : 0;
    const std::uint64_t value = (static_cast<std::uint64_t>(m_history.revision().get()) * 1000003u
                                 + static_cast<std::uint64_t>(m_display.displayRevision().get()))
                                    * 31u
                                + draftPart;
    return static_cast<std::int64_t>(value);
}

void EditorState::updateViewport(const zedaridev::Rect &rect, double headerWidth,
                                 double headerHeight) {
    m_viewport.m_viewport = rect;
    m_viewport.setViewportSize(zedaridev::Size{rect.width, rect.height});
    const zedaridev::Rect visible{rect.x - headerWidth, rect.y - headerHeight, rect.width,
                                  rect.height};
    const double grownMinX = std::max(visible.minX() - 128, 0.0);
    const double grownMinY = std::max(visible.minY() - 128, 0.0);
    const double grownMaxX = visible.maxX() + 128;
    const double grownMaxY = visible.maxY() + 128;
    const zedaridev::Rect current = m_viewport.drawnRegion().peek();
    const bool contains = current.minX() <= grownMinX && current.minY() <= grownMinY
                          && current.maxX() >= grownMaxX && current.maxY() >= grownMaxY;
    const double visibleWidth = std::abs(visible.width);
    const double visibleHeight = std::abs(visible.height);
    const bool oversized = std::abs(current.width) > 4 * visibleWidth + 1024
                           || std::abs(current.height) > 4 * visibleHeight + 1024;
    if (!contains || oversized) {
        const double w = std::max(visibleWidth, tileSide);
        const double h = std::max(visibleHeight, tileSide);
        const double x = std::max(std::floor((visible.minX() - w) / tileSide) * tileSide, 0.0);
        const double y = std::max(std::floor((visible.minY() - h) / tileSide) * tileSide, 0.0);
        const double width =
            std::max(std::ceil((visible.maxX() + w) / tileSide) * tileSide - x, tileSide);
        const double height =
            std::max(std::ceil((visible.maxY() + h) / tileSide) * tileSide - y, tileSide);
        m_viewport.setDrawnRegion(zedaridev::Rect{x, y, width, height});
    }
    if (!m_viewport.m_scrolling && m_viewport.settledViewport().peek() != m_viewport.m_viewport)
        settle();
}

void EditorState::settle() {
    const std::uint64_t generation = ++m_viewport.m_settleGeneration;
    const auto apply = [this, generation] {
        if (m_viewport.m_settleGeneration != generation || m_viewport.m_scrolling)
            return;
        if (m_viewport.settledViewport().peek() != m_viewport.m_viewport)
            m_viewport.setSettledViewport(m_viewport.m_viewport);
    };
    if (!m_caches.m_scheduler) {
        apply();
        return;
    }
    m_caches.m_scheduler->postAfter(settleDelay, std::weak_ptr<const void>(m_lifetime), apply);
}

void EditorState::updateTileGeneration(const excellayout::SheetGeometry &geometry,
                                       const std::optional<zedaridev::CellRef> &frozen,
                                       double zoomFactor) {
    const excelmodel::Size size = geometry.size();
    std::string key = std::to_string(renderRevision()) + ":"
                      + std::to_string(m_selection.sheetIndex().get()) + ":" + keyNumber(zoomFactor)
                      + ":" + (m_panels.showFormulas().get() ? "true" : "false") + ":"
                      + keyNumber(size.width) + ":" + keyNumber(size.height) + ":"
                      + (frozen ? frozen->description() : std::string());
    if (key != m_caches.m_tileGeneration) {
        m_caches.m_tileScenes.clear();
        m_caches.m_tileGeneration = std::move(key);
        if (!m_caches.tileNotes().peek().empty())
            m_caches.setTileNotes({});
    }
}

excelmodel::ExcelScene EditorState::tileScene(std::int64_t column, std::int64_t row, GridPane pane,
                                              const Document &document,
                                              const excellayout::SheetGeometry &geometry,
                                              const std::optional<zedaridev::CellRef> &frozen,
                                              double zoomFactor) {
    const PaneTile key{pane, TileKey{column, row}};
    if (const auto found = m_caches.m_tileScenes.find(key); found != m_caches.m_tileScenes.end())
        return found->second;
    const double side = tileSide / zoomFactor;
    const zedaridev::Rect tile{static_cast<double>(column) * side, static_cast<double>(row) * side,
                               side, side};
    const zedaridev::Rect laidOut{tile.x - tileMargin, tile.y - tileMargin, side + 2 * tileMargin,
                                  side + 2 * tileMargin};
    auto &session = calculationSession(document.workbook());
    const auto &shapes = drawings(document);
    const auto shownPictures = pictures(document, true);
    excelmodel::ExcelScene scene = excellayout::ExcelLayoutEngine::layout(
        document.workbook(), m_selection.sheetIndex().get(), geometry,
        m_panels.showFormulas().get(), &session, shapes, shownPictures, laidOut);
    scene.viewport = tile;
    if (!std::ranges::includes(m_caches.tileNotes().peek(), scene.diagnostics)) {
        std::vector<std::string> notes;
        std::ranges::set_union(m_caches.tileNotes().peek(), scene.diagnostics,
                               std::back_inserter(notes));
        m_caches.setTileNotes(std::move(notes));
    }
    if (frozen) {
        std::erase_if(scene.cells, [&](const auto &cell) { return !inPane(pane, cell, *frozen); });
    }
    if (m_caches.m_tileScenes.size() > tileSceneLimit)
        m_caches.m_tileScenes.clear();
    return m_caches.m_tileScenes.insert_or_assign(key, std::move(scene)).first->second;
}

excelmodel::ExcelScene EditorState::viewportScene(const Document &document,
                                                  const excellayout::SheetGeometry &geometry,
                                                  const zedaridev::Rect &rect) {
    auto &session = calculationSession(document.workbook());
    const auto &shapes = drawings(document);
    const auto shownPictures = pictures(document, true);
    return m_caches.m_layoutCache.scene(document.workbook(), m_selection.sheetIndex().get(),
                                        geometry, renderRevision(), m_panels.showFormulas().get(),
                                        &session, shapes, shownPictures, rect);
}

} // namespace tavelle
