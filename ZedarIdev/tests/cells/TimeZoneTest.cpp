/*
 * Checks conversions between instants, counted in seconds from the 1970 epoch, and the dates and
 * times that clocks in a named zone show. The fixed instants cluster around daylight-saving
 * changes at midnight, where a day may lack a midnight or have two. Each start-of-day result is
 * also converted back to its date. The last test repeats such conversions on several threads that
 * share one zone's rules.
 */
#include "ZedarIdev/cells/TimeZone.h"

#include "ZedarIdev/cells/CivilDateTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

using namespace zedaridev;

namespace {

// Looks up a zone that the test needs. An unknown identifier marks the test as failed but still
// returns UTC, because the fatal ASSERT macros cannot be used in a function that returns a value.
TimeZone zone(std::string_view identifier) {
    auto found = TimeZone::fromIdentifier(identifier);
    EXPECT_TRUE(found) << identifier;
    return found ? *found : TimeZone::utc();
}

// Builds an expected clock reading from plain fields; no zone is applied here, so the caller
// writes the local time directly.
CivilDateTime zoneAt(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                     std::int64_t minute, std::int64_t second, std::int64_t nanosecond = 0) {
    return CivilDateTime{CivilDate::fromFields(year, month, day),
                         TimeOfDay{hour, minute, second, nanosecond}};
}

} // namespace

TEST(TimeZone, IdentifiersAndUnknownZones) {
    EXPECT_EQ(TimeZone::utc().identifier(), "UTC");
    EXPECT_EQ(zone("Europe/Paris").identifier(), "Europe/Paris");
    EXPECT_FALSE(TimeZone::fromIdentifier("Mars/Olympus_Mons"));
    EXPECT_FALSE(TimeZone::fromIdentifier(""));
    // The current zone depends on the machine running the test, so only the presence of a name can
    // be checked.
    EXPECT_FALSE(TimeZone::current().identifier().empty());
}

