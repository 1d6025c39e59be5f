#include "ExcelEngine/evaluation/detail/ErrorValues.h"
#include "ExcelEngine/evaluation/detail/SecondaryFunctions.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace excelengine::detail {

using zedaridev::CellValue;

namespace {

bool isWeekend(WeekendMask weekend, int weekday) noexcept {
    return (weekend & (1u << weekday)) != 0;
}

// The weekend the .INTL forms read from their third argument: a mask text of seven "0"/"1"
// (Monday first, at least one working day) or a code 1-7 (two days) or 11-17 (one day).
std::optional<WeekendMask> weekendOfArgument(const SecondaryCall &call, std::size_t index,
                                             const CellValue *&error) {
    const FormulaEvaluator::Value value = call.value(index);
    if (value
        && (value->kind() == CellValue::Kind::text || value->kind() == CellValue::Kind::richText)) {
        const std::string_view text = value->textView();
        // One pass reads the mask and checks it: only "0" and "1", and not all of them "1".
        unsigned mask = 0;
        bool valid = text.size() == 7;
        for (std::size_t day = 0; valid && day < 7; ++day) {
            if (text[day] == '1')
                mask |= 1u << (day + 1);
            else
                valid = text[day] == '0';
        }
        if (!valid || mask == 0xfe) {
            error = &ErrorValues::value();
            return std::nullopt;
        }
        return static_cast<WeekendMask>(mask);
    }
    const auto n = call.number(index);
    if (n && *n >= 1 && *n <= 7) {
        const int k = (static_cast<int>(*n) + 4) % 7;
        return static_cast<WeekendMask>((1u << (k + 1)) | (1u << (((k + 1) % 7) + 1)));
    }
    if (n && *n >= 11 && *n <= 17) {
        const int code = static_cast<int>(*n);
        return static_cast<WeekendMask>(1u << (code == 11 ? 7 : code - 11));
    }
    error = &ErrorValues::num();
    return std::nullopt;
}

} // namespace

void appendHolidaySerials(const FormulaEvaluator::Context &context,
                          std::span<const FormulaEvaluator::Value> values,
                          std::vector<std::int64_t> &serials) {
    serials.reserve(serials.size() + values.size());
    for (const FormulaEvaluator::Value &value : values) {
        // Holiday lists are nearly always whole serials, which need no decimal.
        double v = 0;
        if (value && value->kind() == CellValue::Kind::integer) {
            v = static_cast<double>(*value->integerValue());
        } else {
            const auto decimal = context.decimalValue(value);
            if (!decimal)
                continue;
            v = decimal->toDouble();
        }
        if (v >= 0 && v < static_cast<double>(maxDateSerial + 1))
            serials.push_back(static_cast<std::int64_t>(std::floor(v)));
    }
}

WorkdayCalendar::WorkdayCalendar(const zedaridev::DateEpoch &epoch, WeekendMask weekend,
                                 std::vector<std::int64_t> holidays)
    : m_weekend(weekend)
    , m_workingPerWeek(7 - std::popcount(static_cast<unsigned>(weekend)))
    , m_epoch(epoch) {
    for (int first = 1; first <= 7; ++first) {
        std::uint8_t working = 0;
        for (int length = 0; length < 7; ++length) {
            m_partialWeeks[static_cast<std::size_t>((first - 1) * 7 + length)] = working;
            const int weekday = (first + length - 1) % 7 + 1;
            working = static_cast<std::uint8_t>(working + (isWeekend(m_weekend, weekday) ? 0 : 1));
        }
    }
    if (!std::is_sorted(holidays.begin(), holidays.end()))
        std::sort(holidays.begin(), holidays.end());
    holidays.erase(std::unique(holidays.begin(), holidays.end()), holidays.end());
    std::erase_if(holidays, [&](std::int64_t serial) {
        return isWeekend(m_weekend, weekdayOfSerial(serial));
    });
    m_workingHolidays = std::move(holidays);
}

