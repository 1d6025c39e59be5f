#pragma once

// The process's resident set and its peak, for the drivers and benchmarks that report them.

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>

namespace benchsupport {

/// The value of a "Name:   123 kB" line of /proc/self/status in KiB, or -1 when it cannot be read.
inline long long statusKiB(std::string_view name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':')
            continue;
        const std::size_t digits = line.find_first_of("0123456789");
        long long value = -1;
        if (digits != std::string::npos)
            std::from_chars(line.data() + digits, line.data() + line.size(), value);
        return value;
    }
    return -1;
}

/// The VmHWM line of /proc/self/status in KiB, or -1 when it cannot be read.
inline long long peakResidentKiB() {
    return statusKiB("VmHWM");
}

/// The VmRSS line of /proc/self/status in KiB, or -1 when it cannot be read.
inline long long residentKiB() {
    return statusKiB("VmRSS");
}

/// Sets the peak back to the current resident set (Linux 4.0 and later), so that a later
/// `peakResidentKiB` shows the peak of what ran in between. False when the kernel refuses.
inline bool resetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

} // namespace benchsupport
