/*
 * Converts a time within one day between a day fraction, ISO 8601 text and separate hour, minute,
 * second and nanosecond fields. A fraction becomes a whole millisecond count, which is wrapped
 * into one day and then split into fields. Text is read left to right, and its ranges are checked
 * once every field is known. The output methods work straight from the fields without checking
 * them, and the ISO text extends the plain one.
 */
#include "ZedarIdev/cells/TimeOfDay.h"

#include "ZedarIdev/cells/detail/DateText.h"
#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/support/NumberText.h"

#include <cassert>
#include <cmath>

namespace zedaridev {

std::optional<TimeOfDay> TimeOfDay::fromDayFraction(double x) noexcept {
    const std::optional<std::int64_t> scaled =
        roundedHalfAwayFromZero(x * static_cast<double>(millisecondsPerDay));
    if (!scaled)
        return std::nullopt;
    // Wrapping follows rounding, so a fraction just below 1 that rounds up to 86,400,000 becomes
    // 00:00. The remainder keeps the sign of the count: -0.25 gives -21,600,000, and adding a day
    // gives 64,800,000, which is 18:00.
    std::int64_t milliseconds = *scaled % millisecondsPerDay;
    if (milliseconds < 0)
        milliseconds += millisecondsPerDay;
    return fromMillisecondOfDay(milliseconds);
}

TimeOfDay TimeOfDay::fromMillisecondOfDay(std::int64_t milliseconds) noexcept {
    assert(milliseconds >= 0 && milliseconds < millisecondsPerDay
           && "a millisecond of the day is within one day");
    return TimeOfDay{milliseconds / 3'600'000, (milliseconds / 60'000) % 60,
                     (milliseconds / 1'000) % 60, (milliseconds % 1'000) * 1'000'000};
}

std::optional<TimeOfDay> TimeOfDay::parseISO8601(std::string_view text) noexcept {
    // "hh:mm" or "hh:mm:ss" with an optional ".f", ".ff" or ".fff" after the seconds.
    if (text.size() < 5 || text[2] != ':')
        return std::nullopt;
    const auto hour = detail::readDigits(text.substr(0, 2), 2);
    std::string_view rest = text.substr(3);
    const auto minute = detail::readDigits(rest.substr(0, 2), 2);
    if (!hour || !minute)
        return std::nullopt;
    // The size check at the top guarantees at least these two characters.
    rest.remove_prefix(2);
    TimeOfDay time{*hour, *minute, 0, 0};
    if (!rest.empty()) {
        if (rest.size() < 3 || rest[0] != ':')
            return std::nullopt;
        const auto second = detail::readDigits(rest.substr(1, 2), 2);
        if (!second)
            return std::nullopt;
        time.second = *second;
        rest.remove_prefix(3);
        if (!rest.empty()) {
            if (rest[0] != '.' || rest.size() < 2 || rest.size() > 4)
                return std::nullopt;
            const std::string_view fraction = rest.substr(1);
            const auto digits = detail::readDigits(fraction, fraction.size());
            if (!digits)
                return std::nullopt;
            // Scales the digits to nanoseconds by their count: ".5" reads as 5 and is multiplied
            // by 10^8, giving 500,000,000.
            std::int64_t scale = 1;
            for (std::size_t i = fraction.size(); i < 9; ++i)
                scale *= 10;
            time.nanosecond = *digits * scale;
        }
    }
    // Two digits can reach 99, so this rejects values such as 24:00 and a leap second of 60.
    if (time.hour > 23 || time.minute > 59 || time.second > 59)
        return std::nullopt;
    return time;
}

double TimeOfDay::dayFraction() const noexcept {
    return ((static_cast<double>(hour) * 3600.0 + static_cast<double>(minute) * 60.0)
            + static_cast<double>(second) + static_cast<double>(nanosecond) / 1e9)
           / 86400.0;
}

std::string TimeOfDay::description() const {
    std::string text;
    text.reserve(8);
    detail::appendZeroPadded(text, hour, 2);
    text.push_back(':');
    detail::appendZeroPadded(text, minute, 2);
    text.push_back(':');
    detail::appendZeroPadded(text, second, 2);
    return text;
}

std::string TimeOfDay::iso8601Text() const {
    std::string text = description();
    if (nanosecond != 0) {
        text.push_back('.');
        // The division drops anything below a millisecond: 1,999,999 ns is written as ".001".
        detail::appendZeroPadded(text, nanosecond / 1'000'000, 3);
    }
    return text;
}

} // namespace zedaridev

std::size_t
std::hash<zedaridev::TimeOfDay>::operator()(const zedaridev::TimeOfDay &time) const noexcept {
    // Covers the same four fields that equality compares, so equal times hash alike.
    return zedaridev::Hasher()
        .add(time.hour)
        .add(time.minute)
        .add(time.second)
        .add(time.nanosecond)
        .value();
}