const WorkdayCalendar &WorkdayCalendarCache::calendar(const zedaridev::DateEpoch &epoch,
                                                      WeekendMask weekend,
                                                      std::span<const std::int64_t> holidays,
                                                      const void *kept) {
    // Bit 0 of a mask is never set (weekdays are 1 to 7), so 128 entries cover every weekend.
    // The epoch is the calculation's own and never changes within it.
    if (m_byWeekend.empty())
        m_byWeekend.resize(128);
    Entry &entry = m_byWeekend[static_cast<std::size_t>(weekend >> 1)];
    if (kept != nullptr && entry.kept == kept)
        return *entry.calendar;
    if (entry.reusable && std::equal(entry.holidays.begin(), entry.holidays.end(),
                                     holidays.begin(), holidays.end())) {
        if (kept != nullptr)
            entry.kept = kept;
        return *entry.calendar;
    }
    entry.kept = kept;
    entry.reusable = holidays.size() <= maxKeptHolidays;
    entry.holidays.clear();
    if (entry.reusable)
        entry.holidays.assign(holidays.begin(), holidays.end());
    entry.calendar.emplace(epoch, weekend,
                           std::vector<std::int64_t>(holidays.begin(), holidays.end()));
    return *entry.calendar;
}

std::size_t WorkdayCalendarCache::bytes() const noexcept {
    std::size_t total = m_byWeekend.capacity() * sizeof(Entry);
    for (const Entry &entry : m_byWeekend)
        total += entry.holidays.capacity() * 2 * sizeof(std::int64_t);
    total += m_lists.size() * (sizeof(HolidayList) + 32) + m_listSerials * sizeof(std::int64_t);
    return total;
}

int WorkdayCalendar::weekdayOfSerial(std::int64_t serial) const {
    return m_epoch.isoWeekdayOfSerialDay(serial);
}

std::int64_t WorkdayCalendar::weekdaysFrom(int weekday, std::int64_t count) const {
    return (count / 7) * m_workingPerWeek
           + m_partialWeeks[static_cast<std::size_t>((weekday - 1) * 7 + count % 7)];
}

std::int64_t WorkdayCalendar::workingDays(std::int64_t first, std::int64_t last) const {
    const std::int64_t total = weekdaysFrom(weekdayOfSerial(first), last - first + 1);
    const auto lower = std::lower_bound(m_workingHolidays.begin(), m_workingHolidays.end(), first);
    const auto upper = std::upper_bound(lower, m_workingHolidays.end(), last);
    return total - (upper - lower);
}

