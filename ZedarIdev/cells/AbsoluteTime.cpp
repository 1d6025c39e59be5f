#include "ZedarIdev/cells/AbsoluteTime.h"

#include <chrono>

namespace zedaridev {

AbsoluteTime AbsoluteTime::now() noexcept {
    // The system clock counts from 1970-01-01 00:00:00 UTC (guaranteed since C++20).
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return AbsoluteTime{std::chrono::duration<double>(sinceEpoch).count()};
}

} // namespace zedaridev
