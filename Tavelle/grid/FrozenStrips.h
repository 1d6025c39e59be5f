#pragma once

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/state/ViewportState.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The frozen rows and columns of the shown sheet: how much of the sheet stays on screen while
/// the body scrolls, the three strips laid over the frozen tiles (the rows above the split, the
/// columns left of it and the corner where they meet), and the cells of a strip that take clicks
/// and carry the accessibility elements. Rectangles are in sheet points unless a name says
/// otherwise; canvas points are sheet points × zoom plus the header margin (`GridChrome`).
///
/// Pure functions of their arguments; safe on any thread.
namespace tavelle {

/// The document and shown sheet of one window update, handed to the builders of the frozen
/// strips and the header strips so that they all work on the same snapshot.
struct GridFrame {
    excelengine::ExcelDocument document;
    zedaridev::Sheet sheet;
};

/// The frozen area of the shown sheet: the first unfrozen row and column (the sheet's
/// `freezePanes` cell) and, in sheet points, the width of the frozen columns and the height of
/// the frozen rows.
struct FrozenSplit {
    std::int64_t row = 1;
    std::int64_t column = 1;
    double width = 0;
    double height = 0;
    friend bool operator==(const FrozenSplit &, const FrozenSplit &) = default;
};

/// The split of a sheet frozen at `freezePanes`: none without one or under flag focus. A split
/// beyond the laid-out rows or columns freezes all the layout covers along that axis.
std::optional<FrozenSplit> frozenSplit(const excellayout::SheetGeometry &geometry,
                                       const std::optional<zedaridev::CellRef> &freezePanes,
                                       bool focusFlags);
/// The split of the frame's sheet.
std::optional<FrozenSplit> frozenSplit(const excellayout::SheetGeometry &geometry,
                                       const GridFrame &frame, bool focusFlags);

/// The scroll offset along one axis (rows when `rows`; canvas points past the headers) at which
/// the body starts with a whole row or column right after the frozen ones: the first such
/// offset at or after `offset` when `forward`, the last at or before it otherwise. An offset
/// within half a point of one is taken as on it. `offset` itself when nothing is frozen along
/// the axis or it lies past the laid-out sheet.
double wholeBodyStart(const excellayout::SheetGeometry &geometry, const FrozenSplit &split,
                      bool rows, double offset, double zoom, bool forward);

/// One of the three pieces laid over the frozen tiles.
enum class FrozenPiece {
    /// The frozen rows right of the frozen columns; follows horizontal scrolling.
    top,
    /// The frozen columns below the frozen rows; follows vertical scrolling.
    left,
    /// Where both meet; never moves.
    corner,
};

/// A piece, the part of the sheet it shows and where its top-left corner lies in canvas points.
struct FrozenStrip {
    FrozenPiece piece = FrozenPiece::top;
    zedaridev::Rect rect;
    bool followsX = false;
    bool followsY = false;
    zedaridev::Point origin;
    friend bool operator==(const FrozenStrip &, const FrozenStrip &) = default;
};

/// The pieces of a split over a sheet of `sheetSize` at `zoom`: the top strip when rows are
/// frozen, the left strip when columns are, the corner when both are; in that order.
std::vector<FrozenStrip> frozenStrips(const FrozenSplit &split, zedaridev::Size sheetSize,
                                      double zoom, GridChrome chrome = {});

/// The part of a strip inside the settled viewport (canvas points): along an axis the strip
/// follows, the viewport's extent less the header margin; along the other the strip's own. None
/// when nothing of the strip is visible.
std::optional<zedaridev::Rect> frozenVisiblePart(const FrozenStrip &strip,
                                                 const zedaridev::Rect &settledViewport,
                                                 double zoom, GridChrome chrome = {});

/// The selection box of a strip in the strip's own screen points (zoom × (sheet point − strip
/// top-left)), at least 1 × 1; none when the selection rectangle misses the strip. The box is
/// drawn whole and clipped by the strip.
std::optional<zedaridev::Rect> frozenSelectionBox(const zedaridev::Rect &selection,
                                                  const zedaridev::Rect &strip, double zoom);

/// One clickable cell of a strip: its frame in the strip's own screen points and its
/// accessibility label (the A1 text) and identifier ("frozen-cell-" and the A1 text).
struct FrozenCell {
    zedaridev::CellRef cell;
    zedaridev::Rect frame;
    std::string label;
    std::string identifier;
    friend bool operator==(const FrozenCell &, const FrozenCell &) = default;
};

/// The accessibility identifier of a frozen cell.
std::string frozenCellIdentifier(zedaridev::CellRef cell);

/// The cell of row and column of a strip: its own rectangle (merges ignored, so every cell of a
/// merge is a target of its own) clipped to the strip; none when they do not meet.
std::optional<FrozenCell> frozenCellButton(std::int64_t row, std::int64_t column,
                                           const excellayout::SheetGeometry &geometry,
                                           const zedaridev::Rect &strip, double zoom);
/// The cells of one row within the visible part, columns ascending; hidden columns get none.
std::vector<FrozenCell> frozenRowCells(std::int64_t row, const excellayout::SheetGeometry &geometry,
                                       const zedaridev::Rect &visible, const zedaridev::Rect &strip,
                                       double zoom);
/// Every cell of the visible part of a strip, rows then columns ascending.
std::vector<FrozenCell> frozenCells(const excellayout::SheetGeometry &geometry,
                                    const zedaridev::Rect &strip, const zedaridev::Rect &visible,
                                    double zoom);

/// The cell under a point of a strip's own screen points, the top-left cell of a merge for a
/// point inside one; none outside the sheet.
std::optional<zedaridev::CellRef> frozenStripCell(const excellayout::SheetGeometry &geometry,
                                                  zedaridev::Point location,
                                                  const zedaridev::Rect &strip, double zoom);

} // namespace tavelle
