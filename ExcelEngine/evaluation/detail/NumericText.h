#pragma once

#include "ZedarIdev/cells/CivilDate.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/support/Decimal.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Texts that read as numbers although they are no plain decimal: "50%", "1,234.5", "6:30 PM",
// "2024-03-05" and "2024-03-05 10:30". The point separates decimals and the comma groups, as
// wherever the evaluator writes or reads a number; dates are read in ISO order only, since
// "5/3/2024" is another day in another place. Currency signs stay text for the same reason.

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
/// percentage, a number with comma groups of three, a time of day, a date or a date and time,
/// as a serial in `epoch`. None for any other text.
std::optional<zedaridev::Decimal> readFormattedNumber(std::string_view text,
                                                      const zedaridev::DateEpoch &epoch);

} // namespace excelengine::detail
