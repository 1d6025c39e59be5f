#include "ZedarIdev/support/Decimal.h"

#include "ZedarIdev/support/Hash.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace zedaridev {

namespace {

using U128 = Decimal::Coefficient;

constexpr std::array<U128, 39> makePowers() {
    std::array<U128, 39> powers{};
    U128 value = 1;
    for (auto &power : powers) {
        power = value;
        value *= 10;
    }
    return powers;
}
constexpr std::array<U128, 39> powersOfTen = makePowers();

int digitCount(U128 value) noexcept {
    // A value of `bits` bits has `guess` or `guess + 1` digits (1233 / 4096 is close enough
    // below log10(2) for 128 bits); one comparison with 10^guess tells which.
    if (value < 10)
        return 1;
    const auto high = static_cast<std::uint64_t>(value >> 64);
    const int bits = high != 0 ? 128 - __builtin_clzll(high)
                               : 64 - __builtin_clzll(static_cast<std::uint64_t>(value));
    const int guess = (bits * 1233) >> 12;
    return guess < 39 && value >= powersOfTen[static_cast<std::size_t>(guess)] ? guess + 1 : guess;
}

// A 128-by-64-bit division whose quotient fits in 64 bits (`high` is below `divisor`), with its
// remainder. On x86-64 this is one instruction; the compiler would call a general routine for
// the 128-bit operator, which is many times slower.
std::uint64_t divideNarrow(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                           std::uint64_t &remainder) noexcept {
#if defined(__x86_64__)
    std::uint64_t quotient;
    __asm__("divq %[divisor]"
            : "=a"(quotient), "=d"(remainder)
            : [divisor] "rm"(divisor), "a"(low), "d"(high));
    return quotient;
#else
    const U128 current = (static_cast<U128>(high) << 64) | low;
    remainder = static_cast<std::uint64_t>(current % divisor);
    return static_cast<std::uint64_t>(current / divisor);
#endif
}

// A 128-bit value divided by a 64-bit one, in two narrow steps; returns the remainder.
std::uint64_t divideBySmall(U128 &value, std::uint64_t divisor) noexcept {
    const auto high = static_cast<std::uint64_t>(value >> 64);
    std::uint64_t remainder = 0;
    const std::uint64_t quotientHigh = high / divisor;
    const std::uint64_t quotientLow =
        divideNarrow(high % divisor, static_cast<std::uint64_t>(value), divisor, remainder);
    value = (static_cast<U128>(quotientHigh) << 64) | quotientLow;
    return remainder;
}

// A 256-bit unsigned integer, just wide enough to hold an exact product of two coefficients or a
// coefficient scaled by 10^39, so that results are rounded once from exact digits.
struct Wide {
    std::array<std::uint64_t, 4> limbs{}; // least significant first

    static constexpr Wide from(U128 value) noexcept {
        Wide result;
        result.limbs[0] = static_cast<std::uint64_t>(value);
        result.limbs[1] = static_cast<std::uint64_t>(value >> 64);
        return result;
    }
    constexpr bool fitsNarrow() const noexcept { return limbs[2] == 0 && limbs[3] == 0; }
    constexpr U128 narrow() const noexcept {
        return (static_cast<U128>(limbs[1]) << 64) | limbs[0];
    }
    bool isZero() const noexcept { return fitsNarrow() && limbs[0] == 0 && limbs[1] == 0; }

