#pragma once

#include "ZedarIdev/cells/CellRange.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zedaridev::detail {

/// A table's merged ranges in the order they were added, with a lookup index built on first
/// use. The index is published atomically, so readers of one shared list on several threads
/// may race to build it safely; a copy starts without one.
class MergeList {
public:
    MergeList() = default;
    explicit MergeList(std::vector<CellRange> ranges)
        : m_ranges(std::move(ranges)) {}
    MergeList(const MergeList &other)
        : m_ranges(other.m_ranges) {}
    MergeList &operator=(const MergeList &other) {
        if (this != &other) {
            m_ranges = other.m_ranges;
            dropIndex();
        }
        return *this;
    }
    ~MergeList() { dropIndex(); }

    const std::vector<CellRange> &ranges() const noexcept { return m_ranges; }

    /// The first range (list order) that covers the address.
    std::optional<CellRange> find(std::int64_t row, std::int64_t column) const;

    friend bool operator==(const MergeList &a, const MergeList &b) {
        return a.m_ranges == b.m_ranges;
    }

private:
    struct Index;
    const Index &index() const;
    void dropIndex() noexcept;

    std::vector<CellRange> m_ranges;
    mutable std::atomic<const Index *> m_index{nullptr};
};

} // namespace zedaridev::detail
