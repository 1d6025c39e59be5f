#include "ExcelEngine/evaluation/detail/SignificantDigits.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace excelengine::detail {

using zedaridev::Decimal;

namespace {

int digitCount(Decimal::Coefficient coefficient) noexcept {
    int count = 1;
    while (coefficient >= 10) {
        coefficient /= 10;
        ++count;
    }
    return count;
}

// The exponent of a non-zero value's first digit: 2 for 123, -1 for 0.5.
int leadingExponent(const Decimal &value) noexcept {
    return value.exponent() + digitCount(value.coefficient()) - 1;
}

std::string coefficientDigits(Decimal::Coefficient coefficient) {
    std::string digits;
    do {
        digits += static_cast<char>('0' + static_cast<int>(coefficient % 10));
        coefficient /= 10;
    } while (coefficient != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

} // namespace

Decimal roundedToDigits(const Decimal &value, int digits) noexcept {
    if (value.isZero())
        return value;
    const int places = digits - 1 - leadingExponent(value);
    return value.rounded(places).value_or(value);
}

Decimal roundedToFifteenDigits(const Decimal &value) noexcept {
    return roundedToDigits(value, keptDigits);
}

Decimal roundedForCutting(const Decimal &value) noexcept {
    // 1E14 has its 15th digit at the units.
    constexpr int wholeFrom = keptDigits - 1;
    constexpr int residueDigits = 20;
    return roundedToDigits(
        value, value.isZero() || leadingExponent(value) < wholeFrom ? keptDigits : residueDigits);
}

int compareNumbers(const Decimal &a, const Decimal &b) noexcept {
    const int order = compareAtFifteenDigits(a, b);
    if (order != 0 || !a.isInteger() || !b.isInteger() || a == b)
        return order;
    const Decimal bound(exactWholeBound);
    if (!(a.abs() < bound) || !(b.abs() < bound))
        return order;
    return a < b ? -1 : 1;
}

bool vanishesBeside(const Decimal &total, const Decimal &largest) noexcept {
    if (total.isZero())
        return true;
    if (largest.isZero())
        return false;
    const int places = keptDigits - 1 - leadingExponent(largest);
    const auto kept = total.rounded(places);
    return kept && kept->isZero();
}

Decimal cancelledSum(const Decimal &total, const SumTerms &terms) noexcept {
    if (terms.allWhole && terms.largest < Decimal(exactWholeBound))
        return total;
    // Twice the total against the smallest term: a residue is far below every term.
    if (const auto twice = Decimal::add(total.abs(), total.abs());
        !terms.smallest.isZero() && twice && !(*twice < terms.smallest))
        return total;
    return vanishesBeside(total, terms.largest) ? Decimal() : total;
}

namespace {

// Bounds of the exponent of a non-zero value's first digit, from the bit length of its
// coefficient: 1233 / 4096 is just below log10(2) and 1234 / 4096 just above it.
int bitLength(Decimal::Coefficient coefficient) noexcept {
    const auto high = static_cast<std::uint64_t>(coefficient >> 64);
    const auto low = static_cast<std::uint64_t>(coefficient);
    return high != 0 ? 128 - __builtin_clzll(high) : (low != 0 ? 64 - __builtin_clzll(low) : 0);
}

int leadingExponentAtLeast(const Decimal &value) noexcept {
    return value.exponent() + (((bitLength(value.coefficient()) - 1) * 1233) >> 12);
}

int leadingExponentAtMost(const Decimal &value) noexcept {
    return value.exponent() + ((bitLength(value.coefficient()) * 1234) >> 12);
}

} // namespace

Decimal cancelledDifference(const Decimal &a, const Decimal &b,
                            const Decimal &difference) noexcept {
    if (difference.isZero() || a.isZero() || b.isZero())
        return difference;
    // A difference vanishes beside the larger operand only with its first digit at least 15
    // places below that operand's.
    const int top = std::max(leadingExponentAtMost(a), leadingExponentAtMost(b));
    if (leadingExponentAtLeast(difference) > top - keptDigits)
        return difference;
    const Decimal x = a.abs(), y = b.abs();
    const bool xLarger = y < x;
    return cancelledSum(difference,
                        SumTerms{xLarger ? x : y, xLarger ? y : x, a.isInteger() && b.isInteger()});
}

double cancelledSum(double total, double largest, double smallest, bool allWhole) noexcept {
    // Half a unit of the 15th digit of a term of at least 10^L is 5 x 10^(L-15), at most 5E-15
    // of the term: a total that large stands without a closer look.
    if (!(std::fabs(total) < largest * 5e-15))
        return total;
    if ((allWhole && largest < static_cast<double>(exactWholeBound))
        || (smallest != 0 && 2 * std::fabs(total) >= smallest))
        return total;
    const auto sum = Decimal::fromDouble(total), term = Decimal::fromDouble(largest);
    return sum && term && vanishesBeside(*sum, *term) ? 0.0 : total;
}

std::string numberText(const Decimal &value, int exponentDigits) {
    if (value.isZero())
        return "0";
    std::string out = value.isNegative() ? "-" : "";
    const Decimal magnitude = value.abs();
    if (magnitude.isInteger() && magnitude < Decimal(exactWholeBound)) {
        magnitude.appendText(out);
        return out;
    }
    // The form is chosen by the unrounded value, so 999999999999999.6 is written
    // 1000000000000000, as its rounding to the last whole digit gives.
    const int leading = leadingExponent(magnitude);
    if (leading > -keptDigits && leading < keptDigits) {
        const int decimals = std::min(keptDigits - 1 - leading, 20);
        magnitude.rounded(decimals).value_or(magnitude).appendText(out);
        return out;
    }
    const Decimal kept = fifteenDigits(magnitude);
    const std::string digits = coefficientDigits(kept.coefficient());
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1);
    }
    const int exponent = leadingExponent(kept);
    out += exponent < 0 ? "E-" : "E+";
    char buffer[12];
    char *end =
        std::to_chars(buffer, buffer + sizeof buffer, exponent < 0 ? -exponent : exponent).ptr;
    for (std::ptrdiff_t written = end - buffer; written < exponentDigits; ++written)
        out += '0';
    out.append(buffer, end);
    return out;
}

} // namespace excelengine::detail
