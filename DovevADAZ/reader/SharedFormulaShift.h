#pragma once

#include "DovevADAZ/SharedFormulas.h"
#include "ZedarIdev/formula/FormulaExpr.h"

#include <cstdint>
#include <vector>

namespace dovevadaz {

/// The rewrite of one shared-formula master for each of its dependants, without walking the
/// whole master every time: the nodes a shift can change (relative references, ranges with an
/// error end, and every node above them) are listed once, children before parents, and a
/// dependant rebuilds only those, sharing every other node with the master. The trees are those
/// `shiftSharedFormula` gives, down to which nodes are shared.
///
/// Keeps scratch space between calls: one object belongs to one reader.
class SharedFormulaShift {
public:
    explicit SharedFormulaShift(zedaridev::FormulaExpr master);

    const zedaridev::FormulaExpr &master() const noexcept { return m_master; }
    /// The master for a dependant `rowOffset` rows and `columnOffset` columns away.
    zedaridev::FormulaExpr shifted(std::int64_t rowOffset, std::int64_t columnOffset);

private:
    /// A node to rebuild; its operands are `m_operands[firstOperand, firstOperand + count)`.
    struct Step {
        zedaridev::FormulaExpr node;
        std::uint32_t firstOperand = 0;
        std::uint32_t operandCount = 0;
    };
    /// An operand of a rebuilt node: the result of an earlier step, or the master's operand
    /// itself when nothing below it can move.
    struct Operand {
        zedaridev::FormulaExpr original;
        std::int64_t step = -1;
    };

    zedaridev::FormulaExpr m_master;
    std::vector<Step> m_steps;
    std::vector<Operand> m_operands;
    /// False when a node that can move is of a kind the steps do not rebuild (an array
    /// literal); the general rewrite is used then.
    bool m_planned = true;
    std::vector<zedaridev::FormulaExpr> m_results;
};

} // namespace dovevadaz
