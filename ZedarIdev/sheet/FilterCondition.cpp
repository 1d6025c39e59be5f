/*
 * Converts a filter comparison to and from its file text through one table of words, whose order
 * must follow the enum's declaration because the position is their only link.
 */
#include "ZedarIdev/sheet/FilterCondition.h"

#include "ZedarIdev/support/EnumText.h"

namespace zedaridev {

namespace {

constexpr std::array<std::string_view, 6> comparisonTexts = {
    "equal", "notEqual", "greaterThan", "greaterThanOrEqual", "lessThan", "lessThanOrEqual"};

} // namespace

std::optional<FilterCondition::Comparison>
FilterCondition::comparisonFromString(std::string_view text) noexcept {
    return fromRawText<Comparison>(comparisonTexts, text);
}

std::string_view toString(FilterCondition::Comparison comparison) noexcept {
    return rawText(comparisonTexts, comparison);
}

} // namespace zedaridev
