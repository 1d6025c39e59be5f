#pragma once

// The process's peak resident set, for the drivers that report it.

#include <charconv>
#include <fstream>
#include <string>

namespace benchsupport {

/// The VmHWM line of /proc/self/status in KiB, or -1 when it cannot be read.
inline long long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("VmHWM:"))
            continue;
        const std::size_t digits = line.find_first_of("0123456789");
        long long value = -1;
        if (digits != std::string::npos)
            std::from_chars(line.data() + digits, line.data() + line.size(), value);
        return value;
    }
    return -1;
}

} // namespace benchsupport
