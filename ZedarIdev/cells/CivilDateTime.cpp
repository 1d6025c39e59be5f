/*
 * Builds a date paired with a time of day from ISO text or from seconds since 1970, and turns it
 * back into text or a serial number. Both routes from seconds floor to a whole second, split that
 * into a day count and a second of the day, and pass the day count to civilFromDays. The output
 * methods let the date and time halves format themselves and only join the results.
 */
#include "ZedarIdev/cells/CivilDateTime.h"

#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/cells/TimeZone.h"
#include "ZedarIdev/cells/detail/DayArithmetic.h"
#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>
#include <cmath>

namespace zedaridev {

std::optional<CivilDateTime> CivilDateTime::parseISO8601(std::string_view text) noexcept {
    // The result carries no zone, so a final "Z" is dropped and the text reads the same with or
    // without it.
    if (!text.empty() && text.back() == 'Z')
        text.remove_suffix(1);
    const auto separator = text.find('T');
    if (separator == std::string_view::npos)
        return std::nullopt;
    const auto date = CivilDate::parseISO8601(text.substr(0, separator));
    const auto time = TimeOfDay::parseISO8601(text.substr(separator + 1));
    if (!date || !time)
        return std::nullopt;
    return CivilDateTime{*date, *time};
}

std::optional<CivilDateTime> CivilDateTime::fromAbsoluteTime(AbsoluteTime time,
                                                             const TimeZone &timeZone) {
    const auto offset = timeZone.offsetSeconds(time);
    if (!offset)
        return std::nullopt;
    // The offset is whole seconds and |local| stays below about 1e14 s, where a double still
    // resolves well under a millisecond. Split into whole seconds (exact) and a fraction rounded
    // to microseconds, carrying a fraction that rounds up to a whole second.
    const double local = time.secondsSince1970 + static_cast<double>(*offset);
    // Floor keeps the fraction non-negative before 1970: a local time of -0.25 s gives -1 whole
    // second and 750,000 microseconds, which ends as 1969-12-31 23:59:59.75.
    const double wholeSeconds = std::floor(local);
    std::int64_t microseconds = roundedHalfAwayFromZero((local - wholeSeconds) * 1e6).value_or(0);
    auto seconds = static_cast<std::int64_t>(wholeSeconds);
    // The carry must come before the day split, so that a time rounding up from 23:59:59 moves to
    // 00:00:00 of the next day.
    if (microseconds == 1'000'000) {
        microseconds = 0;
        seconds += 1;
    }
    std::int64_t days = seconds / 86'400;
    std::int64_t secondOfDay = seconds % 86'400;
    if (secondOfDay < 0) {
        secondOfDay += 86'400;
        days -= 1;
    }
    TimeOfDay timeOfDay{secondOfDay / 3'600, (secondOfDay / 60) % 60, secondOfDay % 60,
                        microseconds * 1'000};
    return CivilDateTime{civilFromDays(days), timeOfDay};
}

CivilDateTime CivilDateTime::now() noexcept {
    return fromSecondsSince1970(AbsoluteTime::now().secondsSince1970);
}

CivilDateTime CivilDateTime::fromSecondsSince1970(double seconds) noexcept {
    // Beyond about 2.9e17 s no 64-bit day count would hold the date; clamp there.
    constexpr double limit = 2.9e17;
    // NaN and both infinities become 0, which is 1970-01-01 00:00:00; the cast below would be
    // undefined for them.
    const double whole =
        std::isfinite(seconds) ? std::clamp(std::floor(seconds), -limit, limit) : 0;
    const auto total = static_cast<std::int64_t>(whole);
    std::int64_t days = total / 86'400;
    std::int64_t secondOfDay = total % 86'400;
    // Division truncates toward zero: -1 s gives day 0 and second -1, corrected here to day -1 and
    // second 86,399.
    if (secondOfDay < 0) {
        secondOfDay += 86'400;
        days -= 1;
    }
    return CivilDateTime{
        civilFromDays(days),
        TimeOfDay{secondOfDay / 3'600, (secondOfDay / 60) % 60, secondOfDay % 60, 0}};
}

double CivilDateTime::serialNumber(const DateEpoch &epoch) const noexcept {
    // The wide day count goes straight to double, so this has no failure case, but very distant
    // dates lose precision. In the 1900 system, noon on 1900-03-01 gives 61.5.
    const detail::WideDayNumber days = detail::serialDays(date, epoch.origin());
    return time.dayFraction() + static_cast<double>(days);
}

std::string CivilDateTime::description() const {
    std::string text = date.description();
    text.push_back(' ');
    text += time.description();
    return text;
}

std::string CivilDateTime::iso8601Text() const {
    std::string text = date.iso8601Text();
    text.push_back('T');
    text += time.iso8601Text();
    return text;
}

} // namespace zedaridev

std::size_t std::hash<zedaridev::CivilDateTime>::operator()(
    const zedaridev::CivilDateTime &dateTime) const noexcept {
    // Hashes the stored fields, not the day number, in line with equality, which keeps 2023-02-30
    // and 2023-03-02 apart.
    return zedaridev::Hasher()
        .add(dateTime.date.year())
        .add(dateTime.date.month())
        .add(dateTime.date.day())
        .add(dateTime.time.hour)
        .add(dateTime.time.minute)
        .add(dateTime.time.second)
        .add(dateTime.time.nanosecond)
        .value();
}
