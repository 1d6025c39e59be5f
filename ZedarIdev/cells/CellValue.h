#pragma once

#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/cells/CivilDateTime.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/cells/Duration.h"
#include "ZedarIdev/cells/TextRun.h"
#include "ZedarIdev/cells/TimeOfDay.h"
#include "ZedarIdev/codec/SheetFormat.h"
#include "ZedarIdev/support/Decimal.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zedaridev {

class FormulaExpr;
class TimeZone;
struct AbsoluteTime;

namespace detail {
struct CellPayload;
struct CellValueAccess;
} // namespace detail

/// What a cell holds: one of ten cases, always 16 bytes.
///
/// Integers, Booleans, decimals whose coefficient fits 64 bits, and dates and times whose fields
/// are in their normal ranges are held inline; text, errors, rich text, durations, formulas and
/// the remaining decimals, dates and times sit in an immutable box shared through an atomic
/// reference count. Which encoding a value gets depends only on the value, so equality and
/// hashing never meet two encodings of one value, and a copy touches a count only when boxed.
///
/// `integer` 1 and `number` 1 are different values, as are `text` and a one-run `richText` with
/// the same characters. Values are immutable and may be shared between threads.
class CellValue {
public:
    /// The cases in their fixed order; the index is hashed first.
    enum class Kind : std::uint8_t {
        text,
        integer,
        number,
        boolean,
        date,
        time,
        duration,
        formula,
        error,
        richText,
    };

    /// Where a formula comes from. A workbook file's formula is calculated as the file format
    /// defines it (one value per cell unless the file marks it as an array formula); one entered
    /// here, pasted, or built in memory keeps the dynamic-array meaning.
    enum class FormulaOrigin : std::uint8_t { entered, file };

    /// The seven error codes that typed input recognises, in their fixed order.
    static const std::array<std::string_view, 7> &errorCodes() noexcept;

    /// An empty text.
    CellValue() noexcept = default;
    // Copies, moves and destruction are inline, with only a box's count out of line: the
    // readers move every value several times on its way into the grid, and a calculation copies
    // each value it reads. They are forced inline, as large translation units (the evaluator's)
    // otherwise got them as calls.
    [[gnu::always_inline]] CellValue(const CellValue &other) noexcept {
        copyBytesOf(other);
        retain();
    }
    [[gnu::always_inline]] CellValue(CellValue &&other) noexcept { takeFrom(other); }
    CellValue &operator=(const CellValue &other) noexcept {
        CellValue copy(other);
        return *this = std::move(copy);
    }
    [[gnu::always_inline]] CellValue &operator=(CellValue &&other) noexcept {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }
    [[gnu::always_inline]] ~CellValue() { release(); }

