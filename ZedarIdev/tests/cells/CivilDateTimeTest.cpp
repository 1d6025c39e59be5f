/*
 * Checks how dates and times turn into spreadsheet serial numbers and back, and how they are read
 * from and written as ISO 8601 text. A DateEpoch supplies the origin day, and serialNumber counts
 * days from it with the time of day as a fraction. The 1900 system is the special case: its count
 * includes a 29 February 1900 that the calendar lacks, so dates before and after it are offset
 * differently. A table of reference rows then checks the same conversion in bulk.
 */
#include "ZedarIdev/cells/CivilDateTime.h"

#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/cells/TimeZone.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

using namespace zedaridev;

namespace {

CivilDateTime at(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour = 0,
                 std::int64_t minute = 0, std::int64_t second = 0, std::int64_t nanosecond = 0) {
    return CivilDateTime{CivilDate::fromFields(year, month, day),
                         TimeOfDay{hour, minute, second, nanosecond}};
}

} // namespace

TEST(DateEpoch, StandardOrigins) {
    // A workbook that names no date system counts from the 1900 origin.
    EXPECT_EQ(DateEpoch().origin(), CivilDate::fromFields(1899, 12, 30));
    EXPECT_EQ(DateEpoch::system1900().origin(), CivilDate::fromFields(1899, 12, 30));
    EXPECT_EQ(DateEpoch::system1904().origin(), CivilDate::fromFields(1904, 1, 1));
    EXPECT_TRUE(DateEpoch::system1900().isSystem1900());
    EXPECT_TRUE(DateEpoch::system1900().isStandard());
    EXPECT_FALSE(DateEpoch::system1904().isSystem1900());
    EXPECT_TRUE(DateEpoch::system1904().isStandard());
    const DateEpoch other(CivilDate::fromFields(1899, 12, 31));
    EXPECT_FALSE(other.isStandard());
    EXPECT_NE(other, DateEpoch::system1900());
}

// Serial days as dates and weekdays (1 Monday ... 7 Sunday). The 1900 system's serial 60 is
// 29 February 1900 and the serials before it keep the weekdays that day gives them: 1900-01-01
// is a Sunday there, a Monday on the proleptic calendar.
TEST(DateEpoch, SerialDaysHaveTheirSystemsDatesAndWeekdays) {
    struct Case {
        DateEpoch epoch;
        std::int64_t serial;
        CivilDate date;
        int weekday;
    };
    const DateEpoch s1900 = DateEpoch::system1900(), s1904 = DateEpoch::system1904();
    // A plain count from 1899-12-30 would make serial 1 the 31st. The 1900 system makes it
    // 1900-01-01, so serials 1 to 59 run one day ahead until serial 60 uses up the extra day, and
    // from 61 on the plain count holds again. The 1904 rows have no such jump: 1904 is a leap
    // year, so serial 59 is a real 29 February.
    const Case cases[] = {
        {s1900, -1, CivilDate::fromFields(1899, 12, 29), 5},
        {s1900, 0, CivilDate::fromFields(1899, 12, 30), 6},
        {s1900, 1, CivilDate::fromFields(1900, 1, 1), 7},
        {s1900, 2, CivilDate::fromFields(1900, 1, 2), 1},
        {s1900, 59, CivilDate::fromFields(1900, 2, 28), 2},
        {s1900, 60, CivilDate::fromFields(1900, 2, 29), 3},
        {s1900, 61, CivilDate::fromFields(1900, 3, 1), 4},
        {s1900, 45657, CivilDate::fromFields(2024, 12, 31), 2},
        {s1904, 0, CivilDate::fromFields(1904, 1, 1), 5},
        {s1904, 1, CivilDate::fromFields(1904, 1, 2), 6},
        {s1904, 59, CivilDate::fromFields(1904, 2, 29), 1},
        {s1904, 60, CivilDate::fromFields(1904, 3, 1), 2},
        {s1904, 44195, CivilDate::fromFields(2024, 12, 31), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.epoch.origin().description() << " " << c.serial);
        EXPECT_EQ(c.epoch.dateOfSerialDay(c.serial), c.date);
        EXPECT_EQ(c.epoch.isoWeekdayOfSerialDay(c.serial), c.weekday);
    }
    // A day number past 64 bits is no date, though its weekday is still known.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    EXPECT_FALSE(s1900.dateOfSerialDay(lowest).has_value());
    // Weekdays repeat by sevens, so the serial can be reduced first. The lowest 64-bit value
    // leaves remainder -1, and serial -1 is a Friday (5) in the table above.
    EXPECT_EQ(s1900.isoWeekdayOfSerialDay(lowest), s1900.isoWeekdayOfSerialDay(lowest % 7));
}

