#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/DateEpoch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace excelengine::detail {

/// A weekend as a set of ISO weekdays: bit d (1 Monday ... 7 Sunday) set for a weekend day.
using WeekendMask = std::uint8_t;
inline constexpr WeekendMask saturdaySunday = (1u << 6) | (1u << 7);

/// Working days between serials, by whole weeks and at most six single days. Weekdays follow
/// the serials (so serial 60 of the 1900 system, its 29 February 1900, is a Wednesday and 59 a
/// Tuesday). Holidays are a sorted list without repeats; only those on working weekdays count.
class WorkdayCalendar {
public:
    WorkdayCalendar(const zedaridev::DateEpoch &epoch, WeekendMask weekend,
                    std::vector<std::int64_t> holidays);

    /// Working days among the serials first..last (first <= last, both in [0, maxDateSerial]).
    std::int64_t workingDays(std::int64_t first, std::int64_t last) const;
    /// The serial `days` working days after (before, when negative) `start`, not counting the
    /// start; none when the walk would leave [0, maxDateSerial] or take more than
    /// `maxCandidates` days.
    std::optional<std::int64_t> addingWorkingDays(std::int64_t start, std::int64_t days) const;

    static constexpr std::int64_t maxCandidates = 700'000;

private:
    // Working weekdays among `count` days whose first has the ISO weekday `weekday`.
    std::int64_t weekdaysFrom(int weekday, std::int64_t count) const;
    int weekdayOfSerial(std::int64_t serial) const;

    WeekendMask m_weekend;
    int m_workingPerWeek;
    zedaridev::DateEpoch m_epoch;
    // Working days among the first n days (n below 7) of a run that starts on ISO weekday d,
    // at (d - 1) * 7 + n.
    std::array<std::uint8_t, 49> m_partialWeeks{};
    std::vector<std::int64_t> m_workingHolidays; // holidays on working weekdays, sorted
};

/// The working-day calendars of one calculation, the last one per weekend: formulas that
/// share a weekend and a holiday list (one list for a whole column is the usual case) sort and
/// filter the list once. Lists longer than `maxKeptHolidays` are not kept.
class WorkdayCalendarCache {
public:
    static constexpr std::size_t maxKeptHolidays = 4'096;

    WorkdayCalendarCache() = default;
    // What the cache keeps is found by the addresses of the values a calculation keeps, which
    // stay where they are when the calculation is moved but not in a copy: a copy starts empty.
    WorkdayCalendarCache(const WorkdayCalendarCache &) {}
    WorkdayCalendarCache &operator=(const WorkdayCalendarCache &other) {
        if (this != &other)
            *this = WorkdayCalendarCache();
        return *this;
    }
    WorkdayCalendarCache(WorkdayCalendarCache &&) = default;
    WorkdayCalendarCache &operator=(WorkdayCalendarCache &&) = default;

    /// The calendar of the weekend and the holidays as read (in any order, with repeats). The
    /// reference holds until the next call. `kept` is the list the holidays are, when they are
    /// the serials of a `holidayList` (which never change): the calendar last made from that
    /// list is then found without comparing the serials.
    const WorkdayCalendar &calendar(const zedaridev::DateEpoch &epoch, WeekendMask weekend,
                                    std::span<const std::int64_t> holidays,
                                    const void *kept = nullptr);

    /// A holiday argument read once: the first error among its values, or the serials of the
    /// values that hold one.
    struct HolidayList {
        const zedaridev::CellValue *error = nullptr; // points into the values read
        std::vector<std::int64_t> serials;
    };
    /// The list of a range's values that the calculation keeps for its life, made on the first
    /// call by `read(values, list)`; later calls with the same values give the same list.
    template <typename Read>
    const HolidayList &
    holidayList(const std::vector<std::optional<zedaridev::CellValue>> &values, Read &&read) {
        // A column of formulas asks for one list over and over.
        if (m_lastValues == &values)
            return *m_lastList;
        auto found = m_lists.find(&values);
        if (found == m_lists.end()) {
            HolidayList list;
            read(values, list);
            m_listSerials += list.serials.size();
            found = m_lists.emplace(&values, std::move(list)).first;
        }
        m_lastValues = &values;
        m_lastList = &found->second;
        return found->second;
    }

    /// An estimate of the memory held.
    std::size_t bytes() const noexcept;

private:
    struct Entry {
        std::vector<std::int64_t> holidays; // as read
        const void *kept = nullptr;         // the kept list they equal, if any
        std::optional<WorkdayCalendar> calendar;
        bool reusable = false;
    };
    std::vector<Entry> m_byWeekend; // indexed by the mask without its unused bit 0
    // By the address of the kept values they were read from, which never move or change; the
    // map's entries stay where they are.
    std::unordered_map<const void *, HolidayList> m_lists;
    const void *m_lastValues = nullptr;
    const HolidayList *m_lastList = nullptr;
    std::size_t m_listSerials = 0;
};

} // namespace excelengine::detail
