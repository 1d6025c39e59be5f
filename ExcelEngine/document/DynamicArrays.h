#pragma once

#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/xml/XMLPiece.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/formula/FormulaExpr.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

/// Dynamic-array formulas in a package: an anchor cell carries a `cm` attribute naming a block
/// of the cell metadata part, whose record points at the "XLDAPR" metadata type and at a future
/// block with `fDynamic` set; its formula element is written `t="array"` with the spilled range
/// as `ref`. These helpers read those marks, decide which formulas of the model are anchors and
/// write marks and spilled values back; `ExcelDocument` strings them together on save.
namespace excelengine {

/// The functions whose calls make a formula a dynamic array even when its result is one value.
inline constexpr std::array<std::string_view, 9> dynamicArrayFunctionNames{
    "FILTER", "SORT", "SORTBY", "UNIQUE", "SEQUENCE", "HSTACK", "VSTACK", "TAKE", "DROP"};

/// True when the expression calls one of `dynamicArrayFunctionNames`, directly or as an
/// argument of another call or an operand of a binary operator. The name is compared upper-cased
/// with every "_XLFN." and then every "_XLWS." removed. Other nodes (unary operators, array
/// constants, references, names) are not looked into. Walks without recursion.
bool usesDynamicArrayFunction(const zedaridev::FormulaExpr &expression);

/// True when a formula of the workbook may give an array or read one where one value is expected
/// (`FormulaEvaluator::mayReturnArray`, `FormulaEvaluator::needsArrayEvaluation`): only then does
/// a save look for dynamic arrays. One pass over the formulas.
bool hasArrayCapableFormula(const zedaridev::Workbook &workbook);

/// True when the `rc` record names the dynamic-array type (its `t` is exactly `typeIndex` + 1
/// in decimal, so "02" is not 2) and a future block by `v` (an integer 0 <= v < the number of
/// blocks) whose first `dynamicArrayProperties` has `fDynamic` "1" or "true".
bool isDynamicArrayRecord(const XMLPiece &record, std::size_t typeIndex,
                          const std::vector<XMLPiece> &futureBlocks);

/// Whether the formula cell is written as a dynamic-array anchor on save, and the range its
/// result covers. It must be able to give an array or read one where one value is expected, and
/// be calculated by the evaluator; it must give several values, call one of the dynamic-array
/// functions, be marked already or, reading an array where one value is expected, be no legacy
/// formula (one entered here, which evaluates arrays); an array formula of the model that the
/// package does not mark keeps its form. The range is the spill range the session placed, or the
/// anchor alone.
std::optional<zedaridev::CellRange> dynamicArrayAnchorRange(
    std::int64_t sheet, zedaridev::CellRef cell, const zedaridev::FormulaExpr &expression,
    const std::unordered_set<zedaridev::CellRef> &marked, FormulaEvaluator::Session &session,
    const std::map<zedaridev::CellRef, zedaridev::CellRange> &spillRanges,
    const std::map<zedaridev::CellRef, zedaridev::CellRange> &arrayFormulas);

// ---- The cell metadata part ----

/// The children of the metadata root that the dynamic-array sections replace: `metadataTypes`,
/// `cellMetadata`, and the `futureMetadata` named "XLDAPR".
bool isReplacedMetadataChild(const XMLPiece &child);
/// Appends to the `Types` element the override that gives the part `path` the cell metadata
/// content type.
void appendMetadataOverride(XMLPiece &types, std::string_view path);
/// Appends to the `Relationships` element the relationship `id` to the cell metadata part
/// `path`, with an absolute target.
void appendMetadataRelationship(XMLPiece &relationships, std::string_view id,
                                std::string_view path);

// ---- Marks and values on save ----

/// Marks the first formula element of `cell` as an array formula over `range`: `t` "array",
/// then `ref` the range's A1 text; other attributes and the formula text stay. A cell without
/// a formula element is left alone.
void editFirstMarkArrayFormula(XMLPiece &cell, const zedaridev::CellRange &range);

/// The value to write into each cell, none to leave the cell without one; sorted by cell, one
/// entry per cell.
using DynamicArrayValues = std::vector<std::pair<zedaridev::CellRef, FormulaEvaluator::Value>>;

/// What the writer of one sheet's cells knows.
struct DynamicArrayCellState {
    /// The anchors of the sheet and the ranges their results cover.
    const std::map<zedaridev::CellRef, zedaridev::CellRange> &anchors;
    /// The anchors the package marked before the save.
    const std::unordered_set<zedaridev::CellRef> &marked;
    /// The cell-metadata block that newly marked anchors name.
    std::optional<std::int64_t> block;
    /// Every written cell's value.
    const DynamicArrayValues &values;
    /// Converts dates and times into serial numbers.
    const FormulaEvaluator::Context &context;
};

/// Writes one cell of a dynamic-array result into its `c` element: the old value goes, an
/// anchor gets its mark (`cm` unless already marked, the formula marked as an array formula)
/// and every cell its value: text as `t` "str" in an anchor and as an inline string elsewhere,
/// errors `t` "e", Booleans `t` "b", numbers, dates and times as plain decimal numbers without
/// `t`. New elements take the cell's prefix.
void writeDynamicArrayCell(XMLPiece &cell, std::int64_t row, std::int64_t column,
                           const DynamicArrayCellState &state);

} // namespace excelengine