    constexpr void multiplySmall(std::uint64_t factor) noexcept {
        U128 carry = 0;
        for (auto &limb : limbs) {
            const U128 product = static_cast<U128>(limb) * factor + carry;
            limb = static_cast<std::uint64_t>(product);
            carry = product >> 64;
        }
    }
    constexpr void multiplyByPowerOfTen(int exponent) noexcept {
        while (exponent >= 19) {
            multiplySmall(10'000'000'000'000'000'000ULL);
            exponent -= 19;
        }
        if (exponent > 0)
            multiplySmall(
                static_cast<std::uint64_t>(powersOfTen[static_cast<std::size_t>(exponent)]));
    }
    /// Divides in place and returns the remainder.
    std::uint64_t divideSmall(std::uint64_t divisor) noexcept {
        std::uint64_t remainder = 0;
        for (std::size_t i = limbs.size(); i-- > 0;)
            limbs[i] = divideNarrow(remainder, limbs[i], divisor, remainder);
        return remainder;
    }
    void add(const Wide &other) noexcept {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < limbs.size(); ++i) {
            const U128 sum = static_cast<U128>(limbs[i]) + other.limbs[i] + carry;
            limbs[i] = static_cast<std::uint64_t>(sum);
            carry = static_cast<std::uint64_t>(sum >> 64);
        }
    }
    /// this - other; the caller ensures this >= other.
    void subtract(const Wide &other) noexcept {
        std::uint64_t borrow = 0;
        for (std::size_t i = 0; i < limbs.size(); ++i) {
            const std::uint64_t a = limbs[i];
            const std::uint64_t b = other.limbs[i];
            limbs[i] = a - b - borrow;
            borrow = (a < b || (a == b && borrow)) ? 1 : 0;
        }
    }
    int compare(const Wide &other) const noexcept {
        for (std::size_t i = limbs.size(); i-- > 0;)
            if (limbs[i] != other.limbs[i])
                return limbs[i] < other.limbs[i] ? -1 : 1;
        return 0;
    }
    bool bit(int index) const noexcept {
        return (limbs[static_cast<std::size_t>(index / 64)] >> (index % 64)) & 1;
    }
    void shiftLeftOne() noexcept {
        for (std::size_t i = limbs.size(); i-- > 1;)
            limbs[i] = (limbs[i] << 1) | (limbs[i - 1] >> 63);
        limbs[0] <<= 1;
    }
};

Wide multiplyWide(U128 a, U128 b) noexcept {
    const std::uint64_t a0 = static_cast<std::uint64_t>(a),
                        a1 = static_cast<std::uint64_t>(a >> 64);
    const std::uint64_t b0 = static_cast<std::uint64_t>(b),
                        b1 = static_cast<std::uint64_t>(b >> 64);
    Wide result;
    const std::uint64_t parts[2][2] = {{a0, a1}, {b0, b1}};
    for (int i = 0; i < 2; ++i) {
        U128 carry = 0;
        for (int j = 0; j < 2; ++j) {
            const auto index = static_cast<std::size_t>(i + j);
            const U128 product =
                static_cast<U128>(parts[0][i]) * parts[1][j] + result.limbs[index] + carry;
            result.limbs[index] = static_cast<std::uint64_t>(product);
            carry = product >> 64;
        }
        result.limbs[static_cast<std::size_t>(i + 2)] = static_cast<std::uint64_t>(carry);
    }
    return result;
}

// Rounds an exact magnitude (digits × 10^exponent) to at most 38 digits, half away from zero.
// Only the dropped digits decide, never anything below them: half away from zero rounds up
// exactly when the dropped part is at least one half.
struct Rounded {
    U128 coefficient;
    long long exponent;
};
// 10^38 times 10^run: from there on, a run of `run` digits can go without reaching the last one
// that must be dropped.
constexpr Wide runLimit(int run) noexcept {
    Wide limit = Wide::from(powersOfTen[38]);
    limit.multiplyByPowerOfTen(run);
    return limit;
}
constexpr Wide runLimit19 = runLimit(19);
constexpr Wide runLimit9 = runLimit(9);

