#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {

/// A time within one day: hour 0-23, minute 0-59, second 0-59 and nanosecond below 10^9. The
/// fields are plain and unchecked; times made from day fractions and ISO 8601 text are in range
/// and hold whole milliseconds.
struct TimeOfDay {
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
    std::int64_t nanosecond = 0;

    static constexpr std::int64_t millisecondsPerDay = 86'400'000;

    /// The time of a fraction of a day: x * 86,400,000 rounded half away from zero to whole
    /// milliseconds, then wrapped into one day (1.25 is 06:00, -0.25 is 18:00). No result for a
    /// non-finite x or one whose millisecond count does not fit 64 bits.
    [[nodiscard]] static std::optional<TimeOfDay> fromDayFraction(double x) noexcept;
    /// The time of a millisecond count within one day; `milliseconds` must be in
    /// [0, millisecondsPerDay).
    static TimeOfDay fromMillisecondOfDay(std::int64_t milliseconds) noexcept;
    /// Reads "hh:mm", "hh:mm:ss" or "hh:mm:ss.f" with one to three fraction digits (".5" is half
    /// a second). Exactly two digits per field, no signs or blanks; hour 0-23, minute and second
    /// 0-59.
    [[nodiscard]] static std::optional<TimeOfDay> parseISO8601(std::string_view text) noexcept;

    /// ((hour * 3600 + minute * 60) + second + nanosecond / 1e9) / 86400, in that order.
    double dayFraction() const noexcept;
    /// "hh:mm:ss", without the fraction.
    std::string description() const;
    /// "hh:mm:ss", followed by ".mmm" (whole milliseconds) whenever the nanosecond is not 0.
    std::string iso8601Text() const;

    friend constexpr bool operator==(const TimeOfDay &, const TimeOfDay &) noexcept = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::TimeOfDay> {
    std::size_t operator()(const zedaridev::TimeOfDay &time) const noexcept;
};
