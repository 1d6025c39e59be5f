#pragma once

#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/SourceDrawing.h"
#include "ExcelEngine/document/SourcePicture.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelLayout/ExcelLayoutCache.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ExcelModel/ExcelScene.h"
#include "Tavelle/commands/FillCells.h"
#include "Tavelle/commands/GridStructureCommand.h"
#include "Tavelle/commands/GridTransfer.h"
#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/grid/GridPane.h"
#include "Tavelle/state/CellDraft.h"
#include "Tavelle/state/DisplayCaches.h"
#include "Tavelle/state/DisplayState.h"
#include "Tavelle/state/EditHistory.h"
#include "Tavelle/state/Observation.h"
#include "Tavelle/state/PanelState.h"
#include "Tavelle/state/PictureSelection.h"
#include "Tavelle/state/SelectionSets.h"
#include "Tavelle/state/SheetSelection.h"
#include "Tavelle/state/ViewportState.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/TextRun.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavelle {

class Scheduler;

/// The editing state of one document window, kept in records: the shown sheet and its
/// selection (`sheetSelection`), the in-cell edit (`cellDraft`), the open panels (`panels`), the
/// mode, flags, filters and view-only sizes (`display`), the zoom and viewport (`viewportState`),
/// the selected picture (`pictureSelection`), the history with the last error (`history`) and
/// the caches of calculation, pictures and tile scenes (`caches`). It never owns the window's
/// document; the operations that change it are given the document.
///
/// A record's fields are private. A tracked field is read through its accessor, with `get()`
/// recording the reader (see Observation.h) or `peek()` not, and changed through the record's
/// setter, which notifies its readers unless an equal value is stored; plain fields notify no
/// one. Three stores have side effects, run after the value is stored, notified or not: `anchor`
/// and `focus` clear `axisSelection` (so whole-row or whole-column selections set it last);
/// `editing` turning from true to false ends the editing session (`formulaPoint` cleared, the
/// edit sheet shown again when a formula pointed elsewhere, `editSheet` cleared);
/// `pictureDraft` raises `pictureDraftGeneration`.
///
/// Belongs to the main thread; nothing here is locked. Neither copied nor moved, since its
/// records' hooks refer to it.
class EditorState {
public:
    EditorState();
    EditorState(const EditorState &) = delete;
    EditorState &operator=(const EditorState &) = delete;

    /// The shown sheet and its selection.
    SheetSelection &sheetSelection() { return m_selection; }
    const SheetSelection &sheetSelection() const { return m_selection; }

    /// The in-cell edit.
    CellDraft &cellDraft() { return m_cellDraft; }
    const CellDraft &cellDraft() const { return m_cellDraft; }

    /// The open panels and sheets and their texts.
    PanelState &panels() { return m_panels; }
    const PanelState &panels() const { return m_panels; }

    /// The mode, flags, filters and view-only sizes.
    DisplayState &display() { return m_display; }
    const DisplayState &display() const { return m_display; }

    /// The zoom and the visible rectangle.
    ViewportState &viewportState() { return m_viewport; }
    const ViewportState &viewportState() const { return m_viewport; }

    /// The selected picture and its unsaved change.
    PictureSelection &pictureSelection() { return m_pictures; }
    const PictureSelection &pictureSelection() const { return m_pictures; }

    /// The revision, the undo and redo stacks and what a refused edit left.
    EditHistory &history() { return m_history; }
    const EditHistory &history() const { return m_history; }

    /// The caches of calculation, pictures and tiles, and the readers and scheduler they use.
    DisplayCaches &caches() { return m_caches; }
    const DisplayCaches &caches() const { return m_caches; }

    template <typename T>
    using Always = Tracked<T, TrackedEquality::none>;
    template <typename T>
    using ByName = std::unordered_map<std::string, T>;

    // Caches of calculation, summary, drawings and pictures.

    // Settling and tiles.

    /// The selected range: `axisSelection` when present, else the range spanned by `anchor` and
    /// `focus`, with no sheet name. Records the fields it reads.
    zedaridev::CellRange selection() const;

    /// Shows a sheet while a cell is edited, keeping each sheet's scroll position: the edit
    /// sheet's in `editedViewport`, another sheet's in `sheetPositions`.
    void showSheetWhileEditing(std::int64_t index);