Rounded roundWide(Wide digits, long long exponent) noexcept {
    // Most products and sums already fit in 38 digits.
    if (digits.fitsNarrow() && digits.narrow() < powersOfTen[38])
        return {digits.narrow(), exponent};
    // Drop whole digits while the value is too wide for 38 digits; keep the last dropped digit.
    std::uint64_t lastDropped = 0;
    bool dropped = false;
    const Wide limit = Wide::from(powersOfTen[38]);
    // Whole runs of digits that cannot hold the last dropped one go at once.
    while (digits.compare(runLimit19) >= 0) {
        digits.divideSmall(static_cast<std::uint64_t>(powersOfTen[19]));
        exponent += 19;
    }
    while (digits.compare(runLimit9) >= 0) {
        digits.divideSmall(static_cast<std::uint64_t>(powersOfTen[9]));
        exponent += 9;
    }
    while (digits.compare(limit) >= 0) {
        lastDropped = digits.divideSmall(10);
        dropped = true;
        ++exponent;
    }
    U128 coefficient = digits.narrow();
    if (dropped && lastDropped >= 5) {
        ++coefficient;
        if (coefficient == powersOfTen[38]) {
            coefficient = powersOfTen[37];
            ++exponent;
        }
    }
    return {coefficient, exponent};
}

} // namespace

Decimal::Decimal(long long value) noexcept {
    m_negative = value < 0;
    const std::uint64_t magnitude =
        m_negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    *this = *fromParts(m_negative, magnitude, 0);
}

std::optional<Decimal> Decimal::fromParts(bool negative, Coefficient coefficient,
                                          long long exponent) noexcept {
    if (coefficient == 0)
        return Decimal();
    // Most coefficients fit in 64 bits with an exponent well inside the range: strip their
    // trailing zeros with 64-bit division, which is several times cheaper than 128-bit.
    if ((coefficient >> 64) == 0 && exponent >= minExponent
        && exponent <= maxLeadingExponent - 20) {
        auto narrow = static_cast<std::uint64_t>(coefficient);
        while (narrow % 10 == 0) {
            narrow /= 10;
            ++exponent;
        }
        Decimal result;
        result.m_low = narrow;
        result.m_exponent = static_cast<std::int32_t>(exponent);
        result.m_negative = negative;
        return result;
    }
    // Far outside the range the answer is known without arithmetic on the exponent (which could
    // overflow near the ends of its type): rounding never lowers the leading digit's exponent, and
    // a coefficient of at most 39 digits that far below 1e-400 rounds to zero.
    if (exponent > maxLeadingExponent)
        return std::nullopt;
    if (exponent < minExponent - 2 * (maxDigits + 1))
        return Decimal();
    // A coefficient over 38 digits is rounded first.
    if (coefficient >= powersOfTen[38]) {
        const Rounded rounded = roundWide(Wide::from(coefficient), exponent);
        coefficient = rounded.coefficient;
        exponent = rounded.exponent;
    }
    Decimal result;
    if (coefficient == 0)
        return result;
    // Values finer than 1e-400 are rounded at that place.
    if (exponent < minExponent) {
        const long long drop = minExponent - exponent;
        if (drop > 38)
            return result;
        const U128 divisor = powersOfTen[static_cast<std::size_t>(drop)];
        U128 quotient = coefficient / divisor;
        if (coefficient % divisor >= divisor / 2)
            ++quotient;
        coefficient = quotient;
        exponent = minExponent;
        if (coefficient == 0)
            return result;
    }
    for (U128 shorter = coefficient; divideBySmall(shorter, 10) == 0; coefficient = shorter)
        ++exponent;
    if (exponent + digitCount(coefficient) - 1 > maxLeadingExponent)
        return std::nullopt;
    result.m_low = static_cast<std::uint64_t>(coefficient);
    result.m_high = static_cast<std::uint64_t>(coefficient >> 64);
    result.m_exponent = static_cast<std::int32_t>(exponent);
    result.m_negative = negative;
    return result;
}

