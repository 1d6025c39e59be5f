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

/// The Unicode encodings the codec handles itself; every other name goes to the converters.
/// Names compare as the converters compare them ("utf8" is UTF-8).
enum class UnicodeForm { utf8, utf16, utf16BigEndian, utf16LittleEndian, other };
UnicodeForm unicodeForm(const std::string &encodingName);

/// Strict decoding of a whole byte run in a named encoding: none when any byte sequence is not
/// valid in it (a sequence cut short by the end included). Throws
/// `SheetError::unsupportedFeature` for a name the converters do not know.
std::optional<std::string> decodeStrictly(std::span<const std::uint8_t> bytes,
                                          const std::string &encodingName);

/// The bytes of UTF-8 text in a named encoding. Strictly, none when some character has no
/// form in it; with `replacing`, such characters become the encoding's substitute and none
/// comes back only when the converter fails anyway. Throws `SheetError::unsupportedFeature`
/// for a name the converters do not know.
std::optional<std::string> encodeText(std::string_view utf8, const std::string &encodingName,
                                      bool replacing);

/// Appends the UTF-16 code units of UTF-8 text, two bytes each in the given order.
void appendUTF16(std::string &out, std::string_view utf8, bool bigEndian);

/// Formats dates with one pattern in the usual Unicode date-pattern syntax, locale en_US_POSIX,
/// time zone UTC. Not safe for use from two threads at once.
class DateFormatter {
public:
    explicit DateFormatter(const std::string &pattern);
    ~DateFormatter();
    DateFormatter(const DateFormatter &) = delete;
    DateFormatter &operator=(const DateFormatter &) = delete;

    /// The text of a date and time taken on a Gregorian calendar in UTC; none when the pattern
    /// was refused or the year lies beyond what the calendar places.
    [[nodiscard]] std::optional<std::string> format(const zedaridev::CivilDateTime &value) const;

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
};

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
