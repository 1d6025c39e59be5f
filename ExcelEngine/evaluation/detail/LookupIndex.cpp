/*
 * Records, for each distinct value of a vector, the first and last position where it occurs, and
 * answers exact and nearest-key lookups from that. Numbers live in an open-addressed table, texts
 * and errors in hash maps, Booleans in two optional spans. Adding a key marks the sorted lists
 * stale, and a lookup that finds no equal key and wants a neighbour rebuilds them first. Finished
 * indexes and the values of return areas are then held by area against one shared byte budget,
 * where a null index marks a refused vector.
 */
#include "ExcelEngine/evaluation/detail/LookupIndex.h"

#include "ZedarIdev/support/HugePages.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace excelengine::detail {

using zedaridev::Decimal;

// Both the constructor and the destructor ask this, so the answer must depend on the capacity
// alone: memory has to go back the way it was obtained.
bool LookupIndex::NumberTable::isMapped(std::size_t capacity) noexcept {
    return capacity * sizeof(NumberSlot) >= zedaridev::hugePageSize;
}

LookupIndex::NumberTable::NumberTable(std::size_t capacity)
    : m_size(capacity) {
    if (capacity == 0)
        return;
    // Zeroed memory holds unused slots as soon as it is had: NumberSlot is trivially
    // copyable, and zero bytes are its default value.
    void *memory = isMapped(capacity) ? zedaridev::mapPages(capacity * sizeof(NumberSlot))
                                      : std::calloc(capacity, sizeof(NumberSlot));
    if (memory == nullptr)
        throw std::bad_alloc();
    m_slots = static_cast<NumberSlot *>(memory);
}

// A bytewise copy keeps every slot at its index, which stays right because a bucket depends only
// on the number and the table size.
LookupIndex::NumberTable::NumberTable(const NumberTable &other)
    : NumberTable(other.m_size) {
    if (m_size != 0)
        std::memcpy(static_cast<void *>(m_slots), other.m_slots, m_size * sizeof(NumberSlot));
}

LookupIndex::NumberTable::~NumberTable() {
    if (m_slots == nullptr)
        return;
    if (isMapped(m_size))
        zedaridev::unmapPages(reinterpret_cast<std::uint8_t *>(m_slots),
                              m_size * sizeof(NumberSlot));
    else
        std::free(m_slots);
}

// A fresh span holds no position yet, so it is set outright instead of merged with its initial
// values. Positions 7, 3, 9 in that order end as first 3, last 9.
void LookupIndex::note(Span &span, std::int64_t position, bool fresh) noexcept {
    if (fresh) {
        span = {position, position};
        return;
    }
    span.first = std::min(span.first, position);
    span.last = std::max(span.last, position);
}

// The table must be non-empty and its size a power of two. With 16 slots the shift is 60, which
// leaves the top four bits, a bucket from 0 to 15.
std::size_t LookupIndex::numberBucket(const Decimal &number) const noexcept {
    // The hash's high bits after a Fibonacci multiply, so that keys differing only in low
    // bits spread over the table.
    const int shift = 64 - std::countr_zero(m_numbers.size());
    return static_cast<std::size_t>((number.hash() * 0x9E3779B97F4A7C15ULL) >> shift);
}

// Probes linearly from the key's bucket. Slots are never emptied one by one, so an unused slot
// proves the number absent, and the load limit of four fifths guarantees that the loop meets one.
const LookupIndex::NumberSlot *LookupIndex::findNumber(const Decimal &number) const noexcept {
    if (m_numbers.empty())
        return nullptr;
    const std::size_t mask = m_numbers.size() - 1;
    for (std::size_t i = numberBucket(number);; i = (i + 1) & mask) {
        const NumberSlot &slot = m_numbers[i];
        if (!slot.used())
            return nullptr;
        if (slot.number == number)
            return &slot;
    }
}

// The capacity must be a power of two with room for all used slots. Keys are already distinct, so
// each goes into the first free slot without comparing. References to slots taken earlier are
// invalid afterwards.
void LookupIndex::rehashNumbers(std::size_t capacity) {
    NumberTable old(capacity);
    std::swap(old, m_numbers);
    const std::size_t mask = m_numbers.size() - 1;
    for (const NumberSlot &from : old) {
        if (!from.used())
            continue;
        std::size_t i = numberBucket(from.number);
        while (m_numbers[i].used())
            i = (i + 1) & mask;
        m_numbers[i] = from;
    }
}

namespace {

// The smallest table, a power of two from 16 slots, that holds `keys` at most four fifths full.
std::size_t numberCapacity(std::size_t keys) noexcept {
    // 12 keys fit in 16 slots (60 against 64), while 13 need 32 (65 against 64).
    std::size_t capacity = 16;
    while (keys * 5 > capacity * 4)
        capacity *= 2;
    return capacity;
}

} // namespace

// Taking the larger of the two sizes means that reserving never shrinks the table.
void LookupIndex::reserve(std::size_t keys) {
    const std::size_t capacity = std::max(numberCapacity(keys), m_numbers.size());
    if (capacity != m_numbers.size())
        rehashNumbers(capacity);
}

