#pragma once

#include "ZedarIdev/support/FieldHash.h"
#include "ZedarIdev/workbook/CustomDocumentProperty.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zedaridev {

/// A workbook's user-defined properties, in order of first insertion, with no two names equal.
///
/// Names match case-sensitively, and canonically equivalent spellings count as the same name: a
/// precomposed "é" finds an entry spelled "e" + U+0301. The name as first given is kept
/// unchanged; beside each entry the collection keeps the name's NFC form, so a lookup
/// normalises only the name it is given. Equality compares the entries in order by their
/// stored names (exact text) and values.
///
/// Positions outside the collection are programmer errors: `at` and `remove` throw
/// std::out_of_range for them; `operator[]` does not check.
class CustomDocumentProperties {
public:
    using const_iterator = std::vector<CustomDocumentProperty>::const_iterator;

    CustomDocumentProperties() = default;
    /// Adds the properties one after another by name, so a repeated name keeps the place of its
    /// first occurrence and the value of its last.
    explicit CustomDocumentProperties(const std::vector<CustomDocumentProperty> &properties);
    CustomDocumentProperties(std::initializer_list<CustomDocumentProperty> properties);

    /// The value of the entry with that name; none when there is none.
    std::optional<CustomDocumentProperty::Value> value(std::string_view name) const;
    /// With a value: replaces the value of the entry with that name in place (its stored name
    /// kept), or appends a new entry. Without one: removes that entry, if any.
    void set(std::string_view name, std::optional<CustomDocumentProperty::Value> value) {
        if (value)
            assign(name, std::move(*value));
        else
            (void)removeValue(name);
    }
    /// Reads the value by name, lets `change` modify it, and assigns the result by name: the
    /// same as a lookup followed by `set`.
    void
    modifyValue(std::string_view name,
                const std::function<void(std::optional<CustomDocumentProperty::Value> &)> &change);

    /// Removes the entry with that name and returns true; false and no change when there is
    /// none. Later entries move up one place.
    bool removeValue(std::string_view name);
    /// Removes and returns the entry at `position`; later entries move up one place.
    CustomDocumentProperty remove(std::size_t position);

    bool contains(std::string_view name) const { return find(name) != npos; }
    std::vector<std::string> names() const;

    const CustomDocumentProperty &at(std::size_t position) const;
    const CustomDocumentProperty &operator[](std::size_t position) const {
        return m_storage[position];
    }
    std::size_t size() const noexcept { return m_storage.size(); }
    bool empty() const noexcept { return m_storage.empty(); }
    const_iterator begin() const noexcept { return m_storage.begin(); }
    const_iterator end() const noexcept { return m_storage.end(); }
    const std::vector<CustomDocumentProperty> &storage() const noexcept { return m_storage; }

    void hashInto(Hasher &hasher) const { feedField(hasher, m_storage); }

    friend bool operator==(const CustomDocumentProperties &a, const CustomDocumentProperties &b) {
        return a.m_storage == b.m_storage;
    }

private:
    /// Replaces the value of the entry with that name in place (its stored name kept), or
    /// appends a new entry.
    void assign(std::string_view name, CustomDocumentProperty::Value value);

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    /// Position of the entry whose name is canonically equal to `name`, or npos.
    std::size_t find(std::string_view name) const;
    /// Position of the entry whose NFC name is exactly `key`, or npos.
    std::size_t findNormalized(std::string_view key) const;

    std::vector<CustomDocumentProperty> m_storage;
    /// The NFC form of each stored name, position for position.
    std::vector<std::string> m_normalizedNames;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CustomDocumentProperties>
    : zedaridev::HashByHashInto<zedaridev::CustomDocumentProperties> {};
