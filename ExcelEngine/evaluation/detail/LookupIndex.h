#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/support/Decimal.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace excelengine::detail {

/// How a lookup compares its value with a vector's values.
enum class LookupMode : std::uint8_t {
    exact,              ///< the first value equal to the lookup value
    exactOrNextSmaller, ///< else the greatest value below it, of the lookup value's kind
    exactOrNextLarger,  ///< else the least value above it, of the lookup value's kind
    wildcard,           ///< equality, where a text lookup value may hold "*", "?" and "~"
};

/// A non-blank value as lookups compare it: two values are equal in the order of values
/// exactly when their keys are equal, and keys of one kind sort as their values do. Numbers
/// (dates and times as serials) by value, texts by their NFC case-folded UTF-8, error values by
/// their code.
struct LookupKey {
    enum class Kind : std::uint8_t { number, text, boolean, error };
    Kind kind = Kind::number;
    zedaridev::Decimal number;
    std::string text; ///< folded text or error code
    bool truth = false;
};

/// The positions of one vector's values by key, for exact and approximate searches without a
/// scan: each distinct key keeps the first and last position it stands at. Blank positions
/// are not indexed (lookups never find a blank). The sorted lists for approximate searches
/// are built on the first such search.
class LookupIndex {
public:
    struct Span {
        std::int64_t first = 0;
        std::int64_t last = 0;
    };

    /// Makes room for `keys` distinct numbers at once, so that building an index of a known
    /// size does not regrow its table. May throw `std::bad_alloc`.
    void reserve(std::size_t keys);
    /// Cuts the number table to the size `reserve` gives for the numbers it holds, after a
    /// build that reserved for more than it met. May throw `std::bad_alloc`.
    void fitNumbers();
    /// Records `key` at `position` (from 0, below 2^31); positions may come in any order.
    void add(std::int64_t position, LookupKey key);
    /// `add` for a number key.
    void addNumber(std::int64_t position, const zedaridev::Decimal &number);
    /// The position a search in `mode` (never `wildcard` with a pattern: callers scan those)
    /// finds for `key`, from the first position or from the last; none when nothing fits.
    /// Among equal values the one met first in search order wins.
    std::optional<std::int64_t> find(const LookupKey &key, LookupMode mode, bool fromLast);
    /// Bytes held, an estimate for the session's budget.
    std::size_t memoryBytes() const noexcept;

private:
    template <typename Key>
    using Sorted = std::vector<std::pair<Key, Span>>;

    // Numbers sit in one open-addressing table (a lookup of a large index costs one cache
    // miss, not a bucket and a node), at most four fifths full. A slot is 32 bytes, so that a
    // probe reads one cache line: it keeps its span as 32-bit positions one up (a vector has
    // at most 2^20 positions), so that a slot of zero bytes is an unused one.
    struct NumberSlot {
        zedaridev::Decimal number;
        std::uint32_t firstUp = 0; // the first position + 1; 0 in an unused slot
        std::uint32_t lastUp = 0;
        bool used() const noexcept { return firstUp != 0; }
        Span span() const noexcept { return {std::int64_t{firstUp} - 1, std::int64_t{lastUp} - 1}; }
    };
    static_assert(std::is_trivially_copyable_v<NumberSlot> && sizeof(NumberSlot) == 32);

    // The slots of the number table, taken zeroed from the system: a table of a large vector
    // is megabytes that would otherwise be written slot by slot before use, and is mapped with
    // huge pages so that it costs a few page faults rather than one per 4 KiB.
    class NumberTable {
    public:
        NumberTable() noexcept = default;
        /// `capacity` unused slots; may throw `std::bad_alloc`.
        explicit NumberTable(std::size_t capacity);
        NumberTable(const NumberTable &other);
        NumberTable(NumberTable &&other) noexcept
            : m_slots(std::exchange(other.m_slots, nullptr))
            , m_size(std::exchange(other.m_size, 0)) {}
        NumberTable &operator=(NumberTable other) noexcept {
            std::swap(m_slots, other.m_slots);
            std::swap(m_size, other.m_size);
            return *this;
        }
        ~NumberTable();

        std::size_t size() const noexcept { return m_size; }
        bool empty() const noexcept { return m_size == 0; }
        NumberSlot &operator[](std::size_t i) noexcept { return m_slots[i]; }
        const NumberSlot &operator[](std::size_t i) const noexcept { return m_slots[i]; }
        const NumberSlot *begin() const noexcept { return m_slots; }
        const NumberSlot *end() const noexcept { return m_slots + m_size; }

