// Measures the working-day functions: 100,000 formulas, half NETWORKDAYS.INTL and half
// WORKDAY.INTL, over spans of up to 100,000 days with random weekends and the 50 holidays of
// one range, asked once each through a new session. Target: at most 50 ms per iteration on one
// core (a day-by-day walk would take about 5 * 10^9 steps).
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

namespace {

using zedaridev::CellValue;

constexpr std::int64_t workdayRows = 50'000;
// The formulas name their holiday range literally as $H$1:$H$50, so this count and that text must
// change together; otherwise the day walk and the formulas would work from different holidays.
constexpr std::int64_t holidayCount = 50;

// One formula's arguments, with the weekend held twice: as the text put into the formula and as
// ISO weekdays (1 is Monday, 7 is Sunday) for the day walk. Both must describe the same days, or
// the final check fails.
struct Call {
    std::int64_t start = 0;
    std::int64_t span = 0; // the end's distance for NETWORKDAYS.INTL, the days for WORKDAY.INTL
    std::string weekend;   // a code or a quoted mask
    std::set<int> weekendDays;
};

// Entry i of `counts` and of `steps` belongs to sheet row i + 1, in columns A and B.
struct Fixture {
    zedaridev::Workbook workbook;
    std::vector<Call> counts, steps;
    std::set<std::int64_t> holidays;
};

Call randomCall(std::mt19937_64 &random) {
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    Call call;
    call.start = uniform(1'000, 2'800'000);
    call.span = uniform(-100'000, 100'000);
    if (uniform(0, 1)) {
        const std::int64_t code = uniform(0, 1) ? uniform(1, 7) : uniform(11, 17);
        call.weekend = std::to_string(code);
        if (code <= 7) {
            // Codes 1 to 7 are two-day weekends, each starting a day later than the one before.
            // Code 1 gives k = 5 and so days 6 and 7; code 2 gives k = 6, where the second day
            // wraps round to 1.
            const int k = static_cast<int>((code + 4) % 7);
            call.weekendDays = {k + 1, ((k + 1) % 7) + 1};
        } else {
            // Codes 11 to 17 are one-day weekends starting from Sunday: 11 gives 7, 12 gives 1 and
            // 17 gives 6.
            call.weekendDays = {code == 11 ? 7 : static_cast<int>(code - 11)};
        }
    } else {
        std::string mask = "0000000";
        // Stops before the seventh character, so Sunday stays a working day and a mask can't rule
        // out the whole week.
        for (int d = 0; d < 6; ++d)
            if (uniform(0, 2) == 0) {
                mask[static_cast<std::size_t>(d)] = '1';
                call.weekendDays.insert(d + 1);
            }
        call.weekend = "\"" + mask + "\"";
    }
    return call;
}

const Fixture &fixture() {
    static const Fixture built = [] {
        Fixture f;
        // The fixed seed gives the same workbook on each run, so timings stay comparable.
        std::mt19937_64 random(52);
        zedaridev::Sheet sheet("Days");
        for (std::int64_t h = 1; h <= holidayCount; ++h) {
            const auto serial = static_cast<std::int64_t>(1'000 + random() % 2'800'000);
            // A serial drawn twice fills two cells but is one entry here, so the walk excludes
            // that day once.
            f.holidays.insert(serial);
            sheet.setValue(CellValue::integer(serial), h, 8);
        }
        const auto formula = [](const std::string &text) {
            return CellValue::formula(text, zedaridev::SheetFormat::xlsx);
        };
        for (std::int64_t r = 1; r <= workdayRows; ++r) {
            Call count = randomCall(random);
            sheet.setValue(formula("NETWORKDAYS.INTL(" + std::to_string(count.start) + ","
                                   + std::to_string(count.start + count.span) + "," + count.weekend
                                   + ",$H$1:$H$50)"),
                           r, 1);
            Call step = randomCall(random);
            sheet.setValue(formula("WORKDAY.INTL(" + std::to_string(step.start) + ","
                                   + std::to_string(step.span) + "," + step.weekend
                                   + ",$H$1:$H$50)"),
                           r, 2);
            // Moved only after both formula texts have been built from them.
            f.counts.push_back(std::move(count));
            f.steps.push_back(std::move(step));
        }
        f.workbook = zedaridev::Workbook({std::move(sheet)});
        return f;
    }();
    return built;
}

// The answers of a plain day walk, for checking a few results after the loop.
bool isWorkday(const Fixture &f, const Call &call, std::int64_t serial) {
    const auto date =
        zedaridev::CivilDate::fromDayNumber(*f.workbook.epoch.origin().dayNumber() + serial);
    return !call.weekendDays.contains(date.isoWeekday()) && !f.holidays.contains(serial);
}

// Counts both end days, and negates the count when the end lies before the start: from 10 back to
// 8 with no days off gives -3.
std::string walkedCount(const Fixture &f, const Call &call) {
    const std::int64_t end = call.start + call.span;
    std::int64_t n = 0;
    for (std::int64_t s = std::min(call.start, end); s <= std::max(call.start, end); ++s)
        n += isWorkday(f, call, s) ? 1 : 0;
    return std::to_string(end < call.start ? -n : n);
}

// Moves before it tests, so the start day is never counted and a span of 0 returns the start
// itself. With no days off, start 100 and span 2 give 102.
std::string walkedStep(const Fixture &f, const Call &call) {
    std::int64_t remaining = std::abs(call.span), current = call.start, candidates = 0;
    while (remaining > 0) {
        current += call.span < 0 ? -1 : 1;
        if (current < 0 || current > 2'958'465 || ++candidates > 700'000)
            return "#NUM!";
        remaining -= isWorkday(f, call, current) ? 1 : 0;
    }
    return std::to_string(current);
}

// A missing value becomes empty text, which matches neither walk, as both always return some text.
std::string textOf(const std::optional<CellValue> &value) {
    if (!value)
        return "";
    if (const auto number = value->decimalValue())
        return number->text();
    return std::string(value->textView());
}

void BM_Workdays(benchmark::State &state) {
    // Built on the first call, before the timed loop, and reused by later calls.
    const Fixture &f = fixture();
    std::vector<std::optional<CellValue>> firstRows;
    for (auto _ : state) {
        excelengine::FormulaEvaluator::Session session(f.workbook);
        std::optional<CellValue> last;
        for (std::int64_t r = 1; r <= workdayRows; ++r)
            for (std::int64_t c = 1; c <= 2; ++c)
                benchmark::DoNotOptimize(last = session.value(r, c, 0));
        // Read while this iteration's session still exists; clearing first leaves just the last
        // iteration's 40 values.
        firstRows.clear();
        for (std::int64_t r = 1; r <= 20; ++r)
            for (std::int64_t c = 1; c <= 2; ++c)
                firstRows.push_back(session.value(r, c, 0));
    }
    for (std::size_t r = 0; r < 20; ++r) {
        // Values alternate between columns A and B, so r = 3 compares entries 6 and 7, from sheet
        // row 4.
        if (textOf(firstRows[2 * r]) != walkedCount(f, f.counts[r])
            || textOf(firstRows[2 * r + 1]) != walkedStep(f, f.steps[r])) {
            state.SkipWithError("a working-day result differs from the day walk");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * workdayRows * 2);
}
BENCHMARK(BM_Workdays)->Unit(benchmark::kMillisecond);

} // namespace
