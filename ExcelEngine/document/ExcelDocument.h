#pragma once

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/DrawingInsertion.h"
#include "ExcelEngine/document/ParsedParts.h"
#include "ExcelEngine/document/SheetEdit.h"
#include "ExcelEngine/document/SourceDrawing.h"
#include "ExcelEngine/document/SourcePicture.h"
#include "ExcelEngine/evaluation/FormulaEvaluator.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "ZedarIdev/cells/AbsoluteTime.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zedaridev {
struct CanvasRect;
class CodecSet;
struct ReadOptions;
class Shape;
class SheetImage;
struct TextRun;
struct WriteOptions;
} // namespace zedaridev

namespace excelengine {

struct CSVLayout;
struct MediaEdit;
struct PartRelationship;
class PreservingXML;
struct WorkbookPartPaths;
class XMLPiece;

namespace detail {
struct DocumentInternals;
} // namespace detail

/// The one codec registry of the document layer: the XLSX codec, then the XLSM codec. Made on
/// first use (thread-safe) and never changed; every package read and model write of a document
/// goes through it.
const zedaridev::CodecSet &packageCodecSet();

/// The editable document of one window: the workbook model together with the package it was
/// read from, kept entry by entry so that an unchanged document saves to its source bytes and
/// an edited one rewrites only the parts its edits touched.
///
/// A document is a value. The application copies it before each edit, runs one operation on
/// the copy and keeps the copy only when the operation succeeded, so every throwing operation
/// leaves the caller's document as it was; undo keeps whole earlier documents. A copy costs
/// O(sheets): the workbook's sheet list, the package and the CSV layout are shared handles, and
/// every copy shares one parsed-part cache. Copies may be read (and saved) on other threads
/// while the owner edits its own copy; the cache's mutex is the only lock.
///
/// The application reads the document through its accessors and changes it only through the
/// edit operations below. Each runs as one `PackageEdit` (PackageEdit.h): a gated copy whose
/// package the edit changes, committed only when every step succeeded, and the commit leaves
/// `isChanged()` true (a saved file, opened again, is an unchanged document). The package
/// plumbing the edits share is private: code that must change the package goes through that
/// transaction, and the document's own code, its tests and benchmarks read the rest through
/// `detail::DocumentInternals` (detail/DocumentInternals.h). Sheets are addressed by their
/// position in `workbook().sheets` as a `std::int64_t` throughout.
class ExcelDocument {
public:
    /// Gives the calculation date of the formula note; tests pass a fixed one.
    using Clock = zedaridev::AbsoluteTime (*)();

    // ---- What the application reads ----

    /// The model shown and edited.
    const zedaridev::Workbook &workbook() const noexcept { return m_workbook; }
    /// The format the document is to be saved in.
    zedaridev::SheetFormat format() const noexcept { return m_format; }
    /// Notes for the user: the read's warning messages in the read's order, then at most one
    /// formula note (always last).
    const std::vector<std::string> &diagnostics() const noexcept { return m_diagnostics; }
    /// True after every successful edit, sheet-list edits included; an unchanged document
    /// saves to its source bytes.
    bool isChanged() const noexcept { return m_changed; }
    /// The refusal every edit of this document would meet before changing anything, when there
    /// is one: the checks of `ensureEditablePackage` (a signed or Strict package, root
    /// relationships or content types that cannot be parsed) and the location of the workbook
    /// and sheet parts (`locateWorkbookParts`), which every package edit runs first. None for a
    /// document without a package (a new workbook, a CSV file), which any edit writes anew.
    /// Run on a copy; what it parses stays in the shared part cache for the edits to come.
    [[nodiscard]] std::optional<ExcelError> editingRefusal() const;

    /// The position of the sheet named `name`, compared ignoring case as sheet names are
    /// unique that way; none when no sheet has that name.
    std::optional<std::int64_t> sheetIndex(std::string_view name) const;

    /// The style a cell starts from when neither it, its row nor its column has one: for a
    /// model read from the package, the style a cell written without "s" reads as (the styles
    /// part's first cell format, the default style without one); otherwise the Normal style
    /// (`normalStyle`).
    zedaridev::CellStyle unstyledCellStyle() const;

    /// The key under which one edit remembers a cell format it has appended to the styles
    /// part: the style and the index of the cell format it was derived from.
    struct StyleKey {
        zedaridev::CellStyle style;
        std::int64_t baseID = 0;

        friend bool operator==(const StyleKey &, const StyleKey &) = default;
    };

    // ---- Making documents ----

    /// Opens the file at `location`: its bytes are read whole and opened as `open(bytes,
    /// fileName)` with the file's name. A file that cannot be read fails with the read's
    /// `SheetError`.
    static ExcelDocument open(const std::filesystem::path &location);
    /// A document for the bytes of a file named `fileName` (its extension only breaks the tie
    /// when the content says nothing): the content is probed (`FormatProbe`), XLSX and XLSM
    /// open with `initFromPackage`, CSV with `initFromCSV` and a sheet named after the file
    /// (without its extension) with default column width 16 and row height 28. Any other
    /// input is refused with `ExcelError::invalidPackage` and a sentence of its own: an
    /// encrypted package, a legacy binary workbook, an OpenDocument spreadsheet, anything else.
    static ExcelDocument open(zedaridev::ByteBuffer bytes, std::string_view fileName);

    /// A document for a model: no package, no source bytes, format XLSX, a new cache.
    static ExcelDocument initFromWorkbook(zedaridev::Workbook workbook);
    /// A document for XLSX or XLSM bytes. Fails with the package index's error, the read's
    /// `SheetError`, or `ExcelError::invalidPackage` when the read workbook is neither.
    static ExcelDocument initFromPackage(zedaridev::ByteBuffer bytes);

