#include "ExcelEngine/evaluation/detail/ErrorValues.h"
#include "ExcelEngine/evaluation/detail/NumericText.h"
#include "ExcelEngine/evaluation/detail/SecondaryFunctions.h"
#include "ExcelEngine/evaluation/detail/TextValues.h"
#include "ZedarIdev/cells/CivilDateTime.h"
#include "ZedarIdev/cells/TimeOfDay.h"

#include <array>
#include <cmath>

namespace excelengine {

using detail::ErrorValues;
using detail::maxDateSerial;
using zedaridev::CellValue;
using zedaridev::CivilDate;
using zedaridev::DateEpoch;
using zedaridev::FormulaExpr;
using F = FunctionId;

namespace {

std::int64_t floorDivide(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

std::int64_t floorModulo(std::int64_t a, std::int64_t b) noexcept {
    return a - floorDivide(a, b) * b;
}

FormulaArray integerResult(std::int64_t n) {
    return FormulaArray::single(CellValue::integer(n));
}

FormulaArray serialResult(const CivilDate &date, const DateEpoch &epoch) {
    const auto serial = date.serialNumber(epoch);
    if (!serial)
        return FormulaArray::single(ErrorValues::num());
    return FormulaEvaluator::numberResult(static_cast<double>(*serial));
}

// A date as the week functions read it: its year, its day of the year (1 for 1 January), its
// ISO weekday and that of 1 January. The 1900 system's year 1900 has a 29 February and starts on
// a Sunday: its weekdays are those of its serials, one day before the calendar's until March.
struct WeekDate {
    std::int64_t year = 0;
    std::int64_t ordinal = 0;
    int isoWeekday = 0;
    int january1 = 0;
};

WeekDate weekDateOf(const CivilDate &date, std::int64_t serial, const DateEpoch &epoch) {
    if (epoch.isSystem1900() && serial >= 1 && serial <= 366)
        return {1900, serial, static_cast<int>((serial + 5) % 7) + 1, 7};
    const CivilDate january1 = CivilDate::fromFields(date.year(), 1, 1);
    return {date.year(), *date.dayNumber() - *january1.dayNumber() + 1, date.isoWeekday(),
            january1.isoWeekday()};
}

// ISO 8601 week number: weeks start on Monday and week 1 holds the year's first Thursday.
std::int64_t isoWeekNumber(const WeekDate &date) {
    const auto weeksInYear = [](std::int64_t year, int january1) {
        return (january1 == 4 || (january1 == 3 && CivilDate::isLeapYear(year))) ? 53 : 52;
    };
    const std::int64_t week = (date.ordinal - date.isoWeekday + 10) / 7;
    if (week < 1) {
        const std::int64_t year = date.year - 1;
        return weeksInYear(year, CivilDate::fromFields(year, 1, 1).isoWeekday());
    }
    if (week > weeksInYear(date.year, date.january1))
        return 1;
    return week;
}

} // namespace

namespace detail {

CivilDate civilDateOfSerial(std::int64_t serial, const DateEpoch &epoch) {
    if (const auto date = epoch.dateOfSerialDay(serial))
        return *date;
    // Serials here are at most `maxDateSerial`: only an origin too far off has no day number.
    return zedaridev::civilFromDays(serial);
}

std::optional<CivilDate> dateOfSerial(double serial, const DateEpoch &epoch) {
    if (!(serial >= 0 && serial < static_cast<double>(maxDateSerial + 1)))
        return std::nullopt;
    return civilDateOfSerial(static_cast<std::int64_t>(std::floor(serial)), epoch);
}

FormulaArray callCalendarText(const SecondaryCall &call) {
    // Only texts are read: a date cell's display text is no text the user typed.
    const FormulaEvaluator::Value argument = call.count() == 1 ? call.value(0) : std::nullopt;
    if (!detail::isTextValue(argument))
        return FormulaArray::single(ErrorValues::value());
    const std::string text = call.context.textValue(argument);
    const DateEpoch &epoch = call.context.workbook().epoch;
    // DATEVALUE keeps the date of a date and time, TIMEVALUE the time.
    const auto dateTime = call.context.dateTimeOfText(text);
    if (call.id == F::timevalue) {
        if (dateTime && dateTime->dayFraction)
            return FormulaEvaluator::numberResult(*dateTime->dayFraction);
    } else if (dateTime && dateTime->date) {
        return serialResult(*dateTime->date, epoch);
    }
    return FormulaArray::single(ErrorValues::value());
}

FormulaArray callWeekNumber(const SecondaryCall &call) {
    if (call.count() < 1 || call.omitted(0))
        return FormulaArray::single(ErrorValues::num());
    const auto x = call.number(0);
    if (!x)
        return FormulaArray::single(ErrorValues::value());
    const DateEpoch &epoch = call.context.workbook().epoch;
    const auto day = dateOfSerial(*x, epoch);
    if (!day)
        return FormulaArray::single(ErrorValues::num());
    const WeekDate date = weekDateOf(*day, static_cast<std::int64_t>(std::floor(*x)), epoch);
    if (call.id == F::isoweeknum)
        return integerResult(isoWeekNumber(date));

    std::int64_t type = 1;
    if (call.count() > 1 && !call.omitted(1)) {
        const auto n = call.number(1);
        if (n && *n == 21)
            return integerResult(isoWeekNumber(date));
        if (!n || !(*n >= 1 && *n <= 21))
            return FormulaArray::single(ErrorValues::num());
        type = static_cast<std::int64_t>(*n);
        if (type != 1 && type != 2 && (type < 11 || type > 17))
            return FormulaArray::single(ErrorValues::num());
    }
    // The ISO weekday the week starts on.
    const std::int64_t first = type == 1 ? 7 : type == 2 ? 1 : type - 10;
    const std::int64_t offset = ((date.january1 - first) + 7) % 7;
    return integerResult((offset + date.ordinal - 1) / 7 + 1);
}

} // namespace detail

FormulaArray
FormulaEvaluator::Context::callDateFunction(FunctionId id,
                                            std::span<const zedaridev::FormulaExpr> arguments,
                                            const std::vector<FormulaArray> &arrays) const {
    const DateEpoch &epoch = workbook().epoch;
    const auto calendarNumber = [&](std::size_t i) -> std::optional<double> {
        if (i >= arrays.size())
            return std::nullopt;
        const auto number = numberValue(argumentValue(i, arrays));
        if (!number)
            return std::nullopt;
        return number->toDouble();
    };
    const auto calendarInteger = [&](std::size_t i) -> std::optional<std::int64_t> {
        const auto x = calendarNumber(i);
        if (!x || !std::isfinite(*x) || std::fabs(*x) > 3'000'000)
            return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(*x));
    };
    const auto error = [](const CellValue &e) { return FormulaArray::single(e); };

