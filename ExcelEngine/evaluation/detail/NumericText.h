#pragma once

#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/support/Decimal.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Texts that read as numbers although they are no plain decimal: "50%", "1,234.5", "$12",
// "(5)", "5-", "1 1/2", "6:30 PM", "2024-03-05", "2024-03-05 10:30" and "Dec 31". The point
// separates decimals, the comma groups and the dollar is the currency, as in the number formats
// the evaluator writes. Arithmetic reads dates in ISO order or with the month's English name
// only, since "5/3/2024" is another day in another place; DATEVALUE and the criteria of the
// conditional functions, which name a date on purpose, read that month/day/year order as well.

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

/// A date, a time of day or both, as a date and time text gives them.
struct TextDateTime {
    std::optional<zedaridev::CivilDate> date;
    std::optional<double> dayFraction;
};

/// "yyyy-MM-dd", a time of day ("h:mm", "h:mm:ss", "h:mm:ss.fff", each also with " AM" or
/// " PM"), or the date and the time joined by "T" or one blank. The whole text must be read.
std::optional<TextDateTime> readDateTimeText(std::string_view text) noexcept;

/// The number a text stands for when it is no plain decimal (the caller tried that first): a
/// percentage, a number with comma groups of three, an amount with a dollar sign ("$1,234.50",
/// "-$5", "$-5"), an amount in brackets or with its minus after it, which are negative ("(5)",
/// "($12)", "5-", "$5-"), a whole number and a fraction ("1 1/2", "-2 3/4"), a time of day, a
/// date or a date and time, as a serial in `epoch`. None for any other text, and for a date
/// without its year (`readMonthNameDate`).
std::optional<zedaridev::Decimal> readFormattedNumber(std::string_view text,
                                                      const zedaridev::DateEpoch &epoch);

/// A date written with slashes, as DATEVALUE reads it: "yyyy/M/d", "M/d/yyyy" and "M/d/yy", a
/// two-digit year below 30 falling in the 2000s and one of 30 or more in the 1900s. None for an
/// impossible date. The whole text must be read.
std::optional<zedaridev::CivilDate> readSlashDate(std::string_view text) noexcept;

/// A date written with the English name of its month, whole or as its first three letters, in
/// any letter case: "Dec 31", "December 31, 2024", "Dec 31 2024", "31-Dec-2024", and a month
/// of a year ("Dec 2024", "Dec-2024"), which is its first day. The year is none where the text
/// has none: such a date falls in the current year.
struct MonthNameDate {
    std::int64_t month = 0;
    std::int64_t day = 0;
    std::optional<std::int64_t> year;
};
std::optional<MonthNameDate> readMonthNameDate(std::string_view text) noexcept;

} // namespace excelengine::detail
