#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/xml/OOXMLEscape.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

/// Helpers for the tables the corpus tests compare against, made by scripts beside the tests.
namespace dovevadaz::testsupport {

using zedaridev::testsupport::unescaped;

/// True when the text holds an escape of the form _xHHHH_, which the peer decodes and this
/// library's readers keep as written.
inline bool holdsEscape(std::string_view text) {
    const auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (std::size_t i = 0; i + 7 <= text.size(); ++i)
        if (text[i] == '_' && text[i + 1] == 'x' && isHex(text[i + 2]) && isHex(text[i + 3])
            && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_')
            return true;
    return false;
}

/// A millisecond in days: dates and times match when their serial numbers are this close.
inline constexpr double millisecondInDays = 1.0 / 86'400'000.0;

/// Empty when the value matches a peer table's row (kind and value columns), else what differs.
/// Numbers compare numerically, dates, times and durations by serial number to the millisecond,
/// texts exactly or after decoding _xHHHH_ escapes. The peer misses date codes written in upper
/// case alone, so a temporal value under such a format (`numberFormat`) compares as a number.
inline std::string cellValueDifference(const zedaridev::CellValue *ours, const std::string &kind,
                                       const std::string &peerText,
                                       const zedaridev::DateEpoch &epoch,
                                       const std::string &numberFormat) {
    const std::string peer = unescaped(peerText);
    const std::string shown = ours ? ours->displayText() : "(no value)";
    // The peer reads an empty `v` of a text formula result as no value; the cached value here
    // is the empty text.
    if (kind == "z")
        return !ours || ours->plainText() == std::optional<std::string>("") ? ""
                                                                            : "a value " + shown;
    if (!ours)
        return "no value, the peer has " + kind + " " + peer;
    if (kind == "n") {
        const std::optional<double> expected = zedaridev::parseDouble(peer);
        // The peer misses date and time codes written in upper case alone ("D", "[H]", "YYMM")
        // and reads such cells as numbers.
        if (ours->isTemporal()
            && (numberFormat.size() == 1
                || numberFormat.find_first_of("dmhys") == std::string::npos)) {
            const std::optional<double> serial = ours->serialNumber(epoch);
            return expected && serial && std::fabs(*expected - *serial) <= millisecondInDays
                       ? ""
                       : "the value " + shown;
        }
        const std::optional<double> value = ours->doubleValue();
        return expected && value && *expected == *value ? "" : "the number " + shown;
    }
    if (kind == "s") {
        const std::optional<std::string> text = ours->plainText();
        if (!text)
            return "not a text: " + shown;
        if (*text == peer
            || (holdsEscape(*text) && zedaridev::OOXMLEscape::unescape(*text) == peer))
            return "";
        return "the text " + *text;
    }
    if (kind == "b")
        return ours->boolValue() == std::optional<bool>(peer == "1") ? "" : "the value " + shown;
    if (kind == "e")
        return ours->errorCode() == std::optional<std::string>(peer) ? "" : "the value " + shown;
    if (kind == "d") {
        const std::optional<double> expected = zedaridev::parseDouble(peer);
        const std::optional<double> serial = ours->serialNumber(epoch);
        return expected && serial && std::fabs(*expected - *serial) <= millisecondInDays
                   ? ""
                   : "the value " + shown;
    }
    return "an unknown kind " + kind;
}

} // namespace dovevadaz::testsupport