    private:
        static bool isMapped(std::size_t capacity) noexcept;

        NumberSlot *m_slots = nullptr;
        std::size_t m_size = 0;
    };

    void sortKeys();
    static void note(Span &span, std::int64_t position, bool fresh) noexcept;
    const NumberSlot *findNumber(const zedaridev::Decimal &number) const noexcept;
    // The slot of `number`, taken when new (its span then still unset); may throw
    // `std::bad_alloc`.
    NumberSlot &insertNumber(const zedaridev::Decimal &number);
    void rehashNumbers(std::size_t capacity);
    std::size_t numberBucket(const zedaridev::Decimal &number) const noexcept;

    NumberTable m_numbers; // empty, or a power of two of slots
    std::size_t m_numberCount = 0;
    std::unordered_map<std::string, Span> m_texts;
    std::unordered_map<std::string, Span> m_errors;
    std::optional<Span> m_booleans[2];
    std::size_t m_textBytes = 0;
    bool m_sorted = false;
    Sorted<zedaridev::Decimal> m_sortedNumbers;
    Sorted<std::string> m_sortedTexts;
    Sorted<std::string> m_sortedErrors;
};

/// A session's lookup indexes, one per vector of cells (a sheet and a one-row or one-column
/// rectangle), within a fixed budget of bytes: an index that would pass it is not kept, and
/// searches of that vector scan. The same budget holds the values of the areas lookups return
/// from, read whole once an area has been asked for often enough to pay for the read.
class LookupIndexes {
public:
    static constexpr std::size_t defaultBudget = std::size_t{64} << 20;

    explicit LookupIndexes(std::size_t budget = defaultBudget)
        : m_budget(budget) {}

    struct VectorKey {
        std::int64_t sheet = 0;
        zedaridev::CellRange range;
        friend bool operator==(const VectorKey &, const VectorKey &) = default;
    };

    /// The vector's index; null when none was kept.
    LookupIndex *find(const VectorKey &vector) noexcept;
    /// Keeps `index` for the vector when it fits the budget; the kept index, or null (the
    /// vector is then remembered as too large and never indexed again).
    LookupIndex *keep(const VectorKey &vector, LookupIndex index);
    /// Whether an index of the vector was refused for its size.
    bool refused(const VectorKey &vector) const noexcept;

    /// What is known of an area (any rectangle) that lookups return values from: how often it
    /// was read, and its values once kept, row by row. A kept value is a cell's plain value;
    /// none stands for a cell whose value only the evaluator knows (a formula, a blank, a
    /// cell a spill may reach).
    struct ReturnArea {
        std::int64_t reads = 0;
        bool refused = false; // too large for the budget: never kept
        std::vector<std::optional<zedaridev::CellValue>> values;
    };
    /// The area's entry, made on its first read. May throw `std::bad_alloc`.
    ReturnArea &returnArea(const VectorKey &area);
    /// Whether the area has been read often enough that reading all `cells` of it is cheaper
    /// than going on reading them one by one: a read of one cell costs several times a step of
    /// a walk over them all.
    static bool worthKeeping(const ReturnArea &area, std::size_t cells) noexcept {
        return !area.refused && area.values.empty() && area.reads >= 8
               && static_cast<std::size_t>(area.reads) * 32 >= cells;
    }
    /// Whether the values of `cells` cells fit what is left of the budget; an area whose
    /// values do not is marked refused.
    bool fitsValues(ReturnArea &area, std::size_t cells) noexcept;
    /// Keeps the area's values, read whole, and charges them to the budget.
    void keepValues(ReturnArea &area, std::vector<std::optional<zedaridev::CellValue>> values);

    std::size_t memoryBytes() const noexcept { return m_bytes; }

private:
    struct VectorHash {
        std::size_t operator()(const VectorKey &key) const noexcept;
    };

    std::size_t m_budget;
    std::size_t m_bytes = 0;
    // Indexes are held by pointer so that one stays put while another is added.
    std::unordered_map<VectorKey, std::unique_ptr<LookupIndex>, VectorHash> m_indexes;
    std::unordered_map<VectorKey, ReturnArea, VectorHash> m_returnAreas;
};

} // namespace excelengine::detail