    // ---- Undoable edits and history (EditorHistory.cpp) ----

    using Document = excelengine::ExcelDocument;
    using Mutation = std::function<void(Document &)>;
    /// The most documents `undoStack` keeps after an edit.
    static constexpr std::size_t undoLimit = 100;

    /// The one road of every document change, in editing mode only: `mutation` runs on a copy
    /// of the window's document; when it throws, only `error` changes (to its sentence); when
    /// the copy of a CSV document no longer fits CSV it goes to `csvConversion` and nothing else
    /// changes; otherwise the previous document goes onto `undoStack` (the oldest dropped past
    /// 100), `redoStack` empties, the copy is stored (with the pending edit removed when
    /// `clearsPendingEdit`), a visible sheet stays shown, the calculation is refreshed,
    /// `revision` rises by one and `pendingMove` is cleared. Callers compare `revision`
    /// before and after to learn whether the edit was applied.
    void performEdit(const WorkbookBinding &file, bool clearsPendingEdit, const Mutation &mutation);

    /// Commits the draft text: into every cell of `selection` restricted to the flag sets when
    /// `wholeSelection` (more than 100,000 cells are refused before anything is written), else
    /// into `focusedCell`, as rich text when `richTextChanged` is set. Clears the pending edit.
    void applyDraftInput(const WorkbookBinding &file, std::int64_t sheet, bool wholeSelection,
                         const zedaridev::CellRange &selection, const FlagSet *rows,
                         const FlagSet *columns, const std::string &text,
                         zedaridev::CellRef focusedCell);
    void performPageOrientation(const WorkbookBinding &file, std::int64_t sheet, bool landscape);
    /// A column width in characters.
    void setColumnWidths(const WorkbookBinding &file, std::int64_t sheet, std::int64_t column,
                         double width);
    /// A row height in points.
    void setRowHeights(const WorkbookBinding &file, std::int64_t sheet, std::int64_t row,
                       double height);
    /// Clear Values: one batch writing the empty text into every cell.
    void performClearValues(const WorkbookBinding &file, std::int64_t sheet,
                            const std::vector<zedaridev::CellRef> &cells);
    /// Fill Down or Fill Right: `fillCells` over the targets, reading `shownSheet`.
    void performFill(const WorkbookBinding &file, std::int64_t sheet,
                     const std::vector<zedaridev::CellRef> &cells, FillDirection direction,
                     std::int64_t sourceRow, std::int64_t sourceColumn,
                     const zedaridev::Sheet &shownSheet);
    /// The row editor's Save Row: one batch.
    void performSetCellInputs(const WorkbookBinding &file, std::int64_t sheet,
                              const std::vector<Document::CellEntry> &inputs);
    void performOutlineRowsOrColumns(const WorkbookBinding &file, std::int64_t sheet,
                                     std::int64_t first, std::int64_t last, bool columns,
                                     Document::OutlineAction action);
    /// Freezes the rows above `firstRow` and the columns left of `firstColumn`, or unfreezes.
    void setFrozenPanes(const WorkbookBinding &file, std::int64_t sheet, std::int64_t firstRow,
                        std::int64_t firstColumn, bool unfreeze);
    /// An edit of the sheet list.
    void applySheetEdit(const WorkbookBinding &file, const excelengine::SheetEdit &edit);

