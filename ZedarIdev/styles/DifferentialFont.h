#pragma once

#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace zedaridev {

/// The font part of a differential style: only the attributes it sets are present. Unlike
/// `Font` it has no family, scheme or character set, and its switches have three states:
/// absent (not set), false (set off) and true (set on), all three different values.
struct DifferentialFont {
    std::optional<std::string> name;
    /// Size in points; a size that is not a number equals nothing.
    std::optional<double> size;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> strikethrough;
    std::optional<Font::Underline> underline;
    std::optional<Color> color;
    std::optional<Font::VerticalAlignment> verticalAlignment;

    /// True when no field is present.
    bool isEmpty() const { return *this == DifferentialFont{}; }

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const DifferentialFont &, const DifferentialFont &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::DifferentialFont> {
    std::size_t operator()(const zedaridev::DifferentialFont &font) const noexcept {
        zedaridev::Hasher hasher;
        font.hashInto(hasher);
        return hasher.value();
    }
};
