#pragma once

#include "ExcelLayout/SheetGeometry.h"
#include "Tavelle/state/ViewportState.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// What the grid draws over its tiles on every click and keystroke, decided from the editor
/// state: the selection box, the marquee of a pending move, the boxes of the references of the
/// formula being typed, whether the picture layer is there, and the frame of the in-cell editor.
///
/// Three coordinate systems meet here. Sheet points are the geometry's. Canvas pixels are the
/// grid document's: (w + zoom × x, h + zoom × y), where `zoom` is the grid scale (pixels per
/// sheet point) and w × h the header margin in pixels (`GridChrome`). Layer points lie inside a
/// stack scaled by the zoom about its top-left corner: (x + w ÷ zoom, y + h ÷ zoom), so canvas =
/// zoom × layer and the header margin keeps its size at every zoom. Boxes are given in layer
/// points.
namespace tavelle {

class EditorState;
class WorkbookViewState;

/// The canvas's size at `zoom`: the sheet plus the header margin, which does not grow.
zedaridev::Size canvasSize(const excellayout::SheetGeometry &geometry, double zoom,
                           GridChrome chrome = {});

/// The range with each row bound capped at the layout's last row and each column bound at its
/// last column, so that a range reaching past the laid-out area is drawn up to its edge.
zedaridev::CellRange clampedRange(zedaridev::CellRange range,
                                  const excellayout::SheetGeometry &geometry);

/// The frame in layer points of a box over `rect` (sheet points): at least 1 × 1, so a hidden
/// line still shows where it is.
zedaridev::Rect overlayBoxFrame(const zedaridev::Rect &rect, double zoom, GridChrome chrome = {});

/// How one box is drawn. Line widths and dashes are points of chrome, given in layer points, so
/// on screen they are the same at every zoom; the outline lies inside the frame.
struct OverlayBox {
    enum class Kind {
        /// The selection: accent outline 2 points wide over an accent fill.
        selection,
        /// A pending move: accent outline 2 points wide, dashed 6 on 4 off, no fill.
        marquee,
        /// A reference of the formula: outline 1.5 points wide in its colour, over a fill.
        reference,
        /// The reference pointed at last: 2 points wide, dashed 5 on 3 off.
        activeReference,
    };
    Kind kind = Kind::selection;
    zedaridev::Rect frame;
    /// The reference's position among all references of the formula (its colour is that
    /// modulo 7); 0 for the other kinds.
    std::int64_t offset = 0;
    friend bool operator==(const OverlayBox &, const OverlayBox &) = default;
};

/// The outline's width of a kind of box, and its dash pattern (empty for a solid line), in
/// layer points at `zoom`.
double overlayLineWidth(OverlayBox::Kind kind, double zoom, GridChrome chrome = {});
std::vector<double> overlayDashes(OverlayBox::Kind kind, double zoom, GridChrome chrome = {});
/// Whether a kind of box is filled (at opacity 0.08 of its colour).
bool overlayFilled(OverlayBox::Kind kind);

/// The number of colours references cycle through.
inline constexpr std::int64_t formulaReferenceColorCount = 7;

/// The frame of the in-cell editor in layer points, and the cell rectangle it grows from.
struct CellEditorFrame {
    zedaridev::Rect frame;
    /// The editor's text wraps inside its width (a wrapping style or a line break in the
    /// draft).
    bool wraps = false;
    friend bool operator==(const CellEditorFrame &, const CellEditorFrame &) = default;
};

/// Whether `text` holds a line break: U+000A, U+000B, U+000C, U+000D, U+0085, U+2028 or U+2029.
bool containsLineBreak(std::string_view text);

/// The editor's width in layer points for a focus cell `cellWidth` wide: the cell's width and at
/// least 20 when the text wraps; otherwise also room for the one-line text plus 16 points.
double cellEditorWidth(double cellWidth, bool wraps, double textWidth);

/// The in-cell editor's frame while a cell is edited in the cell (not in the formula bar) on
/// the shown sheet: at the focus cell's (or its merge's) top-left corner, as high as the cell
/// and at least 18 points, as wide as `cellEditorWidth` for the one-line draft measured in the
/// focus cell's style.
std::optional<CellEditorFrame> cellEditorOverlay(WorkbookViewState &view,
                                                 const excellayout::SheetGeometry &geometry);

/// Everything the canvas shows over the tiles for one update.
struct CanvasOverlays {
    std::optional<OverlayBox> selection;
    std::optional<OverlayBox> marquee;
    std::vector<OverlayBox> references;
    bool pictureLayer = false;
    std::optional<CellEditorFrame> editor;
    friend bool operator==(const CanvasOverlays &, const CanvasOverlays &) = default;
};

/// The reference boxes of the draft on the shown sheet `shownSheet`: none unless a cell is
/// edited and the draft begins with "="; a reference without a sheet belongs to the edited
/// sheet; sheet names match without regard to letter case. Boxes keep their position among all
/// references, shown or not, and the reference the last pointing inserted on this sheet is
/// active.
std::vector<OverlayBox> formulaReferenceLayer(const EditorState &state,
                                              const zedaridev::Workbook &workbook,
                                              const std::string &shownSheet,
                                              const excellayout::SheetGeometry &geometry);

/// The sheet rectangle a selection is boxed by: the cell's merge for a single selected cell, the
/// clamped range as selected otherwise.
zedaridev::Rect selectionRect(const zedaridev::CellRange &selection,
                              const excellayout::SheetGeometry &geometry);

/// The selection box: `selectionRect` of the selection; none while a picture is selected or the
/// edit is on another sheet.
std::optional<OverlayBox> selectionLayer(const EditorState &state,
                                         const excellayout::SheetGeometry &geometry);
/// The marquee of the pending move, only on the sheet of exactly its name.
std::optional<OverlayBox> moveMarquee(const EditorState &state, const std::string &shownSheet,
                                      const excellayout::SheetGeometry &geometry);
/// Whether the picture layer is there: editing mode, no cell edited, and pictures to show.
bool showsPictureLayer(const EditorState &state, bool hasPictures);

/// The layers of the canvas for the window's state: the selection, the marquee, the reference
/// boxes, whether pictures are shown and the in-cell editor's frame, which fits the one-line
/// draft measured in the focus cell's style.
CanvasOverlays canvasLayers(WorkbookViewState &view, const excellayout::SheetGeometry &geometry,
                            bool hasPictures);

} // namespace tavelle
