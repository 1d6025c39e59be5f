#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/support/HugePages.h"

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace excelengine::detail {

/// What one calculation knows about its cells, in one open-addressing table: 24 bytes a slot,
/// a key packing (sheet, row, column) with six state bits on top, and the cell's value.
///
/// A slot is created the first time a cell is visited and never removed; its bits say what is
/// known (a value, a blank, an anchor placed with a single value, a cell covered by a spill)
/// and whether the cell is being evaluated right now. Growth allocates the new array before
/// touching the old one, so a failed allocation leaves the table as it was. Pointers to slots
/// are invalidated by any insertion. Tables of several megabytes sit on huge pages where the
/// system grants them: a session's table is filled once and dropped with the session, and
/// faulting it in 4 KiB at a time cost more than filling it.
class CellMemo {
public:
    // State bits, kept in the top of the key word.
    static constexpr std::uint64_t hasValue = 1ULL << 63;     // `value` is the cell's result
    static constexpr std::uint64_t isBlank = 1ULL << 62;      // the cell is known to be blank
    static constexpr std::uint64_t visiting = 1ULL << 61;     // being evaluated (cycle guard)
    static constexpr std::uint64_t placedSingle = 1ULL << 60; // anchor placed, result < 2 values
    static constexpr std::uint64_t covered = 1ULL << 59;      // a spill reaches the cell
    static constexpr std::uint64_t dynamicOrigin = 1ULL << 58; // a listed dynamic-array anchor
    static constexpr std::uint64_t stateMask =
        hasValue | isBlank | visiting | placedSingle | covered | dynamicOrigin;
    static constexpr std::uint64_t keyMask = ~stateMask;

    // Key layout: column - 1 in bits 0-13, row in bits 14-34, sheet in bits 35-57.
    static constexpr std::int64_t maxSheets = std::int64_t{1} << 23;

    static std::uint64_t key(std::int64_t sheet, std::int64_t row, std::int64_t column) noexcept {
        assert(sheet >= 0 && sheet < maxSheets && row >= 1 && row <= (1 << 20) && column >= 1
               && column <= (1 << 14) && "cells are checked against the sheet limits first");
        return (static_cast<std::uint64_t>(sheet) << 35) | (static_cast<std::uint64_t>(row) << 14)
               | static_cast<std::uint64_t>(column - 1);
    }
    static std::int64_t sheetOf(std::uint64_t key) noexcept {
        return static_cast<std::int64_t>((key & keyMask) >> 35);
    }
    static std::int64_t rowOf(std::uint64_t key) noexcept {
        return static_cast<std::int64_t>((key >> 14) & ((1 << 21) - 1));
    }
    static std::int64_t columnOf(std::uint64_t key) noexcept {
        return static_cast<std::int64_t>(key & ((1 << 14) - 1)) + 1;
    }

    /// One entry. Its value exists only while the slot is in use: an unused slot is all zero
    /// bytes, so a new table is one zeroed block that nothing has to walk before use.
    struct Slot {
        std::uint64_t word; // key | state bits; 0 for an unused slot (no key is 0)
        alignas(zedaridev::CellValue) unsigned char storage[sizeof(zedaridev::CellValue)];

        /// The cell's value; only for a slot in use.
        zedaridev::CellValue &value() noexcept {
            return *std::launder(reinterpret_cast<zedaridev::CellValue *>(storage));
        }
        const zedaridev::CellValue &value() const noexcept {
            return *std::launder(reinterpret_cast<const zedaridev::CellValue *>(storage));
        }
        std::uint64_t key() const noexcept { return word & keyMask; }
        bool has(std::uint64_t bit) const noexcept { return (word & bit) != 0; }
        void set(std::uint64_t bit) noexcept { word |= bit; }
        void clear(std::uint64_t bit) noexcept { word &= ~bit; }
    };

    /// The slot of `key`, or null.
    Slot *find(std::uint64_t key) noexcept {
        if (m_capacity == 0)
            return nullptr;
        for (std::size_t i = bucket(key);; i = (i + 1) & (m_capacity - 1)) {
            Slot &slot = m_slots[i];
            if (slot.word == 0)
                return nullptr;
            if (slot.key() == key)
                return &slot;
        }
    }

    /// The slot of `key`, created without state when absent. May throw `std::bad_alloc`.
    Slot &findOrInsert(std::uint64_t key) {
        if (Slot *slot = find(key))
            return *slot;
        if ((m_size + 1) * 5 > m_capacity * 4) // at most four fifths full
            grow();
        for (std::size_t i = bucket(key);; i = (i + 1) & (m_capacity - 1)) {
            Slot &slot = m_slots[i];
            if (slot.word == 0) {
                ::new (static_cast<void *>(slot.storage)) zedaridev::CellValue();
                slot.word = key;
                ++m_size;
                return slot;
            }
        }
    }

    CellMemo() = default;
    CellMemo(const CellMemo &) = delete;
    CellMemo &operator=(const CellMemo &) = delete;
    CellMemo(CellMemo &&other) noexcept
        : m_slots(std::exchange(other.m_slots, nullptr))
        , m_capacity(std::exchange(other.m_capacity, 0))
        , m_size(std::exchange(other.m_size, 0))
        , m_shift(std::exchange(other.m_shift, 64)) {}
    CellMemo &operator=(CellMemo &&other) noexcept {
        if (this != &other) {
            release(m_slots, m_capacity);
            m_slots = std::exchange(other.m_slots, nullptr);
            m_capacity = std::exchange(other.m_capacity, 0);
            m_size = std::exchange(other.m_size, 0);
            m_shift = std::exchange(other.m_shift, 64);
        }
        return *this;
    }
    ~CellMemo() { release(m_slots, m_capacity); }

    std::size_t size() const noexcept { return m_size; }
    std::size_t memoryBytes() const noexcept { return m_capacity * sizeof(Slot); }

    /// Calls f(slot) for every slot in use.
    template <typename F>
    void forEach(F &&f) {
        for (std::size_t i = 0; i < m_capacity; ++i)
            if (m_slots[i].word != 0)
                f(m_slots[i]);
    }

private:
    std::size_t bucket(std::uint64_t key) const noexcept {
        // Fibonacci hashing: the product's top bits spread neighbouring cells over the table,
        // so no arrangement of cells in a file lines them up on one slot.
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> m_shift);
    }

    // `capacity` unused slots. May throw `std::bad_alloc`.
    static Slot *allocate(std::size_t capacity) {
        // Zeroed memory is a table of unused slots (the type is trivial, so the block holds
        // them as soon as it is allocated); a fresh block of this size is zeroed by the system
        // page by page as the slots are first written.
        void *memory = std::calloc(capacity, sizeof(Slot));
        if (memory == nullptr)
            throw std::bad_alloc();
        zedaridev::adviseHugePages(memory, capacity * sizeof(Slot));
        return static_cast<Slot *>(memory);
    }

    static void release(Slot *slots, std::size_t capacity) noexcept {
        if (slots == nullptr)
            return;
        for (std::size_t i = 0; i < capacity; ++i)
            if (slots[i].word != 0)
                std::destroy_at(&slots[i].value());
        std::free(slots);
    }

    void grow() {
        const std::size_t capacity = m_capacity == 0 ? 64 : m_capacity * 2;
        Slot *const old = m_slots;
        const std::size_t oldCapacity = m_capacity;
        m_slots = allocate(capacity);
        m_capacity = capacity;
        m_shift = 64 - std::countr_zero(capacity);
        for (std::size_t i = 0; i < oldCapacity; ++i) {
            Slot &from = old[i];
            if (from.word == 0)
                continue;
            for (std::size_t j = bucket(from.key());; j = (j + 1) & (m_capacity - 1)) {
                if (m_slots[j].word == 0) {
                    ::new (static_cast<void *>(m_slots[j].storage))
                        zedaridev::CellValue(std::move(from.value()));
                    m_slots[j].word = from.word;
                    break;
                }
            }
        }
        release(old, oldCapacity);
    }

    Slot *m_slots = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    int m_shift = 64;
};

static_assert(sizeof(CellMemo::Slot) == 24);
static_assert(std::is_trivially_default_constructible_v<CellMemo::Slot>
              && std::is_trivially_destructible_v<CellMemo::Slot>);

} // namespace excelengine::detail