TEST(CivilDateTimeSerialNumber, System1900SkipsThePhantomLeapDay) {
    struct Case {
        CivilDateTime value;
        double serial;
    };
    // 1899-12-30 and 1899-12-31 both give 0, since the later one is moved back by a day like the
    // dates up to 1900-02-28. Below zero the time still counts forwards: 1899-12-29 18:00 is -1 +
    // 0.75 = -0.25. No row gives 60, because real dates go from 59 straight to 61.
    const Case cases[] = {
        {at(1899, 12, 29), -1.0},    {at(1899, 12, 29, 18), -0.25}, {at(1899, 12, 30), 0.0},
        {at(1899, 12, 30, 12), 0.5}, {at(1899, 12, 31), 0.0},       {at(1900, 1, 1), 1.0},
        {at(1900, 1, 1, 12), 1.5},   {at(1900, 2, 28), 59.0},       {at(1900, 2, 28, 18), 59.75},
        {at(1900, 3, 1), 61.0},      {at(1900, 3, 1, 6), 61.25},    {at(2024, 2, 29, 12), 45'351.5},
        {at(1800, 1, 1), -36'522.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.iso8601Text());
        EXPECT_EQ(c.value.serialNumber(DateEpoch::system1900()), c.serial);
    }
    EXPECT_EQ(CivilDate::fromFields(1900, 3, 1).serialNumber(DateEpoch::system1900()), 61);
    EXPECT_EQ(CivilDate::fromFields(1899, 12, 31).serialNumber(DateEpoch::system1900()), 0);
}

TEST(CivilDateTimeSerialNumber, OtherOriginsCountPlainly) {
    const DateEpoch epoch1904 = DateEpoch::system1904();
    EXPECT_EQ(at(1904, 1, 1).serialNumber(epoch1904), 0.0);
    EXPECT_EQ(at(1904, 1, 2).serialNumber(epoch1904), 1.0);
    EXPECT_EQ(at(1904, 3, 1).serialNumber(epoch1904), 60.0);
    EXPECT_EQ(at(1903, 12, 31, 18).serialNumber(epoch1904), -0.25);
    // 1,462 days separate the two origins: four years of 365 days, 1900 to 1903, plus the last two
    // days of 1899.
    EXPECT_EQ(at(2024, 2, 29, 12).serialNumber(epoch1904), 45'351.5 - 1'462.0);

    // Only the 1899-12-30 origin has the phantom day; one day later counts plainly.
    const DateEpoch shifted(CivilDate::fromFields(1899, 12, 31));
    EXPECT_EQ(at(1900, 1, 1).serialNumber(shifted), 1.0);
    EXPECT_EQ(at(1900, 3, 1).serialNumber(shifted), 60.0);
}

TEST(CivilDateTimeSerialNumber, ExtremeDatesStayFinite) {
    constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
    const CivilDateTime far = at(int64Max, 12, 31, 23, 59, 59, 999'999'999);
    EXPECT_TRUE(std::isfinite(far.serialNumber(DateEpoch::system1900())));
    EXPECT_GT(far.serialNumber(DateEpoch::system1900()), 1e21);
    // A bare date has a whole number of days as its serial, and one that does not fit 64 bits
    // gives no result. The date-time's double can still hold the roughly 3.4e21 days, with less
    // precision.
    EXPECT_EQ(far.date.serialNumber(DateEpoch::system1900()), std::nullopt);
    EXPECT_EQ(CivilDate::fromFields(-int64Max, 1, 1).serialNumber(DateEpoch::system1904()),
              std::nullopt);
}

// A table computed once by an independent calendar implementation: random date-times with
// milliseconds in both date systems (none in [60, 61) in the 1900 system, which no date reaches).
TEST(CivilDateTimeSerialNumber, AgreesWithReferenceTableToTheMillisecond) {
    const auto rows = testsupport::readTable(testsupport::testdataPath("cells/serial-numbers.tsv"));
    // Without a minimum count, an empty or cut-off table would pass with nothing checked.
    ASSERT_GE(rows.size(), 3000u);
    for (const auto &row : rows) {
        ASSERT_EQ(row.size(), 3u);
        SCOPED_TRACE(row[0] + " " + row[1]);
        const DateEpoch epoch =
            row[0] == "1904" ? DateEpoch::system1904() : DateEpoch::system1900();
        const auto value = CivilDateTime::parseISO8601(row[1]);
        const auto expected = parseDouble(row[2]);
        ASSERT_TRUE(value && expected);

        const double serial = value->serialNumber(epoch);
        // A day has 86,400,000 milliseconds, so the difference is scaled from days and must stay
        // under a thousandth of a millisecond.
        EXPECT_LT(std::fabs(serial - *expected) * 86'400'000.0, 0.001) << serial;
        // Back from the serial: its fraction, wrapped into a day, is the time of the row.
        EXPECT_EQ(TimeOfDay::fromDayFraction(*expected), value->time);
    }
}

TEST(CivilDateTime, ParsesIso8601Text) {
    struct Case {
        std::string_view text;
        std::optional<CivilDateTime> expected;
    };
    // One capital Z may end the text, but a numeric offset is refused. Seconds may be left out,
    // and a fraction is scaled to nanoseconds, so .25 becomes 250,000,000. Date and time must both
    // be present, joined by a capital T, and hour 24 is not accepted.
    const Case cases[] = {
        {"2024-02-29T10:05:07Z", at(2024, 2, 29, 10, 5, 7)},
        {"2024-02-29T10:05:07", at(2024, 2, 29, 10, 5, 7)},
        {"2024-02-29T10:05", at(2024, 2, 29, 10, 5)},
        {"2024-02-29T10:05:07.25", at(2024, 2, 29, 10, 5, 7, 250'000'000)},
        {"2024-02-29T10:05:07+01:00", std::nullopt},
        {"2024-02-29 10:05:07", std::nullopt},
        {"2024-02-29t10:05:07", std::nullopt},
        {"2024-02-29T10:05:07z", std::nullopt},
        {"2024-02-29T10:05:07ZZ", std::nullopt},
        {"2024-02-29T", std::nullopt},
        {"T10:05:07", std::nullopt},
        {"2023-02-29T10:05:07", std::nullopt},
        {"2024-02-29T24:00:00", std::nullopt},
        {"2024-02-29", std::nullopt},
        {"Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CivilDateTime::parseISO8601(c.text), c.expected);
    }
}

TEST(CivilDateTime, TextAndMidnight) {
    EXPECT_EQ(at(2024, 3, 5, 7, 8, 9).iso8601Text(), "2024-03-05T07:08:09");
    EXPECT_EQ(at(2024, 3, 5, 7, 8, 9, 250'000'000).iso8601Text(), "2024-03-05T07:08:09.250");
    EXPECT_EQ(at(2024, 3, 5, 7, 8, 9, 250'000'000).description(), "2024-03-05 07:08:09");
    EXPECT_EQ(at(2024, 3, 5).description(), "2024-03-05 00:00:00");
    EXPECT_TRUE(at(2024, 3, 5).isMidnight());
    EXPECT_FALSE(at(2024, 3, 5, 0, 0, 0, 1).isMidnight());
    // A non-zero nanosecond brings out the fraction, but it is written to three digits, so a
    // single nanosecond reads .000 and would be lost on reading the text back.
    EXPECT_EQ(at(2024, 3, 5, 0, 0, 0, 1).iso8601Text(), "2024-03-05T00:00:00.000");
}

TEST(CivilDateTime, EqualityAndHashCoverAllSevenFields) {
    const CivilDateTime base = at(2024, 3, 5, 7, 8, 9, 10);
    // Each entry changes one of the seven fields by one, so a field left out of == or of the hash
    // shows up. Unequal values may share a hash in principle; these samples are expected not to.
    const CivilDateTime changed[] = {
        at(2025, 3, 5, 7, 8, 9, 10), at(2024, 4, 5, 7, 8, 9, 10), at(2024, 3, 6, 7, 8, 9, 10),
        at(2024, 3, 5, 8, 8, 9, 10), at(2024, 3, 5, 7, 9, 9, 10), at(2024, 3, 5, 7, 8, 10, 10),
        at(2024, 3, 5, 7, 8, 9, 11),
    };
    const auto baseHash = std::hash<CivilDateTime>{}(base);
    EXPECT_EQ(baseHash, std::hash<CivilDateTime>{}(at(2024, 3, 5, 7, 8, 9, 10)));
    for (const auto &other : changed) {
        SCOPED_TRACE(other.iso8601Text());
        EXPECT_NE(base, other);
        EXPECT_NE(baseHash, std::hash<CivilDateTime>{}(other));
    }
}

TEST(CivilDateTime, FromSecondsSince1970ToTheWholeSecondBelow) {
    // NaN falls back to the start of 1970. For -0.5 the floor is -1, one second before midnight,
    // and .999 is dropped, not rounded up.
    const struct {
        double seconds;
        const char *expected;
    } cases[] = {
        {0, "1970-01-01T00:00:00"},
        {-0.5, "1969-12-31T23:59:59"}, // floor, not truncation, before 1970
        {-86'400, "1969-12-31T00:00:00"},
        {1'714'558'830.999, "2024-05-01T10:20:30"},
        {std::numeric_limits<double>::quiet_NaN(), "1970-01-01T00:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CivilDateTime::fromSecondsSince1970(c.seconds).iso8601Text(), c.expected)
            << c.seconds;
    const CivilDateTime now = CivilDateTime::now();
    EXPECT_EQ(now.time.nanosecond, 0);
    const auto exact = CivilDateTime::fromAbsoluteTime(AbsoluteTime::now(), TimeZone::utc());
    ASSERT_TRUE(exact);
    // The clock is read twice, so the readings may differ slightly. The limit is one minute as a
    // fraction of a day, tight enough to notice a now() that is an hour away from UTC.
    EXPECT_LE(std::abs(exact->serialNumber(DateEpoch::system1900())
                       - now.serialNumber(DateEpoch::system1900())),
              60.0 / 86'400);
}
