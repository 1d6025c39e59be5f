#pragma once

#include "ZedarIdev/formula/FormulaExpr.h"

#include <cstdint>
#include <vector>

/// Moving a formula by a row and column offset, as copying it to another cell does: a shared
/// formula's master for a dependant cell, a conditional-format rule for a cell of its block, a
/// pasted formula and a filled one. Every move carries the relative parts of cell references,
/// whole rows and whole columns by the offset, leaves absolute parts, sheet names, names and
/// literals alone, and turns a reference moved off the sheet (a row outside 1 to
/// `CellRef::rowLimit`, a column outside 1 to `CellRef::columnLimit`) into the error "#REF!".
/// The moves differ only as `ReferenceMove` says.

namespace zedaridev {

/// What a move does beyond the common rule above.
struct ReferenceMove {
    /// A range with an end that became "#REF!" becomes "#REF!" itself; otherwise the range is
    /// kept with its ends moved apart, so "A1:B2" moved up a row reads "#REF!:B1".
    bool brokenRangeBecomesError = true;

    /// A shared formula's master, moved to one of its dependants.
    static constexpr ReferenceMove sharedFormula() noexcept { return {true}; }
    /// A conditional-format rule's formula, moved from its block's first cell to the cell tested.
    static constexpr ReferenceMove conditionalFormat() noexcept { return {true}; }
    /// A formula pasted in the grid: each end of a range moves on its own.
    static constexpr ReferenceMove paste() noexcept { return {false}; }
    /// A formula copied by Fill Down or Fill Right.
    static constexpr ReferenceMove fill() noexcept { return {true}; }
};

/// The formula moved `rowOffset` rows and `columnOffset` columns. Nodes the move leaves alone
/// are shared with `formula`.
FormulaExpr moveReferences(const FormulaExpr &formula, std::int64_t rowOffset,
                           std::int64_t columnOffset, ReferenceMove how);

/// `moveReferences` of one formula to many places, without walking the whole formula every
/// time: the nodes a move can change (relative references, ranges with an error end when `how`
/// breaks them, and every node above them) are listed once, children before parents, and each
/// move rebuilds only those, sharing every other node with the formula. The trees equal those
/// `moveReferences` gives, down to which nodes are shared.
///
/// Keeps scratch space between calls: one object belongs to one thread.
class PlannedReferenceMove {
public:
    PlannedReferenceMove(FormulaExpr formula, ReferenceMove how);

    const FormulaExpr &formula() const noexcept { return m_formula; }
    /// The formula moved `rowOffset` rows and `columnOffset` columns.
    FormulaExpr moved(std::int64_t rowOffset, std::int64_t columnOffset);

private:
    /// A node to rebuild; its operands are `m_operands[firstOperand, firstOperand + count)`.
    struct Step {
        FormulaExpr node;
        std::uint32_t firstOperand = 0;
        std::uint32_t operandCount = 0;
    };
    /// An operand of a rebuilt node: the result of an earlier step, or the formula's operand
    /// itself when nothing below it can move.
    struct Operand {
        FormulaExpr original;
        std::int64_t step = -1;
    };

    FormulaExpr m_formula;
    ReferenceMove m_how;
    std::vector<Step> m_steps;
    std::vector<Operand> m_operands;
    /// False when a node that can move is of a kind the steps do not rebuild (an array
    /// literal); the general rewrite is used then.
    bool m_planned = true;
    std::vector<FormulaExpr> m_results;
};

} // namespace zedaridev
