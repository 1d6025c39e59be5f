#include "ZedarIdev/support/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace zedaridev {

void appendShortestDoubleText(std::string &out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }

    // The shortest scientific form gives the significant digits and the decimal exponent; the
    // layout is then chosen here, so plain and exponent forms share one digit string.
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)error; // 64 bytes always hold a double's shortest scientific form
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));

    const bool negative = text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::size_t ePosition = text.find('e');
    char digitBuffer[24];
    std::size_t digitCount = 0;
    for (char c : text.substr(0, ePosition))
        if (c != '.')
            digitBuffer[digitCount++] = c;
    const std::string_view digits(digitBuffer, digitCount);
    int exponent = 0;
    std::string_view exponentText = text.substr(ePosition + 1);
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    if (negative)
        out.push_back('-');
    const auto count = static_cast<int>(digitCount);
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else if (count <= exponent + 1) {
            out += digits;
            out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
            out += ".0";
        } else {
            out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
            out.push_back('.');
            out += digits.substr(static_cast<std::size_t>(exponent + 1));
        }
        return;
    }
    out.push_back(digits.front());
    if (count > 1) {
        out.push_back('.');
        out += digits.substr(1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10)
        out.push_back('0');
    char magnitudeDigits[8];
    const auto written =
        std::to_chars(magnitudeDigits, magnitudeDigits + sizeof magnitudeDigits, magnitude);
    out.append(magnitudeDigits, written.ptr);
}

std::string shortestDoubleText(double value) {
    std::string result;
    appendShortestDoubleText(result, value);
    return result;
}

void appendCompactDecimalText(std::string &out, const Decimal &value) {
    constexpr int maxPlainZeros = 20;
    // Most numbers are near 1: their plain text needs few zeros whatever their digits.
    if (value.exponent() >= -maxPlainZeros - 1 && value.exponent() <= maxPlainZeros) {
        value.appendText(out);
        return;
    }
    const std::optional<Decimal> coefficient = Decimal::fromParts(false, value.coefficient(), 0);
    const std::string digits = coefficient ? coefficient->text() : std::string("0");
    // The exponent of the first digit: 2 for 120, -3 for 0.0025.
    const long long leading =
        static_cast<long long>(value.exponent()) + static_cast<long long>(digits.size()) - 1;
    const long long zeros = value.exponent() >= 0 ? value.exponent() : -leading - 1;
    if (zeros <= maxPlainZeros) {
        value.appendText(out);
        return;
    }
    if (value.isNegative())
        out += '-';
    out += digits.front();
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += leading < 0 ? "E-" : "E+";
    out += integerText(leading < 0 ? -leading : leading);
}

std::string compactDecimalText(const Decimal &value) {
    std::string text;
    appendCompactDecimalText(text, value);
    return text;
}

std::string storedNumberText(const Decimal &value) {
    constexpr Decimal::Coefficient doubleDigitsLimit = 100'000'000'000'000'000; // 10^17
    if (value.coefficient() >= doubleDigitsLimit)
        if (const std::optional<Decimal> nearest = Decimal::fromDouble(value.toDouble()))
            return compactDecimalText(*nearest);
    return compactDecimalText(value);
}

std::string fixedDoubleText(double value, int digits) {
    char buffer[400];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    if (error != std::errc())
        return shortestDoubleText(value);
    return std::string(buffer, end);
}

namespace {

// The decimal exponent of the first significant digit of a number text that from_chars found out
// of range: negative means it underflowed, positive that it overflowed.
long long magnitudeOf(std::string_view text) {
    long long position = 0; // digits before the point, less leading zeros
    bool seenPoint = false, seenDigit = false;
    long long leadingFractionZeros = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        const char c = text[i];
        if (c == '.') {
            seenPoint = true;
        } else if (c >= '0' && c <= '9') {
            if (c != '0')
                seenDigit = true;
            if (!seenPoint && seenDigit)
                ++position;
            else if (seenPoint && !seenDigit)
                ++leadingFractionZeros;
        }
    }
    long long exponent = 0;
    if (i < text.size()) {
        std::string_view rest = text.substr(i + 1);
        if (!rest.empty() && rest.front() == '+')
            rest.remove_prefix(1);
        auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), exponent);
        if (error == std::errc::result_out_of_range)
            exponent = rest.front() == '-' ? -(1LL << 40) : (1LL << 40);
    }
    return (position > 0 ? position : -leadingFractionZeros) + exponent;
}

} // namespace

std::optional<double> parseDouble(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    // from_chars also reads "inf", "nan" and "infinity"; a number starts with a digit or a point
    // after its sign.
    const std::string_view body = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (body.empty() || !(body.front() == '.' || (body.front() >= '0' && body.front() <= '9')))
        return std::nullopt;
    double value = 0;
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (end != text.data() + text.size())
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // A number too small to hold reads as a signed zero; one too large is refused.
        if (magnitudeOf(body) < 0)
            return text.front() == '-' ? -0.0 : 0.0;
        return std::nullopt;
    }
    if (error != std::errc())
        return std::nullopt;
    return value;
}

std::optional<Decimal> parseCellNumber(std::string_view text) {
    const std::optional<Decimal> value = Decimal::parse(text);
    if (!value)
        return std::nullopt;
    // The decimal range reaches past the double's at both ends; its conversion rounds
    // correctly, so the double tells which end a value falls beyond.
    const double magnitude = std::fabs(value->toDouble());
    if (!std::isfinite(magnitude))
        return std::nullopt;
    if (magnitude < std::numeric_limits<double>::min())
        return Decimal();
    return value;
}

std::optional<long long> parseInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> roundedHalfAwayFromZero(double x) noexcept {
    const double rounded = std::round(x);
    // 2^63 is exact in a double; NaN fails both comparisons.
    constexpr double limit = 9223372036854775808.0;
    if (!(rounded >= -limit && rounded < limit))
        return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

} // namespace zedaridev