    /// A one-sheet document for the CSV bytes of a file named `fileName`: the text is scanned
    /// for its layout (`CSVLayout::scan`, whose refusals pass through: its encoding, "sep="
    /// line and delimiter), then read by the CSV codec alone with the encoding and dialect it
    /// detects from the same bytes and name and no type inference, so every non-empty field is
    /// a text cell. The sheet takes `csvSheetName` of the template's name and the template's
    /// sheet format; everything else of the read workbook, its warnings included, is dropped.
    /// The codec's `SheetError` passes through.
    static ExcelDocument initFromCSV(zedaridev::ByteBuffer bytes,
                                     const zedaridev::Sheet &sheetTemplate,
                                     std::string_view fileName = {});

    // ---- Saving ----

    /// The bytes to store: the source bytes of an unchanged document; the kept package, with
    /// its edited parts, of a changed one; otherwise the model written by the codec. A written
    /// package is read back (every entry inflated and checked, the sheet count compared, every
    /// sheet's rows streamed) before it is returned. The document is not changed. Refusals are
    /// `ExcelError::unsafeEdit` (format changes, CSV), `invalidInput` (styles) and
    /// `invalidPackage` (a failed read-back); codec and package errors pass through.
    [[nodiscard]] zedaridev::ByteBuffer save() const;
    /// `save()`, written to `destination` through `AtomicFileTarget`, so the file there is the
    /// old one or the whole new one. The document is not changed: whether the saved file
    /// becomes the document's source is the caller's choice (open it again). Write errors are
    /// `SheetError::ioFailure`.
    void save(const std::filesystem::path &destination) const;
    /// The calculation of the workbook as it is now: what the grid shows and what a save
    /// stores for the formulas the edits reach, with NOW and TODAY at `calculationDate()`.
    FormulaEvaluator::Session calculation() const;
    /// What `calculation()` is told of the stored results the edits since opening may have put
    /// out of date (every formula that reads, directly or through other formulas, names or
    /// array ranges, a cell whose contents changed, and once the document is changed every
    /// formula calling a volatile function such as NOW, RAND or OFFSET, with its readers): for
    /// a caller that makes its own session. Empty for a document not opened from a package.
    std::function<std::vector<std::unordered_set<zedaridev::CellRef>>()> staleResults() const;
    /// The time NOW and TODAY read in `calculation()` and in the results a save stores; the
    /// moment of each save while none is set. An editor sets it whenever it shows a new
    /// calculation, so that a save stores the volatile results the grid shows.
    std::optional<zedaridev::AbsoluteTime> calculationDate() const { return m_calculationDate; }
    void setCalculationDate(std::optional<zedaridev::AbsoluteTime> date) {
        m_calculationDate = date;
    }
    /// True when the document is CSV and CSV can keep its content: one sheet without workbook
    /// formatting, pictures, charts, shapes, merges, validations, conditional formats or
    /// tables; row and column dimensions without a style other than the default (sizes and
    /// hiding are fine); cells without a custom style, hyperlink, note or comment thread, and
    /// no formula or rich text. Checked by `save` before it writes CSV.
    bool fitsCSV() const;
    /// For a CSV document a copy that saves as XLSX (given a package when it has none); any
    /// other document comes back as an unchanged copy.
    [[nodiscard]] ExcelDocument convertedToXLSX() const;

    // ---- Shapes and pictures for display ----
    // Read straight from the kept package through the parsed-part cache; nothing changes. A
    // sheet index outside the workbook's sheets (or the worksheet parts the package lists) and
    // a document without a package give empty lists. Errors of locating, reading and parsing
    // the parts pass through, and then no partial list is returned.

    /// The shapes and connectors of the sheet, from every drawing part of the sheet in the
    /// order of its relationships (two relationships to one part list it twice), then anchor
    /// by anchor, group members depth first. Pictures and chart frames are not listed.
    std::vector<SourceDrawing> sourceDrawings(std::int64_t sheetIndex) const;
    /// The pictures of the sheet: each anchor of a drawing part whose direct child is a pic,
    /// with its bitmap, its parsed SVG source where the picture has one (or why it has none)
    /// and its aspect lock. A media part that cannot be followed or read leaves only that
    /// picture without its image; an SVG source the reader refuses becomes `svgDiagnostic`.
    std::vector<SourcePicture> pictures(std::int64_t sheetIndex) const;
    /// The shapes and connectors standing directly in an anchor (not in a group), in the order
    /// of `pictures`, as values the editor selects, moves and deletes as it does pictures: `id`,
    /// `name` and `anchor` set, no image. They are drawn from `sourceDrawings`.
    std::vector<SourcePicture> anchoredShapes(std::int64_t sheetIndex) const;

    // ---- Pictures and shapes into the package ----
    // Each works on a copy that replaces this document only when every step succeeded, and
    // ends by reading the model again from the edited package. Existing parts are edited in
    // place, never regenerated; new parts are named after a fresh token, so repeated calls
    // never collide.

    /// Adds exactly one picture or one shape to the grid worksheet at `sheetIndex`: the
    /// library's writer makes it in a throwaway workbook, and its anchor (numbered after the
    /// part's largest object id, media renamed) goes last into the sheet's drawing part, or
    /// into a new part xl/drawings/tavelle<token>.xml linked to the worksheet when the sheet
    /// has no drawing element. Gives the part and anchor position the object went to; none when
    /// the drawing part has no wsDr to receive it. Refusals: `validateCellTarget`'s for A1; a
    /// protected sheet or not exactly one object (`unsafeEdit` "Choose one drawing on an
    /// unprotected sheet."); a drawing element without a drawing relationship with a Target, or
    /// a generated relationship other than an image (`unsafeEdit` "Unsupported new drawing
    /// relationship."); no generated drawing, or no object id left (`invalidPackage` "No
    /// drawing generated."). The writer's, the gate's and the package's errors pass through.
    std::optional<SourcePicture::ID>
    insertDrawing(std::int64_t sheetIndex, const std::optional<zedaridev::SheetImage> &image,
                  const std::optional<zedaridev::Shape> &shape,
                  const PictureEditSources &sources = {});

