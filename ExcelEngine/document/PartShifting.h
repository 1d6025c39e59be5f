#pragma once

#include "ExcelEngine/document/ReferenceShift.h"
#include "ExcelEngine/evaluation/FormulaEvaluator.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/formula/FormulaExpr.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

/// The passes with which a row or column insertion or deletion rewrites the stored XML of the
/// package in place: every worksheet part (formulas everywhere; on the edited sheet also its
/// ranges, panes and page breaks), the defined names of the workbook part, and the table,
/// comment, drawing and chart parts. The rows and cells of the edited sheet's `sheetData` and
/// its `cols` move by `shiftSheetDataRows` and `shiftColumnDefinitions` (WorksheetPart.h),
/// which run first.
///
/// Each pass changes only the attributes, texts and children its rules name; every other byte
/// of the part stays as read, and a formula is written again only when its printed text
/// changes. A pass that refuses throws `ExcelError::unsafeEdit` (or the formula parser's
/// `SheetError`) and may leave its tree partly changed: callers work on a copy of the document
/// and drop it.
namespace excelengine {

/// One row or column insertion or deletion, as every pass reads it.
struct AxisShift {
    zedaridev::FormulaExpr::Axis axis = zedaridev::FormulaExpr::Axis::rows;
    /// The first row or column of the change, 1-based.
    std::int64_t index = 1;
    /// Positive inserts that many before `index`; negative deletes the band
    /// `index` ... `index` - `count` - 1.
    std::int64_t count = 0;
    std::string editedSheet;
    DeletedTableColumns deletedColumns;
};

/// The formula text after the shift, for a formula whose unqualified references mean
/// `defaultSheet` (none: they never move): parsed in the XLSX dialect, structured references
/// into deleted table columns marked, references shifted and held to the sheet's limits. The
/// new stored text when the shifted tree differs from the parsed one, otherwise `text` itself.
/// Throws the parser's error and the refusals of `shiftedFormula`.
std::string shiftedFormulaText(std::string_view text, const AxisShift &shift,
                               const std::optional<std::string> &defaultSheet);

/// Rewrites the text of a formula element (`f`, `formula`, `definedName`, ...) with
/// `shiftedFormulaText`: an empty text, or an element with element children (an extension's
/// formula wrapped in an `xm:f` child, which a walk reaches by itself), is left alone; the
/// element is written only when the text changes, as one escaped text piece (a self-closing
/// element gets an end tag). True when it was written.
bool shiftFormulaElement(XMLPiece &element, const AxisShift &shift,
                         const std::optional<std::string> &defaultSheet);

/// The `r` texts, as written once decoded, of the cells of one worksheet whose formula the
/// evaluator calculates and whose stored text the shift changes: their cached values go.
using ChangedFormulaCells = std::unordered_set<std::string>;

/// The `r` of the `c` element when its first `f` has text, the evaluator calculates it on the
/// sheet at `sheetPosition` (judged by syntax, or with `context` where names, COUNTIF or SUMIF
/// need the workbook) and the shift changes its text; none otherwise. Writes nothing; throws
/// the refusals of `shiftedFormulaText`.
std::optional<std::string> collectChangedFormulaCell(const XMLPiece &cell,
                                                     FormulaEvaluator::Context &context,
                                                     std::int64_t sheetPosition,
                                                     const AxisShift &shift,
                                                     const std::string &sheetName);

/// `collectChangedFormulaCell` over every `c` element of a worksheet tree (its `sheetData`
/// already shifted), with one evaluation context over `workbook` for the whole sheet. Rows
/// whose text holds no formula are passed over unread.
ChangedFormulaCells collectChangedFormulaCells(const XMLPiece &root,
                                               const zedaridev::Workbook &workbook,
                                               std::int64_t sheetPosition, const AxisShift &shift,
                                               const std::string &sheetName);

/// Which worksheet a `shiftWorksheetPart` walk is in.
struct WorksheetShiftSite {
    std::string sheetName;
    /// This worksheet is the one whose rows or columns change.
    bool editedSheet = false;
    /// From `collectChangedFormulaCells` for this worksheet; may be null for none.
    const ChangedFormulaCells *changedFormulaCells = nullptr;
};

/// What the walk does with an element after its own rules ran.
enum class ShiftOutcome {
    kept,
    /// Its every range was deleted by this edit (or, for a list, its every entry): it goes.
    emptied,
};

/// The rules of one worksheet element that run before its children are visited: filter columns,
/// formulas, cached values of changed formulas, array and data-table refs with their input
/// cells, the dimension, range attributes (`ref`, `sqref`, `activeCell`), panes, the
/// `sheetView`'s top-left cell, cell watches, web publishing ranges and page breaks. Only
/// formulas and cached values change on a sheet other than the edited one.
ShiftOutcome shiftWorksheetElement(XMLPiece &element, const WorksheetShiftSite &site,
                                   const AxisShift &shift);

/// Walks a worksheet tree in pre-order with `shiftWorksheetElement`; once an element's
/// children are visited, those that this edit emptied are removed, and a `mergeCells` or
/// `dataValidations` gets its `count` written as its element children. A `mergeCells`,
/// `hyperlinks`, `dataValidations`, `cellWatches` or `webPublishItems` list that this edit
/// emptied goes too, as none may be empty. Children whose text holds no element a rule looks
/// at are passed over unread and stay shared.
void shiftWorksheetPart(XMLPiece &root, const WorksheetShiftSite &site, const AxisShift &shift);

/// The sheet a defined name's unqualified references mean: the sheet at the 0-based position
/// its `localSheetId` gives (an integer with optional sign) among `sheetNames`; none when it
/// has none or it is out of range.
std::optional<std::string> definedNameSheet(const XMLPiece &definedName,
                                            const std::vector<std::string> &sheetNames);

/// Refuses an edit that would have to rewrite `definedName`'s formula when the parser cannot read
/// it: its references could not be updated, and the name would point at the wrong cells.
[[noreturn]] void refuseUnreadableDefinedName(const XMLPiece &definedName);

/// Rewrites a `definedName` element's formula (`shiftFormulaElement` with `definedNameSheet`);
/// other elements are left alone. So a print area of the edited sheet moves with its cells,
/// and a workbook-scoped name with unqualified references does not.
void shiftDefinedName(XMLPiece &element, const std::vector<std::string> &sheetNames,
                      const AxisShift &shift);

/// `shiftDefinedName` on every `definedName` of the workbook tree.
void shiftDefinedNames(XMLPiece &root, const std::vector<std::string> &sheetNames,
                       const AxisShift &shift);

/// Replaces the `tableColumn` children of a table's `tableColumns` with the planned list, which
/// comes first, followed by every other old child in order; `count` is written as the number
/// planned.
void shiftTableColumns(XMLPiece &tableColumns, std::vector<XMLPiece> planned);

/// The rules of one element of a chart part or of a part the edited worksheet relates to
/// (`related`): formulas (`f`, a table's calculated and totals formulas, and a drawing shape's
/// `textlink`), and in a related part filter columns, the `ref` of tables, filters, sort states
/// and comments, and the row or column of drawing anchors. Unqualified references mean the
/// edited sheet in a related part and nothing in a chart reached otherwise. Refuses a table or
/// comment whose whole range is deleted.
void shiftRelatedPartElement(XMLPiece &element, std::string_view partPath, bool related,
                             const AxisShift &shift);

/// `shiftRelatedPartElement` on every element of the part in pre-order; the part is related
/// when `relatedPartPaths` holds its path.
void shiftRelatedPart(XMLPiece &root, std::string_view partPath,
                      const std::set<std::string> &relatedPartPaths, const AxisShift &shift);

} // namespace excelengine
