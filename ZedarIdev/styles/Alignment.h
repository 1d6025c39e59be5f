#pragma once

#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace zedaridev {

/// How text sits in a cell. A value built with no arguments equals `defaultAlignment()`, against
/// which writers decide whether an alignment needs writing at all. Indent and rotation are kept
/// as the file gives them, unchecked.
struct Alignment {
    /// Raw text equals the case name. Shapes use the same enumeration for their text.
    enum class Horizontal {
        general,
        left,
        center,
        right,
        fill,
        justify,
        centerContinuous,
        distributed
    };
    /// Raw text equals the case name.
    enum class Vertical { top, center, bottom, justify, distributed };

    std::optional<Horizontal> horizontal;
    std::optional<Vertical> vertical;
    bool wrapsText = false;
    bool shrinksToFit = false;
    std::int64_t indent = 0;
    /// The file's textRotation value as stored there.
    std::int64_t textRotation = 0;

    /// No alignments, no wrapping or shrinking, indent 0, rotation 0. Built once.
    static const Alignment &defaultAlignment();

    [[nodiscard]] static std::optional<Horizontal>
    horizontalFromString(std::string_view text) noexcept;
    [[nodiscard]] static std::optional<Vertical> verticalFromString(std::string_view text) noexcept;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const Alignment &, const Alignment &) = default;
};

std::string_view toString(Alignment::Horizontal alignment) noexcept;
std::string_view toString(Alignment::Vertical alignment) noexcept;

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Alignment> {
    std::size_t operator()(const zedaridev::Alignment &alignment) const noexcept {
        zedaridev::Hasher hasher;
        alignment.hashInto(hasher);
        return hasher.value();
    }
};
