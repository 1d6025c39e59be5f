#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace excelengine::detail {

/// An immutable list whose copies share everything: a 32-way radix tree of shared, never
/// changed nodes. `with` replaces one item by copying only the nodes on its path (about
/// log32(n) nodes of 32 slots), so a package of 10,000 entries changes one entry by copying
/// three small nodes instead of the whole list. Growing or shrinking rebuilds the tree, which
/// is linear; the package does that only when parts are added or removed.
///
/// Nodes are never changed once built, so lists may be read and copied from any thread.
/// The tree is at most a handful of levels deep, so recursion over it is bounded.
template <typename T>
class PersistentList {
public:
    PersistentList() = default;

    explicit PersistentList(std::vector<T> items)
        : m_size(items.size()) {
        if (items.empty())
            return;
        std::vector<std::shared_ptr<const Node>> level;
        level.reserve((items.size() + width - 1) / width);
        for (std::size_t start = 0; start < items.size(); start += width) {
            auto leaf = std::make_shared<Node>();
            const std::size_t end = std::min(items.size(), start + width);
            leaf->items.assign(std::make_move_iterator(items.begin() + start),
                               std::make_move_iterator(items.begin() + end));
            level.push_back(std::move(leaf));
        }
        while (level.size() > 1) {
            std::vector<std::shared_ptr<const Node>> parents;
            parents.reserve((level.size() + width - 1) / width);
            for (std::size_t start = 0; start < level.size(); start += width) {
                auto parent = std::make_shared<Node>();
                const std::size_t end = std::min(level.size(), start + width);
                parent->children.assign(level.begin() + start, level.begin() + end);
                parents.push_back(std::move(parent));
            }
            level = std::move(parents);
            m_shift += bits;
        }
        m_root = std::move(level.front());
    }

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }

    const T &operator[](std::size_t index) const noexcept {
        assert(index < m_size && "list index past the end");
        const Node *node = m_root.get();
        for (unsigned shift = m_shift; shift > 0; shift -= bits)
            node = node->children[(index >> shift) & mask].get();
        return node->items[index & mask];
    }

    /// A list equal to this one with the item at `index` replaced; this list is unchanged.
    PersistentList with(std::size_t index, T value) const {
        assert(index < m_size && "list index past the end");
        PersistentList result = *this;
        result.m_root = replaced(*m_root, m_shift, index, std::move(value));
        return result;
    }

    /// Calls `visit(item)` for every item in order.
    template <typename F>
    void forEach(F &&visit) const {
        if (m_root)
            visitNode(*m_root, m_shift, visit);
    }

    std::vector<T> toVector() const {
        std::vector<T> items;
        items.reserve(m_size);
        forEach([&](const T &item) { items.push_back(item); });
        return items;
    }

private:
    static constexpr unsigned bits = 5;
    static constexpr std::size_t width = std::size_t(1) << bits;
    static constexpr std::size_t mask = width - 1;

    // Inner nodes use `children`, leaves `items`.
    struct Node {
        std::vector<std::shared_ptr<const Node>> children;
        std::vector<T> items;
    };

    static std::shared_ptr<const Node> replaced(const Node &node, unsigned shift, std::size_t index,
                                                T value) {
        auto copy = std::make_shared<Node>(node);
        if (shift == 0) {
            copy->items[index & mask] = std::move(value);
        } else {
            auto &child = copy->children[(index >> shift) & mask];
            child = replaced(*child, shift - bits, index, std::move(value));
        }
        return copy;
    }

    template <typename F>
    static void visitNode(const Node &node, unsigned shift, F &visit) {
        if (shift == 0) {
            for (const T &item : node.items)
                visit(item);
            return;
        }
        for (const auto &child : node.children)
            visitNode(*child, shift - bits, visit);
    }

    std::shared_ptr<const Node> m_root;
    std::size_t m_size = 0;
    unsigned m_shift = 0;
};

} // namespace excelengine::detail
