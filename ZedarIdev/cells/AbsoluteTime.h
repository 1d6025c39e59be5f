#pragma once

#include <compare>

namespace zedaridev {

/// An instant: seconds since 1970-01-01 00:00:00 UTC (negative before it), as a double, so
/// sub-second parts are kept to about a microsecond for present-day instants.
struct AbsoluteTime {
    double secondsSince1970 = 0.0;

    /// The system clock's current instant.
    static AbsoluteTime now() noexcept;

    friend constexpr bool operator==(const AbsoluteTime &, const AbsoluteTime &) = default;
    friend constexpr auto operator<=>(const AbsoluteTime &, const AbsoluteTime &) = default;
};

} // namespace zedaridev