std::optional<std::int64_t> WorkdayCalendar::addingWorkingDays(std::int64_t start,
                                                               std::int64_t days) const {
    if (days == 0)
        return start;
    const std::int64_t wanted = days < 0 ? -days : days;
    // The walk may take this many candidates before it leaves the serial range or the bound.
    const std::int64_t room = days > 0 ? maxDateSerial - start : start;
    const std::int64_t reach = std::min(maxCandidates, room);
    if (reach < 1 || m_workingPerWeek == 0)
        return std::nullopt;
    // Working days among the first n candidates.
    const auto within = [&](std::int64_t n) -> std::int64_t {
        if (n == 0)
            return 0;
        return days > 0 ? workingDays(start + 1, start + n) : workingDays(start - n, start - 1);
    };
    const auto candidate = [&](std::int64_t n) { return days > 0 ? start + n : start - n; };
    // The answer is the fewest candidates that hold `wanted` working days. Whole weeks are
    // skipped by arithmetic while more than a week's working days are missing (each jump stays
    // short of the goal in a regular calendar); the last few days and the holidays among them
    // are walked.
    std::int64_t taken = 0, found = 0;
    while (wanted - found > m_workingPerWeek) {
        const std::int64_t missing = wanted - found;
        const std::int64_t to = std::min(reach, taken + 7 * ((missing - 1) / m_workingPerWeek));
        const std::int64_t count = within(to);
        if (to == reach)
            return std::nullopt;
        taken = to;
        found = count;
    }
    // The walk meets the holidays in order, so one search finds the next one and each day
    // then compares with it alone: `next` is the position of the first holiday past the last
    // candidate taken, in the walk's direction, and lies outside the list when there is none.
    const auto &holidays = m_workingHolidays;
    const auto size = static_cast<std::ptrdiff_t>(holidays.size());
    std::ptrdiff_t next = 0;
    if (days > 0)
        next =
            std::upper_bound(holidays.begin(), holidays.end(), candidate(taken)) - holidays.begin();
    else
        next = std::lower_bound(holidays.begin(), holidays.end(), candidate(taken))
               - holidays.begin() - 1;
    // The weekday moves one day a candidate too.
    int weekday = weekdayOfSerial(candidate(taken));
    while (found < wanted) {
        if (++taken > reach)
            return std::nullopt;
        const std::int64_t serial = candidate(taken);
        weekday = days > 0 ? weekday % 7 + 1 : (weekday + 5) % 7 + 1;
        if (next >= 0 && next < size && holidays[static_cast<std::size_t>(next)] == serial) {
            next += days > 0 ? 1 : -1;
            continue;
        }
        found += isWeekend(m_weekend, weekday) ? 0 : 1;
    }
    return candidate(taken);
}

FormulaEvaluator::Value callWorkdayFunction(const SecondaryCall &call) {
    const bool international =
        call.id == FunctionId::networkdaysIntl || call.id == FunctionId::workdayIntl;
    const bool counting =
        call.id == FunctionId::networkdays || call.id == FunctionId::networkdaysIntl;

    if (call.count() < 1 || call.omitted(0))
        return ErrorValues::num();
    const auto x = call.number(0);
    if (!x)
        return ErrorValues::value();
    if (!(*x >= 0 && *x < static_cast<double>(maxDateSerial + 1)))
        return ErrorValues::num();
    const auto start = static_cast<std::int64_t>(std::floor(*x));

    if (call.count() < 2 || call.count() > (international ? 4u : 3u) || call.omitted(1))
        return ErrorValues::value();
    const auto y = call.number(1);
    if (!y || !std::isfinite(*y) || std::fabs(*y) > static_cast<double>(maxDateSerial))
        return ErrorValues::value();

    WeekendMask weekend = saturdaySunday;
    if (international && call.count() > 2 && !call.omitted(2)) {
        const CellValue *error = nullptr;
        const auto mask = weekendOfArgument(call, 2, error);
        if (!mask)
            return *error;
        weekend = *mask;
    }

    std::vector<std::int64_t> read;
    std::span<const std::int64_t> holidays;
    if (call.holidays) {
        holidays = *call.holidays;
    } else if (const std::size_t holidayIndex = international ? 3 : 2;
               call.count() > holidayIndex) {
        appendHolidaySerials(call.context, call.arrays[holidayIndex].values, read);
        holidays = read;
    }
    const WorkdayCalendar &calendar = call.context.workdayCalendars().calendar(
        call.context.workbook().epoch, weekend, holidays, call.holidays);

    if (counting) {
        const auto end = static_cast<std::int64_t>(std::floor(*y));
        if (end < 0 || std::llabs(end - start) > 100'000)
            return ErrorValues::num();
        const std::int64_t count = calendar.workingDays(std::min(start, end), std::max(start, end));
        return CellValue::integer(end < start ? -count : count);
    }
    if (std::fabs(*y) > 100'000)
        return ErrorValues::num();
    const auto days = static_cast<std::int64_t>(std::trunc(*y));
    const auto serial = calendar.addingWorkingDays(start, days);
    if (!serial)
        return ErrorValues::num();
    return CellValue::integer(*serial);
}

} // namespace excelengine::detail