    // Conversions from constants: integers give `integer`, a double goes through `fromDouble`, a
    // bool gives `boolean` and text goes through `fromInputText` (so "=1+2" is a formula).
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) CellValue(T value)
    noexcept // NOLINT(google-explicit-constructor)
        : CellValue(integer(static_cast<std::int64_t>(value))) {}
    CellValue(double value)
        : CellValue(fromDouble(value)) {} // NOLINT(google-explicit-constructor)
    CellValue(bool value) noexcept
        : CellValue(boolean(value)) {} // NOLINT
    CellValue(const char *text)
        : CellValue(fromInputText(text)) {} // NOLINT

    static CellValue text(std::string text);
    /// The same value as `text`, its box taken from the small-block pools: for readers making
    /// millions of texts on several threads at once, where each thread's heap would otherwise
    /// grow page by page and stall the others, and for the texts a calculation makes and drops
    /// together. Other texts stay on the heap, whose freed memory is reused in address order: a
    /// calculation over a sheet whose own texts all came from the pools ran slower.
    static CellValue textFromPool(std::string text);
    /// `textFromPool` of a copy of `text`, made in the box itself.
    static CellValue textFromPool(std::string_view text);
    static CellValue integer(std::int64_t value) noexcept;
    static CellValue number(const Decimal &value);
    static CellValue boolean(bool value) noexcept;
    static CellValue date(const CivilDateTime &value);
    /// The date at 00:00:00.
    static CellValue date(const CivilDate &value);
    /// The local date and time of an instant in a time zone; none outside the range the zone's
    /// rules can place.
    [[nodiscard]] static std::optional<CellValue> date(AbsoluteTime instant,
                                                       const TimeZone &timeZone);
    static CellValue time(const TimeOfDay &value);
    static CellValue duration(const Duration &value);
    /// A formula; its origin is left out of equality and hashing, as it describes where the
    /// value came from rather than the value.
    static CellValue formula(FormulaExpr expression, std::optional<CellValue> cached = std::nullopt,
                             FormulaOrigin origin = FormulaOrigin::entered);
    /// A formula read from text in `dialect`; text the parser cannot read is kept unparsed.
    static CellValue formula(std::string_view text, SheetFormat dialect,
                             std::optional<CellValue> cached = std::nullopt);
    /// Any error text (a value read from a file keeps the file's text).
    static CellValue error(std::string code);
    static CellValue richText(std::vector<TextRun> runs);

    /// A `number` holding the double's shortest round-trip text exactly (0.1 is exactly 0.1,
    /// 2.0 is `number` 2); an infinity or NaN gives the error "#NUM!".
    static CellValue fromDouble(double value);

    /// What typed text means: text of two or more characters that starts with "=" is a formula
    /// (unparsed when it does not read); exactly one of the seven error codes is an error;
    /// anything else is text as typed. Numbers, Booleans and dates are not recognised here and
    /// nothing is trimmed: "12", "TRUE", "'12" and "#n/a" are text.
    static CellValue fromInputText(std::string_view text);

    /// Changes the text of a `text` value in place when this value alone holds its box, so that
    /// a text made for one use (a formula's intermediate result, say) is reworked without a new
    /// box: calls `change` with the text and returns true; an empty result leaves the empty
    /// text. Returns false without calling `change` for every other value, a text whose box
    /// another copy shares included; no copy ever sees the change.
    template <typename Change>
    bool modifyUnsharedText(Change &&change) {
        std::string *text = unsharedText();
        if (text == nullptr)
            return false;
        std::forward<Change>(change)(*text);
        if (text->empty())
            *this = CellValue();
        return true;
    }

    Kind kind() const noexcept { return static_cast<Kind>(m_kind); }

    /// The value as plain text before any number format: numbers as their double's text ("1.0",
    /// "2.5", "1e+16"), Booleans "True"/"False", dates "yyyy-mm-dd hh:mm:ss", durations like
    /// "2 days, 3:04:05", formulas "=" and their text (never the cached value).
    std::string displayText() const;
    /// The text a person edits for the value: a whole number below 1e16 without a fraction
    /// ("3", "-12"), any other number as its double's shortest round-trip text ("2.5", "1e+16"),
    /// Booleans "TRUE"/"FALSE", formulas as typed (`FormulaExpr::editText`: no "_xlfn." prefix),
    /// everything else as `displayText` gives it.
    std::string editText() const;

    // Typed views. Those marked "through the cached value" answer for a formula from its cached
    // value, recursively; the others give no result for a formula.

    /// The text of `text`, or the runs of `richText` joined.
    [[nodiscard]] std::optional<std::string> plainText() const;
    /// The text of `text` and `error` values without a copy (valid as long as this value);
    /// empty for the other cases.
    std::string_view textView() const noexcept;
    /// `number` and `integer`, through the cached value.
    [[nodiscard]] std::optional<double> doubleValue() const;
    /// `number` and `integer` (exactly), through the cached value.
    [[nodiscard]] std::optional<Decimal> decimalValue() const;
    /// `integer`, and a `number` that is a 64-bit integer, through the cached value.
    [[nodiscard]] std::optional<std::int64_t> integerValue() const;
    /// `integer`, and a `number` that is a 64-bit integer, as `integerValue` reads them but
    /// without making a decimal: for comparisons of many whole numbers. None for every other
    /// case (a formula's cached value is not consulted).
    [[nodiscard, gnu::always_inline]] std::optional<std::int64_t> exactInteger() const noexcept {
        if (kind() == Kind::integer)
            return static_cast<std::int64_t>(m_bits);
        // A boxed number has a coefficient past 64 bits, so it is no 64-bit integer; an inline
        // one is normalised, so a negative exponent leaves a fraction.
        if (kind() != Kind::number || isBoxed() || m_wide < 0 || m_wide > 18)
            return std::nullopt;
        std::uint64_t magnitude = m_bits;
        for (std::int32_t i = 0; i < m_wide; ++i)
            if (__builtin_mul_overflow(magnitude, std::uint64_t{10}, &magnitude))
                return std::nullopt;
        constexpr std::uint64_t maxMagnitude = std::uint64_t{1} << 63;
        if (magnitude > maxMagnitude - (m_small1 != 0 ? 0 : 1))
            return std::nullopt;
        return m_small1 != 0 ? static_cast<std::int64_t>(0 - magnitude)
                             : static_cast<std::int64_t>(magnitude);
    }
    /// `boolean`, through the cached value.
    [[nodiscard]] std::optional<bool> boolValue() const;
    /// `date`, through the cached value.
    [[nodiscard]] std::optional<CivilDateTime> dateTimeValue() const;
    [[nodiscard]] std::optional<TimeOfDay> timeValue() const;
    [[nodiscard]] std::optional<Duration> durationValue() const;
    [[nodiscard]] std::optional<std::string> errorCode() const;
    /// The expression of a formula; the pointer lives as long as this value.
    const FormulaExpr *formulaExpression() const noexcept;
    /// For a formula, its expression's `mayStandForSeveralValues`, kept beside the payload so
    /// that a walk over many cells can pass over single-value formulas without reading them;
    /// false for the other cases.
    bool formulaMayStandForSeveralValues() const noexcept {
        return kind() == Kind::formula && m_small1 != 0;
    }
    /// A formula's origin; `entered` for the other cases.
    FormulaOrigin formulaOrigin() const noexcept {
        return kind() == Kind::formula && m_small2 != 0 ? FormulaOrigin::file
                                                        : FormulaOrigin::entered;
    }
    /// Asks the processor to start loading a formula's box (its expression's handle and its
    /// cached result), for a reader that will read several formulas in turn: a formula read
    /// for the first time in a while misses the cache there first. Nothing for the other cases;
    /// changes nothing.
    void prefetchFormula() const noexcept {
        if (kind() == Kind::formula)
            __builtin_prefetch(m_box);
    }
    /// The cached result of a formula (none when unknown); null for the other cases.
    const CellValue *cachedValue() const noexcept;
    /// The value itself, or a formula's cached value (none when it has none).
    [[nodiscard]] std::optional<CellValue> resultValue() const;
    /// The runs of `richText`; empty for the other cases.
    std::span<const TextRun> runs() const noexcept;
    /// The address of the box a boxed value shares with its copies; null for a value held
    /// inline and for the empty text. Read without touching the box. Two values of one kind
    /// with the same non-null address are copies of one value, and so equal; the address names
    /// the value only while some copy of it is alive.
    const void *sharedIdentity() const noexcept { return m_boxed != 0 ? m_box : nullptr; }

    bool isTemporal() const noexcept {
        return kind() == Kind::date || kind() == Kind::time || kind() == Kind::duration;
    }
    bool isNumeric() const noexcept { return kind() == Kind::integer || kind() == Kind::number; }

    // Serial numbers and ISO 8601 text of temporal values.

    /// A date's serial number in `epoch` (with the 1900 correction), a time's fraction of a day,
    /// a duration in days; none for every other case (a formula's cache is not consulted).
    [[nodiscard]] std::optional<double> serialNumber(const DateEpoch &epoch) const;
    /// The `time` (0 <= x < 1) or `date` value of a serial number. None for a non-finite x or
    /// one whose day or millisecond count leaves 64 bits. In the 1900 system 60 reads as
    /// 1900-02-29, a day the calendar of that system counts (held as its fields, which
    /// `CivilDate::fromParts` would refuse), and its serial number is 60 again.
    [[nodiscard]] static std::optional<CellValue> fromSerialNumber(double x,
                                                                   const DateEpoch &epoch);
    /// The date part of `fromSerialNumber` when it gives a date.
    [[nodiscard]] static std::optional<CivilDate> dateFromSerialNumber(double x,
                                                                       const DateEpoch &epoch);
    /// A date-time, a date (an optional final "Z"), a time, or a duration "PT…" with H, M and S
    /// parts; surrounding white space is ignored. None for any other text.
    [[nodiscard]] static std::optional<CellValue> parseISO8601(std::string_view text);
    /// A time's ISO text; a date's, without the time at midnight; none for the other cases.
    [[nodiscard]] std::optional<std::string> iso8601Text() const;

    friend bool operator==(const CellValue &a, const CellValue &b) noexcept;
    std::size_t hash() const noexcept;

