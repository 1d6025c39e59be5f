/*
 * Checks calendar dates both as year, month and day fields and as a day number in which 1970-01-01
 * is 0. Dates built by fromFields keep their fields unchecked, while fromParts and parseISO8601
 * refuse a day that does not exist. civilFromDays and daysFromCivil convert between the two forms,
 * and addingDays, ordering and weekdays are tested against the same numbering. Inputs go up to the
 * 64-bit limits, where a day number that does not fit has to come back as nullopt.
 */
#include "ZedarIdev/cells/CivilDate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_set>

using namespace zedaridev;

namespace {

constexpr std::int64_t dateInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t dateInt64Max = std::numeric_limits<std::int64_t>::max();

// Skips validation, so tests can also hold days that do not exist, such as 30 February; fromParts
// is the checked way in.
CivilDate date(std::int64_t year, std::int64_t month, std::int64_t day) {
    return CivilDate::fromFields(year, month, day);
}

} // namespace

static_assert(std::is_trivially_copyable_v<CivilDate>);

TEST(CivilDate, ValidatingConstructorChecksMonthAndDay) {
    struct Case {
        std::int64_t year, month, day;
        bool valid;
    };
    // Year 0 exists and is a leap year. -4 has a 29 February too, but -100 does not, as it divides
    // by 100 and not by 400. The largest 64-bit year passes because the check needs a real month
    // and day, not a day number that fits.
    const Case cases[] = {
        {2024, 2, 29, true},        {2023, 2, 29, false},
        {1900, 2, 29, false},       {2000, 2, 29, true},
        {2023, 4, 31, false},       {2023, 12, 31, true},
        {2023, 13, 1, false},       {2023, 0, 1, false},
        {2023, 1, 0, false},        {-4, 2, 29, true},
        {-100, 2, 29, false},       {0, 2, 29, true},
        {dateInt64Max, 1, 1, true}, {2023, 1, dateInt64Min, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(date(c.year, c.month, c.day).description());
        const auto made = CivilDate::fromParts(c.year, c.month, c.day);
        EXPECT_EQ(made.has_value(), c.valid);
        if (made) {
            EXPECT_EQ(*made, date(c.year, c.month, c.day));
        }
    }
}

TEST(CivilDate, DaysInMonth) {
    EXPECT_EQ(CivilDate::daysInMonth(0, 2024), 0);
    EXPECT_EQ(CivilDate::daysInMonth(13, 2024), 0);
    EXPECT_EQ(CivilDate::daysInMonth(-1, 2024), 0);
    EXPECT_EQ(CivilDate::daysInMonth(2, 1900), 28);
    EXPECT_EQ(CivilDate::daysInMonth(2, 2000), 29);
    EXPECT_EQ(CivilDate::daysInMonth(2, 2023), 28);
    EXPECT_EQ(CivilDate::daysInMonth(9, 2023), 30);
    EXPECT_EQ(CivilDate::daysInMonth(7, 2023), 31);
}

// Walks two million consecutive days through 1970 +- 10^6 (years -768 to 4707): each day number
// must give the day after the previous one by the month lengths alone, and read back to itself.
TEST(CivilDate, DayNumbersRoundTripAndAdvanceOneDayAtATime) {
    constexpr std::int64_t span = 1'000'000;
    CivilDate previous = civilFromDays(-span - 1);
    for (std::int64_t n = -span; n <= span; ++n) {
        const CivilDate current = civilFromDays(n);
        const bool nextDayInMonth = current.year() == previous.year()
                                    && current.month() == previous.month()
                                    && current.day() == previous.day() + 1;
        // Day 1 may follow only the last day of the month before it, within a year or from
        // December to January. For 1 March 2023 the previous day must be 28, the length of that
        // February.
        const bool firstOfNextMonth =
            current.day() == 1
            && previous.day() == CivilDate::daysInMonth(previous.month(), previous.year())
            && ((current.year() == previous.year() && current.month() == previous.month() + 1)
                || (current.year() == previous.year() + 1 && current.month() == 1
                    && previous.month() == 12));
        if (!(nextDayInMonth || firstOfNextMonth) || current.dayNumber() != n) {
            ADD_FAILURE() << "day " << n << " is " << current.description() << " after "
                          << previous.description();
            // Stops at the first break, since one fault could otherwise repeat through the rest of
            // the two million passes.
            return;
        }
        previous = current;
    }
    EXPECT_LT(civilFromDays(-span).year(), 0);
}

TEST(CivilDate, KnownDayNumbers) {
    struct Case {
        CivilDate date;
        std::int64_t dayNumber;
    };
    // From -1-12-31 to 0-03-01 is 61 days: one to reach 1 January, 31 for January and 29 for
    // February of leap year 0, so -719,529 + 61 = -719,468.
    const Case cases[] = {
        {date(1970, 1, 1), 0},         {date(1969, 12, 31), -1},  {date(2000, 3, 1), 11'017},
        {date(1899, 12, 30), -25'569}, {date(0, 3, 1), -719'468}, {date(-1, 12, 31), -719'529},
        {date(2024, 2, 29), 19'782},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date.description());
        EXPECT_EQ(c.date.dayNumber(), c.dayNumber);
        EXPECT_EQ(civilFromDays(c.dayNumber), c.date);
    }
}

// Ordering goes by day number, equality by fields. 30 February 2023 is two days after the 28th and
// so shares its day number with 2 March: neither is less and both <= and >= hold, yet == does not.
// Sorted code must not take "not less either way" to mean equal.
TEST(CivilDate, InvalidDateOrdersLikeItsNormalisedDateButIsNotEqual) {
    const CivilDate invalid = date(2023, 2, 30);
    const CivilDate normal = date(2023, 3, 2);
    EXPECT_EQ(invalid.dayNumber(), normal.dayNumber());
    EXPECT_NE(invalid, normal);
    EXPECT_FALSE(invalid < normal);
    EXPECT_FALSE(normal < invalid);
    EXPECT_TRUE(invalid <= normal && invalid >= normal);
    EXPECT_LT(invalid, date(2023, 3, 3));
    EXPECT_GT(invalid, date(2023, 3, 1));
    EXPECT_EQ(invalid.addingDays(0), normal);
    EXPECT_EQ(invalid.addingDays(-2), date(2023, 2, 28));
}

TEST(CivilDate, AddingDaysCrossesMonthsYearsAndEras) {
    EXPECT_EQ(date(2023, 12, 31).addingDays(1), date(2024, 1, 1));
    EXPECT_EQ(date(2024, 3, 1).addingDays(-1), date(2024, 2, 29));
    EXPECT_EQ(date(1, 1, 1).addingDays(-1), date(0, 12, 31));
    // 146,097 days are 400 Gregorian years: 400 * 365 plus 97 leap days.
    EXPECT_EQ(date(2000, 1, 1).addingDays(146'097), date(2400, 1, 1));
    EXPECT_EQ(date(2000, 1, 1).addingDays(-146'097 * 10), date(-2000, 1, 1));
}

TEST(CivilDate, IsoWeekday) {
    EXPECT_EQ(date(1970, 1, 1).isoWeekday(), 4);
    EXPECT_EQ(date(2024, 1, 1).isoWeekday(), 1);
    EXPECT_EQ(date(2024, 3, 10).isoWeekday(), 7);
    // This is day -4. Four days before a Thursday (4) is a Sunday, which must read 7 and not 0, so
    // the remainder of a negative day number has to wrap upwards.
    EXPECT_EQ(date(1969, 12, 28).isoWeekday(), 7);
    EXPECT_EQ(date(-1, 1, 1).isoWeekday(), 5);
}

// Dates near the 64-bit limits give no result instead of overflowing (the sanitize build would
// report any signed overflow here).
// Day numbers and years near 2^40 switch between 64- and 128-bit arithmetic: the two must meet.
TEST(CivilDate, ArithmeticIsContinuousWhereItWidens) {
    constexpr std::int64_t edge = std::int64_t{1} << 40;
    for (const std::int64_t centre : {edge, -edge}) {
        for (std::int64_t n = centre - 400; n <= centre + 400; ++n) {
            const CivilDate current = civilFromDays(n);
            const CivilDate next = civilFromDays(n + 1);
            if (current.dayNumber() != n || current.addingDays(1) != next
                || !CivilDate::fromParts(current.year(), current.month(), current.day())) {
                ADD_FAILURE() << "day " << n << " is " << current.description();
                return;
            }
        }
    }
    // Years either side of the edge, through the field-to-day direction.
    for (const std::int64_t year : {edge - 1, edge, -edge, -edge + 1}) {
        // Day numbers near 2^40 belong to years of about three billion, so the loop above does not
        // bring the years themselves to the edge. With year equal to edge, the two dates lie in
        // years 2^40 and 2^40 - 1 and must still be one day apart.
        const std::optional<std::int64_t> first = daysFromCivil(year, 1, 1);
        const std::optional<std::int64_t> last = daysFromCivil(year - 1, 12, 31);
        ASSERT_TRUE(first && last);
        EXPECT_EQ(*first, *last + 1) << year;
        EXPECT_EQ(civilFromDays(*first), date(year, 1, 1));
    }
}

TEST(CivilDate, ExtremeFieldsGiveNoResult) {
    EXPECT_EQ(daysFromCivil(dateInt64Max, 12, 31), std::nullopt);
    EXPECT_EQ(daysFromCivil(dateInt64Min, 1, 1), std::nullopt);
    EXPECT_EQ(daysFromCivil(2023, dateInt64Max, 1), std::nullopt);
    EXPECT_EQ(daysFromCivil(1969, 1, dateInt64Min), std::nullopt);
    // 1 January 2023 is day 19,358, so day d of that month is 19,357 + d, which still fits with d
    // at the minimum. For January 1969 the base is -366, and the same d falls below the limit.
    EXPECT_EQ(daysFromCivil(2023, 1, dateInt64Min), dateInt64Min + 19'357);
    EXPECT_EQ(date(dateInt64Max, 12, 31).addingDays(0), std::nullopt);
    EXPECT_EQ(date(1970, 1, 1).addingDays(dateInt64Max), civilFromDays(dateInt64Max));
    EXPECT_EQ(date(1970, 1, 2).addingDays(dateInt64Max), std::nullopt);
    EXPECT_EQ(date(1969, 12, 31).addingDays(dateInt64Min), std::nullopt);

    // The extremes of the day number still map to dates, and back.
    for (const std::int64_t n : {dateInt64Min, dateInt64Max}) {
        const CivilDate extreme = civilFromDays(n);
        EXPECT_TRUE(CivilDate::fromParts(extreme.year(), extreme.month(), extreme.day()));
        EXPECT_EQ(extreme.dayNumber(), n);
    }
    // Neither of these dates has a day number that fits 64 bits, yet they must still compare
    // correctly, and the weekday must still be in range.
    EXPECT_LT(date(dateInt64Min, 1, 1), date(dateInt64Max, 12, 31));
    EXPECT_GE(date(dateInt64Max, 1, 1).isoWeekday(), 1);
    EXPECT_LE(date(dateInt64Max, 1, 1).isoWeekday(), 7);
}

TEST(CivilDate, ParsesIso8601Text) {
    struct Case {
        std::string_view text;
        std::optional<CivilDate> expected;
    };
    const Case cases[] = {
        {"2024-02-29", date(2024, 2, 29)},
        {"0001-01-01", date(1, 1, 1)},
        {"2023-02-29", std::nullopt},
        {"24-02-29", std::nullopt},
        {"2024-2-29", std::nullopt},
        {"2024--02-29", std::nullopt},
        {" 2024-02-29", std::nullopt},
        {"2024-02-29 ", std::nullopt},
        {"2024-02-29-", std::nullopt},
        {"+024-02-29", std::nullopt},
        {"2024-+2-29", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024/02/29", std::nullopt},
        {"2024-02-29 10:05:07", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CivilDate::parseISO8601(c.text), c.expected);
    }
}

TEST(CivilDate, Text) {
    EXPECT_EQ(date(2024, 3, 5).description(), "2024-03-05");
    EXPECT_EQ(date(2024, 3, 5).iso8601Text(), "2024-03-05");
    EXPECT_EQ(date(33, 1, 1).description(), "0033-01-01");
    // The year is padded to four characters with the sign counted in; a longer year is written in
    // full.
    EXPECT_EQ(date(-5, 12, 1).description(), "-005-12-01");
    EXPECT_EQ(date(12345, 1, 1).description(), "12345-01-01");
    EXPECT_EQ(date(dateInt64Min, 1, 1).description(), "-9223372036854775808-01-01");
}

TEST(CivilDate, HashFollowsEquality) {
    // 2023-02-30 stays a separate entry although it has the same day number as 2023-03-02.
    std::unordered_set<CivilDate> dates{date(2023, 3, 2), date(2023, 2, 30), date(2023, 3, 2)};
    EXPECT_EQ(dates.size(), 2u);
    EXPECT_EQ(std::hash<CivilDate>{}(date(2023, 3, 2)), std::hash<CivilDate>{}(date(2023, 3, 2)));
}
