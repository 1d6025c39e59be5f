#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zedaridev {

/// An exact decimal number: sign × coefficient × 10^exponent with a coefficient of at most 38
/// decimal digits (held in 128 bits).
///
/// Values are normalised when they are built: trailing zeros of the coefficient move into the
/// exponent and zero has one encoding, so 1.50 and 1.5 are the same value with the same hash and
/// `==` is plain field equality.
///
/// The exponent is bounded so that every value lies in [1e-400, 1e401) in magnitude. That holds
/// every finite double's shortest text exactly (5e-324 up to 1.7976931348623157e308). Text or
/// arithmetic beyond that range gives no result; arithmetic results with more than 38 digits are
/// rounded half away from zero, and results smaller than 1e-400 round to a multiple of 1e-400.
class Decimal {
public:
    __extension__ typedef unsigned __int128 Coefficient;

    static constexpr int maxDigits = 38;
    /// Exponent of the last digit of any value: nothing finer than 1e-400 is held.
    static constexpr int minExponent = -400;
    /// Exponent of the first digit of any value: nothing of 1e401 or more is held.
    static constexpr int maxLeadingExponent = 400;

    /// Zero.
    constexpr Decimal() noexcept = default;
    /// The integer, exactly (every 64-bit integer fits in the coefficient).
    Decimal(long long value) noexcept; // NOLINT(google-explicit-constructor): exact widening
    /// Any other signed integer type (int, long, std::int64_t, ...), exactly.
    template <std::signed_integral T>
    requires(!std::same_as<T, long long>) Decimal(T value)
    noexcept // NOLINT(google-explicit-constructor): exact widening
        : Decimal(static_cast<long long>(value)) {}

    /// Reads a whole text in the C locale: an optional "+" or "-", digits with an optional "."
    /// (at least one digit before or after it) and an optional exponent ("e" or "E", an optional
    /// sign, at least one digit). Blanks, a second sign, hex, "inf" and "nan" give no result, and
    /// so does a value outside the range above. More than 38 significant digits are rounded
    /// half away from zero.
    [[nodiscard]] static std::optional<Decimal> parse(std::string_view text) noexcept;

    /// The decimal whose text is the double's shortest round-trip text, so 0.1 gives exactly 0.1.
    /// Infinities and NaN give no result.
    [[nodiscard]] static std::optional<Decimal> fromDouble(double value) noexcept;

    /// sign × coefficient × 10^exponent, rounded to 38 digits; no result outside the range.
    [[nodiscard]] static std::optional<Decimal> fromParts(bool negative, Coefficient coefficient,
                                                          long long exponent) noexcept;

    /// The exact text in plain notation, never with an exponent: "0", "-1.5", "0.0000001",
    /// "120000".
    std::string text() const;
    /// Appends `text()` to `out`.
    void appendText(std::string &out) const;

    /// The nearest double (correctly rounded); magnitudes past the double range give an
    /// infinity or a signed zero.
    double toDouble() const noexcept;

    /// The value as a 64-bit integer when it is an integer in range, else no result.
    [[nodiscard]] std::optional<long long> toInteger() const noexcept;

    bool isZero() const noexcept { return m_low == 0 && m_high == 0; }
    bool isNegative() const noexcept { return m_negative; }
    bool isInteger() const noexcept { return m_exponent >= 0; }
    Coefficient coefficient() const noexcept {
        return (static_cast<Coefficient>(m_high) << 64) | m_low;
    }
    /// The exponent of the coefficient's last digit (normalised: no trailing zeros).
    int exponent() const noexcept { return m_exponent; }

    Decimal operator-() const noexcept;
    Decimal abs() const noexcept;

    /// Checked arithmetic: no result when the result leaves the range or on division by zero.
    [[nodiscard]] static std::optional<Decimal> add(const Decimal &a, const Decimal &b) noexcept;
    [[nodiscard]] static std::optional<Decimal> subtract(const Decimal &a,
                                                         const Decimal &b) noexcept;
    [[nodiscard]] static std::optional<Decimal> multiply(const Decimal &a,
                                                         const Decimal &b) noexcept;
    [[nodiscard]] static std::optional<Decimal> divide(const Decimal &a, const Decimal &b) noexcept;

    /// The operators throw `std::overflow_error` where the checked forms give no result
    /// (`std::domain_error` for division by zero).
    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    friend Decimal operator/(const Decimal &a, const Decimal &b);

    /// How `rounded` treats the digits it drops.
    enum class Rounding : std::uint8_t {
        halfAwayFromZero, ///< 2.5 to 3, -2.5 to -3
        towardZero,       ///< 2.9 to 2, -2.9 to -2
        awayFromZero,     ///< 2.1 to 3, -2.1 to -3
        down,             ///< toward negative infinity: 2.9 to 2, -2.1 to -3
        up,               ///< toward positive infinity: 2.1 to 3, -2.9 to -2
    };

    /// Rounds to `places` digits after the point (negative places round to tens, hundreds, ...),
    /// by default half away from zero: round(2.5, 0) is 3, round(-2.5, 0) is -3, round(1250, -2)
    /// is 1300. The result is exact: round(0.29, 2, towardZero) stays 0.29. No result when
    /// rounding up leaves the range.
    [[nodiscard]] std::optional<Decimal>
    rounded(int places, Rounding mode = Rounding::halfAwayFromZero) const noexcept;

    friend bool operator==(const Decimal &a, const Decimal &b) noexcept = default;
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b) noexcept;

    std::size_t hash() const noexcept;

private:
    std::uint64_t m_low = 0;
    std::uint64_t m_high = 0;
    std::int32_t m_exponent = 0;
    bool m_negative = false;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::Decimal> {
    std::size_t operator()(const zedaridev::Decimal &value) const noexcept { return value.hash(); }
};
