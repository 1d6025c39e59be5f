#pragma once

#include <sys/resource.h>

namespace benchsupport {

/// User and system CPU time of the whole process so far, all threads together: with the wall
/// time it shows how much of a parallel run a busy machine held back.
inline double processCPUSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace benchsupport
