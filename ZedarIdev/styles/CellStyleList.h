#pragma once

#include "ZedarIdev/styles/CellStyle.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace zedaridev {

/// A list of cell styles, such as a styles part's cell formats, that keeps each distinct style
/// once: its memory follows the distinct styles, not the entries (a part may list millions of
/// formats that differ in a few attributes, and a style is over a kilobyte).
///
/// Reads as a list: `size`, `operator[]` and iteration give the entries in order; references
/// stay valid until the next change. Equality compares the entries in order.
class CellStyleList {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = CellStyle;
        using difference_type = std::ptrdiff_t;
        using pointer = const CellStyle *;
        using reference = const CellStyle &;

        const_iterator() = default;
        reference operator*() const { return (*m_list)[m_index]; }
        pointer operator->() const { return &(*m_list)[m_index]; }
        const_iterator &operator++() {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) {
            return static_cast<difference_type>(a.m_index)
                   - static_cast<difference_type>(b.m_index);
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) {
            return a.m_index == b.m_index;
        }

    private:
        friend class CellStyleList;
        const_iterator(const CellStyleList *list, std::size_t index)
            : m_list(list)
            , m_index(index) {}
        const CellStyleList *m_list = nullptr;
        std::size_t m_index = 0;
    };
    using iterator = const_iterator;
    using value_type = CellStyle;
    using size_type = std::size_t;

    CellStyleList() = default;
    CellStyleList(std::initializer_list<CellStyle> styles);

    std::size_t size() const noexcept { return m_entries.size(); }
    bool empty() const noexcept { return m_entries.empty(); }
    const CellStyle &operator[](std::size_t index) const noexcept {
        return m_distinct[m_entries[index]];
    }
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, m_entries.size()}; }
    /// The styles kept, each once.
    std::size_t distinctCount() const noexcept { return m_distinct.size(); }
    /// Which of the kept styles (0 to `distinctCount() - 1`) the entry at `index` is.
    std::size_t distinctIndexOf(std::size_t index) const noexcept { return m_entries[index]; }

    void push_back(const CellStyle &style);
    /// Replaces the entry at `index`; the style it had stays kept for the other entries.
    void set(std::size_t index, const CellStyle &style);
    void reserve(std::size_t entries) { m_entries.reserve(entries); }

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const CellStyleList &a, const CellStyleList &b);

private:
    std::uint32_t distinctIndex(const CellStyle &style);

    std::vector<std::uint32_t> m_entries; // into m_distinct
    std::vector<CellStyle> m_distinct;
    // The distinct styles by hash.
    std::unordered_multimap<std::size_t, std::uint32_t> m_byHash;
};

} // namespace zedaridev
