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

/// A filter criterion relative to today or to the column's average. The model stores the rule
/// and the values in effect when it was last applied; it does not evaluate it.
struct DynamicFilter {
    /// The rule. Raw texts equal the case names except for the quarters ("Q1" to "Q4") and the
    /// months ("M1" to "M12").
    enum class Kind : std::uint8_t {
        null,
        aboveAverage,
        belowAverage,
        tomorrow,
        today,
        yesterday,
        nextWeek,
        thisWeek,
        lastWeek,
        nextMonth,
        thisMonth,
        lastMonth,
        nextQuarter,
        thisQuarter,
        lastQuarter,
        nextYear,
        thisYear,
        lastYear,
        yearToDate,
        quarter1,
        quarter2,
        quarter3,
        quarter4,
        month1,
        month2,
        month3,
        month4,
        month5,
        month6,
        month7,
        month8,
        month9,
        month10,
        month11,
        month12,
    };
    /// Every case in declaration order.
    static constexpr std::array<Kind, 35> allKinds = [] {
        std::array<Kind, 35> kinds{};
        for (std::size_t i = 0; i < kinds.size(); ++i)
            kinds[i] = static_cast<Kind>(i);
        return kinds;
    }();
    /// The case whose raw text is exactly `text`; none for any other text ("q1" gives none).
    [[nodiscard]] static std::optional<Kind> kindFromString(std::string_view text) noexcept;

    Kind kind = Kind::null;
    /// The value in effect when last applied: the average, or the period's start as a serial
    /// number.
    std::optional<double> value{};
    /// The period's end as a serial number.
    std::optional<double> maxValue{};
    /// The start and end as ISO 8601 text.
    std::optional<std::string> valueISO{};
    std::optional<std::string> maxValueISO{};

    void hashInto(Hasher &hasher) const {
        feedFields(hasher, kind, value, maxValue, valueISO, maxValueISO);
    }

    friend bool operator==(const DynamicFilter &, const DynamicFilter &) = default;
};

std::string_view toString(DynamicFilter::Kind kind) noexcept;

} // namespace zedaridev

template <>
struct std::hash<zedaridev::DynamicFilter> : zedaridev::HashByHashInto<zedaridev::DynamicFilter> {};
