/*
 * Converts dynamic filter kinds to and from their raw texts, with one table serving both
 * directions.
 */
#include "ZedarIdev/sheet/DynamicFilter.h"

#include "ZedarIdev/support/EnumText.h"

namespace zedaridev {

namespace {

// Follows the declaration order of the cases: quarter1 has the value 19 and "Q1" sits at index 19,
// month1 has 23 and "M1" sits there.
constexpr std::array<std::string_view, 35> filterKindTexts = {
    "null",        "aboveAverage", "belowAverage", "tomorrow",  "today",     "yesterday",
    "nextWeek",    "thisWeek",     "lastWeek",     "nextMonth", "thisMonth", "lastMonth",
    "nextQuarter", "thisQuarter",  "lastQuarter",  "nextYear",  "thisYear",  "lastYear",
    "yearToDate",  "Q1",           "Q2",           "Q3",        "Q4",        "M1",
    "M2",          "M3",           "M4",           "M5",        "M6",        "M7",
    "M8",          "M9",           "M10",          "M11",       "M12"};

// month12 is 34, and 34 + 1 matches the 35 texts. A case inserted before it shifts that value and
// stops the build; swapped texts are not noticed.
static_assert(static_cast<std::size_t>(DynamicFilter::Kind::month12) + 1 == filterKindTexts.size());

} // namespace

std::optional<DynamicFilter::Kind> DynamicFilter::kindFromString(std::string_view text) noexcept {
    return fromRawText<Kind>(filterKindTexts, text);
}

std::string_view toString(DynamicFilter::Kind kind) noexcept {
    return rawText(filterKindTexts, kind);
}

} // namespace zedaridev
