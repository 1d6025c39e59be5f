#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/tests/evaluation/EvaluationFixture.h"
#include "ExcelEngine/tests/evaluation/FormulaAtCell.h"
#include "ZedarIdev/cells/CivilDate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

namespace excelengine {
namespace {

using namespace excelengine::testing;
using zedaridev::Workbook;

using Case = FormulaCase;

// Monday 2024-03-04 is 45355; H1:H3 45357 (Wednesday), "x", 45357 again; H5:H6 a Thursday
// with a time and a Tuesday, out of order.
Workbook workdayWorkbook() {
    return workbookOf({{"Sheet1",
                        {{"H1", "45357"},
                         {"H2", "x"},
                         {"H3", "45357"},
                         {"H4", "TRUE"},
                         {"H5", "45358.5"},
                         {"H6", "45356"}}}});
}

TEST(WorkdayFunctions, CountsStepsAndErrors) {
    const Workbook workbook = workdayWorkbook();
    const Case cases[] = {
        {"NETWORKDAYS(45355,45359)", "5"},
        {"NETWORKDAYS(45359,45355)", "-5"},
        {"NETWORKDAYS(45360,45360)", "0"},
        {"NETWORKDAYS(45355.9,45359.1)", "5"},
        {"NETWORKDAYS(45355,45359,45357)", "4"},
        {"NETWORKDAYS(45355,45360,45360)", "5"}, // a holiday on a Saturday
        {"NETWORKDAYS(45355,45359,H1:H4)", "4"}, // text, TRUE and a repeat are ignored
        {"NETWORKDAYS(45355,45359,H1:H6)", "2"},
        {"WORKDAY(45355,1,H1:H6)", "45359"},
        {"NETWORKDAYS(45355,45359,{45356,-1,2958466})", "4"},
        // The 1900 system's 29 February 1900 is a Wednesday, and every day before it one
        // weekday earlier than the calendar's: 1 January 1900 is a Sunday.
        {"NETWORKDAYS(59,60)", "2"},
        {"NETWORKDAYS(0,1)", "0"},
        {"NETWORKDAYS(1,2)", "1"},
        {"NETWORKDAYS(60,61)", "2"},
        {"NETWORKDAYS(55,62)", "6"},
        {"WORKDAY(60,1)", "61"},
        {"WORKDAY(1,1)", "2"},
        {"NETWORKDAYS(1,100001)", "71430"},
        {"NETWORKDAYS(1,100002)", "#NUM!"},
        {"NETWORKDAYS(-1,5)", "#NUM!"},
        {"NETWORKDAYS(5,-1)", "#NUM!"},
        {"NETWORKDAYS(2958466,1)", "#NUM!"},
        {"NETWORKDAYS(\"x\",1)", "#VALUE!"},
        {"NETWORKDAYS(,1)", "#NUM!"},
        {"NETWORKDAYS(5)", "#VALUE!"},
        {"NETWORKDAYS(5,)", "#VALUE!"},
        {"NETWORKDAYS(5,2958466)", "#VALUE!"},
        {"NETWORKDAYS(5,\"x\")", "#VALUE!"},
        {"NETWORKDAYS(1,2,3,4)", "#VALUE!"},
        {"NETWORKDAYS(1,2,1/0)", "#DIV/0!"},
        // An array where one value is taken gives one result per element, each with its own
        // element's error or an earlier argument's; the cell shows the first.
        {"NETWORKDAYS({45355,1},45359)", "5"},
        {"NETWORKDAYS(45355,IF({1,0},45359,1/0))", "5"},
        {"NETWORKDAYS(45355,IF({0,1},45359,1/0))", "#DIV/0!"},
        {"NETWORKDAYS(NA(),IF({1,0},45359,1/0))", "#N/A"},
        {"NETWORKDAYS.INTL(45355,45361,IF({1,0},11,NA()))", "6"},
        {"WORKDAY.INTL(1/0,NA(),\"x\",H1:H6)", "#DIV/0!"},
        {"NETWORKDAYS.INTL(45355,45361,11)", "6"},
        {"NETWORKDAYS.INTL(45355,45361,\"0000011\")", "5"},
        {"NETWORKDAYS.INTL(45355,45361,\"0000000\")", "7"},
        {"NETWORKDAYS.INTL(45355,45361,7)", "5"},
        {"NETWORKDAYS.INTL(45355,45361,2.5)", "5"},
        {"NETWORKDAYS.INTL(45355,45361,,45357)", "4"},
        {"NETWORKDAYS.INTL(45355,45361,\"1111111\")", "#VALUE!"},
        {"NETWORKDAYS.INTL(45355,45361,\"000001\")", "#VALUE!"},
        {"NETWORKDAYS.INTL(45355,45361,\"0000012\")", "#VALUE!"},
        {"NETWORKDAYS.INTL(45355,45361,8)", "#NUM!"},
        {"NETWORKDAYS.INTL(45355,45361,TRUE)", "5"}, // TRUE reads as the code 1
        {"NETWORKDAYS.INTL(1,2,1,1,1)", "#VALUE!"},
        {"WORKDAY(45359,1)", "45362"},
        {"WORKDAY(45355,-1)", "45352"},
        {"WORKDAY(45361,0)", "45361"},
        {"WORKDAY(45361,0.9)", "45361"},
        {"WORKDAY(45359,2.7)", "45363"},
        {"WORKDAY(45356,1,45357)", "45358"},
        {"WORKDAY(58,1)", "59"},
        {"WORKDAY(59,1)", "60"},
        {"WORKDAY(2958464,1)", "2958465"},
        {"WORKDAY(2958465,1)", "#NUM!"},
        {"WORKDAY(0,-1)", "#NUM!"},
        {"WORKDAY(1,100001)", "#NUM!"},
        {"WORKDAY(1,-100001)", "#NUM!"},
        {"WORKDAY(1,\"x\")", "#VALUE!"},
        {"WORKDAY.INTL(45359,1,\"0000000\")", "45360"},
        {"WORKDAY.INTL(45359,1,17)", "45361"},
        // Only Sundays work: the 100,000th is exactly the 700,000th day after a Sunday...
        {"WORKDAY.INTL(45361,100000,\"1111110\")", "745361"},
        // ...and one Sunday off needs a 700,001st candidate.
        {"WORKDAY.INTL(45361,100000,\"1111110\",45368)", "#NUM!"},
        {"WORKDAY.INTL(745361,-100000,\"1111110\")", "45361"},
    };
    expectResults(workbook, "Z1000", cases);
}

// A column of formulas over one holiday range reads the range once and its serials from then
// on: every formula down the column still gives what it gives alone, the holiday range's
// error included, and an earlier argument's error still comes first. Two kept ranges taking
// turns under one weekend each give their own calendar.
TEST(WorkdayFunctions, ColumnOverOneHolidayRangeGivesTheSingleResults) {
    Workbook workbook = workdayWorkbook();
    const Case column[] = {
        {"NETWORKDAYS(45355,45359,H1:H6)", "2"},
        {"WORKDAY(45355,1,H1:H6)", "45359"},
        {"NETWORKDAYS.INTL(45355,45361,11,H1:H6)", "3"},
        {"WORKDAY.INTL(45355,2,\"0000011\",H1:H6)", "45362"},
        {"NETWORKDAYS(45355,45359,H1:H6)", "2"},
        {"NETWORKDAYS(45355,45359,J1:J2)", "#DIV/0!"},
        {"WORKDAY(45355,1,J1:J2)", "#DIV/0!"},
        {"NETWORKDAYS(45355,NA(),J1:J2)", "#N/A"},
        {"NETWORKDAYS(45355,45359,J1:J2)", "#DIV/0!"},
        {"NETWORKDAYS(45355,45359,H1:H6,J1:J2)", "#DIV/0!"}, // argument errors before the count
        {"NETWORKDAYS(45355,45359,H5:H6)", "3"},
        {"NETWORKDAYS(45355,45359,H5:H6)", "3"},
        {"NETWORKDAYS(45355,45359,H1:H6)", "2"},
        {"NETWORKDAYS(45355,45359,H5:H6)", "3"},
        {"NETWORKDAYS(45355,45359,H1:H6)", "2"},
    };
    workbook.modifySheet(std::size_t{0}, [&](zedaridev::Sheet &sheet) {
        putCell(sheet, {"J1", "45356"});
        putCell(sheet, {"J2", "=1/0"});
        std::int64_t row = 1;
        for (const Case &c : column)
            sheet.setValue(cellContent("=" + std::string(c.formula), std::nullopt), row++, 1);
    });
    for (const Case &c : column)
        EXPECT_EQ(resultAt(workbook, "Z1000", c.formula), c.expected) << c.formula;
    FormulaEvaluator::Session session(workbook);
    std::int64_t row = 1;
    for (const Case &c : column)
        EXPECT_EQ(shown(session.value(row++, 1, 0)), c.expected) << c.formula;
}

// The plain day walk the arithmetic must agree with, written from the rules directly.
struct DayWalk {
    zedaridev::DateEpoch epoch;
    std::set<int> weekend;
    std::set<std::int64_t> holidays;

