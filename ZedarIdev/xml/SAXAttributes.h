#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zedaridev {

/// One attribute of an element start: its qualified name as written and its decoded value.
struct SAXAttribute {
    std::string_view name;
    std::string_view value;
};

/// The attributes of one element start, in document order, each name at most once (a repeated
/// name keeps its last value).
///
/// The views point into the document or into the reader's scratch storage: they are valid only
/// during the callback that receives them. Copy what must outlive it (`toMap`).
class SAXAttributes {
public:
    using const_iterator = std::vector<SAXAttribute>::const_iterator;

    std::size_t size() const noexcept { return m_items.size(); }
    bool empty() const noexcept { return m_items.empty(); }
    const_iterator begin() const noexcept { return m_items.begin(); }
    const_iterator end() const noexcept { return m_items.end(); }
    const SAXAttribute &operator[](std::size_t index) const noexcept { return m_items[index]; }

    /// The value of the attribute with this qualified name, or none.
    [[nodiscard]] std::optional<std::string_view> value(std::string_view name) const noexcept {
        for (const SAXAttribute &item : m_items)
            if (item.name == name)
                return item.value;
        return std::nullopt;
    }

    /// An owning copy, qualified name to value.
    std::unordered_map<std::string, std::string> toMap() const {
        std::unordered_map<std::string, std::string> map;
        map.reserve(m_items.size());
        for (const SAXAttribute &item : m_items)
            map.insert_or_assign(std::string(item.name), std::string(item.value));
        return map;
    }

    /// For the readers: empties the list, keeping its storage.
    void clear() noexcept { m_items.clear(); }
    /// For the readers: appends an attribute whose name is not in the list yet.
    void append(std::string_view name, std::string_view value) { m_items.push_back({name, value}); }

private:
    std::vector<SAXAttribute> m_items;
};

} // namespace zedaridev
