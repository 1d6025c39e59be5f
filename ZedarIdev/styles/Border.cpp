/*
 * Converts line styles to and from their file texts, builds and merges borders, and hashes them.
 * Merging works side by side through one helper, and a border's hash is made of its sides' hashes
 * followed by the flags.
 */
#include "ZedarIdev/styles/Border.h"

#include "ZedarIdev/styles/detail/StyleSupport.h"

#include <array>

namespace zedaridev {

namespace {

// Same order as the enumerators of Style; "double" at position 3 belongs to doubleLine.
constexpr std::array<std::string_view, 13> sideStyleTexts = {
    "thin",          "medium",           "thick",       "double",     "hair",
    "dotted",        "dashed",           "dashDot",     "dashDotDot", "mediumDashed",
    "mediumDashDot", "mediumDashDotDot", "slantDashDot"};

// Style and colour are chosen separately, so a thin side without colour over a thick red one gives
// thin and red.
Side sideMergedOver(const Side &own, const Side &other) {
    return Side{own.style ? own.style : other.style, own.color ? own.color : other.color};
}

} // namespace

std::optional<Side::Style> Side::styleFromString(std::string_view text) noexcept {
    return fromRawText<Style>(sideStyleTexts, text);
}

std::string_view toString(Side::Style style) noexcept {
    return rawText(sideStyleTexts, style);
}

void Side::hashInto(Hasher &hasher) const {
    detail::hashField(hasher, style);
    detail::hashField(hasher, color);
}

const Border &Border::defaultBorder() {
    static const Border border;
    return border;
}

Border Border::allSides(std::optional<Side::Style> style, std::optional<Color> color) {
    const Side side{style, std::move(color)};
    Border border;
    border.left = side;
    border.right = side;
    border.top = side;
    border.bottom = side;
    return border;
}

Border Border::mergedOver(const Border &other) const {
    Border merged;
    merged.left = sideMergedOver(left, other.left);
    merged.right = sideMergedOver(right, other.right);
    merged.top = sideMergedOver(top, other.top);
    merged.bottom = sideMergedOver(bottom, other.bottom);
    merged.diagonal = sideMergedOver(diagonal, other.diagonal);
    merged.diagonalUp = diagonalUp || other.diagonalUp;
    merged.diagonalDown = diagonalDown || other.diagonalDown;
    // Since outline starts as true, the merged flag is false only when both borders have it
    // cleared.
    merged.outline = outline || other.outline;
    return merged;
}

// The sides go in a fixed order, so a line on the left and the same line on the right feed the
// hasher differently.
void Border::hashInto(Hasher &hasher) const {
    left.hashInto(hasher);
    right.hashInto(hasher);
    top.hashInto(hasher);
    bottom.hashInto(hasher);
    diagonal.hashInto(hasher);
    hasher.add(diagonalUp).add(diagonalDown).add(outline);
}

} // namespace zedaridev
