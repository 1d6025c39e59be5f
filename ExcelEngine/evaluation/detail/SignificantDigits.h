#pragma once

#include "ZedarIdev/support/Decimal.h"

#include <cmath>
#include <cstdint>
#include <string>

// Spreadsheets calculate in doubles and keep 15 significant digits wherever a number leaves
// arithmetic: where it is compared, turned into text or cut to a whole number. The evaluator
// calculates in decimals of up to 38 digits, so 100/3*3 is 99.99...9 to it; taken at 15 digits
// it is 100, which is how every spreadsheet compares, writes and truncates it. For the same
// reason two numbers equal at 15 digits cancel in a sum or difference: 100/3*3-100 is 0. A
// cell's shown value keeps all its other digits; a file stores the nearest double's
// (`storedNumberText`).

namespace excelengine::detail {

/// The significant digits a number keeps where it is compared, written or truncated.
inline constexpr int keptDigits = 15;

/// The coefficients below this one, 10^15, have at most `keptDigits` digits: a number with
/// such a coefficient is already what rounding to 15 digits makes of it.
inline constexpr zedaridev::Decimal::Coefficient fifteenDigitLimit = 1'000'000'000'000'000;

/// Rounds `value` half away from zero to 15 significant digits (the slow half of
/// `fifteenDigits`). A value whose rounding would leave the decimal range comes back unchanged.
zedaridev::Decimal roundedToFifteenDigits(const zedaridev::Decimal &value) noexcept;

/// The number as comparisons and truncating functions see it: rounded half away from zero to
/// 15 significant digits. Most numbers have no more and come back at once.
inline zedaridev::Decimal fifteenDigits(const zedaridev::Decimal &value) noexcept {
    return value.coefficient() < fifteenDigitLimit ? value : roundedToFifteenDigits(value);
}

/// Rounds `value` half away from zero to `digits` significant digits; a value whose rounding
/// would leave the decimal range comes back unchanged.
zedaridev::Decimal roundedToDigits(const zedaridev::Decimal &value, int digits) noexcept;

/// The number as functions that cut it to a whole number or to a place see it (INT, TRUNC,
/// ROUNDUP, ROUNDDOWN, FLOOR.MATH, QUOTIENT): at 15 significant digits where the 15th lies
/// below the units, so INT(100/3*3) is 100. From 1E14 up the 15 digits are all whole and a
/// fraction is real (INT(1000000000000009/5) is 200000000000001): only what is left beyond the
/// 20th digit, a residue of the decimals, is rounded away. `roundedForCutting` is its slow half.
zedaridev::Decimal roundedForCutting(const zedaridev::Decimal &value) noexcept;
inline zedaridev::Decimal truncatedDigits(const zedaridev::Decimal &value) noexcept {
    return value.coefficient() < fifteenDigitLimit ? value : roundedForCutting(value);
}

/// The order of two numbers taken at 15 significant digits: -1, 0 or 1. 100/3*3 equals 100.
inline int compareAtFifteenDigits(const zedaridev::Decimal &a,
                                  const zedaridev::Decimal &b) noexcept {
    const zedaridev::Decimal x = fifteenDigits(a), y = fifteenDigits(b);
    return x < y ? -1 : (x == y ? 0 : 1);
}

/// Whole numbers below 2^53, which a double holds exactly, add and subtract exactly.
inline constexpr std::int64_t exactWholeBound = std::int64_t{1} << 53;

/// The order of two numbers as operators and criteria compare them: -1, 0 or 1. Whole numbers
/// below 2^53 compare exactly, as they add (1000000000000003 is above 1E15); other numbers at
/// 15 significant digits (100/3*3 equals 100). Rounding keeps the order of numbers it tells
/// apart, so only numbers equal at 15 digits are looked at again.
int compareNumbers(const zedaridev::Decimal &a, const zedaridev::Decimal &b) noexcept;

/// The number a lookup or a criterion keys a value by, so that numbers `compareNumbers` tells
/// apart have other keys: a whole number below 2^53 as it is, any other at 15 significant
/// digits. Numbers with one key compare equal; the one pair that compares equal under other keys
/// is a whole number of 16 digits and a fraction equal to it at 15.
inline zedaridev::Decimal comparedNumber(const zedaridev::Decimal &value) noexcept {
    // From 1E15 up a whole number has no places, and is below 2^53 by its coefficient.
    if (value.coefficient() < fifteenDigitLimit
        || (value.exponent() == 0
            && value.coefficient() < static_cast<zedaridev::Decimal::Coefficient>(exactWholeBound)))
        return value;
    return roundedToFifteenDigits(value);
}

/// Whether the sum `total` is zero at the 15 significant digits of `largest`, the largest term
/// (in magnitude) that was added: rounded half away from zero at the place of that term's 15th
/// digit, it is 0. Terms that cancel in doubles leave such a residue in the evaluator's
/// decimals: three thirds of 100 less 100 leave -1E-36. A zero total vanishes too.
bool vanishesBeside(const zedaridev::Decimal &total, const zedaridev::Decimal &largest) noexcept;

/// What a sum knows of its terms beside its total: the largest and the smallest non-zero
/// magnitude among them, and whether every one was a whole number.
struct SumTerms {
    zedaridev::Decimal largest;
    zedaridev::Decimal smallest;
    bool allWhole = true;
};

/// A sum as spreadsheets give it: exactly 0 where it is what larger terms leave as they cancel,
/// else itself, small as it may be (1E-20 less 2E-20 is -1E-20; 1 less 1 plus 1E-12 is
/// 1E-12). A residue of cancelling terms `vanishesBeside` the largest of them and is far below
/// each of them; a total of at least half the smallest term is that term's (5E-16 plus 1 less
/// 1 is 5E-16). Whole numbers below 2^53 leave no residue: 1000000000000003 less 1E15 is 3.
zedaridev::Decimal cancelledSum(const zedaridev::Decimal &total, const SumTerms &terms) noexcept;

/// `cancelledSum` of a - b, given their exact difference. Most differences are far from the
/// 15th digit of their operands and stand after a test of coefficient lengths.
zedaridev::Decimal cancelledDifference(const zedaridev::Decimal &a, const zedaridev::Decimal &b,
                                       const zedaridev::Decimal &difference) noexcept;

/// `cancelledSum` of a sum computed in doubles: the terms' largest and smallest non-zero
/// magnitude and whether all were whole. A total at least 5E-15 of the largest term keeps its
/// value without a decimal made.
double cancelledSum(double total, double largest, double smallest, bool allWhole) noexcept;

/// A running sum of doubles that knows its largest and smallest term, for `cancelledSum`. The
/// terms are added with a compensation for what each addition rounds off (Neumaier's), so a
/// small term survives beside large ones that cancel: 5E-16 plus 1 less 1 is 5E-16.
struct DoubleSum {
    double total = 0;
    double compensation = 0;
    double largest = 0;
    double smallest = 0; // 0 until a non-zero term is added
    bool allWhole = true;
    void add(double x) noexcept {
        const double next = total + x;
        compensation += (total < 0 ? -total : total) >= (x < 0 ? -x : x) ? (total - next) + x
                                                                         : (x - next) + total;
        total = next;
        const double magnitude = x < 0 ? -x : x;
        largest = magnitude > largest ? magnitude : largest;
        if (magnitude != 0 && (smallest == 0 || magnitude < smallest))
            smallest = magnitude;
        allWhole = allWhole && x == std::trunc(x);
    }
    /// The compensated sum, before anything cancels.
    double sum() const noexcept { return total + compensation; }
    double cancelled() const noexcept { return cancelledSum(sum(), largest, smallest, allWhole); }
};

/// The text a number becomes in a formula (concatenation, text functions, TEXT with "General"):
/// a whole number below 2^53, which a double holds exactly, with all its digits; else at 15
/// significant digits, in plain form between 1e-15 and 1e15 (at most 20 decimals, trailing
/// zeros dropped: "33.3333333333333", "0.00000033333333333333") and in exponent form outside
/// ("3.33333333333333E+19", the exponent with at least `exponentDigits` digits).
std::string numberText(const zedaridev::Decimal &value, int exponentDigits);

} // namespace excelengine::detail
