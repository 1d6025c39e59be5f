/*
 * Keeps an ordered list of named properties in two parallel vectors, one with the entries as given
 * and one with their normalized names. Lookups by name normalize the argument once and search the
 * second vector, and the position found there indexes the first. Insertions and removals therefore
 * have to touch both vectors at the same position. Both constructors and `set` go through
 * `assign`, which is what keeps names unique.
 */
#include "ZedarIdev/workbook/CustomDocumentProperties.h"

#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <stdexcept>

namespace zedaridev {

namespace {

/// ASCII text is its own NFC form; most property names are ASCII, so they skip ICU.
std::string normalizedName(std::string_view name) {
    // The cast matters where char is signed: the byte 0xC3 would be -61, pass as below 0x80, and
    // the name would wrongly skip normalization.
    const bool ascii = std::all_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? std::string(name) : nfcNormalized(name);
}

// Valid positions are 0 to count - 1, so an empty collection rejects every position, 0 included.
void checkPosition(std::size_t position, std::size_t count) {
    if (position >= count)
        throw std::out_of_range("custom property position " + std::to_string(position)
                                + " is past the last of " + std::to_string(count));
}

} // namespace

CustomDocumentProperties::CustomDocumentProperties(
    const std::vector<CustomDocumentProperty> &properties) {
    // Going through `assign` merges repeats: A=1, B=2, A=3 ends as A=3, B=2.
    for (const CustomDocumentProperty &property : properties)
        assign(property.name, property.value);
}

CustomDocumentProperties::CustomDocumentProperties(
    std::initializer_list<CustomDocumentProperty> properties) {
    for (const CustomDocumentProperty &property : properties)
        assign(property.name, property.value);
}

// A linear scan that expects `key` to be in NFC already; a raw name could miss an equivalent
// entry.
std::size_t CustomDocumentProperties::findNormalized(std::string_view key) const {
    const auto found = std::find(m_normalizedNames.begin(), m_normalizedNames.end(), key);
    return found == m_normalizedNames.end()
               ? npos
               : static_cast<std::size_t>(found - m_normalizedNames.begin());
}

std::size_t CustomDocumentProperties::find(std::string_view name) const {
    return findNormalized(normalizedName(name));
}

std::optional<CustomDocumentProperty::Value>
CustomDocumentProperties::value(std::string_view name) const {
    const std::size_t position = find(name);
    if (position == npos)
        return std::nullopt;
    return m_storage[position].value;
}

// The key is computed once, for the search and for storing with a new entry. On a match only the
// value changes, so the first spelling of the name and its normalized form stay paired.
void CustomDocumentProperties::assign(std::string_view name, CustomDocumentProperty::Value value) {
    std::string key = normalizedName(name);
    const std::size_t position = findNormalized(key);
    if (position != npos) {
        m_storage[position].value = std::move(value);
        return;
    }
    m_storage.push_back(CustomDocumentProperty{std::string(name), std::move(value)});
    m_normalizedNames.push_back(std::move(key));
}

void CustomDocumentProperties::modifyValue(
    std::string_view name,
    const std::function<void(std::optional<CustomDocumentProperty::Value> &)> &change) {
    // `change` works on a copy, so nothing is stored if it throws. It receives an empty optional
    // for an unknown name; filling that adds an entry, and resetting a filled one removes the
    // entry.
    std::optional<CustomDocumentProperty::Value> current = value(name);
    change(current);
    set(name, std::move(current));
}

bool CustomDocumentProperties::removeValue(std::string_view name) {
    const std::size_t position = find(name);
    if (position == npos)
        return false;
    remove(position);
    return true;
}

CustomDocumentProperty CustomDocumentProperties::remove(std::size_t position) {
    checkPosition(position, m_storage.size());
    // The entry is moved out first, since erase shifts the later entries down over its slot.
    CustomDocumentProperty removed = std::move(m_storage[position]);
    const auto offset = static_cast<std::ptrdiff_t>(position);
    m_storage.erase(m_storage.begin() + offset);
    // Erasing at the same offset keeps every later name aligned with its entry; otherwise lookups
    // would return a neighbour's value.
    m_normalizedNames.erase(m_normalizedNames.begin() + offset);
    return removed;
}

// Returns the names as first given, not their normalized forms, in collection order.
std::vector<std::string> CustomDocumentProperties::names() const {
    std::vector<std::string> result;
    result.reserve(m_storage.size());
    for (const CustomDocumentProperty &property : m_storage)
        result.push_back(property.name);
    return result;
}

const CustomDocumentProperty &CustomDocumentProperties::at(std::size_t position) const {
    checkPosition(position, m_storage.size());
    return m_storage[position];
}

} // namespace zedaridev
