#pragma once

#include "ZedarIdev/cells/AbsoluteTime.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {

class DateEpoch;
class TimeZone;

/// A date of the proleptic Gregorian calendar, without a time zone. Day numbers count from
/// 1970-01-01 (day 0).
///
/// `fromParts` is the validating constructor: its dates always have month 1 to 12 and a day within
/// the month; the year is not limited. `fromFields` keeps whatever it is given (used when a stored
/// date is decoded), so such a date may be invalid, such as 2023-02-30. Equality compares the
/// three fields; ordering compares day numbers, so 2023-02-30 sorts as 2023-03-02 but is not equal
/// to it. Any 64-bit fields are accepted everywhere; operations whose result would not fit a 64-bit
/// day number or year give no result.
class CivilDate {
public:
    /// The date, or no result when the month is outside 1 to 12 or the day outside the month.
    [[nodiscard]] static std::optional<CivilDate> fromParts(std::int64_t year, std::int64_t month,
                                                            std::int64_t day) noexcept;
    /// The three fields as they stand, without validation.
    static constexpr CivilDate fromFields(std::int64_t year, std::int64_t month,
                                          std::int64_t day) noexcept {
        return CivilDate(year, month, day);
    }
    /// The date `dayNumber` days after 1970-01-01 (before it when negative).
    static CivilDate fromDayNumber(std::int64_t dayNumber) noexcept;
    /// The date of the instant `time` on a Gregorian calendar in `timeZone`, or no result when the
    /// instant lies outside the range the time-zone rules can place (about +-3 million years).
    [[nodiscard]] static std::optional<CivilDate> fromAbsoluteTime(AbsoluteTime time,
                                                                   const TimeZone &timeZone);
    /// Reads exactly "yyyy-mm-dd" (four, two and two digits) naming a valid date. Nothing is
    /// trimmed and no sign is accepted.
    [[nodiscard]] static std::optional<CivilDate> parseISO8601(std::string_view text) noexcept;

    /// Days in a month: 31, 30, 28 or 29 for February of a leap year, 0 for a month outside 1-12.
    static constexpr std::int64_t daysInMonth(std::int64_t month, std::int64_t year) noexcept {
        switch (month) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            return isLeapYear(year) ? 29 : 28;
        default:
            return 0;
        }
    }
    static constexpr bool isLeapYear(std::int64_t year) noexcept {
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    }

    constexpr std::int64_t year() const noexcept { return m_year; }
    constexpr std::int64_t month() const noexcept { return m_month; }
    constexpr std::int64_t day() const noexcept { return m_day; }

    /// Days since 1970-01-01, or no result when that count does not fit 64 bits.
    [[nodiscard]] std::optional<std::int64_t> dayNumber() const noexcept;
    /// The date `days` days later (earlier when negative); an invalid date is normalised on the
    /// way. No result when the new day number does not fit 64 bits.
    [[nodiscard]] std::optional<CivilDate> addingDays(std::int64_t days) const noexcept;
    /// 1 (Monday) to 7 (Sunday).
    int isoWeekday() const noexcept;
    /// The serial number of the date at 00:00 in `epoch`'s date system, or no result when it
    /// does not fit 64 bits.
    [[nodiscard]] std::optional<std::int64_t> serialNumber(const DateEpoch &epoch) const noexcept;
    /// The first instant of this day in `timeZone`: local midnight, or, where the clocks skip
    /// midnight, the instant they jump. Where midnight happens twice, the earlier one. No result
    /// outside the range the time-zone rules can place.
    [[nodiscard]] std::optional<AbsoluteTime> absoluteTime(const TimeZone &timeZone) const;

    /// "yyyy-mm-dd", zero-padded to at least four year digits (a negative year keeps its sign).
    std::string description() const;
    std::string iso8601Text() const { return description(); }

    friend constexpr bool operator==(const CivilDate &, const CivilDate &) noexcept = default;
    friend std::weak_ordering operator<=>(const CivilDate &a, const CivilDate &b) noexcept;

private:
    constexpr CivilDate(std::int64_t year, std::int64_t month, std::int64_t day) noexcept
        : m_year(year)
        , m_month(month)
        , m_day(day) {}

    std::int64_t m_year;
    std::int64_t m_month;
    std::int64_t m_day;
};

/// Day number (0 = 1970-01-01) of a year, month and day, or no result when it does not fit 64 bits.
/// An invalid date gets the number the arithmetic gives: 2023-02-30 counts as 2023-03-02.
[[nodiscard]] std::optional<std::int64_t> daysFromCivil(std::int64_t year, std::int64_t month,
                                                        std::int64_t day) noexcept;
/// The date of a day number; defined for every 64-bit day number.
CivilDate civilFromDays(std::int64_t dayNumber) noexcept;

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CivilDate> {
    std::size_t operator()(const zedaridev::CivilDate &date) const noexcept;
};
