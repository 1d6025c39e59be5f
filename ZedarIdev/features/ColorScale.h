#pragma once

#include "ZedarIdev/features/ConditionalValue.h"
#include "ZedarIdev/styles/Color.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace zedaridev {

/// The thresholds of a colour-scale rule, lowest first, and one colour per threshold in the same
/// order. The two lists are not required to have the same length; the layout engine decides
/// what a mismatch draws.
struct ColorScale {
    std::vector<ConditionalValue> values;
    std::vector<Color> colors;

    ColorScale(std::vector<ConditionalValue> values, std::vector<Color> colors)
        : values(std::move(values))
        , colors(std::move(colors)) {}

    /// From the lowest value in `low` to the highest in `high`.
    static ColorScale twoColor(Color low, Color high);
    /// As twoColor with `middle` at `midpoint` between them.
    static ColorScale threeColor(Color low, Color middle, Color high, ConditionalValue midpoint);

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const ColorScale &, const ColorScale &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::ColorScale> : zedaridev::HashByHashInto<zedaridev::ColorScale> {};