std::optional<Decimal> Decimal::parse(std::string_view text) noexcept {
    const char *p = text.data();
    const char *const end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';

    // The first 19 digits are gathered in 64 bits, the rest (rarely any) in 128.
    std::uint64_t narrow = 0;
    U128 coefficient = 0;
    int significant = 0;    // digits kept in the coefficient
    long long exponent = 0; // adjusts for digits dropped or after the point
    bool anyDigit = false;
    bool roundUp = false; // the first dropped digit was 5 or more
    bool droppedAny = false;
    bool afterPoint = false;
    for (; p != end; ++p) {
        const char c = *p;
        if (c == '.') {
            if (afterPoint)
                return std::nullopt;
            afterPoint = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        anyDigit = true;
        const int digit = c - '0';
        if (significant < maxDigits) {
            if (significant > 0 || digit != 0) {
                if (significant < 19) {
                    narrow = narrow * 10 + static_cast<unsigned>(digit);
                } else {
                    if (significant == 19)
                        coefficient = narrow;
                    coefficient = coefficient * 10 + static_cast<unsigned>(digit);
                }
                ++significant;
            }
            if (afterPoint)
                --exponent;
        } else {
            if (!droppedAny)
                roundUp = digit >= 5;
            droppedAny = true;
            if (!afterPoint)
                ++exponent;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    if (p != end) {
        if (*p != 'e' && *p != 'E')
            return std::nullopt;
        ++p;
        bool exponentNegative = false;
        if (p != end && (*p == '-' || *p == '+'))
            exponentNegative = *p++ == '-';
        if (p == end)
            return std::nullopt;
        long long written = 0;
        for (; p != end; ++p) {
            if (*p < '0' || *p > '9')
                return std::nullopt;
            // Saturate: anything past a billion is out of range whatever the digits are.
            if (written < 1'000'000'000)
                written = written * 10 + (*p - '0');
        }
        exponent += exponentNegative ? -written : written;
    }
    if (significant <= 19)
        coefficient = narrow;
    if (roundUp)
        ++coefficient; // may reach 10^38; fromParts rounds it back to 38 digits
    if (coefficient == 0)
        return Decimal();
    // Refuse rather than round when the text is outside the range: it is not a value we hold.
    // Digits finer than 1e-400 on a value inside the range are rounded at that place.
    const long long leading = exponent + digitCount(coefficient) - 1;
    if (leading < minExponent || leading > maxLeadingExponent)
        return std::nullopt;
    return fromParts(negative, coefficient, exponent);
}

std::optional<Decimal> Decimal::fromDouble(double value) noexcept {
    if (!std::isfinite(value))
        return std::nullopt;
    // A whole number below 2^53 in magnitude is its own shortest text: doubles lie at most 1
    // apart there, so a decimal of fewer digits, a whole unit or more away, reads as another
    // double. It needs no text to be read back.
    if (value != 0 && std::fabs(value) < 9'007'199'254'740'992.0 && std::trunc(value) == value)
        return Decimal(static_cast<long long>(value));
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc())
        return std::nullopt;
    return parse(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

std::string Decimal::text() const {
    std::string result;
    appendText(result);
    return result;
}

void Decimal::appendText(std::string &out) const {
    if (isZero()) {
        out.push_back('0');
        return;
    }
    char digits[48];
    std::size_t length = 0;
    if (m_high == 0) {
        length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, m_low).ptr
                                          - digits);
    } else {
        U128 rest = coefficient();
        char reversed[48];
        while (rest != 0) {
            reversed[length++] = static_cast<char>('0' + static_cast<int>(rest % 10));
            rest /= 10;
        }
        for (std::size_t i = 0; i < length; ++i)
            digits[i] = reversed[length - 1 - i];
    }
    const std::string_view digitText(digits, length);

    if (m_negative)
        out.push_back('-');
    if (m_exponent >= 0) {
        out += digitText;
        out.append(static_cast<std::size_t>(m_exponent), '0');
        return;
    }
    const auto fraction = static_cast<std::size_t>(-m_exponent);
    if (fraction < length) {
        out += digitText.substr(0, length - fraction);
        out.push_back('.');
        out += digitText.substr(length - fraction);
    } else {
        out += "0.";
        out.append(fraction - length, '0');
        out += digitText;
    }
}

double Decimal::toDouble() const noexcept {
    if (isZero())
        return 0.0;
    const U128 c = coefficient();
    const double sign = m_negative ? -1.0 : 1.0;
    // Exact fast path: both factors are exact doubles, so one IEEE operation rounds correctly.
    if (c < (U128(1) << 53) && m_exponent >= -22 && m_exponent <= 22) {
        static constexpr double exactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const double significand = static_cast<double>(static_cast<std::uint64_t>(c));
        return m_exponent >= 0 ? sign * significand * exactPowers[m_exponent]
                               : sign * significand / exactPowers[-m_exponent];
    }
    const int leading = m_exponent + digitCount(c) - 1;
    if (leading > 309)
        return sign * std::numeric_limits<double>::infinity();
    if (leading < -325)
        return sign * 0.0;
    char buffer[64];
    char *p = buffer;
    char reversed[40];
    int length = 0;
    for (U128 rest = c; rest != 0; rest /= 10)
        reversed[length++] = static_cast<char>('0' + static_cast<int>(rest % 10));
    while (length > 0)
        *p++ = reversed[--length];
    *p++ = 'e';
    p = std::to_chars(p, buffer + sizeof buffer, m_exponent).ptr;
    double magnitude = 0;
    const auto [ptr, error] = std::from_chars(buffer, p, magnitude);
    (void)ptr;
    if (error == std::errc::result_out_of_range)
        magnitude = leading > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return sign * magnitude;
}

std::optional<long long> Decimal::toInteger() const noexcept {
    if (isZero())
        return 0;
    if (m_exponent < 0 || m_exponent > 18)
        return std::nullopt;
    const U128 c = coefficient();
    if (c > powersOfTen[19])
        return std::nullopt;
    const U128 magnitude = c * powersOfTen[static_cast<std::size_t>(m_exponent)];
    const U128 limit =
        static_cast<U128>(std::numeric_limits<long long>::max()) + (m_negative ? 1 : 0);
    if (magnitude > limit)
        return std::nullopt;
    const auto bits = static_cast<std::uint64_t>(magnitude);
    return m_negative ? static_cast<long long>(0 - bits) : static_cast<long long>(bits);
}

Decimal Decimal::operator-() const noexcept {
    Decimal result = *this;
    if (!isZero())
        result.m_negative = !m_negative;
    return result;
}

Decimal Decimal::abs() const noexcept {
    Decimal result = *this;
    result.m_negative = false;
    return result;
}

std::optional<Decimal> Decimal::add(const Decimal &a, const Decimal &b) noexcept {
    if (b.isZero())
        return a;
    if (a.isZero())
        return b;
    // Let `big` be the operand whose last digit is the higher one.
    const bool aFirst = a.m_exponent >= b.m_exponent;
    const Decimal &big = aFirst ? a : b;
    const Decimal &small = aFirst ? b : a;
    if (big.m_high == 0 && small.m_high == 0
        && static_cast<long long>(big.m_exponent) - small.m_exponent <= 18) {
        // Coefficients of one word whose last digits lie at most 18 places apart: aligned, the
        // larger stays below 2^64 * 10^18 and the sum below 10^38, so the exact sum needs no
        // rounding and is the answer.
        const U128 aligned =
            U128(big.m_low)
            * powersOfTen[static_cast<std::size_t>(big.m_exponent - small.m_exponent)];
        const U128 other = small.m_low;
        U128 magnitude = 0;
        bool negative = big.m_negative;
        if (a.m_negative == b.m_negative) {
            magnitude = aligned + other;
        } else if (aligned >= other) {
            magnitude = aligned - other;
        } else {
            magnitude = other - aligned;
            negative = small.m_negative;
        }
        if (magnitude == 0)
            return Decimal();
        return fromParts(negative, magnitude, small.m_exponent);
    }
    U128 bigCoefficient = big.coefficient();
    long long bigExponent = big.m_exponent;
    long long shift = bigExponent - small.m_exponent;
    // Widen `big` toward `small` within 38 digits first: often that aligns them exactly.
    const int room = maxDigits - digitCount(bigCoefficient);
    const long long widen = shift < room ? shift : room;
    bigCoefficient *= powersOfTen[static_cast<std::size_t>(widen)];
    bigExponent -= widen;
    shift -= widen;
    if (shift > 39) {
        // `big` now has 38 digits and `small` is below a hundredth of its last place, so the
        // rounded sum is `big` itself, whichever way the signs go.
        return fromParts(big.m_negative, bigCoefficient, bigExponent);
    }
    Wide bigWide = Wide::from(bigCoefficient);
    bigWide.multiplyByPowerOfTen(static_cast<int>(shift));
    const Wide smallWide = Wide::from(small.coefficient());
    const long long exponent = bigExponent - shift;
    bool negative = big.m_negative;
    Wide sum = bigWide;
    if (a.m_negative == b.m_negative) {
        sum.add(smallWide);
    } else if (bigWide.compare(smallWide) >= 0) {
        sum.subtract(smallWide);
    } else {
        sum = smallWide;
        sum.subtract(bigWide);
        negative = small.m_negative;
    }
    if (sum.isZero())
        return Decimal();
    const Rounded rounded = roundWide(sum, exponent);
    return fromParts(negative, rounded.coefficient, rounded.exponent);
}

std::optional<Decimal> Decimal::subtract(const Decimal &a, const Decimal &b) noexcept {
    return add(a, -b);
}

std::optional<Decimal> Decimal::multiply(const Decimal &a, const Decimal &b) noexcept {
    if (a.isZero() || b.isZero())
        return Decimal();
    const Rounded rounded = roundWide(multiplyWide(a.coefficient(), b.coefficient()),
                                      static_cast<long long>(a.m_exponent) + b.m_exponent);
    return fromParts(a.m_negative != b.m_negative, rounded.coefficient, rounded.exponent);
}

std::optional<Decimal> Decimal::divide(const Decimal &a, const Decimal &b) noexcept {
    if (b.isZero())
        return std::nullopt;
    if (a.isZero())
        return Decimal();
    // Scale the dividend to 38 digits and then by 10^39 more, so the quotient has at least 39
    // digits: enough to round to 38 (the remainder cannot change a half-away-from-zero result).
    U128 dividend = a.coefficient();
    const int widen = maxDigits - digitCount(dividend);
    dividend *= powersOfTen[static_cast<std::size_t>(widen)];
    Wide numerator = Wide::from(dividend);
    numerator.multiplyByPowerOfTen(39);
    const Wide divisor = Wide::from(b.coefficient());
    if (divisor.limbs[1] == 0) {
        // A divisor of one limb divides limb by limb, as on paper.
        Wide quotient = numerator;
        quotient.divideSmall(divisor.limbs[0]);
        const long long exponent = static_cast<long long>(a.m_exponent) - widen - 39
                                   - static_cast<long long>(b.m_exponent);
        const Rounded rounded = roundWide(quotient, exponent);
        return fromParts(a.m_negative != b.m_negative, rounded.coefficient, rounded.exponent);
    }
    // Binary long division; the quotient fits in 256 bits and the remainder below the divisor.
    Wide quotient;
    Wide remainder;
    for (int i = 255; i >= 0; --i) {
        remainder.shiftLeftOne();
        if (numerator.bit(i))
            remainder.limbs[0] |= 1;
        quotient.shiftLeftOne();
        if (remainder.compare(divisor) >= 0) {
            remainder.subtract(divisor);
            quotient.limbs[0] |= 1;
        }
    }
    const long long exponent =
        static_cast<long long>(a.m_exponent) - widen - 39 - static_cast<long long>(b.m_exponent);
    const Rounded rounded = roundWide(quotient, exponent);
    return fromParts(a.m_negative != b.m_negative, rounded.coefficient, rounded.exponent);
}

Decimal operator+(const Decimal &a, const Decimal &b) {
    if (auto result = Decimal::add(a, b))
        return *result;
    throw std::overflow_error("The sum is too large for a decimal number.");
}

Decimal operator-(const Decimal &a, const Decimal &b) {
    if (auto result = Decimal::subtract(a, b))
        return *result;
    throw std::overflow_error("The difference is too large for a decimal number.");
}

Decimal operator*(const Decimal &a, const Decimal &b) {
    if (auto result = Decimal::multiply(a, b))
        return *result;
    throw std::overflow_error("The product is too large for a decimal number.");
}

Decimal operator/(const Decimal &a, const Decimal &b) {
    if (b.isZero())
        throw std::domain_error("Division of a decimal number by zero.");
    if (auto result = Decimal::divide(a, b))
        return *result;
    throw std::overflow_error("The quotient is too large for a decimal number.");
}

std::optional<Decimal> Decimal::rounded(int places, Rounding mode) const noexcept {
    const long long target = -static_cast<long long>(places);
    if (isZero() || m_exponent >= target)
        return *this;
    const long long drop = target - m_exponent;
    const U128 c = coefficient();
    const int digits = digitCount(c);
    // Every dropped digit is known: the quotient, whether anything was dropped, and whether
    // what was dropped is at least half a unit of the last kept place.
    U128 quotient = 0;
    bool half = false;
    if (drop <= digits) {
        const U128 divisor = powersOfTen[static_cast<std::size_t>(drop)];
        quotient = c / divisor;
        half = c % divisor >= divisor / 2;
    }
    bool up = false;
    switch (mode) {
    case Rounding::halfAwayFromZero:
        up = half;
        break;
    case Rounding::towardZero:
        break;
    case Rounding::awayFromZero:
        up = true;
        break;
    case Rounding::down:
        up = m_negative;
        break;
    case Rounding::up:
        up = !m_negative;
        break;
    }
    // Something non-zero was dropped (the value has digits below `target`), so rounding away
    // from zero adds one unit.
    if (up)
        ++quotient;
    if (quotient == 0)
        return Decimal();
    return fromParts(m_negative, quotient, target);
}

std::strong_ordering operator<=>(const Decimal &a, const Decimal &b) noexcept {
    if (a == b)
        return std::strong_ordering::equal;
    const int aSign = a.isZero() ? 0 : (a.m_negative ? -1 : 1);
    const int bSign = b.isZero() ? 0 : (b.m_negative ? -1 : 1);
    if (aSign != bSign)
        return aSign <=> bSign;
    // Same sign, both non-zero: compare magnitudes, then flip for negatives.
    const U128 ac = a.coefficient();
    const U128 bc = b.coefficient();
    const int aDigits = digitCount(ac);
    const int bDigits = digitCount(bc);
    const long long aLeading = static_cast<long long>(a.m_exponent) + aDigits;
    const long long bLeading = static_cast<long long>(b.m_exponent) + bDigits;
    std::strong_ordering magnitude = aLeading <=> bLeading;
    if (magnitude == std::strong_ordering::equal) {
        // Same leading place: pad the shorter coefficient to the same digit count.
        const U128 aPadded =
            ac * powersOfTen[static_cast<std::size_t>(aDigits < bDigits ? bDigits - aDigits : 0)];
        const U128 bPadded =
            bc * powersOfTen[static_cast<std::size_t>(bDigits < aDigits ? aDigits - bDigits : 0)];
        magnitude = aPadded <=> bPadded;
    }
    return aSign > 0 ? magnitude : 0 <=> magnitude;
}

std::size_t Decimal::hash() const noexcept {
    return Hasher().add(m_low).add(m_high).add(m_exponent).add(m_negative).value();
}

} // namespace zedaridev
