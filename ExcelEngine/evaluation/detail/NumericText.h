#pragma once

#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/support/Decimal.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Texts that read as numbers although they are no plain decimal: "50%", "1,234.5", "$12",
// "(5)", "5-", "1 1/2", and dates and times: "6:30 PM", "2024-03-05", "3/5/2024 10:30",
// "Dec 31". The point separates decimals, the comma groups and the dollar is the currency, as
// in the number formats the evaluator writes; a date with slashes is month/day/year, as the
// US English dates the format's own examples use. One reader of dates and times serves
// arithmetic, VALUE, DATEVALUE, TIMEVALUE and the criteria of the conditional functions.

namespace excelengine::detail {

/// A small cursor over ASCII text for the hand-written number, date and time patterns.
struct TextReader {
    std::string_view text;
    std::size_t at = 0;

    bool done() const noexcept { return at == text.size(); }
    bool literal(std::string_view expected) noexcept;
    /// Between `minDigits` and `maxDigits` ASCII digits.
    std::optional<std::int64_t> digits(std::size_t minDigits, std::size_t maxDigits) noexcept;
    /// An English month name, whole or as its first three letters, in any letter case.
    std::optional<std::int64_t> monthName(bool abbreviated) noexcept;
};

/// A date as a text writes it. The year is none where the text has none ("1/5", "Dec 31"):
/// such a date falls in the current year, and only then is its day checked against its month.
struct TextDate {
    std::int64_t month = 0;
    std::int64_t day = 0;
    std::optional<std::int64_t> year;

    /// The date, in `currentYear` when the text has no year; none for an impossible date.
    std::optional<zedaridev::CivilDate> inYear(std::int64_t currentYear) const noexcept {
        return zedaridev::CivilDate::fromParts(year.value_or(currentYear), month, day);
    }
};

/// A date, a time of day or both, as a date and time text gives them.
struct TextDateTime {
    std::optional<TextDate> date;
    std::optional<double> dayFraction;
};

/// A date and time text with its date placed in a year (see `TextDate::inYear`).
struct DateTimeOfText {
    std::optional<zedaridev::CivilDate> date;
    std::optional<double> dayFraction;
};

/// A date, a time of day ("h:m", "h:m:s", "h:m:s.fff", minutes and seconds of one or two
/// digits, each also with " AM" or " PM"), or a date and a time after blanks (or after "T" for
/// an ISO date). A date is "yyyy-M-d", one written with slashes ("yyyy/M/d", "M/d/yyyy",
/// "M/d/yy", "M/d"; a two-digit year below 30 falls in the 2000s, one of 30 or more in the
/// 1900s) or one with the English name of its month, whole or as its first three letters, in
/// any letter case ("Dec 31", "December 31, 2024", "Dec 31 2024", "31-Dec-2024", and a month
/// of a year, "Dec 2024" or "Dec-2024", which is its first day). A time does not follow a
/// month name without a year ("Dec 31 10:00" could be a year). None for any other text and for
/// an impossible date of a given year; the whole text must be read.
std::optional<TextDateTime> readDateTimeText(std::string_view text) noexcept;

/// The number a text stands for when it is no plain decimal nor a date or time (the caller
/// tries those): a percentage, a number with comma groups of three, an amount with a dollar
/// sign ("$1,234.50", "-$5", "$-5"), an amount in brackets or with its minus after it, which
/// are negative ("(5)", "($12)", "5-", "$5-"), or a whole number and a fraction ("1 1/2",
/// "-2 3/4"). None for any other text.
std::optional<zedaridev::Decimal> readFormattedNumber(std::string_view text);

} // namespace excelengine::detail
