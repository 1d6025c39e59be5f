#include "ExcelEngine/evaluation/detail/NumericText.h"

#include "ZedarIdev/cells/TimeOfDay.h"

#include <array>
#include <string>

namespace excelengine::detail {

using zedaridev::CivilDate;
using zedaridev::Decimal;

namespace {

constexpr std::array<std::string_view, 12> englishMonthNames = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

bool isDecimalDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// "h:m", "h:m:s" or "h:m:s.fff" from the reader's position (minutes and seconds of one or two
// digits, "12:5" is 12:05), hours 0 to 23, or 1 to 12 followed by one blank and "AM" or "PM"
// in any letter case.
std::optional<double> readTimeOfDay(TextReader &r) noexcept {
    const auto h = r.digits(1, 2);
    if (!h || !r.literal(":"))
        return std::nullopt;
    const auto m = r.digits(1, 2);
    if (!m || *m > 59)
        return std::nullopt;
    zedaridev::TimeOfDay time{*h, *m, 0, 0};
    if (r.literal(":")) {
        const auto s = r.digits(1, 2);
        if (!s || *s > 59)
            return std::nullopt;
        time.second = *s;
        if (r.literal(".")) {
            const std::size_t from = r.at;
            const auto fraction = r.digits(1, 3);
            if (!fraction)
                return std::nullopt;
            std::int64_t scale = 1'000'000;
            for (std::size_t n = r.at - from; n < 3; ++n)
                scale *= 10;
            time.nanosecond = *fraction * scale;
        }
    }
    if (r.text.size() - r.at == 3 && r.text[r.at] == ' ') {
        const char a = static_cast<char>(r.text[r.at + 1] | 0x20);
        const char b = static_cast<char>(r.text[r.at + 2] | 0x20);
        if ((a != 'a' && a != 'p') || b != 'm' || *h < 1 || *h > 12)
            return std::nullopt;
        time.hour = (*h % 12) + (a == 'p' ? 12 : 0);
        r.at += 3;
    } else if (*h > 23) {
        return std::nullopt;
    }
    return time.dayFraction();
}

// Digits in comma groups of three after a first group of any length, with an optional sign
// and decimal part: "1,234", "-12,345,678.9". One comma at least, or it is a plain decimal.
std::optional<Decimal> readGroupedNumber(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        plain.push_back(text[at++]);
    const std::size_t first = at;
    while (at < text.size() && isDecimalDigit(text[at]))
        plain.push_back(text[at++]);
    if (at == first || at == text.size() || text[at] != ',')
        return std::nullopt;
    while (at < text.size() && text[at] == ',') {
        ++at;
        for (int i = 0; i < 3; ++i, ++at) {
            if (at >= text.size() || !isDecimalDigit(text[at]))
                return std::nullopt;
            plain.push_back(text[at]);
        }
    }
    if (at < text.size() && text[at] != '.')
        return std::nullopt;
    plain.append(text.substr(at));
    return Decimal::parse(plain);
}

// A plain decimal or one with comma groups, without a sign of its own.
std::optional<Decimal> readUnsignedNumber(std::string_view text) {
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    if (auto value = Decimal::parse(text))
        return value;
    return readGroupedNumber(text);
}

std::string_view withoutBlanks(std::string_view text) noexcept {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// An amount with a dollar sign: an optional sign before or after the "$", blanks after it, and
// the number.
std::optional<Decimal> readDollarAmount(std::string_view text) {
    bool negative = false;
    const auto takeSign = [&] {
        if (text.empty() || (text.front() != '-' && text.front() != '+'))
            return false;
        negative = text.front() == '-';
        text.remove_prefix(1);
        return true;
    };
    const bool signFirst = takeSign();
    if (text.empty() || text.front() != '$')
        return std::nullopt;
    text = withoutBlanks(text.substr(1));
    if (!signFirst)
        takeSign();
    const auto value = readUnsignedNumber(text);
    if (!value)
        return std::nullopt;
    return negative ? -*value : *value;
}

// An amount with its minus written after it, as account statements write a debit: a plain or
// grouped number, or one with a dollar sign, without a sign of its own ("5-", "5 -",
// "$1,234.50-").
std::optional<Decimal> readTrailingMinusAmount(std::string_view text) {
    if (text.size() < 2 || text.back() != '-')
        return std::nullopt;
    std::string_view amount = withoutBlanks(text.substr(0, text.size() - 1));
    if (amount.starts_with('$'))
        amount = withoutBlanks(amount.substr(1));
    const auto value = readUnsignedNumber(amount);
    if (!value)
        return std::nullopt;
    return -*value;
}

// A whole number, blanks and a fraction, with an optional sign before it: "1 1/2", "-2 3/4",
// "1 3/2" (2.5). The denominator is not 0.
std::optional<Decimal> readMixedFraction(std::string_view text) {
    TextReader r{text};
    const bool negative = r.literal("-");
    if (!negative)
        r.literal("+");
    const auto whole = r.digits(1, 15);
    if (!whole || !r.literal(" "))
        return std::nullopt;
    while (r.literal(" ")) {
    }
    const auto numerator = r.digits(1, 15);
    if (!numerator || !r.literal("/"))
        return std::nullopt;
    const auto denominator = r.digits(1, 15);
    if (!denominator || *denominator == 0 || !r.done())
        return std::nullopt;
    const auto fraction = Decimal::divide(Decimal(static_cast<long long>(*numerator)),
                                          Decimal(static_cast<long long>(*denominator)));
    if (!fraction)
        return std::nullopt;
    const Decimal value = Decimal(static_cast<long long>(*whole)) + *fraction;
    return negative ? -value : value;
}

} // namespace

bool TextReader::literal(std::string_view expected) noexcept {
    if (text.substr(at, expected.size()) != expected)
        return false;
    at += expected.size();
    return true;
}

std::optional<std::int64_t> TextReader::digits(std::size_t minDigits,
                                               std::size_t maxDigits) noexcept {
    std::int64_t value = 0;
    std::size_t n = 0;
    while (n < maxDigits && at < text.size() && isDecimalDigit(text[at])) {
        value = value * 10 + (text[at] - '0');
        ++at;
        ++n;
    }
    if (n < minDigits)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> TextReader::monthName(bool abbreviated) noexcept {
    std::size_t end = at;
    while (end < text.size()
           && ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z')))
        ++end;
    const std::size_t length = end - at;
    if (length < 3 || length > 9)
        return std::nullopt;
    char lower[9];
    for (std::size_t i = 0; i < length; ++i)
        lower[i] = static_cast<char>(text[at + i] | 0x20);
    // The months differ in their first three letters: find the one, then hold the rest to it.
    for (std::size_t m = 0; m < englishMonthNames.size(); ++m) {
        const std::string_view name = englishMonthNames[m];
        if (name[0] != lower[0] || name[1] != lower[1] || name[2] != lower[2])
            continue;
        if (length != (abbreviated ? 3 : name.size())
            || name.substr(0, length) != std::string_view(lower, length))
            return std::nullopt;
        at = end;
        return static_cast<std::int64_t>(m + 1);
    }
    return std::nullopt;
}

std::optional<Decimal> readFormattedNumber(std::string_view text) {
    if (text.empty() || text.size() > 64)
        return std::nullopt;
    if (text.back() == '%') {
        std::string_view number = text.substr(0, text.size() - 1);
        while (!number.empty() && number.back() == ' ')
            number.remove_suffix(1);
        auto value = Decimal::parse(number);
        if (!value)
            value = readGroupedNumber(number);
        if (!value)
            return std::nullopt;
        return Decimal::divide(*value, Decimal(100));
    }
    if (text.size() >= 3 && text.front() == '(' && text.back() == ')') {
        // An amount in brackets is negative; it has no sign of its own.
        const std::string_view amount = withoutBlanks(text.substr(1, text.size() - 2));
        auto value =
            amount.starts_with('$') ? readDollarAmount(amount) : readUnsignedNumber(amount);
        if (!value || amount.starts_with("$-") || amount.starts_with("$+"))
            return std::nullopt;
        return -*value;
    }
    if (text.back() == '-')
        return readTrailingMinusAmount(text);
    if (text.find('$') != std::string_view::npos)
        return readDollarAmount(text);
    if (text.find(',') != std::string_view::npos)
        return readGroupedNumber(text);
    if (text.find('/') != std::string_view::npos)
        return readMixedFraction(text);
    return std::nullopt;
}

namespace {

// "yyyy-M-d".
std::optional<TextDate> readIsoDate(std::string_view text) noexcept {
    if (text.size() < 8 || text[4] != '-')
        return std::nullopt;
    TextReader r{text};
    const auto y = r.digits(4, 4);
    if (!y || !r.literal("-"))
        return std::nullopt;
    const auto m = r.digits(1, 2);
    if (!m || !r.literal("-"))
        return std::nullopt;
    const auto d = r.digits(1, 2);
    if (!d || !r.done())
        return std::nullopt;
    return TextDate{*m, *d, *y};
}

// "yyyy/M/d", "M/d/yyyy", "M/d/yy" or "M/d": a slash after one or two digits is a month
// first; after four, a year first.
std::optional<TextDate> readSlashDate(std::string_view text) noexcept {
    TextReader r{text};
    const auto first = r.digits(1, 4);
    if (!first || !r.literal("/"))
        return std::nullopt;
    const std::size_t firstDigits = r.at - 1;
    const auto second = r.digits(1, 2);
    if (!second)
        return std::nullopt;
    if (r.done()) {
        if (firstDigits > 2)
            return std::nullopt;
        return TextDate{*first, *second, std::nullopt};
    }
    if (!r.literal("/"))
        return std::nullopt;
    const std::size_t before = r.at;
    auto third = r.digits(1, 4);
    const std::size_t thirdDigits = r.at - before;
    if (!third || !r.done())
        return std::nullopt;
    if (firstDigits == 4)
        return thirdDigits <= 2 ? std::optional(TextDate{*second, *third, *first}) : std::nullopt;
    if (firstDigits > 2 || (thirdDigits != 2 && thirdDigits != 4))
        return std::nullopt;
    if (thirdDigits == 2)
        *third += *third < 30 ? 2000 : 1900;
    return TextDate{*first, *second, *third};
}

// A date with the English name of its month, in the forms `readDateTimeText` lists.
std::optional<TextDate> readMonthNameDate(std::string_view text) noexcept {
    // Every form has its month name first or after the day and a dash: a text without one
    // there is refused after one look at that word, before the forms are tried one by one.
    if (text.empty())
        return std::nullopt;
    if (!isDecimalDigit(text.front())
        && std::string_view("adfjmnos").find(static_cast<char>(text.front() | 0x20))
               == std::string_view::npos)
        return std::nullopt; // no month begins so
    TextReader word{text};
    if (word.digits(1, 2) && !word.literal("-"))
        return std::nullopt;
    const std::size_t name = word.at;
    if (!word.monthName(/*abbreviated=*/true)) {
        word.at = name;
        if (!word.monthName(/*abbreviated=*/false))
            return std::nullopt;
    }
    const auto attempt = [&](auto &&read) -> std::optional<TextDate> {
        for (const bool abbreviated : {true, false}) {
            TextReader reader{text};
            auto date = read(reader, abbreviated);
            if (date && reader.done())
                return date;
        }
        return std::nullopt;
    };
    // "Dec 31", "Dec 31, 2024", "Dec 31 2024".
    if (auto date = attempt([](TextReader &r, bool abbreviated) -> std::optional<TextDate> {
            const auto m = r.monthName(abbreviated);
            if (!m || !r.literal(" "))
                return std::nullopt;
            const auto d = r.digits(1, 2);
            if (!d)
                return std::nullopt;
            if (r.done())
                return TextDate{*m, *d, std::nullopt};
            if (!r.literal(", ") && !r.literal(" "))
                return std::nullopt;
            const auto y = r.digits(4, 4);
            if (!y)
                return std::nullopt;
            return TextDate{*m, *d, *y};
        }))
        return date;
    // "Dec 2024", "Dec-2024": the first of the month.
    if (auto date = attempt([](TextReader &r, bool abbreviated) -> std::optional<TextDate> {
            const auto m = r.monthName(abbreviated);
            if (!m || (!r.literal(" ") && !r.literal("-")))
                return std::nullopt;
            const auto y = r.digits(4, 4);
            if (!y)
                return std::nullopt;
            return TextDate{*m, 1, *y};
        }))
        return date;
    // "31-Dec-2024".
    return attempt([](TextReader &r, bool abbreviated) -> std::optional<TextDate> {
        const auto d = r.digits(1, 2);
        if (!d || !r.literal("-"))
            return std::nullopt;
        const auto m = r.monthName(abbreviated);
        if (!m || !r.literal("-"))
            return std::nullopt;
        const auto y = r.digits(4, 4);
        if (!y)
            return std::nullopt;
        return TextDate{*m, *d, *y};
    });
}

// The date unless it is a day of no month of its year; a date without its year is checked
// against a leap year here, and against its own once it has one.
std::optional<TextDate> possible(const std::optional<TextDate> &date) noexcept {
    if (!date || !CivilDate::fromParts(date->year.value_or(2000), date->month, date->day))
        return std::nullopt;
    return date;
}

// A date alone, in any of the forms `readDateTimeText` lists; `named` tells whether its month
// was written as a name. A date of a given year is a real one.
std::optional<TextDate> readDate(std::string_view text, bool &named) noexcept {
    auto date = readIsoDate(text);
    if (!date)
        date = readSlashDate(text);
    named = !date;
    if (!date)
        date = readMonthNameDate(text);
    return possible(date);
}

} // namespace

std::optional<TextDateTime> readDateTimeText(std::string_view text) noexcept {
    if (text.empty() || text.size() > 64)
        return std::nullopt;
    bool named = false;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        auto date = readDate(text, named);
        if (!date)
            return std::nullopt;
        return TextDateTime{date, std::nullopt};
    }
    // A time alone, or a date, then blanks or an ISO date's "T", then the time.
    TextDateTime result;
    const std::size_t separator = text.find_last_of(" T", colon);
    std::size_t timeAt = 0;
    if (separator != std::string_view::npos) {
        std::size_t dateEnd = separator;
        while (dateEnd > 0 && text[dateEnd - 1] == ' ')
            --dateEnd;
        const std::string_view dateText = text.substr(0, dateEnd);
        result.date =
            text[separator] == 'T' ? possible(readIsoDate(dateText)) : readDate(dateText, named);
        if (!result.date || (named && !result.date->year))
            return std::nullopt;
        timeAt = separator + 1;
    }
    TextReader r{text, timeAt};
    result.dayFraction = readTimeOfDay(r);
    if (result.dayFraction && separator != std::string_view::npos && text[separator] == 'T'
        && r.text.size() - r.at == 1)
        r.literal("Z");
    if (!result.dayFraction || !r.done())
        return std::nullopt;
    return result;
}

} // namespace excelengine::detail
