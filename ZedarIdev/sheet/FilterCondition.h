#pragma once

#include "ZedarIdev/support/FieldHash.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {

/// One custom condition of a filter column.
struct FilterCondition {
    /// Raw texts equal the case names.
    enum class Comparison : std::uint8_t {
        equal,
        notEqual,
        greaterThan,
        greaterThanOrEqual,
        lessThan,
        lessThanOrEqual
    };
    static constexpr std::array<Comparison, 6> allComparisons = {
        Comparison::equal,       Comparison::notEqual,
        Comparison::greaterThan, Comparison::greaterThanOrEqual,
        Comparison::lessThan,    Comparison::lessThanOrEqual};
    [[nodiscard]] static std::optional<Comparison>
    comparisonFromString(std::string_view text) noexcept;

    Comparison comparison = Comparison::equal;
    /// The operand as the file writes it; it may hold the wildcards * and ?.
    std::string value{};

    void hashInto(Hasher &hasher) const { feedFields(hasher, comparison, value); }

    friend bool operator==(const FilterCondition &, const FilterCondition &) = default;
};

std::string_view toString(FilterCondition::Comparison comparison) noexcept;

} // namespace zedaridev

template <>
struct std::hash<zedaridev::FilterCondition>
    : zedaridev::HashByHashInto<zedaridev::FilterCondition> {};