    // Every serial is one day after the one before it, the 1900 system's 29 February included.
    bool isWorkday(std::int64_t serial) const {
        const auto date = zedaridev::CivilDate::fromDayNumber(*epoch.origin().dayNumber() + serial);
        return !weekend.contains(date.isoWeekday()) && !holidays.contains(serial);
    }
    std::string count(std::int64_t start, std::int64_t end) const {
        std::int64_t n = 0;
        for (std::int64_t s = std::min(start, end); s <= std::max(start, end); ++s)
            n += isWorkday(s) ? 1 : 0;
        return std::to_string(end < start ? -n : n);
    }
    std::string step(std::int64_t start, std::int64_t days) const {
        std::int64_t remaining = days < 0 ? -days : days;
        const std::int64_t step = days < 0 ? -1 : 1;
        std::int64_t current = start, candidates = 0;
        while (remaining > 0) {
            const std::int64_t candidate = current + step;
            if (candidate > 2'958'465 || candidate < 0 || ++candidates > 700'000)
                return "#NUM!";
            if (isWorkday(candidate))
                --remaining;
            current = candidate;
        }
        return std::to_string(current);
    }
};

TEST(WorkdayFunctions, WeekArithmeticAgreesWithADayWalk) {
    std::mt19937_64 random(20'261'212);
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    for (const auto epoch :
         {zedaridev::DateEpoch::system1900(), zedaridev::DateEpoch::system1904()}) {
        Workbook workbook = workdayWorkbook();
        workbook.epoch = epoch;
        FormulaEvaluator::Session session(workbook);
        for (int i = 0; i < 300; ++i) {
            DayWalk walk{epoch, {}, {}};
            // Starts near both ends of the serial range and around the 1900 leap day too.
            const std::int64_t start = std::array<std::int64_t, 4>{
                uniform(0, 120), uniform(0, 2'958'465), uniform(2'858'000, 2'958'465),
                uniform(40'000, 50'000)}[static_cast<std::size_t>(uniform(0, 3))];
            const std::int64_t span = uniform(0, 9) == 0 ? uniform(0, 100'000) : uniform(0, 3'000);
            const std::int64_t signedSpan = uniform(0, 1) ? span : -span;

            std::string weekend;
            switch (uniform(0, 2)) {
            case 0: { // a code
                const std::int64_t code = uniform(0, 1) ? uniform(1, 7) : uniform(11, 17);
                weekend = std::to_string(code);
                if (code <= 7) {
                    const int k = static_cast<int>((code + 4) % 7);
                    walk.weekend = {k + 1, ((k + 1) % 7) + 1};
                } else {
                    walk.weekend = {code == 11 ? 7 : static_cast<int>(code - 11)};
                }
                break;
            }
            case 1: { // a mask with at least one working day
                std::string mask(7, '0');
                for (int d = 0; d < 7; ++d)
                    if (uniform(0, 2) == 0)
                        mask[static_cast<std::size_t>(d)] = '1';
                if (mask == "1111111")
                    mask[static_cast<std::size_t>(uniform(0, 6))] = '0';
                for (int d = 0; d < 7; ++d)
                    if (mask[static_cast<std::size_t>(d)] == '1')
                        walk.weekend.insert(d + 1);
                weekend = "\"" + mask + "\"";
                break;
            }
            default:
                walk.weekend = {6, 7};
                break;
            }

            std::string holidays;
            const std::int64_t holidayCount = uniform(0, 12);
            for (std::int64_t h = 0; h < holidayCount; ++h) {
                const std::int64_t serial =
                    std::clamp<std::int64_t>(start + uniform(-50, span + 50), 0, 2'958'465);
                walk.holidays.insert(serial);
                holidays += (holidays.empty() ? "" : ",") + std::to_string(serial);
            }
            const std::string tail =
                ("," + weekend) + (holidays.empty() ? "" : ",{" + holidays + "}");

            const std::int64_t end = std::clamp<std::int64_t>(start + signedSpan, 0, 2'958'465);
            const std::string countFormula = "NETWORKDAYS.INTL(" + std::to_string(start) + ","
                                             + std::to_string(end) + tail + ")";
            ASSERT_EQ(shown(session.evaluate(formula(countFormula), 0)), walk.count(start, end))
                << countFormula;
            const std::int64_t days = uniform(0, 1) ? signedSpan / 7 : signedSpan;
            const std::string stepFormula =
                "WORKDAY.INTL(" + std::to_string(start) + "," + std::to_string(days) + tail + ")";
            ASSERT_EQ(shown(session.evaluate(formula(stepFormula), 0)), walk.step(start, days))
                << stepFormula;
        }
    }
}

} // namespace
} // namespace excelengine
