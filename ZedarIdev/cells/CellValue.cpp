/*
 * Builds cell values and reads them back, converting between them and plain text, serial day
 * numbers and ISO 8601 text. The static factories test a value's fields and either pack it into
 * the 16 bytes or hand a freshly made box over to it. Readers go the other way: they check the
 * kind first, then, for numbers, dates and times, whether the value is boxed, and then unpack the
 * bits or cast the box to its payload type. That cast is unchecked, so a factory and the readers
 * of its kind must agree on the payload type. Equality relies on the factories choosing the
 * encoding from the value alone, and hashing works on the logical fields. Formula payloads are
 * reached through the functions in `detail`.
 */
#include "ZedarIdev/cells/CellValue.h"

#include "ZedarIdev/cells/detail/CellPayload.h"
#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"

#include <cmath>
#include <limits>

namespace zedaridev {

using detail::CellBox;
using detail::CellPayload;

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

// Decides between the inline and the boxed encoding of a time. A second of 60 or an hour of 24
// fails here, and such a time goes into a box with its fields as given.
bool timeInRange(const TimeOfDay &time) noexcept {
    return time.hour >= 0 && time.hour <= 23 && time.minute >= 0 && time.minute <= 59
           && time.second >= 0 && time.second <= 59 && time.nanosecond >= 0
           && time.nanosecond < nanosecondsPerSecond;
}

// Gives nanoseconds since midnight. 01:02:03 and 4 ns is (1 * 60 + 2) * 60 + 3 = 3723 seconds, so
// 3723000000004. The fields must have passed `timeInRange`: the result then stays below 86400 *
// 10^9, far inside 64 bits, and `unpackTime` gets the same fields back.
std::uint64_t packTime(const TimeOfDay &time) noexcept {
    return static_cast<std::uint64_t>(((time.hour * 60 + time.minute) * 60 + time.second)
                                          * nanosecondsPerSecond
                                      + time.nanosecond);
}

// The inverse of `packTime`: 3723000000004 splits into 3723 seconds and 4 ns, then 3723 / 3600 = 1
// hour, 62 % 60 = 2 minutes and 3723 % 60 = 3 seconds.
TimeOfDay unpackTime(std::uint64_t bits) noexcept {
    const auto nanos = static_cast<std::int64_t>(bits);
    const std::int64_t seconds = nanos / nanosecondsPerSecond;
    return {seconds / 3600, (seconds / 60) % 60, seconds % 60, nanos % nanosecondsPerSecond};
}

// The cast is not checked. `payload` must be non-null and hold exactly the `T` its kind was boxed
// with, so callers test the kind first. The reference lives as long as the box.
template <typename T>
const T &unbox(const CellPayload *payload) noexcept {
    return static_cast<const CellBox<T> *>(payload)->value;
}

// A static string, so that `textOf` can return a reference, and `textView` a view, that outlives
// the call even when there is no box.
const std::string &emptyText() noexcept {
    static const std::string empty;
    return empty;
}

// The text of `text` and `error` values; an empty text is a null box.
const std::string &textOf(const CellPayload *payload) noexcept {
    return payload ? unbox<std::string>(payload) : emptyText();
}

// A null box is the empty rich text. Otherwise the span points into the box and must not outlive
// the value that holds it.
std::span<const TextRun> runsOf(const CellPayload *payload) noexcept {
    if (!payload)
        return {};
    return unbox<std::vector<TextRun>>(payload);
}

// Unlike `textOf` and `runsOf`, this has no null case: a value of kind `formula` must carry a box.
const CellPayload &formulaOf(const CellPayload *payload) noexcept {
    return *payload;
}

std::string joinedRuns(std::span<const TextRun> runs) {
    std::string result;
    for (const TextRun &run : runs)
        result += run.text;
    return result;
}

std::string twoDigits(std::int64_t value) {
    std::string text = std::to_string(value);
    if (text.size() < 2)
        text.insert(0, 2 - text.size(), '0');
    return text;
}

// The plain text of a duration: "[N day(s), ]H:MM:SS[.ffffff]", days rounded toward negative
// infinity so the clock part is never negative (-1 s is "-1 days, 23:59:59").
std::string durationText(const Duration &duration) {
    // Traced for -1 s: total / 86400 floors to -1 day, rest is -1 + 86400 = 86399, which gives 23
    // hours, 59 minutes and 59 seconds.
    const double total = static_cast<double>(duration.seconds())
                         + static_cast<double>(duration.attoseconds()) / 1e18;
    const double dayCount = std::floor(total / 86400.0);
    const double rest = total - dayCount * 86400.0;
    const auto whole = static_cast<std::int64_t>(rest);
    const std::int64_t minutes = (whole / 60) % 60;
    const std::int64_t hours = whole / 3600;
    // Takes off the whole minutes only, so the fraction of a second stays in `seconds`.
    const double seconds = rest - static_cast<double>((whole / 60) * 60);

    std::string secondsText;
    if (seconds == std::floor(seconds)) {
        secondsText = twoDigits(static_cast<std::int64_t>(seconds));
    } else {
        // Two digits, a point and six decimals make nine characters: 5.25 gives "5.250000", which
        // is padded to "05.250000".
        secondsText = fixedDoubleText(seconds, 6);
        if (secondsText.size() < 9)
            secondsText.insert(0, 9 - secondsText.size(), '0');
    }
    std::string result;
    // |total| stays below 2^63 / 86400 days, so the day count fits 64 bits.
    const auto days = static_cast<std::int64_t>(dayCount);
    if (days != 0) {
        result += std::to_string(days);
        result += days == 1 ? " day, " : " days, ";
    }
    result += std::to_string(hours);
    result += ':';
    result += twoDigits(minutes);
    result += ':';
    result += secondsText;
    return result;
}

// Whole numbers below 1e16 keep one decimal, so 3 reads "3.0" here, while `editText` gives "3".
// From 1e16 on, the shortest text takes over.
std::string numberText(const Decimal &value) {
    const double number = value.toDouble();
    if (std::isfinite(number) && number == std::nearbyint(number) && std::fabs(number) < 1e16)
        return fixedDoubleText(number, 1);
    return shortestDoubleText(number);
}

// Reads what follows "PT" as pairs of a number and a unit and adds them up in seconds: "1H30M" is
// 3600 + 30 * 60 = 5400 s, or 5400000 ms. A sign is refused, as the number scan takes digits and
// points alone.
std::optional<Duration> parseISODuration(std::string_view rest) {
    if (rest.empty())
        return std::nullopt;
    double totalSeconds = 0;
    std::size_t i = 0;
    while (i < rest.size()) {
        const std::size_t start = i;
        while (i < rest.size() && ((rest[i] >= '0' && rest[i] <= '9') || rest[i] == '.'))
            ++i;
        if (i == start || i == rest.size())
            return std::nullopt; // a unit without a number, or a number without a unit
        // The scan above lets a run with several points through, so whether the run is a number is
        // left to `parseDouble`.
        const auto number = parseDouble(rest.substr(start, i - start));
        if (!number)
            return std::nullopt;
        double factor = 0;
        switch (rest[i]) {
        case 'H':
            factor = 3600;
            break;
        case 'M':
            factor = 60;
            break;
        case 'S':
            factor = 1;
            break;
        default:
            return std::nullopt;
        }
        totalSeconds += *number * factor;
        ++i;
    }
    // The length is kept to the millisecond: 0.0006 s is 0.6 ms and becomes 1 ms. A total with no
    // millisecond count gives no duration.
    const auto milliseconds = roundedHalfAwayFromZero(totalSeconds * 1000.0);
    if (!milliseconds)
        return std::nullopt;
    return Duration::fromMilliseconds(*milliseconds);
}

} // namespace

