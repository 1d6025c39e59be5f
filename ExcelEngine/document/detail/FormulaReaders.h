#pragma once

#include "ExcelEngine/evaluation/FormulaEvaluatorContext.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace excelengine::detail {

/// The number of formulas of `workbook` (its sheets' primary tables) that read one of
/// `formulas` (sheet position and cell), directly or through other formulas, defined names or
/// the ranges array formulas cover, those given not counted: the readers a save leaves without
/// a result with them. `context` resolves names over `workbook`. Follows the save's own walk
/// (`FreshResults.cpp`), so the two never disagree.
std::int64_t
countFormulaReaders(const zedaridev::Workbook &workbook, FormulaEvaluator::Context &context,
                    const std::vector<std::pair<std::int64_t, zedaridev::CellRef>> &formulas);

} // namespace excelengine::detail