    /// Inserts an SVG picture with its PNG fallback at `cell`, `width` × `height` points: the
    /// PNG goes in through `insertDrawing`, the SVG is attached to that very picture (the SVG
    /// extension of its blip) and its aspect locked. Refusals, in this order: the SVG reader's;
    /// a size not finite, not above 0 or too large (`invalidInput` "The picture size is not
    /// valid."); the picture recogniser's; a fallback that is not PNG (`invalidInput` "The SVG
    /// fallback must be a PNG image."); `insertDrawing`'s; "No drawing generated."
    /// (`invalidPackage`) when the picture landed in no wsDr.
    void insertPicture(std::int64_t sheetIndex, zedaridev::ByteBuffer svg,
                       zedaridev::ByteBuffer png, zedaridev::CellRef cell, double width,
                       double height, const PictureEditSources &sources = {});
    /// Moves or resizes the picture `picture` (new anchor, new frame of its spPr) and replaces
    /// its SVG source, its PNG fallback or both; the replaced media go when nothing else refers
    /// to them. Refusals, in this order: `validateCellTarget`'s; a protected sheet
    /// (`protectedSheet` "Unprotect the sheet before editing pictures."); the SVG reader's; the
    /// recogniser's and "The SVG fallback must be a PNG image."; the gate's; a part not among
    /// the sheet's drawing parts, without wsDr or without that anchor (`unsafeEdit` "The
    /// picture is no longer on this sheet."); `updatePictureElement`'s.
    void updatePicture(std::int64_t sheetIndex, const SourcePicture::ID &picture,
                       const std::optional<SourceDrawing::Anchor> &anchor,
                       const std::optional<zedaridev::CanvasRect> &frame,
                       const std::optional<zedaridev::ByteBuffer> &svg,
                       const std::optional<zedaridev::ByteBuffer> &png,
                       const PictureEditSources &sources = {});

    /// Deletes the picture or shape `object` (the anchor at its index in its drawing part) from
    /// the sheet; the media only it used go with it, and the anchors after it move up by one.
    /// Refusals, in this order: `validateCellTarget`'s for A1; a protected sheet
    /// (`protectedSheet` "Unprotect the sheet before editing pictures."); the gate's; a part
    /// not among the sheet's drawing parts, without wsDr or without that anchor (`unsafeEdit`
    /// "The picture is no longer on this sheet."); an anchor that holds neither a picture nor a
    /// shape (`unsafeEdit` "Only pictures and shapes can be deleted here; delete charts and
    /// groups in Excel.").
    void deleteDrawing(std::int64_t sheetIndex, const SourcePicture::ID &object);

    // ---- The sheet list ----

    /// Adds, duplicates, renames, reorders, deletes, shows or hides sheets or sets their tab
    /// colours by editing the kept package (a document without one gets one first), then
    /// replaces this document by the one opened from the written package, marked changed (its
    /// source bytes are the written package; a CSV document stays CSV with its own source
    /// bytes and layout). Every success also makes the
    /// first visible sheet the active tab, asks for a full calculation on load and drops the
    /// calculation chain. A rename or a delete rewrites the sheet's references in every XML
    /// part (`SheetReferenceRewrite.h`), storing only the parts that change; a delete also
    /// removes the parts only the deleted sheet reached, and several sheets are deleted one by
    /// one from the last, each a complete edit. A rename to the name the sheet has changes
    /// nothing. Fails with `ExcelError` (protected structure, bad position, name, order or
    /// colour, no visible sheet left, a sheet that cannot be coloured or duplicated safely, a
    /// package with pivots, macros or external links for a rename or delete, a formula naming
    /// the sheet that the parser refuses, named by where it stands), or the error of a package
    /// part or of the reopen, and then the document is as it was. A new sheet entry binds the
    /// prefix of its relationship id where it stands, declaring it itself when the workbook
    /// declares it on each entry (as openpyxl does) rather than on the root.
    void applySheetEdit(const SheetEdit &edit, const SheetEditSources &sources = {});

    // ---- Cell formatting ----

    /// Gives every cell of the range on the sheet at `sheetIndex` the style. Cells covered by a
    /// merged range, other than its top-left cell, are left alone. The model cells get the
    /// style directly; in the worksheet part each cell's "s" names a cell format appended to the
    /// styles part, one for each distinct pair of style and the cell format the cell had before
    /// (its own, else its row's, else its column's, else 0), never an existing one. Refusals,
    /// in this order: `validateCellTarget` for the two corners; more than 100,000 cells
    /// (`invalidInput` "Format at most 100,000 cells in one operation."); a protected sheet
    /// that does not allow cell formatting (`protectedSheet` "The sheet does not allow cell
    /// formatting."); then the edit gate; a style `validateCellStyle` refuses (checked at the
    /// first cell processed); the styles part's refusals; a worksheet part without sheetData
    /// (`invalidPackage` "The worksheet has no sheetData element."). Part and package errors
    /// pass through. On failure the document is unchanged. The corners may come in any order.
    void setCellStyle(std::int64_t sheetIndex, const zedaridev::CellRange &range,
                      const zedaridev::CellStyle &style);
    /// As `setCellStyle`, each cell getting its current style (as the worksheet part and the
    /// model give it: the cell's own, else its row's or column's, else the style a cell written
    /// without a format reads as, the Normal style for a CSV document or a workbook made from
    /// a model) passed through `change`, which is called once per cell formatted, row by row,
    /// and must not throw.
    void updateCellStyles(std::int64_t sheetIndex, const zedaridev::CellRange &range,
                          const std::function<void(zedaridev::CellStyle &)> &change);

    // ---- Sizes, axis formatting and the default font ----

