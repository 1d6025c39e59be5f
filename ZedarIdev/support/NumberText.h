#pragma once

#include "ZedarIdev/support/Decimal.h"

#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {

/// The shortest text that reads back to exactly `value`: plain notation with at least one digit
/// after the point for 1e-4 <= |x| < 1e16 ("0.1", "1.0", "-0.0", "123456.789"), otherwise
/// exponent notation with a sign and at least two exponent digits ("1e-05", "1.5e+16",
/// "5e-324"). Infinities are "inf" and "-inf", NaN is "nan". The form never depends on the
/// process locale.
std::string shortestDoubleText(double value);
/// Appends `shortestDoubleText(value)` to `out` without allocating anything beyond `out`'s growth.
void appendShortestDoubleText(std::string &out, double value);

/// A decimal with every digit, in the form spreadsheet files write numbers in formulas and values:
/// plain notation while that needs at most 20 zeros beside the digits ("120", "-0.25",
/// "0.0000001"), otherwise exponent notation with an upper-case "E" and a signed exponent
/// ("1E-200", "-1.5E+300"), so that no number far from 1 is written hundreds of digits long.
std::string compactDecimalText(const Decimal &value);
/// Appends `compactDecimalText(value)` to `out`.
void appendCompactDecimalText(std::string &out, const Decimal &value);

/// The text a file stores for a calculated number: `compactDecimalText` of the value, or of the
/// nearest double's shortest round-trip digits when the value has more than 17 significant digits,
/// which no double holds. No stored number is longer than a double needs.
std::string storedNumberText(const Decimal &value);

/// `value` with exactly `digits` digits after the point, rounded to nearest (ties to even on the
/// binary value), in the C locale: fixedDoubleText(2.5, 0) is "2", fixedDoubleText(0.125, 2)
/// "0.12".
std::string fixedDoubleText(double value, int digits);

/// `x` rounded half away from zero to a 64-bit integer (2.5 gives 3, -2.5 gives -3); no result
/// when `x` is not finite or the result lies outside the signed 64-bit range.
[[nodiscard]] std::optional<std::int64_t> roundedHalfAwayFromZero(double x) noexcept;

/// Reads a whole text as a double in the C locale: an optional "-" (and "+"), digits with an
/// optional point and fraction, and an optional exponent. Leading or trailing spaces, hex, "inf"
/// and "nan" give no result; so does a value that overflows to infinity.
[[nodiscard]] std::optional<double> parseDouble(std::string_view text);

/// The number a cell keeps for text in the grammar of `Decimal::parse` (typed, pasted or read
/// from CSV): no result when the text is not such a number or its magnitude lies past the largest
/// finite double (1e400 stays text: no program that reads the saved file could hold it); 0 for a
/// nonzero magnitude below the smallest normal double (2.2250738585072014e-308), the least a
/// worksheet holds. Any other value is kept exactly as written.
[[nodiscard]] std::optional<Decimal> parseCellNumber(std::string_view text);

/// Reads a whole text of decimal digits with an optional leading "-" or "+" as a 64-bit integer;
/// anything else, or a value out of range, gives no result.
[[nodiscard]] std::optional<long long> parseInteger(std::string_view text);

/// The value of one hexadecimal digit ("0"-"9", "a"-"f", "A"-"F"), or -1 for any other byte.
constexpr int hexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// An integer in plain decimal ("-42", "100001"): no separators, no locale.
template <std::integral T>
std::string integerText(T value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

} // namespace zedaridev
