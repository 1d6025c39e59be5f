#pragma once

#include "ZedarIdev/cells/CivilDate.h"

#include <cstdint>

namespace zedaridev::detail {

/// A day number wide enough for any three 64-bit date fields: |days| stays below about 4e21, so
/// sums and differences of two of them never overflow.
__extension__ typedef __int128 WideDayNumber;

/// Day number (0 = 1970-01-01) of any three fields, computed exactly with the proleptic Gregorian
/// rule. Fields outside their calendar ranges roll over (month 13 is January, day 31 of April is
/// 1 May) in the way the formula happens to give.
WideDayNumber wideDayNumber(std::int64_t year, std::int64_t month, std::int64_t day) noexcept;

/// Whole days from `origin` to `date`, with the leap day that the 1900 date system counts for
/// February 1900 already applied when `origin` is 1899-12-30.
WideDayNumber serialDays(const CivilDate &date, const CivilDate &origin) noexcept;

/// The 1900 date system counts 1900 as a leap year: its serial 60 is a 29 February 1900 that
/// never was, held as its fields. Dates after it line up with their days from the origin
/// (1899-12-30) on their own; serials 1 to 59 (1900-01-01 to 1900-02-28) fall one day later
/// than their number says. These three are the whole rule, both ways.
inline constexpr std::int64_t leapDay1900Serial = 60;
inline constexpr CivilDate leapDay1900 = CivilDate::fromFields(1900, 2, 29);

/// The 1900 serial of the day `days` after the origin, any day but the phantom one: days 1 to
/// 60 (1899-12-31 to 1900-02-28) are one serial lower, which leaves 1899-12-31 at 0 with the
/// origin.
constexpr WideDayNumber serial1900OfDays(WideDayNumber days) noexcept {
    return days >= 1 && days <= leapDay1900Serial ? days - 1 : days;
}

/// Days from the origin to the date of the 1900 serial `serial`, any serial but 60.
constexpr std::int64_t daysOfSerial1900(std::int64_t serial) noexcept {
    return serial >= 1 && serial < leapDay1900Serial ? serial + 1 : serial;
}

} // namespace zedaridev::detail