    /// Gives column `column` (1-based) of the sheet the width in character units, 0 to 255; 0
    /// hides the column. The worksheet's `cols` is rewritten in place (see AxisEdits.h) and the
    /// model's column record updated directly. Refusals, in this order: `validateCellTarget`
    /// with row 1; a width that is not finite or outside 0...255 (`invalidInput` "Column width
    /// must be between 0 and 255 Excel character units."); a protected sheet that does not
    /// allow formatting columns (`protectedSheet` "The sheet does not allow column
    /// resizing."). Gate, part and package errors pass through; the document is then unchanged.
    void setColumnWidth(std::int64_t sheetIndex, std::int64_t column, double width);
    /// The same for a row's height in points, 0 to 409 ("Row height must be between 0 and 409
    /// points.", "The sheet does not allow row resizing."): the row element, made when missing,
    /// gets "ht" and customHeight="1"; a part without sheetData is refused (`invalidPackage`
    /// "The worksheet has no sheetData element.").
    void setRowHeight(std::int64_t sheetIndex, std::int64_t row, double height);

    /// What an axis-formatting edit applies to.
    enum class FormatScope { cells, rows, columns, sheet };
    /// Applies `change` to the style of each row (`rows`: minRow...maxRow), each column
    /// (`columns`: minColumn...maxColumn) or the whole sheet (`sheet`: every column, then the
    /// columns and rows with a style of their own) and to every stored cell in them; `cells`
    /// is `updateCellStyles`. Each distinct pair of resulting style and the cell format it
    /// derives from becomes one new cell format; rows get "s" and customFormat="1", columns a
    /// `col` "style", cells "s". The model is then read again from the package. Refusals, in
    /// this order: `validateCellTarget` for both corners; any protection of the sheet
    /// (`protectedSheet` "Unprotect the sheet before changing axis formatting."); more than
    /// 100,000 axes, the sheet counting 16,384 (`invalidInput` "Format at most 100,000 axes in
    /// one operation."); the gate; a resulting style `validateCellStyle` refuses; the styles
    /// part's refusals; a row or cell to write without sheetData (`invalidPackage`). On failure
    /// the document is unchanged.
    void updateAxisStyles(std::int64_t sheetIndex, const zedaridev::CellRange &range,
                          FormatScope scope,
                          const std::function<void(zedaridev::CellStyle &)> &change);

    /// Replaces the workbook's default font: in the styles part, the font record the Normal
    /// cell style uses (through its cell style format; position 0 when a link is missing) is
    /// replaced by the XLSX writer's record for `font`, merged over the old one, so every cell
    /// format naming it shows the new font; no record is added and nothing is renumbered. The
    /// model is then read again; a CSV document no longer fits CSV. Refusals, in this order: a
    /// font size `validateCellStyle` refuses; any protected sheet (`protectedSheet` "Unprotect
    /// the workbook sheets before changing the default font."); the gate; no styles part
    /// (`unsafeEdit` "This workbook has no style table."); the writer's part without the font
    /// (`invalidPackage` "Missing font."). On failure the document is unchanged.
    void setDefaultFont(const zedaridev::Font &font);

    // ---- Cell contents ----

    /// One cell of a content edit and the text entered for it.
    using CellEntry = std::pair<zedaridev::CellRef, std::string>;

    /// Enters the texts into the cells of the sheet at `sheetIndex`, in batch order (a cell named
    /// twice ends with the later text); each is classified by `classifyCellInput`
    /// (CellContentEdits.h). The model cells are updated directly; in the worksheet part only the
    /// edited `c` elements, new rows for them, the dimension and shared formulas that lose a
    /// member are rewritten; a cell whose style changes (wrapped text with a line break, a date
    /// number format) gets a new cell format; the calculation chain goes and a full calculation
    /// is asked for on load. Editing the anchor of a dynamic array clears its spill range.
    /// Refusals, pair by pair in batch order, the first offending pair deciding: more than
    /// 100,000 pairs; `validateCellTarget`; then the gate; a spill cell of another anchor
    /// (`unsafeEdit`); `checkCellEditable`; `classifyCellInput`; and while writing
    /// `writeCellContent`'s and "The worksheet has no sheetData element." (`invalidPackage`).
    /// Parser, shared-formula, styles and package errors pass through. On failure the document is
    /// unchanged. An empty batch changes nothing and checks nothing.
    void editCells(std::int64_t sheetIndex, const std::vector<CellEntry> &batch);
    /// `editCells` with one pair.
    void editCell(std::int64_t sheetIndex, zedaridev::CellRef cell, std::string text);

    /// One cell of a value edit and its new value; none clears the cell.
    using CellValueEntry = std::pair<zedaridev::CellRef, std::optional<zedaridev::CellValue>>;
    /// Writes the values into the cells as they are, without reading them as typed text: a
    /// number stays that number under a text format and a text that looks like a number stays
    /// text. Otherwise `editCells`, with its refusals and effects; a table's header cell takes
    /// the value's display text. Only integers, numbers, Booleans, dates, errors and texts can
    /// be written (`invalidInput` "This cell value cannot be written." for the others; a
    /// formula is entered as text through `editCells`); a text is refused as typed text is.
    void editCellValues(std::int64_t sheetIndex, const std::vector<CellValueEntry> &batch);

    /// Gives the cell a value of formatted text runs. The joined text first goes through
    /// `editCell` as text (behind an apostrophe that does not count against the length
    /// limit), with all its refusals and effects; then each run's font must pass
    /// `validateCellStyle` (`invalidInput`); then the library's writer renders the runs and
    /// its run markup replaces the cell's content as an inline string (RichTextCell.h), and the
    /// model is read again from the package. An empty list stores an empty text. On failure
    /// the document is unchanged.
    void editRichTextCell(std::int64_t sheetIndex, std::int64_t row, std::int64_t column,
                          const std::vector<zedaridev::TextRun> &runs);

    // ---- Views, printing and outlines ----
    // Each edits the sheet's worksheet part in place and then reads the model again from the
    // package; on failure the document is unchanged. Refusals come from `validateCellTarget`.

