/*
 * Converts text between UTF-8 and named encodings, and dates between pattern text and civil
 * date-times, with ICU doing the work. Text goes through UTF-16 on the way, because ICU's
 * converters and date functions work on UTF-16 units. ICU handles are held in unique_ptrs whose
 * deleters close them, so early returns and throws release them. Formatting sets the fields on a
 * UTC calendar, takes its instant and formats that; parsing gets an instant from ICU and passes it
 * to civilDateTimeAt, which reads the fields back. Both change a calendar kept in the object
 * although the methods are const, so calls on one object must not overlap.
 */
#include "ZevuzOZA/detail/IcuText.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/Unicode.h"

#include <unicode/ucal.h>
#include <unicode/ucnv.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <cmath>
#include <iterator>
#include <new>
#include <vector>

namespace zevuzoza::detail {

namespace {

struct ConverterClose {
    void operator()(UConverter *converter) const noexcept { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

struct CalendarClose {
    void operator()(UCalendar *calendar) const noexcept { ucal_close(calendar); }
};
using Calendar = std::unique_ptr<UCalendar, CalendarClose>;

struct FormatClose {
    void operator()(UDateFormat *format) const noexcept { udat_close(format); }
};
using DateFormat = std::unique_ptr<UDateFormat, FormatClose>;

// The closing 0 is needed: the opening calls pass length -1, which makes ICU look for the
// terminator.
const UChar utcZone[] = {u'U', u'T', u'C', 0};

// Throws instead of returning null, so callers use the result without a check.
Calendar openUTCCalendar() {
    UErrorCode status = U_ZERO_ERROR;
    Calendar calendar(ucal_open(utcZone, -1, "en_US_POSIX", UCAL_GREGORIAN, &status));
    if (U_FAILURE(status) || !calendar)
        throw std::bad_alloc();
    return calendar;
}

} // namespace

// Opening a converter is the test of whether ICU knows the name. ICU's own name for that converter
// is then looked up in the standards' lists, so "utf8" comes back as "UTF-8".
std::optional<std::string> standardEncodingName(const std::string &name) {
    UErrorCode status = U_ZERO_ERROR;
    const Converter converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    status = U_ZERO_ERROR;
    const char *internal = ucnv_getName(converter.get(), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    for (const char *standard : {"MIME", "IANA"}) {
        // ICU functions return at once when handed a failed status, so without this reset a failed
        // MIME lookup would also spoil the IANA one.
        status = U_ZERO_ERROR;
        if (const char *found = ucnv_getStandardName(internal, standard, &status);
            U_SUCCESS(status) && found)
            return std::string(found);
    }
    // Neither standard names this encoding, so ICU's own name is the answer, copied before the
    // converter closes.
    return std::string(internal);
}

// The comparison ignores case and punctuation but resolves no aliases: "utf_16le" is UTF-16LE,
// while an unrelated alias of the same encoding gives `other`.
UnicodeForm unicodeForm(const std::string &encodingName) {
    const char *name = encodingName.c_str();
    if (ucnv_compareNames(name, "UTF-8") == 0)
        return UnicodeForm::utf8;
    if (ucnv_compareNames(name, "UTF-16") == 0)
        return UnicodeForm::utf16;
    if (ucnv_compareNames(name, "UTF-16BE") == 0)
        return UnicodeForm::utf16BigEndian;
    if (ucnv_compareNames(name, "UTF-16LE") == 0)
        return UnicodeForm::utf16LittleEndian;
    return UnicodeForm::other;
}

std::optional<std::string> encodeText(std::string_view utf8, const std::string &encodingName,
                                      bool replacing) {
    UErrorCode status = U_ZERO_ERROR;
    const Converter converter(ucnv_open(encodingName.c_str(), &status));
    if (U_FAILURE(status) || !converter)
        throw zedaridev::SheetError::unsupportedFeature("the text encoding \"" + encodingName
                                                        + "\" is not one this library can encode");
    // A new converter substitutes characters it cannot map, so only the strict case needs a
    // callback. STOP makes the conversion below fail at the first such character, which comes back
    // as none.
    if (!replacing) {
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &status);
        if (U_FAILURE(status))
            throw std::bad_alloc();
    }
    const std::u16string units = zedaridev::utf16FromUTF8(utf8);
    // The macro gives (units + 10) * largest character size, enough for the whole output in one
    // call: 3 units at 2 bytes each reserve 26 bytes.
    std::string bytes(
        static_cast<std::size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(
            static_cast<int32_t>(units.size()), ucnv_getMaxCharSize(converter.get()))),
        '\0');
    char *target = bytes.data();
    const UChar *source = units.data();
    // ICU moves `target` past the last byte it wrote, which gives the final size below. Flushing
    // marks the end of input, so the converter also writes any closing bytes it still owes.
    ucnv_fromUnicode(converter.get(), &target, bytes.data() + bytes.size(), &source,
                     units.data() + units.size(), nullptr, /*flush=*/true, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(target - bytes.data()));
    return bytes;
}

// Writes no byte order mark. U+00B7 becomes 00 B7 in big-endian order and B7 00 otherwise; a
// surrogate pair keeps its first unit first in both.
void appendUTF16(std::string &out, std::string_view utf8, bool bigEndian) {
    const std::u16string units = zedaridev::utf16FromUTF8(utf8);
    out.reserve(out.size() + 2 * units.size());
    for (const char16_t unit : units) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
}

std::optional<std::string> decodeStrictly(std::span<const std::uint8_t> bytes,
                                          const std::string &encodingName) {
    UErrorCode status = U_ZERO_ERROR;
    const Converter converter(ucnv_open(encodingName.c_str(), &status));
    if (U_FAILURE(status) || !converter)
        throw zedaridev::SheetError::unsupportedFeature("the text encoding \"" + encodingName
                                                        + "\" is not one this library can decode");
    // By default ICU puts a replacement character where bytes are invalid; STOP turns that into a
    // failure.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    if (U_FAILURE(status))
        throw std::bad_alloc();
    // Every byte gives at most two UTF-16 units in the encodings ICU converts to Unicode.
    std::u16string units(bytes.size() * 2 + 2, u'\0');
    const char *source = reinterpret_cast<const char *>(bytes.data());
    const char *const sourceEnd = source + bytes.size();
    UChar *target = units.data();
    // Flushing tells ICU that no bytes follow, so a sequence cut off at the end is an error and
    // not held back for a next call.
    ucnv_toUnicode(converter.get(), &target, units.data() + units.size(), &source, sourceEnd,
                   nullptr, /*flush=*/true, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    units.resize(static_cast<std::size_t>(target - units.data()));
    return zedaridev::utf8FromUTF16(units);
}

// Defined here so that the header needs no ICU types. The calendar is scratch space, reused to
// avoid opening one per call.
struct DateFormatter::Handles {
    DateFormat format;
    Calendar calendar;
};

DateFormatter::DateFormatter(const std::string &pattern)
    : m_handles(std::make_unique<Handles>()) {
    const std::u16string units = zedaridev::utf16FromUTF8(pattern);
    UErrorCode status = U_ZERO_ERROR;
    // UDAT_PATTERN as both styles makes ICU use the pattern argument. A refused pattern does not
    // throw: the format stays null and `format` returns none for every value.
    m_handles->format.reset(udat_open(UDAT_PATTERN, UDAT_PATTERN, "en_US_POSIX", utcZone, -1,
                                      units.data(), static_cast<int32_t>(units.size()), &status));
    if (U_FAILURE(status))
        m_handles->format.reset();
    m_handles->calendar = openUTCCalendar();
}

// Defaulted here, where Handles is complete, because the unique_ptr must be able to delete it.
DateFormatter::~DateFormatter() = default;

std::optional<std::string> DateFormatter::format(const zedaridev::CivilDateTime &value) const {
    // Years the calendar places without overflow, far beyond any date a sheet holds.
    constexpr std::int64_t furthestYear = 200'000;
    // The year is checked before it is narrowed to 32 bits below.
    if (!m_handles->format || value.date.year() > furthestYear || value.date.year() < -furthestYear)
        return std::nullopt;
    UCalendar *calendar = m_handles->calendar.get();
    // Clears what the previous call left, so the instant depends on this value alone.
    ucal_clear(calendar);
    // The extended year is signed and needs no era: 0 is 1 BC.
    ucal_set(calendar, UCAL_EXTENDED_YEAR, static_cast<int32_t>(value.date.year()));
    // ICU counts months from 0, so January goes in as 0.
    ucal_set(calendar, UCAL_MONTH, static_cast<int32_t>(value.date.month() - 1));
    ucal_set(calendar, UCAL_DATE, static_cast<int32_t>(value.date.day()));
    ucal_set(calendar, UCAL_HOUR_OF_DAY, static_cast<int32_t>(value.time.hour));
    ucal_set(calendar, UCAL_MINUTE, static_cast<int32_t>(value.time.minute));
    ucal_set(calendar, UCAL_SECOND, static_cast<int32_t>(value.time.second));
    // Anything finer than a millisecond is cut off, not rounded: 123,456,789 ns becomes 123 ms.
    ucal_set(calendar, UCAL_MILLISECOND, static_cast<int32_t>(value.time.nanosecond / 1'000'000));
    UErrorCode status = U_ZERO_ERROR;
    const UDate instant = ucal_getMillis(calendar, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Text longer than 256 units makes ICU report an overflow, and the result is none. Exactly 256
    // units still pass, because the length is given explicitly and no terminator is needed.
    UChar buffer[256];
    const int32_t length = udat_format(m_handles->format.get(), instant, buffer,
                                       static_cast<int32_t>(std::size(buffer)), nullptr, &status);
    if (U_FAILURE(status) || length > static_cast<int32_t>(std::size(buffer)))
        return std::nullopt;
    return zedaridev::utf8FromUTF16(std::u16string_view(buffer, static_cast<std::size_t>(length)));
}

struct DateParser::Handles {
    DateFormat format;
    Calendar calendar;
};

// Strict parsing makes 31 February a failure where a lenient parser would roll it over into March.
DateParser::DateParser(const std::string &pattern)
    : m_handles(std::make_unique<Handles>())
    , m_pattern(zedaridev::utf16FromUTF8(pattern)) {
    UErrorCode status = U_ZERO_ERROR;
    m_handles->format.reset(udat_open(UDAT_PATTERN, UDAT_PATTERN, "en_US_POSIX", utcZone, -1,
                                      m_pattern.data(), static_cast<int32_t>(m_pattern.size()),
                                      &status));
    if (U_FAILURE(status))
        m_handles->format.reset(); // a pattern ICU refuses matches nothing
    else
        udat_setLenient(m_handles->format.get(), false);
    m_handles->calendar = openUTCCalendar();
}

DateParser::~DateParser() = default;

// Copies the opened format with its strict setting, so the pattern is not compiled again. A
// refused pattern stays refused in the copy. The calendar is opened anew, since its contents are
// only scratch.
std::unique_ptr<DateParser> DateParser::clone() const {
    std::unique_ptr<DateParser> copy(new DateParser());
    copy->m_pattern = m_pattern;
    copy->m_handles = std::make_unique<Handles>();
    if (m_handles->format) {
        UErrorCode status = U_ZERO_ERROR;
        copy->m_handles->format.reset(udat_clone(m_handles->format.get(), &status));
        if (U_FAILURE(status))
            throw std::bad_alloc();
    }
    copy->m_handles->calendar = openUTCCalendar();
    return copy;
}

std::optional<zedaridev::CivilDateTime> DateParser::parse(std::string_view text) const {
    if (!m_handles->format)
        return std::nullopt;
    const std::u16string units = zedaridev::utf16FromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    int32_t position = 0;
    const UDate date = udat_parse(m_handles->format.get(), units.data(),
                                  static_cast<int32_t>(units.size()), &position, &status);
    // ICU stops where the pattern is satisfied and ignores the rest, so the end position must be
    // checked: "01/02/2024x" under dd/MM/yyyy stops at 10 of 11 units and is refused.
    if (U_FAILURE(status) || position != static_cast<int32_t>(units.size()))
        return std::nullopt;
    return civilDateTimeAt(date, m_handles->calendar.get());
}

std::optional<zedaridev::CivilDateTime> civilDateTimeAt(double milliseconds, void *calendarHandle) {
    auto *calendar = static_cast<UCalendar *>(calendarHandle);
    // The instants a date value is read for: about 273,000 years either side of 1970.
    constexpr double furthest = 8.64e15;
    // NaN compares false with any limit, so it needs the finite test. The limit is 100,000,000
    // days of 86,400,000 ms.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > furthest)
        return std::nullopt;
    // Declared outside the branch so that a calendar opened here lives until the fields are read.
    Calendar own;
    if (!calendar) {
        own = openUTCCalendar();
        calendar = own.get();
    }
    UErrorCode status = U_ZERO_ERROR;
    ucal_setMillis(calendar, milliseconds, &status);
    // The reads share one status, and ICU skips its work once that has failed, so the single check
    // after the last read covers them all.
    const auto field = [&](UCalendarDateFields which) {
        return static_cast<std::int64_t>(ucal_get(calendar, which, &status));
    };
    const std::int64_t year = field(UCAL_EXTENDED_YEAR);
    const std::int64_t month = field(UCAL_MONTH) + 1;
    const std::int64_t day = field(UCAL_DATE);
    zedaridev::TimeOfDay time;
    time.hour = field(UCAL_HOUR_OF_DAY);
    time.minute = field(UCAL_MINUTE);
    time.second = field(UCAL_SECOND);
    time.nanosecond = field(UCAL_MILLISECOND) * 1'000'000;
    if (U_FAILURE(status))
        return std::nullopt;
    const std::optional<zedaridev::CivilDate> date =
        zedaridev::CivilDate::fromParts(year, month, day);
    // CivilDate has the last word: a date it does not accept gives none.
    if (!date)
        return std::nullopt;
    return zedaridev::CivilDateTime{*date, time};
}

} // namespace zevuzoza::detail
