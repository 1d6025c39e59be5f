/*
 * Decides which kind of cell value a text field becomes. `TypeInference::value` tries integer,
 * decimal, boolean, the caller's date patterns and ISO 8601 in that order; the first match wins
 * and the rest stays text. The two `looksLike` checks judge the shape alone and keep other text
 * away from the number parsers. Each `TypeInference` owns its date parsers.
 */
#include "ZedarIdev/support/Decimal.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZevuzOZA/CSVCodec.h"
#include "ZevuzOZA/detail/IcuText.h"

#include <charconv>

namespace zevuzoza {

using zedaridev::CellValue;

namespace {

constexpr bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

} // namespace

// A leading zero is refused unless it is the only digit, so "0" and "-5" pass while "007" does
// not. The range is not checked here.
bool CSVCodec::looksLikeInteger(std::string_view text) noexcept {
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    if (text.empty() || (text.size() > 1 && text.front() == '0'))
        return false;
    for (const char c : text)
        if (!isDigit(c))
            return false;
    return true;
}

bool CSVCodec::looksLikeDecimal(std::string_view text) noexcept {
    // One pass: the mantissa runs up to the first character that is neither a digit nor a
    // point, which must then be the exponent's 'e' or the end.
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    std::size_t i = 0;
    std::size_t digits = 0;
    std::size_t points = 0;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i]))
            ++digits;
        else if (text[i] == '.')
            ++points;
        else
            break;
    }
    if (digits == 0 || points > 1)
        return false;
    // Digits alone are no decimal, so "007", refused as an integer, is not turned into a number
    // here either. "1." and ".5" pass.
    if (i == text.size())
        return points == 1;
    if (text[i] != 'e' && text[i] != 'E')
        return false;
    std::string_view exponent = text.substr(i + 1);
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-'))
        exponent.remove_prefix(1);
    if (exponent.empty())
        return false;
    for (const char c : exponent)
        if (!isDigit(c))
            return false;
    return true;
}

// Parsers keep the order of the patterns, which decides between two that accept the same text.
CSVCodec::TypeInference::TypeInference(const std::vector<std::string> &dateFormats) {
    m_formatters.reserve(dateFormats.size());
    for (const std::string &pattern : dateFormats)
        m_formatters.push_back(std::make_unique<detail::DateParser>(pattern));
}

// The parsers are held by unique pointers, so each is cloned and the copies share none.
CSVCodec::TypeInference::TypeInference(const TypeInference &other) {
    m_formatters.reserve(other.m_formatters.size());
    for (const auto &formatter : other.m_formatters)
        m_formatters.push_back(formatter->clone());
}

// The full copy is built before the move, so an exception while cloning leaves this object as it
// was.
CSVCodec::TypeInference &CSVCodec::TypeInference::operator=(const TypeInference &other) {
    if (this != &other)
        *this = TypeInference(other);
    return *this;
}

CSVCodec::TypeInference::TypeInference(TypeInference &&) noexcept = default;
CSVCodec::TypeInference &CSVCodec::TypeInference::operator=(TypeInference &&) noexcept = default;
CSVCodec::TypeInference::~TypeInference() = default;

std::optional<zedaridev::CivilDateTime>
CSVCodec::TypeInference::civilDateTime(double millisecondsSince1970) {
    return detail::civilDateTimeAt(millisecondsSince1970);
}

CellValue CSVCodec::TypeInference::value(std::string_view text) const {
    if (looksLikeInteger(text)) {
        // `from_chars` accepts a minus sign but no plus, so "+42" is read from the '4'.
        const char *begin = text.data() + (text.front() == '+' ? 1 : 0);
        std::int64_t integer = 0;
        const auto [end, error] = std::from_chars(begin, text.data() + text.size(), integer);
        if (error == std::errc() && end == text.data() + text.size())
            return CellValue::integer(integer);
        // Reached when the digits overflow 64 bits, as 9223372036854775808 does by one.
        if (const std::optional<zedaridev::Decimal> number = zedaridev::parseCellNumber(text))
            return CellValue::number(*number);
    } else if (looksLikeDecimal(text)) {
        if (const std::optional<zedaridev::Decimal> number = zedaridev::parseCellNumber(text))
            return CellValue::number(*number);
    }
    // The length test also keeps the copy within the five bytes of `lower`.
    if (text.size() == 4 || text.size() == 5) {
        char lower[5];
        for (std::size_t i = 0; i < text.size(); ++i)
            lower[i] = static_cast<char>(text[i] >= 'A' && text[i] <= 'Z' ? text[i] + 32 : text[i]);
        const std::string_view folded(lower, text.size());
        if (folded == "true")
            return CellValue::boolean(true);
        if (folded == "false")
            return CellValue::boolean(false);
    }
    // Numbers have been tried already, so "20240131" is an integer even under a pattern that would
    // match it.
    for (const auto &formatter : m_formatters)
        if (const std::optional<zedaridev::CivilDateTime> date = formatter->parse(text))
            return CellValue::date(*date);
    if (text.size() == 10)
        if (const std::optional<zedaridev::CivilDate> date =
                zedaridev::CivilDate::parseISO8601(text))
            return CellValue::date(*date);
    // A cheap screen by length and first character before the full date and time parser runs.
    if (text.size() > 10 && text.size() < 64 && isDigit(text.front()))
        if (const std::optional<zedaridev::CivilDateTime> dateTime =
                zedaridev::CivilDateTime::parseISO8601(text))
            return CellValue::date(*dateTime);
    return CellValue::text(std::string(text));
}

} // namespace zevuzoza
