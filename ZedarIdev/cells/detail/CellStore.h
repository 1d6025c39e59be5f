#pragma once

#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/support/BlockPool.h"
#include "ZedarIdev/support/RcPtr.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zedaridev::detail {

inline constexpr std::size_t cellStoreLeafCapacity = 128;

/// The pool of the leaf arrays of one element size (see `LeafAllocator`).
template <std::size_t BlockSize>
BlockPool &leafBlockPool() {
    static BlockPool *const pool = new BlockPool(BlockSize); // never destroyed, see BlockPool
    return *pool;
}

/// Takes the arrays of full-size leaves (those appends reserve, and copies of full leaves) from
/// a pool of huge-page chunks, and arrays of any other size from the heap. Reading a large
/// sheet fills leaf after leaf, so nearly all of a big table's cells live in the pool. Builds
/// with AddressSanitizer use the heap throughout, so it sees every leaf array.
template <typename T>
struct LeafAllocator {
    using value_type = T;
    static constexpr std::size_t fullBytes = sizeof(T) * cellStoreLeafCapacity;
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool pooled = false;
#else
    static constexpr bool pooled = true;
#endif
    // A pool block: a multiple of 16 bytes up to 64 KiB (3 KiB for the cells of a leaf).
    static_assert(fullBytes % 16 == 0 && fullBytes <= 65536, "a full leaf array is a pool block");

    LeafAllocator() noexcept = default;
    template <typename U>
    LeafAllocator(const LeafAllocator<U> &) noexcept {}

    T *allocate(std::size_t n) {
        if (pooled && n == cellStoreLeafCapacity)
            return static_cast<T *>(leafBlockPool<fullBytes>().allocate());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T *p, std::size_t n) noexcept {
        if (pooled && n == cellStoreLeafCapacity)
            leafBlockPool<fullBytes>().deallocate(p);
        else
            std::allocator<T>().deallocate(p, n);
    }
    friend bool operator==(const LeafAllocator &, const LeafAllocator &) noexcept {
        return true;
    }
};

struct CellStoreNode : RefCounted {
    explicit CellStoreNode(bool leaf) noexcept
        : isLeaf(leaf) {}
    const bool isLeaf;
};

/// Up to `CellStore::leafCapacity` cells in key order, keys and cells in two parallel arrays so
/// that a run of cells is contiguous.
struct CellStoreLeaf final : CellStoreNode {
    CellStoreLeaf() noexcept
        : CellStoreNode(true) {}
    std::vector<std::uint64_t, LeafAllocator<std::uint64_t>> keys;
    std::vector<Cell, LeafAllocator<Cell>> cells;
    /// Bit i % 64 of word i / 64 is set when cells[i] holds a formula, so a walk over the
    /// formulas reads no other cell.
    std::uint64_t formulaBits[2] = {0, 0};
};

/// Children in key order with the smallest key below each.
struct CellStoreBranch final : CellStoreNode {
    CellStoreBranch() noexcept
        : CellStoreNode(false) {}
    std::vector<std::uint64_t> firstKeys;
    std::vector<RcPtr<CellStoreNode>> children;
};

void rcDestroy(const CellStoreNode *node);

/// The cells of a table: a persistent B+-tree keyed by row, then column.
///
/// A copy shares the whole tree; a write clones only the nodes on the path to the cell it
/// changes (a leaf of at most 128 cells and one branch per level) when they are shared, and
/// changes them in place when this store is their only owner. Appending in key order fills
/// leaves completely, which is how readers build a table; keys written anywhere else split full
/// nodes in half, and an erase merges a leaf under a quarter full into a neighbour with room, so
/// storage per cell stays within about twice that of appends whatever the order of writes.
/// Reads never write anything, so any
/// number of threads may read one store (or copies of it) at the same time.
///
/// Keys pack the row into the high bits and the column into the low 24 bits; rows from 1 to
/// `maxRow` and columns from 1 to `maxColumn` are accepted (far beyond the sheet's limits).
class CellStore {
public:
    static constexpr std::int64_t maxColumn = (std::int64_t{1} << 24) - 1;
    static constexpr std::int64_t maxRow = (std::int64_t{1} << 39) - 1;
    static constexpr std::size_t leafCapacity = cellStoreLeafCapacity;
    static constexpr std::size_t branchCapacity = 64;

