#pragma once

#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/formula/FormulaExpr.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

/// The rules every row and column insertion or deletion shares: how one row or column number
/// moves, which references of a formula move, how range texts (`ref`, `sqref`, filter ranges)
/// and autoFilter column ids move, and the refusals when a result would leave the sheet.
///
/// A shift is (axis, index, count): index is the 1-based row or column where the change
/// starts; a positive count inserts that many before it, a negative one deletes the band
/// index ... index - count - 1; 0 moves nothing. Every sum is checked, so counts near the
/// 64-bit limits give a refusal or nil, never an overflow. All refusals are
/// `ExcelError::unsafeEdit`; formula parser errors pass through as `SheetError`.
namespace excelengine {

class ExcelDocument;

/// A table's name, lower-cased, to the lower-cased names of its columns that a column deletion
/// removes; empty for insertions.
using DeletedTableColumns = std::map<std::string, std::set<std::string>>;

/// Where one row or column number `index` lands: unchanged before `at`, moved by `count` at or
/// after it (an insertion at a number moves that number), nil inside a deleted band and when
/// the moved number would overflow.
std::optional<std::int64_t> shiftedIndex(std::int64_t index, std::int64_t count,
                                         std::int64_t at) noexcept;

/// Whether a formula reference with sheet `sheet` follows the edited sheet: one naming a sheet
/// when that name is the edited one, one naming none when the formula's own sheet is known and
/// is the edited one. Names compare without regard to letter case (sheet names are unique that
/// way), so 'sheet2'!A5 follows Sheet2.
bool isReferenceOnShiftedSheet(const std::optional<std::string> &sheet,
                               std::string_view editedSheet,
                               const std::optional<std::string> &ownSheet);

/// The node after the deletion of table columns: a name node spelling a whole deleted column
/// of its table (Sales[Price], any letter case) becomes the error "#REF!"; a name node that
/// otherwise reaches a deleted column (a qualified form with more specifiers, or an unqualified
/// one, which may mean any table) is stored as written in `report` and left as it is. Every
/// other node comes back unchanged.
zedaridev::FormulaExpr markDeletedColumnReferences(const zedaridev::FormulaExpr &node,
                                                   const DeletedTableColumns &deleted,
                                                   std::optional<std::string> &report);

/// A range text of worksheet or table XML after the shift: re-rendered in capitals without
/// "$" even when nothing moved; nil when the whole range was deleted. Refuses a result past
/// the sheet limits with the row-range, column-range or worksheet-range sentence.
std::optional<std::string> shiftRangeText(std::string_view text, zedaridev::FormulaExpr::Axis axis,
                                          std::int64_t index, std::int64_t count);

/// A whitespace-separated list of range texts, each through `shiftRangeText` in order: the
/// survivors joined with single spaces; nil when none survives.
std::optional<std::string> shiftSqrefText(std::string_view text, zedaridev::FormulaExpr::Axis axis,
                                          std::int64_t index, std::int64_t count);

/// The refusal of a change of rows or columns (an insertion, a deletion, or either as a step of
/// a move) that would split the array or data-table formula at `ref` on the sheet `sheetName`.
std::string multiCellFormulaSentence(std::string_view sheetName, std::string_view ref);

/// The refusal of a change that would delete an input cell of the data table at `ref` on the
/// sheet `sheetName`, or move it off the sheet.
std::string dataTableInputSentence(std::string_view sheetName, std::string_view ref);

/// The `ref` of an array or data-table formula on the sheet `sheetName`: refused when it is no
/// range, or when the change cuts it (an insertion strictly inside, a deleted band that overlaps
/// without holding it); otherwise `shiftRangeText`.
std::optional<std::string> shiftMultiCellFormulaRef(std::string_view ref,
                                                    std::string_view sheetName,
                                                    zedaridev::FormulaExpr::Axis axis,
                                                    std::int64_t count, std::int64_t index);

/// Re-bases the "colId" of the `filterColumn` children of an `autoFilter` whose "ref" is a range
/// on a column shift: a column moved stays with its new id, one deleted drops the child. Refuses
/// an id that is missing, negative or past the range, or that lands outside the new range.
/// Leaves the element alone for a row shift, without a readable "ref", or when the range was
/// deleted. The "ref" itself is the caller's.
void shiftFilterColumns(XMLPiece &element, zedaridev::FormulaExpr::Axis axis, std::int64_t index,
                        std::int64_t count);

/// Where a formula sits and what the edit is, for `formulaNeedsShift`.
struct FormulaShiftSite {
    std::int64_t row = 0;
    std::int64_t column = 0;
    /// The formula's sheet is the edited sheet.
    bool onEditedSheet = false;
    /// The formula's sheet, by position in the document's workbook.
    std::int64_t sheetIndex = 0;
};

/// Whether a formula must be rewritten by the shift: at once when its own cell moves on the
/// edited sheet, else when its shifted references print differently. Refuses a structured
/// reference into a deleted table column, and references past the sheet limits, with the
/// formula sentences.
bool formulaNeedsShift(const FormulaShiftSite &site, std::string_view formula,
                       zedaridev::FormulaExpr::Axis axis, std::int64_t count, std::int64_t index,
                       const DeletedTableColumns &deleted, std::string_view editedSheet,
                       const ExcelDocument &document);

/// Parses, marks and shifts one formula text of the edited package as `formulaNeedsShift` does
/// (steps shared with the part rewrites): the shifted tree, refused as that function refuses.
zedaridev::FormulaExpr shiftedFormula(std::string_view formula, zedaridev::FormulaExpr::Axis axis,
                                      std::int64_t count, std::int64_t index,
                                      const DeletedTableColumns &deleted,
                                      std::string_view editedSheet,
                                      const std::optional<std::string> &ownSheet,
                                      zedaridev::FormulaExpr *parsed = nullptr);

/// False only when the `Relationship`'s "TargetMode" decodes to exactly "External".
bool isInternalRelationship(const XMLPiece &relationship);

} // namespace excelengine
