#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace excelengine::detail {

/// The values of ranges one calculation has read more than once, by sheet and bounds, so that
/// formulas reading one range (a holiday list, a table of rates) read its cells once.
///
/// A range is remembered on its second read: ranges read once (running totals, windows that
/// move down a column) cost a set entry, not a copy. Small and huge ranges are not kept, and
/// the values held stay within a fixed budget, past which ranges are read every time.
class RangeValueCache {
public:
    using Value = std::optional<zedaridev::CellValue>;

    static constexpr std::size_t minCells = 2;
    static constexpr std::size_t maxCells = 65'536;
    static constexpr std::size_t maxHeldValues = 1'000'000;

    static bool isCandidate(std::size_t cells) noexcept {
        return cells >= minCells && cells <= maxCells;
    }

    /// The remembered values of the range, or null.
    const std::vector<Value> *find(std::int64_t sheet, const zedaridev::CellRange &range) const {
        if (m_values.empty())
            return nullptr;
        const auto found = m_values.find(keyOf(sheet, range));
        return found == m_values.end() ? nullptr : &found->second;
    }

    /// Records a complete read of the range; keeps a copy of `values` from the second read on.
    void noteRead(std::int64_t sheet, const zedaridev::CellRange &range,
                  const std::vector<Value> &values) {
        if (m_held + values.size() > maxHeldValues)
            return;
        const Key key = keyOf(sheet, range);
        if (m_seen.insert(key).second)
            return;
        if (m_values.emplace(key, values).second)
            m_held += values.size();
    }

    /// An estimate of the memory held: the kept values and a node for every range seen.
    std::size_t bytes() const noexcept {
        return m_held * sizeof(Value) + (m_seen.size() + m_values.size()) * 48;
    }

private:
    // Sheet, rows and columns packed into two words (rows below 2^21, columns below 2^14).
    struct Key {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        friend bool operator==(const Key &, const Key &) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key &key) const noexcept {
            return static_cast<std::size_t>((key.high * 0x9E3779B97F4A7C15ULL) ^ key.low);
        }
    };

    static Key keyOf(std::int64_t sheet, const zedaridev::CellRange &range) noexcept {
        const auto u = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
        return Key{(u(sheet) << 35) | (u(range.minRow) << 14) | u(range.minColumn),
                   (u(range.maxRow) << 14) | u(range.maxColumn)};
    }

    std::unordered_set<Key, KeyHash> m_seen;
    std::unordered_map<Key, std::vector<Value>, KeyHash> m_values;
    std::size_t m_held = 0;
};

} // namespace excelengine::detail
