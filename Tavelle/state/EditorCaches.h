#pragma once

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ExcelModel/ExcelScene.h"
#include "Tavelle/state/EditorState.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tavelle {

// What the window computes from its document and keeps in the display caches: the
// calculation, the Count and Sum, the shown sheet's pictures and shapes, the viewport and the
// tiles laid out for it.

/// The session of the current `revision`, made over a copy of the workbook when missing.
excelengine::FormulaEvaluator::Session &calculationSession(EditorState &state,
                                                           const zedaridev::Workbook &workbook);
/// A new session for the document an edit is about to store, current for `revision` + 1: the
/// document's own calculation, dated now (the date the document keeps for its save).
void refreshCalculation(EditorState &state, excelengine::ExcelDocument &document);
/// The shown sheet's pictures, read once per (`revision`, `sheetIndex`); a failed read sets
/// `error` once and gives none. With `withDraft`, the drafted picture shows its draft's
/// anchor and SVG.
std::vector<excelengine::SourcePicture>
pictures(EditorState &state, const excelengine::ExcelDocument &document, bool withDraft);
/// What a click selects on the shown sheet: its pictures and the shapes standing in their own
/// anchors, in drawing order (the last is on top), read and cached as `pictures` is. The shapes
/// are drawn from `drawings`; they come here without image, for their frames and handles.
std::vector<excelengine::SourcePicture>
selectableDrawings(EditorState &state, const excelengine::ExcelDocument &document, bool withDraft);
/// The shown sheet's shapes, cached as the pictures are.
const std::vector<excelengine::SourceDrawing> &drawings(EditorState &state,
                                                        const excelengine::ExcelDocument &document);
/// Count and Sum of the numbers in the selection, as calculated; above 4,096 cells only the
/// stored and spilled cells are visited.
SelectionSummary selectionSummary(EditorState &state, const zedaridev::Workbook &workbook);
/// Changes with every document change, view-only change and picture draft.
std::int64_t renderRevision(const EditorState &state);
/// The grid's visible rectangle and the header margin before the cells.
void updateViewport(EditorState &state, const zedaridev::Rect &rect, double headerWidth,
                    double headerHeight);
/// Copies `viewport` into `settledViewport` 0.25 s after the last request, unless scrolling.
void settle(EditorState &state);
/// Starts a new tile generation, emptying `tileScenes`, when what the tiles show changed.
void updateTileGeneration(EditorState &state, const excellayout::SheetGeometry &geometry,
                          const std::optional<zedaridev::CellRef> &frozen, double zoomFactor);
/// The scene of one tile of one pane, laid out once per generation. A copy, which the
/// caller may paint on another thread while the map changes.
excelmodel::ExcelScene tileScene(EditorState &state, std::int64_t column, std::int64_t row,
                                 GridPane pane, const excelengine::ExcelDocument &document,
                                 const excellayout::SheetGeometry &geometry,
                                 const std::optional<zedaridev::CellRef> &frozen,
                                 double zoomFactor);
/// Any rectangle of the shown sheet, in sheet points, through `layoutCache`.
excelmodel::ExcelScene viewportScene(EditorState &state, const excelengine::ExcelDocument &document,
                                     const excellayout::SheetGeometry &geometry,
                                     const zedaridev::Rect &rect);

} // namespace tavelle
