#pragma once

#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/SourceDrawing.h"
#include "ExcelEngine/document/SourcePicture.h"
#include "Tavelle/commands/FillCells.h"
#include "Tavelle/commands/GridStructureCommand.h"
#include "Tavelle/state/EditorState.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavelle {

// The undoable edits of the window's document. Every change to a document goes through
// `performEdit`; the others build their change and hand it over.

/// The most documents `undoStack` keeps after an edit.
inline constexpr std::size_t undoLimit = 100;

/// The one road of every document change, in editing mode only: `mutation` runs on a copy
/// of the window's document; when it throws, only `error` changes (to its sentence); when
/// the copy of a CSV document no longer fits CSV it goes to `csvConversion` and nothing else
/// changes; otherwise the previous document goes onto `undoStack` (the oldest dropped past
/// 100), `redoStack` empties, the copy is stored (with the pending edit removed when
/// `clearsPendingEdit`), a visible sheet stays shown, the calculation is refreshed,
/// `revision` rises by one and `pendingMove` is cleared. Callers compare `revision`
/// before and after to learn whether the edit was applied.
void performEdit(EditorState &state, const WorkbookBinding &file, bool clearsPendingEdit,
                 const std::function<void(excelengine::ExcelDocument &)> &mutation);

/// Commits the draft text: into every cell of `selection` restricted to the flag sets when
/// `wholeSelection` (more than 100,000 cells are refused before anything is written), else
/// into `focusedCell`, as rich text when `richTextChanged` is set. Clears the pending edit.
void applyDraftInput(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                     bool wholeSelection, const zedaridev::CellRange &selection,
                     const FlagSet *rows, const FlagSet *columns, const std::string &text,
                     zedaridev::CellRef focusedCell);
void performPageOrientation(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                            bool landscape);
/// A column width in characters.
void setColumnWidths(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                     std::int64_t column, double width);
/// A row height in points.
void setRowHeights(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                   std::int64_t row, double height);
/// Clear Values: one batch writing the empty text into every cell.
void performClearValues(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                        const std::vector<zedaridev::CellRef> &cells);
/// Fill Down or Fill Right: `fillCells` over the targets, reading `shownSheet`.
void performFill(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                 const std::vector<zedaridev::CellRef> &cells, FillDirection direction,
                 std::int64_t sourceRow, std::int64_t sourceColumn,
                 const zedaridev::Sheet &shownSheet);
/// One batch of typed inputs.
void performSetCellInputs(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                          const std::vector<excelengine::ExcelDocument::CellEntry> &inputs);
/// The row editor's Save Row: one batch, whose refusal for a formula names the field of that
/// formula by its title on `shownSheet`, the sheet the row editor shows.
void performSaveRow(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                    const std::vector<excelengine::ExcelDocument::CellEntry> &inputs,
                    const zedaridev::Sheet &shownSheet);
void performOutlineRowsOrColumns(EditorState &state, const WorkbookBinding &file,
                                 std::int64_t sheet, std::int64_t first, std::int64_t last,
                                 bool columns, excelengine::ExcelDocument::OutlineAction action);
/// Freezes the rows above `firstRow` and the columns left of `firstColumn`, or unfreezes.
void setFrozenPanes(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                    std::int64_t firstRow, std::int64_t firstColumn, bool unfreeze);
/// An edit of the sheet list.
void applySheetEdit(EditorState &state, const WorkbookBinding &file,
                    const excelengine::SheetEdit &edit);

/// Moves row `index` (column with `columns`) of the sheet by `delta`, +1 or -1, exchanging
/// it with its neighbour.
void performMoveRowOrColumn(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                            std::int64_t index, bool columns, std::int64_t delta);
/// Moves the rows (columns with `columns`) `first` to `last` to sit before `target`, as
/// numbered before the move: the completion of a Move of whole rows or columns.
void performInsertMovedRowsOrColumns(EditorState &state, const WorkbookBinding &file,
                                     std::int64_t sheet, std::int64_t first, std::int64_t last,
                                     bool columns, std::int64_t target);
/// Moves the block `source` so that its top-left cell lands on (`targetRow`,
/// `targetColumn`) of `targetSheet`: the completion of a Move of cells.
void performMoveCells(EditorState &state, const WorkbookBinding &file, std::int64_t sourceSheet,
                      const zedaridev::CellRange &source, std::int64_t targetSheet,
                      std::int64_t targetRow, std::int64_t targetColumn);
/// Insert Cells Down (`down`) or Right at the block `range`.
void performInsertCells(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                        const zedaridev::CellRange &range, bool down);
/// Inserts an SVG picture with its PNG fallback at `cell`, `width` by `height` points.
void performInsertPicture(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                          zedaridev::ByteBuffer svg, zedaridev::ByteBuffer png, double width,
                          double height, zedaridev::CellRef cell);
/// Moves or resizes a picture to `anchor`, with its new `frame` when given; its SVG and PNG
/// stay.
void performPictureResize(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                          const excelengine::SourcePicture::ID &picture,
                          const excelengine::SourceDrawing::Anchor &anchor,
                          const std::optional<zedaridev::CanvasRect> &frame);
/// Replaces a picture's SVG (a recoloured or path-edited graphic) and its PNG fallback,
/// keeping its place.
void performPictureReplace(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                           const excelengine::SourcePicture::ID &picture,
                           const excelengine::SVGGraphic &svg, zedaridev::ByteBuffer png);
/// Deletes a picture or shape of the sheet.
void performDeleteDrawing(EditorState &state, const WorkbookBinding &file, std::int64_t sheet,
                          const excelengine::SourcePicture::ID &object);
/// Inserts or deletes rows or columns of the sheet for `selection`: as many as it spans, at
/// its first row or column, after its last for the "below" and "after" commands.
void performStructureEdit(EditorState &state, const WorkbookBinding &file,
                          GridStructureCommand command, std::int64_t sheet,
                          const zedaridev::CellRange &selection);

/// Move Row Up or Down (Column Left or Right with `columns`): moves the focused row or
/// column by `delta` and keeps the focus and a flag on it. Nothing happens outside editing
/// mode, while a cell is edited, under flag focus, for a `delta` other than +1 or -1 or
/// past the first or last row or column; a refused move changes only `error`.
void moveFocusedRowOrColumn(EditorState &state, const WorkbookBinding &file, bool columns,
                            std::int64_t delta);
/// Runs one of the row and column insertions or deletions on the selection, after
/// committing the draft, then selects the selection's former top-left cell. Refused under
/// flag focus; nothing happens outside editing mode or when the draft cannot be committed.
void changeStructure(EditorState &state, const WorkbookBinding &file, GridStructureCommand command);

/// Moves the last document of `undoStack` back into the window, the current one onto
/// `redoStack`; nothing on an empty stack or outside editing mode.
void undo(EditorState &state, const WorkbookBinding &file);
/// The reverse of `undo`.
void redo(EditorState &state, const WorkbookBinding &file);

} // namespace tavelle