TEST(TimeZone, LocalDateTimeOfAnInstant) {
    struct Case {
        std::string_view name;
        std::string_view zone;
        double seconds;
        CivilDateTime expected;
    };
    // The two March 2019 instants in Havana are 60 seconds apart, yet the clock goes from 23:59 to
    // 01:00. The November one lies 3'600 seconds after the first midnight of that day and reads
    // 00:00 again. For -0.5 the split goes downwards: second -1 plus 500'000'000 ns, never a
    // negative fraction.
    const Case cases[] = {
        {"epoch", "UTC", 0.0, zoneAt(1970, 1, 1, 0, 0, 0)},
        {"quarter second", "UTC", 1'709'641'689.25, zoneAt(2024, 3, 5, 12, 28, 9, 250'000'000)},
        {"before the epoch", "UTC", -0.5, zoneAt(1969, 12, 31, 23, 59, 59, 500'000'000)},
        {"summer in Paris", "Europe/Paris", 1'719'835'200.0, zoneAt(2024, 7, 1, 14, 0, 0)},
        {"previous day in Havana", "America/Havana", 1'552'193'940.0,
         zoneAt(2019, 3, 9, 23, 59, 0)},
        {"after the skipped hour", "America/Havana", 1'552'194'000.0, zoneAt(2019, 3, 10, 1, 0, 0)},
        {"second midnight", "America/Havana", 1'572'757'200.0, zoneAt(2019, 11, 3, 0, 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TimeZone timeZone = zone(c.zone);
        EXPECT_EQ(CivilDateTime::fromAbsoluteTime(AbsoluteTime{c.seconds}, timeZone), c.expected);
        // The date-only conversion must agree with the date half of the full one.
        EXPECT_EQ(CivilDate::fromAbsoluteTime(AbsoluteTime{c.seconds}, timeZone), c.expected.date);
    }
}

// The instant of a date is the first moment of that day on the zone's clocks: where the clocks
// jump over midnight it is the jump, and where midnight happens twice it is the first one.
TEST(TimeZone, StartOfDayInstant) {
    struct Case {
        std::string_view name;
        std::string_view zone;
        CivilDate date;
        double seconds;
    };
    // Paris is two hours ahead of UTC in July, so its day starts at 22:00 UTC on 30 June. In both
    // skipped cases the expected instant already reads 01:00 on the local clock.
    const Case cases[] = {
        {"UTC", "UTC", CivilDate::fromFields(2024, 3, 5), 1'709'596'800.0},
        {"before the epoch", "UTC", CivilDate::fromFields(1969, 12, 31), -86'400.0},
        {"Paris in summer", "Europe/Paris", CivilDate::fromFields(2024, 7, 1), 1'719'784'800.0},
        {"skipped midnight", "America/Havana", CivilDate::fromFields(2019, 3, 10), 1'552'194'000.0},
        {"repeated midnight", "America/Havana", CivilDate::fromFields(2019, 11, 3),
         1'572'753'600.0},
        {"skipped midnight in Sao Paulo", "America/Sao_Paulo", CivilDate::fromFields(2018, 11, 4),
         1'541'300'400.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TimeZone timeZone = zone(c.zone);
        EXPECT_EQ(c.date.absoluteTime(timeZone), AbsoluteTime{c.seconds});
        // Going back must give the same date, which catches a start placed even slightly before
        // the jump, still in the previous day.
        EXPECT_EQ(CivilDate::fromAbsoluteTime(AbsoluteTime{c.seconds}, timeZone), c.date);
    }
}

TEST(TimeZone, InstantsOutsideTheRangeGiveNoResult) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const TimeZone paris = zone("Europe/Paris");
    // -1e15 seconds fits easily in a 64-bit integer, so its refusal shows that the accepted range
    // is narrower than the integer type.
    for (const double seconds : {std::nan(""), inf, -inf, 1e300, -1e15}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(CivilDateTime::fromAbsoluteTime(AbsoluteTime{seconds}, paris), std::nullopt);
        EXPECT_EQ(CivilDate::fromAbsoluteTime(AbsoluteTime{seconds}, paris), std::nullopt);
    }
    constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(CivilDate::fromFields(int64Max, 1, 1).absoluteTime(paris), std::nullopt);
    EXPECT_EQ(CivilDate::fromFields(-4'000'000, 1, 1).absoluteTime(paris), std::nullopt);
    // Far but inside the range: a million years from now, both ways.
    const auto far = CivilDate::fromFields(1'002'024, 1, 1).absoluteTime(paris);
    // Must be fatal, since the next line dereferences the optional.
    ASSERT_TRUE(far);
    EXPECT_EQ(CivilDate::fromAbsoluteTime(*far, paris), CivilDate::fromFields(1'002'024, 1, 1));
}

TEST(AbsoluteTime, NowIsNearTheSystemDate) {
    const auto today = CivilDate::fromAbsoluteTime(AbsoluteTime::now(), TimeZone::utc());
    ASSERT_TRUE(today);
    EXPECT_GE(today->year(), 2024);
    EXPECT_LT(today->year(), 2100);
}

// Copies of one zone share its rules; conversions from several threads must agree with the
// same conversions made on one thread.
TEST(TimeZoneConcurrent, SharedZoneGivesTheSameAnswersOnEveryThread) {
    const TimeZone havana = zone("America/Havana");
    std::vector<double> instants;
    // Steps of a little over ten hours run from July 2017 to November 2019, so the instants cross
    // several clock changes in Havana, including both 2019 ones tested above.
    for (int i = 0; i < 2'000; ++i)
        instants.push_back(1'500'000'000.0 + i * 37'123.5);
    // Filled completely before any thread starts and only read afterwards, so the threads can
    // share it without a lock.
    std::vector<std::optional<CivilDateTime>> expected;
    for (const double seconds : instants)
        expected.push_back(CivilDateTime::fromAbsoluteTime(AbsoluteTime{seconds}, havana));

    std::atomic<int> mismatches{0};
    {
        // The inner scope makes the jthread destructors join all four threads before the counter
        // is read. The vector is also declared after everything the lambdas capture by reference.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            // Each thread owns a copy of the zone, while the original is captured by reference and
            // used as well, so both are exercised at once.
            threads.emplace_back([&, copy = havana] {
                for (std::size_t i = 0; i < instants.size(); ++i) {
                    const auto local =
                        CivilDateTime::fromAbsoluteTime(AbsoluteTime{instants[i]}, copy);
                    // The order of the tests matters: once local equals expected[i] and is not
                    // empty, expected[i] holds a value too, and both can be dereferenced.
                    if (local != expected[i] || !local
                        || local->date.absoluteTime(copy) != expected[i]->date.absoluteTime(havana))
                        ++mismatches;
                }
            });
        }
    }
    EXPECT_EQ(mismatches.load(), 0);
}