    /// What `outlineAxes` does to a block of rows or columns.
    enum class OutlineAction { group, ungroup, collapse, expand };

    /// Freezes the rows above and the columns left of `cell` (A1 freezes nothing), or with no
    /// cell unfreezes: the sheet's first `sheetView` loses every `pane` and `selection` and,
    /// for a freeze, gets one frozen `pane`. Allowed on a protected sheet.
    void setFrozenPanes(std::int64_t sheetIndex, std::optional<zedaridev::CellRef> cell);
    /// Sets the sheet's print orientation on its `pageSetup`, created when missing.
    void setPageOrientation(std::int64_t sheetIndex, bool landscape);
    /// Groups (one level deeper, at most 7), ungroups (one level up, at least 0), collapses
    /// (hides) or expands (shows) the rows `first` to `last`, or the columns with `columns`,
    /// taking each axis's current level from the model; all but grouping also mark the summary
    /// row or column beside the block (after it when the sheet's summary is below or right)
    /// as collapsed or not. The sheet's highest level goes on `sheetFormatPr`. A block given
    /// last-first is taken in ascending order. Refused with `unsafeEdit` "Select at most
    /// 100,000 unprotected rows or columns." for a larger block or a protected sheet, and
    /// with `invalidPackage` "The worksheet has no sheetData element." for rows of a part
    /// without one.
    void outlineAxes(std::int64_t sheetIndex, std::int64_t first, std::int64_t last, bool columns,
                     OutlineAction action);

    // ---- Inserting and deleting rows and columns ----

    /// Inserts `count` empty rows before `row` of the sheet at `sheetIndex`; a count of 0 or
    /// less is refused with `invalidInput` "The row count must be positive." before anything
    /// else. Otherwise `shiftAxis` with +`count`.
    void insertRows(std::int64_t sheetIndex, std::int64_t row, std::int64_t count);
    /// Deletes the rows `row` ... `row` + `count` - 1: `shiftAxis` with -`count`, after the same
    /// check of the count.
    void deleteRows(std::int64_t sheetIndex, std::int64_t row, std::int64_t count);
    /// As `insertRows` for columns ("The column count must be positive.").
    void insertColumns(std::int64_t sheetIndex, std::int64_t column, std::int64_t count);
    /// As `deleteRows` for columns ("The column count must be positive.").
    void deleteColumns(std::int64_t sheetIndex, std::int64_t column, std::int64_t count);
    /// Inserts (`count` > 0, before `index`) or deletes (the band `index` ... `index` - `count`
    /// - 1) whole rows or columns of one worksheet by rewriting, in place, every package part
    /// that can hold a coordinate of it: every worksheet (formulas; the edited one's rows,
    /// cells, columns, ranges, panes and breaks), the defined names, every chart and the
    /// parts the edited worksheet relates to (tables, comments, drawings). The calculation
    /// chain goes, the model is read back from the package, and table columns a column
    /// insertion creates inside a table ("Column2", ...) get their header cells. Entries the
    /// edit does not rewrite keep their bytes. Refusals come before any part is stored, and
    /// leave the document as it was: a count of 0 or past the axis ("The row or column count
    /// must be positive and within Excel's limits."), `validateCellTarget`, a band past the
    /// last row or column, sheet protection and locked cells of a deleted band, the package
    /// scan and rows or cells without an "r", tables whose header row or every column would
    /// go or whose column list does not fit their range, rows or cells with content an
    /// insertion would push off the sheet, and the refusals of the part passes (AxisShift.cpp).
    void shiftAxis(std::int64_t sheetIndex, zedaridev::FormulaExpr::Axis axis, std::int64_t index,
                   std::int64_t count);

    // ---- Cell insertion and moving one row or column ----

    /// "Insert Cells Down" (`down`) or "Insert Cells Right" for the block `range` (normalised)
    /// of the sheet: its cells and every cell after it in its columns (down) or rows (right)
    /// move by its height or width, with the formulas and defined names that read them
    /// (CellInsertion.h). Edits the kept package in place, drops the calculation chain and reads
    /// the model again. Refusals, in this order: `validateCellTarget` for both corners; a
    /// protected sheet (`protectedSheet`); the gate; a part that may hold coordinates the
    /// partial shift cannot follow (drawings, charts, tables, comments, pivots, metadata,
    /// external links, and every part the structural scan blocks or does not know); per
    /// worksheet in sheet order any `f` with a "t", and on the edited sheet range metadata,
    /// a cell without a readable address or pushed past the limits; a formula or name that
    /// reads a range the shift would tear, a whole row or column across it, or a name. Parser
    /// and part errors pass through. On failure the document is unchanged.
    void insertCells(std::int64_t sheetIndex, const zedaridev::CellRange &range, bool down);
    /// Moves row `index` (or with `columns` column `index`) of the sheet by `delta`, +1 or -1:
    /// it and its neighbour exchange places, with their cells, row attributes or column
    /// definitions, and every reference to either on that sheet from any formula, conditional
    /// format, validation, defined name, merge, hyperlink or selection (AxisMove.h); cells
    /// whose formula the evaluator calculates lose their cached value. Edits the kept package in
    /// place, drops the calculation chain and reads the model again. Refusals, in this order
    /// (every one before the first change): another `delta`; an index or target outside the
    /// axis; `validateCellTarget`; a protected sheet; a merge the move would split; a part
    /// beside the worksheets other than styles, strings, theme, media, printer settings,
    /// properties, macros and relationships; per worksheet blocking metadata or an `f` whose
    /// "t" is not "normal", and on the moved sheet filters, validation, conditional formats,
    /// breaks, or rows and cells without their number; a reference range the move would split;
    /// a name with "[" or "!". Parser and part errors pass through. On failure the document is
    /// unchanged.
    void moveAxis(std::int64_t sheetIndex, std::int64_t index, bool columns, std::int64_t delta);

    // ---- Moving cells and blocks of rows or columns ----

