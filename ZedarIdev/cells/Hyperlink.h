#pragma once

#include "ZedarIdev/support/Hash.h"

#include <optional>
#include <string>

namespace zedaridev {

/// A link on a cell or a rich-text run. No field is validated.
struct Hyperlink {
    /// An address outside the workbook, or a place inside it when `isInternal`.
    std::string target;
    std::optional<std::string> tooltip;
    /// The text the link shows.
    std::optional<std::string> display;
    /// True when `target` names a place inside the workbook (readers set it for a location given
    /// in the document, clear it for an external relationship target).
    bool isInternal = false;

    /// `target` for an internal link; none for an external one, even when it looks like a cell.
    std::optional<std::string> internalLocation() const {
        return isInternal ? std::optional<std::string>(target) : std::nullopt;
    }

    friend bool operator==(const Hyperlink &, const Hyperlink &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Hyperlink> {
    std::size_t operator()(const zedaridev::Hyperlink &link) const noexcept {
        zedaridev::Hasher hasher;
        hasher.add(std::string_view(link.target)).add(link.tooltip.has_value());
        if (link.tooltip)
            hasher.add(std::string_view(*link.tooltip));
        hasher.add(link.display.has_value());
        if (link.display)
            hasher.add(std::string_view(*link.display));
        return hasher.add(link.isInternal).value();
    }
};