    static constexpr bool accepts(std::int64_t row, std::int64_t column) noexcept {
        return row >= 1 && row <= maxRow && column >= 1 && column <= maxColumn;
    }
    static constexpr std::uint64_t key(std::int64_t row, std::int64_t column) noexcept {
        return (static_cast<std::uint64_t>(row) << 24) | static_cast<std::uint64_t>(column);
    }
    static constexpr std::int64_t rowOf(std::uint64_t key) noexcept {
        return static_cast<std::int64_t>(key >> 24);
    }
    static constexpr std::int64_t columnOf(std::uint64_t key) noexcept {
        return static_cast<std::int64_t>(key & 0xffffff);
    }

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    /// Number of stored cells whose value is a formula.
    std::size_t formulaCount() const noexcept { return m_formulaCount; }
    /// Number of stored cells whose formula may stand for several values
    /// (`CellValue::formulaMayStandForSeveralValues`).
    std::size_t severalValueFormulaCount() const noexcept { return m_severalValueFormulaCount; }

    /// The stored cell, or null. Only for addresses that `accepts`.
    const Cell *find(std::int64_t row, std::int64_t column) const noexcept;

    /// The leaf a reader last found a cell in: a lookup whose key lies within that leaf's keys
    /// reads the leaf alone, without descending from the root. Only for one store (or copies of
    /// it) while it is unchanged; a default finger holds no leaf.
    struct Finger {
        const CellStoreLeaf *leaf = nullptr;
        /// Where in `leaf` the last lookup ended: a hint, checked before use, since walks over
        /// windows move `leaf` without it.
        std::size_t index = 0;
    };
    /// `find`, starting from the finger's leaf and leaving the finger on the leaf it read.
    const Cell *find(std::int64_t row, std::int64_t column, Finger &finger) const noexcept;
    /// Where a writer's last `findToRestyle` ended: the leaf it reached, this store's own along
    /// its whole path, the position just past the cell it looked at, and how many positions
    /// that cell lay past the one found before it. A default finger holds no leaf.
    struct WriteFinger {
        CellStoreLeaf *leaf = nullptr;
        std::size_t next = 0;
        std::size_t stride = 1;
    };
    /// The stored cell, or null, in a leaf that this store alone owns along its whole path (the
    /// shared nodes on the way are cloned first), so that the caller may change its style and
    /// annotations in place. Nothing else of the cell may change (its value decides the store's
    /// formula counts) and it must not be left empty. A lookup whose key lies within the
    /// finger's leaf searches that leaf alone: first where the last stride leads, as it does
    /// down a column of a sheet with the same columns in every row, then onwards from the
    /// finger's position when the keys come in ascending order. The finger serves while the
    /// store is neither changed otherwise nor copied.
    Cell *findToRestyle(std::int64_t row, std::int64_t column, WriteFinger &finger);
    /// Stores the cell, replacing any stored one.
    void assign(std::int64_t row, std::int64_t column, Cell cell);
    /// A cell to store at an address, or none for the stored one to go (see `Table::storeCells`).
    struct Write {
        std::int64_t row = 0;
        std::int64_t column = 0;
        std::optional<Cell> cell;
    };
    /// `assign` of each write's cell in turn, moving it out; every write must hold a cell and an
    /// address that `accepts`. A cell that replaces one stored in the leaf the previous write
    /// reached is put there without a descent from the root: that leaf and the nodes above it
    /// are this store's own once a write went through them, so a run of writes in address order
    /// copies each shared leaf once and searches for it once.
    void assignAll(std::span<Write> writes);
    /// Removes the stored cell; false when there was none.
    bool erase(std::int64_t row, std::int64_t column);
    /// Moves every cell of `later` behind the cells of this store, joining the two trees along
    /// their edges (a cost of about the trees' height, whatever their sizes). Every key of
    /// `later` must be above every key of this store; `later` is left empty.
    void append(CellStore &&later);
    /// The largest stored key; only for a store that is not empty.
    std::uint64_t lastKey() const noexcept;
    /// The smallest stored key; only for a store that is not empty.
    std::uint64_t firstKey() const noexcept;
    void clear() noexcept {
        m_root.reset();
        m_size = 0;
        m_formulaCount = 0;
        m_severalValueFormulaCount = 0;
    }

