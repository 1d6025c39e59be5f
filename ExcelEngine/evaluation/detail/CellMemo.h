#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/SharedValueCopies.h"
#include "ZedarIdev/support/HugePages.h"

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace excelengine::detail {

/// What one calculation knows about its cells: 24 bytes a slot, a key packing (sheet, row,
/// column) with six state bits on top, and the cell's value.
///
/// A slot is created the first time a cell is visited and never removed; its bits say what is
/// known (a value, a blank, an anchor placed with a single value, a cell covered by a spill)
/// and whether the cell is being evaluated right now.
///
/// Slots live in one of two places, chosen per sheet before its first slot is made
/// (`placeSheet`). A sheet whose stored cells fill most of their rectangle keeps the slots of
/// that rectangle in one array laid out like the sheet, row by row: a cell's slot is found by
/// arithmetic, and the cells a formula reads (its row, the rows above) share cache lines, where
/// a hash would scatter them over the whole table. A sheet whose columns of stored cells are
/// full but lie apart (a block of formulas and a short list far to the right) may keep only
/// those columns in its rows; a small table maps a column to its place in the row. Every other
/// cell goes to an open-addressing hash table. Growth allocates the new array before touching the
/// old one, so a failed allocation leaves the memo as it was. Pointers to hashed slots are
/// invalidated by any insertion; those to a sheet's array are not. Arrays are zeroed by `calloc`
/// and advised onto huge pages. Only the process's first large arrays come from the system already
/// zeroed: once one is freed, the allocator keeps such blocks in its heap and clears them on the
/// next request. Mapping every large array afresh instead was measured slower than that clearing:
/// the system zeroes the pages too, and adds the faults and the unmapping.
class CellMemo {
public:
    // State bits, kept in the top of the key word.
    static constexpr std::uint64_t hasValue = 1ULL << 63;      // `value` is the cell's result
    static constexpr std::uint64_t isBlank = 1ULL << 62;       // the cell is known to be blank
    static constexpr std::uint64_t visiting = 1ULL << 61;      // being evaluated (cycle guard)
    static constexpr std::uint64_t placedSingle = 1ULL << 60;  // anchor placed, result < 2 values
    static constexpr std::uint64_t covered = 1ULL << 59;       // a spill reaches the cell
    static constexpr std::uint64_t dynamicOrigin = 1ULL << 58; // a listed dynamic-array anchor
    // Both `hasValue` and `isBlank`: `value` is a stored cell's own value, its bytes copied
    // without a reference. The workbook holds that value for the whole calculation and outlives
    // the memo, so a plain cell read by many formulas costs its box no count, and tear-down
    // passes the slot by.
    static constexpr std::uint64_t borrowedValue = hasValue | isBlank;
    static constexpr std::uint64_t stateMask =
        hasValue | isBlank | visiting | placedSingle | covered | dynamicOrigin;
    static constexpr std::uint64_t keyMask = ~stateMask;

    // Key layout: column - 1 in bits 0-13, row in bits 14-34, sheet in bits 35-57.
    static constexpr std::int64_t maxSheets = std::int64_t{1} << 23;
    static_assert(zedaridev::CellRef::columnLimit <= (std::int64_t{1} << 14)
                      && zedaridev::CellRef::rowLimit < (std::int64_t{1} << 21),
                  "every cell of a sheet must fit the key layout");

    static std::uint64_t key(std::int64_t sheet, std::int64_t row, std::int64_t column) noexcept {
        assert(sheet >= 0 && sheet < maxSheets && row >= 1 && row <= zedaridev::CellRef::rowLimit
               && column >= 1 && column <= zedaridev::CellRef::columnLimit
               && "cells are checked against the sheet limits first");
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
        /// Whether `value` is borrowed from the workbook (see `borrowedValue`).
        bool isBorrowed() const noexcept { return (word & borrowedValue) == borrowedValue; }
        /// Makes `stored`, a value the workbook holds for the life of the memo, the slot's
        /// value without taking a reference to its box. Only for a slot without a value.
        void borrow(const zedaridev::CellValue &stored) noexcept {
            assert(!has(hasValue) && !has(isBlank));
            value() = zedaridev::unownedCopy(stored);
            word |= borrowedValue;
        }
        /// Gives the slot `result` as its own value, in place of any value it had (a borrowed
        /// one is dropped without a release): `hasValue` set, `isBlank` clear.
        void assign(const zedaridev::CellValue &result) noexcept {
            if (isBorrowed())
                ::new (static_cast<void *>(storage)) zedaridev::CellValue(result);
            else
                value() = result;
            word = (word & ~isBlank) | hasValue;
        }
    };

    /// Whether the sheet's slots have their place yet.
    bool isPlaced(std::int64_t sheet) const noexcept {
        return static_cast<std::size_t>(sheet) < m_sheets.size()
               && m_sheets[static_cast<std::size_t>(sheet)].placed;
    }

    /// Gives the sheet's cells inside `area` (1-based, inside the sheet) an array laid out like
    /// the sheet, and every other cell of the sheet the hash table; no area puts them all in the
    /// hash table. With `columns` (ascending, inside the area) the array's rows hold only those
    /// columns, and cells of the area's other columns go to the hash table too. Only before the
    /// sheet's first slot is made: `findOrInsert` places an unplaced sheet without an area. May
    /// throw `std::bad_alloc`, changing nothing.
    void placeSheet(std::int64_t sheet, std::optional<zedaridev::CellRange> area,
                    std::span<const std::int64_t> columns = {}) {
        assert(sheet >= 0 && sheet < maxSheets && !isPlaced(sheet));
        const auto index = static_cast<std::size_t>(sheet);
        SheetSlots placed;
        placed.placed = true;
        if (area) {
            placed.minRow = area->minRow;
            placed.minColumn = area->minColumn;
            placed.rows = static_cast<std::uint64_t>(area->maxRow - area->minRow + 1);
            placed.width = static_cast<std::uint64_t>(area->maxColumn - area->minColumn + 1);
            if (!columns.empty()) {
                // Place + 1 of each column in the row; 0 for a column the array leaves out.
                placed.columnPlaces.assign(placed.width, 0);
                std::uint32_t place = 0;
                for (const std::int64_t column : columns) {
                    assert(column >= area->minColumn && column <= area->maxColumn);
                    placed.columnPlaces[static_cast<std::size_t>(column - area->minColumn)] =
                        ++place;
                }
                placed.width = place;
            }
        }
        if (index >= m_sheets.size())
            m_sheets.resize(index + 1);
        if (area)
            placed.slots = allocate(placed.rows * placed.width);
        m_sheets[index] = std::move(placed);
    }

    /// The slot of `key`, or null.
    Slot *find(std::uint64_t key) noexcept {
        if (const SheetSlots *sheet = laidOutSheet(key)) {
            if (const auto at = sheet->offset(key)) {
                Slot &slot = sheet->slots[*at];
                return slot.word != 0 ? &slot : nullptr;
            }
        }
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

    /// Whether the slot lies in the hash table, where a later insertion may move it; a slot in
    /// a sheet's array stays where it is.
    bool isHashed(const Slot *slot) const noexcept {
        return std::less_equal<const Slot *>()(m_slots, slot)
               && std::less<const Slot *>()(slot, m_slots + m_capacity);
    }

    /// The slot of `key` when its sheet's array holds the cell, created without state when
    /// absent; null for every other cell. Never allocates: the quick first try of the callers
    /// that make slots, as nearly every cell a calculation visits lies in such an array.
    [[gnu::always_inline]] Slot *laidOutSlot(std::uint64_t key) noexcept {
        SheetSlots *sheet = laidOutSheet(key);
        if (!sheet)
            return nullptr;
        const auto at = sheet->offset(key);
        if (!at)
            return nullptr;
        Slot &slot = sheet->slots[*at];
        if (slot.word == 0) {
            ::new (static_cast<void *>(slot.storage)) zedaridev::CellValue();
            slot.word = key;
            ++sheet->size;
        }
        return &slot;
    }

    /// The slot of `key`, created without state when absent. May throw `std::bad_alloc`.
    Slot &findOrInsert(std::uint64_t key) {
        if (const std::int64_t sheet = sheetOf(key); !isPlaced(sheet))
            placeSheet(sheet, std::nullopt);
        if (Slot *slot = laidOutSlot(key))
            return *slot;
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
        , m_shift(std::exchange(other.m_shift, 64))
        , m_sheets(std::move(other.m_sheets)) {
        other.m_sheets.clear();
    }
    CellMemo &operator=(CellMemo &&other) noexcept {
        if (this != &other) {
            releaseAll();
            m_slots = std::exchange(other.m_slots, nullptr);
            m_capacity = std::exchange(other.m_capacity, 0);
            m_size = std::exchange(other.m_size, 0);
            m_shift = std::exchange(other.m_shift, 64);
            m_sheets = std::move(other.m_sheets);
            other.m_sheets.clear();
        }
        return *this;
    }
    ~CellMemo() { releaseAll(); }

    /// Slots in use.
    std::size_t size() const noexcept {
        std::size_t size = m_size;
        for (const SheetSlots &sheet : m_sheets)
            size += sheet.size;
        return size;
    }
    std::size_t memoryBytes() const noexcept {
        std::size_t bytes = m_capacity * sizeof(Slot) + m_sheets.capacity() * sizeof(SheetSlots);
        for (const SheetSlots &sheet : m_sheets)
            bytes += sheet.rows * sheet.width * sizeof(Slot)
                     + sheet.columnPlaces.capacity() * sizeof(std::uint32_t);
        return bytes;
    }

private:
    // Where one sheet's slots live.
    struct SheetSlots {
        bool placed = false;
        std::int64_t minRow = 0;
        std::int64_t minColumn = 0;
        std::uint64_t rows = 0;  // 0: no array
        std::uint64_t width = 0; // slots a row
        Slot *slots = nullptr;   // rows * width, row by row
        std::size_t size = 0;    // slots in use
        // For an array of some columns only: by column from minColumn, the column's place in
        // the row + 1, or 0 when it has none. Empty when the rows hold every column.
        std::vector<std::uint32_t> columnPlaces;

        // The position of the key's cell in the array, row by row; none outside it.
        [[gnu::always_inline]] std::optional<std::uint64_t>
        offset(std::uint64_t key) const noexcept {
            const auto row = static_cast<std::uint64_t>(rowOf(key) - minRow);
            auto column = static_cast<std::uint64_t>(columnOf(key) - minColumn);
            if (!columnPlaces.empty()) {
                if (column >= columnPlaces.size() || columnPlaces[column] == 0)
                    return std::nullopt;
                column = columnPlaces[column] - 1;
            }
            if (row >= rows || column >= width)
                return std::nullopt;
            return row * width + column;
        }
    };

    [[gnu::always_inline]] SheetSlots *laidOutSheet(std::uint64_t key) noexcept {
        const auto sheet = static_cast<std::size_t>(sheetOf(key));
        if (sheet >= m_sheets.size() || m_sheets[sheet].rows == 0)
            return nullptr;
        return &m_sheets[sheet];
    }

    void releaseAll() noexcept {
        release(m_slots, m_capacity);
        for (SheetSlots &sheet : m_sheets)
            release(sheet.slots, sheet.rows * sheet.width);
    }

    std::size_t bucket(std::uint64_t key) const noexcept {
        // Fibonacci hashing: the product's top bits spread neighbouring cells over the table,
        // so no arrangement of cells in a file lines them up on one slot.
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> m_shift);
    }

    // `capacity` unused slots. May throw `std::bad_alloc`.
    static Slot *allocate(std::size_t capacity) {
        // Zeroed memory is a table of unused slots (the type is trivial, so the block holds
        // them as soon as it is allocated). A block the heap had before is cleared here by
        // `calloc`; only fresh system memory comes zeroed.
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
            if (slots[i].word != 0 && !slots[i].isBorrowed())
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
    std::vector<SheetSlots> m_sheets; // by sheet position; sheets never placed may be missing
};

static_assert(sizeof(CellMemo::Slot) == 24);
static_assert(std::is_trivially_default_constructible_v<
                  CellMemo::Slot> && std::is_trivially_destructible_v<CellMemo::Slot>);

} // namespace excelengine::detail
