/*
 * Checks the date and time functions of the formula evaluator by comparing the compact text of
 * each result with an expected one. Most tests build a small workbook, fill a table of formulas
 * and hand both to a shared helper that evaluates them at a given cell. One table of date and time
 * texts serves two tests, so the same expectations hold in the default and in a German locale.
 * Tests that need a fixed instant, a zone or a computed reference pass the instant along or open a
 * session themselves. Those that change the process locale or TZ save the old value first and put
 * it back at the end.
 */
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ExcelEngine/tests/evaluation/FormulaAtCell.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/cells/CivilDateTime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

namespace excelengine {
namespace {

using namespace excelengine::testing;
using zedaridev::CellValue;
using zedaridev::Workbook;

using Case = FormulaCase;

// A1 a date-and-time value, whose text joins date and time with a blank.
Workbook dateWorkbook(zedaridev::DateEpoch epoch = {}) {
    // The sheet starts empty because a cell spec can only give a formula, number, Boolean or text;
    // the date value has to be set directly.
    Workbook workbook = workbookOf({{"Sheet1", {}}});
    // The default epoch is the 1900 system. The cell holds calendar fields rather than a serial,
    // so the epoch decides which number it stands for: 5 March 2024 is 45356 in the 1900 system
    // and 43894 in the 1904 one.
    workbook.epoch = epoch;
    workbook.modifySheet(std::size_t{0}, [](zedaridev::Sheet &sheet) {
        sheet.setValue(CellValue::date(zedaridev::CivilDateTime{
                           zedaridev::CivilDate::fromFields(2024, 3, 5), {10, 30, 0, 0}}),
                       1, 1);
    });
    return workbook;
}

// Serial 60 is 29 February 1900, a day that never existed but is counted, so real dates from 1
// March 1900 on sit one higher than a plain count from 1 January would give. The cases around 59,
// 60 and 61 pin both sides of that gap.
TEST(DateFunctions, BuildingAndTakingApartDates) {
    const Workbook workbook = dateWorkbook();
    // Months and days out of range carry over: month 14 of 2024 is February 2025, serial 45689.
    // Only the final date must be in range, so DATE(9999,24,-400) starts at 1 December 10000,
    // serial 2958801, and goes back 401 days to 2958400. TIME keeps only the part within a day:
    // 32767 hours leave 7, or 7/24.
    const Case cases[] = {
        {"DATE(1900,2,29)", "60"},
        {"DATE(1900,3,1)", "61"},
        {"DATE(1900,1,1)", "1"},
        {"DATE(1900,1,0)", "#NUM!"},
        {"DATE(1900,1,61)", "61"}, // days counted in serials across the phantom 29 February
        {"DATE(1900,1,22222)", "22222"},
        {"DATE(1900,3,0)", "60"},
        {"DATE(1900,3,-1)", "59"},
        {"DATE(1900,2,30)", "61"},
        {"DATE(1900,4,1)", "92"},
        {"DAY(60)", "29"},
        {"MONTH(60)", "2"},
        {"YEAR(60.5)", "1900"},
        {"DAY(59)", "28"},
        {"DAY(61)", "1"},
        {"WEEKDAY(1)", "1"},
        {"WEEKDAY(60)", "4"},
        {"WEEKDAY(0)", "7"},
        {"DATE(2024,14,1)", "45689"},
        {"DATE(2024,0,1)", "45261"},
        {"DATE(2024,1,0)", "45291"},
        {"DATE(99,1,1)", "36161"},
        {"DATE(10000,1,1)", "#NUM!"},
        {"DATE(9999,12,32)", "#NUM!"},
        {"DATE(9999,13,0)", "2958465"}, // through January 10000 back to the last day
        {"DATE(9999,24,-400)", "2958400"},
        {"DATE(-1,1,1)", "#VALUE!"},
        {"DATE(2024,1)", "#VALUE!"},
        {"DATE(3000001,1,1)", "#VALUE!"},
        {"DATE(2024,1,1/0)", "#DIV/0!"},
        {"TIME(25,0,0)", "0.041666666666666664"},
        {"TIME(0,-1,0)", "#NUM!"},
        {"TIME(32767,0,0)", "0.2916666666666667"},
        {"TIME(32768,0,0)", "#VALUE!"},
        {"HOUR(0.75)", "18"},
        {"SECOND(0.5+30.6/86400)", "30"},
        {"MINUTE(0.4173611064814815)", "1"}, // 10:00:59.9996 rounds to 10:01:00
        {"SECOND(0.4173611064814815)", "0"},
        {"HOUR(-1)", "#NUM!"},
        {"HOUR(2958466)", "#NUM!"},
        {"HOUR()", "#NUM!"},
        {"DAYS(45356.9,45355.1)", "1"},
        {"DAYS(-1,1)", "#VALUE!"},
        {"DAYS(1)", "#VALUE!"},
        {"EDATE(45322,1)", "45351"}, // 2024-01-31 plus a month is 2024-02-29
        {"EOMONTH(45306,-1)", "45291"},
        {"EDATE(45322,1.9)", "45351"},
        {"EDATE(45322)", "#VALUE!"},
        {"EDATE(1,-1)", "#NUM!"},
        {"EDATE(0,1)", "31"}, // serial 0 is 0 January 1900
        {"EDATE(0.5,1)", "31"},
        {"EDATE(0,-1)", "#NUM!"},
        {"EOMONTH(0,1)", "31"},
        {"YEAR(-1)", "#NUM!"},
        {"YEAR()", "#NUM!"},
        {"YEAR(1,2)", "#VALUE!"},
        {"WEEKDAY(45356,12)", "1"}, // a Tuesday
        {"WEEKDAY(45356,2)", "2"},
        {"WEEKDAY(45356,3)", "1"},
        {"WEEKDAY(45356,17)", "3"},
        {"WEEKDAY(45356,4)", "#NUM!"},
        {"WEEKDAY(45356,1,1)", "#VALUE!"},
        {"WEEKDAY(\"x\")", "#VALUE!"},
        {"TODAY(1)", "#VALUE!"},
    };
    // Z1000 lies far from the fixture's data, and no case refers to it, so the formula's own
    // position does not affect the results.
    expectResults(workbook, "Z1000", cases);
}

// Serial 0 is 1 January 1904 here, and serials are 1462 lower than in the 1900 system for dates
// from 1 March 1900 on: that day is 61 there and 61 - 1462 = -1401 here.
TEST(DateFunctions, DatesInThe1904System) {
    const Workbook workbook = dateWorkbook(zedaridev::DateEpoch::system1904());
    // Serial 2 is Sunday 3 January 1904. Its ISO week has its Thursday on 31 December 1903 and so
    // is week 53 of 1903, while the Monday after starts week 1.
    const Case cases[] = {
        {"DATE(1904,1,1)", "0"},
        {"DATE(1900,2,29)", "-1401"}, // no phantom leap day here: 1 March 1900
        {"YEAR(0)", "1904"},
        {"WEEKDAY(0)", "6"}, // a Friday
        {"DATEVALUE(\"1904-01-02\")", "1"},
        {"YEAR(\"2024-03-05\")", "2024"},
        {"\"2024-03-05 12:00\"+0", "43894.5"},
        {"WEEKNUM(0)", "1"},
        {"ISOWEEKNUM(3)", "1"}, // Monday 4 January 1904
        {"ISOWEEKNUM(2)", "53"},
    };
    expectResults(workbook, "Z1000", cases);
}

// The texts DATEVALUE and TIMEVALUE read, and those they refuse.
const Case textCases[] = {
    {"DATEVALUE(\"2024-03-05\")", "45356"},
    {"DATEVALUE(\"2024/3/5\")", "45356"},
    {"DATEVALUE(\"2024/03/05\")", "45356"},
    {"DATEVALUE(\"3/5/2024\")", "45356"},
    {"DATEVALUE(\"5-Mar-2024\")", "45356"},
    {"DATEVALUE(\"5-MAR-2024\")", "45356"},
    {"DATEVALUE(\"March 5, 2024\")", "45356"},
    {"DATEVALUE(\"march 5, 2024\")", "45356"},
    {"DATEVALUE(\"2024-03-05T10:30:00\")", "45356"},
    {"DATEVALUE(\"2024-03-05T10:30:00Z\")", "45356"},
    {"DATEVALUE(\"2024-03-05 10:30\")", "45356"},
    {"DATEVALUE(\"1/1/2024 10:00\")", "45292"},
    {"DATEVALUE(\"1/1/2024  10:00 PM\")", "45292"},
    {"DATEVALUE(\"Jan 1, 2024 10:00\")", "45292"},
    {"DATEVALUE(\"Jan 1 10:00\")", "#VALUE!"}, // the 10 could be a year
    {"DATEVALUE(\"1/1/2024 10\")", "#VALUE!"},
    {"DATEVALUE(\"2/30\")", "#VALUE!"},
    {"DATEVALUE(\"1899-12-01\")", "-29"},
    {"DATEVALUE(\"1900-02-28\")", "59"},
    {"DATEVALUE(\"2024/2/30\")", "#VALUE!"},
    {"DATEVALUE(\"5-March-2024\")", "45356"},
    {"DATEVALUE(\"Mar 5, 2024\")", "45356"},
    {"DATEVALUE(\"Mar 5 2024\")", "45356"},
    {"DATEVALUE(\"Mar 2024\")", "45352"},
    {"DATEVALUE(\"Mar-2024\")", "45352"},
    {"DATEVALUE(\"5.3.2024\")", "#VALUE!"},
    {"DATEVALUE(\" 2024-03-05\")", "#VALUE!"},
    {"DATEVALUE(\"3/5/24\")", "45356"},
    {"DATEVALUE(\"1/1/29\")", "47119"}, // two-digit years below 30 are of the 2000s
    {"DATEVALUE(\"1/1/30\")", "10959"},
    {"DATEVALUE(\"13/1/2024\")", "#VALUE!"},
    {"DATEVALUE(\"1/5/024\")", "#VALUE!"},
    {"DATEVALUE(\"2024/3/2024\")", "#VALUE!"},
    {"DATEVALUE(\"14:30\")", "#VALUE!"},
    {"DATEVALUE(1)", "#VALUE!"},
    {"DATEVALUE(A1)", "#VALUE!"}, // a date cell is no text
    {"DATEVALUE()", "#VALUE!"},
    {"DATEVALUE(\"2024-03-05\",1)", "#VALUE!"},
    {"TIMEVALUE(\"14:30\")", "0.6041666666666666"},
    {"TIMEVALUE(\"2:30 PM\")", "0.6041666666666666"},
    {"TIMEVALUE(\"2:30 pm\")", "0.6041666666666666"},
    {"TIMEVALUE(\"12:00 AM\")", "0"},
    {"TIMEVALUE(\"12:00:36 PM\")", "0.5004166666666666"},
    {"TIMEVALUE(\"2024-03-05T06:00:00\")", "0.25"},
    {"TIMEVALUE(\"2024-03-05 06:00\")", "0.25"},
    {"TIMEVALUE(\"6:00\")", "0.25"},
    {"TIMEVALUE(\"06:00:00.5\")", "0.250005787037037"},
    {"TIMEVALUE(\"12:5\")", "0.5034722222222222"},
    {"TIMEVALUE(\"12:05:7\")", "0.5035532407407407"},
    {"TIMEVALUE(\"1/1/2024 10:00\")", "0.4166666666666667"},
    {"TIMEVALUE(\"12:60\")", "#VALUE!"},
    {"TIMEVALUE(\"24:00\")", "#VALUE!"},
    {"DATEVALUE(\"10:30\")", "#VALUE!"},
    {"TIMEVALUE(\"13:30 PM\")", "#VALUE!"},
    {"TIMEVALUE(\"0:30 AM\")", "#VALUE!"},
    {"TIMEVALUE(\"2:30PM\")", "#VALUE!"},
    {"TIMEVALUE(\"2024-03-05\")", "#VALUE!"},
    {"TIMEVALUE(\"x\")", "#VALUE!"},
};

// Needs the workbook's A1, since one of the shared cases passes that date cell to DATEVALUE and
// expects an error.
TEST(DateFunctions, DateAndTimeTexts) {
    const Workbook workbook = dateWorkbook();
    expectResults(workbook, "Z1000", textCases);
}

// Functions that take a serial also accept the texts DATEVALUE and TIMEVALUE read, without an
// explicit conversion. DAYS takes the end date first, so 1 January minus 5 March 2024 is 45292 -
// 45356 = -64.
TEST(DateFunctions, TextArgumentsReadAsDatesAndTimes) {
    const Workbook workbook = dateWorkbook();
    const Case cases[] = {
        {"YEAR(\"2024-03-05\")", "2024"},
        {"MONTH(\"2024-03-05T10:30\")", "3"},
        {"DAY(\"2024-03-05 23:59:59\")", "5"},
        {"HOUR(\"6:30 PM\")", "18"},
        {"MINUTE(\"12:00:30\")", "0"},
        {"SECOND(\"12:00:30\")", "30"},
        {"DAYS(\"2024-01-01\",\"2024-03-05\")", "-64"},
        {"EDATE(\"2024-01-31\",1)", "45351"},
        {"WEEKDAY(\"2024-03-05\")", "3"},
        {"YEAR(\"3/5/2024\")", "2024"},
        {"YEAR(\"March 5, 2024\")", "2024"},
    };
    expectResults(workbook, "Z1000", cases);
}

// A date written without its year, in arithmetic, VALUE, DATEVALUE and criteria, is of the
// year the calculation runs in: worked out here from today's date. A2 holds 1 January of that
// year and A3 the day before. Before, "1/1" was no date anywhere and "Jan 1" no date in the
// criteria.
TEST(DateFunctions, DatesWithoutTheirYearFallInTheYearOfTheCalculation) {
    // The clock is read once, and the same instant gives both the expected year and the
    // evaluation's current time. Two readings could fall on either side of New Year and disagree.
    const zedaridev::AbsoluteTime now = zedaridev::AbsoluteTime::now();
    const auto today = zedaridev::CivilDateTime::fromAbsoluteTime(now, zedaridev::TimeZone::utc());
    ASSERT_TRUE(today);
    const zedaridev::CivilDate newYear = zedaridev::CivilDate::fromFields(today->date.year(), 1, 1);
    // The default epoch here must match the one dateWorkbook uses by default, or the expected
    // serials would be off.
    const std::string serial = std::to_string(*newYear.serialNumber(zedaridev::DateEpoch()));
    Workbook workbook = dateWorkbook();
    workbook.modifySheet(std::size_t{0}, [&](zedaridev::Sheet &sheet) {
        sheet.setValue(CellValue::date(newYear), 2, 1);
        // With the day before in A3, "<1/1" has exactly one match and "1/1" has exactly one other,
        // so reading the criterion as a different year or as plain text would change a count.
        sheet.setValue(CellValue::date(*newYear.addingDays(-1)), 3, 1);
    });
    // The pairs own their strings because the expected values are made at run time; a view of the
    // temporary serial + ".5" would dangle once the array is built.
    const std::pair<std::string, std::string> cases[] = {
        {"DATEVALUE(\"1/1\")", serial},
        {"VALUE(\"1/1\")", serial},
        {"\"1/1\"+0", serial},
        {"DATEVALUE(\"Jan 1\")", serial},
        {"VALUE(\"1/1 12:00\")", serial + ".5"},
        {"COUNTIF(A2:A3,\"1/1\")", "1"},
        {"COUNTIF(A2:A3,\"<1/1\")", "1"},
        {"COUNTIF(A2:A3,\"Jan 1\")", "1"},
    };
    for (const auto &[text, expected] : cases) {
        // The cases are checked in a loop at one source line, so the trace is what names the
        // failing formula.
        SCOPED_TRACE(text);
        EXPECT_EQ(resultAt(workbook, "Z1000", text, now), expected);
    }
}

// A German locale has a comma as decimal separator and its own month names, so parsing through
// locale-dependent C functions could break cases such as "06:00:00.5" or "March 5, 2024".
TEST(DateFunctions, DateAndTimeTextsIgnoreTheProcessLocale) {
    const char *before = std::setlocale(LC_ALL, nullptr);
    // The returned string belongs to the C library and may be overwritten by the next setlocale
    // call, so it is copied before the locale changes.
    const std::string saved = before ? before : "C";
    // Systems spell the encoding differently, hence two attempts. A failed setlocale leaves the
    // locale as it was, so skipping here needs no restoring.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no de_DE locale on this machine";
    const Workbook workbook = dateWorkbook();
    expectResults(workbook, "Z1000", textCases);
    // The locale belongs to the whole process; left German, it would reach tests that run later.
    std::setlocale(LC_ALL, saved.c_str());
}

// The second argument picks the day a week starts on. With Sunday, week 1 of 2023 runs from 44927
// to 44933 and 44934 opens week 2; with Monday, 44928 already does. Type 21 counts ISO weeks.
TEST(DateFunctions, WeekNumbers) {
    const Workbook workbook = dateWorkbook();
    // An error in the first argument wins over a bad type: WEEKNUM(1/0,3) gives #DIV/0!, not
    // #NUM!. An argument left empty after the comma counts as the default type.
    const Case cases[] = {
        {"WEEKNUM(44927)", "1"}, // Sunday, 1 January 2023
        {"WEEKNUM(44927,2)", "1"},        {"WEEKNUM(44928)", "1"},
        {"WEEKNUM(44928,2)", "2"}, // the Monday after
        {"WEEKNUM(44928,11)", "2"},       {"WEEKNUM(44928,17)", "1"},
        {"WEEKNUM(44934)", "2"},          {"WEEKNUM(44927,)", "1"},
        {"WEEKNUM(44197,21)", "53"},                                  // Friday, 1 January 2021
        {"ISOWEEKNUM(44197)", "53"},      {"ISOWEEKNUM(45656)", "1"}, // Monday, 30 December 2024
        {"ISOWEEKNUM(45656,99)", "1"},    {"WEEKNUM(45656,21)", "1"},
        {"WEEKNUM(45656,21.5)", "#NUM!"}, {"WEEKNUM(44927,3)", "#NUM!"},
        {"WEEKNUM(44927,0)", "#NUM!"},    {"WEEKNUM(44927,\"x\")", "#NUM!"},
        {"WEEKNUM(-1)", "#NUM!"},         {"WEEKNUM(2958466)", "#NUM!"},
        {"WEEKNUM()", "#NUM!"},           {"ISOWEEKNUM(,1)", "#NUM!"},
        {"WEEKNUM(1/0,3)", "#DIV/0!"},
    };
    expectResults(workbook, "Z1000", cases);
}

// Steps of three days share no factor with seven, so the dates pass through every weekday while
// covering the turn of each year in the range.
TEST(DateFunctions, IsoWeekNumbersAgreeWithTheCalendarForTwentyYears) {
    // Reference: the ISO week of a date is that of its Thursday, counted within the Thursday's
    // year.
    const Workbook workbook = dateWorkbook();
    // One session serves the whole loop, so the workbook is not set up again for each date.
    FormulaEvaluator::Session session(workbook);
    const zedaridev::DateEpoch epoch;
    for (std::int64_t serial = 43'000; serial < 43'000 + 20 * 365; serial += 3) {
        // Adding the serial to the origin's day number works because the whole range lies long
        // after the phantom day of 1900.
        const auto date = zedaridev::CivilDate::fromDayNumber(*epoch.origin().dayNumber() + serial);
        // Moves to the Thursday of the same Monday-to-Sunday week: Monday, 1, goes three days
        // ahead and Sunday, 7, three days back. Monday 30 December 2024 leads to 2 January 2025,
        // one day after New Year, so 1 / 7 + 1 gives week 1.
        const auto thursday = *date.addingDays(4 - date.isoWeekday());
        const std::int64_t week =
            (*thursday.dayNumber()
             - *zedaridev::CivilDate::fromFields(thursday.year(), 1, 1).dayNumber())
                / 7
            + 1;
        const auto value =
            session.evaluate(formula("ISOWEEKNUM(" + std::to_string(serial) + ")"), 0);
        // Stops at the first mismatch, as one wrong rule would otherwise fail for a great many
        // dates.
        ASSERT_EQ(shown(value), std::to_string(week)) << date.description();
    }
}

TEST(DateFunctions, TodayAndNowFollowTheInjectedZone) {
    // 2024-03-05 03:00:30 UTC is still 4 March, 22:00:30 in New York.
    const zedaridev::AbsoluteTime when{1'709'607'630.0};
    const char *before = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer getenv returned. Afterwards the
    // pointer is only tested for null, to tell an unset TZ from an empty one.
    const std::string saved = before ? before : "";
    setenv("TZ", "Pacific/Kiritimati", 1); // UTC+14: already 5 March, 17:00
    // Makes the C library take up the changed TZ, so that code asking for local time would really
    // see Kiritimati.
    tzset();
    const auto zone = zedaridev::TimeZone::fromIdentifier("America/New_York");
    ASSERT_TRUE(zone.has_value());
    FormulaEvaluator::Session session(dateWorkbook(), when, *zone);
    // It is 5 March both in UTC and in the process zone, so only the injected zone can give 45355,
    // the 4th.
    EXPECT_EQ(shown(session.evaluate(formula("TODAY()"), 0)), "45355");
    const auto now = session.evaluate(formula("NOW()"), 0);
    ASSERT_TRUE(now && now->decimalValue());
    // 22:00:30 is 79,230 seconds, about 0.917014 of a day. The tolerance of 1e-9 days is less than
    // a tenth of a millisecond.
    EXPECT_NEAR(now->decimalValue()->toDouble(), 45355 + (22 * 3600 + 30) / 86400.0, 1e-9);
    // The same instant in another zone must give the next day, which shows that the zone belongs
    // to the session.
    FormulaEvaluator::Session utc(dateWorkbook(), when, zedaridev::TimeZone::utc());
    EXPECT_EQ(shown(utc.evaluate(formula("TODAY()"), 0)), "45356");
    // A variable that was unset must be removed again; setting it to an empty text would be a
    // different state.
    if (before)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
} // namespace excelengine
