#pragma once

#include "DovevADAZ/writer/X14ConditionalParts.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace dovevadaz {

/// Reads the 2010 records of a sheet's conditional formats from its wrapped extension list
/// (`wrapExtensionFragment`): per rule id, the bar settings or custom icons of each data-bar and
/// icon-set record inside `conditionalFormattings`. Element names are matched by local name,
/// so any prefix is accepted. A record of another kind cannot be carried and is counted; a
/// record without an id is neither kept nor counted; a later record with the same id replaces
/// an earlier one. Never throws on content; one parser serves one parse.
class X14ConditionalParser final : public zedaridev::SAXHandler {
public:
    /// The records read, by id.
    const std::unordered_map<std::string, X14ConditionalParts::Extension> &byID() const noexcept {
        return m_byID;
    }
    /// Records of a kind other than "dataBar" or "iconSet".
    std::int64_t unmodelled() const noexcept { return m_unmodelled; }

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view) override {}
    void didEndElement(std::string_view name) override;

private:
    std::unordered_map<std::string, X14ConditionalParts::Extension> m_byID;
    std::int64_t m_unmodelled = 0;
    bool m_inFormattings = false;
    std::optional<X14ConditionalParts::Extension> m_current;
    std::optional<std::string> m_currentID;
    bool m_inIconSet = false;
};

} // namespace dovevadaz
