#pragma once

#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/SourceDrawing.h"
#include "ExcelEngine/document/SourcePicture.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelLayout/ExcelLayoutCache.h"
#include "ExcelLayout/SheetGeometry.h"
#include "ExcelModel/ExcelScene.h"
#include "Tavelle/FillCells.h"
#include "Tavelle/GridPane.h"
#include "Tavelle/GridStructureCommand.h"
#include "Tavelle/GridTransfer.h"
#include "Tavelle/Observation.h"
#include "Tavelle/SelectionSets.h"
#include "Tavelle/WorkbookFile.h"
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

/// A range of a text in UTF-16 code units, as the in-cell editor counts.
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

/// A Move waiting for its destination; the next paste completes it.
struct PendingMove {
    /// The sheet's name.
    std::string sheet;
    /// The cells, or whole rows or columns, to move.
    zedaridev::CellRange range;
    /// Present when whole rows or columns were moved.
    std::optional<GridTransfer::Axis> axis;
    /// The clipboard's change count when the move was recorded.
    std::int64_t pasteboardChange = 0;
    friend bool operator==(const PendingMove &, const PendingMove &) = default;
};

/// The reference being pointed at while a formula is typed.
struct FormulaPoint {
    /// The sheet pointed at.
    std::int64_t sheet = 0;
    /// The cell where pointing started.
    zedaridev::CellRef origin;
    /// Where the reference text stands in the draft.
    TextRange token;
    friend bool operator==(const FormulaPoint &, const FormulaPoint &) = default;
};

/// A request to the in-cell editor to place its caret, applied once per `id`.
struct DraftCaret {
    std::int64_t id = 0;
    TextRange range;
    friend bool operator==(const DraftCaret &, const DraftCaret &) = default;
};

/// The unsaved change of the selected picture. Compared by no one: every assignment notifies.
struct PictureDraft {
    excelengine::SourcePicture::ID id;
    /// A new anchor from a drag or resize.
    std::optional<excelengine::SourceDrawing::Anchor> anchor;
    /// The new frame.
    std::optional<zedaridev::Rect> bounds;
    /// The recoloured or path-edited picture.
    std::optional<excelengine::SVGGraphic> svg;
};

/// A view-only filter of one block of a sheet. Compared by no one.
struct TemporaryFilter {
    zedaridev::CellRange range;
    /// The displayed texts kept in each filtered column.
    std::unordered_map<std::int64_t, std::unordered_set<std::string>> columns;
    std::unordered_set<std::int64_t> hiddenRows;
    /// The sheet as shown, with the hidden rows hidden.
    std::optional<zedaridev::Sheet> displaySheet;
};

/// Where a sheet was left when another one was shown.
struct SheetPosition {
    zedaridev::CellRef anchor{1, 1};
    zedaridev::CellRef focus{1, 1};
    zedaridev::Point origin;
    friend bool operator==(const SheetPosition &, const SheetPosition &) = default;
};

/// The cached Count and Sum of the selection.
struct SelectionSummary {
    std::int64_t count = 0;
    double sum = 0;
    friend bool operator==(const SelectionSummary &, const SelectionSummary &) = default;
};

/// A square grid tile of 256 points, counted from 0.
struct TileKey {
    std::int64_t column = 0;
    std::int64_t row = 0;
    friend bool operator==(const TileKey &, const TileKey &) = default;
};

/// The key of a laid-out tile: its pane and its position.
struct PaneTile {
    GridPane pane = GridPane::main;
    TileKey tile;
    friend bool operator==(const PaneTile &, const PaneTile &) = default;
};

} // namespace tavelle

template <>
struct std::hash<tavelle::TileKey> {
    std::size_t operator()(const tavelle::TileKey &key) const noexcept {
        return zedaridev::Hasher().add(key.column).add(key.row).value();
    }
};

template <>
struct std::hash<tavelle::PaneTile> {
    std::size_t operator()(const tavelle::PaneTile &key) const noexcept {
        return zedaridev::Hasher()
            .add(static_cast<std::int64_t>(key.pane))
            .add(key.tile.column)
            .add(key.tile.row)
            .value();
    }
};

namespace tavelle {

class Scheduler;

/// The region around the viewport for which overlays are laid out. Made by the editor state and
/// never replaced, so views observe this object for it.
class DrawnRegion {
public:
    Tracked<zedaridev::Rect> rect{zedaridev::Rect{0, 0, 1280, 768}};
};

/// The editing state of one document window: mode, shown sheet, selection, the text typed into
/// a cell, flags and view-only filters and sizes, zoom and viewport, open panels, the caches of
/// calculation, pictures and tile scenes, the last error, a pending CSV conversion, a revision
/// and the undo and redo stacks of whole documents. It never owns the window's document; the
/// operations that change it are given the document.
///
/// Tracked fields are read with `field()` (recording the reader, see Observation.h) and changed
/// with `field.set(value)` or `field.modify(change)`; plain fields are read and written as they
/// are and notify no one. Four assignments have side effects, run after the value is stored,
/// notified or not: `anchor` and `focus` clear `axisSelection` (so whole-row or whole-column
/// selections assign it last); `editing` turning from true to false ends the editing session
/// (`formulaPoint` cleared, the edit sheet shown again when a formula pointed elsewhere,
/// `editSheet` cleared); `pictureDraft` raises `pictureDraftGeneration`.
///
/// Belongs to the main thread; nothing here is locked. Neither copied nor moved, since its
/// fields' hooks refer to it.
class EditorState {
public:
    EditorState();
    EditorState(const EditorState &) = delete;
    EditorState &operator=(const EditorState &) = delete;

    template <typename T>
    using Always = Tracked<T, TrackedEquality::none>;
    template <typename T>
    using ByName = std::unordered_map<std::string, T>;

