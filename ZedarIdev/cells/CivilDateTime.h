#pragma once

#include "ZedarIdev/cells/AbsoluteTime.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/cells/TimeOfDay.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {

class DateEpoch;
class TimeZone;

/// A calendar date with a time of day, without a time zone.
struct CivilDateTime {
    CivilDate date;
    TimeOfDay time;

    /// Reads "yyyy-mm-ddThh:mm[:ss[.fff]]" with an optional final "Z". Only an upper-case "T"
    /// and "Z" are accepted, and no offset such as +01:00.
    [[nodiscard]] static std::optional<CivilDateTime> parseISO8601(std::string_view text) noexcept;
    /// The local date and time of the instant `time` in `timeZone`, to the nearest microsecond;
    /// no result outside the range the time-zone rules can place (about +-3 million years).
    [[nodiscard]] static std::optional<CivilDateTime> fromAbsoluteTime(AbsoluteTime time,
                                                                       const TimeZone &timeZone);

    /// The current date and time in UTC, to the whole second (the nanosecond is 0).
    static CivilDateTime now() noexcept;
    /// The UTC date and time `seconds` after 1970-01-01 00:00:00, to the whole second below
    /// (days split off by floor division, so times before 1970 fall on the right day).
    static CivilDateTime fromSecondsSince1970(double seconds) noexcept;

    /// Days since `epoch`'s origin plus the time as a fraction of a day. With the 1900 origin
    /// (1899-12-30) the dates 1 to 60 days after it count one day less, so 1900-01-01 is 1,
    /// 1900-02-28 is 59 and 1900-03-01 is 61; the serial 60 is the 29 February 1900 that the
    /// 1900 date system counts although it never existed, a date only `CivilDate::fromFields`
    /// makes.
    double serialNumber(const DateEpoch &epoch) const noexcept;
    /// True when hour, minute, second and nanosecond are all 0.
    bool isMidnight() const noexcept {
        return time.hour == 0 && time.minute == 0 && time.second == 0 && time.nanosecond == 0;
    }

    /// "yyyy-mm-dd hh:mm:ss", without the fraction.
    std::string description() const;
    /// "yyyy-mm-ddThh:mm:ss" with ".mmm" when the nanosecond is not 0.
    std::string iso8601Text() const;

    friend constexpr bool operator==(const CivilDateTime &,
                                     const CivilDateTime &) noexcept = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CivilDateTime> {
    std::size_t operator()(const zedaridev::CivilDateTime &dateTime) const noexcept;
};
