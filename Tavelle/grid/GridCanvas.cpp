/*
 * Works out, from the editor state and the sheet geometry, what is laid over the grid's tiles,
 * without drawing anything itself. `canvasLayers` gathers one result per overlay, all from the
 * same geometry and shown sheet. Ranges are first clamped to the layout, then turned into sheet
 * rectangles, and finally shifted past the headers into layer points. Because the zoom is applied
 * to the whole layer later, sizes meant to stay constant on screen are divided by it here. The
 * zoom must therefore not be zero.
 */
#include "Tavelle/grid/GridCanvas.h"

#include "Tavelle/grid/FormulaReferences.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorState.h"
#include "Tavelle/state/ShownSheet.h"
#include "Tavelle/state/WorkbookViewState.h"

#include <QString>

#include <algorithm>

namespace tavelle {

using excellayout::SheetGeometry;
using zedaridev::CellRange;
using zedaridev::Rect;

// The header is divided by the zoom and then multiplied back, so it keeps its size: a sheet 1000
// wide with a header 40 wide at zoom 2 gives (1000 + 20) × 2 = 2040.
zedaridev::Size canvasSize(const SheetGeometry &geometry, double zoom, GridChrome chrome) {
    const zedaridev::Size sheet = geometry.size();
    return {(sheet.width + chrome.headerWidth() / zoom) * zoom,
            (sheet.height + chrome.headerHeight() / zoom) * zoom};
}

// Only upper bounds are capped. A range lying wholly past the last row collapses onto that row
// instead of vanishing, so callers still get a box at the edge.
CellRange clampedRange(CellRange range, const SheetGeometry &geometry) {
    range.minRow = std::min(range.minRow, geometry.rowCount());
    range.maxRow = std::min(range.maxRow, geometry.rowCount());
    range.minColumn = std::min(range.minColumn, geometry.columnCount());
    range.maxColumn = std::min(range.maxColumn, geometry.columnCount());
    return range;
}

// With a header 40 wide and zoom 2, sheet x = 100 becomes 120 in layer points, which the layer's
// scaling brings to 240 = 40 + 2 × 100 on the canvas. The minimum size is in layer points too, so
// it grows with the zoom.
Rect overlayBoxFrame(const Rect &rect, double zoom, GridChrome chrome) {
    return {rect.minX() + chrome.headerWidth() / zoom, rect.minY() + chrome.headerHeight() / zoom,
            std::max(rect.width, 1.0), std::max(rect.height, 1.0)};
}

double overlayLineWidth(OverlayBox::Kind kind, double zoom, GridChrome chrome) {
    // Dividing by the zoom cancels the layer's later scaling; without it, outlines would thicken
    // as the user zooms in.
    return chrome.pixels(kind == OverlayBox::Kind::reference ? 1.5 : 2) / zoom;
}

std::vector<double> overlayDashes(OverlayBox::Kind kind, double zoom, GridChrome chrome) {
    switch (kind) {
    case OverlayBox::Kind::marquee:
        return {chrome.pixels(6) / zoom, chrome.pixels(4) / zoom};
    case OverlayBox::Kind::activeReference:
        return {chrome.pixels(5) / zoom, chrome.pixels(3) / zoom};
    // Solid kinds are listed rather than caught by a `default`, and leave the switch for the empty
    // pattern below. A new kind would also end up solid unless it is given a case.
    case OverlayBox::Kind::selection:
    case OverlayBox::Kind::reference:
        break;
    }
    return {};
}

bool overlayFilled(OverlayBox::Kind kind) {
    return kind != OverlayBox::Kind::marquee;
}

bool containsLineBreak(std::string_view text) {
    // Decoding comes first because the raw bytes mislead: 0x85 is also the second byte of "Å" in
    // UTF-8, and U+2028 takes three bytes. Every break looked for fits one UTF-16 unit, so
    // checking unit by unit is enough and surrogate halves cannot match.
    const QString units = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return std::any_of(units.begin(), units.end(), [](QChar unit) {
        switch (unit.unicode()) {
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x85:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
        }
    });
}

double cellEditorWidth(double cellWidth, bool wraps, double textWidth) {
    if (wraps)
        return std::max(cellWidth, 20.0);
    // A cell 64 wide with text 100 wide gives 116; with text 30 wide the cell's own 64 wins. While
    // the text wraps, `textWidth` plays no part, so the caller may pass 0.
    return std::max({cellWidth, textWidth + 16, 20.0});
}

std::vector<OverlayBox> formulaReferenceLayer(const EditorState &state,
                                              const zedaridev::Workbook &workbook,
                                              const std::string &shownSheet,
                                              const SheetGeometry &geometry) {
    const std::string &draft = state.cellDraft().draft().get();
    if (!state.cellDraft().editing().get() || !draft.starts_with('='))
        return {};
    // The sheet being edited can differ from the one on screen, since the user may switch sheets
    // to point at cells. Without a recorded edit sheet, the current one is used.
    const std::int64_t edited =
        state.cellDraft().editSheet().get().value_or(state.sheetSelection().sheetIndex().get());
    // The index must be checked before it is used to look up the name below.
    if (edited < 0 || edited >= static_cast<std::int64_t>(workbook.sheets.size()))
        return {};
    const QString home =
        QString::fromStdString(workbook.sheets[static_cast<std::size_t>(edited)].name);
    const QString shown = QString::fromStdString(shownSheet);
    const double zoom = state.viewportState().gridScale();
    const auto point = state.cellDraft().formulaPoint().get();
    const std::int64_t shownIndex = state.sheetSelection().sheetIndex().get();

    std::vector<OverlayBox> boxes;
    const auto tokens = FormulaReferences::tokens(QString::fromStdString(draft));
    // Counts every token, including those skipped for lying on another sheet, because the offset
    // picks the colour. For =A1+Other!B2+C3 shown on the edited sheet, the boxes get offsets 0 and
    // 2, so C3 keeps its colour whichever sheet is shown.
    for (std::size_t offset = 0; offset < tokens.size(); ++offset) {
        const auto &token = tokens[offset];
        const QString target = token.sheet ? QString::fromStdString(*token.sheet) : home;
        if (target.compare(shown, Qt::CaseInsensitive) != 0)
            continue;
        // The token must match the recorded one in both position and length, so a reference to the
        // same cells elsewhere in the formula is not marked. The sheet is compared by index here,
        // unlike the name comparison above.
        const bool active =
            point && point->sheet == shownIndex
            && point->token.location == static_cast<std::int64_t>(token.range.location)
            && point->token.length == static_cast<std::int64_t>(token.range.length);
        boxes.push_back({active ? OverlayBox::Kind::activeReference : OverlayBox::Kind::reference,
                         overlayBoxFrame(geometry.rangeRect(clampedRange(token.cells, geometry)),
                                         zoom, state.viewportState().chromePeek()),
                         static_cast<std::int64_t>(offset)});
    }
    return boxes;
}

Rect selectionRect(const CellRange &selection, const SheetGeometry &geometry) {
    // A single cell goes through `cellRect`, which widens it to its merge, and is not clamped
    // here. Larger selections are boxed as selected, up to the layout's edge.
    return selection.minRow == selection.maxRow && selection.minColumn == selection.maxColumn
               ? geometry.cellRect({selection.minRow, selection.minColumn})
               : geometry.rangeRect(clampedRange(selection, geometry));
}

std::optional<OverlayBox> selectionLayer(const EditorState &state, const SheetGeometry &geometry) {
    if (state.pictureSelection().selectedPicture().get() || !editIsOnCurrentSheet(state))
        return std::nullopt;
    const Rect rect = selectionRect(state.sheetSelection().selection(), geometry);
    return OverlayBox{OverlayBox::Kind::selection,
                      overlayBoxFrame(rect, state.viewportState().gridScale(),
                                      state.viewportState().chromePeek()),
                      0};
}

std::optional<OverlayBox> moveMarquee(const EditorState &state, const std::string &shownSheet,
                                      const SheetGeometry &geometry) {
    const auto &move = state.sheetSelection().pendingMove().get();
    // The geometry belongs to the shown sheet, so a move pending on another sheet would be boxed
    // at unrelated cells.
    if (!move || move->sheet != shownSheet)
        return std::nullopt;
    return OverlayBox{OverlayBox::Kind::marquee,
                      overlayBoxFrame(geometry.rangeRect(clampedRange(move->range, geometry)),
                                      state.viewportState().gridScale(),
                                      state.viewportState().chromePeek()),
                      0};
}

bool showsPictureLayer(const EditorState &state, bool hasPictures) {
    return state.display().isEditMode().get() && !state.cellDraft().editing().get() && hasPictures;
}

std::optional<CellEditorFrame> cellEditorOverlay(WorkbookViewState &view,
                                                 const SheetGeometry &geometry) {
    EditorState &state = view.state();
    // All three conditions must hold: a cell is being edited, the text is not being typed in the
    // formula bar, and the edit belongs to the sheet on screen.
    if (!state.cellDraft().editing().get() || view.gridFocus().editsInFormulaBar()
        || !editIsOnCurrentSheet(state))
        return std::nullopt;
    const double zoom = state.viewportState().gridScale();
    const GridChrome chrome = state.viewportState().chromePeek();
    const zedaridev::CellRef focus = state.sheetSelection().focus().get();
    const Rect cell = geometry.cellRect(focus);
    const zedaridev::CellStyle style = focusedCellStyle(view);
    const std::string &draft = state.cellDraft().draft().get();
    // A line break in the draft forces wrapping even if the style does not ask for it, since the
    // one-line measurement below would not fit such text.
    const bool wraps = style.alignment.wrapsText || containsLineBreak(draft);
    // Measuring is skipped when wrapping, as the width then ignores it. The draft is passed as a
    // text value, so a formula is measured as typed.
    const double textWidth =
        wraps
            ? 0
            : cellTextSize(view, focus.row, focus.column,
                           zedaridev::Cell(zedaridev::CellValue::text(draft), style), std::nullopt)
                  .width;
    // The minimum width and height are in layer points, so they scale with the zoom like the cell.
    // A cell 10 high still gets an editor 18 high, which reaches below its bottom edge.
    return CellEditorFrame{
        {cell.minX() + chrome.headerWidth() / zoom, cell.minY() + chrome.headerHeight() / zoom,
         cellEditorWidth(cell.width, wraps, textWidth), std::max(cell.height, 18.0)},
        wraps};
}

// Each layer decides for itself whether it appears, so the order of these calls does not matter.
CanvasOverlays canvasLayers(WorkbookViewState &view, const SheetGeometry &geometry,
                            bool hasPictures) {
    EditorState &state = view.state();
    const std::string shownSheet = view.sheet().name;
    CanvasOverlays layers;
    layers.selection = selectionLayer(state, geometry);
    layers.marquee = moveMarquee(state, shownSheet, geometry);
    layers.references = formulaReferenceLayer(state, view.workbook(), shownSheet, geometry);
    layers.pictureLayer = showsPictureLayer(state, hasPictures);
    layers.editor = cellEditorOverlay(view, geometry);
    return layers;
}

} // namespace tavelle
