#pragma once

#include "ZedarIdev/cells/CivilDate.h"

#include <cstddef>
#include <functional>

namespace zedaridev {

/// The origin of a workbook's serial numbers: the date whose serial is 0. The 1900 date system
/// (origin 1899-12-30) also counts a 29 February 1900 that never existed; see
/// `CivilDateTime::serialNumber`. Any origin may be held.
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
