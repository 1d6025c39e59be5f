#pragma once

#include "ZedarIdev/cells/CivilDateTime.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zevuzoza::detail {

/// The converters' standard (MIME, else IANA) name of an encoding, or none when they do not
/// know the name.
std::optional<std::string> standardEncodingName(const std::string &name);

/// Strict decoding of a whole byte run in a named encoding: none when any byte sequence is not
/// valid in it (a sequence cut short by the end included). Throws
/// `SheetError::unsupportedFeature` for a name the converters do not know.
std::optional<std::string> decodeStrictly(std::span<const std::uint8_t> bytes,
                                          const std::string &encodingName);

/// A date parser for one pattern in the usual Unicode date-pattern syntax: locale en_US_POSIX,
/// time zone UTC, not lenient, and the whole text must match. Not safe for use from two threads
/// at once; `clone` gives an independent copy.
class DateParser {
public:
    explicit DateParser(const std::string &pattern);
    ~DateParser();
    DateParser(const DateParser &) = delete;
    DateParser &operator=(const DateParser &) = delete;
    std::unique_ptr<DateParser> clone() const;

    /// The date and time the whole text names, read on a Gregorian calendar in UTC; none when
    /// the pattern rejects the text or the date is outside what `CivilDate` holds.
    [[nodiscard]] std::optional<zedaridev::CivilDateTime> parse(std::string_view text) const;

private:
    DateParser() = default;
    struct Handles;
    std::unique_ptr<Handles> m_handles;
    std::u16string m_pattern;
};

/// The calendar fields of a point in time (milliseconds since 1970-01-01 in UTC) on a Gregorian
/// calendar in UTC, through `calendar` (an ICU calendar handle; a fresh one when null).
std::optional<zedaridev::CivilDateTime> civilDateTimeAt(double milliseconds,
                                                        void *calendar = nullptr);

} // namespace zevuzoza::detail
