/*
 * Checks the conversion between spreadsheet serial days and a Duration made of seconds and
 * attoseconds. Serial days are rounded to whole milliseconds on the way in, and a length that
 * cannot be held gives nullopt.
 */
#include "ZedarIdev/cells/Duration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

using namespace zedaridev;

TEST(Duration, FromSerialDaysRoundsHalfAwayFromZeroToMilliseconds) {
    struct Case {
        std::string_view name;
        double days;
        std::int64_t milliseconds;
    };
    const Case cases[] = {
        {"zero", 0.0, 0},
        {"one day", 1.0, 86'400'000},
        {"minus a quarter day", -0.25, -21'600'000},
        {"half a millisecond", 0.5 / 86'400'000.0, 1},
        {"minus half a millisecond", -0.5 / 86'400'000.0, -1},
        {"a third of a millisecond", 1.0 / 3 / 86'400'000.0, 0},
        {"two days and a second", 2.0 + 1.0 / 86'400.0, 172'801'000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(durationFromSerialDays(c.days), Duration::fromMilliseconds(c.milliseconds));
    }
}

TEST(Duration, FromSerialDaysRefusesNonFiniteAndHugeValues) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // 1.1e11 days are about 9.5e18 milliseconds, just over the 64-bit limit of about 9.22e18, so
    // this finite value is refused as well.
    for (const double x : {std::nan(""), inf, -inf, 1e300, -1e300, 1.1e11}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(durationFromSerialDays(x), std::nullopt);
    }
}

TEST(Duration, SerialDaysOfDuration) {
    EXPECT_EQ(serialDaysOfDuration(Duration::fromMilliseconds(86'400'000)), 1.0);
    EXPECT_EQ(serialDaysOfDuration(Duration::fromMilliseconds(-43'200'000)), -0.5);
    EXPECT_EQ(serialDaysOfDuration(Duration::fromMilliseconds(1'500)), 1.5 / 86'400.0);
    const auto duration = durationFromSerialDays(12.345);
    ASSERT_TRUE(duration);
    // 12.345 days are exactly 1,066,608,000 milliseconds, so the rounding loses nothing and the
    // same double comes back.
    EXPECT_EQ(serialDaysOfDuration(*duration), 12.345);
}

TEST(Duration, OneEncodingPerLength) {
    constexpr std::int64_t half = Duration::attosecondsPerSecond / 2;
    // However the components are given, they are brought to one form: -2 s plus a half and -1 s
    // minus a half are both -1.5 s. Equal lengths therefore compare and hash alike.
    EXPECT_EQ(Duration::fromMilliseconds(-1'500), Duration::fromComponents(-2, half));
    EXPECT_EQ(Duration::fromMilliseconds(-1'500), Duration::fromComponents(-1, -half));
    EXPECT_EQ(Duration::fromMilliseconds(2'500), Duration::fromComponents(3, -half));
    EXPECT_EQ(Duration::fromMilliseconds(3'000),
              Duration::fromComponents(1, 2'000'000'000'000'000'000));
    const Duration minusHalf = Duration::fromMilliseconds(-500);
    EXPECT_EQ(minusHalf.seconds(), 0);
    EXPECT_EQ(minusHalf.attoseconds(), -half);
    EXPECT_EQ(std::hash<Duration>{}(*Duration::fromComponents(-2, half)),
              std::hash<Duration>{}(Duration::fromMilliseconds(-1'500)));
    // The attoseconds make one whole second, and carrying it into seconds already at the maximum
    // would overflow.
    EXPECT_EQ(Duration::fromComponents(std::numeric_limits<std::int64_t>::max(),
                                       Duration::attosecondsPerSecond),
              std::nullopt);
}
