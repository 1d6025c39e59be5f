#pragma once

/// The orders the XLSX writers emit in: text order, the order of a root element's attributes,
/// the canonical child orders of the workbook and worksheet parts, and the sorts of repeated
/// items. The writers never emit in the order of an in-memory map. Every sort is stable.

#include "DovevADAZ/PartChildOrder.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/sheet/FilterColumn.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovevadaz {

/// Ascending text order: the Unicode scalar values of the NFC forms, compared
/// lexicographically, a proper prefix first. ASCII text compares by bytes without
/// normalising ("Z" before "a"); no case folding, no locale. Precomposed and decomposed "é"
/// are equal; U+10000 sorts after U+FFFF.
bool textPrecedes(std::string_view a, std::string_view b);

/// 0 for exactly "xmlns", 1 for every name beginning "xmlns:", 2 for the rest. Case-sensitive.
int attributeRank(std::string_view name) noexcept;

/// True when attribute `a` is written before `b`: lower rank first, then text order.
bool attributeNamePrecedes(std::string_view a, std::string_view b);

/// Sorts attribute names in place, stably, by `attributeNamePrecedes`.
void sortAttributeNames(std::vector<std::string> &names);

/// The keys of a text-keyed map, or the members of a set of texts, in ascending text order.
std::vector<std::string> sortedTexts(std::vector<std::string> texts);

template <typename Value>
std::vector<std::string> sortedKeys(const std::map<std::string, Value> &map) {
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (const auto &entry : map)
        keys.push_back(entry.first);
    return sortedTexts(std::move(keys));
}

/// (`CellRef`, value) pairs by row, then column, stably (notes of a comments part).
template <typename Value>
void sortByCell(std::vector<std::pair<zedaridev::CellRef, Value>> &pairs) {
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
}

/// (A1 text, value) pairs by the cell the text names: row, then column, stably. Every key is a
/// cell reference the writer made itself; a key that does not parse sorts first.
template <typename Value>
void sortByCellText(std::vector<std::pair<std::string, Value>> &pairs) {
    std::vector<std::pair<zedaridev::CellRef, std::size_t>> keys;
    keys.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
        keys.emplace_back(zedaridev::CellRef::parse(pairs[i].first).value_or(zedaridev::CellRef()),
                          i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::pair<std::string, Value>> sorted;
    sorted.reserve(pairs.size());
    for (const auto &key : keys)
        sorted.push_back(std::move(pairs[key.second]));
    pairs = std::move(sorted);
}

/// Filter columns by `columnOffset`, stably (the `autoFilter` element).
void sortFilterColumns(std::vector<zedaridev::FilterColumn> &columns);

/// Page-break positions ascending.
std::vector<std::int64_t> sortedBreaks(std::vector<std::int64_t> positions);

/// The persons map's (first, second) pairs by the first text, each handed on swapped.
std::vector<std::pair<std::string, std::string>>
personsInOrder(const std::map<std::string, std::string> &persons);

} // namespace dovevadaz
