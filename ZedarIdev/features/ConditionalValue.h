#pragma once

#include "ZedarIdev/support/Hash.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {

/// One threshold of a colour scale, data bar or icon set: a number, percentage, percentile or
/// formula kept as text (the layout engine reads it), or the lowest or highest value of the
/// range. Nothing is checked: `value` is stored as given, also for `min` and `max`.
struct ConditionalValue {
    /// How `value` is read; raw text equals the case name.
    enum class Kind : std::uint8_t { num, percent, max, min, formula, percentile };
    static constexpr std::array<Kind, 6> allKinds = {Kind::num, Kind::percent, Kind::max,
                                                     Kind::min, Kind::formula, Kind::percentile};

    Kind kind = Kind::num;
    std::optional<std::string> value;
    /// The threshold includes its own value (true) or only values above it (false).
    bool greaterThanOrEqual = true;

    ConditionalValue(Kind kind, std::optional<std::string> value, bool greaterThanOrEqual)
        : kind(kind)
        , value(std::move(value))
        , greaterThanOrEqual(greaterThanOrEqual) {}

    /// Kind `percent`, `value` the integer in plain decimal ("-5" keeps its sign), inclusive.
    static ConditionalValue percent(std::int64_t value);
    /// Kind `percentile`, `value` the integer in plain decimal, inclusive.
    static ConditionalValue percentile(std::int64_t value);
    /// Kind `num`, `value` the text unchanged, inclusive.
    static ConditionalValue number(std::string value);
    /// The lowest value of the range: kind `min`, no value, inclusive. Built once.
    static const ConditionalValue &min();
    /// The highest value of the range: kind `max`, no value, inclusive. Built once.
    static const ConditionalValue &max();

    /// Exact, case-sensitive: "number" and "Num" give none.
    [[nodiscard]] static std::optional<Kind> kindFromString(std::string_view text) noexcept;

    void hashInto(Hasher &hasher) const;

    /// `value` compares as Unicode text (canonically equivalent spellings are equal).
    friend bool operator==(const ConditionalValue &a, const ConditionalValue &b);
};

std::string_view toString(ConditionalValue::Kind kind) noexcept;

} // namespace zedaridev

template <>
struct std::hash<zedaridev::ConditionalValue>
    : zedaridev::HashByHashInto<zedaridev::ConditionalValue> {};
