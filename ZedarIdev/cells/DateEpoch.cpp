#include "ZedarIdev/cells/DateEpoch.h"

namespace zedaridev {

std::optional<CivilDate> DateEpoch::dateOfSerialDay(std::int64_t serial) const noexcept {
    // The 1900 system counts a 29 February 1900 that never was: serial 60 is that day, and
    // serials 1 to 59 are one day further from the origin than their number says.
    if (isSystem1900() && serial >= 1 && serial <= 60) {
        if (serial == 60)
            return CivilDate::fromFields(1900, 2, 29);
        ++serial;
    }
    const auto origin = m_origin.dayNumber();
    std::int64_t day = 0;
    if (!origin || __builtin_add_overflow(*origin, serial, &day))
        return std::nullopt;
    return civilFromDays(day);
}

int DateEpoch::isoWeekdayOfSerialDay(std::int64_t serial) const noexcept {
    // Counted from the origin's weekday, so no day number is formed and none can overflow.
    const std::int64_t offset = ((serial % 7) + 7) % 7;
    return static_cast<int>((m_origin.isoWeekday() - 1 + offset) % 7) + 1;
}

} // namespace zedaridev
