/*
 * Builds a block of rules from range text and hashes it. Parsing the ranges comes first, so text
 * that does not parse yields no block and the rules passed in are dropped.
 */
#include "ZedarIdev/features/ConditionalFormatting.h"

#include "ZedarIdev/support/FieldHash.h"

namespace zedaridev {

std::optional<ConditionalFormatting>
ConditionalFormatting::parse(std::string_view rangesText,
                             std::vector<ConditionalFormattingRule> rules, bool pivot) {
    std::optional<MultiCellRange> parsed = MultiCellRange::parse(rangesText);
    if (!parsed)
        return std::nullopt;
    return ConditionalFormatting(std::move(*parsed), std::move(rules), pivot);
}

void ConditionalFormatting::hashInto(Hasher &hasher) const {
    feedFields(hasher, ranges, rules, pivot);
}

} // namespace zedaridev
