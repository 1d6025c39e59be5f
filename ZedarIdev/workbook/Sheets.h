#pragma once

#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Cow.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zedaridev {

/// The ordered worksheets of a workbook.
///
/// Invariants kept by every operation: each name passes `Sheet::validateTitle`, and no two
/// names are equal once lower-cased. Lookups by name are exact (case-sensitive, first match).
///
/// Sheets coming in (append, insert, replace, build) are admitted: an invalid title becomes
/// "Sheet", then the name is made unique among the others; formulas are never touched then.
/// Changing the name at a position (a store, or an in-place change) is a rename: an invalid
/// new name is put back silently, a taken one is numbered, and formulas in every sheet that
/// named the old name exactly are made to name the final one. Removal, exchange and
/// partition change no name and no formula.
///
/// A value: copying costs one handle, and a change clones the list (of cheap sheet handles)
/// only when it is shared. Positions passed in lie in the list; the caller keeps to that.
class Sheets {
public:
    using const_iterator = std::vector<Sheet>::const_iterator;

    Sheets() = default;
    /// Admits the sheets in order.
    explicit Sheets(std::vector<Sheet> sheets);

    std::size_t size() const noexcept { return m_storage->size(); }
    bool empty() const noexcept { return m_storage->empty(); }
    const_iterator begin() const noexcept { return m_storage->begin(); }
    const_iterator end() const noexcept { return m_storage->end(); }
    const Sheet &operator[](std::size_t index) const noexcept { return (*m_storage)[index]; }
    std::vector<std::string> names() const;

    // ---- Positional store and in-place change ----

    /// Replaces the sheet at `index`; a different name there is a rename.
    void set(std::size_t index, Sheet sheet);
    /// Hands a copy of the sheet at `index` to `change` and stores it back as `set` does; when
    /// the change throws, the list is left as it was. Returns what the change returns.
    template <typename F>
    decltype(auto) modify(std::size_t index, F &&change) {
        Sheet copy = (*m_storage)[index];
        if constexpr (std::is_void_v<std::invoke_result_t<F, Sheet &>>) {
            std::forward<F>(change)(copy);
            set(index, std::move(copy));
        } else {
            auto result = std::forward<F>(change)(copy);
            set(index, std::move(copy));
            return result;
        }
    }
    /// Stores `run` at positions first, first + 1, ..., each as `set` does.
    void setRun(std::size_t first, std::vector<Sheet> run);

    // ---- Lookup by exact name ----

    std::optional<std::size_t> indexOfSheet(std::string_view name) const noexcept;
    bool containsSheet(std::string_view name) const noexcept {
        return indexOfSheet(name).has_value();
    }
    std::optional<Sheet> sheetNamed(std::string_view name) const;

    // ---- Keyed access ----

    /// With a sheet: stored over the sheet named `key` (a rename when its name differs), or,
    /// when there is none, named `key` and appended. With none: the sheet named `key` is
    /// removed, if there is one.
    void setSheetNamed(const std::string &key, std::optional<Sheet> sheet);
    /// Takes the sheet named `key` out (none when there is none) and hands it to `change`. A
    /// sheet left by the change goes back to its position (a rename when its name differs) or,
    /// when there was none, is named `key` and appended; none leaves the sheet removed. When
    /// the change throws, the list is left as it was.
    template <typename F>
    void modifySheetNamed(const std::string &key, F &&change) {
        const auto index = indexOfSheet(key);
        std::optional<Sheet> slot;
        if (index)
            slot = (*m_storage)[*index];
        std::forward<F>(change)(slot);
        storeKeyed(key, index, std::move(slot));
    }

    // ---- Admission ----

    /// Replaces positions first to end - 1 by the admitted `incoming` sheets.
    void replaceSubrange(std::size_t first, std::size_t end, std::vector<Sheet> incoming);
    void append(Sheet sheet);
    void insert(std::size_t index, Sheet sheet);
    /// Appends `count` copies of `sheet`, each admitted (so numbered) in turn.
    void appendRepeating(const Sheet &sheet, std::size_t count);

    // ---- Removal, exchange, partition: no renaming ----

    Sheet removeAt(std::size_t index);
    void removeRange(std::size_t first, std::size_t end);
    Sheet removeFirst() { return removeAt(0); }
    void removeFirst(std::size_t count) { removeRange(0, count); }
    void removeAll() { m_storage->empty() ? void() : m_storage.assign({}); }
    template <typename P>
    void removeIf(P &&predicate) {
        if (std::none_of(begin(), end(), predicate))
            return;
        std::erase_if(m_storage.write(), std::forward<P>(predicate));
    }
    void swapAt(std::size_t a, std::size_t b);
    /// Moves the sheets matching `predicate` after the others (order within each group is not
    /// kept) and returns the position of the first matching one.
    template <typename P>
    std::size_t partition(P &&predicate) {
        std::vector<Sheet> &sheets = m_storage.write();
        const auto split = std::partition(sheets.begin(), sheets.end(),
                                          [&](const Sheet &sheet) { return !predicate(sheet); });
        return static_cast<std::size_t>(split - sheets.begin());
    }

    /// Same count, sheets pairwise equal in order.
    friend bool operator==(const Sheets &a, const Sheets &b) { return a.m_storage == b.m_storage; }

    /// True when both hold the very same list (nothing was changed since one was copied).
    bool sharesStorageWith(const Sheets &other) const noexcept {
        return m_storage.identity(other.m_storage);
    }

private:
    void applyRename(std::size_t index, const std::string &oldName);
    void storeKeyed(const std::string &key, std::optional<std::size_t> index,
                    std::optional<Sheet> sheet);

    Cow<std::vector<Sheet>> m_storage;
};

} // namespace zedaridev