    switch (id) {
    case F::today:
    case F::now: {
        if (!arguments.empty())
            return error(ErrorValues::value());
        const auto local =
            zedaridev::CivilDateTime::fromAbsoluteTime(m_calculationDate, m_timeZone);
        if (!local)
            return error(ErrorValues::num());
        const auto serial = local->date.serialNumber(epoch);
        if (!serial)
            return error(ErrorValues::num());
        double x = static_cast<double>(*serial);
        if (id == F::now)
            x += static_cast<double>(local->time.hour * 3600 + local->time.minute * 60
                                     + local->time.second)
                 / 86'400.0;
        return numberResult(x);
    }
    case F::date: {
        const auto year = calendarInteger(0), month = calendarInteger(1), day = calendarInteger(2);
        if (arguments.size() != 3 || !year || !month || !day || *year < 0)
            return error(ErrorValues::value());
        std::int64_t y = *year < 1900 ? *year + 1900 : *year;
        if (y > 9999)
            return error(ErrorValues::num());
        // Months past December may lead into the year 10000 and days back out of it:
        // DATE(9999,13,0) is 31 December 9999. The date made is what must fit the calendar.
        y += floorDivide(*month - 1, 12);
        const std::int64_t m = floorModulo(*month - 1, 12) + 1;
        if (y < 1900)
            return error(ErrorValues::num());
        const CivilDate first = CivilDate::fromFields(y, m, 1);
        // The 1900 system counts a 29 February 1900 between serials 59 and 61, so days added
        // to or taken from a month of early 1900 step over it in serials, not in dates:
        // DATE(1900,1,61) is serial 61 (1 March) and DATE(1900,3,0) serial 60.
        if (epoch.isSystem1900() && y == 1900 && m <= 3) {
            const auto serial = first.serialNumber(epoch);
            if (serial && *serial + *day - 1 >= 1 && *serial + *day - 1 <= maxDateSerial)
                return numberResult(static_cast<double>(*serial + *day - 1));
        }
        const auto date = first.addingDays(*day - 1);
        if (!date || date->year() < 1900 || date->year() > 9999)
            return error(ErrorValues::num());
        return serialResult(*date, epoch);
    }
    case F::time: {
        const auto h = calendarInteger(0), m = calendarInteger(1), s = calendarInteger(2);
        if (arguments.size() != 3 || !h || !m || !s || *h >= 32'768 || *m >= 32'768 || *s >= 32'768)
            return error(ErrorValues::value());
        const std::int64_t t = *h * 3600 + *m * 60 + *s;
        if (t < 0)
            return error(ErrorValues::num());
        return numberResult(static_cast<double>(t % 86'400) / 86'400.0);
    }
    case F::hour:
    case F::minute:
    case F::second: {
        const auto x = calendarNumber(0);
        // A text that reads as no number is "#VALUE!"; a number outside the calendar "#NUM!".
        if (arguments.size() == 1 && !x)
            return error(ErrorValues::value());
        if (arguments.size() != 1 || !(*x >= 0 && *x < maxDateSerial + 1))
            return error(ErrorValues::num());
        const auto time = zedaridev::TimeOfDay::fromDayFraction(*x - std::trunc(*x));
        if (!time)
            return error(ErrorValues::num());
        return integerResult(id == F::hour     ? time->hour
                             : id == F::minute ? time->minute
                                               : time->second);
    }
    case F::days: {
        const auto end = calendarNumber(0), start = calendarNumber(1);
        if (arguments.size() != 2 || !end || !start || !detail::dateOfSerial(*end, epoch)
            || !detail::dateOfSerial(*start, epoch))
            return error(ErrorValues::value());
        return numberResult(std::floor(*end) - std::floor(*start));
    }
    default:
        break;
    }

    // As for the clock: a text that reads as no number is "#VALUE!".
    const auto x = calendarNumber(0);
    if (!x)
        return error(arguments.empty() ? ErrorValues::num() : ErrorValues::value());
    const auto d = detail::dateOfSerial(*x, epoch);
    if (!d)
        return error(ErrorValues::num());
    switch (id) {
    case F::year:
    case F::month:
    case F::day: {
        if (arguments.size() != 1)
            return error(ErrorValues::value());
        if (id == F::year)
            return integerResult(d->year());
        if (id == F::month)
            return integerResult(d->month());
        return integerResult(d->day());
    }
    case F::edate:
    case F::eomonth: {
        const auto months = calendarInteger(1);
        if (arguments.size() != 2 || !months)
            return error(ErrorValues::value());
        // The 1900 system's serial 0 is the day before 1 January 1900, its 0 January: a month
        // on is 31 January (serial 31), not a day in late January.
        const CivilDate from = id == F::edate && epoch.isSystem1900() && *x < 1
                                   ? CivilDate::fromFields(1900, 1, 0)
                                   : *d;
        const std::int64_t n = from.year() * 12 + from.month() + *months - 1;
        const std::int64_t year = floorDivide(n, 12);
        if (year < 1900 || year > 9999)
            return error(ErrorValues::num());
        const std::int64_t month = floorModulo(n, 12) + 1;
        // February 1900 has 29 days in the 1900 system.
        const std::int64_t length = epoch.isSystem1900() && year == 1900 && month == 2
                                        ? 29
                                        : CivilDate::daysInMonth(month, year);
        const std::int64_t day = id == F::eomonth ? length : std::min(from.day(), length);
        return serialResult(CivilDate::fromFields(year, month, day), epoch);
    }
    case F::weekday: {
        if (arguments.size() > 2)
            return error(ErrorValues::value());
        std::int64_t type = 1;
        if (arguments.size() == 2) {
            const auto t = calendarInteger(1);
            if (!t)
                return error(ErrorValues::num());
            type = *t;
        }
        const std::int64_t b =
            epoch.isoWeekdayOfSerialDay(static_cast<std::int64_t>(std::trunc(*x)));
        if (type == 1)
            return integerResult((b % 7) + 1);
        if (type == 2 || type == 11)
            return integerResult(b);
        if (type == 3)
            return integerResult(b - 1);
        if (type >= 12 && type <= 17)
            return integerResult(((b - (type - 10) + 7) % 7) + 1);
        return error(ErrorValues::num());
    }
    default:
        return error(ErrorValues::name());
    }
}

} // namespace excelengine
