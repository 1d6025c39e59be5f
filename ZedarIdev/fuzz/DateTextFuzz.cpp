// Feeds arbitrary text to the ISO 8601 date, time and date-time readers. Whatever they accept must
// be in range and read back to the same value from its own text.
#include "ZedarIdev/cells/CivilDateTime.h"
#include "ZedarIdev/fuzz/FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using fuzzsupport::require;

bool inRange(const zedaridev::TimeOfDay &time) {
    return time.hour >= 0 && time.hour <= 23 && time.minute >= 0 && time.minute <= 59
           && time.second >= 0 && time.second <= 59 && time.nanosecond >= 0
           && time.nanosecond < 1'000'000'000 && time.nanosecond % 1'000'000 == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace zedaridev;
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    if (const auto date = CivilDate::parseISO8601(text)) {
        require(CivilDate::fromParts(date->year(), date->month(), date->day()) == *date);
        require(CivilDate::parseISO8601(date->iso8601Text()) == *date);
    }
    if (const auto time = TimeOfDay::parseISO8601(text)) {
        require(inRange(*time));
        require(TimeOfDay::parseISO8601(time->iso8601Text()) == *time);
        require(TimeOfDay::fromDayFraction(time->dayFraction()) == *time);
    }
    if (const auto dateTime = CivilDateTime::parseISO8601(text)) {
        require(inRange(dateTime->time));
        require(CivilDateTime::parseISO8601(dateTime->iso8601Text()) == *dateTime);
    }
    return 0;
}
