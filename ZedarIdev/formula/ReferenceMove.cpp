/*
 * Shifts the references in a formula by a row and column offset, either in one go or many times
 * over from a prepared plan. The one-off route hands a per-node rule to the formula's own
 * transform. The planned route walks the tree once in the constructor, lists just the nodes a move
 * could alter with operands ahead of their parents, and then replays that list for each offset
 * through the same per-node rule. Both routes return existing nodes where nothing changes, and the
 * replay relies on this to tell which parents need rebuilding. Replays share one results buffer,
 * so calls on the same object must not overlap.
 */
#include "ZedarIdev/formula/ReferenceMove.h"

#include "ZedarIdev/cells/CellRef.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace zedaridev {

using ExprKind = FormulaExpr::Kind;

namespace {

/// What the move does to one node whose operands have been moved already: a relative part of a
/// reference moves, and the reference becomes "#REF!" when it leaves the sheet; a range with
/// such an end follows `how`; anything else stays.
FormulaExpr movedNode(const FormulaExpr &node, std::int64_t rowOffset, std::int64_t columnOffset,
                      ReferenceMove how) {
    // Both bounds are inclusive and rows count from 1: A1 moved by -1 row gives row 0, which does
    // not fit.
    const auto rowFits = [](std::int64_t row) { return row >= 1 && row <= CellRef::rowLimit; };
    const auto columnFits = [](std::int64_t column) {
        return column >= 1 && column <= CellRef::columnLimit;
    };
    switch (node.kind()) {
    case ExprKind::ref: {
        // An absolute part gets offset 0, so $A1 moved by 2 rows and 3 columns becomes $A3.
        const std::int64_t row = node.cell().row + (node.absRow() ? 0 : rowOffset);
        const std::int64_t column = node.cell().column + (node.absCol() ? 0 : columnOffset);
        if (!rowFits(row) || !columnFits(column))
            return FormulaExpr::error("#REF!");
        // Handing back the node itself, not an equal copy, lets `moved` see through `isSameNode`
        // that the parents above need no rebuilding.
        if (row == node.cell().row && column == node.cell().column)
            return node;
        return FormulaExpr::ref(CellRef(row, column), node.sheet(), node.absRow(), node.absCol());
    }
    case ExprKind::column: {
        const std::int64_t column = node.index() + (node.abs() ? 0 : columnOffset);
        if (!columnFits(column))
            return FormulaExpr::error("#REF!");
        return column == node.index() ? node
                                      : FormulaExpr::column(column, node.sheet(), node.abs());
    }
    case ExprKind::row: {
        const std::int64_t row = node.index() + (node.abs() ? 0 : rowOffset);
        if (!rowFits(row))
            return FormulaExpr::error("#REF!");
        return row == node.index() ? node : FormulaExpr::row(row, node.sheet(), node.abs());
    }
    case ExprKind::range:
        // The test accepts an error of any sort at either end, including one written in the
        // formula before the move. Without the flag, A1:B2 moved up one row keeps its shape as
        // #REF!:B1.
        if (how.brokenRangeBecomesError
            && (node.left().kind() == ExprKind::error || node.right().kind() == ExprKind::error))
            return FormulaExpr::error("#REF!");
        return node;
    default:
        return node;
    }
}

/// Whether `movedNode` may change the node whatever its operands do.
bool mayMove(const FormulaExpr &node, ReferenceMove how) {
    switch (node.kind()) {
    case ExprKind::ref:
        return !node.absRow() || !node.absCol();
    case ExprKind::column:
    case ExprKind::row:
        return !node.abs();
    case ExprKind::range:
        // Looks at the ends as they stand before any move. An end that turns into an error later
        // is a moving reference, which marks the range through its parent link instead.
        return how.brokenRangeBecomesError
               && (node.left().kind() == ExprKind::error || node.right().kind() == ExprKind::error);
    default:
        return false;
    }
}

/// Calls `visit(operand)` for each operand of `node`, in order.
template <typename Visit>
void forEachOperand(const FormulaExpr &node, Visit &&visit) {
    // The constructor numbers operands by this order twice, once for `slot` and once when filling
    // `m_operands`, so the order must be the same on every call for a node.
    switch (node.kind()) {
    case ExprKind::range:
    case ExprKind::binary:
        visit(node.left());
        visit(node.right());
        break;
    case ExprKind::unary:
        visit(node.operand());
        break;
    case ExprKind::call:
        for (const FormulaExpr &argument : node.arguments())
            visit(argument);
        break;
    case ExprKind::array:
        for (const FormulaExpr::Row &row : node.rows())
            for (const FormulaExpr &element : row)
                visit(element);
        break;
    default:
        break;
    }
}

} // namespace

FormulaExpr moveReferences(const FormulaExpr &formula, std::int64_t rowOffset,
                           std::int64_t columnOffset, ReferenceMove how) {
    // A zero offset alone is not enough to skip the work: with the flag set, a range that already
    // has an error end still has to become an error.
    if (rowOffset == 0 && columnOffset == 0 && !how.brokenRangeBecomesError)
        return formula;
    return formula.transform(
        [&](const FormulaExpr &node) { return movedNode(node, rowOffset, columnOffset, how); });
}