// Gives back slots left over from a generous reservation, which also lowers what `memoryBytes`
// reports.
void LookupIndex::fitNumbers() {
    if (m_numbers.empty())
        return;
    const std::size_t capacity = numberCapacity(m_numberCount);
    if (capacity < m_numbers.size())
        rehashNumbers(capacity);
}

// Returns the number's slot, claiming one if it is new. A claimed slot still counts as unused
// until the caller stores a position in it, so that must happen before the next insertion. Room is
// checked before the search, so even a number already present can trigger the doubling.
LookupIndex::NumberSlot &LookupIndex::insertNumber(const Decimal &number) {
    if ((m_numberCount + 1) * 5 > m_numbers.size() * 4)
        rehashNumbers(m_numbers.empty() ? 16 : m_numbers.size() * 2);
    const std::size_t mask = m_numbers.size() - 1;
    for (std::size_t i = numberBucket(number);; i = (i + 1) & mask) {
        NumberSlot &slot = m_numbers[i];
        if (!slot.used()) {
            slot.number = number;
            ++m_numberCount;
            return slot;
        }
        if (slot.number == number)
            return slot;
    }
}

void LookupIndex::addNumber(std::int64_t position, const Decimal &number) {
    assert(position >= 0 && position < std::numeric_limits<std::int32_t>::max()
           && "vectors have at most 2^20 positions");
    m_sorted = false;
    NumberSlot &slot = insertNumber(number);
    // Positions are stored one higher, so position 0 becomes 1 and zero is left to mark an unused
    // slot.
    const auto up = static_cast<std::uint32_t>(position + 1);
    if (!slot.used()) {
        slot.firstUp = slot.lastUp = up;
        return;
    }
    slot.firstUp = std::min(slot.firstUp, up);
    slot.lastUp = std::max(slot.lastUp, up);
}

void LookupIndex::add(std::int64_t position, LookupKey key) {
    m_sorted = false;
    switch (key.kind) {
    case LookupKey::Kind::number:
        addNumber(position, key.number);
        return;
    case LookupKey::Kind::boolean: {
        std::optional<Span> &span = m_booleans[key.truth ? 1 : 0];
        const bool fresh = !span;
        if (fresh)
            span = Span{};
        note(*span, position, fresh);
        return;
    }
    case LookupKey::Kind::text:
    case LookupKey::Kind::error: {
        // Separate maps keep a text that reads "#N/A" from matching the error of that code.
        auto &map = key.kind == LookupKey::Kind::text ? m_texts : m_errors;
        // Read before the insertion, which may move the text out of the key.
        const std::size_t size = key.text.size();
        const auto [it, fresh] = map.try_emplace(std::move(key.text));
        if (fresh)
            m_textBytes += size;
        note(it->second, position, fresh);
        return;
    }
    }
}

