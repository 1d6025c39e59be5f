#include "ZedarIdev/features/ConditionalFormatting.h"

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
    hasher.add(ranges).add(rules.size());
    for (const ConditionalFormattingRule &rule : rules)
        rule.hashInto(hasher);
    hasher.add(pivot);
}

} // namespace zedaridev