    /// Moves row `index` (column with `columns`) of the sheet by `delta`, +1 or -1, exchanging
    /// it with its neighbour.
    void performMoveRowOrColumn(const WorkbookBinding &file, std::int64_t sheet, std::int64_t index,
                                bool columns, std::int64_t delta);
    /// Moves the rows (columns with `columns`) `first` to `last` to sit before `target`, as
    /// numbered before the move: the completion of a Move of whole rows or columns.
    void performInsertMovedRowsOrColumns(const WorkbookBinding &file, std::int64_t sheet,
                                         std::int64_t first, std::int64_t last, bool columns,
                                         std::int64_t target);
    /// Moves the block `source` so that its top-left cell lands on (`targetRow`,
    /// `targetColumn`) of `targetSheet`: the completion of a Move of cells.
    void performMoveCells(const WorkbookBinding &file, std::int64_t sourceSheet,
                          const zedaridev::CellRange &source, std::int64_t targetSheet,
                          std::int64_t targetRow, std::int64_t targetColumn);
    /// Insert Cells Down (`down`) or Right at the block `range`.
    void performInsertCells(const WorkbookBinding &file, std::int64_t sheet,
                            const zedaridev::CellRange &range, bool down);
    /// Inserts an SVG picture with its PNG fallback at `cell`, `width` by `height` points.
    void performInsertPicture(const WorkbookBinding &file, std::int64_t sheet,
                              zedaridev::ByteBuffer svg, zedaridev::ByteBuffer png, double width,
                              double height, zedaridev::CellRef cell);
    /// Moves or resizes a picture to `anchor`, with its new `frame` when given; its SVG and PNG
    /// stay.
    void performPictureResize(const WorkbookBinding &file, std::int64_t sheet,
                              const excelengine::SourcePicture::ID &picture,
                              const excelengine::SourceDrawing::Anchor &anchor,
                              const std::optional<zedaridev::CanvasRect> &frame);
    /// Replaces a picture's SVG (a recoloured or path-edited graphic) and its PNG fallback,
    /// keeping its place.
    void performPictureReplace(const WorkbookBinding &file, std::int64_t sheet,
                               const excelengine::SourcePicture::ID &picture,
                               const excelengine::SVGGraphic &svg, zedaridev::ByteBuffer png);
    /// Inserts or deletes rows or columns of the sheet for `selection`: as many as it spans, at
    /// its first row or column, after its last for the "below" and "after" commands.
    void performStructureEdit(const WorkbookBinding &file, GridStructureCommand command,
                              std::int64_t sheet, const zedaridev::CellRange &selection);

    /// Move Row Up or Down (Column Left or Right with `columns`): moves the focused row or
    /// column by `delta` and keeps the focus and a flag on it. Nothing happens outside editing
    /// mode, while a cell is edited, under flag focus, for a `delta` other than +1 or -1 or
    /// past the first or last row or column; a refused move changes only `error`.
    void moveFocusedRowOrColumn(const WorkbookBinding &file, bool columns, std::int64_t delta);
    /// Runs one of the row and column insertions or deletions on the selection, after
    /// committing the draft, then selects the selection's former top-left cell. Refused under
    /// flag focus; nothing happens outside editing mode or when the draft cannot be committed.
    void changeStructure(const WorkbookBinding &file, GridStructureCommand command);

    /// Moves the last document of `undoStack` back into the window, the current one onto
    /// `redoStack`; nothing on an empty stack or outside editing mode.
    void undo(const WorkbookBinding &file);
    /// The reverse of `undo`.
    void redo(const WorkbookBinding &file);

    // ---- Selection and in-cell editing (EditorEditing.cpp) ----

    /// Selects a cell, or extends the selection to it; drops any picture selection.
    void select(zedaridev::CellRef cell, bool extend);
    /// Whether a sheet is offered as a tab: visible, and flagged when flag focus has sheet flags.
    bool isSheetListed(const zedaridev::Sheet &sheet) const;
    /// Shows another visible sheet, keeping where each sheet was left.
    void selectSheet(std::int64_t index, const zedaridev::Workbook &workbook);

    /// Selects whole columns (or rows) from a header click, extending from where the last header
    /// selection began when `extend` continues one of the same kind.
    void selectHeader(std::int64_t index, bool columns, bool extend);
    /// Selects the structured table around the focus, else the block of values touching it.
    void selectDataRegion(const zedaridev::Workbook &workbook);
    /// Home and End: to the first or last used (or flagged) column, and row with `wholeSheet`.
    void moveFocusWithinFlags(bool toEnd, bool wholeSheet, bool extend,
                              const zedaridev::Workbook &workbook);
    /// The most cells Select Data Region visits.
    static constexpr std::int64_t dataRegionLimit = 100000;

    /// Selects the cell or range a text names, on the sheet it names or the shown one. Throws
    /// `EditorError` for an address outside the grid, `SheetError` for an unknown sheet name and
    /// `ExcelError` for a hidden sheet or one without a cell grid; nothing changes then.
    void goToCell(std::string_view text, const zedaridev::Workbook &workbook);

