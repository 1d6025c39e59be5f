#include "ZedarIdev/cells/detail/CellStore.h"

#include <algorithm>
#include <cassert>
#include <optional>

namespace zedaridev::detail {

namespace {

// A leaf's copy and its end, flattened so that the loops over its cells copy and release each
// cell inline rather than through a call: an edit of a large range copies every leaf it reaches,
// and the earlier version of the table drops them all when it goes.
[[gnu::flatten]] CellStoreLeaf *copyOfLeaf(const CellStoreLeaf &leaf) {
    return new CellStoreLeaf(leaf);
}

[[gnu::flatten]] void destroyLeaf(const CellStoreLeaf *leaf) {
    delete leaf;
}

} // namespace

void rcDestroy(const CellStoreNode *node) {
    if (node->isLeaf)
        destroyLeaf(static_cast<const CellStoreLeaf *>(node));
    else
        delete static_cast<const CellStoreBranch *>(node); // depth is the tree's height
}

namespace {

std::uint64_t firstKey(const CellStoreNode &node) noexcept {
    if (node.isLeaf)
        return static_cast<const CellStoreLeaf &>(node).keys.front();
    return static_cast<const CellStoreBranch &>(node).firstKeys.front();
}

// The child whose key range holds `key`: the last child whose first key is not above it.
std::size_t childIndex(const CellStoreBranch &branch, std::uint64_t key) noexcept {
    const auto it = std::upper_bound(branch.firstKeys.begin(), branch.firstKeys.end(), key);
    return it == branch.firstKeys.begin()
               ? 0
               : static_cast<std::size_t>(it - branch.firstKeys.begin()) - 1;
}

// The node in `slot`, cloned first when another tree shares it.
CellStoreNode *writable(RcPtr<CellStoreNode> &slot) {
    if (!slot.isUnique()) {
        if (slot->isLeaf)
            slot = RcPtr<CellStoreNode>(copyOfLeaf(static_cast<const CellStoreLeaf &>(*slot)));
        else
            slot = RcPtr<CellStoreNode>(
                new CellStoreBranch(static_cast<const CellStoreBranch &>(*slot)));
    }
    return slot.get();
}

bool holdsFormula(const Cell &cell) noexcept {
    const CellValue *value = cell.value();
    return value && value->kind() == CellValue::Kind::formula;
}

bool holdsSeveralValueFormula(const Cell &cell) noexcept {
    const CellValue *value = cell.value();
    return value && value->formulaMayStandForSeveralValues();
}

// What a replaced cell held, for the store's counts.
struct ReplacedCell {
    bool formula = false;
    bool severalValueFormula = false;
};

void setFormulaBit(CellStoreLeaf &leaf, std::size_t index, bool isFormula) noexcept {
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    if (isFormula)
        leaf.formulaBits[index / 64] |= bit;
    else
        leaf.formulaBits[index / 64] &= ~bit;
}

// Puts `cell` in place of the leaf's cell at `position`, telling in `replaced` what that held.
void replaceCell(CellStoreLeaf &leaf, std::size_t position, Cell &&cell, ReplacedCell &replaced) {
    replaced.formula = holdsFormula(leaf.cells[position]);
    replaced.severalValueFormula = holdsSeveralValueFormula(leaf.cells[position]);
    leaf.cells[position] = std::move(cell);
    setFormulaBit(leaf, position, holdsFormula(leaf.cells[position]));
}

// Finds the formula bits again after cells moved inside the leaf.
void recountFormulas(CellStoreLeaf &leaf) noexcept {
    leaf.formulaBits[0] = leaf.formulaBits[1] = 0;
    for (std::size_t i = 0; i < leaf.cells.size(); ++i)
        if (holdsFormula(leaf.cells[i]))
            setFormulaBit(leaf, i, true);
}

// The readers' path: a key past every stored one goes straight to the end of the last leaf, when
// that leaf has room and this store alone owns every node down to it. False, with nothing
// changed, otherwise (the general insertion then clones and splits as needed).
bool appendPastLast(RcPtr<CellStoreNode> &root, std::uint64_t key, Cell &cell) {
    CellStoreNode *node = root.get();
    while (true) {
        if (!node->isUniquelyReferenced())
            return false;
        if (node->isLeaf)
            break;
        node = static_cast<CellStoreBranch *>(node)->children.back().get();
    }
    auto &leaf = *static_cast<CellStoreLeaf *>(node);
    // An empty leaf says nothing about the keys before it unless it is the whole tree.
    if (leaf.keys.size() >= CellStore::leafCapacity
        || (leaf.keys.empty() ? node != root.get() : key <= leaf.keys.back()))
        return false;
    if (leaf.keys.capacity() == leaf.keys.size()) {
        leaf.keys.reserve(CellStore::leafCapacity);
        leaf.cells.reserve(CellStore::leafCapacity);
    }
    leaf.keys.push_back(key);
    leaf.cells.push_back(std::move(cell));
    setFormulaBit(leaf, leaf.cells.size() - 1, holdsFormula(leaf.cells.back()));
    return true;
}

// Splits a branch that went past its capacity: the first `keep` children stay, the rest move to
// the returned right sibling.
RcPtr<CellStoreNode> splitBranch(CellStoreBranch &branch, std::size_t keep) {
    auto right = RcPtr<CellStoreNode>(new CellStoreBranch());
    auto &sibling = static_cast<CellStoreBranch &>(*right);
    sibling.firstKeys.assign(branch.firstKeys.begin() + static_cast<std::ptrdiff_t>(keep),
                             branch.firstKeys.end());
    sibling.children.assign(
        std::make_move_iterator(branch.children.begin() + static_cast<std::ptrdiff_t>(keep)),
        std::make_move_iterator(branch.children.end()));
    branch.firstKeys.resize(keep);
    branch.children.resize(keep);
    return right;
}

// Inserts or replaces; returns a new right sibling when the node had to split. `atEnd` says that
// the node is the last one of its level: only there does a key past its last one extend the
// table, so only there is a full node split at the end (left full for a run of appends). Anywhere
// else a full node splits in half, so keys arriving in any order leave every node at least half
// full.
RcPtr<CellStoreNode> insertInto(CellStoreNode *node, std::uint64_t key, Cell &&cell, bool atEnd,
                                bool &added, ReplacedCell &replaced) {
    if (node->isLeaf) {
        auto &leaf = *static_cast<CellStoreLeaf *>(node);
        const auto it = std::lower_bound(leaf.keys.begin(), leaf.keys.end(), key);
        const auto position = static_cast<std::size_t>(it - leaf.keys.begin());
        if (it != leaf.keys.end() && *it == key) {
            replaceCell(leaf, position, std::move(cell), replaced);
            added = false;
            return nullptr;
        }
        added = true;
        const bool appending = atEnd && position == leaf.keys.size();
        if (leaf.keys.size() < CellStore::leafCapacity) {
            if (appending && leaf.keys.capacity() == leaf.keys.size()) {
                // Appending: size the leaf once for a full run of appends.
                leaf.keys.reserve(CellStore::leafCapacity);
                leaf.cells.reserve(CellStore::leafCapacity);
            }
            leaf.keys.insert(leaf.keys.begin() + static_cast<std::ptrdiff_t>(position), key);
            leaf.cells.insert(leaf.cells.begin() + static_cast<std::ptrdiff_t>(position),
                              std::move(cell));
            recountFormulas(leaf);
            return nullptr;
        }
        auto right = RcPtr<CellStoreNode>(new CellStoreLeaf());
        auto &sibling = static_cast<CellStoreLeaf &>(*right);
        if (appending) {
            // Appending past the last, full leaf keeps it full and starts the next one.
            sibling.keys.reserve(CellStore::leafCapacity);
            sibling.cells.reserve(CellStore::leafCapacity);
            sibling.keys.push_back(key);
            sibling.cells.push_back(std::move(cell));
            recountFormulas(sibling);
            return right;
        }
        const std::size_t half = leaf.keys.size() / 2;
        sibling.keys.assign(leaf.keys.begin() + static_cast<std::ptrdiff_t>(half), leaf.keys.end());
        sibling.cells.assign(
            std::make_move_iterator(leaf.cells.begin() + static_cast<std::ptrdiff_t>(half)),
            std::make_move_iterator(leaf.cells.end()));
        leaf.keys.resize(half);
        leaf.cells.erase(leaf.cells.begin() + static_cast<std::ptrdiff_t>(half), leaf.cells.end());
        CellStoreLeaf &target = position < half ? leaf : sibling;
        const std::size_t at = position < half ? position : position - half;
        target.keys.insert(target.keys.begin() + static_cast<std::ptrdiff_t>(at), key);
        target.cells.insert(target.cells.begin() + static_cast<std::ptrdiff_t>(at),
                            std::move(cell));
        recountFormulas(leaf);
        recountFormulas(sibling);
        return right;
    }

    auto &branch = *static_cast<CellStoreBranch *>(node);
    const std::size_t index = childIndex(branch, key);
    const bool childAtEnd = atEnd && index + 1 == branch.children.size();
    auto split = insertInto(writable(branch.children[index]), key, std::move(cell), childAtEnd,
                            added, replaced);
    if (key < branch.firstKeys[index])
        branch.firstKeys[index] = key;
    if (!split)
        return nullptr;
    const std::uint64_t splitKey = firstKey(*split);
    branch.firstKeys.insert(branch.firstKeys.begin() + static_cast<std::ptrdiff_t>(index + 1),
                            splitKey);
    branch.children.insert(branch.children.begin() + static_cast<std::ptrdiff_t>(index + 1),
                           std::move(split));
    if (branch.children.size() <= CellStore::branchCapacity)
        return nullptr;
    // A split of the last branch at its end keeps it full (appending); otherwise split in half.
    return splitBranch(branch, childAtEnd && index + 1 == branch.children.size() - 1
                                   ? branch.children.size() - 1
                                   : branch.children.size() / 2);
}

// A leaf holding fewer cells than this after an erase is merged into a neighbour with room.
constexpr std::size_t underfullLeaf = CellStore::leafCapacity / 4;

// Moves the cells of leaf `index + 1` to the end of leaf `index` and drops the emptied leaf.
void mergeLeaves(CellStoreBranch &branch, std::size_t index) {
    auto &left = static_cast<CellStoreLeaf &>(*writable(branch.children[index]));
    const auto &right = static_cast<const CellStoreLeaf &>(*branch.children[index + 1]);
    left.keys.insert(left.keys.end(), right.keys.begin(), right.keys.end());
    left.cells.insert(left.cells.end(), right.cells.begin(), right.cells.end());
    recountFormulas(left);
    branch.children.erase(branch.children.begin() + static_cast<std::ptrdiff_t>(index + 1));
    branch.firstKeys.erase(branch.firstKeys.begin() + static_cast<std::ptrdiff_t>(index + 1));
}

std::size_t leafSize(const RcPtr<CellStoreNode> &node) {
    return static_cast<const CellStoreLeaf &>(*node).keys.size();
}

// Removes the key under `node` (known to be present); returns whether the node is now empty.
bool eraseFrom(CellStoreNode *node, std::uint64_t key) {
    if (node->isLeaf) {
        auto &leaf = *static_cast<CellStoreLeaf *>(node);
        const auto it = std::lower_bound(leaf.keys.begin(), leaf.keys.end(), key);
        const auto position = it - leaf.keys.begin();
        leaf.keys.erase(it);
        leaf.cells.erase(leaf.cells.begin() + position);
        recountFormulas(leaf);
        return leaf.keys.empty();
    }
    auto &branch = *static_cast<CellStoreBranch *>(node);
    const std::size_t index = childIndex(branch, key);
    CellStoreNode *child = writable(branch.children[index]);
    if (eraseFrom(child, key)) {
        branch.children.erase(branch.children.begin() + static_cast<std::ptrdiff_t>(index));
        branch.firstKeys.erase(branch.firstKeys.begin() + static_cast<std::ptrdiff_t>(index));
        return branch.children.empty();
    }
    branch.firstKeys[index] = firstKey(*child);
    if (child->isLeaf && leafSize(branch.children[index]) < underfullLeaf) {
        const std::size_t size = leafSize(branch.children[index]);
        if (index > 0 && leafSize(branch.children[index - 1]) + size <= CellStore::leafCapacity)
            mergeLeaves(branch, index - 1);
        else if (index + 1 < branch.children.size()
                 && leafSize(branch.children[index + 1]) + size <= CellStore::leafCapacity)
            mergeLeaves(branch, index);
    }
    return false;
}

// Puts a new root above `root` and `split`, the right sibling it grew by splitting.
void raiseRoot(RcPtr<CellStoreNode> &root, RcPtr<CellStoreNode> split) {
    auto raised = RcPtr<CellStoreNode>(new CellStoreBranch());
    auto &branch = static_cast<CellStoreBranch &>(*raised);
    branch.firstKeys = {firstKey(*root), firstKey(*split)};
    branch.children.push_back(std::move(root));
    branch.children.push_back(std::move(split));
    root = std::move(raised);
}

std::size_t heightOf(const CellStoreNode &node) noexcept {
    std::size_t height = 0;
    for (const CellStoreNode *at = &node; !at->isLeaf;
         at = static_cast<const CellStoreBranch *>(at)->children.front().get())
        ++height;
    return height;
}

// Hangs `tail` (a tree `depth` levels lower than the one in `slot`, all of its keys past the
// slot's) at the right edge of the slot's tree; returns a new right sibling of the slot's node
// when it had to split.
RcPtr<CellStoreNode> joinAtRight(RcPtr<CellStoreNode> &slot, RcPtr<CellStoreNode> tail,
                                 std::size_t depth) {
    if (depth == 0)
        return tail;
    auto &branch = static_cast<CellStoreBranch &>(*writable(slot));
    RcPtr<CellStoreNode> split = joinAtRight(branch.children.back(), std::move(tail), depth - 1);
    if (!split)
        return nullptr;
    branch.firstKeys.push_back(firstKey(*split));
    branch.children.push_back(std::move(split));
    // Kept full, as a run of appends leaves it.
    return branch.children.size() > CellStore::branchCapacity
               ? splitBranch(branch, branch.children.size() - 1)
               : nullptr;
}

// Hangs `head` (a tree `depth` levels lower than the one in `slot`, all of its keys below the
// slot's) at the left edge of the slot's tree; returns a new right sibling of the slot's node
// when it had to split.
RcPtr<CellStoreNode> joinAtLeft(RcPtr<CellStoreNode> &slot, RcPtr<CellStoreNode> head,
                                std::size_t depth) {
    auto &branch = static_cast<CellStoreBranch &>(*writable(slot));
    if (depth == 1) {
        branch.firstKeys.insert(branch.firstKeys.begin(), firstKey(*head));
        branch.children.insert(branch.children.begin(), std::move(head));
    } else {
        RcPtr<CellStoreNode> split =
            joinAtLeft(branch.children.front(), std::move(head), depth - 1);
        branch.firstKeys.front() = firstKey(*branch.children.front());
        if (!split)
            return nullptr;
        branch.firstKeys.insert(branch.firstKeys.begin() + 1, firstKey(*split));
        branch.children.insert(branch.children.begin() + 1, std::move(split));
    }
    return branch.children.size() > CellStore::branchCapacity
               ? splitBranch(branch, branch.children.size() / 2)
               : nullptr;
}

std::size_t nodeMemory(const CellStoreNode &node) {
    if (node.isLeaf) {
        const auto &leaf = static_cast<const CellStoreLeaf &>(node);
        return sizeof(CellStoreLeaf) + leaf.keys.capacity() * sizeof(std::uint64_t)
               + leaf.cells.capacity() * sizeof(Cell);
    }
    const auto &branch = static_cast<const CellStoreBranch &>(node);
    std::size_t total = sizeof(CellStoreBranch)
                        + branch.firstKeys.capacity() * sizeof(std::uint64_t)
                        + branch.children.capacity() * sizeof(RcPtr<CellStoreNode>);
    for (const auto &child : branch.children)
        total += nodeMemory(*child);
    return total;
}

} // namespace

namespace {

// The leaf whose key range holds `key`: the only one that can store it.
const CellStoreLeaf &leafFor(const CellStoreNode *node, std::uint64_t key) noexcept {
    while (!node->isLeaf) {
        const auto &branch = static_cast<const CellStoreBranch &>(*node);
        node = branch.children[childIndex(branch, key)].get();
    }
    return static_cast<const CellStoreLeaf &>(*node);
}

const Cell *findInLeaf(const CellStoreLeaf &leaf, std::uint64_t key) noexcept {
    const auto it = std::lower_bound(leaf.keys.begin(), leaf.keys.end(), key);
    if (it == leaf.keys.end() || *it != key)
        return nullptr;
    return &leaf.cells[static_cast<std::size_t>(it - leaf.keys.begin())];
}

// `findInLeaf` of a key within the leaf's first and last keys, starting at position `hint` and
// leaving there the position of the first key not below `key`. A reader moving through nearby
// cells (a formula's cell, then the cells beside it it reads) finds its key a few places from
// the last one, so a few steps either way come before a binary search of the rest.
const Cell *findInLeafNear(const CellStoreLeaf &leaf, std::uint64_t key,
                           std::size_t &hint) noexcept {
    constexpr std::size_t steps = 4;
    const std::uint64_t *keys = leaf.keys.data();
    const std::size_t size = leaf.keys.size();
    std::size_t at = hint < size ? hint : size - 1;
    if (keys[at] < key) {
        const std::size_t stop = size - at > steps + 1 ? at + steps + 1 : size;
        ++at;
        while (at < stop && keys[at] < key)
            ++at;
        if (at == stop && stop < size)
            at = static_cast<std::size_t>(std::lower_bound(keys + stop, keys + size, key) - keys);
    } else {
        // keys[at] is not below `key`: step back to the first such key.
        const std::size_t stop = at > steps ? at - steps : 0;
        while (at > stop && keys[at - 1] >= key)
            --at;
        if (at == stop && stop > 0 && keys[stop - 1] >= key)
            at = static_cast<std::size_t>(std::lower_bound(keys, keys + stop, key) - keys);
    }
    hint = at;
    if (at == size || keys[at] != key)
        return nullptr;
    return &leaf.cells[at];
}

} // namespace

const CellStoreLeaf *CellStore::leafAtOrAfter(std::uint64_t key,
                                              std::size_t &index) const noexcept {
    // The leaf a descent reaches holds every stored key from its first up to the next leaf's
    // first; when `key` lies past its last, the next stored key is the first key of the nearest
    // right-hand sibling met on the way down, and a descent to that key finds it.
    while (m_root) {
        const CellStoreNode *node = m_root.get();
        std::optional<std::uint64_t> next;
        while (!node->isLeaf) {
            const auto &branch = static_cast<const CellStoreBranch &>(*node);
            const std::size_t child = childIndex(branch, key);
            if (child + 1 < branch.firstKeys.size())
                next = branch.firstKeys[child + 1];
            node = branch.children[child].get();
        }
        const auto &leaf = static_cast<const CellStoreLeaf &>(*node);
        const auto at = std::lower_bound(leaf.keys.begin(), leaf.keys.end(), key);
        if (at != leaf.keys.end()) {
            index = static_cast<std::size_t>(at - leaf.keys.begin());
            return &leaf;
        }
        if (!next)
            break;
        key = *next;
    }
    return nullptr;
}

const Cell *CellStore::find(std::int64_t row, std::int64_t column) const noexcept {
    if (!m_root || !accepts(row, column))
        return nullptr;
    const std::uint64_t k = key(row, column);
    return findInLeaf(leafFor(m_root.get(), k), k);
}

const Cell *CellStore::find(std::int64_t row, std::int64_t column, Finger &finger) const noexcept {
    if (!m_root || !accepts(row, column))
        return nullptr;
    const std::uint64_t k = key(row, column);
    // Leaves split the keys into ranges in order, so a key between a leaf's first and last
    // keys can be nowhere else.
    const CellStoreLeaf *leaf = finger.leaf;
    if (leaf == nullptr || leaf->keys.empty() || k < leaf->keys.front() || k > leaf->keys.back()) {
        leaf = &leafFor(m_root.get(), k);
        finger.leaf = leaf;
        const auto at = std::lower_bound(leaf->keys.begin(), leaf->keys.end(), k);
        finger.index = static_cast<std::size_t>(at - leaf->keys.begin());
        if (at == leaf->keys.end() || *at != k)
            return nullptr;
        return &leaf->cells[finger.index];
    }
    return findInLeafNear(*leaf, k, finger.index);
}

Cell *CellStore::findToRestyle(std::int64_t row, std::int64_t column, WriteFinger &finger) {
    if (!m_root || !accepts(row, column))
        return nullptr;
    const std::uint64_t k = key(row, column);
    CellStoreLeaf *leaf = finger.leaf;
    std::size_t from = finger.next;
    if (leaf == nullptr || leaf->keys.empty() || k < leaf->keys.front() || k > leaf->keys.back()) {
        CellStoreNode *node = writable(m_root);
        while (!node->isLeaf) {
            auto &branch = *static_cast<CellStoreBranch *>(node);
            node = writable(branch.children[childIndex(branch, k)]);
        }
        leaf = static_cast<CellStoreLeaf *>(node);
        finger.leaf = leaf;
        from = 0;
    }
    const std::uint64_t *keys = leaf->keys.data();
    const std::size_t size = leaf->keys.size();
    // The keys before `from` are at most the one looked up last; a search for a key not above
    // them starts at the leaf's front.
    if (from > size || (from > 0 && keys[from - 1] >= k))
        from = 0;
    // A search from a leaf's front says nothing of the stride, which is kept for the next cell.
    const bool resumed = from > 0;
    std::size_t at = from + finger.stride - 1;
    if (at >= size || keys[at] != k) {
        at = positionInLeaf(keys, from, size, k);
        if (at == size || keys[at] != k) {
            finger.next = at;
            return nullptr;
        }
    }
    if (resumed)
        finger.stride = at + 1 - from;
    finger.next = at + 1;
    return &leaf->cells[at];
}

void CellStore::assign(std::int64_t row, std::int64_t column, Cell cell) {
    assert(accepts(row, column) && "cell address outside the store's key range");
    const std::uint64_t k = key(row, column);
    if (!m_root)
        m_root = RcPtr<CellStoreNode>(new CellStoreLeaf());
    const bool isFormula = holdsFormula(cell);
    const bool isSeveralValueFormula = holdsSeveralValueFormula(cell);
    if (appendPastLast(m_root, k, cell)) {
        ++m_size;
        m_formulaCount += static_cast<std::size_t>(isFormula);
        m_severalValueFormulaCount += static_cast<std::size_t>(isSeveralValueFormula);
        return;
    }
    bool added = false;
    ReplacedCell replaced;
    auto split = insertInto(writable(m_root), k, std::move(cell), true, added, replaced);
    if (split)
        raiseRoot(m_root, std::move(split));
    if (added)
        ++m_size;
    m_formulaCount += static_cast<std::size_t>(isFormula);
    m_formulaCount -= static_cast<std::size_t>(replaced.formula);
    m_severalValueFormulaCount += static_cast<std::size_t>(isSeveralValueFormula);
    m_severalValueFormulaCount -= static_cast<std::size_t>(replaced.severalValueFormula);
}

namespace {

// The leaf whose key range holds `key` when this store alone owns every node from the root down
// to it, so that it may be changed in place; null otherwise.
CellStoreLeaf *ownedLeafFor(CellStoreNode *node, std::uint64_t key) noexcept {
    while (node->isUniquelyReferenced()) {
        if (node->isLeaf)
            return static_cast<CellStoreLeaf *>(node);
        auto &branch = *static_cast<CellStoreBranch *>(node);
        node = branch.children[childIndex(branch, key)].get();
    }
    return nullptr;
}

} // namespace

void CellStore::assignAll(std::span<Write> writes) {
    // The leaf the last write went to, owned by this store along its whole path: a general
    // write leaves the path to its key so (it clones what was shared and splits into new
    // nodes), and replacing a cell in place changes no node's place, so the leaf stays this
    // store's and in the tree until the next general write, which looks for it anew.
    CellStoreLeaf *leaf = nullptr;
    for (Write &write : writes) {
        assert(write.cell && accepts(write.row, write.column) && "a cell at a stored address");
        const std::uint64_t k = key(write.row, write.column);
        if (leaf != nullptr && k >= leaf->keys.front() && k <= leaf->keys.back()) {
            const auto it = std::lower_bound(leaf->keys.begin(), leaf->keys.end(), k);
            if (*it == k) {
                m_formulaCount += static_cast<std::size_t>(holdsFormula(*write.cell));
                m_severalValueFormulaCount +=
                    static_cast<std::size_t>(holdsSeveralValueFormula(*write.cell));
                ReplacedCell replaced;
                replaceCell(*leaf, static_cast<std::size_t>(it - leaf->keys.begin()),
                            std::move(*write.cell), replaced);
                m_formulaCount -= static_cast<std::size_t>(replaced.formula);
                m_severalValueFormulaCount -=
                    static_cast<std::size_t>(replaced.severalValueFormula);
                continue;
            }
        }
        assign(write.row, write.column, std::move(*write.cell));
        leaf = ownedLeafFor(m_root.get(), k);
    }
}

bool CellStore::erase(std::int64_t row, std::int64_t column) {
    const Cell *stored = find(row, column);
    if (!stored)
        return false;
    m_formulaCount -= static_cast<std::size_t>(holdsFormula(*stored));
    m_severalValueFormulaCount -= static_cast<std::size_t>(holdsSeveralValueFormula(*stored));
    if (eraseFrom(writable(m_root), key(row, column))) {
        m_root.reset();
    } else {
        // A root with one child gives way to it, so the tree stays as shallow as it can be.
        while (!m_root->isLeaf
               && static_cast<const CellStoreBranch &>(*m_root).children.size() == 1) {
            RcPtr<CellStoreNode> child = static_cast<const CellStoreBranch &>(*m_root).children[0];
            m_root = std::move(child);
        }
    }
    --m_size;
    return true;
}

std::uint64_t CellStore::firstKey() const noexcept {
    return detail::firstKey(*m_root);
}

std::uint64_t CellStore::lastKey() const noexcept {
    const CellStoreNode *node = m_root.get();
    while (!node->isLeaf)
        node = static_cast<const CellStoreBranch *>(node)->children.back().get();
    return static_cast<const CellStoreLeaf *>(node)->keys.back();
}

void CellStore::append(CellStore &&later) {
    if (!later.m_root)
        return;
    if (!m_root) {
        *this = std::move(later);
        return;
    }
    assert(lastKey() < later.firstKey() && "appended cells must follow the stored ones");
    m_size += later.m_size;
    m_formulaCount += later.m_formulaCount;
    m_severalValueFormulaCount += later.m_severalValueFormulaCount;
    RcPtr<CellStoreNode> tail = std::move(later.m_root);
    later.clear();
    const std::size_t height = heightOf(*m_root);
    const std::size_t tailHeight = heightOf(*tail);
    RcPtr<CellStoreNode> split;
    if (height >= tailHeight) {
        split = joinAtRight(m_root, std::move(tail), height - tailHeight);
    } else {
        split = joinAtLeft(tail, std::move(m_root), tailHeight - height);
        m_root = std::move(tail);
    }
    if (split)
        raiseRoot(m_root, std::move(split));
}

void CellStore::Cursor::seek(std::uint64_t key) {
    // A key within the current leaf's span has its first cell at or after it in that leaf
    // (every earlier leaf holds smaller keys only), so a walk that skips a few cells ahead,
    // to the next row of a narrow window say, needs no descent from the root.
    if (m_leaf != nullptr && m_leaf->keys.front() <= key && key <= m_leaf->keys.back()) {
        // Such skips are short: a few steps from the current cell, then a binary search.
        const auto end = m_leaf->keys.end();
        auto at = m_leaf->keys[m_index] <= key
                      ? m_leaf->keys.begin() + static_cast<std::ptrdiff_t>(m_index)
                      : m_leaf->keys.begin();
        for (int step = 0; step < 8 && *at < key; ++step)
            ++at;
        if (*at < key)
            at = std::lower_bound(at, end, key);
        m_index = static_cast<std::size_t>(at - m_leaf->keys.begin());
        return;
    }
    m_path.clear();
    m_leaf = nullptr;
    const CellStoreNode *node = m_store->m_root.get();
    if (!node)
        return;
    while (!node->isLeaf) {
        const auto &branch = static_cast<const CellStoreBranch &>(*node);
        const std::size_t index = childIndex(branch, key);
        m_path.push_back({&branch, index});
        node = branch.children[index].get();
    }
    m_leaf = static_cast<const CellStoreLeaf *>(node);
    m_index = static_cast<std::size_t>(
        std::lower_bound(m_leaf->keys.begin(), m_leaf->keys.end(), key) - m_leaf->keys.begin());
    if (m_index == m_leaf->keys.size()) {
        m_index = m_leaf->keys.size() - 1;
        next();
    }
}

void CellStore::Cursor::next() {
    if (++m_index < m_leaf->keys.size())
        return;
    // Climb to the first level with a next child, then descend to its leftmost leaf.
    while (!m_path.empty() && m_path.back().index + 1 >= m_path.back().branch->children.size())
        m_path.pop_back();
    if (m_path.empty()) {
        m_leaf = nullptr;
        return;
    }
    ++m_path.back().index;
    const CellStoreNode *node = m_path.back().branch->children[m_path.back().index].get();
    while (!node->isLeaf) {
        const auto &branch = static_cast<const CellStoreBranch &>(*node);
        m_path.push_back({&branch, 0});
        node = branch.children[0].get();
    }
    m_leaf = static_cast<const CellStoreLeaf *>(node);
    m_index = 0;
}

void CellStore::forEachUnsharedKey(
    const CellStore &other,
    const std::function<void(std::uint64_t, const Cell *, const Cell *)> &f) const {
    if (identity(other))
        return;
    Cursor x(*this);
    Cursor y(other);
    x.seek(0);
    y.seek(0);
    while (x.valid() || y.valid()) {
        if (x.valid() && y.valid() && &x.leaf() == &y.leaf() && x.atLeafStart()
            && y.atLeafStart()) {
            x.nextLeaf();
            y.nextLeaf();
        } else if (!y.valid() || (x.valid() && x.key() < y.key())) {
            f(x.key(), &x.cell(), nullptr);
            x.next();
        } else if (!x.valid() || y.key() < x.key()) {
            f(y.key(), nullptr, &y.cell());
            y.next();
        } else {
            f(x.key(), &x.cell(), &y.cell());
            x.next();
            y.next();
        }
    }
}

bool operator==(const CellStore &a, const CellStore &b) {
    if (a.identity(b))
        return true;
    if (a.m_size != b.m_size)
        return false;
    CellStore::Cursor x(a);
    CellStore::Cursor y(b);
    for (x.seek(0), y.seek(0); x.valid() && y.valid(); x.next(), y.next())
        if (x.key() != y.key() || !(x.cell() == y.cell()))
            return false;
    return x.valid() == y.valid();
}

std::size_t CellStore::memoryUsage() const {
    return m_root ? nodeMemory(*m_root) : 0;
}

} // namespace zedaridev::detail
