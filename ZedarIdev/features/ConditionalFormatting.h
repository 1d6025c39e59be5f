#pragma once

#include "ZedarIdev/cells/MultiCellRange.h"
#include "ZedarIdev/features/ConditionalFormattingRule.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace zedaridev {

/// One block of a sheet's conditional formats: the rules, in file order, that apply to a set of
/// ranges. Equal blocks have equal range sets (in any order), equal rules in the same order and
/// the same `pivot` flag; the hash does not depend on the order of the ranges.
struct ConditionalFormatting {
    MultiCellRange ranges;
    std::vector<ConditionalFormattingRule> rules;
    /// The block belongs to a pivot table.
    bool pivot = false;

    ConditionalFormatting(MultiCellRange ranges, std::vector<ConditionalFormattingRule> rules,
                          bool pivot)
        : ranges(std::move(ranges))
        , rules(std::move(rules))
        , pivot(pivot) {}

    /// A block over the blank-separated ranges of `rangesText` (as MultiCellRange::parse reads
    /// them; empty text gives a block without ranges), or nothing when any piece does not parse.
    [[nodiscard]] static std::optional<ConditionalFormatting>
    parse(std::string_view rangesText, std::vector<ConditionalFormattingRule> rules, bool pivot);

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const ConditionalFormatting &, const ConditionalFormatting &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::ConditionalFormatting>
    : zedaridev::HashByHashInto<zedaridev::ConditionalFormatting> {};
