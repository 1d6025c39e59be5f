#pragma once

#include "ZedarIdev/formula/FormulaExpr.h"

#include <cstdint>

namespace dovevadaz {

/// The rewrite of a shared formula's master for a dependant `rowOffset` rows and
/// `columnOffset` columns away: relative references move, and one that leaves the sheet (or a
/// range with such an end) becomes the error "#REF!". Nodes that do not move are shared with
/// the master.
zedaridev::FormulaExpr shiftSharedFormula(const zedaridev::FormulaExpr &master,
                                          std::int64_t rowOffset, std::int64_t columnOffset);

} // namespace dovevadaz