    /// Moves the block `source` of the sheet at `sourceSheetIndex` so that its top-left cell
    /// lands on (`targetRow`, `targetColumn`) of the sheet at `targetSheetIndex`, cut-and-paste
    /// fashion (CellMove.h): the cells travel, formulas anywhere that read them follow, and
    /// formulas that read the overwritten cells get "#REF!"; defined names and chart and table
    /// formulas follow too. Edits the kept package in place, drops the calculation chain and
    /// reads the model again; worksheets other than the two, charts and tables are stored
    /// only when their bytes changed. A block moved onto itself returns at once. Refusals, in
    /// this order and all before the first change: `validateCellTarget` for both corners and
    /// the target; a block past the sheet limits; either sheet protected; the gate, the
    /// package scan and rows or cells of either sheet without their number; a comments part,
    /// an unknown extension or a formatted table over the block or the target area in a part
    /// either sheet relates to; an unknown chart extension; different `sheetData` prefixes
    /// across sheets; shared formulas that cannot be written out; an array or data-table
    /// formula the move would split (CellMoveEdit.cpp). On failure the document is unchanged.
    void moveCells(std::int64_t sourceSheetIndex, const zedaridev::CellRange &source,
                   std::int64_t targetSheetIndex, std::int64_t targetRow,
                   std::int64_t targetColumn);
    /// Moves the rows `first` ... `last` (with `columns` the columns) of the sheet so that
    /// they sit directly before row (column) `target` as numbered before the move: on one
    /// copy, `shiftAxis` inserts room at `target`, `moveCells` moves the block there and
    /// `shiftAxis` deletes where it was, and the model is read back once, from the package
    /// the three wrote. A `target` from `first` to `last` + 1 changes nothing. Refused with
    /// "The cell is outside Excel's row or column limits." for a `first`, `last` or `target`
    /// outside the axis, then with "The row count must be positive." ("column") for `last`
    /// before `first`; every refusal of the three edits passes through and leaves the
    /// document unchanged.
    void moveRowsOrColumns(std::int64_t sheetIndex, std::int64_t first, std::int64_t last,
                           bool columns, std::int64_t target);

    // ---- The formula note ----

    /// The note for `count` formulas the calculation cannot give, their readers included.
    static std::string formulaNote(std::int64_t count);

private:
    friend class PackageEdit;
    // Tests build states no edit makes (a source format, a forced change) through this type,
    // which only the test tree defines.
    friend struct ExcelDocumentTestAccess;
    friend struct detail::DocumentInternals;

    // ---- State and checks, read from outside only through detail::DocumentInternals ----

    /// The format the document was read in.
    zedaridev::SheetFormat originalFormat() const noexcept { return m_originalFormat; }
    /// The source package; none for a document made from a model or CSV until its first edit.
    const std::optional<PreservingZIP> &package() const noexcept { return m_package; }
    /// The exact bytes the document was read from.
    const std::optional<zedaridev::ByteBuffer> &originalData() const noexcept {
        return m_originalData;
    }
    /// The layout of the CSV text the document was read from.
    const std::shared_ptr<const CSVLayout> &csvLayout() const noexcept { return m_csvLayout; }
    /// A workbook-wide formatting edit was applied to a CSV document, which then no longer
    /// fits CSV.
    bool usesWorkbookFormatting() const noexcept { return m_usesWorkbookFormatting; }
    /// The package has passed the Strict test of the edit gate once.
    bool sourceNamespacesChecked() const noexcept { return m_sourceNamespacesChecked; }
    /// The parsed-part cache every copy of this document shares.
    const ParsedParts &parsedParts() const noexcept { return m_parsedParts; }
    /// Sets the format the next save writes; `save` refuses a format the document cannot be
    /// kept in. Not an edit: `isChanged()` stays as it is.
    void setFormat(zedaridev::SheetFormat format) noexcept { m_format = format; }
    /// The options of every package read of the document layer: formulas as formulas,
    /// unknown parts kept, no cell limit, CSV read as text, generous ZIP limits.
    static const zedaridev::ReadOptions &documentReadOptions();
    /// The options of every model write of the document layer.
    static const zedaridev::WriteOptions &packageWriteOptions();
    /// The read-back of a save (`checkSavedPackage`): `bytes` must open as a package whose
    /// every entry inflates to its size and CRC, whose workbook lists `sheetCount` sheets, else
    /// "Saved worksheet count failed validation." (`invalidPackage`), and whose sheets' rows
    /// read; no second model is built.
    static void validateSavedPackage(const zedaridev::ByteBuffer &bytes, std::size_t sheetCount);
    /// Fails with `ExcelError::invalidInput` when a style of the workbook cannot be written: a
    /// font size outside (0, 409], a number format longer than 255 UTF-16 units or holding a
    /// control character other than tab, line feed and carriage return, or a text rotation
    /// outside 0...180 other than 255. Cells are visited row by row, then row and column
    /// dimensions in ascending order, sheet by sheet, then named styles; the first failure is
    /// reported, so the sentence is deterministic.
    void validateStyles() const;

    // ---- Package parts (the document must have a package) ----

    /// The workbook, worksheet and styles parts, found through the package relationships.
    /// "The sheet relationship is missing." (`invalidPackage`) when a sheet has no usable
    /// relationship; part read and parse failures pass through.
    WorkbookPartPaths locateWorkbookParts() const;
    /// Refuses (`unsafeEdit`) a row or column change, or with `movingCells` a cell move, when
    /// some part of the package may hold a coordinate the edit cannot update: a blocked part, an
    /// unknown extension, a blocking element or an unshiftable formula in a worksheet or the
    /// workbook, or a part of unknown kind. Reads each worksheet and the workbook once through
    /// the part cache; stops at the first refusal; changes nothing (StructuralScan.cpp).
    void scanPackageForStructuralEdit(const WorkbookPartPaths &paths, bool movingCells) const;
    /// The part as a tree for editing, from the shared cache when it holds exactly these bytes.
    /// The returned tree is the caller's own: editing it changes neither cache nor package.
    PreservingXML parsedPart(std::string_view name) const;

