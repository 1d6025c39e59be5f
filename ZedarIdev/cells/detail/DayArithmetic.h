#pragma once

#include <cstdint>

namespace zedaridev {
class CivilDate;
} // namespace zedaridev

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

} // namespace zedaridev::detail
