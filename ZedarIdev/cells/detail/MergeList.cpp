/*
 * Finds the first merged range covering a cell, scanning short lists directly and longer ones
 * through a row-band index built on demand. The index holds positions into the range list, so it
 * must be dropped whenever that list changes. Readers may build it at once, but one
 * compare-exchange decides whose copy is kept.
 */
#include "ZedarIdev/cells/detail/MergeList.h"

#include <algorithm>

namespace zedaridev::detail {

// Ranges listed under every band of 64 rows they touch; ranges spanning more bands than that
// (whole columns, say) stay in one short list that every lookup scans.
struct MergeList::Index {
    static constexpr int bandShift = 6;
    static constexpr std::int64_t maxBands = 64;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> bands;
    std::vector<std::uint32_t> tall;
};

const MergeList::Index &MergeList::index() const {
    // Acquire pairs with the publishing exchange, so a reader that sees the pointer also sees the
    // filled lists.
    if (const Index *built = m_index.load(std::memory_order_acquire))
        return *built;
    auto *fresh = new Index();
    for (std::uint32_t i = 0; i < m_ranges.size(); ++i) {
        const CellRange &range = m_ranges[i];
        if (range.maxRow < range.minRow || range.maxColumn < range.minColumn)
            continue;
        // Rows 60 to 130 give bands 0 to 2, so the range is listed three times.
        const std::int64_t first = range.minRow >> Index::bandShift;
        const std::int64_t last = range.maxRow >> Index::bandShift;
        if (last - first >= Index::maxBands) {
            fresh->tall.push_back(i);
            continue;
        }
        for (std::int64_t band = first; band <= last; ++band)
            fresh->bands[band].push_back(i);
    }
    const Index *expected = nullptr;
    if (!m_index.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
        delete fresh; // another reader published first
        return *expected;
    }
    return *fresh;
}

void MergeList::dropIndex() noexcept {
    // No lookup may still be using the index here, since `index()` hands out a plain reference.
    delete m_index.exchange(nullptr);
}

std::optional<CellRange> MergeList::find(std::int64_t row, std::int64_t column) const {
    if (m_ranges.empty())
        return std::nullopt;
    if (m_ranges.size() <= 8) {
        for (const CellRange &range : m_ranges)
            if (range.contains(row, column))
                return range;
        return std::nullopt;
    }
    const Index &lookup = index();
    std::uint32_t best = UINT32_MAX;
    const auto consider = [&](const std::vector<std::uint32_t> &candidates) {
        for (std::uint32_t i : candidates) {
            if (i >= best)
                break; // candidates are in list order
            if (m_ranges[i].contains(row, column))
                best = i;
        }
    };
    if (const auto it = lookup.bands.find(row >> Index::bandShift); it != lookup.bands.end())
        consider(it->second);
    // `best` carries over from the band, so with 5 found there only tall ranges at positions 0 to
    // 4 are tested.
    consider(lookup.tall);
    if (best == UINT32_MAX)
        return std::nullopt;
    return m_ranges[best];
}

} // namespace zedaridev::detail
