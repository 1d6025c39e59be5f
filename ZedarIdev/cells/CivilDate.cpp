#include "ZedarIdev/cells/CivilDate.h"

#include "ZedarIdev/cells/CivilDateTime.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/cells/TimeZone.h"
#include "ZedarIdev/cells/detail/DateText.h"
#include "ZedarIdev/cells/detail/DayArithmetic.h"
#include "ZedarIdev/support/Hash.h"

#include <limits>

namespace zedaridev {

namespace detail {

// The day arithmetic is the usual era-based one: years are counted from March so that the leap day
// falls at the end, and an era of 400 years is exactly 146,097 days. Division truncates toward
// zero; the (y - 399) / 400 and (z - 146,096) / 146,097 steps make it floor for negative values.
// Both directions are written once over the integer type: 64 bits for every calendar a file can
// hold, 128 bits near the limits of the 64-bit day numbers, where the steps would overflow.
template <typename Int>
Int daysFromFields(std::int64_t year, std::int64_t month, std::int64_t day) noexcept {
    Int y = year;
    const Int m = month;
    if (m <= 2)
        y -= 1;
    const Int era = (y >= 0 ? y : y - 399) / 400;
    const Int yearOfEra = y - era * 400;
    const Int monthFromMarch = m < 3 ? m + 9 : m - 3;
    const Int dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const Int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

template <typename Int>
CivilDate fieldsFromDays(Int dayNumber) noexcept {
    const Int z = dayNumber + 719'468;
    const Int era = (z >= 0 ? z : z - 146'096) / 146'097;
    const Int dayOfEra = z - era * 146'097;
    const Int yearOfEra =
        (dayOfEra - dayOfEra / 1'460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const Int y = yearOfEra + era * 400;
    const Int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const Int monthFromMarch = (5 * dayOfYear + 2) / 153;
    const Int day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const Int month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const Int year = month <= 2 ? y + 1 : y;
    return CivilDate::fromFields(static_cast<std::int64_t>(year), static_cast<std::int64_t>(month),
                                 static_cast<std::int64_t>(day));
}

// Years and day numbers this far from zero keep every intermediate step well inside 64 bits.
constexpr std::int64_t narrowLimit = std::int64_t{1} << 40;

WideDayNumber wideDayNumber(std::int64_t year, std::int64_t month, std::int64_t day) noexcept {
    if (year > -narrowLimit && year < narrowLimit && month >= 1 && month <= 12 && day >= 0
        && day <= 31)
        return daysFromFields<std::int64_t>(year, month, day);
    return daysFromFields<WideDayNumber>(year, month, day);
}

WideDayNumber serialDays(const CivilDate &date, const CivilDate &origin) noexcept {
    const bool system1900 = origin == DateEpoch::system1900().origin();
    if (system1900 && date == leapDay1900)
        return leapDay1900Serial;
    const WideDayNumber days = wideDayNumber(date.year(), date.month(), date.day())
                               - wideDayNumber(origin.year(), origin.month(), origin.day());
    return system1900 ? serial1900OfDays(days) : days;
}

} // namespace detail

namespace {

constexpr bool fitsInt64(detail::WideDayNumber value) noexcept {
    return value >= std::numeric_limits<std::int64_t>::min()
           && value <= std::numeric_limits<std::int64_t>::max();
}

detail::WideDayNumber wideDayNumber(const CivilDate &date) noexcept {
    return detail::wideDayNumber(date.year(), date.month(), date.day());
}

} // namespace

std::optional<CivilDate> CivilDate::fromParts(std::int64_t year, std::int64_t month,
                                              std::int64_t day) noexcept {
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(month, year))
        return std::nullopt;
    return CivilDate(year, month, day);
}

std::optional<std::int64_t> daysFromCivil(std::int64_t year, std::int64_t month,
                                          std::int64_t day) noexcept {
    const detail::WideDayNumber days = detail::wideDayNumber(year, month, day);
    if (!fitsInt64(days))
        return std::nullopt;
    return static_cast<std::int64_t>(days);
}

CivilDate civilFromDays(std::int64_t dayNumber) noexcept {
    // Widened near the 64-bit limits so that the shift to a March-based era cannot overflow; the
    // year that comes out is about dayNumber / 365 and always fits.
    if (dayNumber > -detail::narrowLimit && dayNumber < detail::narrowLimit)
        return detail::fieldsFromDays<std::int64_t>(dayNumber);
    return detail::fieldsFromDays<detail::WideDayNumber>(dayNumber);
}

CivilDate CivilDate::fromDayNumber(std::int64_t dayNumber) noexcept {
    return civilFromDays(dayNumber);
}

std::optional<std::int64_t> CivilDate::dayNumber() const noexcept {
    return daysFromCivil(m_year, m_month, m_day);
}

std::optional<CivilDate> CivilDate::addingDays(std::int64_t days) const noexcept {
    const detail::WideDayNumber target = wideDayNumber(*this) + days;
    if (!fitsInt64(target))
        return std::nullopt;
    return civilFromDays(static_cast<std::int64_t>(target));
}

int CivilDate::isoWeekday() const noexcept {
    auto remainder = static_cast<int>(wideDayNumber(*this) % 7);
    if (remainder < 0)
        remainder += 7;
    // Day 0, 1970-01-01, was a Thursday.
    return remainder <= 3 ? remainder + 4 : remainder - 3;
}

std::optional<std::int64_t> CivilDate::serialNumber(const DateEpoch &epoch) const noexcept {
    const detail::WideDayNumber days = detail::serialDays(*this, epoch.origin());
    if (!fitsInt64(days))
        return std::nullopt;
    return static_cast<std::int64_t>(days);
}

std::optional<CivilDate> CivilDate::fromAbsoluteTime(AbsoluteTime time, const TimeZone &timeZone) {
    const auto dateTime = CivilDateTime::fromAbsoluteTime(time, timeZone);
    if (!dateTime)
        return std::nullopt;
    return dateTime->date;
}

std::optional<AbsoluteTime> CivilDate::absoluteTime(const TimeZone &timeZone) const {
    const detail::WideDayNumber days = wideDayNumber(*this);
    const double limit = TimeZone::rangeSeconds / 86'400.0;
    if (days < -static_cast<detail::WideDayNumber>(limit)
        || days > static_cast<detail::WideDayNumber>(limit))
        return std::nullopt;
    return timeZone.instantOfLocalTime(static_cast<double>(days) * 86'400.0);
}

std::optional<CivilDate> CivilDate::parseISO8601(std::string_view text) noexcept {
    // Exactly "yyyy-mm-dd": the dashes sit at fixed places and every other character is a digit.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const auto year = detail::readDigits(text.substr(0, 4), 4);
    const auto month = detail::readDigits(text.substr(5, 2), 2);
    const auto day = detail::readDigits(text.substr(8, 2), 2);
    if (!year || !month || !day)
        return std::nullopt;
    return fromParts(*year, *month, *day);
}

std::string CivilDate::description() const {
    std::string text;
    text.reserve(10);
    detail::appendZeroPadded(text, m_year, 4);
    text.push_back('-');
    detail::appendZeroPadded(text, m_month, 2);
    text.push_back('-');
    detail::appendZeroPadded(text, m_day, 2);
    return text;
}

std::weak_ordering operator<=>(const CivilDate &a, const CivilDate &b) noexcept {
    const detail::WideDayNumber left = wideDayNumber(a);
    const detail::WideDayNumber right = wideDayNumber(b);
    if (left < right)
        return std::weak_ordering::less;
    if (left > right)
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

} // namespace zedaridev

std::size_t
std::hash<zedaridev::CivilDate>::operator()(const zedaridev::CivilDate &date) const noexcept {
    return zedaridev::Hasher().add(date.year()).add(date.month()).add(date.day()).value();
}
