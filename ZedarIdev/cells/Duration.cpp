/*
 * Builds durations in their single normal form and converts them to and from fractional days. Both
 * directions treat a day as 86,400 seconds, but the way in rounds to whole milliseconds, so finer
 * parts of a duration do not survive a round trip.
 */
#include "ZedarIdev/cells/Duration.h"

#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/support/NumberText.h"

#include <cmath>

namespace zedaridev {

std::optional<Duration> Duration::fromComponents(std::int64_t seconds,
                                                 std::int64_t attoseconds) noexcept {
    std::int64_t wholeSeconds = seconds;
    // The quotient is at most 9 either way, since 64 bits hold about 9.2e18 attoseconds. The
    // remainder keeps the sign of attoseconds.
    if (__builtin_add_overflow(wholeSeconds, attoseconds / attosecondsPerSecond, &wholeSeconds))
        return std::nullopt;
    std::int64_t rest = attoseconds % attosecondsPerSecond;
    // Give the attoseconds the sign of the whole length: -1 s + 0.5 s is -0.5 s, not -1 s + 5e17.
    if (wholeSeconds > 0 && rest < 0) {
        // Moving one second towards zero cannot overflow: 2 s and -5e17 as become 1 s and 5e17 as.
        // With zero whole seconds the rest already carries the sign.
        wholeSeconds -= 1;
        rest += attosecondsPerSecond;
    } else if (wholeSeconds < 0 && rest > 0) {
        wholeSeconds += 1;
        rest -= attosecondsPerSecond;
    }
    return Duration(wholeSeconds, rest);
}

std::optional<Duration> durationFromSerialDays(double x) noexcept {
    const std::optional<std::int64_t> milliseconds = roundedHalfAwayFromZero(x * 86'400'000.0);
    if (!milliseconds)
        return std::nullopt;
    return Duration::fromMilliseconds(*milliseconds);
}

double serialDaysOfDuration(Duration duration) noexcept {
    return (static_cast<double>(duration.seconds())
            + static_cast<double>(duration.attoseconds()) / 1e18)
           / 86400.0;
}

} // namespace zedaridev

std::size_t
std::hash<zedaridev::Duration>::operator()(const zedaridev::Duration &duration) const noexcept {
    return zedaridev::Hasher().add(duration.seconds()).add(duration.attoseconds()).value();
}
