/*
 * Checks how a clock time converts to and from a fraction of a day, ISO 8601 text and a shorter
 * display text. Fractions are rounded to whole milliseconds and wrapped into one day, so the
 * tables look closely at values beside those edges. Input that cannot be converted must come back
 * as an empty optional, which compares unequal to every real time.
 */
#include "ZedarIdev/cells/TimeOfDay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

using namespace zedaridev;

TEST(TimeOfDay, FromDayFractionRoundsAndWrapsIntoOneDay) {
    constexpr double ms = 1.0 / 86'400'000.0;
    struct Case {
        std::string_view name;
        double fraction;
        TimeOfDay expected;
    };
    // Rounding comes before wrapping, with ties going away from zero. 0.999999999999 of a day is
    // about 86'399'999.9999 ms, which rounds to 86'400'000 and wraps to midnight. -0.5 ms rounds
    // to -1 and wraps to 23:59:59.999; wrapping first would end at midnight instead. 2.5 ms tells
    // this rule from ties-to-even, which would give 2.
    const Case cases[] = {
        {"one whole day", 1.0, {0, 0, 0, 0}},
        {"minus half a day", -0.5, {12, 0, 0, 0}},
        {"a day and a quarter", 1.25, {6, 0, 0, 0}},
        {"minus a quarter", -0.25, {18, 0, 0, 0}},
        {"noon", 0.5, {12, 0, 0, 0}},
        {"one millisecond before midnight", 1.0 - ms, {23, 59, 59, 999'000'000}},
        {"just under a day rounds to midnight", 0.999999999999, {0, 0, 0, 0}},
        {"a third of a millisecond rounds down", ms / 3, {0, 0, 0, 0}},
        {"half a millisecond rounds up", 0.5 / 86'400'000.0, {0, 0, 0, 1'000'000}},
        {"two and a half rounds away from zero", 2.5 / 86'400'000.0, {0, 0, 0, 3'000'000}},
        {"minus half a millisecond rounds down", -0.5 / 86'400'000.0, {23, 59, 59, 999'000'000}},
        {"three days and half a millisecond",
         (3 * 86'400'000.0 + 0.5) / 86'400'000.0,
         {0, 0, 0, 1'000'000}},
        {"large serial", 45'000.75, {18, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimeOfDay::fromDayFraction(c.fraction), c.expected);
    }
}

// Non-finite and huge inputs must give no result without an out-of-range conversion (the
// sanitize build turns one into a failure).
TEST(TimeOfDay, FromDayFractionRefusesValuesOutsideTheMillisecondRange) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // 1.1e11 days is about 9.5e18 ms, a little over the signed 64-bit limit of about 9.22e18, so a
    // finite value of modest size is refused too.
    const double refused[] = {std::nan(""), inf, -inf, 1e300, -1e300, 1.1e11, -1.1e11};
    for (const double x : refused) {
        SCOPED_TRACE(x);
        EXPECT_EQ(TimeOfDay::fromDayFraction(x), std::nullopt);
    }
    // Just past 2^63 ms is out of range; just inside -2^63 is in.
    const double twoTo63 = std::ldexp(1.0, 63);
    // The factor shifts the value by about 9.2e11 ms, far more than the gap between neighbouring
    // doubles at this size, so rounding in the division cannot carry it back across the limit.
    EXPECT_EQ(TimeOfDay::fromDayFraction(twoTo63 / 86'400'000.0 * 1.0000001), std::nullopt);
    EXPECT_TRUE(TimeOfDay::fromDayFraction(-twoTo63 / 86'400'000.0 / 1.0000001));
}

TEST(TimeOfDay, DayFraction) {
    // The extra parentheses are needed: the preprocessor would otherwise split the macro argument
    // at the commas inside the braces.
    EXPECT_EQ((TimeOfDay{0, 0, 0, 0}.dayFraction()), 0.0);
    EXPECT_EQ((TimeOfDay{12, 0, 0, 0}.dayFraction()), 0.5);
    EXPECT_EQ((TimeOfDay{18, 0, 0, 0}.dayFraction()), 0.75);
    // 0.5 and 0.75 are exact in binary, but this quotient is not, so a few units in the last place
    // are tolerated.
    EXPECT_DOUBLE_EQ((TimeOfDay{23, 59, 59, 500'000'000}.dayFraction()), 86'399.5 / 86'400.0);
    // Every millisecond of a day comes back from its fraction.
    for (std::int64_t m = 0; m < TimeOfDay::millisecondsPerDay; m += 997) {
        const TimeOfDay time = TimeOfDay::fromMillisecondOfDay(m);
        ASSERT_EQ(TimeOfDay::fromDayFraction(time.dayFraction()), time) << m;
    }
}

TEST(TimeOfDay, ParsesIso8601Text) {
    struct Case {
        std::string_view text;
        std::optional<TimeOfDay> expected;
    };
    // Seconds are optional, and so is a fraction of one to three digits read by decimal place: .5
    // is 500 ms, .05 is 50 ms. A fourth digit is refused, not cut off.
    const Case cases[] = {
        {"10:05", TimeOfDay{10, 5, 0, 0}},
        {"10:05:07", TimeOfDay{10, 5, 7, 0}},
        {"10:05:07.5", TimeOfDay{10, 5, 7, 500'000'000}},
        {"10:05:07.05", TimeOfDay{10, 5, 7, 50'000'000}},
        {"10:05:07.123", TimeOfDay{10, 5, 7, 123'000'000}},
        {"00:00:00.000", TimeOfDay{0, 0, 0, 0}},
        {"23:59:59.999", TimeOfDay{23, 59, 59, 999'000'000}},
        {"10:05:07.1234", std::nullopt},
        {"10:05:07.", std::nullopt},
        {"10:05:07.5.", std::nullopt},
        {"10:05:07.-5", std::nullopt},
        {"24:00:00", std::nullopt},
        {"10:60:00", std::nullopt},
        {"10:05:60", std::nullopt},
        {"1:05", std::nullopt},
        {"10:5", std::nullopt},
        {"10:05:7", std::nullopt},
        {"10:05:", std::nullopt},
        {"10:05:07:00", std::nullopt},
        {"10:05:07Z", std::nullopt},
        {"+1:05", std::nullopt},
        {" 10:05", std::nullopt},
        {"10", std::nullopt},
        {"2024-02-29 10:05:07", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TimeOfDay::parseISO8601(c.text), c.expected);
    }
}

TEST(TimeOfDay, Text) {
    EXPECT_EQ((TimeOfDay{7, 8, 9, 0}.iso8601Text()), "07:08:09");
    // 1'500 ns is under a millisecond, yet a nonzero nanosecond field still brings out the
    // three-digit fraction.
    EXPECT_EQ((TimeOfDay{7, 8, 9, 1'500}.iso8601Text()), "07:08:09.000");
    EXPECT_EQ((TimeOfDay{7, 8, 9, 250'000'000}.iso8601Text()), "07:08:09.250");
    EXPECT_EQ((TimeOfDay{7, 8, 9, 5'000'000}.iso8601Text()), "07:08:09.005");
    EXPECT_EQ((TimeOfDay{7, 8, 9, 250'000'000}.description()), "07:08:09");
    EXPECT_EQ((TimeOfDay{23, 0, 0, 0}.description()), "23:00:00");
}
