/*
 * Turns a sheet's freeze cell into the pieces that stay put while the body scrolls, and converts
 * between sheet points and each piece's own screen points. A split is measured first from the
 * geometry's cumulative offsets. The strips are built from that split, a strip and the viewport
 * give its visible part, and that part selects the cells to build. Nothing is kept between calls,
 * so the caller must pass the same geometry, zoom and chrome through the whole chain for the
 * results to line up. Several functions divide by the zoom without checking it, so it must be
 * positive.
 */
#include "Tavelle/grid/FrozenStrips.h"

#include <algorithm>
#include <cmath>

namespace tavelle {

namespace {

using zedaridev::CellRef;
using zedaridev::Rect;

/// The offset at the start of line `index` (1-based), capped at the layout's far edge.
double offsetBefore(const std::vector<double> &offsets, std::int64_t index) {
    // An empty vector has no last entry to clamp to, so it is answered before the size is reduced
    // by one.
    if (offsets.empty())
        return 0;
    const auto count = static_cast<std::int64_t>(offsets.size()) - 1;
    return offsets[static_cast<std::size_t>(std::clamp<std::int64_t>(index - 1, 0, count))];
}

/// The common part of two rectangles; none when they lie apart (touching edges give a
/// rectangle of no width or height).
std::optional<Rect> intersection(const Rect &a, const Rect &b) {
    const double left = std::max(a.minX(), b.minX());
    const double right = std::min(a.maxX(), b.maxX());
    const double top = std::max(a.minY(), b.minY());
    const double bottom = std::min(a.maxY(), b.maxY());
    // The comparison is strict so that a hidden row or column, which has no extent, still yields a
    // rectangle. Callers that need a real area must test width and height themselves.
    if (right < left || bottom < top)
        return std::nullopt;
    return Rect{left, top, right - left, bottom - top};
}

} // namespace

std::optional<FrozenSplit> frozenSplit(const excellayout::SheetGeometry &geometry,
                                       const std::optional<CellRef> &freezePanes, bool focusFlags) {
    if (!freezePanes || focusFlags)
        return std::nullopt;
    // Only the width and height are capped by the layout; row and column stay exactly as the
    // freeze cell gives them and may lie past the last laid-out line.
    return FrozenSplit{freezePanes->row, freezePanes->column,
                       offsetBefore(geometry.columnOffsets(), freezePanes->column),
                       offsetBefore(geometry.rowOffsets(), freezePanes->row)};
}

std::optional<FrozenSplit> frozenSplit(const excellayout::SheetGeometry &geometry,
                                       const GridFrame &frame, bool focusFlags) {
    return frozenSplit(geometry, frame.sheet.freezePanes(), focusFlags);
}

double wholeBodyStart(const excellayout::SheetGeometry &geometry, const FrozenSplit &split,
                      bool rows, double offset, double zoom, bool forward) {
    const double frozen = rows ? split.height : split.width;
    const std::vector<double> &offsets = rows ? geometry.rowOffsets() : geometry.columnOffsets();
    // The negated comparisons also catch NaN, which a plain `<= 0` would let through. Fewer than
    // two offsets means there is not a single line to align to.
    if (!(frozen > 0) || !(zoom > 0) || !std::isfinite(offset) || offsets.size() < 2)
        return offset;
    // Within half a point of a boundary counts as on it, so rounding to whole points never
    // steps a row further.
    const double slack = 0.5 / zoom;
    // The sheet position of the first body line at this scroll offset. With rows 20 high, 40
    // frozen, zoom 2 and offset 50, it is 25 + 40 = 65, moved to 64.75 going forward or 65.25
    // going back.
    const double first = offset / zoom + frozen + (forward ? -slack : slack);
    // Leaving here for positions at or past the end also keeps `offsets[index]` below within the
    // vector.
    if (first >= offsets.back())
        return offset;
    const auto index = static_cast<std::size_t>(excellayout::SheetGeometry::index(offsets, first));
    const double top = offsets[index - 1];
    // Going forward, a row already begun is skipped and the next one taken. In the example the row
    // spans 60 to 80, so forward gives (80 − 40) × 2 = 80 and backward gives (60 − 40) × 2 = 40.
    const double start = forward && top < first ? offsets[index] : top;
    // A start inside the frozen lines would give a negative offset, so the result stops at 0.
    return std::max(start - frozen, 0.0) * zoom;
}

// A strip's `rect` is in sheet points while its `origin` is in canvas points, so only the origin
// is multiplied by the zoom. The header margin is added unscaled: 60 points of frozen columns at
// zoom 2 with a header 40 wide put the top strip at x = 160. The extents are held at 0 or more in
// case the split is larger than `sheetSize`.
std::vector<FrozenStrip> frozenStrips(const FrozenSplit &split, zedaridev::Size sheetSize,
                                      double zoom, GridChrome chrome) {
    const double w = split.width, h = split.height;
    const double headerWidth = chrome.headerWidth(), headerHeight = chrome.headerHeight();
    std::vector<FrozenStrip> strips;
    if (h > 0)
        strips.push_back({FrozenPiece::top,
                          {w, 0, std::max(sheetSize.width - w, 0.0), h},
                          true,
                          false,
                          {zoom * w + headerWidth, headerHeight}});
    if (w > 0)
        strips.push_back({FrozenPiece::left,
                          {0, h, w, std::max(sheetSize.height - h, 0.0)},
                          false,
                          true,
                          {headerWidth, zoom * h + headerHeight}});
    if (w > 0 && h > 0)
        strips.push_back(
            {FrozenPiece::corner, {0, 0, w, h}, false, false, {headerWidth, headerHeight}});
    return strips;
}

std::optional<Rect> frozenVisiblePart(const FrozenStrip &strip, const Rect &settledViewport,
                                      double zoom, GridChrome chrome) {
    const Rect &r = strip.rect;
    // Undoes the canvas mapping. At zoom 2 with a header 40 wide, a viewport starting at 240 gives
    // 120 − 20 = 100 sheet points. Near the sheet's start the result is negative, and the
    // intersection with the strip cuts that off.
    const double x0 =
        strip.followsX ? settledViewport.minX() / zoom - chrome.headerWidth() / zoom : r.minX();
    const double width = strip.followsX ? settledViewport.width / zoom : r.width;
    const double y0 =
        strip.followsY ? settledViewport.minY() / zoom - chrome.headerHeight() / zoom : r.minY();
    const double height = strip.followsY ? settledViewport.height / zoom : r.height;
    return intersection(r, {x0, y0, width, height});
}

std::optional<Rect> frozenSelectionBox(const Rect &selection, const Rect &strip, double zoom) {
    // A selection that only touches the strip's edge is not in it; one of no width (a hidden
    // column) is where it lies.
    const auto common = intersection(selection, strip);
    if (!common || (common->width == 0 && selection.width > 0)
        || (common->height == 0 && selection.height > 0))
        return std::nullopt;
    // Built from the whole selection, not the common part, so x or y can be negative and no false
    // border appears where the strip cuts the box. At zoom 2 a selection from 50 to 150 in a strip
    // starting at 100 gives x = −100 and width 200.
    return Rect{zoom * (selection.minX() - strip.minX()), zoom * (selection.minY() - strip.minY()),
                std::max(zoom * selection.width, 1.0), std::max(zoom * selection.height, 1.0)};
}

std::string frozenCellIdentifier(CellRef cell) {
    return "frozen-cell-" + cell.description();
}

std::optional<FrozenCell> frozenCellButton(std::int64_t row, std::int64_t column,
                                           const excellayout::SheetGeometry &geometry,
                                           const Rect &strip, double zoom) {
    const auto c = intersection(geometry.plainCellRect(row, column), strip);
    // Stricter than `intersection` alone: a hidden line or a cell that merely touches the strip's
    // edge has no area to click.
    if (!c || c->width <= 0 || c->height <= 0)
        return std::nullopt;
    const CellRef cell(row, column);
    return FrozenCell{cell,
                      {zoom * (c->minX() - strip.minX()), zoom * (c->minY() - strip.minY()),
                       zoom * c->width, zoom * c->height},
                      cell.description(),
                      frozenCellIdentifier(cell)};
}

// `visible` only decides which columns are visited, while `strip` does the clipping and sets the
// origin. A cell partly scrolled out therefore keeps its full frame, and frames do not change as
// the viewport moves.
std::vector<FrozenCell> frozenRowCells(std::int64_t row, const excellayout::SheetGeometry &geometry,
                                       const Rect &visible, const Rect &strip, double zoom) {
    std::vector<FrozenCell> cells;
    for (const std::int64_t column : geometry.visibleColumns(visible))
        if (auto button = frozenCellButton(row, column, geometry, strip, zoom))
            cells.push_back(std::move(*button));
    return cells;
}

std::vector<FrozenCell> frozenCells(const excellayout::SheetGeometry &geometry, const Rect &strip,
                                    const Rect &visible, double zoom) {
    std::vector<FrozenCell> cells;
    for (const std::int64_t row : geometry.visibleRows(visible)) {
        auto rowCells = frozenRowCells(row, geometry, visible, strip, zoom);
        // The row's cells are moved because each carries two strings and `rowCells` is dropped
        // right after.
        cells.insert(cells.end(), std::make_move_iterator(rowCells.begin()),
                     std::make_move_iterator(rowCells.end()));
    }
    return cells;
}

std::optional<CellRef> frozenStripCell(const excellayout::SheetGeometry &geometry,
                                       zedaridev::Point location, const Rect &strip, double zoom) {
    // The inverse of the mapping in `frozenCellButton`: at zoom 2, x = 30 in a strip starting at
    // 100 is sheet point 115.
    return geometry.cell({location.x / zoom + strip.minX(), location.y / zoom + strip.minY()});
}

} // namespace tavelle
