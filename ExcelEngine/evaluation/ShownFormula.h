#pragma once

#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zedaridev {
class Sheet;
} // namespace zedaridev

namespace excelengine {

/// Whose formula makes a cell's value.
enum class FormulaOwner {
    /// The cell's own formula.
    cell,
    /// An array formula a file records without the dynamic-array mark: every cell of its range,
    /// the anchor too, shows its result and is changed only with the whole array.
    arrayFormula,
    /// A dynamic array's result, in a cell other than its anchor.
    spill,
};

/// The formula a cell's value comes from, as the formula bar and the grid's formula view show it.
struct ShownFormula {
    /// The formula as typed at its anchor (`typedEditText`); an array formula's between "{" and
    /// "}", the same in every cell of its range.
    std::string text;
    FormulaOwner owner = FormulaOwner::cell;
    /// An array formula's recorded range; else the one cell that holds the formula (the cell
    /// itself, or the dynamic array's anchor).
    zedaridev::CellRange ownerRange;
    /// The formula as the owning cell stores it, with its cached result.
    zedaridev::CellValue formula;
};

/// The formula that makes the value of `cell` on `sheet`, the sheet at `sheetIndex` of the
/// session's workbook: for a cell of a file's array formula that array's, whether or not it can
/// be calculated here (the file's record of its range is read first); for a cell a dynamic
/// array's result covers now, other than its anchor, the anchor's (a cell the file recorded in
/// a result that has since shrunk is not covered); else the cell's own. None for a
/// cell whose value comes from no formula. Places the sheet's dynamic arrays on first use; reads
/// the sheet and changes nothing.
[[nodiscard]] std::optional<ShownFormula> shownFormula(FormulaEvaluator::Session &session,
                                                       const zedaridev::Sheet &sheet,
                                                       std::int64_t sheetIndex,
                                                       zedaridev::CellRef cell);

} // namespace excelengine