// Builds the plan. For A1+$B$1 the steps are A1 (step 0) and the sum (step 1), and the sum's
// operands are A1 with step 0 and $B$1 with step -1, meaning it is taken as it stands.
PlannedReferenceMove::PlannedReferenceMove(FormulaExpr formula, ReferenceMove how)
    : m_formula(std::move(formula))
    , m_how(how) {
    // Every occurrence of a node in pre-order, with its parent and its place among the
    // parent's operands; an explicit stack, as a formula may be thousands of nodes deep.
    struct Visit {
        // Points into the tree held by `m_formula`, which outlives this local list.
        const FormulaExpr *node;
        std::size_t parent;
        std::uint32_t slot;
        bool moves = false;
        std::size_t firstOperand = 0;
        // Stays -1 for a node that gets no step.
        std::int64_t step = -1;
    };
    constexpr std::size_t noParent = static_cast<std::size_t>(-1);
    std::vector<Visit> visits;
    std::vector<Visit> pending{{&m_formula, noParent, 0}};
    while (!pending.empty()) {
        // Copied, not referenced, because the pushes below may reallocate `pending`.
        const Visit visit = pending.back();
        pending.pop_back();
        const std::size_t index = visits.size();
        visits.push_back(visit);
        std::uint32_t slot = 0;
        const std::size_t firstPending = pending.size();
        forEachOperand(*visit.node, [&](const FormulaExpr &operand) {
            pending.push_back({&operand, index, slot++});
        });
        // Operands leave the stack in order.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstPending), pending.end());
    }
    // Children come after their parent in pre-order: going backwards, a node is settled before
    // its parent, so "moves" rises to every ancestor and steps come children first.
    for (std::size_t i = visits.size(); i-- > 0;) {
        Visit &visit = visits[i];
        visit.moves = visit.moves || mayMove(*visit.node, m_how);
        if (!visit.moves)
            continue;
        if (visit.parent != noParent)
            visits[visit.parent].moves = true;
        const ExprKind kind = visit.node->kind();
        // Reached only when something inside the array may move; an array of plain constants gets
        // no step and leaves the plan usable. The replay has no case for rebuilding arrays, so the
        // whole formula falls back to `moveReferences`.
        if (kind == ExprKind::array) {
            m_planned = false;
            break;
        }
        visit.step = static_cast<std::int64_t>(m_steps.size());
        visit.firstOperand = m_operands.size();
        std::uint32_t count = 0;
        forEachOperand(*visit.node, [&](const FormulaExpr &operand) {
            // The step is filled in by a later pass, since a parent's `firstOperand` is not known
            // while its children are being settled.
            m_operands.push_back({operand, -1});
            ++count;
        });
        m_steps.push_back({*visit.node, static_cast<std::uint32_t>(visit.firstOperand), count});
    }
    if (!m_planned) {
        m_steps.clear();
        m_operands.clear();
        return;
    }
    // A moving node has marked its parent as moving too, so the parent has a step and a valid
    // `firstOperand` here.
    for (const Visit &visit : visits)
        if (visit.moves && visit.parent != noParent)
            m_operands[visits[visit.parent].firstOperand + visit.slot].step = visit.step;
    m_results.reserve(m_steps.size());
}

// Replays the steps so that `m_results[i]` holds the outcome of step i. Moving A1+$B$1 down one
// row yields A2 first, then a new sum of A2 and the original $B$1.
FormulaExpr PlannedReferenceMove::moved(std::int64_t rowOffset, std::int64_t columnOffset) {
    if (!m_planned)
        return moveReferences(m_formula, rowOffset, columnOffset, m_how);
    // No steps means that nothing can move, as with constants or fully absolute references.
    if (m_steps.empty())
        return m_formula;
    // Also drops the moved-from entries left by the previous call, while keeping the reserved
    // capacity.
    m_results.clear();
    for (const Step &step : m_steps) {
        const FormulaExpr &node = step.node;
        if (step.operandCount == 0) {
            m_results.push_back(movedNode(node, rowOffset, columnOffset, m_how));
            continue;
        }
        // The node rebuilt around its shifted operands, or the node itself when none changed.
        const Operand *operands = m_operands.data() + step.firstOperand;
        const auto result = [&](std::uint32_t k) -> FormulaExpr & {
            return m_results[static_cast<std::size_t>(operands[k].step)];
        };
        bool changed = false;
        // Operands with step -1 count as unchanged; the search stops at the first one that
        // differs.
        for (std::uint32_t k = 0; k < step.operandCount && !changed; ++k)
            changed = operands[k].step >= 0 && !result(k).isSameNode(operands[k].original);
        if (!changed) {
            // A range with unchanged ends may still have to become an error because of an end that
            // was one from the start.
            m_results.push_back(node.kind() == ExprKind::range
                                    ? movedNode(node, rowOffset, columnOffset, m_how)
                                    : node);
            continue;
        }
        const auto take = [&](std::uint32_t k) -> FormulaExpr {
            if (operands[k].step < 0)
                return operands[k].original;
            // Moving out is fine because a step's result has a single consumer: a node that occurs
            // twice in the tree was visited twice and has two steps.
            return std::move(result(k));
        };
        switch (node.kind()) {
        case ExprKind::range:
            // The rebuilt range goes through `movedNode` again, as an end may have just become
            // "#REF!".
            m_results.push_back(
                movedNode(FormulaExpr::range(take(0), take(1)), rowOffset, columnOffset, m_how));
            break;
        case ExprKind::binary:
            m_results.push_back(FormulaExpr::binary(node.op(), take(0), take(1)));
            break;
        case ExprKind::unary:
            m_results.push_back(FormulaExpr::unary(node.op(), take(0)));
            break;
        default: {
            // A call: only operator nodes and calls have operands here.
            std::vector<FormulaExpr> arguments;
            arguments.reserve(step.operandCount);
            for (std::uint32_t k = 0; k < step.operandCount; ++k)
                arguments.push_back(take(k));
            m_results.push_back(FormulaExpr::call(node.textValue(), std::move(arguments)));
            break;
        }
        }
    }
    // The root is settled last in the backward pass, and any moving node marks it, so its result
    // is the final entry.
    return std::move(m_results.back());
}

} // namespace zedaridev
