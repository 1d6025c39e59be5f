#pragma once

#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <functional>
#include <optional>

namespace zedaridev {

/// Gives the new expression of a formula, or none to leave the cell as it is.
using FormulaCellRewrite = std::function<std::optional<FormulaExpr>(const FormulaExpr &)>;

/// Passes the expression of every stored formula cell of every table of `sheet` to `rewrite`
/// and stores back each cell whose expression changed, with its cached value, style and
/// annotations as they were. Tables without formulas are skipped, and a table or table list
/// is only cloned when one of its cells changes. Returns whether anything changed.
bool rewriteFormulaCells(Sheet &sheet, const FormulaCellRewrite &rewrite);

} // namespace zedaridev