    /// Walks stored cells in key order from a position.
    class Cursor {
    public:
        explicit Cursor(const CellStore &store)
            : m_store(&store) {}
        /// Moves to the first cell at or after `key`.
        void seek(std::uint64_t key);
        bool valid() const noexcept { return m_leaf != nullptr; }
        std::uint64_t key() const noexcept { return m_leaf->keys[m_index]; }
        const Cell &cell() const noexcept { return m_leaf->cells[m_index]; }
        void next();
        /// The leaf holding the current cell.
        const CellStoreLeaf &leaf() const noexcept { return *m_leaf; }
        /// True at the first cell of its leaf.
        bool atLeafStart() const noexcept { return m_index == 0; }
        /// Moves to the first cell of the next leaf.
        void nextLeaf() {
            m_index = m_leaf->keys.size() - 1;
            next();
        }

    private:
        struct Level {
            const CellStoreBranch *branch;
            std::size_t index;
        };
        const CellStore *m_store;
        std::vector<Level> m_path;
        const CellStoreLeaf *m_leaf = nullptr;
        std::size_t m_index = 0;
    };

    /// Calls f(row, column, cell) for every stored cell in key order.
    template <typename F>
    void forEach(F &&f) const {
        Cursor cursor(*this);
        for (cursor.seek(0); cursor.valid(); cursor.next())
            f(rowOf(cursor.key()), columnOf(cursor.key()), cursor.cell());
    }

    /// Calls f(row, column, cell) for every stored cell holding a formula, in key order. Only
    /// those cells are read: each leaf knows which of its cells hold formulas.
    template <typename F>
    void forEachFormula(F &&f) const {
        std::size_t left = m_formulaCount;
        if (left == 0)
            return;
        Cursor cursor(*this);
        for (cursor.seek(0); cursor.valid(); cursor.nextLeaf()) {
            const CellStoreLeaf &leaf = cursor.leaf();
            for (std::size_t word = 0; word < 2; ++word)
                for (std::uint64_t bits = leaf.formulaBits[word]; bits != 0; bits &= bits - 1) {
                    const std::size_t i =
                        word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                    f(rowOf(leaf.keys[i]), columnOf(leaf.keys[i]), leaf.cells[i]);
                    if (--left == 0)
                        return;
                }
        }
    }

