#include "ZedarIdev/cells/DateEpoch.h"

#include "ZedarIdev/cells/detail/DayArithmetic.h"

namespace zedaridev {

std::optional<CivilDate> DateEpoch::dateOfSerialDay(std::int64_t serial) const noexcept {
    if (isSystem1900()) {
        if (serial == detail::leapDay1900Serial)
            return detail::leapDay1900;
        serial = detail::daysOfSerial1900(serial);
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