    // Mode, flags and view-only display.
    Tracked<bool> isEditMode{false};
    Always<ByName<TemporaryFilter>> temporaryFilters;
    Tracked<bool> focusFlags{false};
    Tracked<std::int64_t> displayRevision{0};
    Tracked<bool> showFlagHint{false};
    Tracked<ByName<FlagSet>> rowFlags;
    Tracked<ByName<FlagSet>> columnFlags;
    Tracked<std::unordered_set<std::string>> sheetFlags;
    /// In characters, per sheet and column; never saved.
    Tracked<ByName<std::unordered_map<std::int64_t, double>>> viewingColumnWidths;
    /// In points, per sheet and row; never saved.
    Tracked<ByName<std::unordered_map<std::int64_t, double>>> viewingRowHeights;

    // Sheet and selection.
    std::int64_t initialSheetIndex = 0;
    Tracked<std::int64_t> sheetIndex{0};
    Tracked<std::optional<zedaridev::CellRange>> axisSelection;
    Tracked<std::optional<PendingMove>> pendingMove;
    Tracked<zedaridev::CellRef> anchor{zedaridev::CellRef(1, 1)};
    Tracked<zedaridev::CellRef> focus{zedaridev::CellRef(1, 1)};

    // In-cell editing.
    Tracked<std::string> draft;
    Tracked<std::vector<zedaridev::TextRun>> inputRuns;
    Tracked<TextRange> textSelection;
    Tracked<std::int64_t> richRevision{0};
    Tracked<bool> richTextChanged{false};
    Tracked<bool> editing{false};
    Tracked<std::optional<std::int64_t>> editSheet;
    Tracked<std::optional<FormulaPoint>> formulaPoint;
    Tracked<std::optional<DraftCaret>> caret;
    zedaridev::Point editedViewport;
    Tracked<bool> replacementEditing{false};
    Tracked<bool> draftWasModified{false};

    // Zoom, viewport and panels.
    Tracked<double> zoom{1.0};
    zedaridev::Rect viewport{0, 0, 1100, 700};
    DrawnRegion drawnRegion;
    Tracked<zedaridev::Rect> settledViewport{zedaridev::Rect{0, 0, 1100, 700}};
    Tracked<zedaridev::Size> viewportSize{zedaridev::Size{1100, 700}};
    bool scrolling = false;
    Tracked<bool> showInspector{false};
    Tracked<bool> showPalette{false};
    Tracked<bool> showFind{false};
    Tracked<bool> showGoTo{false};
    Tracked<bool> showHelp{false};
    Tracked<bool> showFormulas{false};
    Tracked<bool> showSheets{false};
    Tracked<bool> showRowEditor{false};
    Tracked<bool> showFunctions{false};
    Tracked<bool> showDataMap{false};
    Tracked<bool> selectionDragging{false};
    std::unordered_map<std::int64_t, SheetPosition> sheetPositions;

    // Caches of calculation, summary, drawings and pictures.
    std::optional<excelengine::FormulaEvaluator::Session> calculation;
    std::int64_t calculationRevision = -1;
    std::string summaryKey;
    SelectionSummary cachedSummary;
    std::int64_t drawingRevision = -1;
    std::int64_t drawingSheet = -1;
    std::vector<excelengine::SourceDrawing> cachedDrawings;
    std::int64_t pictureRevision = -1;
    std::int64_t pictureSheet = -1;
    std::vector<excelengine::SourcePicture> cachedPictures;

    // Pictures.
    Tracked<std::optional<excelengine::SourcePicture::ID>> selectedPicture;
    Tracked<bool> pathEditing{false};
    Tracked<std::optional<std::int64_t>> selectedPathElement;
    Always<std::optional<PictureDraft>> pictureDraft;
    /// Raised, wrapping, by every assignment of `pictureDraft`.
    std::uint64_t pictureDraftGeneration = 0;
    std::optional<std::int64_t> axisOrigin;
    excellayout::ExcelLayoutCache layoutCache;

    // Panel texts, errors and history.
    Tracked<std::string> findText;
    Tracked<std::string> goToText;
    Tracked<std::string> commandQuery;
    Tracked<std::optional<std::string>> error;
    Always<std::optional<excelengine::ExcelDocument>> csvConversion;
    Tracked<std::int64_t> revision{0};
    Always<std::vector<excelengine::ExcelDocument>> undoStack;
    Always<std::vector<excelengine::ExcelDocument>> redoStack;

    // Settling and tiles.
    /// Number of the latest settle request, wrapping.
    std::uint64_t settleGeneration = 0;
    std::unordered_map<PaneTile, excelmodel::ExcelScene> tileScenes;
    std::string tileGeneration;
    /// The display notes of every tile laid out in this generation, distinct and sorted: what
    /// the shown sheet draws differently from the workbook or not at all. Grows as tiles are
    /// laid out and empties with a new generation.
    Tracked<std::vector<std::string>> tileNotes;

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

    /// False at launch; set by the first flag added in the process, by any window, whose
    /// `showFlagHint` rises then. Main thread only.
    static inline bool flagHintShown = false;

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

    /// Lists the pictures (shapes) of a sheet of a document; may throw. By default the
    /// document's own, read from its package; unset, a sheet has none.
    using PictureReader =
        std::function<std::vector<excelengine::SourcePicture>(const Document &, std::int64_t)>;
    using DrawingReader =
        std::function<std::vector<excelengine::SourceDrawing>(const Document &, std::int64_t)>;
    PictureReader pictureReader;
    DrawingReader drawingReader;
    /// Runs the settle task; without one the settled viewport follows at once.
    Scheduler *scheduler = nullptr;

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