const std::array<std::string_view, 7> &CellValue::errorCodes() noexcept {
    static constexpr std::array<std::string_view, 7> codes = {
        "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
    return codes;
}

// ---- Life cycle ------------------------------------------------------------------------------

void CellValue::retainBox() const noexcept {
    (void)RcPtr<const CellPayload>(m_box).detach();
}

// `adopt` takes over the reference this value already holds instead of adding one, so `reset`
// gives up exactly that one. `m_box` still has the old address afterwards; the caller, `release`,
// checks for null before and clears it after.
void CellValue::releaseBox() noexcept {
    RcPtr<const CellPayload>::adopt(m_box).reset();
}

// The empty text has no string to change and is refused like a shared one. A caller that empties
// the string must put the null box back, as `modifyUnsharedText` does, to keep the one encoding of
// an empty text.
std::string *CellValue::unsharedText() noexcept {
    if (kind() != Kind::text || m_box == nullptr || !m_box->isUniquelyReferenced())
        return nullptr;
    // Boxes are made as mutable objects and only handed out as const to keep copies from
    // changing what they share; with no other copy there is nobody to surprise.
    auto *box = static_cast<const CellBox<std::string> *>(m_box);
    return &const_cast<CellBox<std::string> *>(box)->value;
}

// A null payload is valid just for `text`, `error` and `richText`, whose readers treat it as
// empty. The default value being overwritten has a null box, so no reference is lost.
CellValue CellValue::boxed(Kind kind, const CellPayload *payload) noexcept {
    // Takes over one reference to `payload`.
    CellValue value;
    value.m_box = payload;
    value.m_kind = static_cast<std::uint8_t>(kind);
    value.m_boxed = 1;
    return value;
}

// `T` must be the type the readers of `kind` unbox: `std::string` for text and errors,
// `std::vector<TextRun>` for rich text, `Decimal`, `CivilDateTime`, `TimeOfDay` or `Duration` for
// the others. `detach` passes the box's reference on to the value. `boxed` is private, so this
// free function goes through the friend `CellValueAccess`.
template <typename T>
static CellValue makeBoxed(CellValue::Kind kind, T payload) {
    return detail::CellValueAccess::makeBoxed(
        kind, RcPtr<const CellPayload>(new CellBox<T>(std::move(payload))).detach());
}

// ---- Construction ----------------------------------------------------------------------------

CellValue CellValue::text(std::string text) {
    // An empty text takes no allocation and has the same bytes as a default-constructed value.
    if (text.empty())
        return boxed(Kind::text, nullptr);
    return makeBoxed(Kind::text, std::move(text));
}

CellValue CellValue::textFromPool(std::string text) {
    if (text.empty())
        return boxed(Kind::text, nullptr);
    // Readers do not tell this box from a heap one: `textOf` casts both to `CellBox<std::string>`,
    // so `PooledTextBox` has to remain one.
    return detail::CellValueAccess::makeBoxed(
        Kind::text, RcPtr<const CellPayload>(new detail::PooledTextBox(std::move(text))).detach());
}

CellValue CellValue::textFromPool(std::string_view text) {
    if (text.empty())
        return boxed(Kind::text, nullptr);
    return detail::CellValueAccess::makeBoxed(
        Kind::text,
        RcPtr<const CellPayload>(new detail::PooledTextBox(std::in_place, text)).detach());
}

CellValue CellValue::error(std::string code) {
    if (code.empty())
        return boxed(Kind::error, nullptr);
    return makeBoxed(Kind::error, std::move(code));
}

CellValue CellValue::integer(std::int64_t value) noexcept {
    CellValue result;
    result.m_kind = static_cast<std::uint8_t>(Kind::integer);
    // A default value is marked as boxed, so each inline factory must clear this flag. Left set,
    // the destructor would take the bits for a box address and release it.
    result.m_boxed = 0;
    result.m_bits = static_cast<std::uint64_t>(value);
    return result;
}

CellValue CellValue::boolean(bool value) noexcept {
    CellValue result;
    result.m_kind = static_cast<std::uint8_t>(Kind::boolean);
    result.m_boxed = 0;
    // Stored as exactly 0 or 1, since equality compares the raw bits.
    result.m_bits = value ? 1 : 0;
    return result;
}

CellValue CellValue::number(const Decimal &value) {
    const Decimal::Coefficient coefficient = value.coefficient();
    // A coefficient past 64 bits does not fit `m_bits`. Otherwise the sign goes to `m_small1` and
    // the exponent to `m_wide`: -2.5 is stored as 25, 1 and -1.
    if (coefficient > std::numeric_limits<std::uint64_t>::max())
        return makeBoxed(Kind::number, value);
    CellValue result;
    result.m_kind = static_cast<std::uint8_t>(Kind::number);
    result.m_boxed = 0;
    result.m_bits = static_cast<std::uint64_t>(coefficient);
    result.m_small1 = value.isNegative() ? 1 : 0;
    result.m_wide = value.exponent();
    return result;
}

CellValue CellValue::date(const CivilDateTime &value) {
    const CivilDate &day = value.date;
    // Tests whether the fields fit their slots (32 bits for the year, 8 each for month and day),
    // not whether the day exists. 1900-02-29 therefore stays inline, with its fields unchanged.
    const bool inlineable = day.year() >= std::numeric_limits<std::int32_t>::min()
                            && day.year() <= std::numeric_limits<std::int32_t>::max()
                            && day.month() >= 0 && day.month() <= 255 && day.day() >= 0
                            && day.day() <= 255 && timeInRange(value.time);
    if (!inlineable)
        return makeBoxed(Kind::date, value);
    CellValue result;
    result.m_kind = static_cast<std::uint8_t>(Kind::date);
    result.m_boxed = 0;
    result.m_bits = packTime(value.time);
    result.m_small1 = static_cast<std::uint8_t>(day.month());
    result.m_small2 = static_cast<std::uint8_t>(day.day());
    result.m_wide = static_cast<std::int32_t>(day.year());
    return result;
}

CellValue CellValue::date(const CivilDate &value) {
    return date(CivilDateTime{value, {}});
}

std::optional<CellValue> CellValue::date(AbsoluteTime instant, const TimeZone &timeZone) {
    const auto dateTime = CivilDateTime::fromAbsoluteTime(instant, timeZone);
    if (!dateTime)
        return std::nullopt;
    return date(*dateTime);
}

CellValue CellValue::time(const TimeOfDay &value) {
    if (!timeInRange(value))
        return makeBoxed(Kind::time, value);
    CellValue result;
    result.m_kind = static_cast<std::uint8_t>(Kind::time);
    result.m_boxed = 0;
    result.m_bits = packTime(value);
    return result;
}

// Durations have no inline form, not even zero, so their readers unbox without asking `isBoxed`.
CellValue CellValue::duration(const Duration &value) {
    return makeBoxed(Kind::duration, value);
}

CellValue CellValue::richText(std::vector<TextRun> runs) {
    if (runs.empty())
        return boxed(Kind::richText, nullptr);
    return makeBoxed(Kind::richText, std::move(runs));
}

CellValue CellValue::fromDouble(double value) {
    const auto decimal = Decimal::fromDouble(value);
    if (!decimal)
        return error("#NUM!");
    return number(*decimal);
}

// ---- Queries ---------------------------------------------------------------------------------

std::string CellValue::displayText() const {
    // The switch names each kind and has no default, so a compiler can report a kind added without
    // a case. The return after it covers a kind byte outside the enumeration.
    switch (kind()) {
    case Kind::text:
    case Kind::error:
        return textOf(m_box);
    case Kind::integer:
        return std::to_string(static_cast<std::int64_t>(m_bits));
    case Kind::number:
        return numberText(*decimalValue());
    case Kind::boolean:
        return m_bits ? "True" : "False";
    case Kind::date:
        return dateTimeValue()->description();
    case Kind::time:
        return timeValue()->description();
    case Kind::duration:
        return durationText(unbox<Duration>(m_box));
    case Kind::formula:
        return detail::formulaPayloadDisplayText(formulaOf(m_box));
    case Kind::richText:
        return joinedRuns(runsOf(m_box));
    }
    return {};
}

std::string CellValue::editText() const {
    switch (kind()) {
    case Kind::integer:
    case Kind::number: {
        const double number = *doubleValue();
        if (std::isfinite(number) && number == std::nearbyint(number) && std::fabs(number) < 1e16)
            return fixedDoubleText(number, 0);
        return shortestDoubleText(number);
    }
    case Kind::boolean:
        return m_bits ? "TRUE" : "FALSE";
    case Kind::formula:
        return detail::formulaPayloadEditText(formulaOf(m_box));
    default:
        return displayText();
    }
}

std::optional<std::string> CellValue::plainText() const {
    if (kind() == Kind::text)
        return textOf(m_box);
    if (kind() == Kind::richText)
        return joinedRuns(runsOf(m_box));
    return std::nullopt;
}

// Null both for other kinds and for a formula without a result, so one test in the callers covers
// the two. The pointer leads into the formula's box and is valid while that box lives.
const CellValue *CellValue::cachedValue() const noexcept {
    if (kind() != Kind::formula)
        return nullptr;
    const auto &cached = detail::formulaPayloadCached(formulaOf(m_box));
    return cached ? &*cached : nullptr;
}

std::optional<Decimal> CellValue::decimalValue() const {
    switch (kind()) {
    case Kind::number:
        if (isBoxed())
            return unbox<Decimal>(m_box);
        // An inline coefficient and exponent come from a normalised decimal: this cannot fail.
        return Decimal::fromParts(m_small1 != 0, m_bits, m_wide);
    case Kind::integer:
        return Decimal(static_cast<long long>(m_bits));
    case Kind::formula:
        if (const CellValue *cached = cachedValue())
            return cached->decimalValue();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<double> CellValue::doubleValue() const {
    switch (kind()) {
    case Kind::number:
        // An inline number holds a normalised decimal's coefficient and exponent, which give
        // the decimal's own exact conversion without making the decimal: both factors are
        // exact doubles, so one IEEE operation rounds correctly.
        if (!isBoxed() && m_bits != 0 && m_bits < (std::uint64_t{1} << 53) && m_wide >= -22
            && m_wide <= 22) {
            // The limits of the shortcut: a coefficient below 2^53 is an exact double, and so is
            // each power up to 10^22, because 5^22 is still below 2^53 and 5^23 is not. The table
            // is indexed by the exponent's magnitude, so it must reach as far as the range test
            // above.
            static constexpr double exactPowers[] = {
                1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            const double sign = m_small1 != 0 ? -1.0 : 1.0;
            const auto significand = static_cast<double>(m_bits);
            // Applying the sign is exact, which leaves one rounding. -2.5 is -1 * 25 / 10.
            // Negative exponents divide by a positive power, as 0.1 and its like are not exact
            // doubles.
            return m_wide >= 0 ? sign * significand * exactPowers[m_wide]
                               : sign * significand / exactPowers[-m_wide];
        }
        return decimalValue()->toDouble();
    case Kind::integer:
        return static_cast<double>(static_cast<std::int64_t>(m_bits));
    case Kind::formula:
        if (const CellValue *cached = cachedValue())
            return cached->doubleValue();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<std::int64_t> CellValue::integerValue() const {
    switch (kind()) {
    case Kind::integer:
        return static_cast<std::int64_t>(m_bits);
    case Kind::number: {
        const auto integer = decimalValue()->toInteger();
        if (!integer)
            return std::nullopt;
        return static_cast<std::int64_t>(*integer);
    }
    case Kind::formula:
        if (const CellValue *cached = cachedValue())
            return cached->integerValue();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<bool> CellValue::boolValue() const {
    if (kind() == Kind::boolean)
        return m_bits != 0;
    // Other kinds have no cached value and fall through to no result, so a number is not read as a
    // Boolean.
    if (const CellValue *cached = cachedValue())
        return cached->boolValue();
    return std::nullopt;
}

std::optional<CivilDateTime> CellValue::dateTimeValue() const {
    if (kind() == Kind::date) {
        if (isBoxed())
            return unbox<CivilDateTime>(m_box);
        // Restores the fields as stored, month from `m_small1` and day from `m_small2`, without
        // the refusals of `CivilDate::fromParts`, so that a day such as 1900-02-29 survives.
        return CivilDateTime{CivilDate::fromFields(m_wide, m_small1, m_small2), unpackTime(m_bits)};
    }
    if (const CellValue *cached = cachedValue())
        return cached->dateTimeValue();
    return std::nullopt;
}

std::optional<TimeOfDay> CellValue::timeValue() const {
    if (kind() != Kind::time)
        return std::nullopt;
    if (isBoxed())
        return unbox<TimeOfDay>(m_box);
    return unpackTime(m_bits);
}

std::optional<Duration> CellValue::durationValue() const {
    if (kind() != Kind::duration)
        return std::nullopt;
    return unbox<Duration>(m_box);
}

std::optional<std::string> CellValue::errorCode() const {
    if (kind() != Kind::error)
        return std::nullopt;
    return textOf(m_box);
}

const FormulaExpr *CellValue::formulaExpression() const noexcept {
    if (kind() != Kind::formula)
        return nullptr;
    return &detail::formulaPayloadExpression(formulaOf(m_box));
}

// Goes one level down, where `doubleValue` and its like recurse: a cached value is handed back as
// it is, whatever its kind.
std::optional<CellValue> CellValue::resultValue() const {
    if (kind() != Kind::formula)
        return *this;
    if (const CellValue *cached = cachedValue())
        return *cached;
    return std::nullopt;
}

// The view points into the box or at the static empty string. Changing the text through
// `modifyUnsharedText` works on that same string, so a view taken before must not be used after
// it.
std::string_view CellValue::textView() const noexcept {
    if (kind() != Kind::text && kind() != Kind::error)
        return {};
    return textOf(m_box);
}

std::span<const TextRun> CellValue::runs() const noexcept {
    if (kind() != Kind::richText)
        return {};
    return runsOf(m_box);
}

// ---- Equality and hashing --------------------------------------------------------------------

bool operator==(const CellValue &a, const CellValue &b) noexcept {
    // Differing encodings mean differing values, because the factories pick the encoding from the
    // value alone. No numeric comparison is tried across kinds.
    if (a.m_kind != b.m_kind || a.m_boxed != b.m_boxed)
        return false;
    // Comparing the raw fields works because the inline factories leave the fields they do not use
    // at zero. A new inline kind must do the same.
    if (!a.isBoxed())
        return a.m_bits == b.m_bits && a.m_small1 == b.m_small1 && a.m_small2 == b.m_small2
               && a.m_wide == b.m_wide;
    // Settles copies of one value, and two empty values, without reading a payload. If just one
    // box is null, `textOf` and `runsOf` below still give an empty content to compare.
    if (a.m_box == b.m_box)
        return true;
    using Kind = CellValue::Kind;
    switch (a.kind()) {
    case Kind::text:
    case Kind::error:
        return textOf(a.m_box) == textOf(b.m_box);
    case Kind::number:
        return unbox<Decimal>(a.m_box) == unbox<Decimal>(b.m_box);
    case Kind::date:
        return unbox<CivilDateTime>(a.m_box) == unbox<CivilDateTime>(b.m_box);
    case Kind::time:
        return unbox<TimeOfDay>(a.m_box) == unbox<TimeOfDay>(b.m_box);
    case Kind::duration:
        return unbox<Duration>(a.m_box) == unbox<Duration>(b.m_box);
    case Kind::formula:
        return detail::formulaPayloadEquals(formulaOf(a.m_box), formulaOf(b.m_box));
    case Kind::richText: {
        const auto aRuns = runsOf(a.m_box);
        const auto bRuns = runsOf(b.m_box);
        return std::equal(aRuns.begin(), aRuns.end(), bRuns.begin(), bRuns.end());
    }
    // Integers and Booleans have no boxed form, so they were settled by the inline comparison
    // above.
    default:
        return false;
    }
}

// Feeds the kind and then the value as read back, not the raw bytes, so equal values hash alike,
// as `operator==` and `std::hash` need. A field added to the equality may be left out here, but
// nothing may be hashed that equality ignores.
std::size_t CellValue::hash() const noexcept {
    Hasher hasher;
    hasher.add(static_cast<int>(m_kind));
    switch (kind()) {
    case Kind::text:
    case Kind::error:
        hasher.add(std::string_view(textOf(m_box)));
        break;
    case Kind::integer:
        hasher.add(static_cast<std::int64_t>(m_bits));
        break;
    case Kind::number:
        hasher.add(*decimalValue());
        break;
    case Kind::boolean:
        hasher.add(m_bits != 0);
        break;
    case Kind::date: {
        const CivilDateTime value = *dateTimeValue();
        hasher.add(value.date.year())
            .add(value.date.month())
            .add(value.date.day())
            .add(value.time.hour)
            .add(value.time.minute)
            .add(value.time.second)
            .add(value.time.nanosecond);
        break;
    }
    case Kind::time: {
        const TimeOfDay value = *timeValue();
        hasher.add(value.hour).add(value.minute).add(value.second).add(value.nanosecond);
        break;
    }
    case Kind::duration:
        hasher.add(unbox<Duration>(m_box));
        break;
    case Kind::formula:
        hasher.addHash(detail::formulaPayloadHash(formulaOf(m_box)));
        break;
    case Kind::richText: {
        const auto runs = runsOf(m_box);
        hasher.add(runs.size());
        for (const TextRun &run : runs)
            hasher.add(run);
        break;
    }
    }
    return hasher.value();
}

// ---- Typed input -----------------------------------------------------------------------------

namespace {

// Two or more characters, the first of them a bare "=": a combining mark after the "=" makes it
// another character (and "=" with only its mark is one character, so it stays text).
bool readsAsFormula(std::string_view text) {
    if (text.size() < 2 || text.front() != '=')
        return false;
    if (static_cast<unsigned char>(text[1]) < 0x80)
        return true; // no ASCII character joins the one before it
    // Splitting into characters builds a vector, so it is left to texts whose second byte is not
    // ASCII. For "=" followed by U+0301, the first character is the pair, not a bare "=", and the
    // text is no formula.
    const std::vector<std::string_view> characters = graphemes(text);
    return characters.size() > 1 && characters.front() == "=";
}

} // namespace

CellValue CellValue::fromInputText(std::string_view text) {
    if (readsAsFormula(text))
        return formula(text, SheetFormat::xlsx);
    for (std::string_view code : errorCodes())
        if (text == code)
            return error(std::string(text));
    // Qualified because the parameter `text` hides the factory of that name.
    return CellValue::text(std::string(text));
}

bool containsControlCharacters(std::string_view text) noexcept {
    return containsControlCharacter(text);
}

// ---- Serial numbers and ISO 8601 text --------------------------------------------------------

std::optional<double> CellValue::serialNumber(const DateEpoch &epoch) const {
    switch (kind()) {
    case Kind::date:
        return dateTimeValue()->serialNumber(epoch);
    case Kind::time:
        return timeValue()->dayFraction();
    case Kind::duration:
        return serialDaysOfDuration(unbox<Duration>(m_box));
    default:
        return std::nullopt;
    }
}

std::optional<CellValue> CellValue::fromSerialNumber(double x, const DateEpoch &epoch) {
    if (!std::isfinite(x))
        return std::nullopt;
    const double floored = std::floor(x);
    // The cast below is undefined outside 64 bits. The upper bound is exclusive because 2^63
    // itself is a double but no longer an `int64_t`, while -2^63 is both.
    if (!(floored >= -9.2233720368547758e18 && floored < 9.2233720368547758e18))
        return std::nullopt;
    auto whole = static_cast<std::int64_t>(floored);
    // Flooring keeps the fraction from being negative: -0.25 is day -1 and 0.75 of a day, or
    // 18:00; 1.5 is day 1 and 43200000 ms, or 12:00.
    const auto milliseconds =
        roundedHalfAwayFromZero((x - floored) * static_cast<double>(TimeOfDay::millisecondsPerDay));
    if (!milliseconds)
        return std::nullopt;
    std::int64_t ms = *milliseconds; // 0 to a whole day
    // A fraction of the first day is a plain time, so 0.5 is 12:00 with no date. The second test
    // leaves out 0.9999999999, which rounds to a whole day and becomes midnight of day 1 as a
    // date.
    if (x >= 0 && x < 1 && ms < TimeOfDay::millisecondsPerDay)
        return time(TimeOfDay::fromMillisecondOfDay(ms));

    // Carries a fraction that rounded up to 24 hours into the next day. The increment cannot
    // overflow, as doubles near 2^63 have no fraction to round.
    if (ms == TimeOfDay::millisecondsPerDay) {
        ++whole;
        ms = 0;
    }
    const auto day = epoch.dateOfSerialDay(whole);
    if (!day)
        return std::nullopt;
    return date(CivilDateTime{*day, TimeOfDay::fromMillisecondOfDay(ms)});
}

std::optional<CivilDate> CellValue::dateFromSerialNumber(double x, const DateEpoch &epoch) {
    const auto value = fromSerialNumber(x, epoch);
    // A serial number from 0 up to 1 normally reads as a time, which has no date to give.
    if (!value || value->kind() != Kind::date)
        return std::nullopt;
    return value->dateTimeValue()->date;
}

std::optional<CellValue> CellValue::parseISO8601(std::string_view text) {
    const std::string_view trimmed = trimmedWhiteSpace(text);
    if (trimmed.empty())
        return std::nullopt;
    // Tried first and with the final "Z" still on, so that a full date-time is read whole before
    // the shorter forms get a chance.
    if (const auto dateTime = CivilDateTime::parseISO8601(trimmed))
        return date(*dateTime);
    std::string_view withoutZone = trimmed;
    if (withoutZone.ends_with('Z'))
        withoutZone.remove_suffix(1);
    if (const auto day = CivilDate::parseISO8601(withoutZone))
        return date(*day);
    if (const auto timeOfDay = TimeOfDay::parseISO8601(withoutZone))
        return time(*timeOfDay);
    // The rest after "PT" goes to `parseISODuration`, which refuses an empty one, so "PT" alone is
    // no duration.
    if (trimmed.starts_with("PT")) {
        if (const auto length = parseISODuration(trimmed.substr(2)))
            return duration(*length);
    }
    return std::nullopt;
}

std::optional<std::string> CellValue::iso8601Text() const {
    if (kind() == Kind::time)
        return timeValue()->iso8601Text();
    if (kind() != Kind::date)
        return std::nullopt;
    const CivilDateTime value = *dateTimeValue();
    // A date-time at midnight and a plain date are the same value here, so both are written as the
    // date alone.
    if (value.isMidnight())
        return value.date.iso8601Text();
    return value.iso8601Text();
}

} // namespace zedaridev
