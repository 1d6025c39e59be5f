#pragma once

#include "ZedarIdev/formula/FormulaExpr.h"

#include <array>
#include <cstddef>
#include <vector>

namespace excelengine::detail {

/// The work list of a tree walk: the first nodes live inline, so walking a small formula
/// allocates nothing; taller trees spill into a vector.
class NodeStack {
public:
    NodeStack() = default;
    explicit NodeStack(const zedaridev::FormulaExpr *root) { push(root); }

    bool empty() const noexcept { return m_size == 0; }
    void push(const zedaridev::FormulaExpr *node) {
        // The inline case is a store; only the vector's growth stays out of line, so that the
        // walks, which push every node, keep this in their loops.
        if (m_size < m_inline.size())
            m_inline[m_size] = node;
        else
            pushOverflow(node);
        ++m_size;
    }
    const zedaridev::FormulaExpr &pop() noexcept {
        --m_size;
        if (m_size < m_inline.size())
            return *m_inline[m_size];
        const zedaridev::FormulaExpr *node = m_overflow.back();
        m_overflow.pop_back();
        return *node;
    }

private:
    [[gnu::noinline]] void pushOverflow(const zedaridev::FormulaExpr *node) {
        m_overflow.push_back(node);
    }

    std::array<const zedaridev::FormulaExpr *, 32> m_inline; // written before read
    std::vector<const zedaridev::FormulaExpr *> m_overflow;
    std::size_t m_size = 0;
};

} // namespace excelengine::detail
