#pragma once

#include "ZedarIdev/features/SparklineGroup.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

/// Reads the sparkline groups of a sheet's wrapped extension list (`wrapExtensionFragment`):
/// each `sparklineGroup` inside `sparklineGroups` with its kind, flags, line weight, empty-cell
/// mode, eight colours and sparklines. Element names are matched by local name. A sparkline
/// whose sqref is not one cell, or that lacks its formula, is dropped; a group outside
/// `sparklineGroups` is ignored with its children. Never throws on content and reports nothing;
/// one parser serves one parse.
class SparklineParser final : public zedaridev::SAXHandler {
public:
    /// Every complete group, in document order.
    const std::vector<zedaridev::SparklineGroup> &groups() const noexcept { return m_groups; }
    std::vector<zedaridev::SparklineGroup> takeGroups() { return std::move(m_groups); }

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(std::string_view name) override;

private:
    enum class Field : std::uint8_t { none, formula, sqref };

    std::vector<zedaridev::SparklineGroup> m_groups;
    std::optional<zedaridev::SparklineGroup> m_group;
    bool m_inGroups = false;
    std::optional<std::string> m_formula;
    std::optional<std::string> m_sqref;
    Field m_field = Field::none;
    std::string m_buffer;
};

} // namespace dovevadaz