    /// Moves the focus by one step past hidden lines and out of merges, or to the edge of a run
    /// of values; under flag focus only onto flagged lines.
    void moveFocus(std::int64_t rowDelta, std::int64_t columnDelta, bool extend, bool toDataEdge,
                   const zedaridev::Workbook &workbook);

    /// Shows the first visible sheet, or sheet 0 when none is.
    void chooseInitialSheet(const zedaridev::Workbook &workbook);
    /// Drops the view-only sizes and turns editing mode on.
    void enterEditMode();
    /// Commits the draft and returns to viewing mode, unless the commit left the cell editing.
    void leaveEditMode(const WorkbookBinding &file);
    /// Starts editing the focused cell (a spill result's origin instead), from the cell's text or
    /// from `initialText`, which replaces the content. Only in editing mode.
    void beginEditing(const zedaridev::Workbook &workbook,
                      const std::optional<std::string> &initialText = std::nullopt);
    /// Writes the draft into the focused cell or the whole selection; an unchanged draft ends
    /// editing without an edit. A refused edit leaves the cell editing.
    void commitDraft(const WorkbookBinding &file);
    /// Formula pointing, for a click (or with `extend`, a Shift-click or drag) on a cell of the
    /// shown sheet while a formula is typed: writes the cell's reference at the draft's
    /// insertion point, or widens the reference pointed last on this sheet into a range up to
    /// the cell, keeping the "$" markers of a reference it replaces and naming the shown sheet
    /// when it is not the edited cell's. False when the click is no pointing and selects.
    bool insertReference(std::int64_t row, std::int64_t column, bool extend,
                         const zedaridev::Workbook &workbook);
    /// Shows a visible grid sheet for pointing while a formula takes a reference at its caret,
    /// and asks the cell editor to keep its caret. False when the sheet cannot be pointed at.
    bool pointToSheet(std::int64_t index, const zedaridev::Workbook &workbook);
    /// Whether the edited cell, if any, is on the shown sheet.
    bool editIsOnCurrentSheet() const;
    /// Replaces `length` UTF-16 units at `location` of the draft, both clamped to the draft and
    /// moved out of a surrogate pair, and asks the editor to put the caret after the new text.
    void replaceDraftText(std::int64_t location, std::int64_t length,
                          const std::string &replacement);
    /// Mirrors the draft into the file's pending edit, writing the file only when it changes.
    void syncPendingEdit(const WorkbookBinding &file);

    // ---- Flag focus and view-only display (EditorFlags.cpp) ----

    /// Flags or unflags a row (a column with `columns`) of the named sheet, keeps the focus on
    /// the flags and raises `displayRevision`.
    void toggleAxisFlags(const std::string &sheetName, std::int64_t index, bool columns);
    /// Flags or unflags a sheet by name and raises `displayRevision`.
    void toggleSheetFlag(const std::string &sheetName);
    /// Show Only Flagged on or off for the shown sheet: keeps the focus on its flags, scrolls
    /// to the top left and, turning on with `workbook` while the shown sheet is not flagged,
    /// shows the first visible flagged sheet.
    void toggleFlagFocus(const std::string &sheetName, const zedaridev::Workbook *workbook);
    /// A column width (characters) or row height (points) for the view only, in viewing mode;
    /// editing mode changes sizes through the document instead, so nothing happens then.
    void setViewingSize(const std::string &sheetName, std::int64_t index, bool columns,
                        double size);
    /// The text a cell shows: its calculated value under its number format. The sheet is found
    /// in the workbook by name, else the shown one is used.
    std::string displayedText(zedaridev::CellRef cell, const zedaridev::Sheet &sheet,
                              const zedaridev::Workbook &workbook);
    /// Recomputes every temporary filter over the current document: the rows of its block
    /// below the header whose text in some filtered column is not kept, and its shown sheet
    /// with exactly those rows of the block hidden. Raises `displayRevision` when any filter
    /// exists. A filter whose sheet name is gone is left as it is.
    void applyTemporaryFilter(const zedaridev::Workbook &workbook);
    /// Under flag focus, moves the focus onto the sheet's flagged row and column (the first
    /// flagged one when the focused one is not), collapsing the selection to that cell.
    void keepFocusOnFlags(const std::string &sheetName);
    /// The sheet as shown: its temporary filter's computed sheet when there is one, and in
    /// viewing mode with the view-only sizes of its name, which also show hidden lines. Records
    /// the fields it reads.
    zedaridev::Sheet displaySheet(const zedaridev::Sheet &sheet) const;

