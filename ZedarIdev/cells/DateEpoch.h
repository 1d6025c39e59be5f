#pragma once

#include "ZedarIdev/cells/CivilDate.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace zedaridev {

/// The origin of a workbook's serial numbers: the date whose serial is 0. The 1900 date system
/// (origin 1899-12-30) also counts a 29 February 1900 that never existed; see
/// `CivilDateTime::serialNumber` for dates to serials and `dateOfSerialDay` and
/// `isoWeekdayOfSerialDay` for the way back, which everything that reads a serial as a day
/// uses. Any origin may be held.
class DateEpoch {
public:
    /// The 1900 date system, which a workbook uses unless it says otherwise.
    constexpr DateEpoch() noexcept
        : m_origin(CivilDate::fromFields(1899, 12, 30)) {}
    explicit constexpr DateEpoch(CivilDate origin) noexcept
        : m_origin(origin) {}

    static constexpr DateEpoch system1900() noexcept { return DateEpoch(); }
    static constexpr DateEpoch system1904() noexcept {
        return DateEpoch(CivilDate::fromFields(1904, 1, 1));
    }

    constexpr const CivilDate &origin() const noexcept { return m_origin; }
    constexpr bool isSystem1900() const noexcept { return m_origin == system1900().m_origin; }
    constexpr bool isStandard() const noexcept {
        return isSystem1900() || m_origin == system1904().m_origin;
    }

    /// The date of the whole serial `serial`: the day `serial` days after the origin, except in
    /// the 1900 system, where serial 60 is its 29 February 1900 (held as its fields, see
    /// `CivilDate::fromFields`) and serials 1 to 59 fall one day later than their number says
    /// (1 is 1900-01-01, 59 is 1900-02-28, 61 is 1900-03-01). No result when the day number does
    /// not fit 64 bits.
    [[nodiscard]] std::optional<CivilDate> dateOfSerialDay(std::int64_t serial) const noexcept;
    /// The ISO weekday (1 Monday ... 7 Sunday) of the whole serial `serial`. Weekdays follow the
    /// serials, one a day from the origin's, the 1900 system's 29 February 1900 included: serial
    /// 60 is a Wednesday, and serials 1 to 59 fall one weekday before the dates their days are
    /// on the proleptic calendar (serial 1, 1900-01-01, is a Sunday).
    int isoWeekdayOfSerialDay(std::int64_t serial) const noexcept;

    friend constexpr bool operator==(const DateEpoch &, const DateEpoch &) noexcept = default;

private:
    CivilDate m_origin;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::DateEpoch> {
    std::size_t operator()(const zedaridev::DateEpoch &epoch) const noexcept {
        return std::hash<zedaridev::CivilDate>{}(epoch.origin());
    }
};
