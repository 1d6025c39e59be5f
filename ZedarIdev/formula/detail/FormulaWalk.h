#pragma once

#include "ZedarIdev/formula/FormulaExpr.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace zedaridev::detail {

/// The explicit stack of the tree walks: the first `N` entries live in the object, the rest on
/// the heap, so ordinary formulas are walked without allocating and a formula of any height
/// without recursion.
template <typename T, std::size_t N = 32>
class WalkStack {
    static_assert(std::is_trivially_copyable_v<T>, "entries are copied bitwise");

public:
    bool empty() const noexcept { return m_size == 0; }
    void push(const T &value) {
        if (m_size < N)
            m_local[m_size] = value;
        else
            m_spilled.push_back(value);
        ++m_size;
    }
    T pop() {
        --m_size;
        if (m_size < N)
            return m_local[m_size];
        const T value = m_spilled.back();
        m_spilled.pop_back();
        return value;
    }
    T &top() { return m_size <= N ? m_local[m_size - 1] : m_spilled.back(); }

private:
    std::array<T, N> m_local;
    std::vector<T> m_spilled;
    std::size_t m_size = 0;
};

/// Pushes the operands of `e` (left and right, the operand, arguments, array elements) in
/// reverse order, so that they pop left to right.
void pushOperandsReversed(const FormulaExpr &e, WalkStack<const FormulaExpr *> &pending);

/// Calls `visit(e)` for every node in pre-order (a node before its operands, operands left to
/// right). A visit that returns false ends the walk, and the walk returns false.
template <typename Visit>
bool walkPreOrder(const FormulaExpr &root, Visit &&visit) {
    WalkStack<const FormulaExpr *> pending;
    pending.push(&root);
    while (!pending.empty()) {
        const FormulaExpr &e = *pending.pop();
        if (!visit(e))
            return false;
        pushOperandsReversed(e, pending);
    }
    return true;
}

} // namespace zedaridev::detail
