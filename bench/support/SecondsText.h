#pragma once

// Seconds as the drivers print them: three decimals and a point whatever the locale, so their
// lines read the same on every machine and scripts can parse them.

#include <charconv>
#include <string>

namespace benchsupport {

inline std::string secondsText(double seconds) {
    char text[32];
    const auto written =
        std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3);
    return std::string(text, written.ptr);
}

} // namespace benchsupport