    /// The check every cell-level edit runs first, in this order: the sheet must exist
    /// (`invalidInput` "The selected sheet does not exist."; a negative index does not), be a
    /// grid worksheet (`unsafeEdit` "This sheet is not a grid worksheet and cannot be
    /// edited."), and the cell must lie in rows 1...1,048,576 and columns 1...16,384
    /// (`invalidInput` "The cell is outside Excel's row or column limits."). Changes nothing.
    void validateCellTarget(std::int64_t sheetIndex, std::int64_t row, std::int64_t column) const;

    // ---- Drawing parts, for the picture queries and edits ----

    /// The drawing parts of the sheet that the package holds, in the order of the worksheet's
    /// drawing relationships (types ending "/drawing").
    std::vector<std::string> drawingPartPaths(std::int64_t sheetIndex) const;
    /// Calls `visit` with the part path, the 0-based anchor position and the anchor element of
    /// every anchor of the sheet's drawing parts, in `drawingPartPaths` order. Nothing for a
    /// sheet outside the workbook or a document without a package.
    void forEachDrawingAnchor(std::int64_t sheetIndex,
                              const std::function<void(const std::string &, std::int64_t,
                                                       const XMLPiece &)> &visit) const;
    /// The internal relationships of a part in document order, targets resolved against the
    /// part; empty when the part has no relationships part. External relationships and those
    /// without an Id or a Target are left out; a missing Type is empty text.
    std::vector<PartRelationship> partRelationships(std::string_view partPath) const;
    /// The targets of `partRelationships` by identifier; of a repeated identifier the first.
    std::unordered_map<std::string, std::string>
    relationshipTargets(std::string_view partPath) const;
    /// The bytes of the part an element (blip, svgBlip) embeds through its ":embed" attribute
    /// and `targets`; none when the attribute, the relationship or the part is missing or the
    /// part cannot be read. Never throws.
    std::optional<zedaridev::ByteBuffer>
    embeddedPartData(const XMLPiece &element,
                     const std::unordered_map<std::string, std::string> &targets) const;

    // ---- Dynamic arrays ----

    /// The cell metadata part of the workbook at `workbookPartPath`, found through its one
    /// relationship of the sheet-metadata type; none without a package or such a relationship.
    /// "The workbook metadata relationship is invalid." (`invalidPackage`) for two of them, an
    /// external one or one without a target, "The workbook metadata part is missing." when the
    /// target is not a part; read and parse errors of the relationships pass through.
    std::optional<std::string> locateMetadataPart(std::string_view workbookPartPath) const;
    /// The cells of sheet `sheetIndex` that the package marks as dynamic-array anchors: a `cm`
    /// naming a cell-metadata block with a dynamic-array record, a formula with `t` "array" and
    /// a readable `r`. Every failure gives the empty set. Without a metadata part the worksheet
    /// is not read; answers are remembered in the shared cache by the versions of both parts,
    /// so asking again after an edit of another part costs no scan.
    std::unordered_set<zedaridev::CellRef> dynamicArrayCells(std::int64_t sheetIndex) const;

    /// Replaces the formula note of `diagnostics()` with one for the current workbook: the count
    /// of formula cells (primary tables only) that the evaluator cannot calculate and of those
    /// that read them, directly or not, which a save leaves without a result alike; no note
    /// when there are none. Never fails.
    void refreshFormulaDiagnostics(Clock clock = &zedaridev::AbsoluteTime::now);

    // ---- Package plumbing, reached from outside only through PackageEdit ----

