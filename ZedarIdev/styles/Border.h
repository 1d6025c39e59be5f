#pragma once

#include "ZedarIdev/styles/Color.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace zedaridev {

/// One side of a cell border: a line style and a colour, each optional. An absent style means no
/// line (files write it as "none", which is not a case of `Style`).
struct Side {
    /// Line styles; the raw text equals the case name, except `doubleLine`, whose raw text is
    /// "double" (a reserved word in C++).
    enum class Style {
        thin,
        medium,
        thick,
        doubleLine,
        hair,
        dotted,
        dashed,
        dashDot,
        dashDotDot,
        mediumDashed,
        mediumDashDot,
        mediumDashDotDot,
        slantDashDot,
    };

    std::optional<Style> style;
    std::optional<Color> color;

    [[nodiscard]] static std::optional<Style> styleFromString(std::string_view text) noexcept;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const Side &, const Side &) = default;
};

std::string_view toString(Side::Style style) noexcept;

/// The border of a cell: four edges, the diagonal line with its two direction flags, and the
/// outline flag. A value built with no arguments equals `defaultBorder()`.
struct Border {
    Side left;
    Side right;
    Side top;
    Side bottom;
    Side diagonal;
    bool diagonalUp = false;
    bool diagonalDown = false;
    bool outline = true;

    /// No line or colour on any side, no diagonal flags, `outline` true. Built once.
    static const Border &defaultBorder();

    /// Left, right, top and bottom drawn with `style` in `color`; no diagonal; outline true.
    static Border allSides(std::optional<Side::Style> style, std::optional<Color> color);

    /// This border completed from `other`, for combining the borders of several cells: on each
    /// side separately the style is this side's when present, else the other's, and likewise,
    /// independently, the colour; each flag is true when it is true in either border.
    Border mergedOver(const Border &other) const;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const Border &, const Border &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Border> {
    std::size_t operator()(const zedaridev::Border &border) const noexcept {
        zedaridev::Hasher hasher;
        border.hashInto(hasher);
        return hasher.value();
    }
};
