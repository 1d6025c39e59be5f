/*
 * Derives what the grid shows from the editor state: calculated values, pictures and shapes, the
 * totals of the selection, and laid-out scenes for single tiles or for one rectangle. The
 * functions keep no state of their own; they refresh `state.caches()` with the document revision
 * and the sheet index, then read the result back from there. `updateViewport` turns a scroll
 * position into a tile-aligned drawn region and hands over to `settle`, which publishes the
 * viewport once scrolling has stopped. `updateTileGeneration` has to run before `tileScene`,
 * because a stored tile is looked up by pane, column and row alone.
 */
#include "Tavelle/state/EditorCaches.h"

#include "ExcelLayout/ExcelLayoutEngine.h"
#include "Tavelle/grid/FrozenStrips.h"
#include "Tavelle/state/Scheduler.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <utility>

namespace tavelle {

namespace {

using Document = excelengine::ExcelDocument;

/// The tile side in the grid's zoomed points, and the snapping step of the drawn region.
constexpr double tileSide = 256;
/// Cells beyond the edge of a tile that are laid out with it, so that text, borders and
/// pictures crossing the edge are drawn whole.
constexpr double tileMargin = 4;
/// Selections up to this many cells are summed address by address.
constexpr std::int64_t summaryWalkLimit = 4096;
// How long `settle` waits before it publishes the viewport; a newer request during the wait makes
// the older one do nothing.
constexpr auto settleDelay = std::chrono::milliseconds(250);

/// The shortest text that reads back as the same double, with ".0" after a whole number.
std::string keyNumber(double value) {
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room and its error code is not looked at.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // `to_chars` writes no terminating zero, so the end pointer sets the length.
    std::string text(buffer, result.ptr);
    // 100 becomes "100.0", while "1.5" and "1e+20" stay as they are. Infinity and NaN are left
    // alone, as a decimal part would make no sense there.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

/// Whether a cell is drawn in a pane of a sheet frozen at `frozen`, whose frozen columns are
/// `frozenWidth` wide and frozen rows `frozenHeight` high. A merge is drawn whole in each pane it
/// reaches into, and the pane clips it at the freeze edge.
bool inPane(GridPane pane, const excelmodel::ExcelSceneCell &cell, zedaridev::CellRef frozen,
            double frozenWidth, double frozenHeight) {
    // A plain cell is placed by its index: `frozen` is the first row and column that scroll. A
    // merge is placed by its edges, so it can pass on both sides: with `frozenWidth` 100, one from
    // 80 to 120 is both left and right. The comparisons are strict, so a merge ending exactly at
    // 100 is left only.
    const bool merged = cell.isMerged;
    const bool lower = merged ? cell.rect.maxY() > frozenHeight : cell.row >= frozen.row;
    const bool upper = merged ? cell.rect.minY() < frozenHeight : cell.row < frozen.row;
    const bool right = merged ? cell.rect.maxX() > frozenWidth : cell.column >= frozen.column;
    const bool left = merged ? cell.rect.minX() < frozenWidth : cell.column < frozen.column;
    switch (pane) {
    case GridPane::main:
        return lower && right;
    case GridPane::top:
        return upper && right;
    case GridPane::left:
        return lower && left;
    case GridPane::corner:
        return upper && left;
    }
    return true;
}

// Pictures or shapes of the shown sheet that cannot be read are a display note, as is anything
// else the sheet does not draw, kept for as long as the read's failure: nothing was edited, so
// the edit alert does not show it.
void noteUnreadDrawings(EditorState &state, const std::optional<std::string> &failure) {
    // No failure adds nothing, but it does not take an earlier note away either.
    if (!failure)
        return;
    const std::string note = "The pictures and shapes of this sheet cannot be shown: " + *failure;
    const std::vector<std::string> &notes = state.caches().tileNotes().peek();
    // The notes stay sorted and free of duplicates: the search here and the set operations in
    // `tileScene` both depend on that order, which is why the insertion goes to the upper bound
    // and not to the end.
    if (std::ranges::binary_search(notes, note))
        return;
    state.caches().modifyTileNotes([&](std::vector<std::string> &kept) {
        kept.insert(std::ranges::upper_bound(kept, note), note);
    });
}

/// `objects` with the picture draft's anchor and SVG on the drafted one.
std::vector<excelengine::SourcePicture>
withPictureDraft(EditorState &state, std::vector<excelengine::SourcePicture> objects) {
    const auto &draft = state.pictureSelection().pictureDraft().get();
    if (!draft)
        return objects;
    // A draft whose picture is not in the list changes nothing. Anchor and SVG are replaced
    // independently, so a draft that only moves a picture keeps its SVG.
    const auto found = std::find_if(objects.begin(), objects.end(),
                                    [&](const auto &object) { return object.id == draft->id; });
    if (found != objects.end()) {
        if (draft->anchor)
            found->anchor = *draft->anchor;
        if (draft->svg)
            found->svg = *draft->svg;
    }
    return objects;
}

} // namespace

excelengine::FormulaEvaluator::Session &calculationSession(EditorState &state,
                                                           const zedaridev::Workbook &workbook) {
    // The revision goes along with the workbook because it tells the caches which state of the
    // document the session has to answer for.
    return state.caches().calculationFor(workbook, state.history().revision().get());
}

void refreshCalculation(EditorState &state, Document &document) {
    // NOW and TODAY keep this moment until the next edit, in the grid and in a save.
    document.setCalculationDate(zedaridev::AbsoluteTime::now());
    // The calculation is filed under the revision the edit is about to get: at revision 7 it is
    // renewed for 8. Call this before the history's revision is raised, and after the date is set,
    // so that the renewed calculation sees the new moment.
    state.caches().renewCalculation(document, state.history().revision().peek() + 1);
}

std::vector<excelengine::SourcePicture> pictures(EditorState &state, const Document &document,
                                                 bool withDraft) {
    // The refresh comes first, since both the failure and the cached list read below are its
    // results.
    state.caches().refreshPictures(document, state.history().revision().get(),
                                   state.sheetSelection().sheetIndex().get());
    noteUnreadDrawings(state, state.caches().pictureFailure());
    if (!withDraft)
        return state.caches().cachedPictures();
    // The draft is laid over a copy, so the cached pictures keep the anchors of the document and
    // dropping the draft needs no new read.
    return withPictureDraft(state, state.caches().cachedPictures());
}

std::vector<excelengine::SourcePicture>
selectableDrawings(EditorState &state, const Document &document, bool withDraft) {
    // Asked for without the draft, which is applied once at the end, when the shapes have joined
    // the list and can be matched by it too.
    std::vector<excelengine::SourcePicture> objects = pictures(state, document, false);
    state.caches().refreshShapes(document, state.history().revision().get(),
                                 state.sheetSelection().sheetIndex().get());
    noteUnreadDrawings(state, state.caches().shapeFailure());
    const auto &shapes = state.caches().cachedShapes();
    if (!shapes.empty()) {
        // Back into drawing order: parts as they first come, then anchor by anchor.
        std::vector<std::string> parts;
        // Pictures are walked before shapes, so a part that holds a picture ranks ahead of one
        // that holds only shapes.
        for (const std::vector<excelengine::SourcePicture> *list :
             {&std::as_const(objects), &shapes})
            for (const auto &object : *list)
                if (std::find(parts.begin(), parts.end(), object.id.part) == parts.end())
                    parts.push_back(object.id.part);
        objects.insert(objects.end(), shapes.begin(), shapes.end());
        // Sorts by part first and by index within the part. Pictures A0 and A2 with shapes A1 and
        // B0 come out as A0, A1, A2, B0.
        const auto rank = [&](const excelengine::SourcePicture &object) {
            return std::pair(std::find(parts.begin(), parts.end(), object.id.part) - parts.begin(),
                             object.id.index);
        };
        std::stable_sort(objects.begin(), objects.end(),
                         [&](const auto &a, const auto &b) { return rank(a) < rank(b); });
    }
    return withDraft ? withPictureDraft(state, std::move(objects)) : objects;
}

const std::vector<excelengine::SourceDrawing> &drawings(EditorState &state,
                                                        const Document &document) {
    // Unlike `pictures`, this hands out a reference into the caches and no copy, so use it before
    // the drawings are refreshed again.
    state.caches().refreshDrawings(document, state.history().revision().get(),
                                   state.sheetSelection().sheetIndex().get());
    noteUnreadDrawings(state, state.caches().drawingFailure());
    return state.caches().cachedDrawings();
}

SelectionSummary selectionSummary(EditorState &state, const zedaridev::Workbook &workbook) {
    const zedaridev::CellRange range = state.sheetSelection().selection();
    const std::int64_t shown = state.sheetSelection().sheetIndex().get();
    // Everything the totals depend on is in the key: cell values through the revision, flags and
    // flag focus through the display revision, then the sheet and the range. A new input to the
    // sum has to be added here, or old totals would be returned.
    std::string key = std::to_string(state.history().revision().get()) + ":"
                      + std::to_string(state.display().displayRevision().get()) + ":"
                      + std::to_string(shown) + ":" + range.description();
    if (key == state.caches().summaryKey())
        return state.caches().cachedSummary();
    auto &session = calculationSession(state, workbook);

    // The cast makes a negative index huge, so one comparison rejects both ends. Without a sheet
    // no flags apply, and a large selection gives an empty summary.
    const zedaridev::Sheet *sheet = static_cast<std::uint64_t>(shown) < workbook.sheets.size()
                                        ? &workbook.sheets[shown]
                                        : nullptr;
    // Null means no restriction in that direction. An empty flag set is treated the same way, so
    // flagging only rows leaves all columns counted; with both set, a cell needs its row and its
    // column flagged.
    const FlagSet *rows = nullptr;
    const FlagSet *columns = nullptr;
    if (state.display().focusFlags().get() && sheet) {
        const auto &rowFlagsBySheet = state.display().rowFlags().get();
        const auto &columnFlagsBySheet = state.display().columnFlags().get();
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
        // Values that give no number, such as plain text, add neither to the count nor to the sum.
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
    // A block of 64 by 64 cells is exactly 4096 and is still walked; 64 by 65 takes the path over
    // stored cells, whose cost follows the content and not the size of the selection.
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
            // As soon as the sheet has a spill, stored values go through the session as well,
            // because the spill may cover them.
            if (spills.empty() && stored && stored->kind() != zedaridev::CellValue::Kind::formula) {
                if (shownRowAndColumn(row, column))
                    add(*stored);
            } else {
                count(row, column);
            }
        });
        // Spilled cells that are not stored: a stored one was counted above.
        for (const auto &[anchor, spill] : spills) {
            // Cuts the spill down to the selection: a spill over rows 1 to 10 and a selection from
            // row 5 give rows 5 to 10. Where they do not meet, the start lies past the end and the
            // loops do not run.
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
    state.caches().setSummary(std::move(key), summary);
    return summary;
}

std::int64_t renderRevision(const EditorState &state) {
    // Unsigned arithmetic wraps instead of overflowing.
    const std::uint64_t draftPart = state.pictureSelection().pictureDraft().get()
                                        ? state.pictureSelection().pictureDraftGeneration()
                                        : 0;
    // Revision 2 with display revision 5 and no draft gives (2 * 1000003 + 5) * 31 = 62000341; a
    // draft at generation 3 gives 62000344. When the draft goes, the value returns to the first,
    // as its generation counts only while it exists.
    const std::uint64_t value =
        (static_cast<std::uint64_t>(state.history().revision().get()) * 1000003u
         + static_cast<std::uint64_t>(state.display().displayRevision().get()))
            * 31u
        + draftPart;
    return static_cast<std::int64_t>(value);
}

void updateViewport(EditorState &state, const zedaridev::Rect &rect, double headerWidth,
                    double headerHeight) {
    state.viewportState().setViewport(rect);
    state.viewportState().setViewportSize(zedaridev::Size{rect.width, rect.height});
    // `rect` includes the headers, so its origin is moved back by their size to get positions in
    // the cells' own coordinates.
    const zedaridev::Rect visible{rect.x - headerWidth, rect.y - headerHeight, rect.width,
                                  rect.height};
    // Clamped at zero like the region itself; otherwise a view at the top left corner would never
    // count as contained and would rebuild the region on every call.
    const double grownMinX = std::max(visible.minX() - 128, 0.0);
    const double grownMinY = std::max(visible.minY() - 128, 0.0);
    const double grownMaxX = visible.maxX() + 128;
    const double grownMaxY = visible.maxY() + 128;
    const zedaridev::Rect current = state.viewportState().drawnRegion().peek();
    const bool contains = current.minX() <= grownMinX && current.minY() <= grownMinY
                          && current.maxX() >= grownMaxX && current.maxY() >= grownMaxY;
    const double visibleWidth = std::abs(visible.width);
    const double visibleHeight = std::abs(visible.height);
    // Gives up a region far larger than the view needs, as after the window shrinks. A region
    // built below spans at most about three views plus snapping, which stays under this limit, so
    // it is not rebuilt at once.
    const bool oversized = std::abs(current.width) > 4 * visibleWidth + 1024
                           || std::abs(current.height) > 4 * visibleHeight + 1024;
    if (!contains || oversized) {
        // Adds one view, or at least one tile, on each side and snaps outwards. A view from 960 to
        // 1760 gives a region from 0 to 2560, which then lasts until the view's right edge passes
        // 2432.
        const double w = std::max(visibleWidth, tileSide);
        const double h = std::max(visibleHeight, tileSide);
        const double x = std::max(std::floor((visible.minX() - w) / tileSide) * tileSide, 0.0);
        const double y = std::max(std::floor((visible.minY() - h) / tileSide) * tileSide, 0.0);
        const double width =
            std::max(std::ceil((visible.maxX() + w) / tileSide) * tileSide - x, tileSide);
        const double height =
            std::max(std::ceil((visible.maxY() + h) / tileSide) * tileSide - y, tileSide);
        state.viewportState().setDrawnRegion(zedaridev::Rect{x, y, width, height});
    }
    // While scrolling, nothing is requested, and an unchanged viewport does not start another
    // wait.
    if (!state.viewportState().scrolling()
        && state.viewportState().settledViewport().peek() != state.viewportState().viewport())
        settle(state);
}

void settle(EditorState &state) {
    const std::uint64_t generation = state.viewportState().requestSettle();
    const auto apply = [&state, generation] {
        // Both conditions are checked when the wait ends, not when it starts: only the latest
        // request may publish, and not during a scroll that began meanwhile. The viewport is read
        // at that time too, so the newest one is taken.
        if (state.viewportState().settleGeneration() != generation
            || state.viewportState().scrolling())
            return;
        if (state.viewportState().settledViewport().peek() != state.viewportState().viewport())
            state.viewportState().setSettledViewport(state.viewportState().viewport());
    };
    // Without a scheduler there is no wait and the viewport settles within this call.
    if (!state.caches().scheduler()) {
        apply();
        return;
    }
    // `apply` refers to `state` without owning it and must not outlive it; the `lifetime()` handed
    // over here belongs to that viewport state.
    state.caches().scheduler()->postAfter(settleDelay, state.viewportState().lifetime(), apply);
}

void updateTileGeneration(EditorState &state, const excellayout::SheetGeometry &geometry,
                          const std::optional<zedaridev::CellRef> &frozen, double zoomFactor) {
    const excelmodel::Size size = geometry.size();
    // Holds what a tile's own key leaves out: content, sheet, zoom, formula display, sheet size
    // and freeze position. Anything new that changes how a tile looks belongs in this key or in
    // `renderRevision`.
    std::string key = std::to_string(renderRevision(state)) + ":"
                      + std::to_string(state.sheetSelection().sheetIndex().get()) + ":"
                      + keyNumber(zoomFactor) + ":"
                      + (state.panels().showFormulas().get() ? "true" : "false") + ":"
                      + keyNumber(size.width) + ":" + keyNumber(size.height) + ":"
                      + (frozen ? frozen->description() : std::string());
    state.caches().startTileGeneration(std::move(key));
}

excelmodel::ExcelScene tileScene(EditorState &state, std::int64_t column, std::int64_t row,
                                 GridPane pane, const Document &document,
                                 const excellayout::SheetGeometry &geometry,
                                 const std::optional<zedaridev::CellRef> &frozen,
                                 double zoomFactor) {
    const PaneTile key{pane, TileKey{column, row}};
    if (const auto found = state.caches().tileScenes().find(key);
        found != state.caches().tileScenes().end())
        return found->second;
    // Tiles have a fixed size on screen, so their side in sheet units shrinks with the zoom, which
    // must not be zero. At zoom 2 the side is 128, and column 3 covers 384 to 512, laid out from
    // 380 to 516.
    const double side = tileSide / zoomFactor;
    const zedaridev::Rect tile{static_cast<double>(column) * side, static_cast<double>(row) * side,
                               side, side};
    const zedaridev::Rect laidOut{tile.x - tileMargin, tile.y - tileMargin, side + 2 * tileMargin,
                                  side + 2 * tileMargin};
    auto &session = calculationSession(state, document.workbook());
    const auto &shapes = drawings(state, document);
    const auto shownPictures = pictures(state, document, true);
    excelmodel::ExcelScene scene = excellayout::ExcelLayoutEngine::layout(
        document.workbook(), state.sheetSelection().sheetIndex().get(), geometry,
        state.panels().showFormulas().get(), &session, shapes, shownPictures, laidOut);
    // The layout ran on the widened rectangle; the scene is set back to the tile proper so that
    // the margin does not count as part of it.
    scene.viewport = tile;
    // Tiles add their notes to one shared sorted list, which is replaced only when this tile
    // brings a note not yet in it. The diagnostics have to be sorted as well for both set
    // operations.
    if (!std::ranges::includes(state.caches().tileNotes().peek(), scene.diagnostics)) {
        std::vector<std::string> notes;
        std::ranges::set_union(state.caches().tileNotes().peek(), scene.diagnostics,
                               std::back_inserter(notes));
        state.caches().setTileNotes(std::move(notes));
    }
    if (frozen) {
        // The same tile can be asked for in several panes, so cells of the other panes are removed
        // before it is stored under its pane. Without a freeze the scene is kept whole.
        const FrozenSplit split = *frozenSplit(geometry, frozen, false);
        std::erase_if(scene.cells, [&](const auto &cell) {
            return !inPane(pane, cell, *frozen, split.width, split.height);
        });
    }
    return state.caches().storeTileScene(key, std::move(scene));
}

excelmodel::ExcelScene viewportScene(EditorState &state, const Document &document,
                                     const excellayout::SheetGeometry &geometry,
                                     const zedaridev::Rect &rect) {
    auto &session = calculationSession(state, document.workbook());
    const auto &shapes = drawings(state, document);
    const auto shownPictures = pictures(state, document, true);
    // Takes the rectangle as given, with no margin, pane filter or tile notes. The render revision
    // is passed so that the layout cache can tell scenes apart after an edit, a view change or a
    // move of the picture draft.
    return state.caches().layoutCache().scene(
        document.workbook(), state.sheetSelection().sheetIndex().get(), geometry,
        renderRevision(state), state.panels().showFormulas().get(), &session, shapes, shownPictures,
        rect);
}

} // namespace tavelle