    // ---- Calculation, summary, viewport and tiles (EditorCaches.cpp) ----

    /// The session of the current `revision`, made over a copy of the workbook when missing.
    excelengine::FormulaEvaluator::Session &calculationSession(const zedaridev::Workbook &workbook);
    /// A new session for the document an edit is about to store, current for `revision` + 1.
    void refreshCalculation(const zedaridev::Workbook &workbook);
    /// The shown sheet's pictures, read once per (`revision`, `sheetIndex`); a failed read sets
    /// `error` once and gives none. With `withDraft`, the drafted picture shows its draft's
    /// anchor and SVG.
    std::vector<excelengine::SourcePicture> pictures(const Document &document, bool withDraft);
    /// The shown sheet's shapes, cached as the pictures are.
    const std::vector<excelengine::SourceDrawing> &drawings(const Document &document);
    /// Count and Sum of the numbers in the selection, as calculated; above 4,096 cells only the
    /// stored and spilled cells are visited.
    SelectionSummary selectionSummary(const zedaridev::Workbook &workbook);
    /// Changes with every document change, view-only change and picture draft.
    std::int64_t renderRevision() const;
    /// The grid's visible rectangle and the header margin before the cells.
    void updateViewport(const zedaridev::Rect &rect, double headerWidth, double headerHeight);
    /// Copies `viewport` into `settledViewport` 0.25 s after the last request, unless scrolling.
    void settle();
    /// Starts a new tile generation, emptying `tileScenes`, when what the tiles show changed.
    void updateTileGeneration(const excellayout::SheetGeometry &geometry,
                              const std::optional<zedaridev::CellRef> &frozen, double zoomFactor);
    /// The scene of one tile of one pane, laid out once per generation. A copy, which the
    /// caller may paint on another thread while the map changes.
    excelmodel::ExcelScene tileScene(std::int64_t column, std::int64_t row, GridPane pane,
                                     const Document &document,
                                     const excellayout::SheetGeometry &geometry,
                                     const std::optional<zedaridev::CellRef> &frozen,
                                     double zoomFactor);
    /// Any rectangle of the shown sheet, in sheet points, through `layoutCache`.
    excelmodel::ExcelScene viewportScene(const Document &document,
                                         const excellayout::SheetGeometry &geometry,
                                         const zedaridev::Rect &rect);

    /// The most scenes `tileScenes` holds before it is emptied.
    static constexpr std::size_t tileSceneLimit = 300;

private:
    PanelState m_panels;
    EditHistory m_history;
    DisplayCaches m_caches;
    ViewportState m_viewport;
    DisplayState m_display;
    SheetSelection m_selection;
    CellDraft m_cellDraft;
    PictureSelection m_pictures;

    void endEditingSession();
    /// Asks the cell editor, under a new request id, to select `range` of the draft.
    void requestCaret(TextRange range);
    /// Raises `showFlagHint` for the first flag added in the process.
    void noteFlagAdded();
    /// `displaySheet` without a copy when nothing view-only applies: the sheet itself or its
    /// filter's sheet, else `copy`, which then holds the shown sheet.
    const zedaridev::Sheet &shownSheet(const zedaridev::Sheet &sheet,
                                       std::optional<zedaridev::Sheet> &copy) const;
    /// The flag sets of a sheet under flag focus, each none when empty or without flag focus.
    std::pair<std::optional<FlagSet>, std::optional<FlagSet>>
    focusedFlagSets(const std::string &sheetName) const;
    void restoreHistory(const WorkbookBinding &file, Always<std::vector<Document>> &source,
                        Always<std::vector<Document>> &destination);
    /// Held weakly by the settle task, so that a closed window is not kept alive.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace tavelle
