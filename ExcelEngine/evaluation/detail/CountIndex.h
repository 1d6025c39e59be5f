#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/support/Decimal.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

namespace excelengine::detail {

/// The class of values that the order of values calls equal, as a hashable key: numbers,
/// integers and serials by their decimal; texts by their case-folded form; Booleans; errors by
/// their folded code. A text that reads as a number (after trimming) is also counted under a
/// `numericText` key of that number, which criteria such as "5" add to the `number` key.
struct EqualityKey {
    enum class Kind : std::uint8_t { number, numericText, text, boolean, error };
    Kind kind = Kind::number;
    zedaridev::Decimal number; // number, numericText; 0 or 1 for a Boolean
    std::string text;          // text, error

    friend bool operator==(const EqualityKey &, const EqualityKey &) = default;
};

struct EqualityKeyHash {
    std::size_t operator()(const EqualityKey &key) const noexcept {
        const std::size_t part =
            key.kind == EqualityKey::Kind::text || key.kind == EqualityKey::Kind::error
                ? std::hash<std::string>()(key.text)
                : key.number.hash();
        return part ^ (static_cast<std::size_t>(key.kind) * 0x9e3779b97f4a7c15ULL);
    }
};

/// How often each key occurs among the values of one area, and how many of its positions are
/// blank.
struct AreaCounts {
    std::unordered_map<EqualityKey, std::int64_t, EqualityKeyHash> counts;
    std::int64_t blanks = 0;

    /// The number of values under any of the keys (which must be distinct).
    std::int64_t count(std::span<const EqualityKey> keys) const {
        std::int64_t total = 0;
        for (const EqualityKey &key : keys)
            if (const auto found = counts.find(key); found != counts.end())
                total += found->second;
        return total;
    }
};

/// A session's count tables, one per area asked with an equality criterion, held within a byte
/// budget. An area whose table does not fit in what is left is refused, and its counts are
/// found by scanning from then on. Nothing is ever dropped: the session's workbook never
/// changes.
class CountIndex {
public:
    static constexpr std::size_t defaultBudget = std::size_t{64} << 20;

    struct Area {
        std::int64_t sheet = 0;
        zedaridev::CellRange range;
        friend bool operator==(const Area &, const Area &) = default;
    };

    const AreaCounts *find(const Area &area) const {
        const auto found = m_areas.find(area);
        return found == m_areas.end() || !found->second ? nullptr : &*found->second;
    }
    bool refused(const Area &area) const {
        const auto found = m_areas.find(area);
        return found != m_areas.end() && !found->second;
    }
    /// Bytes a new table may still take.
    std::size_t remaining() const noexcept { return m_budget > m_bytes ? m_budget - m_bytes : 0; }
    std::size_t bytes() const noexcept { return m_bytes; }
    void setBudget(std::size_t bytes) noexcept { m_budget = bytes; }

    /// Keeps the table when its `bytes` fit in the budget, else refuses the area.
    void add(const Area &area, AreaCounts table, std::size_t bytes) {
        if (bytes > remaining()) {
            refuse(area);
            return;
        }
        m_bytes += bytes;
        m_areas.insert_or_assign(area, std::move(table));
    }
    void refuse(const Area &area) { m_areas.insert_or_assign(area, std::nullopt); }

    /// The bytes one table entry takes, for the budget: the node, its bucket and the text.
    static std::size_t entryBytes(const EqualityKey &key) noexcept {
        return sizeof(EqualityKey) + sizeof(std::int64_t) + 4 * sizeof(void *)
               + (key.text.capacity() > 15 ? key.text.capacity() + 1 : 0);
    }

private:
    struct AreaHash {
        std::size_t operator()(const Area &area) const noexcept {
            std::size_t h = static_cast<std::size_t>(area.sheet);
            for (const std::int64_t x :
                 {area.range.minRow, area.range.minColumn, area.range.maxRow, area.range.maxColumn})
                h = h * 0x100000001b3ULL ^ static_cast<std::size_t>(x);
            return h;
        }
    };

    std::unordered_map<Area, std::optional<AreaCounts>, AreaHash> m_areas; // none: refused
    std::size_t m_bytes = 0;
    std::size_t m_budget = defaultBudget;
};

} // namespace excelengine::detail