    /// Calls f(distance, cell) for each of the first `count` cells after `cell` that hold a
    /// formula, in key order from distance 1, as far as the finger's leaf reaches: for a reader
    /// that asks the formulas in that order and would start loading the next ones early.
    /// `cell` is the one a lookup through `finger` just found; nothing for any other.
    template <typename F>
    void forFormulasAfter(const Cell &cell, const Finger &finger, std::size_t count, F &&f) const {
        const CellStoreLeaf *leaf = finger.leaf;
        if (leaf == nullptr)
            return;
        const Cell *cells = leaf->cells.data();
        const std::less<const Cell *> before;
        if (before(&cell, cells) || !before(&cell, cells + leaf->cells.size()))
            return;
        const auto after = static_cast<std::size_t>(&cell - cells) + 1;
        std::size_t distance = 0;
        for (std::size_t word = after / 64; word < 2; ++word) {
            std::uint64_t bits = leaf->formulaBits[word];
            if (word == after / 64)
                bits &= ~std::uint64_t{0} << (after % 64);
            for (; bits != 0 && distance < count; bits &= bits - 1)
                f(++distance, cells[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))]);
        }
    }

    /// Calls f(row, column, cell) for every stored cell of the window, row by row, skipping
    /// the columns outside it by searching ahead, so a narrow window of a wide sheet stays cheap.
    template <typename F>
    void forEachInWindow(std::int64_t minRow, std::int64_t minColumn, std::int64_t maxRow,
                         std::int64_t maxColumn, F &&f) const {
        Finger unused;
        forEachInWindow(minRow, minColumn, maxRow, maxColumn, unused, std::forward<F>(f));
    }
    /// `forEachInWindow` for a reader that walks windows near one another, such as a formula's
    /// range copied down a column: a window whose first cell lies within the finger's leaf starts
    /// there, without a search from the root, and the finger is left on the leaf the walk started
    /// in. The same rules as for `find` with a finger apply.
    template <typename F>
    void forEachInWindow(std::int64_t minRow, std::int64_t minColumn, std::int64_t maxRow,
                         std::int64_t maxColumn, Finger &finger, F &&f) const {
        if (minRow > maxRow || minColumn > maxColumn || maxRow < 1 || maxColumn < 1)
            return;
        minRow = minRow < 1 ? 1 : minRow;
        minColumn = minColumn < 1 ? 1 : minColumn;
        maxRow = maxRow > CellStore::maxRow ? CellStore::maxRow : maxRow;
        maxColumn = maxColumn > CellStore::maxColumn ? CellStore::maxColumn : maxColumn;
        if (minRow > maxRow || minColumn > maxColumn)
            return;
        const std::uint64_t last = key(maxRow, maxColumn);
        // The walk reads each leaf's arrays directly: a skip to the next row's part of the window
        // usually lands a few cells further in the same leaf, and only a walk past the leaf's
        // last key searches from the root again. No path is kept, so a walk allocates nothing.
        std::size_t i = 0;
        const CellStoreLeaf *leaf = leafAtOrAfter(key(minRow, minColumn), i, finger);
        while (leaf != nullptr) {
            const std::uint64_t *keys = leaf->keys.data();
            const std::size_t size = leaf->keys.size();
            std::uint64_t target = 0;
            bool pastLeaf = false;
            while (i < size) {
                const std::uint64_t k = keys[i];
                if (k > last)
                    return;
                const std::int64_t row = rowOf(k);
                const std::int64_t column = columnOf(k);
                if (column >= minColumn && column <= maxColumn) {
                    f(row, column, leaf->cells[i]);
                    ++i;
                    continue;
                }
                target = key(column < minColumn ? row : row + 1, minColumn);
                if (target > last)
                    return;
                i = positionInLeaf(keys, i, size, target);
                pastLeaf = i == size;
            }
            leaf = leafAtOrAfter(pastLeaf ? target : keys[size - 1] + 1, i);
        }
    }

    /// Calls f(key, cell here or null, cell of `other` or null) for every key either store holds,
    /// in key order, except the keys of leaves both stores share, which are passed over unread:
    /// after a few writes to a copy, a comparison with the original reads only the leaves the
    /// writes cloned.
    void forEachUnsharedKey(
        const CellStore &other,
        const std::function<void(std::uint64_t, const Cell *, const Cell *)> &f) const;

    /// True when both share one tree (nothing was written since one was copied from the other).
    bool identity(const CellStore &other) const noexcept { return m_root == other.m_root; }

    friend bool operator==(const CellStore &a, const CellStore &b);

    /// Bytes held by the nodes of this store (counting shared nodes fully), for measurements.
    std::size_t memoryUsage() const;

private:
    friend class Cursor;
    // The leaf holding the first stored key at or after `key`, with that key's position in it
    // in `index`; null when every key is smaller.
    const CellStoreLeaf *leafAtOrAfter(std::uint64_t key, std::size_t &index) const noexcept;
    // The same, from the finger's leaf when `key` lies within its keys; the finger is left on
    // the leaf found.
    const CellStoreLeaf *leafAtOrAfter(std::uint64_t key, std::size_t &index,
                                       Finger &finger) const noexcept {
        const CellStoreLeaf *leaf = finger.leaf;
        if (leaf != nullptr && !leaf->keys.empty() && key >= leaf->keys.front()
            && key <= leaf->keys.back()) {
            const std::uint64_t *keys = leaf->keys.data();
            index = static_cast<std::size_t>(std::lower_bound(keys, keys + leaf->keys.size(), key)
                                             - keys);
            return leaf;
        }
        leaf = leafAtOrAfter(key, index);
        finger.leaf = leaf;
        return leaf;
    }
    // The first position from `from` on whose key is at least `target`, `size` when none: a few
    // steps for the short skips of a window walk, then a binary search.
    static std::size_t positionInLeaf(const std::uint64_t *keys, std::size_t from, std::size_t size,
                                      std::uint64_t target) noexcept {
        const std::size_t stepsEnd = size - from < 8 ? size : from + 8;
        while (from < stepsEnd && keys[from] < target)
            ++from;
        if (from < stepsEnd || from == size)
            return from;
        return static_cast<std::size_t>(std::lower_bound(keys + from, keys + size, target) - keys);
    }
    RcPtr<CellStoreNode> m_root;
    std::size_t m_size = 0;
    std::size_t m_formulaCount = 0;
    std::size_t m_severalValueFormulaCount = 0;
};

static_assert(CellStore::leafCapacity <= 128, "a leaf's formula bits cover 128 cells");

} // namespace zedaridev::detail
