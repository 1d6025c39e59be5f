/*
 * Stores entries as indexes into a table of distinct styles, found again through a multimap from
 * hash to index.
 */
#include "ZedarIdev/styles/CellStyleList.h"

#include <algorithm>

namespace zedaridev {

CellStyleList::CellStyleList(std::initializer_list<CellStyle> styles) {
    reserve(styles.size());
    for (const CellStyle &style : styles)
        push_back(style);
}

std::uint32_t CellStyleList::distinctIndex(const CellStyle &style) {
    const std::size_t hash = std::hash<CellStyle>{}(style);
    const auto [first, last] = m_byHash.equal_range(hash);
    // Different styles can share a hash, so equality decides; without a match the style gets the
    // next index.
    for (auto it = first; it != last; ++it)
        if (m_distinct[it->second] == style)
            return it->second;
    const auto index = static_cast<std::uint32_t>(m_distinct.size());
    m_distinct.push_back(style);
    m_byHash.emplace(hash, index);
    return index;
}

void CellStyleList::push_back(const CellStyle &style) {
    m_entries.push_back(distinctIndex(style));
}

void CellStyleList::set(std::size_t index, const CellStyle &style) {
    m_entries[index] = distinctIndex(style);
}

void CellStyleList::hashInto(Hasher &hasher) const {
    hasher.add(size());
    // Hashes the styles, not their indexes: equal lists may number them differently, since set()
    // keeps replaced styles.
    for (const CellStyle &style : *this)
        style.hashInto(hasher);
}

bool operator==(const CellStyleList &a, const CellStyleList &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace zedaridev
