/*
 * Converts date groupings to and from their raw texts through one shared table, so both directions
 * agree.
 */
#include "ZedarIdev/sheet/DateGroup.h"

#include "ZedarIdev/support/EnumText.h"

namespace zedaridev {

namespace {

// Listed in the order of the enum's cases: hour has the value 3 and its text sits at index 3.
constexpr std::array<std::string_view, 6> groupingTexts = {"year", "month",  "day",
                                                           "hour", "minute", "second"};

} // namespace

std::optional<DateGroup::Grouping> DateGroup::groupingFromString(std::string_view text) noexcept {
    return fromRawText<Grouping>(groupingTexts, text);
}

std::string_view toString(DateGroup::Grouping grouping) noexcept {
    return rawText(groupingTexts, grouping);
}

} // namespace zedaridev