namespace {

template <typename Key>
void sortedFrom(const std::unordered_map<Key, LookupIndex::Span> &map,
                std::vector<std::pair<Key, LookupIndex::Span>> &out) {
    out.assign(map.begin(), map.end());
    std::sort(out.begin(), out.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
}

// The nearest key below (`below`) or above `key` in a sorted list that does not hold it.
template <typename Key>
const LookupIndex::Span *nearest(const std::vector<std::pair<Key, LookupIndex::Span>> &sorted,
                                 const Key &key, bool below) {
    // With keys 10, 20, 30 and a search for 25, the bound is 30: the nearest above is 30 and the
    // one before it, 20, is the nearest below. A search for 5 has nothing below, and one for 35
    // nothing above.
    const auto bound =
        std::lower_bound(sorted.begin(), sorted.end(), key,
                         [](const auto &entry, const Key &k) { return entry.first < k; });
    if (below)
        return bound == sorted.begin() ? nullptr : &std::prev(bound)->second;
    // An equal key was found by the exact step, so the first key not below is above.
    return bound == sorted.end() ? nullptr : &bound->second;
}

} // namespace

// The lists hold copies of keys and spans, so they do not follow later additions; `add` and
// `addNumber` clear `m_sorted` for that reason.
void LookupIndex::sortKeys() {
    m_sortedNumbers.clear();
    m_sortedNumbers.reserve(m_numberCount);
    for (const NumberSlot &slot : m_numbers)
        if (slot.used())
            m_sortedNumbers.emplace_back(slot.number, slot.span());
    std::sort(m_sortedNumbers.begin(), m_sortedNumbers.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    sortedFrom(m_texts, m_sortedTexts);
    sortedFrom(m_errors, m_sortedErrors);
    m_sorted = true;
}

std::optional<std::int64_t> LookupIndex::find(const LookupKey &key, LookupMode mode,
                                              bool fromLast) {
    const auto pick = [&](const Span *span) -> std::optional<std::int64_t> {
        if (!span)
            return std::nullopt;
        return fromLast ? span->last : span->first;
    };
    const Span *equal = nullptr;
    // A number's span is computed from its slot, so it needs a variable that outlives the switch
    // for `equal` to point to.
    Span numberSpan;
    switch (key.kind) {
    case LookupKey::Kind::number:
        if (const NumberSlot *slot = findNumber(key.number)) {
            numberSpan = slot->span();
            equal = &numberSpan;
        }
        break;
    case LookupKey::Kind::text:
        if (const auto it = m_texts.find(key.text); it != m_texts.end())
            equal = &it->second;
        break;
    case LookupKey::Kind::error:
        if (const auto it = m_errors.find(key.text); it != m_errors.end())
            equal = &it->second;
        break;
    case LookupKey::Kind::boolean:
        if (m_booleans[key.truth ? 1 : 0])
            equal = &*m_booleans[key.truth ? 1 : 0];
        break;
    }
    // Wildcard mode gets only the equal-key step here; no pattern is interpreted.
    if (equal || mode == LookupMode::exact || mode == LookupMode::wildcard)
        return pick(equal);

    // Neighbours are sought within the key's own kind, so a number never lands on a text.
    const bool below = mode == LookupMode::exactOrNextSmaller;
    if (!m_sorted)
        sortKeys();
    switch (key.kind) {
    case LookupKey::Kind::number:
        return pick(nearest(m_sortedNumbers, key.number, below));
    case LookupKey::Kind::text:
        return pick(nearest(m_sortedTexts, key.text, below));
    case LookupKey::Kind::error:
        return pick(nearest(m_sortedErrors, key.text, below));
    case LookupKey::Kind::boolean: {
        // FALSE sorts below TRUE.
        const std::optional<Span> &other = m_booleans[key.truth ? 0 : 1];
        // Only TRUE has a value below it and only FALSE one above, so the other two combinations
        // find nothing.
        if (below == key.truth && other)
            return pick(&*other);
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// The sorted lists are counted even before they exist, so building them later does not outgrow the
// bytes charged in `keep`. Text bytes count twice, for the map and for its sorted copy.
std::size_t LookupIndex::memoryBytes() const noexcept {
    // A text's hash node holds its key, its span, a link and a cached hash, plus a bucket
    // pointer; the sorted lists, once built, one pair per key.
    const std::size_t textEntry = sizeof(std::string) + sizeof(Span) + 3 * sizeof(void *);
    const std::size_t texts = m_texts.size() + m_errors.size();
    return m_numbers.size() * sizeof(NumberSlot)
           + m_numberCount * sizeof(std::pair<Decimal, Span>)
           + texts * (textEntry + sizeof(std::pair<std::string, Span>)) + 2 * m_textBytes
           + sizeof(LookupIndex);
}

// Multiplying before each addition makes the order of the parts matter, so swapped rows and
// columns normally hash apart.
std::size_t LookupIndexes::VectorHash::operator()(const VectorKey &key) const noexcept {
    std::size_t h = static_cast<std::size_t>(key.sheet);
    for (const std::int64_t part :
         {key.range.minRow, key.range.minColumn, key.range.maxRow, key.range.maxColumn})
        h = h * 0x9E3779B97F4A7C15ULL + static_cast<std::size_t>(part);
    return h;
}

// Null covers both an unknown vector and a refused one; `refused` tells them apart.
LookupIndex *LookupIndexes::find(const VectorKey &vector) noexcept {
    const auto it = m_indexes.find(vector);
    return it == m_indexes.end() ? nullptr : it->second.get();
}

bool LookupIndexes::refused(const VectorKey &vector) const noexcept {
    const auto it = m_indexes.find(vector);
    return it != m_indexes.end() && !it->second;
}

// Charges the index to the budget and takes it over, or records a null entry that `refused`
// reports. The `min` keeps the unsigned subtraction from wrapping when more than the budget is in
// use.
LookupIndex *LookupIndexes::keep(const VectorKey &vector, LookupIndex index) {
    const std::size_t bytes = index.memoryBytes();
    if (bytes > m_budget - std::min(m_bytes, m_budget)) {
        m_indexes[vector] = nullptr;
        return nullptr;
    }
    m_bytes += bytes;
    auto &slot = m_indexes[vector];
    slot = std::make_unique<LookupIndex>(std::move(index));
    return slot.get();
}

// The call that creates the entry counts as a read too.
LookupIndexes::ReturnArea &LookupIndexes::returnArea(const VectorKey &area) {
    ReturnArea &entry = m_returnAreas[area];
    ++entry.reads;
    return entry;
}

// Dividing the bytes left avoids the overflow that multiplying a huge cell count could cause. A
// refusal sticks, even for a smaller request later, and nothing is charged yet.
bool LookupIndexes::fitsValues(ReturnArea &area, std::size_t cells) noexcept {
    const std::size_t left = m_budget - std::min(m_bytes, m_budget);
    if (cells > left / sizeof(std::optional<zedaridev::CellValue>))
        area.refused = true;
    return !area.refused;
}

// The budget is not checked here, so `fitsValues` has to be asked first. The charge is taken
// before the move empties the vector.
void LookupIndexes::keepValues(ReturnArea &area,
                               std::vector<std::optional<zedaridev::CellValue>> values) {
    m_bytes += values.size() * sizeof(std::optional<zedaridev::CellValue>);
    area.values = std::move(values);
}

} // namespace excelengine::detail
