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
    using const_iterator = const SAXAttribute *;

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    const_iterator begin() const noexcept { return m_items.data(); }
    const_iterator end() const noexcept { return m_items.data() + m_size; }
    const SAXAttribute &operator[](std::size_t index) const noexcept { return m_items[index]; }

    /// The value of the attribute with this qualified name, or none.
    [[nodiscard]] std::optional<std::string_view> value(std::string_view name) const noexcept {
        for (const SAXAttribute &item : *this)
            if (item.name == name)
                return item.value;
        return std::nullopt;
    }

    /// An owning copy, qualified name to value.
    std::unordered_map<std::string, std::string> toMap() const {
        std::unordered_map<std::string, std::string> map;
        map.reserve(m_size);
        for (const SAXAttribute &item : *this)
            map.insert_or_assign(std::string(item.name), std::string(item.value));
        return map;
    }

    /// For the readers: empties the list, keeping its storage.
    void clear() noexcept { m_size = 0; }
    /// For the readers: appends an attribute whose name is not in the list yet.
    void append(std::string_view name, std::string_view value) {
        // Every start tag of a part comes through here, so the common case stays inline and
        // writes the two views straight into their slot.
        if (m_size == m_items.size()) [[unlikely]]
            m_items.resize(m_items.empty() ? 8 : 2 * m_items.size());
        SAXAttribute &item = m_items[m_size++];
        item.name = name;
        item.value = value;
    }

private:
    // Slots in use are the first `m_size`; the rest are kept for the next tags.
    std::vector<SAXAttribute> m_items;
    std::size_t m_size = 0;
};

} // namespace zedaridev
