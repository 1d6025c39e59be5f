#pragma once

#include "ZedarIdev/support/Decimal.h"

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

/// Rounds `value` half away from zero to 15 significant digits (the slow half of
/// `fifteenDigits`). A value whose rounding would leave the decimal range comes back unchanged.
zedaridev::Decimal roundedToFifteenDigits(const zedaridev::Decimal &value) noexcept;

/// The number as comparisons and truncating functions see it: rounded half away from zero to
/// 15 significant digits. Most numbers have no more and come back at once.
inline zedaridev::Decimal fifteenDigits(const zedaridev::Decimal &value) noexcept {
    constexpr zedaridev::Decimal::Coefficient limit = 1'000'000'000'000'000;
    return value.coefficient() < limit ? value : roundedToFifteenDigits(value);
}

/// The order of two numbers taken at 15 significant digits: -1, 0 or 1. 100/3*3 equals 100.
inline int compareAtFifteenDigits(const zedaridev::Decimal &a,
                                  const zedaridev::Decimal &b) noexcept {
    const zedaridev::Decimal x = fifteenDigits(a), y = fifteenDigits(b);
    return x < y ? -1 : (x == y ? 0 : 1);
}

/// Whether the sum `total` is zero at the 15 significant digits of `largest`, the largest term
/// (in magnitude) that was added: rounded half away from zero at the place of that term's 15th
/// digit, it is 0. Terms that cancel in doubles leave such a residue in the evaluator's
/// decimals: three thirds of 100 less 100 leave -1E-36. A zero total vanishes too.
bool vanishesBeside(const zedaridev::Decimal &total, const zedaridev::Decimal &largest) noexcept;

/// A sum as spreadsheets give it: exactly 0 when it `vanishesBeside` its largest term, else
/// itself, small as it may be (1E-20 less 2E-20 is -1E-20; 1 less 1 plus 1E-12 is 1E-12).
inline zedaridev::Decimal cancelledSum(const zedaridev::Decimal &total,
                                       const zedaridev::Decimal &largest) noexcept {
    return vanishesBeside(total, largest) ? zedaridev::Decimal() : total;
}

/// `cancelledSum` of a sum computed in doubles. A total at least 1E-14 of the largest term
/// keeps its value without a decimal made.
double cancelledSum(double total, double largest) noexcept;

/// A running sum of doubles that knows its largest term, for `cancelledSum`.
struct DoubleSum {
    double total = 0;
    double largest = 0;
    void add(double x) noexcept {
        total += x;
        const double magnitude = x < 0 ? -x : x;
        largest = magnitude > largest ? magnitude : largest;
    }
    double cancelled() const noexcept { return cancelledSum(total, largest); }
};

/// The text a number becomes in a formula (concatenation, text functions, TEXT with "General"):
/// a whole number below 2^53, which a double holds exactly, with all its digits; else at 15
/// significant digits, in plain form between 1e-15 and 1e15 (at most 20 decimals, trailing
/// zeros dropped: "33.3333333333333", "0.00000033333333333333") and in exponent form outside
/// ("3.33333333333333E+19", the exponent with at least `exponentDigits` digits).
std::string numberText(const zedaridev::Decimal &value, int exponentDigits);

} // namespace excelengine::detail
