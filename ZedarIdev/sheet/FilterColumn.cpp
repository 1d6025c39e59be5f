/*
 * Counts the kinds of criterion a filter column carries and feeds its fields to a hasher.
 */
#include "ZedarIdev/sheet/FilterColumn.h"

namespace zedaridev {

int FilterColumn::criterionCount() const noexcept {
    // Values, blanks and date groups form one criterion together, so a column with two values,
    // blanks and a rank counts 2. Several conditions likewise count once.
    const bool hasValueList = !values.empty() || includesBlanks || !dateGroups.empty();
    return int(hasValueList) + int(rank.has_value()) + int(!conditions.empty())
           + int(dynamicFilter.has_value()) + int(iconFilter.has_value())
           + int(colorFilter.has_value());
}

void FilterColumn::hashInto(Hasher &hasher) const {
    feedFields(hasher, columnOffset, values, includesBlanks, dateGroups, calendarType, conditions,
               matchesAllConditions, rank, dynamicFilter, colorFilter, iconFilter, buttonHidden,
               buttonShown);
}

} // namespace zedaridev