private:
    friend struct detail::CellValueAccess;

    // Kind byte of the "no value" state that a stored cell keeps in the same 16 bytes.
    static constexpr std::uint8_t absentKind = 0xff;

    bool isBoxed() const noexcept { return m_boxed != 0; }
    // The boxed text of a `text` value whose box no other value shares; null otherwise.
    std::string *unsharedText() noexcept;
    const detail::CellPayload *box() const noexcept { return m_box; }
    static CellValue boxed(Kind kind, const detail::CellPayload *payload) noexcept;
    [[gnu::always_inline]] void retain() const noexcept {
        if (m_boxed != 0 && m_box != nullptr)
            retainBox();
    }
    void retainBox() const noexcept;
    [[gnu::always_inline]] void release() noexcept {
        if (m_boxed != 0 && m_box != nullptr)
            releaseBox();
        m_box = nullptr;
    }
    void releaseBox() noexcept;
    // Copies the 16 bytes of `other`, taking no reference to its box.
    [[gnu::always_inline]] void copyBytesOf(const CellValue &other) noexcept {
        m_bits = other.m_bits;
        m_kind = other.m_kind;
        m_boxed = other.m_boxed;
        m_small1 = other.m_small1;
        m_small2 = other.m_small2;
        m_wide = other.m_wide;
    }
    // Copies the 16 bytes of `other` and leaves it the empty text, which owns nothing.
    [[gnu::always_inline]] void takeFrom(CellValue &other) noexcept {
        copyBytesOf(other);
        other.m_bits = 0;
        other.m_kind = 0;
        other.m_boxed = 1;
        other.m_small1 = other.m_small2 = 0;
        other.m_wide = 0;
    }

    union {
        std::uint64_t m_bits = 0;
        const detail::CellPayload *m_box;
    };
    std::uint8_t m_kind = 0;
    std::uint8_t m_boxed = 1; // the default value is the empty text: a null box
    std::uint8_t m_small1 = 0;
    std::uint8_t m_small2 = 0;
    std::int32_t m_wide = 0;
};

/// True when some Unicode scalar of the text is below U+0020 other than tab, line feed and
/// carriage return. DEL and the C1 controls do not count.
bool containsControlCharacters(std::string_view text) noexcept;

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CellValue> {
    std::size_t operator()(const zedaridev::CellValue &value) const noexcept {
        return value.hash();
    }
};
