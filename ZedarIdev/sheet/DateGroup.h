#pragma once

#include "ZedarIdev/support/FieldHash.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace zedaridev {

/// One date-group item of a filter's value list: dates falling in the named year, month, day,
/// hour, minute or second are shown. Fields finer than `grouping` are normally absent; nothing
/// checks that.
struct DateGroup {
    /// The finest unit the item names; raw texts equal the case names.
    enum class Grouping : std::uint8_t { year, month, day, hour, minute, second };
    static constexpr std::array<Grouping, 6> allGroupings = {Grouping::year,   Grouping::month,
                                                             Grouping::day,    Grouping::hour,
                                                             Grouping::minute, Grouping::second};
    [[nodiscard]] static std::optional<Grouping> groupingFromString(std::string_view text) noexcept;

    Grouping grouping = Grouping::year;
    std::int64_t year = 0;
    std::optional<std::int64_t> month{};
    std::optional<std::int64_t> day{};
    std::optional<std::int64_t> hour{};
    std::optional<std::int64_t> minute{};
    std::optional<std::int64_t> second{};

    void hashInto(Hasher &hasher) const {
        feedFields(hasher, grouping, year, month, day, hour, minute, second);
    }

    friend bool operator==(const DateGroup &, const DateGroup &) = default;
};

std::string_view toString(DateGroup::Grouping grouping) noexcept;

} // namespace zedaridev

template <>
struct std::hash<zedaridev::DateGroup> : zedaridev::HashByHashInto<zedaridev::DateGroup> {};
