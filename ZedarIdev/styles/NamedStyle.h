#pragma once

#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zedaridev {

/// A named cell style of a workbook: its name as shown to the user, the format it gives, its
/// built-in style number (none for a style the user defined) and whether style lists hide it.
struct NamedStyle {
    std::string name;
    CellStyle style;
    std::optional<std::int64_t> builtinID;
    bool hidden = false;

    /// "Normal": the default style, built-in number 0, not hidden. Built once.
    static const NamedStyle &normal();

    /// The style with `namedStyle` set to this style's name; the other fields unchanged.
    CellStyle appliedStyle() const;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const NamedStyle &, const NamedStyle &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::NamedStyle> {
    std::size_t operator()(const zedaridev::NamedStyle &style) const noexcept {
        zedaridev::Hasher hasher;
        style.hashInto(hasher);
        return hasher.value();
    }
};