    /// Run by every operation that changes the package, on its working copy, before anything
    /// is changed: gives a document without a package one (the model written in its format,
    /// CSV as XLSX), then refuses signed packages, Strict packages (tested once per package)
    /// and a format changed away from the one read.
    void ensureEditablePackage();
    /// Gives the document a package holding its model written in `format` (styles validated
    /// first), and makes that model the workbook later saves compare their edits against.
    void writePackageFromModel(zedaridev::SheetFormat format);
    /// Reads the model again from the package after edits of parts it depends on: the workbook
    /// is replaced, `isChanged()` set and the formula note refreshed; the read's warnings are
    /// dropped and every other field stays.
    void reloadModelFromPackage();
    /// Makes the tree the part's content and caches it for later reads. A failed replace
    /// leaves package and cache as they were. Does not set `isChanged()`.
    void storePart(std::string_view name, const PreservingXML &tree);
    /// Drops the calculation chain after a change of cell contents and asks for a full
    /// calculation on the next open: the workbook part always gets a calcPr with
    /// fullCalcOnLoad="1" and forceFullCalc="1"; every part whose name, lower-cased, ends with
    /// "/calcchain.xml" is removed with its relationships (by type) and its content-type
    /// overrides. A package without a chain keeps its relationships and content types as they
    /// were. Does not set `isChanged()` and does not touch the model; part read, parse and replace
    /// errors pass through.
    void removeCalculationChain(std::string_view workbookPartPath);
    /// Starts gathering new media for the drawing part at `drawingPath`: its relationships
    /// (a new empty part when it has none), the content types and the part names. Read and
    /// parse errors pass through. The document is not changed.
    MediaEdit beginMediaEdit(std::string_view drawingPath,
                             const PictureEditSources &sources = {}) const;
    /// Commits `edit` after the caller has stored `drawing`, the edited drawing part: adds the
    /// media parts, drops the drawing's image relationships whose Id no attribute of `drawing`
    /// holds, deletes the media parts (and Overrides) they leave without any relationship in
    /// the package, and stores the relationships part and the content types when they changed.
    /// Package and parse errors pass through, leaving part of the change (callers work on a
    /// copy). Does not set `isChanged()`.
    void applyMediaEdit(const PreservingXML &drawing, const MediaEdit &edit);
    /// The number of a cell-metadata block that marks a dynamic array, for anchors' `cm`: a
    /// fitting block of the existing part is reused unchanged; otherwise the part gains the
    /// missing type, a future block and a cell block, or is created (xl/metadata.xml, else
    /// xl/metadata2.xml, ...) with its content type and workbook relationship. The document
    /// must have a package. Fails with the errors of `locateMetadataPart`, "The workbook
    /// metadata has no metadata root." (`invalidPackage`), and part read, parse and store
    /// errors, leaving part of the change in the package (callers work on a copy).
    std::int64_t ensureDynamicArrayMetadata(std::string_view workbookPartPath);
    /// Marks the formulas just entered at `cells` of sheet `sheetIndex` that the calculation
    /// evaluates as arrays where a plain formula would read one value per cell, or that spill
    /// (the save's rule, `dynamicArrayAnchorRange`), as one-cell dynamic-array formulas: "cm"
    /// and `t` "array" in the package, an array formula and a dynamic origin in the model. So
    /// they keep that meaning when the model is read again from the package after another
    /// edit. Spill ranges and values are left to the save. Fails as
    /// `ensureDynamicArrayMetadata` does (callers work on a copy).
    void markEnteredArrayFormulas(std::int64_t sheetIndex,
                                  const std::vector<zedaridev::CellRef> &cells);
    /// Run by `save` on its copy before the package is written: marks every formula that
    /// spills (or calls a dynamic-array function, or was marked before) as a dynamic-array
    /// anchor in its worksheet and writes the values its result covers, with one calculation
    /// session for all sheets; an anchor of an opened package whose formula, range and values
    /// are those it had when opened keeps its cells as written, since the cached results may be
    /// ones the evaluator does not reproduce. The model, the diagnostics and `isChanged()` stay
    /// as they are. A
    /// workbook without a formula that may give an array costs one pass over its formulas and
    /// is left alone, package and all; otherwise the edit gate runs first (a document without
    /// a package gets one). Fails with the gate's refusals, part errors, and "The worksheet has
    /// no sheetData element." (`invalidPackage`) for a sheet with anchors but no cell data.
    void writeDynamicArrayMetadata(FormulaEvaluator::Session &session);
    /// Run by `save` on its copy before `writeDynamicArrayMetadata`: every formula the edits
    /// reach (`staleResults`) gets the result the calculation gives as its stored value and
    /// value type, its formula text untouched, and an array formula every cell of its range;
    /// one the calculation cannot give (an unsupported function or reference, a circular
    /// chain, or reading such a formula) loses its stored result. When the opened file asked
    /// for a full calculation on load (`fullCalcOnLoad`), every other formula the calculation
    /// gives gets its result too. Cells whose stored result is already that one, formulas
    /// entered here that spill (left to the dynamic-array step) and every other cell keep
    /// their bytes. Part errors pass through.
    void writeFreshResults(FormulaEvaluator::Session &session);

    zedaridev::Workbook m_workbook;
    zedaridev::SheetFormat m_format = zedaridev::SheetFormat::xlsx;
    std::vector<std::string> m_diagnostics;
    std::optional<PreservingZIP> m_package;
    zedaridev::SheetFormat m_originalFormat = zedaridev::SheetFormat::xlsx;
    bool m_changed = false;
    bool m_sourceNamespacesChecked = false;
    // Set on the working copy of a transaction that reads the model back once, at its end;
    // owed once an edit run on it skipped its read-back, until the model is read again.
    bool m_readBackDeferred = false;
    bool m_readBackOwed = false;
    std::optional<zedaridev::ByteBuffer> m_originalData;
    // The workbook as it was opened, or as the model was when a package was written from it
    // (sharing its cells with the model until edits write them): a save after edits rewrites
    // only the stored results, dynamic arrays included, that the edits changed.
    std::shared_ptr<const zedaridev::Workbook> m_openedWorkbook;
    // The opened workbook is the model a package was written from here, not the read of a
    // file: its dynamic arrays were never stored as another program calculated them, so the
    // save writes them all again rather than keeping those it finds unchanged.
    bool m_openedFromModel = false;
    std::optional<zedaridev::AbsoluteTime> m_calculationDate;
    std::shared_ptr<const CSVLayout> m_csvLayout;
    ParsedParts m_parsedParts;
    bool m_usesWorkbookFormatting = false;
    // The model is a read of the package as it is now, so the styles tables the model keeps
    // are the package's; false for a model the package was written from.
    bool m_modelReadFromPackage = false;

    // The body of editCells and editCellValues: `valueAt(k, starting style, is a table
    // header)` gives the new value of `batch[k]`.
    void editCellBatch(std::int64_t sheetIndex, const std::vector<zedaridev::CellRef> &batch,
                       const std::function<std::optional<zedaridev::CellValue>(
                           std::size_t, const zedaridev::CellStyle &, bool)> &valueAt);

    // The shared part of setColumnWidth and setRowHeight: the worksheet part edited by
    // `editTree` and stored, the model's sheet by `editSheet`, on a copy that then replaces
    // this document.
    template <typename EditTree, typename EditSheet>
    void editWorksheetSize(std::int64_t sheetIndex, EditTree &&editTree, EditSheet &&editSheet);

    // The procedure behind setCellStyle and updateCellStyles: every cell gets `style` when it
    // is given, else its starting style passed through `change`.
    void formatCells(std::int64_t sheetIndex, const zedaridev::CellRange &range,
                     const zedaridev::CellStyle *style,
                     const std::function<void(zedaridev::CellStyle &)> &change);
};

} // namespace excelengine

/// The style's hash, then the base index.
template <>
struct std::hash<excelengine::ExcelDocument::StyleKey> {
    std::size_t operator()(const excelengine::ExcelDocument::StyleKey &key) const noexcept {
        zedaridev::Hasher hasher;
        key.style.hashInto(hasher);
        hasher.add(key.baseID);
        return hasher.value();
    }
};
